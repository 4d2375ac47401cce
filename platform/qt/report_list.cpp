/*
 * Applies the shared report-list styling to a QTreeWidget: whole-row selection, no tree
 * decoration, fixed columns, and a GridDelegate owned by the list. With a callback, changes of the
 * header's sort indicator are forwarded to it unless `*quiet` is set.
 */
#include "platform/qt/report_list.h"

#include "platform/qt/grid_delegate.h"

#include <utility>

namespace platform {

void StyleReportList(QTreeWidget* list, ReportSelection selection,
                     std::function<void(int column)> onHeaderClick, const bool* quiet) {
    list->setSelectionMode(selection == ReportSelection::Single
                               ? QAbstractItemView::SingleSelection
                               : QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSortingEnabled(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    // An empty std::function converts to false, so the headers are clickable only when a callback
    // was passed.
    list->header()->setSectionsClickable(static_cast<bool>(onHeaderClick));
    list->setItemDelegate(new GridDelegate(list));
    if (onHeaderClick) {
        QObject::connect(list->header(), &QHeaderView::sortIndicatorChanged, list,
                         [quiet, click = std::move(onHeaderClick)](int column, Qt::SortOrder) {
                             if (!(quiet && *quiet)) {
                                 click(column);
                             }
                         });
    }
}

} // namespace platform
