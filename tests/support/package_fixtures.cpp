#include "tests/support/package_fixtures.h"

#include "package/md5.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testpkg {
namespace {

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

int FreePort(int type) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace

std::string NotePassword(const std::string& note) {
    std::string line = note.substr(0, note.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    cMD5 md5;
    return std::string(md5.DigestString(line.substr(0, 63).c_str()), 16);
}

std::string MakePackage(const std::string& path, const PackageLayout& layout) {
    const fs::path scratch =
        fs::path(path).parent_path() / (fs::path(path).filename().string() + ".parts");
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    fs::create_directories(scratch);
    std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(path)));
    for (const std::string& member : layout.members) {
        std::ofstream file(scratch / member, std::ios::binary);
        for (size_t i = 0; i < layout.memberBytes; ++i) {
            file.put(static_cast<char>(random()));
        }
    }
    {
        std::ofstream comment(scratch / "comment.txt", std::ios::binary);
        comment << layout.note;
    }
    const std::string password = layout.password ? *layout.password : NotePassword(layout.note);
    std::string command = "cd " + Quoted(scratch.string()) + " && rm -f pkg.zip && zip -q ";
    if (!password.empty()) {
        command += "-P " + Quoted(password) + " ";
    }
    command += "pkg.zip";
    for (const std::string& member : layout.members) {
        command += " " + Quoted(member);
    }
    command += " && zip -q -z pkg.zip < comment.txt && mv pkg.zip " + Quoted(path);
    const int status = std::system(command.c_str());
    fs::remove_all(scratch, ignored);
    return status == 0 ? std::string() : "failed: " + command;
}

bool ServerProcess::Start(std::vector<std::string> argv, bool readPort) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (std::string& word : argv) {
            args.push_back(word.data());
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (readPort) {
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        port_ = std::atoi(line.c_str());
    }
    close(fds[0]);
    return pid_ > 0;
}

void ServerProcess::Stop() {
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool StartHttpServer(ServerProcess& server, const std::string& folder) {
    const char* script = "import functools, http.server, sys\n"
                         "handler = functools.partial(http.server.SimpleHTTPRequestHandler,"
                         " directory=sys.argv[1])\n"
                         "handler.log_message = lambda *args: None\n"
                         "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
                         "print(s.server_address[1], flush=True)\n"
                         "s.serve_forever()\n";
    return server.Start({"/usr/bin/python3", "-c", script, folder}, true) && server.Port() > 0;
}

bool EnterOwnNetwork() {
    return unshare(CLONE_NEWNET) == 0 &&
           std::system("ip link set lo up && ip addr add 127.0.0.2/8 dev lo") == 0;
}

bool StartTftpServer(ServerProcess& server, const std::string& folder) {
    const int port = FreeUdpPort();
    if (!server.Start({"/usr/sbin/in.tftpd", "-4", "-l", "-L", "-u", "root", "-a",
                       "127.0.0.1:" + std::to_string(port), "-s", folder},
                      false)) {
        return false;
    }
    for (int i = 0; i < 200 && !UdpPortTaken(port); ++i) {
        usleep(10 * 1000);
    }
    server.SetPort(port);
    return UdpPortTaken(port);
}

int FreeUdpPort() {
    return FreePort(SOCK_DGRAM);
}

int FreeTcpPort() {
    return FreePort(SOCK_STREAM);
}

bool UdpPortTaken(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    close(fd);
    return taken;
}

} // namespace testpkg
