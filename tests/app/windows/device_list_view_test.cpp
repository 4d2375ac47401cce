// The device list with its filters and the three command buttons, in a window of their
// own wired as the main window wires them, driven through the test driver.
#include "app/windows/command_buttons.h"
#include "app/windows/device_list_view.h"
#include "app/windows/filter_boxes.h"
#include "fleet/device_table.h"
#include "platform/utf8.h"
#include "ui/testing/driver.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using ui::ControlKind;

// The capacity passed to each merge; these tests add at most four units.
constexpr int kMaxListSize = 20;

// The view, the filter boxes and the button rule are handed this window and these ids, so the ids
// must be the ones they look for; the three buttons stand 18 units apart.
constexpr auto kControls = ui::JoinControls(
    FilterBoxControls(7, 4),
    std::array<ui::ControlTemplate, 4>{{
        {ControlKind::ListView, kDeviceListId, nullptr, ui::kSortHeader, 7, 126, 571, 228},
        {ControlKind::PushButton, kUpgradeButton, u"Upgrade", 0, 190, 4, 64, 14},
        {ControlKind::PushButton, kTestButton, u"Test Connection", 0, 190, 22, 64, 14},
        {ControlKind::PushButton, kSecondariesButton, u"Secondaries", 0, 190, 40, 64, 14},
    }});
constexpr ui::DialogTemplate kTemplate = ui::MakeTemplate(u"List", 585, 360, kControls);

// filters is constructed with view, and members are built in declaration order, so view must stay
// declared above it.
class ListWindow : public ui::Dialog {
  public:
    explicit ListWindow(DeviceTable& table)
        : ui::Dialog(kTemplate), view(List(kDeviceListId), table), filters(*this, view),
          rule(*this, kDeviceListId) {}

    DeviceListView view;
    FilterBoxes filters;
    CommandButtonRule rule;

  protected:
    // Applying the rule with no row selected leaves the buttons disabled, and the two ShowAll
    // calls tick every filter box, so the list starts unfiltered.
    void OnInitDialog() override {
        view.SetUpColumns();
        rule.Apply();
        filters.StatusShowAll();
        filters.VersionsShowAll();
    }
    // Only clicks reach the filter boxes; other notifications are ignored.
    void OnCommand(int id, ui::Notify code) override {
        if (code == ui::Notify::Clicked) {
            filters.OnClicked(id);
        }
    }
    // A selection change reapplies the button rule and a header click sorts; rows added or deleted
    // send neither, so they leave the buttons as they were.
    void OnListNotice(int, const ui::ListNotice& notice) override {
        if (notice.event == ui::ListEvent::SelectionChanged) {
            rule.Apply();
        } else if (notice.event == ui::ListEvent::HeaderClicked) {
            view.SortByColumn(notice.column);
        }
    }
};

// Cell and header texts are UTF-16; converting them lets the checks compare against plain string
// literals.
std::string U8(const std::u16string& text) {
    std::string utf8;
    platform::Utf16ToUtf8(text, &utf8);
    return utf8;
}

class DeviceListViewTest : public ::testing::Test {
  protected:
    // Each test starts from an empty table and a created window, so slots are handed out from 0.
    DeviceListViewTest() : table(std::make_unique<DeviceTable>()), window(*table) {
        *table = DeviceTable{};
        EXPECT_TRUE(window.Create());
    }

    // A unit discovered (Present), then moved on to `status` as the merges would.
    int AddUnit(uint8_t id, const std::u16string& name, uint8_t status = kStatusPresent) {
        // The zeroed record keeps the name terminated, since copy writes no terminator; unit 7
        // gets MAC 00:00:00:00:00:07 and address 10.0.0.7. The status is set after the merge, and
        // RefreshRow lets the view show or hide the row for it; a negative slot means the merge
        // refused the unit.
        DeviceEntry record{};
        record.macAddress[5] = id;
        record.ipAddress[0] = 10;
        record.ipAddress[3] = id;
        name.copy(record.deviceName, name.size());
        const int slot = MergeDiscoveryRecord(*table, record, kMaxListSize);
        if (slot >= 0) {
            table->slots[slot].status = status;
            window.view.RefreshRow(slot);
        }
        return slot;
    }

