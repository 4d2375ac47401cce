// The commands that hand work to the upgrader thread, and the secondary-devices window.
#include "app/windows/ravelin_dlg.h"
#include "config/config_items.h"
#include "fleet/device_table.h"
#include "platform/qt/key_state.h"
#include "platform/qt/message_box.h"
#include "secondary/secondary_rules.h"
#include "station/station_engine.h"

#include <QPushButton>
#include <QTreeWidget>

namespace {

bool Confirm(QWidget* parent, const char* text, const char* caption) {
    return platform::MessageBox(parent, QString::fromLatin1(text), QString::fromLatin1(caption),
                                platform::kMbYesNo) == platform::MessageBoxResult::Yes;
}

} // namespace

void CRavelinDlg::OnTestConnections() {
    if (testRunning_) {
        if (Confirm(this, "Are you sure you want to abort the test connection operation?",
                    "Abort Test")) {
            engine_.HandJob(kJobAbort);
        }
        return;
    }
    engine_.table().Write([this](DeviceTable&) {
        view_.MarkSelections();
        return 0;
    });
    testButton_->setText(QStringLiteral("Abort Test"));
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
    context_->bootloaderFlag.store(0);
    bool bootloader = false;
    if (extendedMode_ && platform::IsControlDown()) {
        bootloader = true;
        question = "Are you sure you want to upgrade the Bootloader for all the PDUs in the list?";
    }
    // A pass without a place to fetch the package from would only fail on every unit:
    // it is refused before the question, and nothing is sent.
    PassSettings settings{};
    std::string error;
    if (!packageServer_.Prepare(engine_.config(), settings, error)) {
        platform::MessageBox(this, QString::fromStdString("Cannot serve the package: " + error),
                             "Upgrade", platform::kMbOk | platform::kMbIconError);
        return;
    }
    const std::u16string missing = MissingPackageLocation(settings, bootloader);
    if (!missing.empty()) {
        platform::MessageBox(this, QString::fromStdU16String(missing), "Upgrade",
                             platform::kMbOk | platform::kMbIconError);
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
    engine_.settings().Set(settings);
    upgradeButton_->setText(QStringLiteral("Abort Upgrade"));
    if (engine_.HandJob(kJobUpgradePass)) {
        upgradeRunning_ = true;
    }
    rule_.Apply();
}

void CRavelinDlg::FinishPass(QPushButton* button, const char* caption, bool& running) {
    running = false;
    button->setText(QString::fromLatin1(caption));
    button->setEnabled(false); // back with the next change of the selection
}

void CRavelinDlg::OnSecondaries() {
    if (secondaries_) {
        secondaries_(this, view_);
        platform::SetNotifyWindow(notify_.handle());
        return;
    }
    bool open = false;
    if (!list_->selectedItems().isEmpty()) {
        const int qualifying = engine_.table().Write([this](DeviceTable& table) {
            for (int i = 0; i < list_->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = list_->topLevelItem(i);
                const int slot = DeviceListView::SlotOfRow(row);
                if (slot >= 0 && slot < kDeviceTableSlots) {
                    table.slots[slot].selection = row->isSelected() ? kShownSelected : kShown;
                }
            }
            return CountQualifyingPrimaries(table);
        });
        open = qualifying > 0;
    }
    if (!open) {
        platform::MessageBox(
            this, QStringLiteral("No appropriate workable selections were made, please try again!"),
            QStringLiteral("Secondary PDUs"), platform::kMbIconExclamation);
        return;
    }
    // Something qualifies, but no secondary-devices window was given to open.
}
