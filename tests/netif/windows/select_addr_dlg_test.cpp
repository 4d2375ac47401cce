/*
 * Tests CSelectAddrDlg, a dialog that lists network interfaces in three columns and hands the
 * chosen interface's MAC, IP address and mask back through three strings it holds by reference.
 * Most tests give it TwoInterfaces as the list source and drive it through the ui test driver by
 * clicking rows and buttons, pressing keys or running it modally. Apply with a row selected closes
 * the dialog with kIdOk and writes the three strings; Cancel or Escape closes it and empties them;
 * Apply without a selection leaves everything as it was. One test instead lets the dialog collect
 * its list through ipconfig on a Windows version set to 5.0.
 */
#include "netif/windows/select_addr_dlg.h"
#include "platform/fixed_text.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"
#include "platform/windows_version.h"
#include "ui/list_view.h"
#include "ui/testing/driver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

void TwoInterfaces(InterfaceList& list) {
    // The count is set to exactly the two entries filled below.
    list.count = 2;
    CopyText(u"00:0C:29:3A:4B:5C", list.entries[0].macAddress);
    CopyText(u"192.168.10.25", list.entries[0].ipAddress);
    CopyText(u"255.255.255.0", list.entries[0].subnetMask);
    CopyText(u"Fast Ethernet Adapter", list.entries[0].description);
    CopyText(u"00:90:4B:F1:02:E3", list.entries[1].macAddress);
    CopyText(u"10.1.2.3", list.entries[1].ipAddress);
    CopyText(u"255.0.0.0", list.entries[1].subnetMask);
    CopyText(u"Wireless Adapter", list.entries[1].description);
}

class SelectAddrDlgTest : public ::testing::Test {
  protected:
    // Create runs in the constructor, so every test starts with the dialog already open.
    SelectAddrDlgTest() : dialog(mac, ip, mask, TwoInterfaces) { EXPECT_TRUE(dialog.Create()); }

    void Click(int id) { ASSERT_TRUE(ui::test::Click(dialog, id)) << id; }
    void ClickRow(int row, bool control = false) {
        ASSERT_TRUE(ui::test::ClickRow(dialog, kInterfaceListId, row, control)) << row;
    }

    // The strings are declared before the dialog, which takes them by reference, and start
    // non-empty so a test can tell untouched texts from emptied ones.
    std::u16string mac = u"old mac", ip = u"old ip", mask = u"old mask";
    CSelectAddrDlg dialog;
    ui::ListView list = dialog.List(kInterfaceListId);
};

} // namespace

TEST_F(SelectAddrDlgTest, ListsOneRowPerEntryUnderThreeColumns) {
    EXPECT_EQ(dialog.ItemText(0), u"Select Network Interface");
    ASSERT_EQ(list.ColumnCount(), 3);
    EXPECT_EQ(list.ColumnText(0), u"MAC Address");
    EXPECT_EQ(list.ColumnText(2), u"Adapter Description");
    // Column widths are whole-number shares of the list's client width: 30, 20 and 45 percent.
    EXPECT_EQ(list.ColumnWidth(0), list.ClientWidth() * 30 / 100);
    EXPECT_EQ(list.ColumnWidth(1), list.ClientWidth() * 20 / 100);
    EXPECT_EQ(list.ColumnWidth(2), list.ClientWidth() * 45 / 100);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Text(1, 0), u"00:90:4B:F1:02:E3");
    EXPECT_EQ(list.Text(1, 1), u"10.1.2.3");
    EXPECT_EQ(list.Text(1, 2), u"Wireless Adapter");
    // One row at a time, even with Control held.
    ClickRow(0);
    ClickRow(1, true);
    // Control-clicking a second row still leaves only that row selected.
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{1});
}

TEST_F(SelectAddrDlgTest, ApplyWithoutASelectedRowLeavesTheDialogOpen) {
    Click(kApplyButtonId);
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_EQ(mac, u"old mac");
}

