/*
 * Runs the secondary-devices window: it lists qualifying primaries from the engine's device table,
 * shows the details and secondaries of a single selected primary, and starts refresh and upgrade
 * jobs on the engine. While the window is open it takes the device notifications. Results of
 * secondaries passes are merged into the table, and their progress and end notices drive the
 * buttons and progress bar; main-pass notices are posted on to the main window. A per-slot
 * secondary state in the table tracks each primary from listed to selected, and every change to it
 * goes through the table's Write. Closing by any route hands the notifications back once.
 */
#include "secondary/windows/handle_slaves_dlg.h"

#include "config/address_text.h"
#include "secondary/secondary_rules.h"
#include "station/notice_reading.h"
#include "station/station_engine.h"
#include "ui/key_state.h"
#include "ui/message_box.h"

#include <algorithm>
#include <string>

namespace {

using ui::ControlKind;

// The middle block's top. Its labels sit 16, 36, 56 and 76 below it, and the progress bar 106
// below, at 220, just under the group boxes that end at 216.
constexpr int kMiddleTop = 114;
constexpr int kButtonsTop = 236;

// The four statics' template text is a placeholder, emptied as soon as the window opens.
constexpr ui::ControlTemplate kControls[] = {
    {ControlKind::ListView, kPrimaryListId, nullptr, ui::kSortHeader | ui::kGroup, 7, 7, 446, 103},
    {ControlKind::GroupBox, ui::kIdStatic, u"Primary Selected", 0, 7, kMiddleTop, 150, 102},
    {ControlKind::Label, ui::kIdStatic, u"Secondary Count:", 0, 13, kMiddleTop + 16, 62, 9},
    {ControlKind::Label, kSecondaryCountStatic, u"Static", 0, 77, kMiddleTop + 16, 76, 9},
    {ControlKind::Label, ui::kIdStatic, u"MAC Addr:", 0, 13, kMiddleTop + 36, 62, 9},
    {ControlKind::Label, kPrimaryMacStatic, u"Static", 0, 77, kMiddleTop + 36, 76, 9},
    {ControlKind::Label, ui::kIdStatic, u"IP Addr:", 0, 13, kMiddleTop + 56, 62, 9},
    {ControlKind::Label, kPrimaryIpStatic, u"Static", 0, 77, kMiddleTop + 56, 76, 9},
    {ControlKind::Label, ui::kIdStatic, u"Name:", 0, 13, kMiddleTop + 76, 62, 9},
    {ControlKind::Label, kPrimaryNameStatic, u"Static", 0, 77, kMiddleTop + 76, 76, 9},
    {ControlKind::GroupBox, ui::kIdStatic, u"Secondaries List", 0, 161, kMiddleTop, 292, 102},
    {ControlKind::ListView, kSecondaryListId, nullptr, ui::kSortHeader | ui::kGroup, 167,
     kMiddleTop + 12, 280, 84},
    {ControlKind::ProgressBar, kSecondariesProgress, nullptr, 0, 7, kMiddleTop + 106, 446, 10},
    {ControlKind::PushButton, kRefreshButton, u"Refresh", ui::kGroup, 7, kButtonsTop, 50, 14},
    {ControlKind::PushButton, kSelectAllButton, u"Select All", 0, 61, kButtonsTop, 50, 14},
    {ControlKind::PushButton, kClearSelectionsButton, u"Clear Selections", 0, 115, kButtonsTop, 64,
     14},
    {ControlKind::PushButton, kUpgradeSecondariesButton, u"Upgrade", 0, 183, kButtonsTop, 50, 14},
    {ControlKind::PushButton, kCancelButton, u"Cancel", 0, 403, kButtonsTop, 50, 14},
    {ControlKind::PushButton, kOkButton, u"OK", ui::kHidden, 349, kButtonsTop, 50, 14},
};
// 460 wide and 256 tall (236 + 20), enough for the 14-high button row at 236.
constexpr ui::DialogTemplate kTemplate =
    ui::MakeTemplate(kWindowCaption, 460, kButtonsTop + 20, kControls, ui::kDraggable);

} // namespace

CHandleSlavesDlg::CHandleSlavesDlg(const SecondariesLinks& links)
    : ui::Dialog(kTemplate), links_(links),
      window_([this](platform::Message& message) { HandleMessage(message); }),
      primaries_(List(kPrimaryListId), links.engine->Table()),
      secondaries_(List(kSecondaryListId), links.engine->Table(),
                   [this] { return FirstSelectedPrimary(); }) {}

