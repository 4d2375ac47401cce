// unzip's three uses over libzip, on real archives made by Debian's zip (and, for names
// and headers zip will not write, by Python's zipfile), with Info-ZIP's exit codes for
// each outcome.
#include "tests/support/package_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/unzip/zip_commands.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Reads the whole file in 4096-byte chunks. The gcount test keeps the last, short chunk, because
// that read fails yet still fills part of the buffer. A 5000-byte file gives 4096 and then 904
// bytes. A file that will not open gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(file.gcount()));
    }
    return bytes;
}

// Members start in declaration order, so the temporary folder exists before dir and folder are
// taken from it. folder names the same place as the Linux programs see it.
struct ZipCommands : ::testing::Test {
    test_support::ScopedTempDir scoped{"ravelin-unzip"};
    fs::path dir = scoped.path();
    std::string folder = testpkg::LinuxPath(dir);

    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        ASSERT_FALSE(folder.empty());
        // Every archive in these tests is built from these two small input files.
        std::ofstream(dir / "tevkernel.bin", std::ios::binary) << "kernel image";
        std::ofstream(dir / "tevfs.bin", std::ios::binary) << "file system image";
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Runs zip quietly in the test folder. input goes to zip's standard input, which is where -z
    // reads the archive comment from.
    int Zip(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), {"/usr/bin/zip", "-q"});
        return testpkg::RunLinuxProgram(arguments, folder, input);
    }
    // Python's zipfile, for archives zip does not make: `code` sees `z`, an open ZipFile.
    int Python(const std::string& name, const std::string& code) {
        // The code is placed inside the with block after a four-space indent, so it must fit on
        // one line, with several statements joined by semicolons.
        const std::string script = "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n    " +
                                   code + "\n";
        return testpkg::RunLinuxProgram({"/usr/bin/python3", "-c", script, name}, folder);
    }
    // The whole file is read, changed in memory and written back over a truncated file, so a
    // change may also alter its length.
    void Patch(const std::string& name, const std::function<void(std::string&)>& change) {
        std::string bytes = ReadAll(dir / name);
        change(bytes);
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(ZipCommands, TheCommentInLinesAndTheNamesOnePerLine) {
    ASSERT_EQ(Zip({"-P", "pw", "pack.zip", "tevkernel.bin", "tevfs.bin"}), 0);
    ASSERT_EQ(Zip({"-z", "pack.zip"}, "tevpack-abcdefghijkl1234.bin\nsecond line"), 0);
    const tools::UnzipOutcome comment = tools::PrintComment(Path("pack.zip"));
    EXPECT_EQ(comment.exitCode, tools::kUnzipOk);
    EXPECT_EQ(comment.out, "tevpack-abcdefghijkl1234.bin\nsecond line\n"); // zip stored CR LF
    const tools::UnzipOutcome names = tools::ListNames(Path("pack.zip"));
    EXPECT_EQ(names.exitCode, tools::kUnzipOk);
    EXPECT_EQ(names.out, "tevkernel.bin\ntevfs.bin\n");

    // An archive given no comment prints nothing at all, not even a newline.
    ASSERT_EQ(Zip({"plain.zip", "tevkernel.bin"}), 0);
    EXPECT_EQ(tools::PrintComment(Path("plain.zip")).out, "");
}

// A name with a line break in it cannot pass for two members in the list.
TEST_F(ZipCommands, ControlCharactersInNamesAreShownNotPassedOn) {
    // The doubled backslashes reach Python as \n and \r escapes. The names therefore hold real
    // line-feed and carriage-return characters, which the list must show as ^J and ^M.
    ASSERT_EQ(Python("hostile.zip", "z.writestr('tevkernel.bin\\nevil.bin', b'x'); "
                                    "z.writestr('../tevfs.bin\\r', b'y')"),
              0);
    const tools::UnzipOutcome names = tools::ListNames(Path("hostile.zip"));
    EXPECT_EQ(names.exitCode, tools::kUnzipOk);
    EXPECT_EQ(names.out, "tevkernel.bin^Jevil.bin\n../tevfs.bin^M\n");
}

TEST_F(ZipCommands, PasswordTests) {
    ASSERT_EQ(Zip({"-P", "s3cret", "locked.zip", "tevkernel.bin", "tevfs.bin"}), 0);
    ASSERT_EQ(Zip({"open.zip", "tevkernel.bin"}), 0);
    // One member with the password, one without.
    ASSERT_EQ(Zip({"-P", "s3cret", "mixed.zip", "tevkernel.bin"}), 0);
    // Adding to the existing archive without -P leaves tevfs.bin unencrypted beside the encrypted
    // tevkernel.bin.
    ASSERT_EQ(Zip({"mixed.zip", "tevfs.bin"}), 0);
    struct Case {
        const char* archive;
        const char* password;
        int exitCode;
    };
    // A wrong password fails a wholly locked archive outright. In mixed.zip the unencrypted member
    // still passes, so the result drops to a warning.
    const Case cases[] = {
        {"locked.zip", "s3cret", tools::kUnzipOk},
        {"locked.zip", "badpass", tools::kUnzipBadPassword},
        {"open.zip", "badpass", tools::kUnzipOk}, // no password to be wrong
        {"mixed.zip", "s3cret", tools::kUnzipOk},
        {"mixed.zip", "badpass", tools::kUnzipWarning},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tools::TestMembers(Path(c.archive), c.password).exitCode, c.exitCode)
            << c.archive << " with " << c.password;
    }
}

