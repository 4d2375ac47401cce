// The commands that hand work to the upgrader thread, and the secondary-devices window.
#include "app/windows/ravelin_dlg.h"
#include "config/config_items.h"
#include "fleet/device_table.h"
#include "secondary/secondary_rules.h"
#include "station/station_engine.h"
#include "ui/key_state.h"
#include "ui/message_box.h"

namespace {

// True only when the user answers Yes; any other result of the Yes/No box, including closing it,
// counts as No.
bool Confirm(const ui::Dialog* owner, const char* text, const char* caption) {
    return ui::MessageBox(owner, text, caption, ui::kMbYesNo) == ui::MessageBoxResult::Yes;
}

} // namespace

void CRavelinDlg::OnTestConnections() {
    // While a test pass runs, the same button aborts it: the abort job is handed only on Yes, and
    // testRunning_ stays set until the pass's end notice clears it through FinishPass.
    if (testRunning_) {
        if (Confirm(this, "Are you sure you want to abort the test connection operation?",
                    "Abort Test")) {
            engine_.HandJob(kJobAbort);
        }
        return;
    }
    // The selections are marked while the table's write lock is held, so the upgrader thread never
    // sees them half written; the lambda's 0 is only Write's return value.
    engine_.table().Write([this](DeviceTable&) {
        view_.MarkSelections();
        return 0;
    });
    SetItemText(kTestButton, u"Abort Test");
    // testRunning_ is set only when HandJob accepts the job.
    if (engine_.HandJob(kJobTestPass)) {
        testRunning_ = true;
    }
    rule_.Apply();
}

void CRavelinDlg::OnUpgrade() {
    if (upgradeRunning_) {
        if (Confirm(this, "Are you sure you want to abort the upgrade operation?",
                    "Abort Upgrade")) {
            engine_.HandJob(kJobAbort);
        }
        return;
    }
    const char* question =
        "Are you sure you want to upgrade the Firmware for all the PDUs in the list?";
    // The bootloader flag is cleared on every attempt, so a refused or declined upgrade leaves it
    // at 0; it becomes 1 only after the question is answered Yes.
    context_->bootloaderFlag.store(0);
    bool bootloader = false;
    // A bootloader upgrade needs extended mode and Ctrl held at the moment the command arrives.
    if (extendedMode_ && ui::IsControlDown()) {
        bootloader = true;
        question = "Are you sure you want to upgrade the Bootloader for all the PDUs in the list?";
    }
    // A pass without a place to fetch the package from would only fail on every unit:
    // it is refused before the question, and nothing is sent.
    PassSettings settings{};
    std::string error;
    // Prepare fills settings from the configuration, with the served URL when the station serves
    // the package; on failure nothing reaches the upgrader.
    if (!packageServer_.Prepare(engine_.config(), settings, error)) {
        ui::MessageBox(this, ("Cannot serve the package: " + error).c_str(), "Upgrade",
                       ui::kMbOk | ui::kMbIconError);
        return;
    }
    const std::u16string missing = MissingPackageLocation(settings, bootloader);
    if (!missing.empty()) {
        ui::MessageBox(this, missing, u"Upgrade", ui::kMbOk | ui::kMbIconError);
        return;
    }
    if (!Confirm(this, question, "Upgrade")) {
        return;
    }
    if (bootloader) {
        context_->bootloaderFlag.store(1);
    }
    engine_.table().Write([this](DeviceTable&) {
        view_.MarkSelections();
        return 0;
    });
    // The pass settings are published before the job is handed, so the upgrader reads this pass's
    // settings and not the previous ones.
    engine_.settings().Set(settings);
    SetItemText(kUpgradeButton, u"Abort Upgrade");
    if (engine_.HandJob(kJobUpgradePass)) {
        upgradeRunning_ = true;
    }
    rule_.Apply();
}

// running is taken by reference so the one helper clears whichever flag belongs to the pass that
// ended.
void CRavelinDlg::FinishPass(int buttonId, const char* caption, bool& running) {
    running = false;
    SetItemText(buttonId, caption);
    EnableItem(buttonId, false); // back with the next change of the selection
}

void CRavelinDlg::OnSecondaries() {
    if (secondaries_) {
        // When a secondary-devices handler is set it takes over, and notifications are pointed
        // back at this window afterwards so the main window keeps receiving them.
        secondaries_(this, view_);
        platform::SetNotifyWindow(notify_.handle());
        return;
    }
    bool open = false;
    const ui::ListView list = view_.list();
    if (list.AnySelected()) {
        // Each listed row's selection is written to its slot under the lock, rows whose slot falls
        // outside the table are skipped, and the qualifying primaries are counted on the same
        // locked table.
        const int qualifying = engine_.table().Write([this, &list](DeviceTable& table) {
            for (int row = 0, rows = list.Count(); row < rows; ++row) {
                const int slot = view_.SlotOfRow(row);
                if (slot >= 0 && slot < kDeviceTableSlots) {
                    table.slots[slot].selection = list.IsSelected(row) ? kShownSelected : kShown;
                }
            }
            return CountQualifyingPrimaries(table);
        });
        open = qualifying > 0;
    }
    // No selection at all, or a selection with no qualifying primary, ends here with the message.
    if (!open) {
        ui::MessageBox(this, "No appropriate workable selections were made, please try again!",
                       "Secondary PDUs", ui::kMbIconExclamation);
        return;
    }
    // Something qualifies, but no secondary-devices window was given to open.
}
