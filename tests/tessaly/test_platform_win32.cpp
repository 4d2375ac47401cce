/*
 * Windows side of the test platform: the library is loaded from the test program's own folder with
 * LoadLibraryW, the environment is read and written through the wide Win32 calls with Wide and
 * Utf8 converting, and the namespace calls report that the suite is already inside the namespace
 * the test command made, so no test is rerun and no link is built.
 */
#include "tests/tessaly/test_platform.h"
#include "tests/tessaly/utf8_win32.h"

#include <vector>
#include <windows.h>

namespace tessalytest {

LoadedLibrary::LoadedLibrary() {
    // Joining the name to the program's folder loads the library that sits next to the test
    // program, not one found along the search path.
    const std::wstring path = Wide(ProgramDirectory() + "\\" + TESSALY_LIBRARY_NAME);
    handle_ = LoadLibraryW(path.c_str());
    if (!handle_) {
        // GetLastError is read right after the failed call, before anything else can change it.
        error_ = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    }
}

LoadedLibrary::~LoadedLibrary() {
    if (handle_) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
}

void* LoadedLibrary::Symbol(const char* name) const {
    if (!handle_) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

// Through the process environment that GetEnvironmentVariableW reads and child processes
// inherit (the C run time's copy is not used by the library).
std::optional<std::string> GetEnv(const std::string& name) {
    // 32768 wide characters hold the longest value an environment variable can have, plus its
    // terminator.
    std::vector<wchar_t> value(32768);
    // Clearing the error first means a length of 0 with no error is an empty variable, returned as
    // "", while ERROR_ENVVAR_NOT_FOUND alone means unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(Wide(name).c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
    }
    return Utf8(std::wstring(value.data(), length));
}

void SetEnv(const std::string& name, const std::string& value) {
    SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

void UnsetEnv(const std::string& name) {
    // A null value removes the variable.
    SetEnvironmentVariableW(Wide(name).c_str(), nullptr);
}

std::string ProgramDirectory() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    const std::string file = Utf8(std::wstring(path.data(), length));
    // Either separator ends the folder: "C:\t\run.exe" gives "C:\t"; a name without one gives ".".
    const size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

bool InOwnNamespace() {
    // Always true, so TESSALY_RUN_IN_OWN_NAMESPACE never reaches RerunInOwnNamespace here.
    return true;
}

::testing::AssertionResult RerunInOwnNamespace() {
    return ::testing::AssertionFailure() << "no namespaces of its own on Windows";
}

::testing::AssertionResult BuildLinks(const char*) {
    // The links are whatever adapters the test command's namespace holds, so there is nothing to
    // run.
    return ::testing::AssertionSuccess();
}

} // namespace tessalytest
