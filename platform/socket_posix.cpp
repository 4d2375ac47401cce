/*
 * The POSIX side of the socket layer over the BSD socket calls, with errno values as error codes.
 * Descriptors are opened close-on-exec, and the send, receive, accept and connect paths pass
 * EAGAIN through Normalise so callers see kWouldBlock. Sends use MSG_NOSIGNAL, and ReceiveFrom
 * uses MSG_TRUNC to spot over-long datagrams. SetFlag, Wait and ConnectTo serve the shared code in
 * socket.cpp. SocketsStartup and SocketsCleanup only keep a counter, because POSIX sockets need no
 * library start.
 */
#include "platform/socket.h"
#include "platform/socket_native.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

Socket Open(int type, int* error) {
    // SOCK_CLOEXEC keeps child processes from inheriting the descriptor. On failure the descriptor
    // is -1, so the returned Socket is invalid and `*error` holds errno.
    const int descriptor = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (error) {
        *error = descriptor < 0 ? errno : 0;
    }
    return Socket(descriptor);
}

// Callers compare against kWouldBlock (EWOULDBLOCK), so EAGAIN is folded into it on systems where
// the two values differ.
int Normalise(int error) {
    return error == EAGAIN ? kWouldBlock : error;
}

} // namespace

namespace native {

int SetFlag(const Socket& socket, int level, int option, bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(socket.Descriptor(), level, option, &value, sizeof value) == 0 ? 0 : errno;
}

SocketWait Wait(const Socket& socket, bool forWrite, int timeoutMs) {
    const short events = forWrite ? POLLOUT : POLLIN;
    pollfd entry{socket.Descriptor(), events, 0};
    int result;
    do {
        // An interrupted poll restarts with the full timeout, so signals can lengthen the total
        // wait. A negative timeout waits without limit.
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    // POLLNVAL means the descriptor is not open; it is reported as Failed, like an error of poll
    // itself.
    if (result < 0 || (entry.revents & POLLNVAL)) {
        return SocketWait::Failed;
    }
    if (result == 0) {
        return SocketWait::Timeout;
    }
    if (entry.revents & events) {
        return SocketWait::Ready;
    }
    // Reached when poll fired without the wanted bit, that is on an error or hang-up condition;
    // the caller can then read ConnectError.
    return SocketWait::SocketError;
}

int ConnectTo(const Socket& socket, const sockaddr_in& address) {
    if (::connect(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) == 0) {
        return 0;
    }
    const int error = errno;
    // A non-blocking connect answers EINPROGRESS while it goes on; it becomes kWouldBlock to match
    // Windows.
    return error == EINPROGRESS ? kWouldBlock : Normalise(error);
}

} // namespace native

void Socket::Close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        // Resetting to -1 makes a second Close, and the destructor after it, do nothing.
        descriptor_ = -1;
    }
}

Socket OpenUdpSocket(int* error) {
    return Open(SOCK_DGRAM, error);
}
Socket OpenTcpSocket(int* error) {
    return Open(SOCK_STREAM, error);
}

int SetNonBlocking(const Socket& socket, bool on) {
    const int flags = ::fcntl(socket.Descriptor(), F_GETFL);
    if (flags < 0) {
        return errno;
    }
    // The current flags are read first so that only O_NONBLOCK changes.
    const int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return ::fcntl(socket.Descriptor(), F_SETFL, wanted) == 0 ? 0 : errno;
}

