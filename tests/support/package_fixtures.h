// Real package archives and real servers for the tests that fetch packages: archives made
// with Debian's zip at test time, Python's HTTP and FTP servers and Debian's in.tftpd on
// loopback. The Windows suite runs under Wine, whose programs cannot wait for a Linux
// program: there these Linux programs are run and started by the fixture host
// (fixture_host.py) that the suite starts around the test, and paths handed to them are
// the Linux paths of the test's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testpkg {

// The password a package's note gives: the first 16 hexadecimal characters of the MD5
// digest of its first line (CR and LF removed, at most 63 characters).
std::string NotePassword(const std::string& note);

struct PackageLayout {
    std::string note; // the archive's comment
    std::vector<std::string> members;
    size_t memberBytes = 64; // each member holds this many pseudo-random bytes
    // The note's own password unless given; an empty text makes an archive without one.
    std::optional<std::string> password;
};

// Makes the archive at `path` (the members are written in a scratch folder beside it).
// An empty text when it worked, else what went wrong.
std::string MakePackage(const std::string& path, const PackageLayout& layout);

// The path by which a Linux program (zip, a server) reaches the file: the path itself on
// Linux, the Linux file behind it under Wine. Empty when there is none.
std::string LinuxPath(const std::filesystem::path& path);

// Runs a Linux program in `folder` (a Linux path) with `input` on its standard input and
// waits for it: its exit code, or -1 when it could not be run.
int RunLinuxProgram(const std::vector<std::string>& argv, const std::string& folder,
                    const std::string& input = "");

// A server process of a test; ended (with its process group) when the object goes.
class ServerProcess {
  public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts argv; with `readPort`, the first line of its standard output is its port.
    bool Start(std::vector<std::string> argv, bool readPort);
    void Stop();
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; } // for a server told its port

  private:
    long id_ = -1; // the process id (of the fixture host's child on Windows)
    int port_ = 0;
};

// Moves the calling process into a network namespace of its own with loopback up, and
// gives loopback a second address: in.tftpd resolves its address with AI_ADDRCONFIG,
// which finds no IPv4 configured while 127.0.0.1 is the only address. False when it could
// not (root is needed). On Windows the suite already runs in such a namespace
// (scripts/windows-tests gives loopback that address): true when the fixture host is there.
bool EnterOwnNetwork();

// Python's threading HTTP server over `folder` on 127.0.0.1, on a port of its choosing.
bool StartHttpServer(ServerProcess& server, const std::filesystem::path& folder);
// Debian's in.tftpd over `folder` on 127.0.0.1, on a free port (the server's Port()).
// Needs root (it is told to stay root rather than drop to its own user).
bool StartTftpServer(ServerProcess& server, const std::filesystem::path& folder);
// Python's FTP server (pyftpdlib) over `folder` on 127.0.0.1, on a port of its choosing,
// with one account; anonymous logins are refused.
bool StartFtpServer(ServerProcess& server, const std::filesystem::path& folder,
                    const std::string& user, const std::string& password);

// A UDP port on 127.0.0.1 that was free a moment ago; whether one is taken now.
int FreeUdpPort();
bool UdpPortTaken(int port);
// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();

} // namespace testpkg
