// The opening sequence's station-identity check, seen from the main window.
#include "main_window_fixture.h"
#include "netif/windows/select_addr_dlg.h"
#include "ui/testing/driver.h"

namespace {

// Which identity the settings hold when the window opens: none at all, or a stored identity whose
// MAC is the all-ones broadcast address.
enum class Stored { Nothing, BroadcastMac };

} // namespace

TEST_F(MainWindowTest, AMissingOrUnusableIdentityAsksForAnInterfaceBeforeTheWindowShows) {
    for (Stored stored : {Stored::Nothing, Stored::BroadcastMac}) {
        SCOPED_TRACE(static_cast<int>(stored));
        // Deleting the settings database leaves no stored identity for the Nothing case; the
        // BroadcastMac case then saves the fixture's items again through SetUp before spoiling
        // only the MAC.
        std::filesystem::remove(DatabasePath());
        if (stored == Stored::BroadcastMac) {
            SetUp();                                      // a usable identity ...
            std::memset(TheConfig().mgrmacaddr, 0xFF, 6); // ... but FF:FF:FF:FF:FF:FF
            ASSERT_NE(SaveConfigItem(kCfgMgrMacAddr), 0);
        }
        CRavelinDlg window(engine, false);
        bool askedFirst = false;
        bool windowShown = false;
        // This hook runs when the interface dialog goes modal, so askedFirst holds only if the
        // main window was not yet visible at that moment; the hook registered inside it then
        // catches the main window's own modal run after the cancel.
        ui::test::WhenModal<CSelectAddrDlg>([&](CSelectAddrDlg& select) {
            askedFirst = !window.IsVisible();
            // Cancelled: the window still opens.
            EXPECT_TRUE(ui::test::PressKey(select, ui::Key::Escape));
            ui::test::WhenModal<CRavelinDlg>([&](CRavelinDlg& running) {
                windowShown = running.IsVisible();
                Click(running, kExitButton);
            });
        });
        window.DoModal();
        EXPECT_TRUE(askedFirst);
        EXPECT_TRUE(windowShown);
        // Cancelling the interface choice does not fail the opening: Exit still ends the main
        // window with OK.
        EXPECT_EQ(window.result(), ui::kIdOk);
    }
}

TEST_F(MainWindowTest, AUsableIdentityOpensTheWindowWithoutAsking) {
    CRavelinDlg window(engine, false);
    bool asked = false;
    // A single hook sees every modal dialog here; if the interface dialog ever appears, it is
    // cancelled and recorded, and the main window is closed through Exit.
    ui::SetModalHook([&](ui::Dialog& dialog) {
        if (dynamic_cast<CSelectAddrDlg*>(&dialog)) {
            asked = true;
            dialog.EndDialog(ui::kIdCancel);
            return false; // and the main window's run is still to come
        }
        Click(static_cast<CRavelinDlg&>(dialog), kExitButton);
        return true;
    });
    window.DoModal();
    EXPECT_FALSE(asked);
}
