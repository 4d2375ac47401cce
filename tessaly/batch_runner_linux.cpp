// posix_spawn of the interpreter with standard input and output on the null device, in a
// process group of its own, collected with waitpid.
#include "platform/spawn_hidden_posix.h"
#include "tessaly/batch_runner.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaly {
namespace {

constexpr char kInterpreterName[] = "ravelin-cmd";

bool IsRunnable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The file this library was loaded from.
std::string LibraryFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CommandInterpreterPath), &info) == 0 || !info.dli_fname) {
        return {};
    }
    return info.dli_fname;
}

std::string ProgramFile() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(length));
}

} // namespace

// ravelin-cmd reads its batch files as UTF-8, the file system's encoding.
std::optional<std::string> BatchPathText(const std::string& path) {
    return path;
}

std::string CommandInterpreterPath() {
    if (const char* configured = std::getenv(kInterpreterVariable); configured && *configured) {
        return configured;
    }
    for (const std::string& file : {LibraryFile(), ProgramFile()}) {
        if (file.find('/') == std::string::npos) {
            continue;
        }
        const std::string candidate = DirectoryOf(file) + "/" + kInterpreterName;
        if (IsRunnable(candidate)) {
            return candidate;
        }
    }
    return {};
}

bool RunBatchFile(const std::string& batchPath) {
    const std::string interpreter = CommandInterpreterPath();
    if (interpreter.empty()) {
        return false;
    }
    // No window: nothing to read from, nowhere to show output.
    const pid_t pid = platform::SpawnHidden(interpreter.c_str(), batchPath.c_str());
    if (pid <= 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace tessaly
