/*
 * Checks the decoders that turn a unit's byte answers into DeviceEntry and SecondaryEntry fields:
 * the package attributes (a fixed head, a zero-ended name, a big-endian revision and a bootloader
 * name), the secondary count and ids taken from a list answer's length, and the bounded secondary
 * versions, model and name. Each case builds a byte answer and decodes it into an entry whose
 * fields were preset. It then checks which fields changed, which pins both what a decoder reads
 * and what a short answer leaves alone.
 */
#include "upgrade/answers.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// map, kernel, file-system and patch versions, then `name` with its zero byte.
Bytes PackageHead(const std::string& name) {
    // Byte 0 is the map, then four bytes per version with the first 0 here: kernel major 1 sits at
    // byte 2 and build 3 at byte 4, the file-system minor 5 at byte 7 and the patch build 10 at
    // byte 12, so the name starts at byte 13.
    Bytes a = {7, 0, 1, 2, 3, 0, 4, 5, 6, 0, 8, 9, 10};
    a.insert(a.end(), name.begin(), name.end());
    a.push_back(0);
    return a;
}

// Presets a map and a name that no decoded answer carries, so a failed decode can be seen to have
// written nothing; e{} zeroes the rest, which ends "old" with a zero.
DeviceEntry Blank() {
    DeviceEntry e{};
    e.map = 0xEE;
    std::u16string old = u"old";
    std::copy(old.begin(), old.end(), e.packFilename);
    return e;
}

// Reads a zero-ended char16_t field up to its first zero, so fields compare as whole strings.
std::u16string Str(const char16_t* text) {
    return text;
}

TEST(PackageAttributes, TwelveBytesChangeNothing) {
    Bytes a = PackageHead("abcde");
    // Cut to 12 bytes, the head lacks the patch build at byte 12, so the decoder returns false and
    // both preset fields stay.
    a.resize(12);
    DeviceEntry e = Blank();
    EXPECT_FALSE(DecodePackageAttributes(a.data(), a.size(), e));
    EXPECT_EQ(e.map, 0xEE);
    EXPECT_EQ(Str(e.packFilename), u"old");
}

TEST(PackageAttributes, TwentyThreeBytesLeaveTheBootloaderUnknown) {
    Bytes a = PackageHead("abcde");  // 19 bytes
    a.insert(a.end(), {0, 0, 1, 2}); // 23: the revision, but nothing after it
    DeviceEntry e = Blank();
    ASSERT_TRUE(DecodePackageAttributes(a.data(), a.size(), e));
    EXPECT_EQ(e.map, 7);
    EXPECT_EQ(e.packKernelVersion.major, 1);
    EXPECT_EQ(e.packKernelVersion.build, 3);
    EXPECT_EQ(e.packFilesysVersion.minor, 5);
    EXPECT_EQ(e.packPatchVersion.build, 10);
    EXPECT_EQ(Str(e.packFilename), u"abcde");
    // Four revision bytes with nothing after them are not taken: the revision stays 0 and the
    // bootloader name is "unknown", unlike the 24-byte case below.
    EXPECT_EQ(e.blPackRev, 0u);
    EXPECT_EQ(Str(e.blPackFilename), u"unknown");
}

TEST(PackageAttributes, TwentyFourBytesReadTheRevision) {
    Bytes a = PackageHead("abcde");
    a.insert(a.end(), {0x01, 0x02, 0x03, 0x04, 'b'});
    DeviceEntry e = Blank();
    ASSERT_TRUE(DecodePackageAttributes(a.data(), a.size(), e));
    // The revision is read big-endian: bytes 01 02 03 04 give 0x01020304.
    EXPECT_EQ(e.blPackRev, 0x01020304u);
    EXPECT_EQ(Str(e.blPackFilename), u"b"); // no zero byte: ends at the answer's end

    // The same entry is decoded again with a zero-ended name in place of the lone 'b', and the
    // earlier name is overwritten.
    a.pop_back();
    const std::string bl = "tevblpack-9.bin";
    a.insert(a.end(), bl.begin(), bl.end());
    a.push_back(0);
    ASSERT_TRUE(DecodePackageAttributes(a.data(), a.size(), e));
    EXPECT_EQ(Str(e.blPackFilename), u"tevblpack-9.bin");
}

TEST(PackageAttributes, LongNamesAreKeptTo63AndOffsetsFollowTheRealLength) {
    const std::string name(100, 'n'); // the answer a session can carry exceeds 128 bytes
    Bytes a = PackageHead(name);
    a.insert(a.end(), {0, 0, 0, 9});
    const std::string bl(80, 'b');
    a.insert(a.end(), bl.begin(), bl.end());
    a.push_back(0);
    // 13 head bytes, the 100-byte name and its zero, 4 revision bytes, then the 80-byte bootloader
    // name and its zero: 199 bytes.
    ASSERT_EQ(a.size(), 13u + 101 + 4 + 81);
    DeviceEntry e = Blank();
    ASSERT_TRUE(DecodePackageAttributes(a.data(), a.size(), e));
    // Both names keep 63 characters, yet the revision is found at byte 114 (13 + 101), past the
    // whole name, so offsets follow the answer's name length, not the stored one.
    EXPECT_EQ(Str(e.packFilename), std::u16string(63, u'n'));
    EXPECT_EQ(e.blPackRev, 9u);
    EXPECT_EQ(Str(e.blPackFilename), std::u16string(63, u'b'));
}

