/*
 * Tests the datagram builder and parser against the layout these tests pin down. Bytes 0-1 hold a
 * CRC16, low byte first, over byte 2 through the end. Byte 2 is the flags: destination type in the
 * high nibble, key selector, and cipher mode in the low two bits. Bytes 8-13 are zero and bytes
 * 14-15 hold the big-endian length L of what follows the 16-byte header. Plain packets carry
 * version, sub-command and body. Enciphered packets carry a 4-byte nonce, an inner CRC of the
 * plaintext, then AES blocks, and ParsePacket deciphers them in place.
 */
#include "platform/clock.h"
#include "platform/random.h"
#include "protocol/crc16.h"
#include "protocol/packet.h"
#include "reference_aes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// Station address, MAC and group name used by Build and Parse unless a test passes its own. The
// MAC and the name also serve as key material for the MAC and name selectors.
const uint8_t kIp[4] = {198, 51, 100, 7};
const uint8_t kMac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
const char16_t kGroup[] = u"Rack Row 4";

// Holds the clock on one second for the life of the object.
uint32_t gFixedSecond = 0;
// A plain function so it can be installed as the time source; tests move the clock by changing
// gFixedSecond.
uint32_t FixedSecond() {
    return gFixedSecond;
}
// Installs FixedSecond and keeps the source it replaced, which the destructor puts back so later
// tests see the earlier clock.
struct FixedClock {
    explicit FixedClock(uint32_t second) {
        gFixedSecond = second;
        previous = platform::SetTimeSource(&FixedSecond);
    }
    ~FixedClock() { platform::SetTimeSource(previous); }
    platform::TimeSource previous;
};

// Recomputes bytes 0-1 after a test edits the packet, so that the outer check passes and only the
// check under test can refuse it. For a plain 3-byte body, L is 5, so the CRC covers the 19 bytes
// from offset 2.
void RestampOuterCrc(std::vector<uint8_t>& packet) {
    const size_t length = static_cast<size_t>((packet[14] << 8) | packet[15]);
    const uint16_t crc = Crc16(packet.data() + 2, length + 14);
    packet[0] = static_cast<uint8_t>(crc & 0xFF);
    packet[1] = static_cast<uint8_t>(crc >> 8);
}

// The buffer is pre-filled with 0xEE so stray old bytes would show in a result. It is resized to
// the returned length, which leaves an empty vector when building is refused.
std::vector<uint8_t> Build(uint8_t flags, const std::vector<uint8_t>& body,
                           const char16_t* name = kGroup, uint8_t subCommand = 6) {
    std::vector<uint8_t> out(2100, 0xEE);
    const size_t length = BuildPacket(kIp, kMac, name, out.data(), out.size(), flags, 1, subCommand,
                                      body.empty() ? nullptr : body.data(), body.size());
    out.resize(length);
    return out;
}

// Takes the packet by value because ParsePacket deciphers in place, which leaves the caller's
// vector reusable. received shortens the datagram the parser is told about, and an unwanted length
// goes to scratch.
size_t Parse(std::vector<uint8_t> packet, uint16_t* length = nullptr, const char16_t* name = kGroup,
             size_t received = SIZE_MAX) {
    uint16_t scratch = 0;
    return ParsePacket(packet.data(), received == SIZE_MAX ? packet.size() : received, kMac, name,
                       nullptr, length ? length : &scratch);
}

// A standard AES-256 that is not ours applied to a row-laid-out block.
void ReferenceEncipher(const uint8_t key[32], uint8_t block[16]) {
    // Our block is row-laid-out and the reference cipher is column-laid-out. Byte i maps to
    // 4*(i%4)+i/4; for example, i=1 goes to 4. The map is its own inverse, so the same loop
    // converts the result back.
    uint8_t in[16];
    uint8_t out[16];
    for (int i = 0; i < 16; ++i) {
        in[4 * (i % 4) + i / 4] = block[i];
    }
    // In a void helper a failed ASSERT only returns from the helper; the caller's later comparison
    // then fails.
    ASSERT_TRUE(reference::Aes256EncryptBlock(key, in, out));
    for (int i = 0; i < 16; ++i) {
        block[i] = out[4 * (i % 4) + i / 4];
    }
}

