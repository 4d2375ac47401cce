// What the screenshot program's files share.
#pragma once

#include "fleet/device_table.h"
#include "ui/dialog.h"

#include <string>

// Shows `dialog` (made when it has no window yet) and writes it to folder/name.
bool SaveDialog(ui::Dialog& dialog, const std::string& folder, const char* name);
// Six sample units of every status.
void SampleFleet(DeviceTable& table);
bool SaveSecondariesWindow(const std::string& folder);
