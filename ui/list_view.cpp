/*
 * Forwards each list operation, by control id, to the owning dialog's current window. While the
 * dialog has no window, setters do nothing and getters answer empty values: 0, -1, empty text,
 * Left or false. The selection helpers and FindParam are built from per-row calls, so each walks
 * every row. SortRows wraps a caller's comparison for the backend's sort and then sets the header
 * arrow.
 */
#include "ui/list_view.h"

#include "ui/dialog.h"

namespace ui {

// The window is looked up on every call and never stored, so a ListView made before DoModal or
// Create follows the window once it exists.
DialogPeer* ListView::peer() const {
    return dialog_ ? dialog_->peer() : nullptr;
}

int ListView::ClientWidth() const {
    DialogPeer* p = peer();
    return p ? p->ListClientWidth(id_) : 0;
}

void ListView::RemoveColumns() {
    if (DialogPeer* p = peer()) {
        p->ListRemoveColumns(id_);
    }
}

void ListView::AddColumn(std::u16string_view header, int width, Alignment align) {
    if (DialogPeer* p = peer()) {
        p->ListAddColumn(id_, header, width, align);
    }
}

int ListView::ColumnCount() const {
    DialogPeer* p = peer();
    return p ? p->ListColumnCount(id_) : 0;
}

std::u16string ListView::ColumnText(int column) const {
    DialogPeer* p = peer();
    return p ? p->ListColumnText(id_, column) : std::u16string();
}

void ListView::SetColumnText(int column, std::u16string_view header) {
    if (DialogPeer* p = peer()) {
        p->ListSetColumnText(id_, column, header);
    }
}

Alignment ListView::ColumnAlignment(int column) const {
    DialogPeer* p = peer();
    return p ? p->ListColumnAlignment(id_, column) : Alignment::Left;
}

int ListView::ColumnWidth(int column) const {
    DialogPeer* p = peer();
    return p ? p->ListColumnWidth(id_, column) : 0;
}

// Answers -1 with no window, so a caller can tell that no row was made.
int ListView::InsertRow(int row, intptr_t param) {
    DialogPeer* p = peer();
    return p ? p->ListInsert(id_, row, param) : -1;
}

void ListView::SetText(int row, int column, std::u16string_view text) {
    if (DialogPeer* p = peer()) {
        p->ListSetText(id_, row, column, text);
    }
}

std::u16string ListView::Text(int row, int column) const {
    DialogPeer* p = peer();
    return p ? p->ListText(id_, row, column) : std::u16string();
}

void ListView::SetRowTip(int row, std::u16string_view text) {
    if (DialogPeer* p = peer()) {
        p->ListSetRowTip(id_, row, text);
    }
}

std::u16string ListView::RowTip(int row) const {
    DialogPeer* p = peer();
    return p ? p->ListRowTip(id_, row) : std::u16string();
}

intptr_t ListView::Param(int row) const {
    DialogPeer* p = peer();
    return p ? p->ListParam(id_, row) : -1;
}

int ListView::Count() const {
    DialogPeer* p = peer();
    return p ? p->ListCount(id_) : 0;
}

// A linear search in display order, so with duplicate parameters the first match wins; for
// example, parameters 5, 7, 7 give row 1 for 7.
int ListView::FindParam(intptr_t param) const {
    DialogPeer* p = peer();
    if (!p) {
        return -1;
    }
    const int count = p->ListCount(id_);
    for (int row = 0; row < count; ++row) {
        if (p->ListParam(id_, row) == param) {
            return row;
        }
    }
    return -1;
}

void ListView::DeleteRow(int row) {
    if (DialogPeer* p = peer()) {
        p->ListDelete(id_, row);
    }
}

void ListView::DeleteAll() {
    if (DialogPeer* p = peer()) {
        p->ListDeleteAll(id_);
    }
}

void ListView::Select(int row, bool selected) {
    if (DialogPeer* p = peer()) {
        p->ListSelect(id_, row, selected);
    }
}

bool ListView::IsSelected(int row) const {
    DialogPeer* p = peer();
    return p && p->ListSelected(id_, row);
}

void ListView::SelectAll() {
    // The count is read once, before the loop.
    for (int row = 0, count = Count(); row < count; ++row) {
        Select(row, true);
    }
}

void ListView::ClearSelection() {
    for (int row = 0, count = Count(); row < count; ++row) {
        // Only rows already selected get a Select call.
        if (IsSelected(row)) {
            Select(row, false);
        }
    }
}

bool ListView::AnySelected() const {
    for (int row = 0, count = Count(); row < count; ++row) {
        if (IsSelected(row)) {
            return true;
        }
    }
    return false;
}

std::vector<int> ListView::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0, count = Count(); row < count; ++row) {
        if (IsSelected(row)) {
            rows.push_back(row);
        }
    }
    return rows;
}

void ListView::Sort(const std::function<int(intptr_t, intptr_t)>& compare) {
    if (DialogPeer* p = peer()) {
        p->ListSort(id_, compare);
    }
}

void ListView::SetSortArrow(int column, bool ascending) {
    if (DialogPeer* p = peer()) {
        p->ListSetSortArrow(id_, column, ascending);
    }
}

// With no window this answers -1 (no arrow) and leaves *ascending as it was.
int ListView::SortArrow(bool* ascending) const {
    DialogPeer* p = peer();
    return p ? p->ListSortArrow(id_, ascending) : -1;
}

void SortRows(ListView list, int column, bool ascending, intptr_t limit,
              const std::function<int(intptr_t, intptr_t)>& compare) {
    // Any parameter outside [0, limit) ties with everything, so `compare` only ever sees
    // parameters in range; for example, with limit 3 a row whose parameter is -1 or 3 compares
    // equal to every other row.
    list.Sort([&](intptr_t a, intptr_t b) {
        if (a < 0 || b < 0 || a >= limit || b >= limit) {
            return 0;
        }
        const int order = compare(a, b);
        // Negating reverses the order: if compare answers -2 (a before b ascending), descending
        // gets 2 and puts b first.
        return ascending ? order : -order;
    });
    // The arrow is set after the sort, so it shows the order just applied.
    list.SetSortArrow(column, ascending);
}

} // namespace ui
