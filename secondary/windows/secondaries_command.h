// The main window's "Secondaries" command (button 1086): marks the list's rows into the
// table, counts the primaries that qualify, and opens the secondary-devices window
// modally, or says that nothing qualifies.
#pragma once

#include "secondary/windows/secondaries_links.h"
#include "ui/dialog.h"

class DeviceListView;

// `owner` is the main window; `list` its device list (control 1016). Returns whether the
// window was opened. When it has closed, NotifyWindow is links.mainWindow again.
bool RunSecondariesCommand(const ui::Dialog* owner, DeviceListView& list,
                           const SecondariesLinks& links);
