// Windows Sockets 2.2 side of the socket layer. Error codes are WSAGetLastError() values.
#include "platform/socket.h"
#include "platform/socket_native.h"

#include <atomic>
#include <cstring>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform {
namespace {

// A compile-time check that the codes socket.h spells out equal winsock2.h's, so results can be
// compared against the k constants.
static_assert(kWouldBlock == WSAEWOULDBLOCK && kMessageTooLong == WSAEMSGSIZE &&
              kInvalidArgument == WSAEINVAL && kConnectionReset == WSAECONNRESET &&
              kConnectionAborted == WSAECONNABORTED && kTimedOut == WSAETIMEDOUT &&
              kConnectionRefused == WSAECONNREFUSED && kHostNotFound == WSAHOST_NOT_FOUND &&
              kNotASocket == WSAENOTSOCK);

// The layer's own use of Windows Sockets, started once and ended at exit, so sockets work
// whether or not the program called SocketsStartup.
class OwnSession {
  public:
    // started_ records whether WSAStartup succeeded, so the destructor calls WSACleanup only to
    // match a successful start.
    OwnSession() {
        WSADATA data{};
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~OwnSession() {
        if (started_) {
            ::WSACleanup();
        }
    }
    OwnSession(const OwnSession&) = delete;
    OwnSession& operator=(const OwnSession&) = delete;

  private:
    bool started_ = false;
};

void EnsureStarted() {
    // The function-local static is built on the first call, thread-safely under C++11 rules, and
    // destroyed at program exit.
    static OwnSession session;
}

// An invalid Socket (-1) becomes INVALID_SOCKET, so the calls fail with a Windows Sockets error
// instead of acting on a stray handle value.
SOCKET Handle(const Socket& socket) {
    return socket.Valid() ? static_cast<SOCKET>(socket.Descriptor()) : INVALID_SOCKET;
}

int LastError() {
    return ::WSAGetLastError();
}

// INVALID_SOCKET becomes -1 so that Valid() is false. Other handles are narrowed to int, which
// relies on the 32-bit handle values socket.h describes.
Socket Wrap(SOCKET handle) {
    return Socket(handle == INVALID_SOCKET ? -1 : static_cast<int>(handle));
}

Socket Open(int type, int protocol, int* error) {
    // The session is started before the first socket call, so opening works even when
    // SocketsStartup was never called.
    EnsureStarted();
    const SOCKET handle = ::socket(AF_INET, type, protocol);
    if (error) {
        *error = handle == INVALID_SOCKET ? LastError() : 0;
    }
    if (handle != INVALID_SOCKET) {
        // Child processes (the hidden scripts) must not keep the program's sockets open.
        ::SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
    }
    return Wrap(handle);
}

// Counts the program's SocketsStartup calls not yet matched by SocketsCleanup; the layer's own
// session is not included.
std::atomic<int> socketsStarted{0};

} // namespace

namespace native {

int SetFlag(const Socket& socket, int level, int option, bool on) {
    // Windows takes option values through a const char pointer, so the BOOL is passed by address
    // with its size.
    const BOOL value = on ? TRUE : FALSE;
    return ::setsockopt(Handle(socket), level, option, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0
               ? 0
               : LastError();
}

// A failed connect shows up in the exception set on Windows, not in the write set.
SocketWait Wait(const Socket& socket, bool forWrite, int timeoutMs) {
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    const SOCKET handle = Handle(socket);
    if (handle == INVALID_SOCKET) {
        return SocketWait::Failed;
    }
    FD_SET(handle, &wanted);
    FD_SET(handle, &failed);
    // Splits the milliseconds into seconds and microseconds, so 2500 ms becomes 2 s and 500000 µs.
    // A negative timeout passes no timeval, so select waits without limit.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Windows Sockets ignores select's first argument, so 0 is passed. Only the read or the write
    // set is given, chosen by forWrite, while the exception set is always watched.
    const int result = ::select(0, forWrite ? nullptr : &wanted, forWrite ? &wanted : nullptr,
                                &failed, timeoutMs < 0 ? nullptr : &limit);
    if (result == SOCKET_ERROR) {
        return SocketWait::Failed;
    }
    if (result == 0) {
        return SocketWait::Timeout;
    }
    // When both the wanted and the exception set are marked, Ready wins; only an exception on its
    // own gives SocketError.
    if (FD_ISSET(handle, &wanted)) {
        return SocketWait::Ready;
    }
    return SocketWait::SocketError;
}

int ConnectTo(const Socket& socket, const sockaddr_in& address) {
    if (::connect(Handle(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
        0) {
        return 0;
    }
    // Needs no mapping, unlike the POSIX side: a non-blocking connect already fails with
    // WSAEWOULDBLOCK, which equals kWouldBlock.
    return LastError();
}

} // namespace native

void Socket::Close() {
    if (descriptor_ >= 0) {
        ::closesocket(static_cast<SOCKET>(descriptor_));
        // Resetting to -1 makes later Close calls and the destructor do nothing.
        descriptor_ = -1;
    }
}

int SocketsStartup(uint8_t major, uint8_t minor) {
    WSADATA data{};
    // The caller's version goes straight to WSAStartup, and its error code is returned. Only a
    // successful start is counted, so each counted start is later matched by one WSACleanup.
    const int result = ::WSAStartup(MAKEWORD(major, minor), &data);
    if (result != 0) {
        return result;
    }
    socketsStarted.fetch_add(1);
    return 0;
}

void SocketsCleanup() {
    int started = socketsStarted.load();
    // WSACleanup runs once and only after a count was taken off, so a cleanup with the count at 0
    // does nothing and leaves the layer's own session running. A failed exchange reloads `started`
    // and loops.
    while (started > 0) {
        if (socketsStarted.compare_exchange_weak(started, started - 1)) {
            ::WSACleanup();
            return;
        }
    }
}

int SocketsStarted() {
    return socketsStarted.load();
}

Socket OpenUdpSocket(int* error) {
    return Open(SOCK_DGRAM, IPPROTO_UDP, error);
}
Socket OpenTcpSocket(int* error) {
    return Open(SOCK_STREAM, IPPROTO_TCP, error);
}

int SetNonBlocking(const Socket& socket, bool on) {
    // FIONBIO with 1 turns on non-blocking mode and with 0 turns it off.
    u_long value = on ? 1 : 0;
    return ::ioctlsocket(Handle(socket), FIONBIO, &value) == 0 ? 0 : LastError();
}

int SetReceiveBufferSize(const Socket& socket, int bytes) {
    // Unlike the POSIX side, the granted size is not read back and no larger buffer is forced.
    return ::setsockopt(Handle(socket), SOL_SOCKET, SO_RCVBUF,
                        reinterpret_cast<const char*>(&bytes), sizeof bytes) == 0
               ? 0
               : LastError();
}

int Bind(const Socket& socket, const Endpoint& local) {
    const sockaddr_in address = native::ToSockaddr(local);
    return ::bind(Handle(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
               ? 0
               : LastError();
}

int LocalEndpoint(const Socket& socket, Endpoint* local) {
    sockaddr_in address{};
    // Windows socket calls take int lengths where POSIX takes socklen_t.
    int length = sizeof address;
    if (::getsockname(Handle(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return LastError();
    }
    if (local) {
        *local = native::FromSockaddr(address);
    }
    return 0;
}

int SendTo(const Socket& socket, const void* data, size_t size, const Endpoint& to, size_t* sent) {
    const sockaddr_in address = native::ToSockaddr(to);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int result =
            ::sendto(Handle(socket), static_cast<const char*>(data), static_cast<int>(size), 0,
                     reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (result != SOCKET_ERROR) {
            if (sent) {
                *sent = static_cast<size_t>(result);
            }
            return 0;
        }
        const int error = LastError();
        // Windows sends a directed broadcast without the permission; an implementation of
        // the API over another kernel may refuse it, so grant it and send again. The
        // limited broadcast keeps its refusal.
        const bool limited =
            to.ip[0] == 255 && to.ip[1] == 255 && to.ip[2] == 255 && to.ip[3] == 255;
        if (error != WSAEACCES || limited || attempt > 0 || SetBroadcast(socket, true) != 0) {
            return error;
        }
    }
    // The second pass always returns, so this line only closes the function.
    return WSAEACCES;
}

int ReceiveFrom(const Socket& socket, void* buffer, size_t capacity, size_t* received,
                Endpoint* from) {
    sockaddr_in address{};
    int length = sizeof address;
    // An over-long datagram fails with WSAEMSGSIZE and is discarded, as the callers expect.
    const int result =
        ::recvfrom(Handle(socket), static_cast<char*>(buffer), static_cast<int>(capacity), 0,
                   reinterpret_cast<sockaddr*>(&address), &length);
    if (result == SOCKET_ERROR) {
        // An over-long datagram arrives here as WSAEMSGSIZE, which equals kMessageTooLong.
        return LastError();
    }
    if (received) {
        *received = static_cast<size_t>(result);
    }
    if (from) {
        *from = native::FromSockaddr(address);
    }
    return 0;
}

int ConnectError(const Socket& socket) {
    int value = 0;
    int length = sizeof value;
    if (::getsockopt(Handle(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value),
                     &length) != 0) {
        return LastError();
    }
    // The outcome of the finished connect: 0 on success, otherwise its Windows Sockets code.
    return value;
}

int Listen(const Socket& socket, int backlog) {
    return ::listen(Handle(socket), backlog) == 0 ? 0 : LastError();
}

Socket Accept(const Socket& listener, Endpoint* remote, int* error) {
    sockaddr_in address{};
    int length = sizeof address;
    const SOCKET handle =
        ::accept(Handle(listener), reinterpret_cast<sockaddr*>(&address), &length);
    if (error) {
        *error = handle == INVALID_SOCKET ? LastError() : 0;
    }
    if (handle != INVALID_SOCKET) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
        // The remote endpoint is written only for a valid accepted handle.
        if (remote) {
            *remote = native::FromSockaddr(address);
        }
    }
    return Wrap(handle);
}

int Send(const Socket& socket, const void* data, size_t size, size_t* sent) {
    const int result =
        ::send(Handle(socket), static_cast<const char*>(data), static_cast<int>(size), 0);
    if (result == SOCKET_ERROR) {
        return LastError();
    }
    if (sent) {
        *sent = static_cast<size_t>(result);
    }
    return 0;
}

int Receive(const Socket& socket, void* buffer, size_t capacity, size_t* received, bool peek) {
    // With `peek`, MSG_PEEK leaves the bytes queued for the next Receive.
    const int result = ::recv(Handle(socket), static_cast<char*>(buffer),
                              static_cast<int>(capacity), peek ? MSG_PEEK : 0);
    if (result == SOCKET_ERROR) {
        return LastError();
    }
    if (received) {
        *received = static_cast<size_t>(result);
    }
    return 0;
}

int BytesWaiting(const Socket& socket, size_t* count) {
    u_long value = 0;
    // FIONREAD stores the queued byte count in a u_long, which is widened for the caller.
    if (::ioctlsocket(Handle(socket), FIONREAD, &value) != 0) {
        return LastError();
    }
    if (count) {
        *count = static_cast<size_t>(value);
    }
    return 0;
}

int ResolveIpv4(const char* host, uint8_t address[4]) {
    if (!host || !address) {
        // WSAEINVAL equals kInvalidArgument, as the static_assert checks.
        return WSAEINVAL;
    }
    // getaddrinfo needs Windows Sockets started, so the own session is ensured even when no socket
    // was opened yet.
    EnsureStarted();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* results = nullptr;
    const int status = ::getaddrinfo(host, nullptr, &hints, &results);
    if (status != 0) {
        // There is no EAI_SYSTEM case here: a memory failure maps to WSA_NOT_ENOUGH_MEMORY and
        // every other failure to WSAHOST_NOT_FOUND.
        return status == EAI_MEMORY ? WSA_NOT_ENOUGH_MEMORY : WSAHOST_NOT_FOUND;
    }
    int result = WSAHOST_NOT_FOUND;
    // Only the first IPv4 entry is copied, in network order; the list is freed either way.
    for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            std::memcpy(address, &in->sin_addr.s_addr, 4);
            result = 0;
            break;
        }
    }
    ::freeaddrinfo(results);
    return result;
}

} // namespace platform
