/*
 * Wraps notice codes and records into WM_DEVICE_NOTIFY messages posted to the notify window, and
 * routes a received record to the table merge its code names.
 */
#include "fleet/device_notices.h"

#include "platform/window_message.h"

#include <utility>

bool PostNotice(uint32_t code, intptr_t value) {
    platform::Message message;
    message.id = platform::WM_DEVICE_NOTIFY;
    message.wParam = code;
    message.lParam = value;
    return platform::PostWindowMessage(platform::GetNotifyWindow(), std::move(message));
}

bool PostRecord(uint32_t code, std::unique_ptr<DeviceEntry> record) {
    platform::Message message;
    message.id = platform::WM_DEVICE_NOTIFY;
    message.wParam = code;
    // The record's ownership moves into the message payload, so the caller's pointer is left
    // empty.
    message.record = platform::Payload::Of(std::move(record));
    return platform::PostWindowMessage(platform::GetNotifyWindow(), std::move(message));
}

int MergeNotice(DeviceTable& table, uint32_t code, const DeviceEntry& record, int maxListSize) {
    switch (code) {
    case kNotifyDiscovery:
        return MergeDiscoveryRecord(table, record, maxListSize);
    case kNotifyGroupInfo:
        return MergeGroupInfoRecord(table, record);
    case kNotifyUnitResult:
        return MergeResultRecord(table, record);
    case kNotifySecondaries:
        return MergeSecondariesRecord(table, record);
    case kNotifySecondaryState:
        return MergeSecondaryStateRecord(table, record);
    // The end and progress codes (3, 4, 7 and 8) have no merge and land here, as does any unknown
    // code.
    default:
        return kNoSlot;
    }
}
