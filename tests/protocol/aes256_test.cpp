/*
 * Checks AES-256 key expansion, block encryption and block decryption against the standard's
 * worked example and against a reference implementation. The code under test keeps a block's 16
 * bytes row by row, while the standard and the reference order them column by column. Each test
 * therefore transposes blocks on the way in and on the way out. Decryption with the same schedule
 * must restore the original block.
 */
#include "protocol/aes256.h"
#include "reference_aes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// Our blocks are laid out row by row; the standard's are column by column.
void Transpose(const uint8_t in[16], uint8_t out[16]) {
    // out[4i+j] = in[4j+i] swaps rows and columns. For example, in[1] (row 1, column 0) goes to
    // out[4]. Applying it twice gives the input back, so one function converts in both directions.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[4 * i + j] = in[4 * j + i];
        }
    }
}

void ReferenceEncrypt(const uint8_t key[32], const uint8_t in[16], uint8_t out[16]) {
    // ASSERT_TRUE in a void helper returns only from this helper on failure. The calling test goes
    // on running, with the failure recorded.
    ASSERT_TRUE(reference::Aes256EncryptBlock(key, in, out));
}

TEST(Aes256, Fips197ExampleThroughTheRowLayout) {
    uint8_t key[32];
    // The key is the bytes 0 through 31 in order.
    for (int i = 0; i < 32; ++i) {
        key[i] = static_cast<uint8_t>(i);
    }
    const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const uint8_t cipher[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    Aes256Schedule schedule;
    Aes256ExpandKey(key, schedule);
    // Last round key of the standard's expansion of this key (w[56..59]).
    const uint8_t lastRoundKey[16] = {0x24, 0xfc, 0x79, 0xcc, 0xbf, 0x09, 0x79, 0xe9,
                                      0x37, 0x1a, 0xc2, 0x3c, 0x6d, 0x68, 0xde, 0x36};
    // AES-256 has 15 round keys of 16 bytes each, so offset 14 * 16 is the start of the last one.
    EXPECT_EQ(std::memcmp(schedule.roundKeys + 14 * 16, lastRoundKey, 16), 0);

    uint8_t block[16];
    Transpose(plain, block);
    Aes256EncryptBlock(schedule, block);
    uint8_t expected[16];
    Transpose(cipher, expected);
    EXPECT_EQ(std::memcmp(block, expected, 16), 0);

    Aes256DecryptBlock(schedule, block);
    uint8_t back[16];
    Transpose(plain, back);
    EXPECT_EQ(std::memcmp(block, back, 16), 0);
}

TEST(Aes256, AgreesWithTheReferenceOnRandomKeysAndBlocks) {
    // The fixed seed makes every run use the same 2000 keys and blocks.
    std::mt19937 random(20261211);
    for (int trial = 0; trial < 2000; ++trial) {
        uint8_t key[32];
        uint8_t standard[16];
        for (uint8_t& b : key) {
            b = static_cast<uint8_t>(random());
        }
        for (uint8_t& b : standard) {
            b = static_cast<uint8_t>(random());
        }
        uint8_t reference[16];
        ReferenceEncrypt(key, standard, reference);

        Aes256Schedule schedule;
        Aes256ExpandKey(key, schedule);
        uint8_t block[16];
        Transpose(standard, block);
        Aes256EncryptBlock(schedule, block);
        uint8_t ours[16];
        // The result is transposed back to column order before it is compared with the reference.
        Transpose(block, ours);
        ASSERT_EQ(std::memcmp(ours, reference, 16), 0) << "trial " << trial;

        // Decryption works on block, still in row order, and transposed back it must equal the
        // original input.
        Aes256DecryptBlock(schedule, block);
        Transpose(block, ours);
        ASSERT_EQ(std::memcmp(ours, standard, 16), 0) << "trial " << trial;
    }
}

} // namespace