TEST(Packet, PlainPacketWithoutBodyIsEighteenLiteralBytes) {
    // Over a buffer full of old bytes: none of them may reach the packet.
    uint8_t out[18];
    std::memset(out, 0xA5, sizeof out);
    // No body leaves L = 2 (version 1, sub-command 1), giving 18 bytes in all. Bytes 0-1 are left
    // out of the memcmp because they hold the CRC checked below.
    ASSERT_EQ(BuildPacket(kIp, kMac, kGroup, out, sizeof out, kStationFlags | kCipherPlain, 1, 1,
                          nullptr, 0),
              18u);
    const uint8_t expected[18] = {0, 0, 0x2C, 0x10, 198, 51,   100,  7,    0,
                                  0, 0, 0,    0,    0,   0x00, 0x02, 0x01, 0x01};
    EXPECT_EQ(std::memcmp(out + 2, expected + 2, 16), 0);
    const uint16_t crc = Crc16(out + 2, 16);
    EXPECT_EQ(out[0], crc & 0xFF);
    EXPECT_EQ(out[1], crc >> 8);
    // Too small by one byte: refused without writing.
    uint8_t small[17];
    std::memset(small, 0xAB, sizeof small);
    // 17 bytes is one short of the 18 needed; the builder returns 0 and the first byte keeps its
    // fill.
    EXPECT_EQ(BuildPacket(kIp, kMac, kGroup, small, sizeof small, 0x2C, 1, 1, nullptr, 0), 0u);
    EXPECT_EQ(small[0], 0xAB);
}

// The whole enciphered packet reconstructed from the published key constants and an
// independent AES: key material of selector 0x0C is "lSuNsEtS".
TEST(Packet, TheUnusedHeaderBytesAreZeroWhateverTheBufferHeld) {
    // Covers both a plain (0x2C) and an enciphered (0x2D) build over a 0xA5-filled buffer.
    for (uint8_t flags : {uint8_t{0x2C}, uint8_t{0x2D}}) {
        uint8_t out[64];
        std::memset(out, 0xA5, sizeof out);
        const uint8_t body[3] = {7, 8, 9};
        ASSERT_NE(BuildPacket(kIp, kMac, kGroup, out, sizeof out, flags, 1, 2, body, 3), 0u);
        EXPECT_EQ(std::vector<uint8_t>(out + 8, out + 14), std::vector<uint8_t>(6, 0)) << +flags;
    }
}

