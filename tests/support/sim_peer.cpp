/*
 * Lets tests drive the unit simulator from outside, both as a child process and over the network.
 * SimProcess and RunSim start the simulator binary with its stdout on a pipe; Start waits for its
 * "ready" line, and Stop signals and reaps it. Station plays the station's UDP side on its own
 * bound socket: requests go out through the protocol's broadcast senders or BuildPacket, and
 * replies come back through ParsePacket. SessionClient holds one TCP session, reassembling whole
 * frames from the stream in a buffer that is kept between reads. Free helpers build and read
 * 64-byte UTF-16LE text fields, unit MACs, log lines and private temporary folders.
 */
#include "tests/support/sim_peer.h"

#include "protocol/broadcast.h"
#include "protocol/packet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace simtest {
namespace {

// Takes host-order values and converts both to network order, so callers pass Ip(127,0,0,1) and a
// plain port number.
sockaddr_in Address(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

// Any positive poll result counts as readable, including POLLHUP or POLLERR, so the following read
// or recv sees the hang-up itself.
bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

// Uses the steady clock, so the deadlines computed from it are not moved by wall-clock changes.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The pipe is made close-on-exec on both ends, but dup2 gives the child a new descriptor 1 without
// that flag. Only the write end survives execv as stdout, and the child's copy of the read end
// closes at exec.
pid_t Spawn(const std::vector<std::string>& args, int* out) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    std::string path = SimPath();
    std::vector<char*> argv;
    argv.push_back(path.data());
    // execv wants mutable char pointers, so the arguments are copied before their buffers are
    // taken.
    std::vector<std::string> copy = args;
    for (auto& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        execv(path.c_str(), argv.data());
        // A failed execv exits with 127, which ExitCode passes on to the caller unchanged.
        _exit(127);
    }
    // The parent closes its write end so that read reaches end of file once the child and its
    // descendants have closed stdout.
    close(pipeFds[1]);
    *out = pipeFds[0];
    return pid;
}

// Signal deaths map to 128 plus the signal, so SIGTERM gives 143. Any status that is neither an
// exit nor a signal gives -1.
int ExitCode(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace

std::string IpText(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

std::string SimPath() {
    return UNIT_SIM_PATH;
}

SimProcess::~SimProcess() {
    Stop();
}

// pid_ is kept even when the ready line never comes, so Stop or the destructor still signals and
// reaps the child.
bool SimProcess::Start(const std::vector<std::string>& args, std::string* output) {
    pid_ = Spawn(args, &stdout_);
    if (pid_ < 0) {
        return false;
    }
    std::string text;
    // One deadline covers all reads: the remaining time is recomputed on each pass, so many small
    // chunks cannot stretch the wait beyond 20 s.
    int64_t deadline = NowMs() + 20000;
    while (text.find("ready\n") == std::string::npos) {
        int64_t left = deadline - NowMs();
        if (left <= 0 || !WaitReadable(stdout_, static_cast<int>(left))) {
            break;
        }
        char buf[256];
        ssize_t got = read(stdout_, buf, sizeof buf);
        // End of file means the child closed stdout or exited before it became ready.
        if (got <= 0) {
            break;
        }
        text.append(buf, static_cast<size_t>(got));
    }
    // Whatever was read is handed back on failure too, so a test can show why startup failed.
    if (output != nullptr) {
        *output = text;
    }
    return text.find("ready\n") != std::string::npos;
}

int SimProcess::Stop(int signal) {
    if (pid_ < 0) {
        return -1;
    }
    kill(pid_, signal);
    int status = 0;
    // waitpid blocks until the child is gone. Resetting pid_ afterwards makes a second Stop, for
    // example from the destructor after an explicit Stop, return -1 without signalling.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(stdout_);
    stdout_ = -1;
    return ExitCode(status);
}

int RunSim(const std::vector<std::string>& args, std::string* output) {
    int out = -1;
    pid_t pid = Spawn(args, &out);
    if (pid < 0) {
        return -1;
    }
    std::string text;
    char buf[4096];
    ssize_t got;
    // Reads to end of file before waiting, so a child writing more than the pipe holds is never
    // blocked on a pipe nobody drains.
    while ((got = read(out, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(got));
    }
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr) {
        *output = text;
    }
    return ExitCode(status);
}

Station::Station(uint32_t ip, uint16_t listenPort) : ip_(ip) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Five hundred replies may arrive before the test reads the first.
    int room = 4 << 20;
    // 4 << 20 asks for 4 MiB of receive buffer.
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    int on = 1;
    // Allows this socket to send to broadcast addresses.
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a = Address(ip, listenPort);
    // When binding fails the socket is closed and fd_ becomes -1, which Ok() reports.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

Station::~Station() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

namespace {
struct Quad {
    uint8_t b[4];
    // Splits the address most significant byte first, so Ip(10,0,0,5) gives b = {10,0,0,5}, the
    // byte order the senders take.
    explicit Quad(uint32_t ip)
        : b{static_cast<uint8_t>(ip >> 24), static_cast<uint8_t>(ip >> 16),
            static_cast<uint8_t>(ip >> 8), static_cast<uint8_t>(ip)} {}
};
constexpr uint8_t kFlags = 0x2D;
} // namespace

// Each sender reports success with 0. The unit's MAC goes to the Get and Set requests as the six
// bytes of the vector, which must therefore hold at least six.
bool Station::Discover(uint32_t destination, uint16_t port) {
    return SendBroadcastToloQuery(port, Quad(ip_).b, Quad(destination).b, nullptr, nullptr,
                                  kFlags) == 0;
}

bool Station::GetGroupInfo(uint32_t destination, uint16_t port, const Bytes& mac) {
    return SendBroadcastGetGroupInfo(port, Quad(ip_).b, Quad(destination).b, mac.data(), nullptr,
                                     kFlags) == 0;
}

bool Station::GetNetInfo(uint32_t destination, uint16_t port, const Bytes& mac) {
    return SendBroadcastGetNetInfo(port, Quad(ip_).b, Quad(destination).b, mac.data(), nullptr,
                                   kFlags) == 0;
}

bool Station::SetGroupInfo(uint32_t destination, uint16_t port, const Bytes& mac,
                           const char16_t* group, const char16_t* name, const char16_t* password) {
    return SendBroadcastSetGroupInfo(port, Quad(ip_).b, Quad(destination).b, mac.data(), group,
                                     kFlags, name, password) == 0;
}

bool Station::SetNetInfo(uint32_t destination, uint16_t port, const Bytes& mac,
                         const NetworkSettings& settings) {
    return SendBroadcastSetNetInfo(port, Quad(ip_).b, Quad(destination).b, mac.data(), nullptr,
                                   kFlags, settings) == 0;
}

// Always sends command 1. A null mac is replaced by six zero bytes, and an empty body is passed as
// a null pointer with size 0.
bool Station::Send(uint32_t destination, uint16_t port, uint8_t sub, const Bytes& body,
                   uint8_t flags, const uint8_t* mac, const char16_t* name) {
    uint8_t source[4] = {static_cast<uint8_t>(ip_ >> 24), static_cast<uint8_t>(ip_ >> 16),
                         static_cast<uint8_t>(ip_ >> 8), static_cast<uint8_t>(ip_)};
    uint8_t zeroMac[6] = {};
    Bytes packet(260);
    size_t size =
        BuildPacket(source, mac != nullptr ? mac : zeroMac, name, packet.data(), packet.size(),
                    flags, 1, sub, body.empty() ? nullptr : body.data(), body.size());
    // The whole packet must fit in 260 bytes; BuildPacket returning 0 is taken as failure and
    // nothing is sent.
    if (size == 0) {
        return false;
    }
    packet.resize(size);
    return SendRaw(destination, port, packet);
}

bool Station::SendRaw(uint32_t destination, uint16_t port, const Bytes& bytes) {
    sockaddr_in to = Address(destination, port);
    // Counts as sent only when the whole datagram left in one sendto.
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(bytes.size());
}

std::optional<Reply> Station::Receive(int timeoutMs, const uint8_t* stationMac,
                                      const char16_t* groupName) {
    // Waits with poll and then reads with MSG_DONTWAIT, so recvfrom never blocks past the timeout.
    if (!WaitReadable(fd_, timeoutMs)) {
        return std::nullopt;
    }
    Bytes buffer(4096);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
        return std::nullopt;
    }
    Reply reply;
    reply.fromIp = ntohl(from.sin_addr.s_addr);
    reply.rawSize = static_cast<size_t>(got);
    // Flags and source type come from header bytes 2 and 3, and are read only when at least a
    // 16-byte header arrived.
    if (got >= 16) {
        reply.flags = buffer[2];
        reply.sourceType = buffer[3];
    }
    uint8_t zeroMac[6] = {};
    // source starts zeroed, so envelopeIp stays 0 unless ParsePacket writes the envelope's
    // address.
    uint8_t source[4] = {};
    uint16_t length = 0;
    size_t offset =
        ParsePacket(buffer.data(), static_cast<size_t>(got),
                    stationMac != nullptr ? stationMac : zeroMac, groupName, source, &length);
    reply.envelopeIp = static_cast<uint32_t>(source[0]) << 24 |
                       static_cast<uint32_t>(source[1]) << 16 |
                       static_cast<uint32_t>(source[2]) << 8 | source[3];
    // An offset of 0 means ParsePacket rejected the datagram; opened stays false and payload stays
    // empty, while the raw size, flags and sender are still reported.
    if (offset != 0) {
        reply.opened = true;
        reply.payload.assign(buffer.begin() + static_cast<long>(offset),
                             buffer.begin() + static_cast<long>(offset + length));
    }
    return reply;
}

// The timeout applies to each reply, not to the whole collection. With count 500 and 1000 ms it
// stops at the first one-second gap, however long the total took.
std::vector<Reply> Station::Collect(size_t count, int timeoutMs) {
    std::vector<Reply> replies;
    while (replies.size() < count) {
        auto reply = Receive(timeoutMs);
        if (!reply) {
            break;
        }
        replies.push_back(*reply);
    }
    return replies;
}

SessionClient::SessionClient(uint32_t stationIp, const uint8_t unitMac[6]) : stationIp_(stationIp) {
    std::memcpy(mac_, unitMac, 6);
}

SessionClient::~SessionClient() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool SessionClient::Connect(uint32_t ip, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Disables Nagle's algorithm so each small frame leaves at once instead of waiting for more
    // data.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a = Address(ip, port);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

std::optional<Bytes> SessionClient::ReadFrame(int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (pending_.size() >= 16) {
            // A frame is a 16-byte header plus the big-endian length in bytes 14 and 15. Bytes
            // 0x00 0x49 there give 16 + 73 = 89 bytes.
            size_t size = 16 + static_cast<size_t>(pending_[14] << 8 | pending_[15]);
            if (pending_.size() >= size) {
                Bytes frame(pending_.begin(), pending_.begin() + static_cast<long>(size));
                // Only the frame is removed from pending_; bytes of a following frame stay
                // buffered for the next call.
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(size));
                return frame;
            }
        }
        int64_t left = deadline - NowMs();
        // closed_ is sticky. After a hang-up, calls still return frames already buffered, then
        // return nothing at once.
        if (closed_ || left <= 0 || !WaitReadable(fd_, static_cast<int>(left))) {
            return std::nullopt;
        }
        uint8_t buf[4096];
        ssize_t got = recv(fd_, buf, sizeof buf, 0);
        if (got <= 0) {
            closed_ = true;
            return std::nullopt;
        }
        pending_.insert(pending_.end(), buf, buf + got);
    }
}

// Opens with the unit's MAC given at construction. A rejected frame (offset 0) gives nothing;
// otherwise the result is `length` bytes from the returned offset.
std::optional<Bytes> SessionClient::Open(Bytes frame, const char16_t* groupName) const {
    uint16_t length = 0;
    size_t offset = ParsePacket(frame.data(), frame.size(), mac_, groupName, nullptr, &length);
    if (offset == 0) {
        return std::nullopt;
    }
    return Bytes(frame.begin() + static_cast<long>(offset),
                 frame.begin() + static_cast<long>(offset + length));
}

bool SessionClient::SendFrame(uint8_t command, uint8_t sub, const Bytes& body, uint8_t flags) {
    uint8_t source[4] = {static_cast<uint8_t>(stationIp_ >> 24),
                         static_cast<uint8_t>(stationIp_ >> 16),
                         static_cast<uint8_t>(stationIp_ >> 8), static_cast<uint8_t>(stationIp_)};
    // Leaves 64 bytes of room beyond the body for the header; BuildPacket returning 0 means it did
    // not fit.
    Bytes packet(body.size() + 64);
    size_t size = BuildPacket(source, mac_, nullptr, packet.data(), packet.size(), flags, command,
                              sub, body.empty() ? nullptr : body.data(), body.size());
    if (size == 0) {
        return false;
    }
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE in
    // the test process.
    return send(fd_, packet.data(), size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

std::optional<Bytes> SessionClient::Exchange(uint8_t command, uint8_t sub, const Bytes& body,
                                             int timeoutMs) {
    if (!SendFrame(command, sub, body)) {
        return std::nullopt;
    }
    // Takes the next frame on the connection as the answer, whatever request it belongs to.
    auto frame = ReadFrame(timeoutMs);
    if (!frame) {
        return std::nullopt;
    }
    return Open(*frame);
}

std::optional<Bytes> SessionClient::GreetAndLogin(const std::u16string& password) {
    auto greeting = ReadFrame(3000);
    if (!greeting) {
        return std::nullopt;
    }
    auto opened = Open(*greeting);
    // The greeting must open and its payload must start with byte 2; anything else ends the login
    // before anything is sent.
    if (!opened || opened->empty() || (*opened)[0] != 2) {
        return std::nullopt;
    }
    // Login body: 6 MAC bytes, the 64-byte password field at offset 6, and three trailing zero
    // bytes, 73 in all, sent as command 4, sub 0.
    Bytes body(73, 0);
    const uint8_t stationMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(body.data(), stationMac, 6);
    PutText(body.data() + 6, password);
    return Exchange(4, 0, body);
}

void PutText(uint8_t* field, const std::u16string& text) {
    std::memset(field, 0, 64);
    // At most 31 units are written, so the 32nd unit stays zero as a terminator. "ab" becomes 61
    // 00 62 00 followed by 60 zero bytes.
    for (size_t i = 0; i < text.size() && i < 31; ++i) {
        field[2 * i] = static_cast<uint8_t>(text[i]);
        field[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

std::u16string GetText(const uint8_t* field) {
    std::u16string text;
    // Stops at the first zero unit or after 32 units, so text written by PutText reads back whole
    // up to 31 units.
    for (size_t i = 0; i < 32; ++i) {
        auto unit = static_cast<char16_t>(field[2 * i] | field[2 * i + 1] << 8);
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

Bytes Be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    // A missing or unreadable file yields no lines rather than an error.
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> LinesWith(const std::string& path,
                                   const std::vector<std::string>& pieces) {
    std::vector<std::string> found;
    for (const auto& line : ReadLines(path)) {
        bool all = true;
        for (const auto& piece : pieces) {
            // With an empty `pieces` every line matches.
            all = all && line.find(piece) != std::string::npos;
        }
        if (all) {
            found.push_back(line);
        }
    }
    return found;
}

std::array<uint8_t, 6> MacOf(uint32_t k) {
    // The serial is k + 1 in the last three bytes, most significant first: k = 255 gives serial
    // 256 and 02:52:56:00:01:00. Bits above 24 are dropped.
    const uint32_t serial = k + 1;
    return {0x02,
            0x52,
            0x56,
            static_cast<uint8_t>(serial >> 16),
            static_cast<uint8_t>(serial >> 8),
            static_cast<uint8_t>(serial)};
}

std::string TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/unitsim-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the folder readable only by its owner.
    if (mkdtemp(pattern.data()) == nullptr) {
        return ""; // never a shared folder: the tests remove theirs when done
    }
    return pattern;
}

} // namespace simtest
