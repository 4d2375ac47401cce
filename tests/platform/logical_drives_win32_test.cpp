/*
 * Checks the Windows drive list. Each root must be a letter, a colon and a backslash, with a type
 * other than NoRootDirectory. Drive C: must be present and fixed. Every root from
 * RemovableDriveRoots must also appear in the full list, typed Removable.
 */
#include "platform/logical_drives.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Every Windows has a fixed system drive; each root is a drive letter, a colon and a
// backslash.
TEST(LogicalDrives, ListsDriveRootsWithTheirTypes) {
    const auto drives = platform::ListLogicalDrives();
    ASSERT_FALSE(drives.empty());
    for (const auto& drive : drives) {
        ASSERT_EQ(drive.root.size(), 3u);
        EXPECT_TRUE(drive.root[0] >= u'A' && drive.root[0] <= u'Z');
        EXPECT_EQ(drive.root.substr(1), u":\\");
        EXPECT_NE(drive.type, platform::DriveType::NoRootDirectory);
    }
    const auto system = std::find_if(drives.begin(), drives.end(),
                                     [](const auto& drive) { return drive.root == u"C:\\"; });
    ASSERT_NE(system, drives.end());
    EXPECT_EQ(system->type, platform::DriveType::Fixed);

    for (const auto& root : platform::RemovableDriveRoots()) {
        EXPECT_NE(std::find_if(drives.begin(), drives.end(),
                               [&](const auto& drive) {
                                   return drive.root == root &&
                                          drive.type == platform::DriveType::Removable;
                               }),
                  drives.end());
    }
}

} // namespace