    bool Checked(int id) const { return window.IsItemChecked(id); }
    // An ASSERT inside a helper only returns from the helper; the streamed id, column or row shows
    // which click failed.
    void ClickBox(int id) { ASSERT_TRUE(ui::test::Click(window, id)) << id; }
    void ClickHeader(int column) {
        ASSERT_TRUE(ui::test::ClickHeader(window, kDeviceListId, column)) << column;
    }
    void ClickRow(int row, bool control = false) {
        ASSERT_TRUE(ui::test::ClickRow(window, kDeviceListId, row, control)) << row;
    }
    std::string Cell(int row, int column) const { return U8(list.Text(row, column)); }
    bool Enabled(int id) const { return window.IsItemEnabled(id); }

    // The slot behind each row, top to bottom.
    std::vector<int> RowSlots() const {
        // Comparing slots rather than texts checks both the row order and which units are shown.
        std::vector<int> slots;
        for (int row = 0; row < list.Count(); ++row) {
            slots.push_back(window.view.SlotOfRow(row));
        }
        return slots;
    }

    // table is declared before window and list after it, so the table exists when window takes a
    // reference to it, and the window exists when list is fetched from it.
    std::unique_ptr<DeviceTable> table;
    ListWindow window;
    ui::ListView list = window.List(kDeviceListId);
};

using Slots = std::vector<int>;
constexpr int kCommandButtons[3] = {kUpgradeButton, kTestButton, kSecondariesButton};

} // namespace

TEST_F(DeviceListViewTest, ColumnsCellsAndItemParameters) {
    ASSERT_EQ(list.ColumnCount(), kDeviceListColumns);
    EXPECT_EQ(U8(list.ColumnText(0)), "Status");
    EXPECT_EQ(U8(list.ColumnText(19)), "BLPack Filename");
    // Each column is its share of the list's width.
    for (int column : {0, 11, 9}) {
        // Integer division: the share times the client width, divided by 100 and rounded down.
        EXPECT_EQ(list.ColumnWidth(column),
                  list.ClientWidth() * kDeviceListColumnTable[column].widthPercent / 100)
            << column;
    }

    AddUnit(7, u"north", kStatusTested);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(Cell(0, 0), "Tested");
    EXPECT_EQ(Cell(0, 1), "00:00:00:00:00:07");
    EXPECT_EQ(Cell(0, 2), "north");
    EXPECT_EQ(Cell(0, 3), "10.0.0.7");
    // A unit that has not failed has an empty Reason cell and no row tip.
    EXPECT_EQ(Cell(0, 20), "");
    EXPECT_EQ(U8(list.RowTip(0)), "");
    EXPECT_EQ(window.view.SlotOfRow(0), 0);
}

// A failed unit says why in the last column and wherever the pointer rests on its row.
TEST_F(DeviceListViewTest, AFailedRowShowsItsReasonAndTriesAsTextAndToolTip) {
    EXPECT_EQ(U8(list.ColumnText(20)), "Reason");
    const int slot = AddUnit(4, u"west");
    table->slots[slot].status = kStatusFailedTest;
    table->slots[slot].failureReason = 3; // no greeting
    table->slots[slot].failureTries = 3;
    window.view.RefreshRow(slot);
    EXPECT_EQ(Cell(0, 20), "no greeting (3 tries)");
    EXPECT_EQ(U8(list.RowTip(0)), "no greeting (3 tries)");
}