TEST(Packet, EncipheredPacketMatchesIndependentConstruction) {
    // The body is the six MAC bytes, so the plaintext is 8 bytes in one block. That gives 16 + 4
    // nonce + 2 inner CRC + 16 = 38 bytes with L = 22.
    const std::vector<uint8_t> body(kMac, kMac + 6);
    std::vector<uint8_t> packet = Build(0x2D, body);
    ASSERT_EQ(packet.size(), 38u);
    EXPECT_EQ(packet[2], 0x2D);
    EXPECT_EQ(packet[3], 0x10);
    EXPECT_EQ(packet[14], 0);
    EXPECT_EQ(packet[15], 22);
    EXPECT_EQ(packet[19] & 0x0F, 8); // P = 8

    const char* material = "lSuNsEtS";
    uint8_t key[32];
    // Key bytes 0-7 are the material text read backwards with every bit inverted. Bytes 8-27 are
    // the two fixed tables, and bytes 28-31 are the packet's own nonce, length nibble included.
    for (int i = 0; i < 8; ++i) {
        key[i] = static_cast<uint8_t>(~material[7 - i]);
    }
    const uint8_t first[8] = {0x6e, 0x13, 0xa9, 0x25, 0xd0, 0x7f, 0x84, 0xcb};
    const uint8_t second[12] = {0xb5, 0x2c, 0x68, 0xf1, 0x9d, 0x40,
                                0xe7, 0x1a, 0x53, 0xc8, 0x36, 0x8e};
    std::memcpy(key + 8, first, 8);
    std::memcpy(key + 16, second, 12);
    std::memcpy(key + 28, packet.data() + 16, 4);

    // Plaintext: version 1, sub-command 6, the six MAC bytes, then zero padding up to 16.
    uint8_t plain[16] = {1, 6, 0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    // The inner CRC covers only the 8 unpadded bytes and sits at offsets 20-21, low byte first.
    const uint16_t innerCrc = Crc16(plain, 8);
    EXPECT_EQ(packet[20], innerCrc & 0xFF);
    EXPECT_EQ(packet[21], innerCrc >> 8);
    // Padding carries no meaning on the wire; this builder zero-fills it.
    ReferenceEncipher(key, plain);
    EXPECT_EQ(std::memcmp(plain, packet.data() + 22, 16), 0);
    // The outer CRC covers L + 14 = 36 bytes from offset 2.
    EXPECT_EQ(Crc16(packet.data() + 2, 36), packet[0] | (packet[1] << 8));
}

// The low nibble of nonce byte 19 is the plaintext length (body + 2) mod 16. Body 0 gives 2; 14
// gives 16, stored as 0; 15 gives 17, stored as 1, in two blocks (16+4+2+32 = 54). Body 164 gives
// 166, stored as 6, in 11 blocks, 198 bytes in all.
TEST(Packet, RoundTripsEveryKeySelectorAndPlaintextLength) {
    struct Case {
        size_t body;
        size_t packetLength;
        int nonceBits;
    } cases[] = {
        {0, 38, 2},    // P = 2, one block
        {14, 38, 0},   // P = 16: bits 0000 and still 16 back, not 0
        {15, 54, 1},   // P = 17: two blocks
        {164, 198, 6}, // a discovery reply's size
    };
    for (uint8_t selector : {kKeyFromMac, kKeyFromName, kKeyFixedFirst, kKeyFixedLast}) {
        for (const Case& c : cases) {
            std::vector<uint8_t> body(c.body);
            for (size_t i = 0; i < body.size(); ++i) {
                // Body bytes depend on the selector, so each selector round-trips different data.
                body[i] = static_cast<uint8_t>(i * 37 + selector);
            }
            const uint8_t flags = static_cast<uint8_t>(kTypeStation | selector | kCipherAes);
            std::vector<uint8_t> packet = Build(flags, body);
            ASSERT_EQ(packet.size(), c.packetLength) << c.body;
            EXPECT_EQ(packet[19] & 0x0F, c.nonceBits) << c.body;
            uint8_t source[4] = {};
            uint16_t length = 0;
            // 22 is the offset of the deciphered plaintext. The length written back is the
            // plaintext length, body + 2, not L.
            ASSERT_EQ(ParsePacket(packet.data(), packet.size(), kMac, kGroup, source, &length), 22u)
                << "selector " << int(selector) << " body " << c.body;
            EXPECT_EQ(length, c.body + 2);
            EXPECT_EQ(std::memcmp(source, kIp, 4), 0);
            EXPECT_EQ(packet[22], 1);
            EXPECT_EQ(packet[23], 6);
            EXPECT_TRUE(body.empty() || std::memcmp(packet.data() + 24, body.data(), c.body) == 0);
        }
    }
}

TEST(Packet, WrongKeyMaterialIsRefusedByTheInnerCrc) {
    std::vector<uint8_t> body(40, 0x5A);
    std::vector<uint8_t> byName = Build(kTypeStation | kKeyFromName | kCipherAes, body);
    // Name-keyed material from "Rack Row 5" differs from that of kGroup, so the inner CRC fails
    // after deciphering and the parser returns 0.
    EXPECT_EQ(Parse(byName, nullptr, u"Rack Row 5"), 0u);
    EXPECT_EQ(Parse(byName, nullptr, kGroup), 22u);

    std::vector<uint8_t> byMac = Build(kTypeStation | kKeyFromMac | kCipherAes, body);
    std::vector<uint8_t> copy = byMac;
    uint16_t length = 0;
    // Only the last MAC byte differs, and that is enough to change the material and fail the inner
    // CRC.
    const uint8_t otherMac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x60};
    EXPECT_EQ(ParsePacket(copy.data(), copy.size(), otherMac, kGroup, nullptr, &length), 0u);
}

