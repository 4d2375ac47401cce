/*
 * Linux side of the test platform: the library is opened with dlopen from the path the build
 * gives, the environment goes through the C library's getenv and setenv, the program's folder
 * comes from /proc/self/exe, and the namespace calls pass straight through to the testns helpers,
 * which build, detect and rerun within the test's own namespaces.
 */
#include "tests/support/net_namespace.h"
#include "tests/tessaly/test_platform.h"

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace tessalytest {

// RTLD_NOW resolves every symbol at load, so an unresolved one makes this constructor fail instead
// of a later call; RTLD_LOCAL keeps the library's symbols out of the global scope.
LoadedLibrary::LoadedLibrary() : handle_(dlopen(TESSALY_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
        // dlerror can return null, hence the fixed message.
        const char* error = dlerror();
        error_ = error ? error : "dlopen failed";
    }
}

LoadedLibrary::~LoadedLibrary() {
    if (handle_) {
        dlclose(handle_);
    }
}

void* LoadedLibrary::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

std::optional<std::string> GetEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void SetEnv(const std::string& name, const std::string& value) {
    // The last argument 1 replaces a value that is already set.
    setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) {
    unsetenv(name.c_str());
}

std::string ProgramDirectory() {
    char path[4096];
    // readlink does not add a terminating zero, so the returned length builds the string; on
    // failure the folder is ".".
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return ".";
    }
    const std::string file(path, static_cast<size_t>(length));
    // The link is an absolute path, so a slash is found: "/opt/t/tests" gives "/opt/t".
    return file.substr(0, file.rfind('/'));
}

bool InOwnNamespace() {
    return testns::InTestNamespace();
}

::testing::AssertionResult RerunInOwnNamespace() {
    return testns::RerunInNewNamespace();
}

::testing::AssertionResult BuildLinks(const char* script) {
    return testns::Shell(script);
}

} // namespace tessalytest