TEST_F(DeviceListViewTest, TheHeaderTextChoosesWhatAColumnShows) {
    AddUnit(1, u"east");
    // Cells follow the header's text rather than its position: a column renamed Status shows the
    // status, and an unknown header text leaves the cell empty once the row is refreshed.
    list.SetColumnText(3, u"Status");
    list.SetColumnText(4, u"No Such Column");
    window.view.RefreshRow(0);
    EXPECT_EQ(Cell(0, 3), "Present");
    EXPECT_EQ(Cell(0, 4), "");
}

TEST_F(DeviceListViewTest, ClearingPresentHidesPresentUnitsAndTickingItRestoresShowAll) {
    AddUnit(1, u"a", kStatusPresent);
    AddUnit(2, u"b", kStatusTested);
    AddUnit(3, u"c", kStatusPresent);
    ASSERT_EQ(RowSlots(), (Slots{0, 1, 2}));

    // Clearing one box also clears Show All and changes the mask from kStatusFilterAll to 0x7c;
    // only slot 1, which is Tested, keeps its row.
    ClickBox(kPresentBox);
    EXPECT_FALSE(Checked(kPresentBox));
    EXPECT_FALSE(Checked(kStatusShowAllBox));
    EXPECT_EQ(window.view.statusBits(), 0x7cu);
    EXPECT_EQ(RowSlots(), (Slots{1}));

    // With every status box ticked again, Show All is ticked too and the mask is back to
    // kStatusFilterAll.
    ClickBox(kPresentBox);
    EXPECT_TRUE(Checked(kStatusShowAllBox));
    EXPECT_EQ(window.view.statusBits(), kStatusFilterAll);
    EXPECT_EQ(RowSlots(), (Slots{0, 1, 2}));

    // A click on the ticked "Show All" leaves it ticked.
    ClickBox(kStatusShowAllBox);
    EXPECT_TRUE(Checked(kStatusShowAllBox));
    EXPECT_EQ(RowSlots(), (Slots{0, 1, 2}));
}