CHandleSlavesDlg::~CHandleSlavesDlg() {
    // The guard in HandNotificationsBack makes this do nothing when OK, Cancel or destroy already
    // handed back.
    HandNotificationsBack();
}

void CHandleSlavesDlg::OnInitDialog() {
    for (int id :
         {kSecondaryCountStatic, kPrimaryMacStatic, kPrimaryIpStatic, kPrimaryNameStatic}) {
        SetItemText(id, u"");
    }
    SetProgressRange(kSecondariesProgress, 0, 100);
    SetProgressPosition(kSecondariesProgress, 0);
    // Notifications are routed here before the first fill hands over the refresh job, so its
    // notices arrive at this window.
    platform::SetNotifyWindow(window_.handle());
    primaries_.SetUpColumns();
    secondaries_.SetUpColumns();
    // Kept disabled until the refresh job's end notice enables it in HandleMessage.
    EnableItem(kPrimaryListId, false);
    FillPrimaryList(FillMode::Start);
    ShowSelectedPrimary();
    EnableItem(kUpgradeSecondariesButton, !primaries_.SelectedSlots().empty());
}

void CHandleSlavesDlg::OnCommand(int id, ui::Notify code) {
    if (code != ui::Notify::Clicked) {
        return;
    }
    switch (id) {
    case kRefreshButton:
        Refresh();
        break;
    case kSelectAllButton:
        SelectAll();
        break;
    case kClearSelectionsButton:
        ClearSelections();
        break;
    case kUpgradeSecondariesButton:
        Upgrade();
        break;
    default:
        // Other ids, such as OK and Cancel, go to the base dialog.
        ui::Dialog::OnCommand(id, code);
        break;
    }
}

void CHandleSlavesDlg::OnListNotice(int id, const ui::ListNotice& notice) {
    if (notice.event == ui::ListEvent::HeaderClicked) {
        if (id == kPrimaryListId) {
            primaries_.SortByColumn(notice.column);
        } else if (id == kSecondaryListId) {
            secondaries_.SortByColumn(notice.column);
        }
        return;
    }
    if (notice.event != ui::ListEvent::SelectionChanged) {
        return;
    }
    if (id == kPrimaryListId) {
        PrimarySelectionChanged();
    } else if (id == kSecondaryListId && secondaries_.list().AnySelected()) {
        // The secondaries list is for viewing only: whatever gets selected is deselected.
        secondaries_.list().ClearSelection();
    }
}

void CHandleSlavesDlg::OnOK() {
    HandNotificationsBack();
    EndDialog(ui::kIdOk);
}

void CHandleSlavesDlg::OnCancel() {
    HandNotificationsBack();
    EndDialog(ui::kIdCancel);
}

void CHandleSlavesDlg::OnDestroy() {
    HandNotificationsBack();
}

// The main window's passes may still be running, and their results and end notices must
// reach it (or a unit stays Untested, or its button stays "Abort ..." for good): the
// notifications go back to it first, posts still on their way to this window's handle
// follow them there, and what is already queued here is handled now (codes 2 to 4 are
// passed on), while the window's widgets are still there.
void CHandleSlavesDlg::HandNotificationsBack() {
    if (handedBack_) {
        return;
    }
    handedBack_ = true;
    platform::SetNotifyWindow(links_.mainWindow);
    platform::RedirectWindow(window_.handle(), links_.mainWindow);
    window_.DeliverPending();
}

void CHandleSlavesDlg::SetSecondaryState(int slot, uint8_t state) {
    // No range check here: callers pass only slots they have checked against kDeviceTableSlots.
    links_.engine->table().Write(
        [&](DeviceTable& table) { table.slots[slot].secondaryState = state; });
}

void CHandleSlavesDlg::FillPrimaryList(FillMode mode) {
    // Rows are rebuilt from scratch; slot numbers are gathered under the table write, and the rows
    // are appended only after it returns.
    primaries_.Clear();
    std::vector<int> listed;
    links_.engine->table().Write([&](DeviceTable& table) {
        const int count = std::clamp(table.count, 0, kDeviceTableSlots);
        for (int slot = 0; slot < count; ++slot) {
            DeviceEntry& entry = table.slots[slot];
            if (QualifiesAsPrimary(entry)) {
                if (mode == FillMode::Start) {
                    // Start resets every qualifying entry to Present; Plain keeps the state the
                    // last pass left.
                    entry.secondaryState = kSecondaryPresent;
                }
                listed.push_back(slot);
            } else {
                // Entries that do not qualify are marked Invalid in either mode, which keeps
                // UpdatePrimaryRow from touching them.
                entry.secondaryState = kSecondaryInvalid;
            }
        }
    });
    for (int slot : listed) {
        primaries_.AppendRow(slot);
    }
    // With nothing listed, no refresh job starts and the buttons are left as they were.
    if (mode == FillMode::Start && !listed.empty()) {
        // Everything stays disabled until the refresh job's end notice.
        SetCommandsEnabled(false, false);
        SetProgressPosition(kSecondariesProgress, 0);
        links_.engine->HandJob(kJobSecondariesRefresh);
    }
}

