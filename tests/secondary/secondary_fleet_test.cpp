// The secondary-devices window with the real upgrader thread and listener against unit-sim:
// four primaries with two secondaries each; the third refuses every login.
#include "platform/message_queue_window.h"
#include "platform/utf8.h"
#include "secondary/windows/handle_slaves_dlg.h"
#include "tests/support/fleet_station.h"
#include "ui/list_view.h"
#include "ui/message_box.h"
#include "ui/testing/driver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using upgradetest::FleetSpec;
using upgradetest::FleetStation;

// Clears the whole field first, then copies at most N - 1 code units, so the last element always
// stays zero and a longer text is cut short; for N = 8, "tevpack-3.bin" would keep "tevpack" and
// the terminator.
template <size_t N> void Put(char16_t (&field)[N], const std::u16string& text) {
    std::memset(field, 0, sizeof field);
    text.copy(field, N - 1);
}

// Runs the user-interface thread's events until `done` holds or 60 s have passed.
template <typename Done> bool PumpUntil(Done done) {
    // Returns what WaitFor returns, and the callers assert on it, so a pass that never ends fails
    // the test after 60000 ms.
    return ui::test::WaitFor(done, 60000);
}

std::string U8(const std::u16string& text) {
    std::string utf8;
    platform::Utf16ToUtf8(text, &utf8);
    return utf8;
}

using Texts = std::vector<std::string>;

// Each row becomes "name=status", taken from column 2 and column 0, and the list is sorted so the
// comparison does not depend on row order; a row named unit0003 showing Present gives
// "unit0003=Present".
Texts States(const ui::ListView& list) {
    Texts states;
    for (int row = 0; row < list.Count(); ++row) {
        states.push_back(U8(list.Text(row, 2)) + "=" + U8(list.Text(row, 0)));
    }
    std::sort(states.begin(), states.end());
    return states;
}

// Clears the selection first, so afterwards exactly the rows whose column 2 matches a name are
// selected; names that match no row are ignored.
void SelectByName(ui::ListView list, const Texts& names) {
    list.ClearSelection();
    for (int row = 0; row < list.Count(); ++row) {
        if (std::find(names.begin(), names.end(), U8(list.Text(row, 2))) != names.end()) {
            list.Select(row, true);
        }
    }
}

