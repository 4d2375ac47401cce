/*
 * Tests the secondary-PDU window against a fixture that holds the device table, the worker's job
 * flags and a main window that receives messages. Each test fills the table with primaries, opens
 * CHandleSlavesDlg, then feeds it notices by code. Codes 5 and 7 carry refresh records and
 * progress, and codes 6 and 8 carry upgrade records and progress. Codes 2 to 4 go on to the main
 * window, while 0 and 1 are dropped. A refresh or upgrade is handed over by setting a job flag and
 * signalling, and the buttons stay disabled until a progress notice ends the pass. The state
 * column follows both the pass results and the selection, and the tests check it across rebuilds.
 */
#include "secondary/windows/handle_slaves_dlg.h"
#include "tests/secondary/slaves_fixture.h"

namespace slavestest {
namespace {

// Holds the window and the slot numbers of the three listed primaries. Open populates the table
// only when it is empty, so a test may add its own entries first.
class HandleSlavesTest : public SlavesFixture {
  protected:
    // Three listed primaries and one that does not qualify; the window opens and its
    // refresh has been handed over.
    void Populate() {
        // AddPrimary returns the slot. The MACs checked later end in 01 for Alpha and 04 for
        // Charlie, following the order the primaries are added.
        a = AddPrimary(u"Alpha", 3);
        const int untested = AddPrimary(u"Untested", 2);
        // An Untested status keeps this entry off the list even though it has secondaries.
        table->slots[untested].status = kStatusUntested;
        b = AddPrimary(u"Bravo", 2);
        c = AddPrimary(u"Charlie", 1);
    }
    void Open() {
        if (table->count == 0) {
            Populate();
        }
        // Create lists the qualifying primaries and, if there are any, hands over the refresh.
        window = std::make_unique<CHandleSlavesDlg>(links);
        ASSERT_TRUE(window->Create());
    }
    // The refresh ends: A has three secondaries (the second with id 0), B none.
    void FinishRefresh() {
        auto record = RefreshRecord(a, 3);
        // A secondary id of 0 is one the window leaves out of its list.
        record->secondaries[1].id = 0;
        ASSERT_TRUE(Post(5, std::move(record)));
        ASSERT_TRUE(Post(5, RefreshRecord(b, 0)));
        ASSERT_TRUE(Post(5, RefreshRecord(c, 1)));
        // A code 7 value of 200 ends the refresh. Later checks see the bar at 100 and the controls
        // enabled again.
        ASSERT_TRUE(PostValue(7, 200));
    }
    bool Enabled(int id) const { return window->IsItemEnabled(id); }
    void Click(int id) { ASSERT_TRUE(ui::test::Click(*window, id)) << id; }
    void ClickHeader(int listId, int column) {
        ASSERT_TRUE(ui::test::ClickHeader(*window, listId, column)) << column;
    }
    std::string Static(int id) const { return U8(window->ItemText(id)); }
    // The program's selection (each change a notice, as the operator's clicks are).
    void SelectRows(std::initializer_list<int> rows) {
        // Clearing first makes the given rows the whole selection.
        primaries().ClearSelection();
        for (int row : rows) {
            primaries().Select(row, true);
        }
    }
    int Progress() const { return window->ProgressPosition(kSecondariesProgress); }
    ui::ListView primaries() const { return window->List(kPrimaryListId); }
    ui::ListView secondaries() const { return window->List(kSecondaryListId); }

