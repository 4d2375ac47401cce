// The shared object's dynamic symbol table holds exactly the nine exports. (The Windows
// build checks the DLL's export table with check_dll_exports.cmake instead.)
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

// Names of the symbols the library itself defines in its dynamic symbol table. Those a
// sanitizer build adds for its own runtime are left out.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    std::set<std::string> names;
    FILE* pipe = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
    if (!pipe) {
        return names;
    }
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe)) {
        std::istringstream fields(line.data());
        std::string address, type, name;
        if (fields >> address >> type >> name && name.rfind("__asan", 0) != 0 &&
            name.rfind("__ubsan", 0) != 0 && name.rfind("__tsan", 0) != 0 &&
            name.rfind("__sanitizer", 0) != 0) {
            names.insert(name);
        }
    }
    pclose(pipe);
    return names;
}

TEST(TessalyExports, OnlyThePlainCNamesAreVisible) {
    const std::set<std::string> exports = {"TessalyAdd",     "TessalyClose",   "TessalyExecute",
                                           "TessalyGetNICs", "TessalyInit",    "TessalyOpen",
                                           "TessalyQuit",    "TessalyRefresh", "TessalyStatus"};
    EXPECT_EQ(DefinedDynamicSymbols(TESSALY_LIBRARY_PATH), exports);
}

} // namespace
