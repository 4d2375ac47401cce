// A report list view of a dialog, addressed as the control it is: rows in display order,
// each with a parameter (the item data), columns with headers, widths and alignment,
// full-row selection and grid lines.
#pragma once

#include "ui/backend.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Dialog;

class ListView {
  public:
    ListView(const Dialog* dialog, int id) : dialog_(dialog), id_(id) {}

    int id() const { return id_; }

    int ClientWidth() const;
    void RemoveColumns();
    void AddColumn(std::u16string_view header, int width, Alignment align = Alignment::Left);
    int ColumnCount() const;
    std::u16string ColumnText(int column) const;
    void SetColumnText(int column, std::u16string_view header);
    // Headers and cells alike.
    Alignment ColumnAlignment(int column) const;
    int ColumnWidth(int column) const;

    // Appends (row -1) or inserts a row; answers its number.
    int InsertRow(int row, intptr_t param);
    void SetText(int row, int column, std::u16string_view text);
    std::u16string Text(int row, int column) const;
    void SetRowTip(int row, std::u16string_view text);
    std::u16string RowTip(int row) const;
    intptr_t Param(int row) const;
    int Count() const;
    // The row whose parameter is `param`, or -1.
    int FindParam(intptr_t param) const;
    void DeleteRow(int row);
    void DeleteAll();

    void Select(int row, bool selected);
    bool IsSelected(int row) const;
    void SelectAll();
    void ClearSelection();
    bool AnySelected() const;
    std::vector<int> SelectedRows() const;

    void Sort(const std::function<int(intptr_t, intptr_t)>& compare);
    void SetSortArrow(int column, bool ascending);
    // The column showing the sort arrow (-1: none), and its direction.
    int SortArrow(bool* ascending = nullptr) const;

  private:
    DialogPeer* peer() const;

    const Dialog* dialog_;
    int id_;
};

// A header click's sort: the rows once by `compare` of two parameters (negative: a before
// b in ascending order), in the given direction, with the arrow on `column`. Parameters
// outside [0, limit) compare equal.
void SortRows(ListView list, int column, bool ascending, intptr_t limit,
              const std::function<int(intptr_t, intptr_t)>& compare);

// Replaces the columns by a fixed table's: each entry has `header` (UTF-16),
// `widthPercent` of the list's width at this moment, and optionally `centred`.
template <typename Column>
void SetReportColumns(ListView list, const Column* columns, size_t count) {
    list.DeleteAll();
    list.RemoveColumns();
    const int width = list.ClientWidth();
    for (size_t i = 0; i < count; ++i) {
        Alignment align = Alignment::Left;
        if constexpr (requires { columns[i].centred; }) {
            align = columns[i].centred ? Alignment::Centre : Alignment::Left;
        }
        list.AddColumn(columns[i].header, width * columns[i].widthPercent / 100, align);
    }
}
template <typename Column, size_t N>
void SetReportColumns(ListView list, const Column (&columns)[N]) {
    SetReportColumns(list, columns, N);
}

} // namespace ui
