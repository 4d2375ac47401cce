/*
 * Routes clicks on the eleven filter boxes through two groups, each a table of control ids indexed
 * by bit, with bit 0 as "Show All". FilterShowAllClicked and FilterBoxClicked compute the new bits
 * from the view's current ones. Apply then sets every box's check mark from those bits, stores
 * them in the view and rebuilds the list when the change asks for it.
 */
#include "app/windows/filter_boxes.h"

#include "app/windows/device_list_view.h"
#include "fleet/device_list.h"

namespace {

constexpr int kStatusIds[7] = {kStatusShowAllBox, kPresentBox,  kUntestedBox,     kTestedBox,
                               kFailedTestBox,    kUpgradedBox, kFailedUpgradeBox};
// Versions bits: 1 Greater Than, 2 Less Than, 3 Equal.
constexpr int kVersionIds[4] = {kVersionShowAllBox, kGreaterThanBox, kLessThanBox, kEqualBox};
constexpr int kStatusCount = 7;
constexpr int kVersionCount = 4;

} // namespace

bool FilterBoxes::OnClicked(int id) {
    // The groups are built on each call; the status flag picks which of the view's two bit sets is
    // read and written.
    const Group groups[2] = {{kStatusIds, kStatusCount, kStatusFilterAll, true},
                             {kVersionIds, kVersionCount, kVersionFilterAll, false}};
    for (const Group& group : groups) {
        for (int bit = 0; bit < group.count; ++bit) {
            if (group.ids[bit] != id) {
                continue;
            }
            if (bit == 0) {
                ShowAllClicked(group);
            } else {
                BoxClicked(group, bit);
            }
            return true;
        }
    }
    return false;
}

void FilterBoxes::StatusShowAll() {
    ShowAllClicked({kStatusIds, kStatusCount, kStatusFilterAll, true});
}

void FilterBoxes::VersionsShowAll() {
    ShowAllClicked({kVersionIds, kVersionCount, kVersionFilterAll, false});
}

void FilterBoxes::ShowAllClicked(const Group& group) {
    const uint32_t bits = group.status ? view_.statusBits() : view_.versionBits();
    const FilterChange change = FilterShowAllClicked(bits, group.all);
    Apply(group, change.bits, change.refresh);
}

void FilterBoxes::BoxClicked(const Group& group, int bit) {
    const uint32_t bits = group.status ? view_.statusBits() : view_.versionBits();
    // The clicked box's bit is 1 << its index; for example "Tested", at index 3, is 0x8, and the
    // box's current check state is passed along with it.
    const FilterChange change =
        FilterBoxClicked(bits, group.all, 1u << bit, dialog_.IsItemChecked(group.ids[bit]));
    Apply(group, change.bits, change.refresh);
}

void FilterBoxes::Apply(const Group& group, uint32_t bits, bool refresh) {
    for (int bit = 0; bit < group.count; ++bit) {
        // Rechecking every box, not just the clicked one, keeps the marks right when "Show All"
        // changes several bits at once.
        dialog_.CheckItem(group.ids[bit], (bits & (1u << bit)) != 0);
    }
    if (group.status) {
        view_.SetStatusBits(bits);
    } else {
        view_.SetVersionBits(bits);
    }
    if (refresh) {
        view_.RefreshRow(-1);
    }
}