    int a = 0, b = 0, c = 0;
    std::unique_ptr<CHandleSlavesDlg> window;
};

TEST_F(HandleSlavesTest, OpeningListsQualifyingPrimariesAndStartsTheRefresh) {
    Populate();
    // Slot 1 is the Untested entry. Because it is not listed, opening resets its secondary state
    // to invalid.
    table->slots[1].secondaryState = kSecondaryUpgraded; // left from an earlier opening
    Open();
    EXPECT_EQ(Static(0), "Secondary PDUs");
    EXPECT_EQ(platform::GetNotifyWindow(), window->handle());
    ASSERT_EQ(primaries().ColumnCount(), 13);
    ASSERT_EQ(secondaries().ColumnCount(), 9);
    EXPECT_EQ(U8(primaries().ColumnText(12)), "Secondaries");
    // Column widths are a share of the client width using integer division: at a width of 500, 500
    // * 8 / 100 = 40.
    EXPECT_EQ(primaries().ColumnWidth(12), primaries().ClientWidth() * 8 / 100);
    EXPECT_EQ(U8(secondaries().ColumnText(0)), "ID");
    EXPECT_EQ(secondaries().ColumnWidth(8), secondaries().ClientWidth() * 16 / 100);
    EXPECT_EQ(secondaries().ColumnAlignment(2), ui::Alignment::Centre);

    EXPECT_EQ(Column(primaries(), 2), (Texts{"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(Column(primaries(), 0), (Texts{"Present", "Present", "Present"}));
    EXPECT_EQ(table->slots[1].secondaryState, kSecondaryInvalid) << "not listed";
    for (int id :
         {kSecondaryCountStatic, kPrimaryMacStatic, kPrimaryIpStatic, kPrimaryNameStatic}) {
        EXPECT_EQ(Static(id), "") << id;
    }
    // With at least one primary listed, opening sets the refresh job and signals it. The list and
    // buttons stay disabled and OK stays hidden until the refresh ends.
    EXPECT_TRUE(JobSet(kJobSecondariesRefresh));
    EXPECT_TRUE(Signalled());
    EXPECT_FALSE(Enabled(kPrimaryListId));
    for (int id :
         {kRefreshButton, kSelectAllButton, kClearSelectionsButton, kUpgradeSecondariesButton}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    EXPECT_FALSE(window->IsItemShown(kOkButton));
    EXPECT_EQ(Progress(), 0);

    // Progress, an out-of-range value, then the end of the refresh.
    ASSERT_TRUE(PostValue(7, 40));
    EXPECT_EQ(Progress(), 40);
    // 150 is above 100, so the bar stays at 40.
    ASSERT_TRUE(PostValue(7, 150));
    EXPECT_EQ(Progress(), 40);
    FinishRefresh();
    EXPECT_EQ(Progress(), 100);
    EXPECT_TRUE(Enabled(kPrimaryListId));
    EXPECT_FALSE(Enabled(kUpgradeSecondariesButton)) << "waits for a selection";
    for (int id : {kRefreshButton, kSelectAllButton, kClearSelectionsButton}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    // A refresh record that lists secondaries turns its row Tested.
    EXPECT_EQ(Column(primaries(), 0), (Texts{"Tested", "Present", "Tested"}))
        << "a primary whose refresh found no secondaries stays Present";
    EXPECT_EQ(Column(primaries(), 12), (Texts{"3", "2", "1"}));

    // Refresh lists the primaries again, all Present, and hands over another refresh.
    ClearJobs();
    // Refresh resets every row to Present before handing over a new job.
    Click(kRefreshButton);
    EXPECT_EQ(Column(primaries(), 0), (Texts{"Present", "Present", "Present"}));
    EXPECT_TRUE(JobSet(kJobSecondariesRefresh));
    EXPECT_FALSE(Enabled(kPrimaryListId));
}

TEST_F(HandleSlavesTest, NothingListedStartsNoRefresh) {
    // An entry with no secondaries does not qualify. With nothing listed, no job is set and
    // Refresh stays usable.
    const int slot = AddPrimary(u"Alone", 0); // no secondaries: does not qualify
    window = std::make_unique<CHandleSlavesDlg>(links);
    ASSERT_TRUE(window->Create());
    EXPECT_EQ(primaries().Count(), 0);
    EXPECT_EQ(table->slots[slot].secondaryState, kSecondaryInvalid);
    EXPECT_FALSE(JobSet(kJobSecondariesRefresh));
    EXPECT_FALSE(Signalled());
    EXPECT_TRUE(Enabled(kRefreshButton));
    EXPECT_FALSE(Enabled(kUpgradeSecondariesButton));
}

TEST_F(HandleSlavesTest, SelectedPrimaryAndItsSecondaries) {
    Open();
    FinishRefresh();
    // Selecting a single primary fills the detail statics and its secondaries, and enables
    // Upgrade.
    SelectRows({0});
    EXPECT_TRUE(Enabled(kUpgradeSecondariesButton));
    EXPECT_EQ(Static(kPrimaryMacStatic), "02:52:56:00:00:01");
    EXPECT_EQ(Static(kPrimaryIpStatic), "127.0.0.2");
    EXPECT_EQ(Static(kPrimaryNameStatic), "Alpha");
    EXPECT_EQ(Static(kSecondaryCountStatic), "3");
    // Ids are shown as six hex digits, so 0x101 becomes "000101".
    EXPECT_EQ(Column(secondaries(), 0), (Texts{"000101", "000103"})) << "id 0 is not listed";
    EXPECT_EQ(Column(secondaries(), 1), (Texts{"secA", "secC"}));
    EXPECT_EQ(secondaries().ColumnAlignment(3), ui::Alignment::Centre);

    // A click in the secondaries list never leaves a row selected.
    ASSERT_TRUE(ui::test::ClickRow(*window, kSecondaryListId, 1));
    EXPECT_FALSE(secondaries().AnySelected());
    secondaries().Select(0, true);
    EXPECT_FALSE(secondaries().AnySelected());

    // Sorting by ID: ascending first, a second click descending.
    ClickHeader(kSecondaryListId, 0);
    EXPECT_EQ(Column(secondaries(), 0), (Texts{"000101", "000103"}));
    ClickHeader(kSecondaryListId, 0);
    EXPECT_EQ(Column(secondaries(), 0), (Texts{"000103", "000101"}));

    // Two selected primaries empty the box and the list.
    SelectRows({0, 2});
    for (int id :
         {kSecondaryCountStatic, kPrimaryMacStatic, kPrimaryIpStatic, kPrimaryNameStatic}) {
        EXPECT_EQ(Static(id), "") << id;
    }
    EXPECT_EQ(secondaries().Count(), 0);
    EXPECT_TRUE(Enabled(kUpgradeSecondariesButton));
}

TEST_F(HandleSlavesTest, SecondariesNeverGoPastThe32Slots) {
    Open();
    FinishRefresh();
    // An entry whose count says more than its 32 slots hold.
    for (int k = 0; k < kMaxSecondaries; ++k) {
        table->slots[a].secondaries[k].id = 0x500u + static_cast<uint32_t>(k);
    }
    table->slots[a].secondaryCount = 200;
    SelectRows({0});
    EXPECT_EQ(secondaries().Count(), kMaxSecondaries);
}

TEST_F(HandleSlavesTest, SortingSecondariesWithoutASelectedPrimaryDoesNothing) {
    Open();
    FinishRefresh();
    // These ids would reorder under a sort, but with no primary selected the header click changes
    // nothing.
    table->slots[a].secondaries[0].id = 0x300; // listed before a smaller id
    table->slots[a].secondaries[2].id = 0x100;
    SelectRows({});
    ClickHeader(kSecondaryListId, 0);
    // A SortArrow of -1 means no column carries a sort mark.
    EXPECT_EQ(secondaries().SortArrow(), -1) << "no arrow: nothing was sorted";
    SelectRows({0});
    EXPECT_EQ(Column(secondaries(), 0), (Texts{"000300", "000100"}));
    // The first real sort is ascending: the click without a primary left no sort state.
    ClickHeader(kSecondaryListId, 0);
    EXPECT_EQ(Column(secondaries(), 0), (Texts{"000100", "000300"}));
}

TEST_F(HandleSlavesTest, SelectAllAndClearSelections) {
    Open();
    FinishRefresh();
    // Select All selects every row and marks each one Tested, including Bravo, whose refresh found
    // none.
    Click(kSelectAllButton);
    EXPECT_EQ(primaries().SelectedRows().size(), 3u);
    EXPECT_EQ(Column(primaries(), 0), (Texts{"Tested", "Tested", "Tested"}));
    EXPECT_EQ(table->slots[b].secondaryState, kSecondaryTested);
    // Clear Selections turns every row back to Present and disables Upgrade.
    Click(kClearSelectionsButton);
    EXPECT_FALSE(primaries().AnySelected());
    EXPECT_EQ(Column(primaries(), 0), (Texts{"Present", "Present", "Present"}));
    EXPECT_FALSE(Enabled(kUpgradeSecondariesButton));
}

TEST_F(HandleSlavesTest, PrimaryListSortsByTheShownState) {
    Open();
    FinishRefresh();
    // Ascending puts the Present row, Bravo, first. Descending puts the two Tested rows first,
    // keeping Alpha before Charlie. Clicking another column starts over in ascending order.
    ClickHeader(kPrimaryListId, 0);
    EXPECT_EQ(Column(primaries(), 2), (Texts{"Bravo", "Alpha", "Charlie"}));
    ClickHeader(kPrimaryListId, 0);
    EXPECT_EQ(Column(primaries(), 2), (Texts{"Alpha", "Charlie", "Bravo"}));
    ClickHeader(kPrimaryListId, 2); // another column: ascending
    EXPECT_EQ(Column(primaries(), 2), (Texts{"Alpha", "Bravo", "Charlie"}));
}

TEST_F(HandleSlavesTest, UpgradeChecksPackagesAsksAndMarks) {
    Open();
    FinishRefresh();
    ClearJobs();
    // Nothing selected.
    window->EnableItem(kUpgradeSecondariesButton, true);
    Click(kUpgradeSecondariesButton);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(U8(boxes.calls()[0].text), "No selections made, please try again!");
    EXPECT_EQ(U8(boxes.calls()[0].caption), "Upgrade Secondary PDUs");
    EXPECT_EQ(boxes.calls()[0].style, ui::kMbOk | ui::kMbIconExclamation);

    // Two selected, the second without a package file name: its error, nothing else.
    table->slots[c].packFilename[0] = 0;
    SelectRows({0, 2});
    boxes.ClearCalls();
    Click(kUpgradeSecondariesButton);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(U8(boxes.calls()[0].text),
              "PDU Named (Charlie) MAC (02:52:56:00:00:04) does not have valid Pack (Firmware "
              "package) file!\n\nBefore upgrading the secondaries, please upgrade the firmware on "
              "Charlie");
    EXPECT_EQ(U8(boxes.calls()[0].caption), "Error");
    EXPECT_EQ(boxes.calls()[0].style, ui::kMbOk | ui::kMbIconError);
    EXPECT_FALSE(JobSet(kJobSecondariesUpgrade));
    EXPECT_EQ(Column(primaries(), 0), (Texts{"Tested", "Present", "Tested"}));

    // Bootloader mode (extended mode and Ctrl) asks about the bootloader; No changes
    // nothing, not even the bootloader flag.
    Put(table->slots[c].packFilename, u"tevpack-1.bin");
    for (int slot : {a, c}) {
        table->slots[slot].blPackRev = 3;
        Put(table->slots[slot].blPackFilename, u"tevblpack-3.bin");
    }
    links.extendedMode = true;
    // The old window is destroyed before the new one with extendedMode is made, so only one window
    // is open at a time.
    window = nullptr;
    window = std::make_unique<CHandleSlavesDlg>(links);
    ASSERT_TRUE(window->Create());
    FinishRefresh();
    ClearJobs();
    SelectRows({0, 2});
    // Ctrl is held, which together with extended mode makes the upgrade ask about the bootloader.
    ui::SetKeyStateOverride(ui::KeyState{true, false});
    boxes.ClearCalls();
    // Answering No leaves the flag, the job and the states untouched.
    boxes.QueueAnswer(ui::MessageBoxResult::No);
    Click(kUpgradeSecondariesButton);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(U8(boxes.calls()[0].text),
              "Are you sure you want to upgrade the Bootloader for all linked PDUs in the list?");
    EXPECT_EQ(U8(boxes.calls()[0].caption), "Upgrade");
    EXPECT_EQ(boxes.calls()[0].style, ui::kMbYesNo);
    EXPECT_EQ(TheThreadContext().bootloaderFlag.load(), 0);
    EXPECT_FALSE(JobSet(kJobSecondariesUpgrade));
    EXPECT_EQ(Column(primaries(), 0), (Texts{"Tested", "Present", "Tested"}));

    // Yes: the selected rows are queued, the job handed over with the bootloader flag.
    table->slots[b].secondaryState = kSecondarySelected; // queued before, not selected now
    boxes.QueueAnswer(ui::MessageBoxResult::Yes);
    Click(kUpgradeSecondariesButton);
    EXPECT_EQ(Column(primaries(), 0), (Texts{"Selected", "Tested", "Selected"}));
    // The bootloader flag is set in the shared thread context along with the job. Progress resets
    // and the buttons stay off for the pass.
    EXPECT_EQ(TheThreadContext().bootloaderFlag.load(), 1);
    EXPECT_TRUE(JobSet(kJobSecondariesUpgrade));
    EXPECT_TRUE(Signalled());
    EXPECT_EQ(Progress(), 0);
    for (int id :
         {kRefreshButton, kSelectAllButton, kClearSelectionsButton, kUpgradeSecondariesButton}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }

    // The pass reports each primary and ends.
    auto done = std::make_unique<DeviceEntry>(table->slots[a]);
    done->secondaryState = kSecondaryUpgraded;
    ASSERT_TRUE(Post(6, std::move(done)));
    auto failed = std::make_unique<DeviceEntry>(table->slots[c]);
    failed->secondaryState = kSecondaryFailed;
    ASSERT_TRUE(Post(6, std::move(failed)));
    ASSERT_TRUE(PostValue(8, 50));
    EXPECT_EQ(Progress(), 50);
    // A code 8 value of 200 ends the pass: the bar goes to 100, the buttons return and the list is
    // rebuilt from the table.
    ASSERT_TRUE(PostValue(8, 200));
    EXPECT_EQ(Progress(), 100);
    for (int id :
         {kRefreshButton, kSelectAllButton, kClearSelectionsButton, kUpgradeSecondariesButton}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    EXPECT_EQ(Column(primaries(), 0), (Texts{"Upgraded", "Tested", "Failed"}))
        << "the list is rebuilt with the states kept";
}

TEST_F(HandleSlavesTest, MainWindowCodesGoOnAndDiscoveryRepliesAreDropped) {
    Open();
    const int count = table->count;
    auto discovered = std::make_unique<DeviceEntry>();
    discovered->macAddress[5] = 0x77;
    // Code 0, a new device, and code 1, a group change, are dropped. The table neither grows nor
    // changes.
    ASSERT_TRUE(Post(0, std::move(discovered)));
    auto group = std::make_unique<DeviceEntry>(table->slots[a]);
    Put(group->groupName, u"Changed");
    ASSERT_TRUE(Post(1, std::move(group)));
    EXPECT_EQ(table->count, count) << "not merged";
    EXPECT_EQ(table->slots[a].groupName[0], u'\0');

    auto result = std::make_unique<DeviceEntry>(table->slots[a]);
    result->status = kStatusUpgraded;
    // Codes 2 to 4 go on to the main window in order, with the code in wParam and the value in
    // lParam. A record passes along with its message.
    ASSERT_TRUE(Post(2, std::move(result)));
    ASSERT_TRUE(PostValue(3, 200));
    ASSERT_TRUE(PostValue(4, 55));
    platform::Message m;
    ASSERT_TRUE(mainWindow.TakeMessage(m, 1000));
    EXPECT_EQ(m.wParam, 2u);
    const std::unique_ptr<DeviceEntry> forwarded = m.record.Take<DeviceEntry>();
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(int{forwarded->status}, int{kStatusUpgraded});
    ASSERT_TRUE(mainWindow.TakeMessage(m, 1000));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(m.lParam, 200);
    ASSERT_TRUE(mainWindow.TakeMessage(m, 1000));
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_EQ(m.lParam, 55);
    EXPECT_FALSE(mainWindow.TakeMessage(m, 0)) << "codes 0 and 1 did not go on";
    // This window does not merge code 2 itself, so the slot stays Tested.
    EXPECT_EQ(table->slots[a].status, kStatusTested) << "the main window merges code 2";
}

// A main-window pass that ends while this window closes: its end notices, posted to this
// window and not handled yet, or posted to its handle after the close began, reach the
// main window.
TEST_F(HandleSlavesTest, NoticesOnTheirWayWhenTheWindowClosesReachTheMainWindow) {
    Open();
    const platform::WindowHandle closing = window->handle();
    auto notice = [](uint32_t code, intptr_t value) {
        platform::Message message;
        message.id = platform::WM_DEVICE_NOTIFY;
        message.wParam = code;
        message.lParam = value;
        return message;
    };
    // This notice waits in the window's queue when the close begins.
    ASSERT_TRUE(platform::PostWindowMessage(closing, notice(3, 200))); // queued, unhandled
    // Escape closes the window and hands the notice target back to the main window.
    ASSERT_TRUE(ui::test::PressKey(*window, ui::Key::Escape));
    EXPECT_EQ(platform::GetNotifyWindow(), mainWindow.handle());
    // A post to the old handle after the close began is still accepted and passed on.
    ASSERT_TRUE(platform::PostWindowMessage(closing, notice(4, 200))); // read the old handle
    window.reset();
    platform::Message m;
    ASSERT_TRUE(mainWindow.TakeMessage(m, 1000));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(m.lParam, 200);
    ASSERT_TRUE(mainWindow.TakeMessage(m, 1000));
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_EQ(m.lParam, 200);
    // Once the window is destroyed, its handle accepts no more posts.
    EXPECT_FALSE(platform::PostWindowMessage(closing, notice(3, 200))); // gone for good
}

} // namespace
} // namespace slavestest
