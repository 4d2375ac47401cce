/*
 * Checks, deciphers and builds packets from a simulated unit's side of the link. OpenUnitPacket
 * validates a received packet in place and returns the offset of its payload, or 0 on any
 * rejection, with the payload length in *payloadLength. SealUnitPacket builds a packet through the
 * shared codec, then restamps the sender type and the outer CRC.
 */
#include "tools/unit-sim/unit_packet.h"

#include "platform/byte_io.h"
#include "protocol/crc16.h"
#include "protocol/packet.h"

#include <cstring>

namespace unitsim {
namespace {

// The outer CRC sits little-endian in bytes 0-1 and covers every byte after them, so it must be
// computed again after any later change to the header.
void StoreOuterCrc(uint8_t* packet, size_t length) {
    uint16_t crc = Crc16(packet + 2, length - 2);
    platform::StoreLe16(packet, crc);
}

} // namespace

size_t OpenUnitPacket(uint8_t* packet, size_t received, uint8_t unitType, const UnitKeys& keys,
                      uint8_t sourceIp[4], uint16_t* payloadLength) {
    if (received < kPacketHeaderSize) {
        return 0;
    }
    uint8_t flags = packet[2];
    uint8_t destination = flags & kTypeMask;
    // Only packets addressed to this unit's type, or to every type, are taken.
    if (destination != (unitType & kTypeMask) && destination != kTypeEvery) {
        return 0;
    }
    std::memcpy(sourceIp, packet + 4, 4);
    size_t length = platform::LoadBe16(packet + 14);
    if (length == 0 || length > kMaxPayloadLength || received < kPacketHeaderSize + length) {
        return 0;
    }
    uint16_t outer = platform::LoadLe16(packet);
    // The outer CRC spans from byte 2 through the end of the payload, which is length + 14 bytes.
    if (Crc16(packet + 2, length + 14) != outer) {
        return 0;
    }
    switch (flags & kCipherModeMask) {
    case kCipherPlain:
        *payloadLength = static_cast<uint16_t>(length);
        return kPlainPayloadOffset;
    case kCipherAes: {
        // A ciphered payload needs data past its prefix, in whole 16-byte blocks.
        if (length <= kCipherPrefixSize || (length - kCipherPrefixSize) % 16 != 0) {
            return 0;
        }
        uint8_t material[8];
        PacketKeyMaterial(flags & kKeySelectorMask, keys.mac, keys.name, material);
        uint16_t plain = CipherBlocks(material, packet + 16, kDecipher, packet + 22,
                                      static_cast<uint16_t>(length - kCipherPrefixSize));
        if (plain == 0) {
            return 0;
        }
        uint16_t inner = platform::LoadLe16(packet + 20);
        // Bytes 20-21 hold a little-endian CRC over the deciphered bytes only, checked after
        // deciphering in place.
        if (Crc16(packet + 22, plain) != inner) {
            return 0;
        }
        *payloadLength = plain;
        return kCipherPayloadOffset;
    }
    default:
        return 0;
    }
}

size_t SealUnitPacket(uint8_t* out, size_t capacity, uint8_t flags, uint8_t sourceType,
                      const uint8_t sourceIp[4], const UnitKeys& keys, uint8_t command,
                      uint8_t subCommand, const uint8_t* body, size_t bodyLength, bool breakCrc) {
    if (capacity < kPacketHeaderSize) {
        return 0;
    }
    // Header bytes 8-13 carry nothing; keep them from holding stale buffer bytes.
    std::memset(out, 0, kPacketHeaderSize);
    size_t length = BuildPacket(sourceIp, keys.mac, keys.name, out, capacity, flags, command,
                                subCommand, body, bodyLength);
    if (length == 0) {
        return 0;
    }
    // The codec writes the station's type; a unit announces its own.
    out[3] = sourceType;
    // Byte 3 was rewritten after BuildPacket and lies inside the CRC span, so the CRC has to be
    // stored again here.
    StoreOuterCrc(out, length);
    if (breakCrc) {
        // Flipping bits of the stored CRC makes the receiver's outer check fail.
        out[0] ^= 0x5A;
    }
    return length;
}

} // namespace unitsim
