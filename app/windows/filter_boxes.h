// The "Status Filter" and "Versions Filter" groups of the main window: eleven auto check
// boxes with their "Show All" logic. Every change sets the list view's bits and rebuilds
// the list.
#pragma once

#include "ui/dialog.h"

#include <array>
#include <cstdint>

class DeviceListView;

// Control ids of the boxes.
enum FilterBoxId : int {
    kStatusShowAllBox = 1008,
    kVersionShowAllBox = 1009,
    kPresentBox = 1010,
    kUntestedBox = 1011,
    kTestedBox = 1012,
    kFailedTestBox = 1013,
    kUpgradedBox = 1014,
    kFailedUpgradeBox = 1015,
    kGreaterThanBox = 1017,
    kLessThanBox = 1018,
    kEqualBox = 1020,
};

// The two groups side by side, their top left corner at (x, y) in dialog units; 172 wide,
// 118 high.
constexpr std::array<ui::ControlTemplate, 13> FilterBoxControls(int x, int y) {
    using ui::ControlKind;
    constexpr int kRow = 14;
    return {{
        {ControlKind::GroupBox, ui::kIdStatic, u"Status Filter", 0, x, y, 84, 118},
        {ControlKind::CheckBox, kStatusShowAllBox, u"Show All", ui::kGroup, x + 6, y + 12, 74, 10},
        {ControlKind::CheckBox, kPresentBox, u"Present", 0, x + 6, y + 12 + kRow, 74, 10},
        {ControlKind::CheckBox, kUntestedBox, u"Untested", 0, x + 6, y + 12 + 2 * kRow, 74, 10},
        {ControlKind::CheckBox, kTestedBox, u"Tested", 0, x + 6, y + 12 + 3 * kRow, 74, 10},
        {ControlKind::CheckBox, kFailedTestBox, u"Failed Test", 0, x + 6, y + 12 + 4 * kRow, 74,
         10},
        {ControlKind::CheckBox, kUpgradedBox, u"Upgraded", 0, x + 6, y + 12 + 5 * kRow, 74, 10},
        {ControlKind::CheckBox, kFailedUpgradeBox, u"Failed Upgrade", 0, x + 6, y + 12 + 6 * kRow,
         74, 10},
        {ControlKind::GroupBox, ui::kIdStatic, u"Versions Filter", 0, x + 88, y, 84, 66},
        {ControlKind::CheckBox, kVersionShowAllBox, u"Show All", ui::kGroup, x + 94, y + 12, 74,
         10},
        {ControlKind::CheckBox, kGreaterThanBox, u"Greater Than", 0, x + 94, y + 12 + kRow, 74, 10},
        {ControlKind::CheckBox, kLessThanBox, u"Less Than", 0, x + 94, y + 12 + 2 * kRow, 74, 10},
        {ControlKind::CheckBox, kEqualBox, u"Equal", 0, x + 94, y + 12 + 3 * kRow, 74, 10},
    }};
}

class FilterBoxes {
  public:
    // The boxes are controls of `dialog`; `view` outlives this.
    FilterBoxes(ui::Dialog& dialog, DeviceListView& view) : dialog_(dialog), view_(view) {}
    FilterBoxes(const FilterBoxes&) = delete;
    FilterBoxes& operator=(const FilterBoxes&) = delete;

    // A click on one of the boxes; false when `id` is none of them.
    bool OnClicked(int id);

    // The two "Show All" handlers, as the window runs them when it opens.
    void StatusShowAll();
    void VersionsShowAll();

  private:
    struct Group {
        const int* ids; // index = bit; [0] is "Show All"
        int count;
        uint32_t all;
        bool status;
    };

    void ShowAllClicked(const Group& group);
    void BoxClicked(const Group& group, int bit);
    void Apply(const Group& group, uint32_t bits, bool refresh);

    ui::Dialog& dialog_;
    DeviceListView& view_;
};
