// The report-mode list as every window shows it: rows selected whole, grid lines, no tree
// decoration, columns that keep their widths, and, where the window sorts, header clicks.
// Its columns come from a window's fixed table.
#pragma once

#include <QHeaderView>
#include <QString>
#include <QTreeWidget>
#include <cstddef>
#include <functional>

namespace platform {

enum class ReportSelection { Single, Extended };

// Styles `list`. With `onHeaderClick` the headers are clickable: a click is seen as the
// change of the header's sort indicator, which the window also makes itself while it
// sorts; such changes, made while `*quiet` is true, are not clicks.
void StyleReportList(QTreeWidget* list, ReportSelection selection,
                     std::function<void(int column)> onHeaderClick = {},
                     const bool* quiet = nullptr);

// Replaces the columns by a fixed table's: each entry has `header` (UTF-16),
// `widthPercent` of the list's width, and optionally `centred` (else left-aligned).
template <typename Column>
void SetReportColumns(QTreeWidget* list, const Column* columns, size_t count) {
    list->clear();
    list->setColumnCount(0);
    const int width = list->width();
    QStringList headers;
    for (size_t i = 0; i < count; ++i) {
        headers << QString::fromUtf16(columns[i].header);
    }
    list->setHeaderLabels(headers);
    for (size_t i = 0; i < count; ++i) {
        Qt::Alignment align = Qt::AlignLeft;
        if constexpr (requires { columns[i].centred; }) {
            align = columns[i].centred ? Qt::AlignHCenter : Qt::AlignLeft;
        }
        const int column = static_cast<int>(i);
        list->headerItem()->setTextAlignment(column, align | Qt::AlignVCenter);
        list->setColumnWidth(column, width * columns[i].widthPercent / 100);
    }
}
template <typename Column, size_t N>
void SetReportColumns(QTreeWidget* list, const Column (&columns)[N]) {
    SetReportColumns(list, columns, N);
}

} // namespace platform
