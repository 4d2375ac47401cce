/*
 * Keeps the list control in step with the device table. Rows are appended, rewritten or deleted
 * one slot at a time, or the whole list is rebuilt, and each row's item parameter is its slot
 * index, which RowOfSlot and SlotOfRow use to map between the two. Sorting reorders the existing
 * rows by comparing the table entries behind their slots. MarkSelections copies the list's shown
 * and selected state back into the table.
 */
#include "app/windows/device_list_view.h"

DeviceListView::DeviceListView(ui::ListView list, DeviceTable& table)
    : list_(list), table_(table) {}

void DeviceListView::SetUpColumns() {
    ui::SetReportColumns(list_, kDeviceListColumnTable);
}

bool DeviceListView::Passes(int slot) const {
    return EntryPassesFilters(table_.slots[slot], statusBits_, versionBits_, references_);
}

void DeviceListView::FillCells(int row, int slot) {
    const DeviceEntry& entry = table_.slots[slot];
    for (int i = 0, columns = list_.ColumnCount(); i < columns; ++i) {
        // The header text, not the position, chooses what a column shows.
        list_.SetText(row, i, CellText(entry, list_.ColumnText(i)));
    }
    // A failed unit says why wherever the pointer rests on its row.
    list_.SetRowTip(row, FailureText(entry));
}

void DeviceListView::AppendRow(int slot) {
    FillCells(list_.InsertRow(-1, slot), slot);
}

int DeviceListView::RowOfSlot(int slot) const {
    return list_.FindParam(slot);
}

int DeviceListView::SlotOfRow(int row) const {
    const intptr_t slot = list_.Param(row);
    // Only parameters from 0 to kDeviceTableSlots - 1 are taken as slots; anything else yields
    // kNoSlot.
    return slot >= 0 && slot < kDeviceTableSlots ? static_cast<int>(slot) : kNoSlot;
}

void DeviceListView::RefreshRow(int slot) {
    if (slot < 0) {
        // A rebuild is no selection change: the command buttons keep their state. Its rows
        // are in slot order, sorted by no column.
        list_.DeleteAll();
        list_.SetSortArrow(-1, true);
        for (int i = 0; i < table_.count; ++i) {
            if (Passes(i)) {
                AppendRow(i);
            }
        }
        return;
    }
    // Slots at or past the table's count hold no live entry, so there is nothing to show.
    if (slot >= table_.count) {
        return;
    }
    const int row = RowOfSlot(slot);
    // An entry that the current filters hide loses its row if it had one.
    if (!Passes(slot)) {
        if (row >= 0) {
            list_.DeleteRow(row);
        }
        return;
    }
    if (row >= 0) {
        FillCells(row, slot);
    } else {
        AppendRow(slot);
    }
}

void DeviceListView::SortByColumn(int column) {
    // NextSortState derives the column and direction from the previous state; the comparator below
    // reads sort_ after this update.
    sort_ = NextSortState(sort_, column);
    ui::SortRows(list_, sort_.column, sort_.ascending, kDeviceTableSlots,
                 [this](intptr_t a, intptr_t b) {
                     return CompareEntries(table_.slots[a], table_.slots[b], sort_.column);
                 });
}

void DeviceListView::MarkSelections() {
    // Every live entry is reset first, so entries without a row end as kNotShown.
    for (int i = 0; i < table_.count; ++i) {
        table_.slots[i].selection = kNotShown;
    }
    for (int row = 0, rows = list_.Count(); row < rows; ++row) {
        const int slot = SlotOfRow(row);
        if (slot >= 0 && slot < table_.count) {
            table_.slots[slot].selection = list_.IsSelected(row) ? kShownSelected : kShown;
        }
    }
}