int SetReceiveBufferSize(const Socket& socket, int bytes) {
    if (::setsockopt(socket.Descriptor(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
        return errno;
    }
    // The kernel caps SO_RCVBUF at net.core.rmem_max; a privileged process may go past
    // the cap. Without the privilege the capped buffer stays.
    int granted = 0;
    socklen_t size = sizeof granted;
    // The granted size is read back, and a value below the request means the cap applied. The
    // result of SO_RCVBUFFORCE is ignored, so the function returns 0 even when the capped buffer
    // stays.
    if (::getsockopt(socket.Descriptor(), SOL_SOCKET, SO_RCVBUF, &granted, &size) == 0 &&
        granted < bytes) {
        ::setsockopt(socket.Descriptor(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    }
    return 0;
}

int Bind(const Socket& socket, const Endpoint& local) {
    const sockaddr_in address = native::ToSockaddr(local);
    return ::bind(socket.Descriptor(), reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) == 0
               ? 0
               : errno;
}

int LocalEndpoint(const Socket& socket, Endpoint* local) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket.Descriptor(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return errno;
    }
    if (local) {
        *local = native::FromSockaddr(address);
    }
    return 0;
}

int SendTo(const Socket& socket, const void* data, size_t size, const Endpoint& to, size_t* sent) {
    const sockaddr_in address = native::ToSockaddr(to);
    // There are at most two sends; the second happens only after an EACCES led to granting the
    // broadcast permission.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t result =
            ::sendto(socket.Descriptor(), data, size, MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (result >= 0) {
            if (sent) {
                *sent = static_cast<size_t>(result);
            }
            return 0;
        }
        const int error = errno;
        // Linux wants the permission for a directed broadcast as well; Windows only for
        // the limited broadcast, which keeps its refusal here.
        const bool limited =
            to.ip[0] == 255 && to.ip[1] == 255 && to.ip[2] == 255 && to.ip[3] == 255;
        if (error != EACCES || limited || attempt > 0 || SetBroadcast(socket, true) != 0) {
            return Normalise(error);
        }
    }
    // The second pass of the loop returns on every path, so this line only closes the function.
    return EACCES;
}

int ReceiveFrom(const Socket& socket, void* buffer, size_t capacity, size_t* received,
                Endpoint* from) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // MSG_TRUNC makes the kernel report the datagram's real size.
    const ssize_t result = ::recvfrom(socket.Descriptor(), buffer, capacity, MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&address), &length);
    if (result < 0) {
        return Normalise(errno);
    }
    // With MSG_TRUNC the result is the datagram's full length even though only `capacity` bytes
    // were copied, and the datagram is already consumed. A 1500-byte datagram into a 1024-byte
    // buffer returns 1500 and gives kMessageTooLong.
    if (static_cast<size_t>(result) > capacity) {
        return kMessageTooLong;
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
    socklen_t length = sizeof value;
    if (::getsockopt(socket.Descriptor(), SOL_SOCKET, SO_ERROR, &value, &length) != 0) {
        return errno;
    }
    // The pending socket error: 0 when the connect succeeded, otherwise its errno value.
    return value;
}

int Listen(const Socket& socket, int backlog) {
    return ::listen(socket.Descriptor(), backlog) == 0 ? 0 : errno;
}

Socket Accept(const Socket& listener, Endpoint* remote, int* error) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // accept4 sets close-on-exec on the accepted descriptor in the same call.
    const int descriptor = ::accept4(listener.Descriptor(), reinterpret_cast<sockaddr*>(&address),
                                     &length, SOCK_CLOEXEC);
    if (error) {
        *error = descriptor < 0 ? Normalise(errno) : 0;
    }
    // The remote endpoint is written only after a successful accept.
    if (descriptor >= 0 && remote) {
        *remote = native::FromSockaddr(address);
    }
    return Socket(descriptor);
}

int Send(const Socket& socket, const void* data, size_t size, size_t* sent) {
    const ssize_t result = ::send(socket.Descriptor(), data, size, MSG_NOSIGNAL);
    if (result < 0) {
        return Normalise(errno);
    }
    if (sent) {
        *sent = static_cast<size_t>(result);
    }
    return 0;
}

int Receive(const Socket& socket, void* buffer, size_t capacity, size_t* received, bool peek) {
    // A result of 0 is the peer's orderly close and is passed on as `*received` = 0 with result 0.
    const ssize_t result = ::recv(socket.Descriptor(), buffer, capacity, peek ? MSG_PEEK : 0);
    if (result < 0) {
        return Normalise(errno);
    }
    if (received) {
        *received = static_cast<size_t>(result);
    }
    return 0;
}

int BytesWaiting(const Socket& socket, size_t* count) {
    int value = 0;
    // FIONREAD stores the count of queued bytes in an int, which is then widened for the caller.
    if (::ioctl(socket.Descriptor(), FIONREAD, &value) != 0) {
        return errno;
    }
    if (count) {
        *count = static_cast<size_t>(value);
    }
    return 0;
}

int ResolveIpv4(const char* host, uint8_t address[4]) {
    if (!host || !address) {
        return kInvalidArgument;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* results = nullptr;
    const int status = ::getaddrinfo(host, nullptr, &hints, &results);
    if (status != 0) {
        // EAI_SYSTEM puts the real error in errno. An errno of 0, and any other failure except
        // EAI_MEMORY, becomes kHostNotFound.
        if (status == EAI_SYSTEM && errno != 0) {
            return errno;
        }
        return status == EAI_MEMORY ? ENOMEM : kHostNotFound;
    }
    int result = kHostNotFound;
    // Only the first IPv4 entry is copied, in network order so the first octet comes first. The
    // list is freed whether or not an entry was found.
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

namespace {
// Counts SocketsStartup calls that SocketsCleanup has not yet matched.
std::atomic<int> socketsStarted{0};
} // namespace

int SocketsStartup(uint8_t major, uint8_t minor) {
    // Mirrors the Windows version limit: 2.3 or 3.0 give kInvalidArgument, while 1.1 or 2.2
    // succeed.
    if (major > 2 || (major == 2 && minor > 2)) {
        return kInvalidArgument;
    }
    socketsStarted.fetch_add(1);
    return 0;
}

void SocketsCleanup() {
    int started = socketsStarted.load();
    // Decrements only while the count is above zero, so an extra cleanup leaves it at 0. A failed
    // compare_exchange_weak reloads `started`, and it may fail spuriously, hence the loop.
    while (started > 0 && !socketsStarted.compare_exchange_weak(started, started - 1)) {
    }
}

int SocketsStarted() {
    return socketsStarted.load();
}

} // namespace platform