TEST_F(SelectAddrDlgTest, ApplyHandsBackTheSelectedInterfacesTexts) {
    ClickRow(1);
    Click(kApplyButtonId);
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(dialog.result(), ui::kIdOk);
    EXPECT_EQ(ip, u"10.1.2.3");
    EXPECT_EQ(mac, u"00:90:4B:F1:02:E3");
    EXPECT_EQ(mask, u"255.0.0.0");
}

TEST_F(SelectAddrDlgTest, CancelAndEscapeEmptyAllThreeTexts) {
    ClickRow(0);
    Click(kCancelButtonId);
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_TRUE(mac.empty() && ip.empty() && mask.empty());

    std::u16string m = u"x", i = u"y", s = u"z";
    CSelectAddrDlg second(m, i, s, TwoInterfaces);
    ASSERT_TRUE(second.Create());
    ASSERT_TRUE(ui::test::PressKey(second, ui::Key::Escape));
    EXPECT_EQ(second.result(), ui::kIdCancel);
    EXPECT_TRUE(m.empty() && i.empty() && s.empty());
}

// On Windows before 5.1 the interfaces come from "ipconfig /all", run by a generated
// script through the script runner: here a stand-in ipconfig first on PATH prints a real
// two-adapter output. The program's folder has a blank in its name, as "Program Files"
// does.
TEST(SelectAddrDlg, OnOldWindowsTheListComesFromIpconfig) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("select ipconfig-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream fake(dir / "ipconfig");
        // The script prints the two-adapter fixture, and putting dir first on PATH makes it the
        // ipconfig the generated script runs.
        fake << "#!/bin/sh\ncat '" << NETIF_FIXTURES << "/two_adapters.txt'\n";
    }
    // owner_all gives the owner read, write and execute, so the script can be run.
    std::filesystem::permissions(dir / "ipconfig", std::filesystem::perms::owner_all);
    const std::string path = dir.string() + ":" + std::getenv("PATH");
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    platform::SetProgramFileOverride(platform::Utf8ToUtf16((dir / "Ravelin").string()));
    platform::SetWindowsVersionOverride(platform::WindowsVersion{platform::kPlatformNt, 5, 0});

    std::u16string mac, ip, mask;
    // No list source is given, so the dialog collects interfaces on its own, through ipconfig
    // because of the version set above.
    CSelectAddrDlg dialog(mac, ip, mask);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.List(kInterfaceListId).Count(), 2);
    // Both the script and its output are deleted once the list is built.
    EXPECT_FALSE(std::filesystem::exists(dir / "tmpNet.bat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "tmpNet.txt"));

    platform::SetWindowsVersionOverride(std::nullopt);
    platform::SetProgramFileOverride(std::nullopt);
    // PATH and both overrides are restored so later tests see the real environment.
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
}

TEST(SelectAddrDlg, RunsModallyAndEndsWithApply) {
    std::u16string mac, ip, mask;
    CSelectAddrDlg dialog(mac, ip, mask, TwoInterfaces);
    // The callback runs once the dialog is running modally; it selects row 0 and clicks Apply, so
    // DoModal returns kIdOk and the first interface's address is written back.
    ui::test::WhenModal<CSelectAddrDlg>([](CSelectAddrDlg& running) {
        EXPECT_TRUE(ui::test::ClickRow(running, kInterfaceListId, 0));
        EXPECT_TRUE(ui::test::Click(running, kApplyButtonId));
    });
    EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
    EXPECT_EQ(ip, u"192.168.10.25");
}

TEST(SelectAddrDlg, NoInterfacesGiveAnEmptyListThatOnlyCancelEnds) {
    std::u16string mac, ip, mask;
    CSelectAddrDlg dialog(mac, ip, mask, [](InterfaceList& list) { list.count = 0; });
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.List(kInterfaceListId).Count(), 0);
    // The click itself succeeds, but with no row to select Apply leaves the dialog open; only
    // Cancel closes it.
    EXPECT_TRUE(ui::test::Click(dialog, kApplyButtonId));
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_TRUE(ui::test::Click(dialog, kCancelButtonId));
    EXPECT_FALSE(dialog.IsVisible());
}