TEST(Packet, DestinationTypeDecidesWhetherPacketIsExamined) {
    const std::vector<uint8_t> body(6, 1);
    // The high nibble of the flags decides: 0x10 and 0x70 are parsed, while 0x20 and 0x30 are
    // refused even though the packet is otherwise valid.
    for (uint8_t destination : {uint8_t{0x10}, uint8_t{0x70}, uint8_t{0x20}, uint8_t{0x30}}) {
        std::vector<uint8_t> packet = Build(static_cast<uint8_t>(destination | 0x0C | 1), body);
        const bool accepted = destination == 0x10 || destination == 0x70;
        EXPECT_EQ(Parse(packet) != 0, accepted) << int(destination);
    }
}

TEST(Packet, CipherModesTwoAndThreeAreRefusedBothWays) {
    uint8_t out[64];
    for (uint8_t mode : {uint8_t{2}, uint8_t{3}}) {
        // The builder refuses cipher modes 2 and 3. The parser refuses a valid packet re-flagged
        // to them, with its CRC restamped so only the mode check can stop it.
        EXPECT_EQ(BuildPacket(kIp, kMac, kGroup, out, sizeof out, 0x1C | mode, 1, 1, nullptr, 0),
                  0u);
        std::vector<uint8_t> packet = Build(0x1C, {1, 2, 3});
        packet[2] = static_cast<uint8_t>(0x1C | mode);
        RestampOuterCrc(packet);
        EXPECT_EQ(Parse(packet), 0u);
    }
}

TEST(Packet, LengthFieldOutOfRangeOrBeyondTheDatagramIsRefused) {
    // A 3-byte body gives L = 5 in a 21-byte datagram; claiming one byte fewer received is
    // refused.
    std::vector<uint8_t> plain = Build(0x1C, {9, 9, 9});
    ASSERT_EQ(Parse(plain), 16u);
    EXPECT_EQ(Parse(plain, nullptr, kGroup, plain.size() - 1), 0u);

    std::vector<uint8_t> zero = plain;
    zero[14] = 0;
    zero[15] = 0;
    RestampOuterCrc(zero);
    EXPECT_EQ(Parse(zero), 0u);

    std::vector<uint8_t> big(16 + 2048, 0);
    big[2] = 0x1C;
    // 0x0800 is L = 2048, one above the largest accepted, so it is refused even with every byte
    // present.
    big[14] = 0x08;
    big[15] = 0x00;
    RestampOuterCrc(big);
    EXPECT_EQ(Parse(big), 0u);
    big[15] = 0x00;
    big[14] = 0x07;
    big[15] = 0xFF; // 2047 is the largest accepted
    big.resize(16 + 2047);
    RestampOuterCrc(big);
    EXPECT_EQ(Parse(big), 16u);

    // Ten bytes is shorter than the 16-byte header.
    EXPECT_EQ(Parse(std::vector<uint8_t>(10, 0)), 0u);
}

TEST(Packet, AnyFlippedByteFromOffsetTwoIsRefused) {
    std::vector<uint8_t> body(30);
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<uint8_t>(i);
    }
    for (uint8_t flags : {uint8_t{0x1C}, uint8_t{0x1D}}) {
        const std::vector<uint8_t> good = Build(flags, body);
        // Every offset from 2 to the end, with single low bit, high bit and whole-byte flips, in
        // plain and enciphered packets.
        for (size_t at = 2; at < good.size(); ++at) {
            for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
                std::vector<uint8_t> bad = good;
                bad[at] ^= mask;
                EXPECT_EQ(Parse(bad), 0u) << "offset " << at << " mask " << int(mask);
            }
        }
    }
}

TEST(Packet, InnerCrcMismatchUnderGoodOuterCrcIsRefused) {
    std::vector<uint8_t> packet = Build(0x1D, {1, 2, 3, 4});
    // The flipped inner CRC sits under a restamped outer CRC, so only the inner check can refuse
    // it.
    packet[20] ^= 0x01;
    RestampOuterCrc(packet);
    EXPECT_EQ(Parse(packet), 0u);
}

