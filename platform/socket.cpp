// The members of the socket layer that read the same on both sides, over the calls each
// side provides (socket_native.h).
#include "platform/socket.h"

#include "platform/socket_native.h"

#if defined(_WIN32)
#include <ws2tcpip.h>
#else
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace platform {

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        descriptor_ = other.Release();
    }
    return *this;
}

int Socket::Release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

int SetBroadcast(const Socket& socket, bool on) {
    return native::SetFlag(socket, SOL_SOCKET, SO_BROADCAST, on);
}
int SetNoDelay(const Socket& socket, bool on) {
    return native::SetFlag(socket, IPPROTO_TCP, TCP_NODELAY, on);
}
int SetReuseAddress(const Socket& socket, bool on) {
    return native::SetFlag(socket, SOL_SOCKET, SO_REUSEADDR, on);
}

SocketWait WaitReadable(const Socket& socket, int timeoutMs) {
    return native::Wait(socket, false, timeoutMs);
}
SocketWait WaitWritable(const Socket& socket, int timeoutMs) {
    return native::Wait(socket, true, timeoutMs);
}

int Connect(const Socket& socket, const Endpoint& remote) {
    // Windows refuses 0.0.0.0 as a destination; Linux (and Wine, which passes it on to
    // Linux) would connect to this very machine.
    if (remote.ip[0] == 0 && remote.ip[1] == 0 && remote.ip[2] == 0 && remote.ip[3] == 0) {
        return kAddressNotAvailable;
    }
    return native::ConnectTo(socket, native::ToSockaddr(remote));
}

} // namespace platform
