// The main window's list and search commands, the hidden group commands and the window
// menu.
#include "app/windows/about_dlg.h"
#include "app/windows/ravelin_dlg.h"
#include "config/address_text.h"
#include "config/config_items.h"
#include "fleet/device_table.h"
#include "protocol/broadcast.h"
#include "protocol/log.h"
#include "request/discover_client.h"
#include "station/station_engine.h"
#include "ui/list_view.h"
#include "ui/message_box.h"
#include "upgrade/passes.h"

#include <cstring>
#include <string>

namespace {

// The widest range Search accepts, counted as the last address minus the first.
constexpr uint32_t kMaxSearchSpan = 500;

uint32_t AddressNumber(const std::u16string& text) {
    uint8_t address[4] = {};
    TextToIp(text.c_str(), address);
    return uint32_t{address[0]} << 24 | uint32_t{address[1]} << 16 | uint32_t{address[2]} << 8 |
           address[3];
}

// Cuts the edit's text to kAddressTextUnits (63) units.
std::u16string FieldText(const ui::Dialog& dialog, int id) {
    return dialog.ItemText(id).substr(0, kAddressTextUnits);
}

void Say(const ui::Dialog* owner, const std::string& text, const char* caption = "") {
    ui::MessageBox(owner, text.c_str(), caption);
}

} // namespace

void CRavelinDlg::OnSearch() {
    // The list is emptied and ClearForSearch runs before the fields are checked, so a refused
    // search still leaves an empty list. Apply then disables the three commands unless a running
    // pass keeps its own button.
    view_.list().DeleteAll();
    engine_.ClearForSearch();
    rule_.Apply();

    const std::u16string start = FieldText(*this, kStartAddressEdit);
    const std::u16string end = FieldText(*this, kEndAddressEdit);
    // OnBroadcast sets kSearchByRange when the Broadcast box is unchecked; without it, both
    // address fields are ignored.
    const bool byRange = (context_->searchFlags.load() & kSearchByRange) != 0;
    if (byRange) {
        if (start.empty()) {
            Say(this, "Invalid NULL IP Address");
            return;
        }
        // The same conversion as the request's, so the check covers exactly the addresses
        // that would be sent.
        const uint32_t first = AddressNumber(start);
        const uint32_t last = AddressNumber(end);
        // An empty end address is allowed and skips both range checks; the request then carries
        // only the start.
        if (!end.empty() && last < first) {
            Say(this, "End IP Address is less than the starting IP Address");
            return;
        }
        if (!end.empty() && last - first > kMaxSearchSpan) {
            Say(this,
                "Search range is too large (" + std::to_string(last - first) +
                    "), narrow it down to 500 or less",
                "Search Parameter error");
            return;
        }
    }
    const uint8_t deviceType = PassFlagsByte(*context_);
    // Broadcast mode sends with no addresses at all.
    const bool sent = byRange ? BroadcastQryDiscover(deviceType, start.c_str(),
                                                     end.empty() ? nullptr : end.c_str())
                              : BroadcastQryDiscover(deviceType, nullptr, nullptr);
    if (!sent) {
        Say(this, "Failed BroadcastQryDiscover");
    }
}

void CRavelinDlg::OnBroadcast() {
    // Checking Broadcast hides the range controls and clears kSearchByRange; unchecking it shows
    // them and sets the flag, so the flag matches the visible controls after each click.
    const bool broadcast = IsItemChecked(kBroadcastBox);
    for (int id : {kRangeGroup, kStartLabel, kEndLabel, kStartAddressEdit, kEndAddressEdit}) {
        ShowItem(id, !broadcast);
    }
    if (broadcast) {
        // The atomic read-modify-write leaves the other searchFlags bits as they are.
        context_->searchFlags.fetch_and(~kSearchByRange);
    } else {
        context_->searchFlags.fetch_or(kSearchByRange);
    }
}

void CRavelinDlg::OnClearList() {
    // With an empty table nothing is asked and nothing happens.
    if (engine_.table().Table().count < 1) {
        return;
    }
    if (ui::MessageBox(this, "Are you sure you want to clear all the entries in the list?",
                       "Clear List", ui::kMbYesNo) != ui::MessageBoxResult::Yes) {
        return;
    }
    engine_.table().Write([](DeviceTable& table) {
        EmptyTableForClearList(table);
        return 0;
    });
    // The command buttons keep their state: deleting rows is no selection change.
    view_.list().DeleteAll();
}