void CHandleSlavesDlg::UpdatePrimaryRow(int slot) {
    // Entries below Present were not listed and have no row to update.
    if (slot >= 0 && slot < Table().count &&
        Table().slots[slot].secondaryState >= kSecondaryPresent) {
        primaries_.UpdateRow(slot);
    }
}

int CHandleSlavesDlg::FirstSelectedPrimary() const {
    const std::vector<int> slots = primaries_.SelectedSlots();
    // kNoSlot when nothing is selected, which the secondaries list receives through its callback.
    return slots.empty() ? kNoSlot : slots.front();
}

void CHandleSlavesDlg::ShowSelectedPrimary() {
    const std::vector<int> slots = primaries_.SelectedSlots();
    // Details show only when exactly one primary is selected; none or several clear them and the
    // secondaries list.
    if (slots.size() != 1 || slots.front() < 0 || slots.front() >= kDeviceTableSlots) {
        for (int id :
             {kSecondaryCountStatic, kPrimaryMacStatic, kPrimaryIpStatic, kPrimaryNameStatic}) {
            SetItemText(id, u"");
        }
        secondaries_.Clear();
        return;
    }
    const DeviceEntry& entry = Table().slots[slots.front()];
    char16_t mac[kMacTextUnits];
    MacToText(entry.macAddress, mac);
    char16_t ip[kIpTextUnits];
    IpToText(entry.ipAddress, ip);
    SetItemText(kPrimaryMacStatic, mac);
    SetItemText(kPrimaryIpStatic, ip);
    const char16_t* name = entry.deviceName;
    // The name is cut at the first zero unit, or at kEntryNameUnits.
    SetItemText(kPrimaryNameStatic,
                std::u16string(name, std::find(name, name + kEntryNameUnits, u'\0')));
    SetItemText(kSecondaryCountStatic, std::to_string(entry.secondaryCount).c_str());
    secondaries_.Show(slots.front());
}

void CHandleSlavesDlg::PrimarySelectionChanged() {
    // Upgrade is enabled whenever any primary is selected, even when the details are cleared
    // because several are.
    EnableItem(kUpgradeSecondariesButton, !primaries_.SelectedSlots().empty());
    ShowSelectedPrimary();
}

void CHandleSlavesDlg::SetCommandsEnabled(bool upgrade, bool others) {
    EnableItem(kUpgradeSecondariesButton, upgrade);
    for (int id : {kRefreshButton, kSelectAllButton, kClearSelectionsButton}) {
        EnableItem(id, others);
    }
}

void CHandleSlavesDlg::Refresh() {
    // Disabled again as at opening; the refresh job's end notice enables it.
    EnableItem(kPrimaryListId, false);
    FillPrimaryList(FillMode::Start);
    ShowSelectedPrimary();
}

void CHandleSlavesDlg::SelectAll() {
    ui::ListView list = primaries_.list();
    for (int row = 0, rows = list.Count(); row < rows; ++row) {
        const int slot = primaries_.SlotOfRow(row);
        if (slot >= 0 && slot < kDeviceTableSlots) {
            // Every listed row is marked Tested before the whole list is selected.
            SetSecondaryState(slot, kSecondaryTested);
            primaries_.UpdateRow(slot);
        }
    }
    list.SelectAll();
}

void CHandleSlavesDlg::ClearSelections() {
    ui::ListView list = primaries_.list();
    for (int row : list.SelectedRows()) {
        const int slot = primaries_.SlotOfRow(row);
        // Deselected rows go back to Present, the state a fresh refresh gives.
        list.Select(row, false);
        if (slot >= 0 && slot < kDeviceTableSlots) {
            SetSecondaryState(slot, kSecondaryPresent);
            primaries_.UpdateRow(slot);
        }
    }
}

