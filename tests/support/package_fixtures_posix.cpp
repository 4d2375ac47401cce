// The Linux side of the package fixtures: the programs run as children of the test.
#include "tests/support/package_fixtures.h"

#include <csignal>
#include <cstdlib>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testpkg {
namespace {

// Runs argv in `folder`; `input` (when not empty) comes through a pipe. Returns the child.
pid_t Spawn(std::vector<std::string> argv, const std::string& folder, const std::string& input,
            int stdoutFd, bool ownGroup) {
    int in[2] = {-1, -1};
    if (pipe(in) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (ownGroup) {
            setpgid(0, 0);
        }
        dup2(in[0], 0);
        if (stdoutFd >= 0) {
            dup2(stdoutFd, 1);
        }
        close(in[0]);
        close(in[1]);
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> args;
        for (std::string& word : argv) {
            args.push_back(word.data());
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    size_t written = 0;
    while (child > 0 && written < input.size()) {
        const ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    close(in[1]);
    return child;
}

} // namespace

std::string LinuxPath(const std::filesystem::path& path) {
    return path.string();
}

int RunLinuxProgram(const std::vector<std::string>& argv, const std::string& folder,
                    const std::string& input) {
    const pid_t child = Spawn(argv, folder, input, -1, false);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ServerProcess::Start(std::vector<std::string> argv, bool readPort) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    const pid_t child = Spawn(std::move(argv), "", "", fds[1], true);
    close(fds[1]);
    id_ = child;
    if (readPort && child > 0) {
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        port_ = std::atoi(line.c_str());
    }
    close(fds[0]);
    return id_ > 0;
}

void ServerProcess::Stop() {
    if (id_ > 0) {
        const auto pid = static_cast<pid_t>(id_);
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        id_ = -1;
    }
}

bool EnterOwnNetwork() {
    return unshare(CLONE_NEWNET) == 0 &&
           std::system("ip link set lo up && ip addr add 127.0.0.2/8 dev lo") == 0;
}

} // namespace testpkg
