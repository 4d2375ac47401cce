// The check a unit makes of a package it fetched: real archives made with zip -P at test
// time, read in memory with libzip.
#include "package/package_contents.h"
#include "package/zip_archive.h"
#include "tests/support/package_fixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class ZipArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/ravelin-zip-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<uint8_t> Make(const testpkg::PackageLayout& layout) {
        const std::string path = (dir_ / "package.bin").string();
        EXPECT_EQ(testpkg::MakePackage(path, layout), "");
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }

    fs::path dir_;
};

const char* const kNote = "tevpack2-abcdefghijkl1234.bin\n";

TEST_F(ZipArchiveTest, AGoodPackagePassesAndTellsWhatItCarries) {
    const auto bytes = Make({kNote, {"tevkernel2.bin", "tevfs2.bin", "tevbs.bin"}, 70000, {}});
    const ZipListing listing = ReadZipListing(bytes);
    ASSERT_TRUE(listing.ok) << listing.error;
    EXPECT_EQ(NoteLinesOfComment(listing.comment),
              std::vector<std::u16string>{u"tevpack2-abcdefghijkl1234.bin\n"});
    EXPECT_EQ(listing.members,
              (std::vector<std::string>{"tevkernel2.bin", "tevfs2.bin", "tevbs.bin"}));
    const PackageCheck check = CheckPackageArchive(bytes, false);
    EXPECT_TRUE(check.passed) << check.reason;
    EXPECT_EQ(check.contents.Kernel(), (PackageVersion{4, 210, 0}));
    EXPECT_EQ(check.contents.Patch(), (PackageVersion{0, 0, 0}));
}

TEST_F(ZipArchiveTest, BadPackagesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        testpkg::PackageLayout layout;
        bool bootloader;
        const char* reason;
    };
    const Case cases[] = {
        {"another password",
         {kNote, {"tevkernel2.bin"}, 5000, std::string("0123456789abcdef")},
         false,
         "Failed to decrypt the package"},
        {"no password",
         {kNote, {"tevkernel2.bin"}, 5000, std::string()},
         false,
         "package is corrupt (it opens without its password)"},
        {"a member V2 does not allow",
         {kNote, {"tevkernel2.bin", "tevkernel3.bin"}, 64, {}},
         false,
         "bad file in V2 package"},
        {"a firmware package for a bootloader command",
         {kNote, {"tevkernel2.bin"}, 64, {}},
         true,
         "bad note(1) in package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PackageCheck check = CheckPackageArchive(Make(c.layout), c.bootloader);
        EXPECT_FALSE(check.passed);
        EXPECT_EQ(check.reason, c.reason);
    }
}

TEST_F(ZipArchiveTest, BytesThatAreNoArchiveAreRefused) {
    const std::vector<uint8_t> garbage(4096, 0x5A);
    EXPECT_FALSE(ReadZipListing(garbage).ok);
    const PackageCheck check = CheckPackageArchive(garbage, false);
    EXPECT_FALSE(check.passed);
    EXPECT_EQ(check.reason.rfind("not a zip archive", 0), 0u) << check.reason;
    EXPECT_FALSE(CheckPackageArchive({}, false).passed);
}

TEST_F(ZipArchiveTest, UnpackingStopsAtTheLimit) {
    // A member that unpacks to far more than the archive holds (zeros compress well).
    const std::string path = (dir_ / "big.bin").string();
    const std::string zeros = (dir_ / "tevkernel2.bin").string();
    ASSERT_EQ(std::system(("head -c 3000000 /dev/zero > " + zeros).c_str()), 0);
    const std::string password = testpkg::NotePassword(kNote);
    ASSERT_EQ(std::system(("cd " + dir_.string() + " && zip -q -P " + password +
                           " big.bin tevkernel2.bin && printf '" + std::string(kNote) +
                           "' | zip -q -z big.bin")
                              .c_str()),
              0);
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    ASSERT_LT(bytes.size(), 100000u);
    EXPECT_TRUE(ZipTestsGood(bytes, password));
    EXPECT_FALSE(ZipTestsGood(bytes, password, 1000000));
}

} // namespace
