// The interface chooser of the start-up check: the interface-selection window, run
// modally over `owner`.
#pragma once

#include "app/station_identity.h"
#include "ui/dialog.h"

InterfaceChooser ModalInterfaceSelection(const ui::Dialog* owner);
