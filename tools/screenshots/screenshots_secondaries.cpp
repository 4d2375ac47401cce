// The secondary-devices window for the screenshots (its control ids are its own, apart
// from the main window's).
#include "config/config_items.h"
#include "fleet/device_table.h"
#include "platform/window_message.h"
#include "secondary/windows/handle_slaves_dlg.h"
#include "station/station_engine.h"
#include "tools/screenshots/screenshots.h"
#include "ui/testing/driver.h"

#include <memory>
#include <string>

// The secondary-devices window over the sample fleet, two primaries with their
// secondaries read, the first one selected. No thread runs: the window's refresh is
// handed to nobody.
bool SaveSecondariesWindow(const std::string& folder) {
    StationEngine engine(TheThreadContext(), TheConfig());
    DeviceTable& table = engine.Entries();
    SampleFleet(table);
    for (int slot : {0, 5}) {
        DeviceEntry& e = table.slots[slot];
        e.selection = kShownSelected;
        e.map = 1;
        e.secondaryCount = 3;
        std::u16string(u"tevpack-2.4.bin").copy(e.packFilename, 15);
        for (int k = 0; k < 3; ++k) {
            SecondaryEntry& secondary = e.secondaries[k];
            secondary.id = 0x1A0100u * static_cast<uint32_t>(slot + 1) + static_cast<uint32_t>(k);
            const std::u16string name = u"outlet-bank-" + std::u16string(1, char16_t(u'1' + k));
            name.copy(secondary.name, name.size());
        }
    }
    SecondariesLinks links;
    links.engine = &engine;
    CHandleSlavesDlg window(links);
    if (!window.Create()) {
        return false;
    }
    // The refresh's results and its end, as the upgrader thread posts them.
    const auto post = [&](uintptr_t code, intptr_t value, std::unique_ptr<DeviceEntry> record) {
        platform::Message message;
        message.id = platform::WM_DEVICE_NOTIFY;
        message.wParam = code;
        message.lParam = value;
        if (record) {
            message.record = platform::Payload::Of(std::move(record));
        }
        platform::PostWindowMessage(window.handle(), std::move(message));
    };
    for (int slot : {0, 5}) {
        auto record = std::make_unique<DeviceEntry>(table.slots[slot]);
        record->secondaryState = kSecondaryTested;
        post(5, 0, std::move(record));
    }
    post(7, 200, nullptr);
    ui::test::ProcessEvents(50);
    window.List(kPrimaryListId).Select(0, true);
    return SaveDialog(window, folder, "secondary-devices.png");
}
