// The WM_DEVICE_NOTIFY notices of the station: the codes the listener and the upgrader
// thread post to NotifyWindow, posting them, and merging a posted record into the table.
// Front ends read a notice through ReadNotice (station/) and merge through MergeNotice,
// so no window switches over the codes.
#pragma once

#include "fleet/device_table.h"

#include <cstdint>
#include <memory>

enum NotifyCode : uint32_t {
    kNotifyDiscovery = 0,         // a unit's discovery reply (listener)
    kNotifyGroupInfo = 1,         // a unit's group information (listener)
    kNotifyUnitResult = 2,        // a test or upgrade result record
    kNotifyTestEnded = 3,         // 200: the test pass has ended
    kNotifyProgress = 4,          // test and upgrade progress; 200: the upgrade pass has ended
    kNotifySecondaries = 5,       // a primary with its secondaries filled
    kNotifySecondaryState = 6,    // a primary after the secondaries upgrade
    kNotifyRefreshProgress = 7,   // 200: the secondaries refresh has ended
    kNotifySecondaryProgress = 8, // 200: the secondaries upgrade has ended
};
inline constexpr intptr_t kPassEnded = 200;

// Both return whether the message was posted. A record that could not be posted (no
// NotifyWindow) is freed here.
bool PostNotice(uint32_t code, intptr_t value);
bool PostRecord(uint32_t code, std::unique_ptr<DeviceEntry> record);

// Merges a record posted with `code`: the slot it changed, or kNoSlot when the record did
// not qualify or the code carries no record. `maxListSize` bounds discovery merges.
int MergeNotice(DeviceTable& table, uint32_t code, const DeviceEntry& record, int maxListSize);
