// A device table with primaries, the context, an updater event to watch, a plain receiver
// standing in for the main window, and scripted message boxes.
#pragma once

#include "config/config_items.h"
#include "platform/message_queue_window.h"
#include "platform/named_event.h"
#include "platform/utf8.h"
#include "secondary/secondary_rules.h"
#include "secondary/windows/secondaries_links.h"
#include "station/station_engine.h"
#include "ui/key_state.h"
#include "ui/list_view.h"
#include "ui/message_box.h"
#include "ui/testing/driver.h"
#include "upgrade/upgrader_thread.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace slavestest {

// Zeroes the whole field, then copies at most N - 1 code units, so the text always stays
// terminated.
template <size_t N> void Put(char16_t (&field)[N], const std::u16string& text) {
    std::memset(field, 0, sizeof field);
    text.copy(field, N - 1);
}

class SlavesFixture : public ::testing::Test {
  protected:
    // Starts each test from a reset shared thread context, creates the updater event, and sends
    // notifications to mainWindow, which also goes into links together with the engine.
    SlavesFixture() {
        ResetThreadContext(TheThreadContext());
        event = platform::CreateNamedEvent(kUpdaterEventName, false, false);
        platform::SetNotifyWindow(mainWindow.handle());
        links.engine = &engine;
        links.mainWindow = mainWindow.handle();
    }
    // Undoes the constructor and clears any key state override, then resets the shared context
    // again so the next test does not see this one's jobs.
    ~SlavesFixture() override {
        ui::SetKeyStateOverride(std::nullopt);
        platform::SetNotifyWindow(platform::kNoWindow);
        platform::CloseEvent(event);
        ResetThreadContext(TheThreadContext());
    }

    // A unit that qualifies: tested, selected, with secondaries and a firmware package.
    int AddPrimary(const std::u16string& name, uint8_t secondaries) {
        // Slots fill in call order from table->count; the first call takes slot 0, gets MAC last
        // byte 1 and IP 127.0.0.2.
        const int slot = table->count++;
        DeviceEntry& e = table->slots[slot];
        e = DeviceEntry{};
        const uint8_t mac[6] = {0x02, 0x52, 0x56, 0, 0, static_cast<uint8_t>(slot + 1)};
        std::memcpy(e.macAddress, mac, 6);
        const uint8_t ip[4] = {127, 0, 0, static_cast<uint8_t>(slot + 2)};
        std::memcpy(e.ipAddress, ip, 4);
        Put(e.deviceName, name);
        e.status = kStatusTested;
        e.selection = kShownSelected;
        e.secondaryCount = secondaries;
        e.map = 1;
        e.packKernelVersion = {2, 6, 1};
        Put(e.packFilename, u"tevpack-1.bin");
        return slot;
    }

    // A refresh result as the upgrader posts it: a copy of the entry with secondaries.
    std::unique_ptr<DeviceEntry> RefreshRecord(int slot, uint8_t count) const {
        auto record = std::make_unique<DeviceEntry>(table->slots[slot]);
        record->secondaryCount = count;
        record->secondaryState = count > 0 ? kSecondaryTested : kSecondaryPresent;
        // secondaryCount keeps the full count, but only up to kMaxSecondaries secondaries are
        // filled; slot 1 gets ids 0x201, 0x202 and so on, named secA, secB and so on.
        for (int k = 0; k < count && k < kMaxSecondaries; ++k) {
            record->secondaries[k].id =
                0x100u * static_cast<uint32_t>(slot + 1) + static_cast<uint32_t>(k) + 1;
            Put(record->secondaries[k].name, u"sec" + std::u16string(1, char16_t(u'A' + k)));
        }
        return record;
    }

    // Posts a device notice to whichever window currently receives notifications, with the code in
    // wParam and the record moved in, then processes events so its handler has already run when
    // this returns.
    static bool Post(uint32_t code, std::unique_ptr<DeviceEntry> record) {
        platform::Message message;
        message.id = platform::WM_DEVICE_NOTIFY;
        message.wParam = code;
        message.record = platform::Payload::Of(std::move(record));
        const bool posted =
            platform::PostWindowMessage(platform::GetNotifyWindow(), std::move(message));
        ui::test::ProcessEvents();
        return posted;
    }
    // Same as Post, but carries a plain value in lParam and no record.
    static bool PostValue(uint32_t code, intptr_t value) {
        platform::Message message;
        message.id = platform::WM_DEVICE_NOTIFY;
        message.wParam = code;
        message.lParam = value;
        const bool posted =
            platform::PostWindowMessage(platform::GetNotifyWindow(), std::move(message));
        ui::test::ProcessEvents();
        return posted;
    }

    // A zero-timeout wait, so this only polls the event's current state.
    bool Signalled() const {
        return platform::WaitForEvent(event, 0) == platform::WaitResult::Signaled;
    }
    static bool JobSet(uint8_t bit) { return JobFlagTest(TheThreadContext(), bit); }
    // Drops every job flag at once.
    static void ClearJobs() { TheThreadContext().jobFlags.store(0); }

    // Not started: the test plays the upgrader thread's part.
    StationEngine engine{TheThreadContext(), TheConfig()};
    // Points into the engine's own entries, so edits through `table` are what the engine and the
    // windows read.
    DeviceTable* table = &engine.Entries();
    platform::MessageQueueWindow mainWindow;
    platform::EventHandle event = nullptr;
    ui::ScriptedMessageBoxes boxes;
    SecondariesLinks links;
};

inline std::string U8(const std::u16string& text) {
    std::string utf8;
    platform::Utf16ToUtf8(text, &utf8);
    return utf8;
}

// The cell's UTF-16 text as UTF-8, so it can be compared with string literals.
inline std::string Cell(const ui::ListView& list, int row, int column) {
    return U8(list.Text(row, column));
}

// A column's texts, top to bottom.
inline std::vector<std::string> Column(const ui::ListView& list, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < list.Count(); ++row) {
        texts.push_back(Cell(list, row, column));
    }
    return texts;
}
using Texts = std::vector<std::string>;

} // namespace slavestest
