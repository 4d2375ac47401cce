/*
 * Fills and sorts the primary and secondary list controls from the device table, which both views
 * read by reference. Each row's parameter holds what it shows: a slot index in the primary list,
 * an index into `secondaries` in the other. Lookups and sort comparators turn that parameter back
 * into a table entry. Each header click advances a kept sort state before the rows are sorted.
 */
#include "secondary/windows/secondary_list_views.h"

#include "secondary/secondary_lists.h"
#include "secondary/secondary_rules.h"

PrimaryListView::PrimaryListView(ui::ListView list, const DeviceTable& table)
    : list_(list), table_(table) {}

void PrimaryListView::SetUpColumns() {
    ui::SetReportColumns(list_, kPrimaryColumnTable);
}

void PrimaryListView::Clear() {
    list_.DeleteAll();
}

void PrimaryListView::FillCells(int row, int slot) {
    const DeviceEntry& entry = table_.slots[slot];
    for (int i = 0; i < kPrimaryColumns; ++i) {
        list_.SetText(row, i, PrimaryCellText(entry, i));
    }
}

void PrimaryListView::AppendRow(int slot) {
    // InsertRow at -1 appends a row carrying the slot and returns its row, whose cells are then
    // filled from the slot's entry.
    FillCells(list_.InsertRow(-1, slot), slot);
}

void PrimaryListView::UpdateRow(int slot) {
    const int row = RowOfSlot(slot);
    if (row >= 0) {
        FillCells(row, slot);
    } else {
        AppendRow(slot);
    }
}

int PrimaryListView::RowOfSlot(int slot) const {
    return list_.FindParam(slot);
}

int PrimaryListView::SlotOfRow(int row) const {
    // A parameter outside 0 to kDeviceTableSlots-1, such as -5 or kDeviceTableSlots itself, gives
    // kNoSlot rather than an index into the table.
    const intptr_t slot = list_.Param(row);
    return slot >= 0 && slot < kDeviceTableSlots ? static_cast<int>(slot) : kNoSlot;
}

std::vector<int> PrimaryListView::SelectedSlots() const {
    std::vector<int> slots;
    for (int row : list_.SelectedRows()) {
        // A row whose parameter is out of range adds kNoSlot to the result, so callers can receive
        // it.
        slots.push_back(SlotOfRow(row));
    }
    return slots;
}

void PrimaryListView::SortByColumn(int column) {
    sort_ = NextSortState(sort_, column);
    ui::SortRows(list_, sort_.column, sort_.ascending, kDeviceTableSlots,
                 [this](intptr_t a, intptr_t b) {
                     return ComparePrimaries(table_.slots[a], table_.slots[b], sort_.column);
                 });
}

SecondaryListView::SecondaryListView(ui::ListView list, const DeviceTable& table,
                                     std::function<int()> selectedPrimary)
    : list_(list), table_(table), selectedPrimary_(std::move(selectedPrimary)) {}

void SecondaryListView::SetUpColumns() {
    ui::SetReportColumns(list_, kSecondaryColumnTable);
}

void SecondaryListView::Clear() {
    list_.DeleteAll();
}

void SecondaryListView::Show(int slot) {
    list_.DeleteAll();
    // The list is emptied first, so an invalid slot such as kNoSlot leaves it blank.
    if (slot < 0 || slot >= kDeviceTableSlots) {
        return;
    }
    const DeviceEntry& primary = table_.slots[slot];
    const int count = ShownSecondaryCount(primary);
    for (int k = 0; k < count; ++k) {
        const SecondaryEntry& secondary = primary.secondaries[k];
        if (secondary.id == 0) {
            continue;
        }
        // The parameter is k itself, so a skipped id-0 entry leaves a gap: rows can carry 0, 2, 3.
        const int row = list_.InsertRow(-1, k);
        for (int i = 0; i < kSecondaryColumns; ++i) {
            list_.SetText(row, i, SecondaryCellText(secondary, i));
        }
    }
}

int SecondaryListView::IndexOfRow(int row) const {
    const intptr_t index = list_.Param(row);
    return index >= 0 && index < kMaxSecondaries ? static_cast<int>(index) : -1;
}

void SecondaryListView::SortByColumn(int column) {
    const int slot = selectedPrimary_ ? selectedPrimary_() : kNoSlot;
    if (slot < 0 || slot >= kDeviceTableSlots) {
        return; // nothing to sort
    }
    sort_ = NextSortState(sort_, column);
    const DeviceEntry& primary = table_.slots[slot];
    // The comparator indexes the primary's secondaries with row parameters, which Show kept below
    // kMaxSecondaries.
    ui::SortRows(list_, sort_.column, sort_.ascending, kMaxSecondaries,
                 [this, &primary](intptr_t a, intptr_t b) {
                     return CompareSecondaries(primary.secondaries[a], primary.secondaries[b],
                                               sort_.column);
                 });
}
