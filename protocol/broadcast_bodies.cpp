/*
 * Encodes the bodies of the network-settings and group-settings broadcast requests and decodes the
 * three broadcast reply kinds. Each decoder first checks the payload's command and kind bytes
 * through BroadcastReplyKind, then reads fields at fixed offsets through readers built by From.
 * Past the payload's end, From gives an empty reader, so discovery and group-info replies that
 * stop short get fill units, 0xFF model codes or zeros instead of failing. Net-info replies are
 * the exception: they need at least kNetInfoReplySize bytes or the decode fails.
 */
#include "protocol/broadcast_bodies.h"

#include "platform/byte_io.h"
#include "protocol/packet.h"

#include <cstring>
#include <initializer_list>

namespace {

using platform::ByteReader;
using platform::ByteWriter;

// The first 63 bytes of the text's 32-unit buffer, little-endian, then a zero byte.
void PutTextField(ByteWriter& out, const char16_t* text) {
    // Zeroed first, so text shorter than the field leaves zero units behind it. The writer is
    // bounded by the buffer, so at most kTextFieldUnits units go in.
    uint8_t units[kTextFieldSize] = {};
    ByteWriter field(units, sizeof units);
    // A null text writes nothing and gives an all-zero field. Copying stops at the first zero
    // unit.
    for (int i = 0; text && i < kTextFieldUnits && text[i] != 0; ++i) {
        field.Le16(text[i]);
    }
    out.Bytes(units, kTextFieldSize - 1);
    out.U8(0);
}

// The payload from `offset` on: an empty reader when the payload is shorter.
ByteReader From(const uint8_t* payload, size_t length, size_t offset) {
    ByteReader in(payload, length);
    // A failed Seek (offset past the end) gives a null, empty reader, so every later read on it
    // fails or reports nothing. Otherwise the new reader covers the rest of the payload from
    // `offset`.
    return in.Seek(offset) ? ByteReader(in.here(), in.remaining()) : ByteReader(nullptr, 0);
}

// A 64-byte text field at `offset`, or the fill unit when the payload stops short of its end.
void TakeTextField(const uint8_t* payload, size_t length, size_t offset, char16_t fill,
                   char16_t* text) {
    ByteReader field = From(payload, length, offset);
    // A field is decoded only when all 64 bytes are there. For example, a 100-byte payload leaves
    // 28 bytes at offset 72, so the group name becomes all fill units.
    const bool whole = field.Has(kTextFieldSize);
    for (int i = 0; i < kTextFieldUnits; ++i) {
        text[i] = whole ? field.Le16() : fill;
    }
    // The last unit is forced to zero, so the text is terminated even when the field is full or
    // filled.
    text[kTextFieldUnits - 1] = 0;
}

// The MAC sits right after the command and kind bytes.
void TakeMac(const uint8_t* payload, size_t length, uint8_t mac[6]) {
    From(payload, length, 2).Bytes(mac, 6);
}

void TakeModelCode(const uint8_t* payload, size_t length, size_t offset, bool takeLast,
                   uint8_t code[8]) {
    ByteReader in = From(payload, length, offset);
    // Fewer than six bytes at `offset` gives six 0xFF bytes.
    if (!in.Bytes(code, 6)) {
        std::memset(code, 0xFF, 6);
    }
    code[6] = 0;
    code[7] = 0;
    // The two trailing bytes are read only when asked for and present; otherwise they stay zero.
    if (takeLast && in.Has(2)) {
        code[6] = in.U8();
        code[7] = in.U8();
    }
}

bool IsKind(const uint8_t* payload, size_t length, uint8_t kind) {
    return BroadcastReplyKind(payload, length) == kind;
}

} // namespace

// The body is the MAC, then three big-endian 16-bit fields, then seven 4-byte addresses: 6 + 6 +
// 28 = 40 bytes, in the order DecodeNetInfoReply reads back.
void EncodeNetworkBody(const uint8_t mac[6], const NetworkSettings& s,
                       uint8_t body[kNetworkBodySize]) {
    ByteWriter out(body, kNetworkBodySize);
    out.Bytes(mac, 6);
    out.Be16(s.unitPort);
    out.Be16(s.stationPort);
    out.Be16(s.options);
    for (const uint8_t* address :
         {s.unitIp, s.mask, s.gateway, s.dns1, s.dns2, s.dns3, s.stationIp}) {
        out.Bytes(address, 4);
    }
}

