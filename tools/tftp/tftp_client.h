// A TFTP read in octet mode (RFC 1350) over the platform's sockets: the request is sent
// again when no answer comes in time, each block is acknowledged, a repeated block is
// acknowledged again and not written twice. The transfer fails (with the reason) on an
// error packet, on a malformed packet from the server, when the server stays silent
// through every retransmission, or when the whole transfer outlasts its time-out.
#pragma once

#include "platform/socket.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tools {

struct TftpReadSettings {
    platform::Endpoint server;
    std::string fileName;
    int totalTimeoutMs = 30000;
    int retransmitMs = 1000;
    int retransmissions = 5; // of one packet, after its first sending
};

struct TftpReadResult {
    bool ok = false;
    std::string error;
    uint64_t bytes = 0;
};

// `write` receives the file's bytes in order, each byte once; false from it ends the
// transfer as failed.
using TftpWrite = std::function<bool(std::span<const uint8_t>)>;

TftpReadResult TftpRead(const TftpReadSettings& settings, const TftpWrite& write);

} // namespace tools