// Reads the request names that the simulator logged for this unit's address and reports whether
// any of them asks for secondaries.
bool AskedForSecondaries(const FleetStation& station, int unit) {
    for (const std::string& name :
         upgradetest::UnitRequestNames(station.LogPath(), station.UnitIp(unit))) {
        // rfind with position 0 only matches at the start, so this is a prefix test: any name
        // beginning with "secondaries" counts.
        if (name.rfind("secondaries", 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(SecondaryFleet, RefreshAndUpgradeThroughTheWindow) {
    FleetStation station(FleetSpec{57,
                                   4,
                                   {"--secondaries", "2", "--group", "Station", "--password",
                                    "stationpw", "--fault", "login-refused:2"}});
    ASSERT_TRUE(station.Started());
    // All four units must be in the table before the writes below, which walk table.count and then
    // expect an entry for every unit.
    ASSERT_TRUE(station.Discover(4));
    // The units as a test pass would have left them; the second one has only a
    // bootloader package, which lists it but fails the firmware check.
    station.Table().Write([](DeviceTable& table) {
        for (int slot = 0; slot < table.count; ++slot) {
            DeviceEntry& e = table.slots[slot];
            e.status = kStatusTested;
            e.selection = kShownSelected;
            e.map = 1;
            e.packKernelVersion = {2, 6, 30};
            Put(e.packFilename, u"tevpack-3.bin");
        }
        return 0;
    });
    for (int unit = 0; unit < 4; ++unit) {
        ASSERT_NE(station.Entry(unit), nullptr);
        ASSERT_EQ(station.Entry(unit)->secondaryCount, 2);
    }
    const DeviceEntry* second = station.Entry(1);
    station.Table().Write([&](DeviceTable& table) {
        // The slot index comes from pointer difference, so `second` must point into this same
        // table's slots array.
        DeviceEntry& e = table.slots[second - table.slots];
        // An empty first code unit empties the name, leaving only the bootloader package.
        e.packFilename[0] = 0;
        Put(e.blPackFilename, u"tevblpack-1.bin");
        return 0;
    });

    platform::MessageQueueWindow mainWindow;
    ui::ScriptedMessageBoxes boxes;
    SecondariesLinks links;
    links.engine = &station.Engine();
    links.mainWindow = mainWindow.handle();
    CHandleSlavesDlg window(links);
    ASSERT_TRUE(window.Create());
    const ui::ListView primaries = window.List(kPrimaryListId);
    const ui::ListView secondaries = window.List(kSecondaryListId);
    // The refresh button is used as the idle signal: it is disabled while a pass runs (checked
    // right after the Yes click) and enabled again once the pass ends.
    const auto refreshEnabled = [&] { return window.IsItemEnabled(kRefreshButton); };

    // The refresh runs at opening.
    ASSERT_TRUE(PumpUntil(refreshEnabled));
    EXPECT_TRUE(window.IsItemEnabled(kPrimaryListId));
    EXPECT_EQ(States(primaries),
              (Texts{"unit0001=Tested", "unit0002=Tested", "unit0003=Present", "unit0004=Tested"}))
        << "the unit that refuses has no secondaries read and stays Present";
    SelectByName(primaries, {"unit0001"});
    // Selecting one primary fills the secondary list with that unit's two secondaries, and their
    // column 1 is filled in.
    EXPECT_EQ(secondaries.Count(), 2);
    EXPECT_NE(U8(secondaries.Text(0, 1)), "");

    // The second selected primary has no firmware package: nothing is upgraded.
    SelectByName(primaries, {"unit0001", "unit0002"});
    // The package check covers every selected primary before any work starts: one Error box names
    // unit0002 by name and MAC, and no unit receives a secondaries request.
    ASSERT_TRUE(ui::test::Click(window, kUpgradeSecondariesButton));
    ASSERT_EQ(boxes.calls().size(), 1u);
    const std::string text = U8(boxes.calls()[0].text);
    EXPECT_EQ(text.rfind("PDU Named (unit0002) MAC (02:52:56:00:00:02)", 0), 0u) << text;
    EXPECT_EQ(U8(boxes.calls()[0].caption), "Error");
    for (int unit = 0; unit < 4; ++unit) {
        EXPECT_FALSE(AskedForSecondaries(station, unit)) << unit;
    }

    // No leaves every mark as it was.
    SelectByName(primaries, {"unit0001", "unit0003"});
    const Texts before = States(primaries);
    boxes.ClearCalls();
    // The next box is answered No, and the states must stay exactly as recorded before the click.
    boxes.QueueAnswer(ui::MessageBoxResult::No);
    ASSERT_TRUE(ui::test::Click(window, kUpgradeSecondariesButton));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(States(primaries), before);

    // Yes upgrades the secondaries of the selected primaries only.
    boxes.QueueAnswer(ui::MessageBoxResult::Yes);
    ASSERT_TRUE(ui::test::Click(window, kUpgradeSecondariesButton));
    // The Yes click starts the upgrade at once, so the refresh button is already disabled on
    // return.
    EXPECT_FALSE(refreshEnabled());
    ASSERT_TRUE(PumpUntil(refreshEnabled));
    // unit0001 is upgraded, unit0003 refuses the login and shows Failed, and the two unselected
    // units keep Tested.
    EXPECT_EQ(States(primaries), (Texts{"unit0001=Upgraded", "unit0002=Tested", "unit0003=Failed",
                                        "unit0004=Tested"}));
    EXPECT_TRUE(AskedForSecondaries(station, 0));
    EXPECT_FALSE(AskedForSecondaries(station, 1));
    EXPECT_FALSE(AskedForSecondaries(station, 3));
    platform::Message stray;
    // A zero wait only looks at what is already queued, so any notice from this window's passes
    // posted to the main window would be found here.
    EXPECT_FALSE(mainWindow.TakeMessage(stray, 0)) << "nothing of this window's went on";
}

} // namespace