// The body is the MAC followed by three 64-byte text fields: 6 + 3 × 64 = 198 bytes.
void EncodeGroupBody(const uint8_t mac[6], const char16_t* deviceName, const char16_t* groupName,
                     const char16_t* groupPassword, uint8_t body[kGroupBodySize]) {
    ByteWriter out(body, kGroupBodySize);
    out.Bytes(mac, 6);
    PutTextField(out, deviceName);
    PutTextField(out, groupName);
    PutTextField(out, groupPassword);
}

int BroadcastReplyKind(const uint8_t* payload, size_t length) {
    // -1 never equals a byte value, so IsKind refuses null, one-byte and foreign payloads for
    // every kind.
    if (!payload || length < 2 || payload[0] != kBroadcastCommand) {
        return -1;
    }
    return payload[1];
}

bool DecodeDiscoveryReply(const uint8_t* payload, size_t length, uint8_t sourceType,
                          DiscoveryReply& reply) {
    if (!IsKind(payload, length, kReplyDiscovery)) {
        return false;
    }
    std::memset(&reply, 0, sizeof reply);
    // Only a unit source gets the model code's last two bytes and the version block.
    const bool unit = (sourceType & kTypeMask) == kTypeUnit;
    TakeMac(payload, length, reply.mac);
    TakeTextField(payload, length, 8, kMissingDeviceName, reply.deviceName);
    TakeTextField(payload, length, 72, kMissingGroupName, reply.groupName);
    TakeModelCode(payload, length, 136, unit, reply.modelCode);
    if (!unit) {
        return true;
    }
    // The version block (software, 0, hardware revision, kernel, 0, 0, filesys, 0, patch)
    // is all or nothing; the secondaries' count and the bootloader revision follow it.
    ByteReader versions = From(payload, length, 144);
    // 3 + 1 + 1 + 3 + 2 + 3 + 1 + 3 = 17 bytes. When fewer remain, every version field keeps the
    // zero from the memset.
    if (!versions.Has(17)) {
        return true;
    }
    versions.Bytes(reply.swVersion, 3);
    versions.Skip(1);
    reply.hwRevision = versions.U8();
    versions.Bytes(reply.kernelVersion, 3);
    versions.Skip(2);
    versions.Bytes(reply.filesysVersion, 3);
    versions.Skip(1);
    versions.Bytes(reply.patchVersion, 3);
    // Each trailing field is read only when its bytes are there, so a reply without them leaves
    // zero.
    if (versions.Has(1)) {
        reply.secondaryCount = versions.U8();
    }
    if (versions.Has(4)) {
        reply.bootloaderRevision = versions.Be32();
    }
    return true;
}

bool DecodeNetInfoReply(const uint8_t* payload, size_t length, NetInfoReply& reply) {
    if (!IsKind(payload, length, kReplyNetInfo) || length < kNetInfoReplySize) {
        return false;
    }
    ByteReader body = From(payload, length, 2);
    body.Bytes(reply.mac, 6);
    NetworkSettings& s = reply.settings;
    s.unitPort = body.Be16();
    s.stationPort = body.Be16();
    s.options = body.Be16();
    for (uint8_t* address : {s.unitIp, s.mask, s.gateway, s.dns1, s.dns2, s.dns3, s.stationIp}) {
        body.Bytes(address, 4);
    }
    // False when any read ran past the payload, even though the length check passed.
    return body.ok();
}

bool DecodeGroupInfoReply(const uint8_t* payload, size_t length, GroupInfoReply& reply) {
    if (!IsKind(payload, length, kReplyGroupInfo)) {
        return false;
    }
    std::memset(&reply, 0, sizeof reply);
    TakeMac(payload, length, reply.mac);
    TakeTextField(payload, length, 8, kMissingDeviceName, reply.deviceName);
    TakeTextField(payload, length, 72, kMissingGroupName, reply.groupName);
    TakeTextField(payload, length, 136, kMissingPassword, reply.groupPassword);
    // Group-info replies always carry the model code's last two bytes.
    TakeModelCode(payload, length, 200, true, reply.modelCode);
    return true;
}
