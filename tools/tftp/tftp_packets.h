// TFTP packets (RFC 1350) as this client sends and reads them: a read request in octet
// mode, acknowledgements and error packets out; data and error packets in. Reading never
// looks past the bytes received.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

inline constexpr size_t kTftpBlockSize = 512;
inline constexpr size_t kTftpHeaderSize = 4;
// A file name longer than this does not go into a request.
inline constexpr size_t kTftpMaxNameLength = 255;

enum TftpOpcode : uint16_t {
    kTftpReadRequest = 1,
    kTftpWriteRequest = 2,
    kTftpData = 3,
    kTftpAck = 4,
    kTftpError = 5,
};

enum TftpErrorCode : uint16_t {
    kTftpNotDefined = 0,
    kTftpIllegalOperation = 4,
    kTftpUnknownTransferId = 5,
};

// Nothing when the name is empty, too long or holds a NUL.
std::optional<std::vector<uint8_t>> TftpReadRequest(const std::string& fileName);
std::vector<uint8_t> TftpAck(uint16_t block);
std::vector<uint8_t> TftpErrorPacket(uint16_t code, const std::string& message);

struct TftpPacket {
    enum Kind { Data, Error, Malformed } kind = Malformed;
    uint16_t block = 0;               // Data
    std::span<const uint8_t> payload; // Data: the block's bytes, within the packet
    uint16_t errorCode = 0;           // Error
    std::string errorMessage;         // Error: printable ASCII only, at most 200 characters
};

// A packet shorter than its header, of another opcode, or with more than a block of
// data is Malformed. An error packet's message ends at its NUL or at the packet's end.
TftpPacket ParseTftpPacket(std::span<const uint8_t> packet);

} // namespace tools