void CRavelinDlg::OnSelectAll() {
    engine_.table().Write([this](DeviceTable& table) {
        ui::ListView list = view_.list();
        // Selects each row and marks its slot kShownSelected in the same pass; a row with no valid
        // slot is selected but marks nothing.
        for (int row = 0, rows = list.Count(); row < rows; ++row) {
            list.Select(row, true);
            const int slot = view_.SlotOfRow(row);
            if (slot >= 0 && slot < kDeviceTableSlots) {
                table.slots[slot].selection = kShownSelected;
            }
        }
        return 0;
    });
}

void CRavelinDlg::OnClearSelections() {
    engine_.table().Write([this](DeviceTable& table) {
        ui::ListView list = view_.list();
        // SelectedRows returns a vector gathered before any row is deselected, so deselecting
        // inside the loop does not change which rows it visits.
        for (int row : list.SelectedRows()) {
            list.Select(row, false);
            const int slot = view_.SlotOfRow(row);
            if (slot >= 0 && slot < kDeviceTableSlots) {
                table.slots[slot].selection = kShown;
            }
        }
        return 0;
    });
}

void CRavelinDlg::OnRefreshList() {
    // The hidden Refresh List button reruns the full filtered rebuild.
    view_.RefreshRow(-1);
}

namespace {

// The first selected row's entry and where a group request for it goes; null when no
// row is selected.
const DeviceEntry* GroupTarget(const DeviceListView& view, const DeviceTable& table,
                               const ThreadContext& context, uint8_t (&destination)[4]) {
    // Only the first selected row counts; any further selections are ignored.
    const std::vector<int> selected = view.list().SelectedRows();
    const int slot = selected.empty() ? -1 : view.SlotOfRow(selected.front());
    if (slot < 0 || slot >= kDeviceTableSlots) {
        return nullptr;
    }
    const DeviceEntry& entry = table.slots[slot];
    // In range mode the request goes straight to the unit's own address; in broadcast mode it goes
    // to 255.255.255.255.
    if (context.searchFlags.load() & kSearchByRange) {
        std::memcpy(destination, entry.ipAddress, 4);
    } else {
        std::memset(destination, 0xFF, 4);
    }
    return &entry;
}

} // namespace

void CRavelinDlg::OnGetGroupInfo() {
    uint8_t destination[4];
    const DeviceEntry* entry = GroupTarget(view_, engine_.table().Table(), *context_, destination);
    if (!entry) {
        Say(this, "Could not find a valid entry");
        return;
    }
    LogMessage(21, u"SendBroadcastGetGroupInfo()\n");
    // A negative return from the send is treated as failure; any other value is taken as sent.
    if (SendBroadcastGetGroupInfo(context_->broadcastPort, context_->stationIp, destination,
                                  entry->macAddress, context_->groupName,
                                  PassFlagsByte(*context_)) < 0) {
        Say(this, "Failed SendBroadcastGetGroupInfo");
    }
}

void CRavelinDlg::OnAssignGroup() {
    uint8_t destination[4];
    const DeviceEntry* entry = GroupTarget(view_, engine_.table().Table(), *context_, destination);
    if (!entry) {
        Say(this, "Could not find a valid entry");
        return;
    }
    // Unlike Get Group Info, this request also carries the unit's device name and the context's
    // group key.
    if (SendBroadcastSetGroupInfo(context_->broadcastPort, context_->stationIp, destination,
                                  entry->macAddress, context_->groupName, PassFlagsByte(*context_),
                                  entry->deviceName, context_->groupKey) < 0) {
        Say(this, "Failed SendBroadcastSetGroupInfo");
    }
}

void CRavelinDlg::OnSysCommand(uint32_t command) {
    switch (ui::SystemCommandOf(command)) {
    case kAboutCommand: {
        // The About box runs modally, so the switch continues only after it closes.
        CAboutDlg about;
        about.DoModal(this);
        break;
    }
    case kConfigureCommand:
        // The configuration dialog stores its items itself when the operator saves; the
        // context keeps the station values of this start. The version filter compares
        // with the saved package versions from the list's next refresh on.
        if (configure_ && configure_(this)) {
            // The references are reapplied only when the runner reports a save; a cancelled
            // configuration changes nothing here.
            ApplyVersionReferences();
        }
        break;
    default:
        break;
    }
}