// The cipher text of an enciphered packet must be whole blocks; anything else is refused
// without touching bytes beyond the datagram (the vector holds exactly 16 + L bytes, so
// the address sanitizer sees any overrun).
TEST(Packet, EncipheredLengthThatIsNotWholeBlocksIsRefused) {
    // L less the 6 nonce and CRC bytes is never a positive multiple of 16 here. Lengths 1 and 5
    // are shorter than those 6 bytes, 6 leaves no block, and 21, 23, 37 and 2047 leave 15, 17, 31
    // and 2041 bytes.
    for (size_t length : {1u, 5u, 6u, 7u, 21u, 23u, 37u, 2047u}) {
        std::vector<uint8_t> packet(16 + length, 0x11);
        packet[2] = 0x1D;
        packet[14] = static_cast<uint8_t>(length >> 8);
        packet[15] = static_cast<uint8_t>(length & 0xFF);
        RestampOuterCrc(packet);
        EXPECT_EQ(Parse(packet), 0u) << length;
    }
}

TEST(Packet, NameKeyMaterialUsesAtMostThirtyTwoUnits) {
    uint8_t material[8];
    // An empty name and a null name both give eight zero bytes of material.
    PacketKeyMaterial(kKeyFromName, kMac, u"", material);
    const uint8_t zeros[8] = {};
    EXPECT_EQ(std::memcmp(material, zeros, 8), 0);
    PacketKeyMaterial(kKeyFromName, kMac, nullptr, material);
    EXPECT_EQ(std::memcmp(material, zeros, 8), 0);

    char16_t forty[41] = {};
    for (int i = 0; i < 40; ++i) {
        forty[i] = static_cast<char16_t>(u'A' + i % 26);
    }
    char16_t thirtyTwo[33] = {};
    std::memcpy(thirtyTwo, forty, 32 * sizeof(char16_t));
    uint8_t cut[8];
    // A 40-unit name and its first 32 units give the same material, because units past 32 are
    // ignored.
    PacketKeyMaterial(kKeyFromName, kMac, forty, material);
    PacketKeyMaterial(kKeyFromName, kMac, thirtyTwo, cut);
    EXPECT_EQ(std::memcmp(material, cut, 8), 0);

    // Quarter k of the 64 little-endian bytes gives material bytes 2k, 2k+1.
    uint8_t bytes[64] = {};
    // The letters are ASCII, so each unit's high byte stays zero in the 64-byte little-endian
    // image.
    for (int i = 0; i < 32; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(forty[i]);
    }
    for (int k = 0; k < 4; ++k) {
        const uint16_t crc = Crc16(bytes + 16 * k, 16);
        EXPECT_EQ(material[2 * k], crc & 0xFF);
        EXPECT_EQ(material[2 * k + 1], crc >> 8);
    }

    // An empty name keys like a zero MAC: both give eight zero bytes of material.
    std::vector<uint8_t> packet = Build(kTypeStation | kKeyFromName | 1, {7}, u"");
    const uint8_t zeroMac[6] = {};
    uint16_t length = 0;
    std::vector<uint8_t> copy = packet;
    copy[2] = kTypeStation | kKeyFromMac | 1;
    RestampOuterCrc(copy);
    EXPECT_EQ(ParsePacket(copy.data(), copy.size(), zeroMac, nullptr, nullptr, &length), 22u);
    // The fixed selectors take the two halves of the fixed text.
    PacketKeyMaterial(kKeyFixedFirst, nullptr, nullptr, material);
    EXPECT_EQ(std::memcmp(material, "bRiCkWaL", 8), 0);
}

TEST(Packet, PacketsOfOneSecondShareTheirNonceButItsLengthBits) {
    // Within one fixed second, two builds share nonce bytes 16-18 and the high nibble of byte 19.
    // Only the length nibble differs: 3+2 = 5 and 9+2 = 11. One second later the nonce changes.
    FixedClock clock(1765400000);
    const std::vector<uint8_t> a = Build(0x2D, {1, 2, 3});
    const std::vector<uint8_t> b = Build(0x2D, std::vector<uint8_t>(9, 4));
    EXPECT_EQ(std::memcmp(a.data() + 16, b.data() + 16, 3), 0);
    EXPECT_EQ(a[19] & 0xF0, b[19] & 0xF0);
    EXPECT_EQ(a[19] & 0x0F, 5);
    EXPECT_EQ(b[19] & 0x0F, 11);
    gFixedSecond += 1;
    const std::vector<uint8_t> c = Build(0x2D, {1, 2, 3});
    EXPECT_NE(std::memcmp(a.data() + 16, c.data() + 16, 4), 0);
}