TEST(PackageAttributes, NameWithoutZeroEndsAtTheAnswer) {
    Bytes a = PackageHead("abcdefgh");
    a.pop_back(); // 21 bytes, no zero
    DeviceEntry e = Blank();
    ASSERT_TRUE(DecodePackageAttributes(a.data(), a.size(), e));
    EXPECT_EQ(Str(e.packFilename), u"abcdefgh");
    EXPECT_EQ(Str(e.blPackFilename), u"unknown");
}

TEST(SecondaryList, CountFromLengthAtMost32) {
    // The count is (length - 4) / 4, capped at 32: 12 gives 2, 15 gives 2 by truncation, and 2044
    // would give 510 but is held to 32; lengths of 4 or less give 0.
    EXPECT_EQ(SecondaryCount(0), 0);
    EXPECT_EQ(SecondaryCount(3), 0);
    EXPECT_EQ(SecondaryCount(4), 0);
    EXPECT_EQ(SecondaryCount(12), 2);
    EXPECT_EQ(SecondaryCount(15), 2);
    EXPECT_EQ(SecondaryCount(132), 32); // 32 secondaries: 132 bytes
    EXPECT_EQ(SecondaryCount(2044), 32);
    const uint8_t list[] = {0, 0, 0, 0, 0, 0, 0, 5, 0x12, 0x34, 0x56, 0x78};
    // Ids are big-endian four-byte words after a four-byte head, so index 0 is bytes 4-7 and index
    // 1 is bytes 8-11.
    EXPECT_EQ(SecondaryId(list, sizeof list, 0), 5u);
    EXPECT_EQ(SecondaryId(list, sizeof list, 1), 0x12345678u);
    // Past the answer, or before its first id: nothing is read.
    EXPECT_EQ(SecondaryId(list, sizeof list, 2), 0u);
    // With 11 bytes the second id would end past the answer, so 0 comes back and no partial id is
    // read.
    EXPECT_EQ(SecondaryId(list, sizeof list - 1, 1), 0u);
    EXPECT_EQ(SecondaryId(list, sizeof list, -1), 0u);
}

TEST(SecondaryDetails, VersionsNeed16BytesAndTheRevision20) {
    uint8_t a[20];
    for (int i = 0; i < 20; ++i) {
        // Byte i holds i + 1, so each decoded field shows the offset it came from.
        a[i] = static_cast<uint8_t>(i + 1);
    }
    SecondaryEntry s{};
    s.bootloaderRev = 77;
    EXPECT_FALSE(DecodeSecondaryVersions(a, 15, s));
    EXPECT_EQ(s.bootloaderRev, 77u);
    ASSERT_TRUE(DecodeSecondaryVersions(a, 16, s));
    EXPECT_EQ(s.swVersion.major, 1);
    EXPECT_EQ(s.swVersion.build, 3);
    EXPECT_EQ(s.hwRev, 5);
    EXPECT_EQ(s.kernelVersion.major, 6);
    EXPECT_EQ(s.filesysVersion.major, 10);
    EXPECT_EQ(s.patchVersion.build, 16);
    // Sixteen bytes decode the versions but carry no revision, and the revision is reset to 0
    // rather than left at 77.
    EXPECT_EQ(s.bootloaderRev, 0u);
    ASSERT_TRUE(DecodeSecondaryVersions(a, 20, s));
    // With 20 bytes the revision is bytes 16-19 (values 17-20), read big-endian.
    EXPECT_EQ(s.bootloaderRev, 0x11121314u);
}

TEST(SecondaryDetails, ModelAndNameAreBounded) {
    SecondaryEntry s{};
    const std::string model = "P1-2ABCD-EFGHIJKLMNOPQRS"; // longer than 19
    // Ten bytes are refused, while the 24-byte model is stored cut to 19 characters.
    EXPECT_FALSE(DecodeSecondaryModel(reinterpret_cast<const uint8_t*>(model.data()), 10, s));
    ASSERT_TRUE(
        DecodeSecondaryModel(reinterpret_cast<const uint8_t*>(model.data()), model.size(), s));
    EXPECT_EQ(Str(s.model), u"P1-2ABCD-EFGHIJKLMN");
    const std::string name(40, 'q');
    // An empty name is refused; longer names are stored up to 31 characters.
    EXPECT_FALSE(DecodeSecondaryName(reinterpret_cast<const uint8_t*>(name.data()), 0, s));
    ASSERT_TRUE(DecodeSecondaryName(reinterpret_cast<const uint8_t*>(name.data()), 3, s));
    EXPECT_EQ(Str(s.name), u"qqq");
    ASSERT_TRUE(DecodeSecondaryName(reinterpret_cast<const uint8_t*>(name.data()), 40, s));
    EXPECT_EQ(Str(s.name), std::u16string(31, u'q'));
}

} // namespace