void CHandleSlavesDlg::Upgrade() {
    std::vector<int> selected = primaries_.SelectedSlots();
    // Slots outside the table are dropped before any check, so a selection with only such slots
    // counts as none.
    std::erase_if(selected, [](int slot) { return slot < 0 || slot >= kDeviceTableSlots; });
    if (selected.empty()) {
        ui::MessageBox(this, kNoSelectionText, kNoSelectionCaption,
                       ui::kMbOk | ui::kMbIconExclamation);
        return;
    }
    // A bootloader upgrade needs the window's extended mode and Control held at the moment of the
    // click.
    const bool bootloader = links_.extendedMode && ui::IsControlDown();
    // Each selected primary is checked before asking; the first one without its package stops the
    // upgrade with a message.
    for (int slot : selected) {
        const DeviceEntry& entry = Table().slots[slot];
        if (!HasValidPackage(entry, bootloader)) {
            ui::MessageBox(this, MissingPackageMessage(entry, bootloader), kMissingPackageCaption,
                           ui::kMbOk | ui::kMbIconError);
            return;
        }
    }
    if (ui::MessageBox(this, UpgradeQuestion(bootloader), kUpgradeCaption, ui::kMbYesNo) !=
        ui::MessageBoxResult::Yes) {
        return;
    }
    ui::ListView list = primaries_.list();
    for (int row = 0, rows = list.Count(); row < rows; ++row) {
        const int slot = primaries_.SlotOfRow(row);
        if (slot < 0 || slot >= kDeviceTableSlots) {
            continue;
        }
        // Selected rows become Selected; a row selected in an earlier round but not now drops back
        // to Tested, so only this round's rows carry Selected.
        if (list.IsSelected(row)) {
            SetSecondaryState(slot, kSecondarySelected);
        } else if (Table().slots[slot].secondaryState == kSecondarySelected) {
            SetSecondaryState(slot, kSecondaryTested);
        }
        primaries_.UpdateRow(slot);
    }
    // Only now, after Yes: a No leaves the flag as the main window's last pass left it.
    links_.engine->context().bootloaderFlag.store(bootloader ? 1 : 0);
    SetCommandsEnabled(false, false);
    // Progress restarts at 0; the buttons stay disabled until the job's end notice.
    SetProgressPosition(kSecondariesProgress, 0);
    // The optional hook runs just before the job is handed to the engine.
    if (links_.beforeUpgrade) {
        links_.beforeUpgrade();
    }
    links_.engine->HandJob(kJobSecondariesUpgrade);
}

void CHandleSlavesDlg::HandleMessage(platform::Message& message) {
    if (message.id != platform::WM_DEVICE_NOTIFY) {
        return; // a record that came with it is freed with the message
    }
    const auto code = static_cast<uint32_t>(message.wParam);
    const NoticeReading notice = ReadNotice(code, message.lParam);
    if (notice.from == NoticeFrom::MainPass) {
        // The main window's passes may still be running: their results and end notices
        // are the main window's, or its button would wait on "Abort ..." for good.
        platform::PostWindowMessage(links_.mainWindow, std::move(message));
        return;
    }
    if (notice.from != NoticeFrom::SecondariesPass) {
        return; // discovery and group information among them: freed unread
    }
    if (notice.carriesRecord) {
        const DeviceEntry* record = message.record.Get<DeviceEntry>();
        // A notice without its record is dropped.
        if (record == nullptr) {
            return;
        }
        // The engine merges the record into the table and returns its slot or kNoSlot; a real
        // slot's row is then refreshed.
        const int slot = links_.engine->Merge(code, *record, kDeviceTableSlots);
        if (slot != kNoSlot) {
            UpdatePrimaryRow(slot);
        }
        return;
    }
    // A non-negative percent marks a progress notice, which is handled before the end checks.
    if (notice.percent >= 0) {
        SetProgressPosition(kSecondariesProgress, notice.percent);
    } else if (notice.ended && notice.jobs == kJobSecondariesRefresh) {
        // After a refresh, Upgrade stays disabled until a primary selection enables it; the other
        // buttons and the list come back.
        SetCommandsEnabled(false, true);
        SetProgressPosition(kSecondariesProgress, 100);
        EnableItem(kPrimaryListId, true);
    } else if (notice.ended) {
        // Rebuilt first: dropping the rows is a selection change here, which must not
        // take back the "Upgrade" enabled for the next round.
        FillPrimaryList(FillMode::Plain);
        SetCommandsEnabled(true, true);
        SetProgressPosition(kSecondariesProgress, 100);
    }
}

// A read-only view of the engine's device table, used for checks made outside a Write.
const DeviceTable& CHandleSlavesDlg::Table() const {
    return links_.engine->Table();
}
