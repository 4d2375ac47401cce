/*
 * Enciphers and deciphers a buffer of 32-bit words in place with a 128-bit key. Each word is read
 * and written little-endian, so the bytes come out the same on any host. Both functions refuse
 * fewer than two words and leave the data untouched then.
 */
#include "config/xxtea.h"

#include "platform/byte_io.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t Mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t (&key)[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

} // namespace

bool XxteaEncipher(uint8_t* data, size_t wordCount, const uint32_t (&key)[4]) {
    if (wordCount < 2) {
        return false;
    }
    const size_t n = wordCount;
    // Short buffers get more rounds: 2 words give 6 + 26 = 32 rounds, 13 words give 10, and 53 or
    // more give 6.
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    uint32_t z = platform::LoadLe32(data + 4 * (n - 1));
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            const uint32_t y = platform::LoadLe32(data + 4 * (p + 1));
            z = platform::LoadLe32(data + 4 * p) + Mx(sum, y, z, p, e, key);
            platform::StoreLe32(data + 4 * p, z);
        }
        const uint32_t y = platform::LoadLe32(data);
        z = platform::LoadLe32(data + 4 * (n - 1)) + Mx(sum, y, z, p, e, key);
        platform::StoreLe32(data + 4 * (n - 1), z);
    } while (--rounds);
    return true;
}

bool XxteaDecipher(uint8_t* data, size_t wordCount, const uint32_t (&key)[4]) {
    if (wordCount < 2) {
        return false;
    }
    const size_t n = wordCount;
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    // Starts from the sum the encipher loop ended on after the same number of rounds, wrapping
    // modulo 2^32 in the same way, and steps it back once per round.
    uint32_t sum = rounds * kDelta;
    uint32_t y = platform::LoadLe32(data);
    do {
        const uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        for (; p > 0; --p) {
            const uint32_t z = platform::LoadLe32(data + 4 * (p - 1));
            y = platform::LoadLe32(data + 4 * p) - Mx(sum, y, z, p, e, key);
            platform::StoreLe32(data + 4 * p, y);
        }
        const uint32_t z = platform::LoadLe32(data + 4 * (n - 1));
        y = platform::LoadLe32(data) - Mx(sum, y, z, p, e, key);
        platform::StoreLe32(data, y);
        sum -= kDelta;
    } while (--rounds);
    return true;
}
