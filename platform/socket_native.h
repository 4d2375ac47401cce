// What the socket layer's two sides provide to the members they share (socket.cpp): the
// address conversion, which reads the same on both, and the few calls that differ.
// Internal to platform/.
#pragma once

#include "platform/socket.h"

#include <cstring>
#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace platform::native {

inline sockaddr_in ToSockaddr(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr.s_addr, endpoint.ip, 4);
    return address;
}

inline Endpoint FromSockaddr(const sockaddr_in& address) {
    Endpoint endpoint{};
    std::memcpy(endpoint.ip, &address.sin_addr.s_addr, 4);
    endpoint.port = ntohs(address.sin_port);
    return endpoint;
}

// A boolean socket option: 0, or the side's error code.
int SetFlag(const Socket& socket, int level, int option, bool on);
// Waits for the socket to be readable, or writable (a connect's end) with `forWrite`.
SocketWait Wait(const Socket& socket, bool forWrite, int timeoutMs);
// The system's connect of `address`: 0, kWouldBlock while a non-blocking connect goes on,
// or the error.
int ConnectTo(const Socket& socket, const sockaddr_in& address);

} // namespace platform::native
