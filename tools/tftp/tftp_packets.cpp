/*
 * Builds outgoing TFTP packets as byte vectors with big-endian 16-bit fields and parses incoming
 * datagrams into a TftpPacket. Builders append fields in wire order through PutWord. The parser
 * reads fields with WordAt only after checking that a header's worth of bytes is there.
 */
#include "tools/tftp/tftp_packets.h"

namespace tools {
namespace {

// Appends the value high byte first: 0x0104 becomes 0x01 then 0x04.
void PutWord(std::vector<uint8_t>& packet, uint16_t value) {
    packet.push_back(static_cast<uint8_t>(value >> 8));
    packet.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Callers check the length first, so offset and offset + 1 lie inside the packet.
uint16_t WordAt(std::span<const uint8_t> packet, size_t offset) {
    return static_cast<uint16_t>((packet[offset] << 8) | packet[offset + 1]);
}

constexpr size_t kMaxShownMessage = 200;

} // namespace

std::optional<std::vector<uint8_t>> TftpReadRequest(const std::string& fileName) {
    if (fileName.empty() || fileName.size() > kTftpMaxNameLength ||
        fileName.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<uint8_t> packet;
    // Wire form: opcode, name, NUL, the text octet, NUL. A name of n bytes gives n + 9 bytes.
    PutWord(packet, kTftpReadRequest);
    packet.insert(packet.end(), fileName.begin(), fileName.end());
    packet.push_back(0);
    const std::string mode = "octet";
    packet.insert(packet.end(), mode.begin(), mode.end());
    packet.push_back(0);
    return packet;
}

std::vector<uint8_t> TftpAck(uint16_t block) {
    std::vector<uint8_t> packet;
    PutWord(packet, kTftpAck);
    PutWord(packet, block);
    return packet;
}

std::vector<uint8_t> TftpErrorPacket(uint16_t code, const std::string& message) {
    std::vector<uint8_t> packet;
    PutWord(packet, kTftpError);
    PutWord(packet, code);
    packet.insert(packet.end(), message.begin(), message.end());
    packet.push_back(0);
    return packet;
}

TftpPacket ParseTftpPacket(std::span<const uint8_t> packet) {
    TftpPacket parsed;
    if (packet.size() < kTftpHeaderSize) {
        return parsed;
    }
    const uint16_t opcode = WordAt(packet, 0);
    // A 4-byte data packet keeps an empty payload, which the client takes as the last block. Any
    // other opcode, acknowledgements included, stays Malformed.
    if (opcode == kTftpData) {
        if (packet.size() > kTftpHeaderSize + kTftpBlockSize) {
            return parsed;
        }
        parsed.kind = TftpPacket::Data;
        parsed.block = WordAt(packet, 2);
        // The payload is a view into the caller's buffer, not a copy.
        parsed.payload = packet.subspan(kTftpHeaderSize);
    } else if (opcode == kTftpError) {
        parsed.kind = TftpPacket::Error;
        parsed.errorCode = WordAt(packet, 2);
        // Shown to the operator: the server's text, less anything a terminal would act on.
        for (size_t i = kTftpHeaderSize; i < packet.size() && packet[i] != 0; ++i) {
            if (parsed.errorMessage.size() == kMaxShownMessage) {
                break;
            }
            const uint8_t c = packet[i];
            parsed.errorMessage += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
    }
    return parsed;
}

} // namespace tools