// Archives that are damaged, empty, joined, missing or not archives at all.
TEST_F(ZipCommands, DamagedAndMissingArchives) {
    // -0 stores the member without compression, so its text appears verbatim in the archive and
    // can be found and patched below.
    ASSERT_EQ(Zip({"-0", "stored.zip", "tevkernel.bin"}), 0);
    std::filesystem::copy_file(dir / "stored.zip", dir / "damaged.zip");
    // Flipping the low bit of the first content byte leaves every header intact. Listing still
    // works, while testing finds the data damaged.
    Patch("damaged.zip", [](std::string& bytes) { bytes[bytes.find("kernel image")] ^= 1; });
    std::filesystem::copy_file(dir / "stored.zip", dir / "unsupported.zip");
    // Compression method 97 (WavPack) in the local and central headers.
    Patch("unsupported.zip", [](std::string& bytes) {
        // In the zip format the method field is 8 bytes into a local header and 10 into a central
        // header. find takes the first of each, and a one-member archive has only one of each.
        bytes[bytes.find("PK\x03\x04") + 8] = 97;
        bytes[bytes.find("PK\x01\x02") + 10] = 97;
    });
    ASSERT_EQ(Zip({"empty.zip", "tevfs.bin"}), 0);
    // Deleting the only member leaves a valid archive with no entries.
    ASSERT_EQ(Zip({"-d", "empty.zip", "tevfs.bin"}), 0);
    ASSERT_EQ(Zip({"-P", "x", "a.zip", "tevkernel.bin"}), 0);
    ASSERT_EQ(Zip({"-P", "y", "b.zip", "tevkernel.bin"}), 0);
    {
        // The stream closes at the end of the block, so joined.zip, two whole archives back to
        // back, is complete on disk before it is read.
        std::ofstream joined(dir / "joined.zip", std::ios::binary);
        joined << ReadAll(dir / "a.zip") << ReadAll(dir / "b.zip");
    }
    std::ofstream(dir / "junk.zip") << "not an archive at all, just some text\n";

    // This value is never compared as a code: a case holding it only requires that testing does
    // not succeed.
    constexpr int kAnyFailure = -1;
    struct Case {
        const char* archive;
        int list;
        int test;
    };
    const Case cases[] = {
        {"damaged.zip", tools::kUnzipOk, tools::kUnzipError},
        {"unsupported.zip", tools::kUnzipOk, tools::kUnzipUnsupported},
        {"empty.zip", tools::kUnzipWarning, tools::kUnzipWarning},
        // libzip reads one of the two; which one decides the test's code, never 0.
        {"joined.zip", tools::kUnzipWarning, kAnyFailure},
        {"junk.zip", tools::kUnzipNotFound, tools::kUnzipNotFound},
        {"missing.zip", tools::kUnzipNotFound, tools::kUnzipNotFound},
    };
    // missing.zip is never created, so its case covers an absent file.
    for (const Case& c : cases) {
        EXPECT_EQ(tools::ListNames(Path(c.archive)).exitCode, c.list) << c.archive;
        // "y" is b.zip's password and wrong for a.zip, so which half of joined.zip is read changes
        // the result. The unencrypted archives ignore it.
        const tools::UnzipOutcome test = tools::TestMembers(Path(c.archive), "y");
        if (c.test == kAnyFailure) {
            EXPECT_NE(test.exitCode, tools::kUnzipOk) << c.archive;
        } else {
            EXPECT_EQ(test.exitCode, c.test) << c.archive;
        }
        // Every case here, the warnings included, must come with a message.
        EXPECT_FALSE(test.message.empty()) << c.archive;
    }
}

} // namespace