TEST_F(DeviceListViewTest, StatusShowAllTicksEveryBoxAgain) {
    AddUnit(1, u"a", kStatusUpgraded);
    // With Upgraded and Tested cleared, the one Upgraded unit is hidden.
    ClickBox(kUpgradedBox);
    ClickBox(kTestedBox);
    EXPECT_EQ(list.Count(), 0);
    ClickBox(kStatusShowAllBox);
    for (int id : {kStatusShowAllBox, kPresentBox, kUntestedBox, kTestedBox, kFailedTestBox,
                   kUpgradedBox, kFailedUpgradeBox}) {
        EXPECT_TRUE(Checked(id)) << id;
    }
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(DeviceListViewTest, VersionBoxesCompareWithTheReferences) {
    VersionReferences references{};
    references.application[0] = 2; // 2.0.0, hardware revision 0
    window.view.SetVersionReferences(references);
    const int older = AddUnit(1, u"older");
    const int same = AddUnit(2, u"same");
    const int newer = AddUnit(3, u"newer");
    // The versions are written into the table with no RefreshRow; each box click filters again
    // from what the table holds.
    table->slots[older].swVersion = {1, 9, 9};
    table->slots[same].swVersion = {2, 0, 0};
    table->slots[newer].swVersion = {2, 0, 1};

    // Clearing Greater hides 2.0.1, clearing Less then hides 1.9.9, and clearing Equal hides 2.0.0
    // as well.
    ClickBox(kGreaterThanBox);
    EXPECT_FALSE(Checked(kVersionShowAllBox));
    EXPECT_EQ(RowSlots(), (Slots{older, same}));
    ClickBox(kLessThanBox);
    EXPECT_EQ(RowSlots(), (Slots{same}));
    ClickBox(kEqualBox);
    EXPECT_TRUE(RowSlots().empty());
    ClickBox(kVersionShowAllBox);
    EXPECT_TRUE(Checked(kGreaterThanBox) && Checked(kLessThanBox) && Checked(kEqualBox));
    EXPECT_EQ(RowSlots(), (Slots{older, same, newer}));
}

TEST_F(DeviceListViewTest, StatusSortedTwiceGoesAscendingThenDescending) {
    AddUnit(1, u"a", kStatusTested);
    AddUnit(2, u"b", kStatusPresent);
    AddUnit(3, u"c", kStatusFailedUpgrade);
    AddUnit(4, u"d", kStatusUntested);

    // Ascending by status orders the units Present, Untested, Tested, Failed Upgrade, which is
    // slots 1, 3, 0, 2; the second click reverses that order.
    ClickHeader(0);
    EXPECT_EQ(RowSlots(), (Slots{1, 3, 0, 2}));
    EXPECT_TRUE(window.view.sortState().ascending);
    ClickHeader(0);
    EXPECT_EQ(RowSlots(), (Slots{2, 0, 3, 1}));
    EXPECT_FALSE(window.view.sortState().ascending);
    ClickHeader(2); // another column starts ascending again
    EXPECT_EQ(RowSlots(), (Slots{0, 1, 2, 3}));
    EXPECT_TRUE(window.view.sortState().ascending);
}

// The header's sort arrow follows the view's own sort state; a rebuild in slot order
// takes it away.
TEST_F(DeviceListViewTest, TheSortArrowFollowsTheSortState) {
    AddUnit(1, u"b");
    AddUnit(2, u"c");
    AddUnit(3, u"a");
    EXPECT_EQ(list.SortArrow(), -1);
    ClickHeader(2);
    bool ascending = false;
    EXPECT_EQ(list.SortArrow(&ascending), 2);
    EXPECT_TRUE(ascending);
    // Names b, c and a sort ascending to slots 2, 0, 1, so descending gives 1, 0, 2.
    ClickHeader(2);
    EXPECT_EQ(RowSlots(), (Slots{1, 0, 2}));
    EXPECT_EQ(list.SortArrow(&ascending), 2);
    EXPECT_FALSE(ascending);
    // RefreshRow(-1) rebuilds the whole list in slot order and drops the arrow.
    window.view.RefreshRow(-1);
    EXPECT_EQ(list.SortArrow(), -1);
}

TEST_F(DeviceListViewTest, TheBootloaderPackageRevisionColumnKeepsTheOrder) {
    AddUnit(1, u"b");
    AddUnit(2, u"a");
    AddUnit(3, u"c");
    table->slots[0].blPackRev = 9;
    table->slots[2].blPackRev = 1;
    ClickHeader(2);
    ASSERT_EQ(RowSlots(), (Slots{1, 0, 2}));
    // Sorting by column 18 records the column in the sort state but leaves the rows in the order
    // of the name sort.
    ClickHeader(18);
    EXPECT_EQ(window.view.sortState().column, 18);
    EXPECT_EQ(RowSlots(), (Slots{1, 0, 2}));
}

TEST_F(DeviceListViewTest, AfterASortUpdatesStayInPlaceAndNewUnitsGoToTheBottom) {
    AddUnit(1, u"m");
    AddUnit(2, u"z");
    AddUnit(3, u"a");
    ClickHeader(2);
    ASSERT_EQ(RowSlots(), (Slots{2, 0, 1}));
    // The middle row, slot 0 named m, is selected before the update.
    ClickRow(1);
    ASSERT_TRUE(list.IsSelected(1));

    // An update that would sort first keeps its row and its selection.
    DeviceEntry record = table->slots[0];
    std::u16string(u"aaa").copy(record.deviceName, 3);
    // The record is a copy of slot 0's, so the merge updates slot 0 rather than adding a unit.
    ASSERT_EQ(MergeDiscoveryRecord(*table, record, kMaxListSize), 0);
    window.view.RefreshRow(0);
    EXPECT_EQ(RowSlots(), (Slots{2, 0, 1}));
    EXPECT_EQ(Cell(1, 2), "aaa");
    EXPECT_TRUE(list.IsSelected(1));

    // A new unit that would sort first is appended.
    AddUnit(4, u"0");
    EXPECT_EQ(RowSlots(), (Slots{2, 0, 1, 3}));
}

TEST_F(DeviceListViewTest, MergesOfFilteredOutUnitsAddNoRowAndFailingUnitsLoseTheirRow) {
    const int slot = AddUnit(1, u"a");
    ClickBox(kUntestedBox);
    // With Untested and Present both cleared, the Present unit has no row.
    ClickBox(kPresentBox);
    EXPECT_EQ(list.Count(), 0);

    // Present and filtered out: a fresh discovery reply for it adds no row.
    DeviceEntry record = table->slots[slot];
    std::u16string(u"renamed").copy(record.deviceName, 7);
    ASSERT_EQ(MergeDiscoveryRecord(*table, record, kMaxListSize), slot);
    window.view.RefreshRow(slot);
    EXPECT_EQ(list.Count(), 0);

    // Shown as Present; its group info makes it Untested, which is filtered out.
    ClickBox(kPresentBox);
    ASSERT_EQ(RowSlots(), (Slots{slot}));
    std::u16string(u"grp").copy(record.groupName, 3);
    std::u16string(u"key").copy(record.groupPassword, 3);
    ASSERT_EQ(MergeGroupInfoRecord(*table, record), slot);
    ASSERT_EQ(table->slots[slot].status, kStatusUntested);
    window.view.RefreshRow(slot);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(DeviceListViewTest, TheThreeCommandsNeedASelectedRow) {
    for (int id : kCommandButtons) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    AddUnit(1, u"a");
    AddUnit(2, u"b");
    for (int id : kCommandButtons) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    ClickRow(1);
    for (int id : kCommandButtons) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    // A Control-click on the selected row deselects it, and the rule disables all three buttons
    // again.
    ClickRow(1, true); // deselects it
    EXPECT_FALSE(list.AnySelected());
    for (int id : kCommandButtons) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    // The button of a running pass stays reachable.
    window.rule.SetKeepEnabled([](int id) { return id == kTestButton; });
    window.rule.Apply();
    EXPECT_TRUE(Enabled(kTestButton));
    EXPECT_FALSE(Enabled(kUpgradeButton));
}

TEST_F(DeviceListViewTest, MarkSelectionsWritesNotShownShownAndSelected) {
    AddUnit(1, u"a", kStatusTested);
    AddUnit(2, u"b", kStatusPresent);
    AddUnit(3, u"c", kStatusTested);
    // Slot 1 is Present and filtered out, so slots 0 and 2 fill rows 0 and 1, and the click below
    // selects slot 2.
    ClickBox(kPresentBox);
    ASSERT_EQ(RowSlots(), (Slots{0, 2}));
    ClickRow(1);
    table->slots[1].selection = kShownSelected; // stale mark from an earlier pass
    // Every slot is rewritten: the stale mark of the hidden slot 1 becomes kNotShown.
    window.view.MarkSelections();
    EXPECT_EQ(table->slots[0].selection, kShown);
    EXPECT_EQ(table->slots[1].selection, kNotShown);
    EXPECT_EQ(table->slots[2].selection, kShownSelected);
}

TEST_F(DeviceListViewTest, AWholeListRefreshDropsSortAndSelectionButNotTheButtonsState) {
    AddUnit(1, u"b");
    AddUnit(2, u"a");
    ClickHeader(2);
    ClickRow(0);
    ASSERT_EQ(RowSlots(), (Slots{1, 0}));
    // The whole-list rebuild clears the sort and the selection but sends no selection change, so
    // Upgrade stays enabled from the earlier click.
    window.view.RefreshRow(-1);
    EXPECT_EQ(RowSlots(), (Slots{0, 1}));
    EXPECT_FALSE(list.AnySelected());
    // Deleting and adding rows is no selection change: the buttons keep their state.
    EXPECT_TRUE(Enabled(kUpgradeButton));
}
