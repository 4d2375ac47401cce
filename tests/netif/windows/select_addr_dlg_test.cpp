#include "netif/windows/select_addr_dlg.h"
#include "platform/fixed_text.h"
#include "platform/program_paths.h"
#include "platform/qt/control_id.h"
#include "platform/utf8.h"
#include "platform/windows_version.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

void TwoInterfaces(InterfaceList& list) {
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
    SelectAddrDlgTest() : dialog(mac, ip, mask, nullptr, TwoInterfaces) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        list = platform::Control<QTreeWidget>(&dialog, kInterfaceListId);
    }

    void Click(int id) {
        QPushButton* button = platform::Control<QPushButton>(&dialog, id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void ClickRow(int row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    }

    std::u16string mac = u"old mac", ip = u"old ip", mask = u"old mask";
    CSelectAddrDlg dialog;
    QTreeWidget* list = nullptr;
};

} // namespace

TEST_F(SelectAddrDlgTest, ListsOneRowPerEntryUnderThreeColumns) {
    EXPECT_EQ(dialog.windowTitle(), "Select Network Interface");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), "MAC Address");
    EXPECT_EQ(list->headerItem()->text(2), "Adapter Description");
    EXPECT_EQ(list->columnWidth(0), list->width() * 30 / 100);
    EXPECT_EQ(list->columnWidth(1), list->width() * 20 / 100);
    EXPECT_EQ(list->columnWidth(2), list->width() * 45 / 100);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "00:90:4B:F1:02:E3");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "10.1.2.3");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "Wireless Adapter");
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(SelectAddrDlgTest, ApplyWithoutASelectedRowLeavesTheDialogOpen) {
    Click(kApplyButtonId);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(mac, u"old mac");
}

TEST_F(SelectAddrDlgTest, ApplyHandsBackTheSelectedInterfacesTexts) {
    ClickRow(1);
    Click(kApplyButtonId);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ip, u"10.1.2.3");
    EXPECT_EQ(mac, u"00:90:4B:F1:02:E3");
    EXPECT_EQ(mask, u"255.0.0.0");
}

TEST_F(SelectAddrDlgTest, CancelAndEscapeEmptyAllThreeTexts) {
    ClickRow(0);
    Click(kCancelButtonId);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(mac.empty() && ip.empty() && mask.empty());

    std::u16string m = u"x", i = u"y", s = u"z";
    CSelectAddrDlg second(m, i, s, nullptr, TwoInterfaces);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_EQ(second.result(), QDialog::Rejected);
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
        fake << "#!/bin/sh\ncat '" << NETIF_FIXTURES << "/two_adapters.txt'\n";
    }
    std::filesystem::permissions(dir / "ipconfig", std::filesystem::perms::owner_all);
    const std::string path = dir.string() + ":" + std::getenv("PATH");
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    platform::SetProgramFileOverride(platform::Utf8ToUtf16((dir / "Ravelin").string()));
    platform::SetWindowsVersionOverride(platform::WindowsVersion{platform::kPlatformNt, 5, 0});

    std::u16string mac, ip, mask;
    CSelectAddrDlg dialog(mac, ip, mask);
    auto* list = platform::Control<QTreeWidget>(&dialog, kInterfaceListId);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "tmpNet.bat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "tmpNet.txt"));

    platform::SetWindowsVersionOverride(std::nullopt);
    platform::SetProgramFileOverride(std::nullopt);
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
}

TEST(SelectAddrDlg, RunsModallyAndEndsWithApply) {
    std::u16string mac, ip, mask;
    CSelectAddrDlg dialog(mac, ip, mask, nullptr, TwoInterfaces);
    QTimer::singleShot(0, &dialog, [&] {
        auto* list = platform::Control<QTreeWidget>(&dialog, kInterfaceListId);
        list->setCurrentItem(list->topLevelItem(0));
        QTest::mouseClick(platform::Control<QPushButton>(&dialog, kApplyButtonId), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(ip, u"192.168.10.25");
}

TEST(SelectAddrDlg, NoInterfacesGiveAnEmptyListThatOnlyCancelEnds) {
    std::u16string mac, ip, mask;
    CSelectAddrDlg dialog(mac, ip, mask, nullptr, [](InterfaceList& list) { list.count = 0; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(platform::Control<QTreeWidget>(&dialog, kInterfaceListId)->topLevelItemCount(), 0);
    QTest::mouseClick(platform::Control<QPushButton>(&dialog, kApplyButtonId), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(platform::Control<QPushButton>(&dialog, kCancelButtonId), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}
