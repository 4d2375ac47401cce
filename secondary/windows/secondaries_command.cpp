/*
 * Runs the main window's secondaries command. It copies the device list's row selections into the
 * table under its write lock, then opens the secondary-devices window modally when at least one
 * primary qualifies. Otherwise it shows the nothing-qualifies message, which also appears when no
 * row is selected.
 */
#include "secondary/windows/secondaries_command.h"

#include "app/windows/device_list_view.h"
#include "secondary/secondary_rules.h"
#include "secondary/windows/handle_slaves_dlg.h"
#include "station/station_engine.h"
#include "ui/message_box.h"

bool RunSecondariesCommand(const ui::Dialog* owner, DeviceListView& list,
                           const SecondariesLinks& links) {
    const ui::ListView rows = list.list();
    bool opened = false;
    if (rows.AnySelected()) {
        // Rows of entries not shown keep their mark.
        links.engine->table().Write([&](DeviceTable& table) {
            for (int row = 0, count = rows.Count(); row < count; ++row) {
                const int slot = list.SlotOfRow(row);
                if (slot >= 0 && slot < table.count) {
                    table.slots[slot].selection = rows.IsSelected(row) ? kShownSelected : kShown;
                }
            }
        });
        // The count reads the table only after the write above has returned.
        if (CountQualifyingPrimaries(links.engine->Table()) > 0) {
            {
                // The inner block destroys the window before NotifyWindow is set back to the main
                // window.
                CHandleSlavesDlg window(links);
                window.DoModal(owner);
            }
            // The secondary-devices window took the notifications over while it was open.
            platform::SetNotifyWindow(links.mainWindow);
            opened = true;
        }
    }
    if (!opened) {
        ui::MessageBox(owner, kNothingQualifiesText, kWindowCaption,
                       ui::kMbOk | ui::kMbIconExclamation);
    }
    return opened;
}
