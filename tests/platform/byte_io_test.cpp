/*
 * Tests the bounds-checked byte reader and writer and the fixed-width load and store helpers, in
 * both big- and little-endian order, and what happens when a request runs past the buffer. The
 * reader's failure is sticky: once a read comes up short, ok() stays false, the offset stays where
 * it was, and every later read returns zero.
 */
#include "platform/byte_io.h"

#include <gtest/gtest.h>

namespace {

using platform::ByteReader;
using platform::ByteWriter;

TEST(ByteReader, ReadsBothByteOrdersAndFailsForGoodOnAShortBuffer) {
    const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    ByteReader in(data, sizeof data);
    // 0x12 then 0x34 read most significant byte first give 0x1234. The next two bytes, read least
    // significant byte first, give 0x7856.
    EXPECT_EQ(in.Be16(), 0x1234);
    EXPECT_EQ(in.Le16(), 0x7856);
    // Four of the seven bytes have been read, so exactly three remain.
    EXPECT_TRUE(in.Has(3));
    EXPECT_FALSE(in.Has(4));
    // Four bytes asked of three: zero, nothing consumed, and every later read fails too.
    EXPECT_EQ(in.Be32(), 0u);
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.offset(), 4u);
    EXPECT_EQ(in.U8(), 0);
    EXPECT_FALSE(in.Has(1));
    uint8_t out[2] = {0xAA, 0xAA};
    // A failed Bytes call overwrites the destination with zeros rather than leaving its old 0xAA
    // contents.
    EXPECT_FALSE(in.Bytes(out, 2));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);

    // A fresh reader over the same bytes is unaffected by the first one's failure. Reading exactly
    // to the last byte keeps ok() true.
    ByteReader le(data, sizeof data);
    EXPECT_EQ(le.Le32(), 0x78563412u);
    EXPECT_EQ(le.Be16(), 0x9ABC);
    EXPECT_EQ(le.U8(), 0xDE);
    EXPECT_EQ(le.remaining(), 0u);
    EXPECT_TRUE(le.ok());
}

TEST(ByteReader, SubReadersSeeksAndEmptyBuffers) {
    const uint8_t data[] = {1, 2, 3, 4, 5};
    ByteReader in(data, sizeof data);
    // Sub(3) returns a reader over the next three bytes and advances the parent past them. Asking
    // for two bytes when only one is left gives a failed, empty sub-reader and fails the parent as
    // well.
    ByteReader part = in.Sub(3);
    EXPECT_EQ(part.size(), 3u);
    EXPECT_EQ(part.U8(), 1);
    EXPECT_EQ(in.U8(), 4); // the sub-reader's bytes were consumed
    ByteReader tooLong = in.Sub(2);
    EXPECT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.U8(), 0);
    EXPECT_FALSE(in.ok());

    ByteReader seeking(data, sizeof data);
    // Seeking to the size itself, the end position, is allowed. One past it fails and marks the
    // reader failed.
    EXPECT_TRUE(seeking.Seek(5));
    EXPECT_FALSE(seeking.Seek(6));
    EXPECT_FALSE(seeking.ok());

    ByteReader none(nullptr, 100); // a null buffer holds nothing, whatever its size says
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.Be16(), 0);
    EXPECT_FALSE(none.ok());
}

TEST(ByteWriter, WritesBothByteOrdersAndNeverPastTheEnd) {
    uint8_t buffer[8] = {};
    // The writer is given seven of the eight bytes, so buffer[7] is a guard that must stay zero.
    ByteWriter out(buffer, 7);
    EXPECT_TRUE(out.Be16(0x1234));
    // Le32 of 0x78563412 stores 12 34 56 78 in that order, which is why the expected bytes repeat
    // 12 34 after the Be16.
    EXPECT_TRUE(out.Le32(0x78563412u));
    EXPECT_TRUE(out.U8(0x9A));
    EXPECT_FALSE(out.U8(0xFF)); // the eighth byte is not this writer's
    EXPECT_FALSE(out.ok());
    // With the buffer already full and the writer failed, Zeros fails too.
    EXPECT_FALSE(out.Zeros(1));
    const uint8_t expected[8] = {0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0x00};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(buffer[i], expected[i]) << i;
    }

    uint8_t two[2] = {};
    ByteWriter small(two, sizeof two);
    EXPECT_FALSE(small.Be32(0xFFFFFFFFu)); // all or nothing
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 0);
}

TEST(FixedFields, LoadAndStoreRoundTrip) {
    uint8_t p[4];
    // StoreBe32 puts the most significant byte first, so p holds 01 02 03 04, and reading it back
    // little-endian reverses the value.
    platform::StoreBe32(p, 0x01020304u);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(platform::LoadBe32(p), 0x01020304u);
    EXPECT_EQ(platform::LoadLe32(p), 0x04030201u);
    // p + 2 points at the last two stored bytes, 03 04.
    EXPECT_EQ(platform::LoadBe16(p + 2), 0x0304);
    // StoreLe16 writes only p[0] and p[1], low byte 0xEF first.
    platform::StoreLe16(p, 0xBEEF);
    EXPECT_EQ(p[0], 0xEF);
    EXPECT_EQ(platform::LoadLe16(p), 0xBEEF);
    platform::StoreBe16(p, 0xBEEF);
    EXPECT_EQ(platform::LoadBe16(p), 0xBEEF);
    platform::StoreLe32(p, 0xCAFEF00Du);
    EXPECT_EQ(platform::LoadLe32(p), 0xCAFEF00Du);
}

} // namespace
