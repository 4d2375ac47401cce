// The two lists of the secondary-devices window over the device table. The primary list
// (1016) has a row per listed primary, carrying its slot index; the secondaries list (1017)
// a row per secondary of the selected primary, carrying its index in `secondaries`. Both
// keep their rows in insertion order; a header click sorts the current rows once.
#pragma once

#include "fleet/device_list.h"
#include "fleet/device_table.h"
#include "ui/list_view.h"

#include <functional>
#include <vector>

inline constexpr int kPrimaryListId = 1016;
inline constexpr int kSecondaryListId = 1017;

class PrimaryListView {
  public:
    PrimaryListView(ui::ListView list, const DeviceTable& table);
    PrimaryListView(const PrimaryListView&) = delete;
    PrimaryListView& operator=(const PrimaryListView&) = delete;

    // Deletes every row and column and inserts the 13 columns, each a share of the list's
    // width at this moment.
    void SetUpColumns();
    void Clear();
    void AppendRow(int slot);
    // Rewrites the cells of the row showing `slot`, or appends one when there is none.
    void UpdateRow(int slot);
    void SortByColumn(int column);

    // The row showing `slot`, or -1.
    int RowOfSlot(int slot) const;
    // The slot a row shows, or kNoSlot.
    int SlotOfRow(int row) const;
    // Slots of the selected rows, in list order.
    std::vector<int> SelectedSlots() const;
    SortState sortState() const { return sort_; }
    ui::ListView list() const { return list_; }

  private:
    void FillCells(int row, int slot);

    ui::ListView list_;
    const DeviceTable& table_;
    SortState sort_;
};

class SecondaryListView {
  public:
    // `selectedPrimary` answers the slot of the first selected primary, or kNoSlot.
    SecondaryListView(ui::ListView list, const DeviceTable& table,
                      std::function<int()> selectedPrimary);
    SecondaryListView(const SecondaryListView&) = delete;
    SecondaryListView& operator=(const SecondaryListView&) = delete;

    void SetUpColumns();
    void Clear();
    // Lists the secondaries of `slot` whose id is not 0, up to its (at most 32) count.
    void Show(int slot);
    // Header-click handler: sorts by `column` the secondaries of the first selected
    // primary; does nothing (not even to the sort state) when no primary is selected.
    void SortByColumn(int column);

    // The index in `secondaries` a row shows, or -1.
    int IndexOfRow(int row) const;
    SortState sortState() const { return sort_; }
    ui::ListView list() const { return list_; }

  private:
    ui::ListView list_;
    const DeviceTable& table_;
    std::function<int()> selectedPrimary_;
    SortState sort_;
};
