/*
 * Builds test packages and local file servers on loopback. MakePackage fills a scratch folder with
 * members of seeded random bytes and zips them with a password, either given or derived by
 * NotePassword from the note's first line. It stores the note as the zip comment and moves the
 * archive to the target path, returning an empty string on success or a failure text. The HTTP and
 * FTP starters run python3 scripts that bind port 0 and print the port they got. The TFTP starter
 * runs in.tftpd on a port from FreeUdpPort and polls until it is bound.
 */
#include "tests/support/package_fixtures.h"

#include "package/md5.h"
#include "platform/socket.h"

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace testpkg {
namespace {

int FreePort(bool udp) {
    int error = 0;
    platform::Socket socket =
        udp ? platform::OpenUdpSocket(&error) : platform::OpenTcpSocket(&error);
    platform::Endpoint local{{127, 0, 0, 1}, 0};
    if (!socket.Valid() || platform::Bind(socket, local) != 0 ||
        platform::LocalEndpoint(socket, &local) != 0) {
        return 0;
    }
    return local.port;
}

} // namespace

std::string NotePassword(const std::string& note) {
    // Only the first line counts, with a trailing CR dropped, so "abc\r\nrest" gives "abc". At
    // most 63 characters go into the digest, and 16 characters of its string are kept.
    std::string line = note.substr(0, note.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    cMD5 md5;
    return std::string(md5.DigestString(line.substr(0, 63).c_str()), 16);
}

std::string MakePackage(const std::string& path, const PackageLayout& layout) {
    const fs::path target = fs::path(path);
    // The scratch folder "<name>.parts" sits beside the target and is cleared first, so files left
    // from an earlier run don't end up in the zip.
    const fs::path scratch = target.parent_path() / (target.filename().string() + ".parts");
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    fs::create_directories(scratch);
    // The generator is seeded from the path's hash, so one path gives the same member bytes on
    // every run with the same standard library.
    std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(path)));
    for (const std::string& member : layout.members) {
        std::ofstream file(scratch / member, std::ios::binary);
        for (size_t i = 0; i < layout.memberBytes; ++i) {
            file.put(static_cast<char>(random()));
        }
    }
    // A given password, even an empty one, replaces the note-derived one; an empty password leaves
    // out -P and makes an unencrypted archive.
    const std::string password = layout.password ? *layout.password : NotePassword(layout.note);
    std::vector<std::string> zip = {"/usr/bin/zip", "-q"};
    if (!password.empty()) {
        zip.insert(zip.end(), {"-P", password});
    }
    zip.push_back("pkg.zip");
    zip.insert(zip.end(), layout.members.begin(), layout.members.end());
    const std::string folder = LinuxPath(scratch);
    std::string failure;
    if (folder.empty()) {
        failure = "no Linux path for " + scratch.string();
    } else if (RunLinuxProgram(zip, folder) != 0) {
        failure = "zip failed";
    } else if (RunLinuxProgram({"/usr/bin/zip", "-q", "-z", "pkg.zip"}, folder, layout.note) != 0) {
        failure = "zip -z failed";
    } else {
        fs::remove(target, ignored);
        // Each std::filesystem call that takes an error_code clears it on success, so `ignored`
        // here reflects the rename alone.
        fs::rename(scratch / "pkg.zip", target, ignored);
        if (ignored) {
            failure = "cannot move the archive to " + path;
        }
    }
    // The scratch folder is removed whether the package was built or not.
    fs::remove_all(scratch, ignored);
    return failure;
}

bool StartHttpServer(ServerProcess& server, const fs::path& folder) {
    const char* script = "import functools, http.server, sys\n"
                         "handler = functools.partial(http.server.SimpleHTTPRequestHandler,"
                         " directory=sys.argv[1])\n"
                         "handler.log_message = lambda *args: None\n"
                         "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
                         "print(s.server_address[1], flush=True)\n"
                         "s.serve_forever()\n";
    // Success needs Start to succeed and a positive Port() afterwards, the port the script
    // printed.
    return server.Start({"/usr/bin/python3", "-c", script, LinuxPath(folder)}, true) &&
           server.Port() > 0;
}

bool StartTftpServer(ServerProcess& server, const fs::path& folder) {
    // The port is picked beforehand because in.tftpd is given its address and port on the command
    // line.
    const int port = FreeUdpPort();
    if (!server.Start({"/usr/sbin/in.tftpd", "-4", "-l", "-L", "-u", "root", "-a",
                       "127.0.0.1:" + std::to_string(port), "-s", LinuxPath(folder)},
                      false)) {
        return false;
    }
    // Waits up to 200 × 10 ms = 2 s for the server to bind the port.
    for (int i = 0; i < 200 && !UdpPortTaken(port); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.SetPort(port);
    return UdpPortTaken(port);
}

bool StartFtpServer(ServerProcess& server, const fs::path& folder, const std::string& user,
                    const std::string& password) {
    const char* script = "import logging, sys\n"
                         "from pyftpdlib.authorizers import DummyAuthorizer\n"
                         "from pyftpdlib.handlers import FTPHandler\n"
                         "from pyftpdlib.servers import FTPServer\n"
                         "logging.disable(logging.CRITICAL)\n"
                         "authorizer = DummyAuthorizer()\n"
                         "authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elr')\n"
                         "FTPHandler.authorizer = authorizer\n"
                         "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
                         "print(s.address[1], flush=True)\n"
                         "s.serve_forever()\n";
    // The user is added with pyftpdlib's 'elr' permissions on the folder: change directory, list
    // and retrieve only.
    return server.Start({"/usr/bin/python3", "-c", script, LinuxPath(folder), user, password},
                        true) &&
           server.Port() > 0;
}

int FreeUdpPort() {
    return FreePort(true);
}

int FreeTcpPort() {
    return FreePort(false);
}

bool UdpPortTaken(int port) {
    int error = 0;
    platform::Socket socket = platform::OpenUdpSocket(&error);
    const platform::Endpoint local{{127, 0, 0, 1}, static_cast<uint16_t>(port)};
    // A failed bind means the port is taken; if the socket cannot be opened at all, the port is
    // reported as free.
    return socket.Valid() && platform::Bind(socket, local) != 0;
}

} // namespace testpkg
