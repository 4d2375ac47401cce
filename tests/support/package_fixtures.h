// Real package archives and real servers for the tests that fetch packages: archives made
// with Debian's zip at test time, Python's HTTP server and Debian's in.tftpd on loopback.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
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
    pid_t pid_ = -1;
    int port_ = 0;
};

// Moves the calling process into a network namespace of its own with loopback up, and
// gives loopback a second address: in.tftpd resolves its address with AI_ADDRCONFIG,
// which finds no IPv4 configured while 127.0.0.1 is the only address. False when it could
// not (root is needed).
bool EnterOwnNetwork();

// Python's threading HTTP server over `folder` on 127.0.0.1, on a port of its choosing.
bool StartHttpServer(ServerProcess& server, const std::string& folder);
// Debian's in.tftpd over `folder` on 127.0.0.1, on a free port (the server's Port()).
// Needs root (it is told to stay root rather than drop to its own user).
bool StartTftpServer(ServerProcess& server, const std::string& folder);

// A UDP port on 127.0.0.1 that was free a moment ago; whether one is taken now.
int FreeUdpPort();
bool UdpPortTaken(int port);
// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();

} // namespace testpkg