TEST(Packet, CapacityAndPayloadLimitsRefuseBuilding) {
    std::vector<uint8_t> body(2000, 3);
    std::vector<uint8_t> out(4096);
    // 2002 bytes of plaintext make 126 blocks: L = 2022, 2038 bytes in all.
    EXPECT_EQ(BuildPacket(kIp, kMac, kGroup, out.data(), 2038, 0x2D, 1, 9, body.data(), 2000),
              2038u);
    EXPECT_EQ(BuildPacket(kIp, kMac, kGroup, out.data(), 2037, 0x2D, 1, 9, body.data(), 2000), 0u);
    // A 300-byte body cannot fit in 260 bytes.
    EXPECT_EQ(BuildPacket(kIp, kMac, kGroup, out.data(), 260, 0x2D, 1, 9, body.data(), 300), 0u);
    // A payload above 2047 bytes could never be opened.
    body.resize(2046);
    // In plain mode a 2045-byte body gives L = 2047 and 2063 bytes. With 2046 bytes L would be
    // 2048, which is refused even with room to spare.
    EXPECT_EQ(BuildPacket(kIp, kMac, kGroup, out.data(), out.size(), 0x2C, 1, 9, body.data(), 2045),
              2063u);
    EXPECT_EQ(BuildPacket(kIp, kMac, kGroup, out.data(), out.size(), 0x2C, 1, 9, body.data(), 2046),
              0u);
}

TEST(Packet, CipherBlocksRefusesUnknownDirection) {
    uint8_t material[8] = {};
    uint8_t nonce[4] = {};
    uint8_t data[16] = {};
    // Direction 2 is neither kEncipher nor kDecipher, and the result is 0.
    EXPECT_EQ(CipherBlocks(material, nonce, 2, data, 16), 0);
    // No blocks: nothing to transform, whatever the nonce announces.
    nonce[3] = 0x05;
    EXPECT_EQ(CipherBlocks(material, nonce, kDecipher, data, 0), 0);
    // Enciphering writes the nonce. The length nibble becomes 16 mod 16 = 0, replacing the 5 set
    // above.
    EXPECT_EQ(CipherBlocks(material, nonce, kEncipher, data, 16), 16);
    EXPECT_EQ(nonce[3] & 0x0F, 0);
    EXPECT_EQ(CipherBlocks(material, nonce, kDecipher, data, 16), 16);
}

} // namespace

// Workers of one pass encipher in the same second: each stream draws nonces of its own,
// and stream 0 keeps the sequence a lone thread always had.
TEST(Packet, NonceStreamsNeverShareANonceInTheSameSecond) {
    // Each of 64 streams enciphers one block in the same second; the set must end up with 64
    // distinct nonces.
    const FixedClock clock(1765000000u);
    const uint8_t material[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::set<std::vector<uint8_t>> nonces;
    std::vector<uint8_t> firstOfStreamZero;
    for (uint32_t stream = 0; stream < 64; ++stream) {
        SetNonceStream(stream);
        uint8_t data[16] = {};
        uint8_t nonce[4] = {};
        ASSERT_EQ(CipherBlocks(material, nonce, kEncipher, data, sizeof data), 16);
        nonces.insert(std::vector<uint8_t>(nonce, nonce + 4));
        if (stream == 0) {
            firstOfStreamZero.assign(nonce, nonce + 4);
        }
    }
    // Puts the thread back on stream 0 for any later test.
    SetNonceStream(0);
    EXPECT_EQ(nonces.size(), 64u);
    // Stream 0 seeds with the second alone.
    platform::SeedRandom(1765000000u);
    const int first = platform::NextRandom();
    EXPECT_EQ(firstOfStreamZero[0], first & 0xFF);
    EXPECT_EQ(firstOfStreamZero[1], first >> 8);
}
