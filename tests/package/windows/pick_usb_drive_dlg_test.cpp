// The USB drive picker over fixture drives: a mounts file and a sysfs block tree made
// per test, read through the logical-drives seam.
#include "package/windows/pick_usb_drive_dlg.h"
#include "ui/testing/driver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class PickUsbDriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/ravelin-drives-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        sources.mountsFile = (root_ / "mounts").string();
        sources.sysBlockDirectory = (root_ / "block").string();
        Disk("sda", "0", {"sda1"});
        Disk("sdb", "1", {"sdb1"});
        Disk("sdc", "1", {});
        Disk("sr0", "1", {});
        // A fixed disk, two removable sticks, an optical drive and a network share.
        WriteMounts("/dev/sda1 / ext4 rw 0 0\n"
                    "/dev/sdb1 /media/usb0 vfat rw 0 0\n"
                    "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
                    "server:/share /mnt/share nfs4 rw 0 0\n"
                    "tmpfs /run tmpfs rw 0 0\n"
                    "/dev/sdc /media/usb\\0401 vfat rw 0 0\n");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void Disk(const std::string& name, const std::string& removable,
              const std::vector<std::string>& partitions) {
        const fs::path disk = root_ / "block" / name;
        fs::create_directories(disk);
        std::ofstream(disk / "removable") << removable << "\n";
        for (const std::string& partition : partitions) {
            fs::create_directories(disk / partition);
        }
    }
    void WriteMounts(const std::string& text) { std::ofstream(root_ / "mounts") << text; }

    static void Click(CPickUSBDriveDlg& dialog, int id) {
        ASSERT_TRUE(ui::test::Click(dialog, id)) << id;
    }
    static std::vector<std::u16string> Entries(const CPickUSBDriveDlg& dialog) {
        std::vector<std::u16string> entries;
        for (int i = 0; i < dialog.ComboCount(kUsbDriveListId); ++i) {
            entries.push_back(dialog.ComboItemText(kUsbDriveListId, i));
        }
        return entries;
    }
    using Roots = std::vector<std::u16string>;

    fs::path root_;
    platform::DriveSources sources;
};

} // namespace

TEST_F(PickUsbDriveTest, ListsOnlyRemovableDrivesWithTheFirstPreselected) {
    std::u16string chosen = u"unchanged";
    CPickUSBDriveDlg dialog(chosen, sources);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.ItemText(0), u"Pick USB Drive");
    EXPECT_EQ(Entries(dialog), (Roots{u"/media/usb0/", u"/media/usb 1/"}));
    EXPECT_EQ(dialog.ComboSelection(kUsbDriveListId), 0);
    EXPECT_EQ(chosen, u"unchanged"); // nothing is handed back before OK or Cancel
}

TEST_F(PickUsbDriveTest, OkHandsBackTheChosenDriveAndCancelAnEmptyRoot) {
    std::u16string chosen;
    CPickUSBDriveDlg dialog(chosen, sources);
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(ui::test::ChooseItem(dialog, kUsbDriveListId, 1));
    Click(dialog, kUsbOkButtonId);
    EXPECT_EQ(dialog.result(), ui::kIdOk);
    EXPECT_EQ(chosen, u"/media/usb 1/");

    CPickUSBDriveDlg second(chosen, sources);
    ASSERT_TRUE(second.Create());
    Click(second, kUsbCancelButtonId);
    EXPECT_EQ(second.result(), ui::kIdCancel);
    EXPECT_TRUE(chosen.empty());

    std::u16string escaped = u"x";
    CPickUSBDriveDlg third(escaped, sources);
    ASSERT_TRUE(third.Create());
    ASSERT_TRUE(ui::test::PressKey(third, ui::Key::Escape));
    EXPECT_TRUE(escaped.empty());
}

TEST_F(PickUsbDriveTest, RefreshListsADriveInsertedWhileOpen) {
    std::u16string chosen;
    CPickUSBDriveDlg dialog(chosen, sources);
    ASSERT_TRUE(dialog.Create());
    Disk("sdd", "1", {"sdd1"});
    WriteMounts("/dev/sdd1 /media/stick vfat rw 0 0\n/dev/sdb1 /media/usb0 vfat rw 0 0\n");
    EXPECT_EQ(dialog.ComboCount(kUsbDriveListId), 2); // not before Refresh
    Click(dialog, kUsbRefreshButtonId);
    EXPECT_EQ(Entries(dialog), (Roots{u"/media/stick/", u"/media/usb0/"}));
    EXPECT_EQ(dialog.ComboSelection(kUsbDriveListId), 0);
    EXPECT_TRUE(dialog.peer()->IsShown()); // Refresh does not close the dialog
}

TEST_F(PickUsbDriveTest, WithoutRemovableDrivesOkHandsBackAnEmptyRoot) {
    WriteMounts("/dev/sda1 / ext4 rw 0 0\n/dev/sr0 /media/cdrom iso9660 ro 0 0\n");
    std::u16string chosen = u"old";
    CPickUSBDriveDlg dialog(chosen, sources);
    ui::test::WhenModal<CPickUSBDriveDlg>([](CPickUSBDriveDlg& running) {
        EXPECT_EQ(running.ComboCount(kUsbDriveListId), 0);
        Click(running, kUsbOkButtonId);
    });
    EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
    EXPECT_TRUE(chosen.empty());
}
