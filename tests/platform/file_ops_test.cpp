/*
 * Exercises the file helpers inside a scoped temporary folder: existence and directory checks, the
 * read-only flag and its effect on deletion, private folder creation, and exclusive creation of
 * new files. Paths are handed to the helpers as UTF-16, converted from the std::filesystem paths
 * the tests build. Narrow converts them back for the standard streams and fs::status.
 */
#include "platform/file_ops.h"
#include "platform/utf8.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(FileOps, AReadOnlyFileIsDeletedOnlyOnceItsFlagIsCleared) {
    const test_support::ScopedTempDir scopedDir("ravelin-fileops");
    const fs::path& dir = scopedDir.path();
    // The test needs a usable folder, so an empty path stops it here.
    ASSERT_FALSE(dir.empty());
    const std::u16string file = platform::Utf8ToUtf16((dir / "copy.dat").string());
    // The file is created through std::ofstream using the narrow path, while every check below
    // uses the UTF-16 one.
    std::ofstream(dir / "copy.dat") << "x";
    EXPECT_TRUE(platform::PathExists(file));
    EXPECT_FALSE(platform::IsDirectory(file));
    ASSERT_TRUE(platform::SetReadOnly(file, true));
    EXPECT_TRUE(platform::IsReadOnly(file));
    // While the flag is set, deletion fails and the file stays.
    EXPECT_FALSE(platform::DeleteFileAt(file));
    EXPECT_TRUE(platform::PathExists(file));
    ASSERT_TRUE(platform::SetReadOnly(file, false));
    EXPECT_TRUE(platform::DeleteFileAt(file));
    EXPECT_FALSE(platform::PathExists(file));
    // Deleting a path that no longer exists fails. So does deleting a directory, which is left in
    // place.
    EXPECT_FALSE(platform::DeleteFileAt(file));
    EXPECT_FALSE(platform::DeleteFileAt(platform::Utf8ToUtf16(dir.string())));
    EXPECT_TRUE(platform::IsDirectory(platform::Utf8ToUtf16(dir.string())));
}

// A folder of the test's own: new each time, this user's alone, and the files made in it
// are new files, never ones that were there before.
std::string Narrow(const std::u16string& text) {
    // If the conversion fails, result is left as it was, empty here, because the return value is
    // not checked.
    std::string result;
    platform::Utf16ToUtf8(text, &result);
    return result;
}

TEST(FileOps, PrivateFoldersAndNewFiles) {
    const test_support::ScopedTempDir scopedDir("ravelin-fileops");
    const fs::path& dir = scopedDir.path();
    ASSERT_FALSE(dir.empty());
    const std::u16string parent = platform::Utf8ToUtf16(dir.string());
    const std::u16string first = platform::MakePrivateDirectory(parent);
    // Two calls on the same parent must give two distinct folders.
    const std::u16string second = platform::MakePrivateDirectory(parent);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(platform::IsDirectory(first));
#ifndef _WIN32
    // On POSIX the folder's permission bits must be exactly read, write and execute for the owner,
    // with nothing for group or others.
    EXPECT_EQ(fs::status(Narrow(first)).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
    const std::u16string file = first + u"/tevget1.cmd";
    EXPECT_TRUE(platform::WriteNewFile(file, "echo.\r\n"));
    // A second write to an existing path fails and keeps the first content, as the read below
    // confirms.
    EXPECT_FALSE(platform::WriteNewFile(file, "echo other\r\n"));
    std::ifstream in(Narrow(file), std::ios::binary);
    std::string bytes;
    // Reading up to a NUL character takes the whole file, since the content holds none.
    std::getline(in, bytes, '\0');
    in.close();
    EXPECT_EQ(bytes, "echo.\r\n");
    EXPECT_FALSE(platform::RemoveEmptyDirectory(first)); // not empty
    EXPECT_TRUE(platform::DeleteFileAt(file));
    EXPECT_TRUE(platform::RemoveEmptyDirectory(first));
    EXPECT_FALSE(platform::PathExists(first));
    // Creating a folder under a parent that does not exist gives an empty path.
    EXPECT_TRUE(platform::MakePrivateDirectory(parent + u"/missing").empty());
}

} // namespace
