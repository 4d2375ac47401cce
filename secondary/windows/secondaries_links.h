// What the secondary-devices window is given by the main window.
#pragma once

#include "platform/window_message.h"

#include <functional>

class StationEngine;

struct SecondariesLinks {
    // The station engine: its device table (written only through table().Write, as the
    // upgrader thread takes copies under the same lock), its context (the bootloader
    // flag) and its job hand-over.
    StationEngine* engine = nullptr;
    // ExtendedMode, from the application object: enables the bootloader Upgrade.
    bool extendedMode = false;
    // The main window's handle. While this window is open it receives the test and
    // upgrade results and notices (codes 2 to 4) from here, and NotifyWindow goes back
    // to it when this window has closed.
    platform::WindowHandle mainWindow = platform::kNoWindow;
    // Called just before a secondaries upgrade is handed over (0x40), for example to put
    // the configured upgrade option into the upgrader's pass settings. May be empty.
    std::function<void()> beforeUpgrade;
};
