// Hidden child processes on Linux: posix_spawn into a process group of the child's own,
// standard input and output on /dev/null, waitpid to poll, the group killed to end it.
#include "platform/hidden_process.h"
#include "platform/spawn_hidden_posix.h"
#include "platform/utf8.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// An empty result stands for a text that could not be converted, which StartScript then refuses
// like an empty path.
std::string ToNative(const std::u16string& text) {
    std::string result;
    if (!Utf16ToUtf8(text, &result)) {
        return {};
    }
    return result;
}

} // namespace

bool HiddenProcess::StartScript(const std::u16string& scriptPath) {
    // A second start on an object that already holds a process is refused, so a running child is
    // never lost.
    if (Started()) {
        return false;
    }
    const std::string interpreter = ToNative(CommandInterpreterPath());
    const std::string script = ToNative(scriptPath);
    // The script must exist and be readable by this process; the interpreter is only checked for a
    // non-empty path, and SpawnHidden reports whether it could be run.
    if (interpreter.empty() || script.empty() || access(script.c_str(), R_OK) != 0) {
        return false;
    }
    const pid_t pid = SpawnHidden(interpreter.c_str(), script.c_str());
    if (pid <= 0) {
        return false;
    }
    process_ = pid;
    ended_ = false;
    exitCode_ = -1;
    abnormal_ = false;
    return true;
}

bool HiddenProcess::HasEnded() {
    if (!Started()) {
        return true;
    }
    if (ended_) {
        return true;
    }
    // With WNOHANG the call returns 0 at once while the child still runs; it is repeated only when
    // a signal interrupted it.
    int status = 0;
    pid_t result;
    do {
        result = waitpid(static_cast<pid_t>(process_), &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        return false;
    }
    // Any other result, an error included, also marks the process ended; the exit code and
    // abnormal flag then keep their values, -1 and false after a start.
    ended_ = true;
    if (result == static_cast<pid_t>(process_)) {
        // A death by signal becomes 128 plus the signal number, so SIGKILL (9) gives 137, and
        // counts as abnormal.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        abnormal_ = !WIFEXITED(status);
    }
    return true;
}

void HiddenProcess::EndWithChildren() {
    if (!Started()) {
        return;
    }
    // The group outlives its leader when the leader has already ended, so it is signalled
    // in either case.
    kill(-static_cast<pid_t>(process_), SIGKILL);
    if (!ended_) {
        int status = 0;
        pid_t result;
        do {
            // Blocks without WNOHANG, since the SIGKILL above ends the leader and this wait
            // collects it.
            result = waitpid(static_cast<pid_t>(process_), &status, 0);
        } while (result < 0 && errno == EINTR);
        ended_ = true;
        if (result == static_cast<pid_t>(process_)) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            abnormal_ = !WIFEXITED(status);
        }
    }
}

std::u16string DefaultCommandInterpreter() {
    std::vector<char> buffer(4096);
    // readlink writes no terminator; a result that fills the whole buffer may be cut, so it is
    // refused and the empty path makes StartScript fail. For "/opt/app/bin/tool" the result is
    // "/opt/app/bin/ravelin-cmd".
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return {};
    }
    std::string path(buffer.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/ravelin-cmd";
    return Utf8ToUtf16(path);
}

// A pid needs nothing closed; the empty body keeps the shared destructor and move assignment valid
// here.
void HiddenProcess::ReleaseHandles() {}

} // namespace platform
