// What a package is, from its comment and member names, by the package test's rules; and
// the names units give packages.
#include "package/package_contents.h"
#include "package/package_flags.h"
#include "package/test_package.h"

#include <gtest/gtest.h>

namespace {

const char* const kV2Note = "tevpack2-abcdefghijkl1234.bin";

TEST(PackageContents, NotesAndMembersAsThePackageTestJudgesThem) {
    struct Case {
        const char* comment;
        std::vector<std::string> members;
        bool bootloader;
        std::u16string error;
        uint8_t mask;
    };
    const Case cases[] = {
        {kV2Note, {"tevkernel2.bin", "tevfs2.bin"}, false, u"", 0x03},
        // The zip tool prints the comment with a line break after it, CR LF as LF: both
        // comments give the same 30-character line.
        {"tevpack2-abcdefghijkl1234.bin\r\nsecond line", {"tevpatch.bin"}, false, u"", 0x04},
        // 28 characters with the line break is too short for V2.
        {"tevpack2-abcdefghijkl123.b",
         {"tevkernel2.bin"},
         false,
         u"bad note - not in V1, V2 or V3 file name format",
         0x80},
        {"tevpack2-abcdefghijklxyz.bin",
         {"tevkernel2.bin"},
         false,
         u"bad rev number in V2 or V3 package's note",
         0x80},
        {kV2Note, {"tevkernel2.bin", "tevkernel.bin"}, false, u"bad file in V2 package", 0x01},
        // A bootloader note under a firmware command, and the other way round.
        {"tevblpack-abcdefghijkl12345.bin",
         {"tevbootloader.bin"},
         false,
         u"bad note - not in V1, V2 or V3 file name format",
         0x80},
        {kV2Note, {"tevkernel2.bin"}, true, u"bad note(1) in package", 0x80},
        {"tevblpack-abcdefghijkl12345.bin", {"tevbootloader.bin"}, true, u"", 0x08},
        {"", {}, false, u"invalid note in package", 0x80},
        // No members at all: no error, and nothing carried.
        {kV2Note, {}, false, u"", 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        const PackageContents contents = DescribePackage(c.comment, c.members, c.bootloader);
        EXPECT_EQ(contents.error, c.error);
        EXPECT_EQ(contents.contentsMask, c.mask);
        EXPECT_EQ(contents.password.empty(), !c.error.empty());
    }
}

TEST(PackageContents, VersionsArePerCarriedImageAndThePasswordIsTheNotes) {
    const PackageContents v2 = DescribePackage(kV2Note, {"tevkernel2.bin", "tevfs2.bin"}, false);
    EXPECT_EQ(v2.revision, 1234u);
    EXPECT_EQ(v2.Kernel(), (PackageVersion{4, 210, 0})); // 1234 reads 4.210
    EXPECT_EQ(v2.FileSystem(), (PackageVersion{4, 210, 0}));
    EXPECT_EQ(v2.Patch(), (PackageVersion{0, 0, 0}));
    EXPECT_EQ(v2.password, PackagePassword(kV2Note));
    // Trailing CR and LF never reach the digest.
    EXPECT_EQ(DescribePackage(std::string(kV2Note) + "\r\n", {}, false).password, v2.password);

    const PackageContents failed = DescribePackage(kV2Note, {"tevkernel.bin"}, false);
    EXPECT_EQ(failed.Kernel(), (PackageVersion{0, 0, 0}));
}

TEST(PackageContents, ReadingANoteLeavesThePackageTestsFlagAlone) {
    PackageIsV3.store(false);
    DescribePackage("tevpack3-abcdefghijkl1234.bin", {"tevkernel3.bin"}, false);
    EXPECT_FALSE(PackageIsV3.load());
}

TEST(PackageNames, FromUrlsPathsAndUsbSticks) {
    const std::pair<const char*, const char*> urls[] = {
        {"http://127.0.0.1:8080/tevpack-3.19.0.bin", "tevpack-3.19.0.bin"},
        {"ftp://user:pw@host/fw/v2/tevpack2-1.bin?x=1#top", "tevpack2-1.bin"},
        {"http://h/fw%20v2/tevpack%2D1.bin", "tevpack-1.bin"},
        {"http://h/a%2Fb.bin", "a%2Fb.bin"}, // an escaped separator is no separator
        {"http://h/bad%zz.bin", "bad%zz.bin"},
        {"http://host", ""},
        {"tevpack-1.bin", "tevpack-1.bin"},
    };
    for (const auto& [url, name] : urls) {
        EXPECT_EQ(PackageNameOfUrl(url), name) << url;
    }
    EXPECT_EQ(PackageBaseName("dir\\sub/tevpack-1.bin"), "tevpack-1.bin");
    EXPECT_EQ(PercentEncode("tev pack+1.bin"), "tev%20pack%2B1.bin");
    EXPECT_EQ(PercentEncode("fw/v 2/x", "/"), "fw/v%202/x");

    EXPECT_TRUE(IsUsbPackageName("tevpack-1.bin", false));
    EXPECT_TRUE(IsUsbPackageName("TEVPACK3-x.BIN", false));
    EXPECT_FALSE(IsUsbPackageName("tevpack.bin", false));
    EXPECT_FALSE(IsUsbPackageName("tevblpack-1.bin", false));
    EXPECT_TRUE(IsUsbPackageName("tevblpack-1.bin", true));
    EXPECT_FALSE(IsUsbPackageName("tevblpack-1.bin.old", true));
    EXPECT_TRUE(IsBootloaderPackageName("tevblpack-1.2.bin"));
    EXPECT_FALSE(IsBootloaderPackageName("tevpack-1.2.bin"));
}

} // namespace
