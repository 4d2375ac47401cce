// The main window's opening sequence, in its fixed order.
#include "app/station_identity.h"
#include "app/windows/interface_choice.h"
#include "app/windows/ravelin_dlg.h"
#include "config/config_items.h"
#include "fleet/device_table.h"
#include "station/station_engine.h"
#include "ui/message_box.h"

#include <algorithm>
#include <cstring>

namespace {

void Fatal(const ui::Dialog* owner, const char* text, const char* caption) {
    ui::MessageBox(owner, text, caption);
}

} // namespace

void CRavelinDlg::OnInitDialog() {
    opened_ = true;
    // 1. The two window-menu items; the icons were set at construction.
    AppendSystemMenuItem(kAboutCommand, u"&About Korvana Firmware Upgrader...");
    AppendSystemMenuItem(kConfigureCommand, u"Configure");

    // 2. The table.
    engine_.ClearForSearch();

    // 3. Configuration: defaults, then whatever the store holds.
    SetConfigDefaults();
    LoadAllConfigItems();

    // 4. The station's network identity.
    EnsureStationIdentity(ModalInterfaceSelection(this));

    // 5. Broadcast ticked, both address fields empty, the range controls hidden.
    CheckItem(kBroadcastBox, true);
    SetItemText(kStartAddressEdit, u"");
    SetItemText(kEndAddressEdit, u"");
    LimitItemText(kStartAddressEdit, kAddressTextUnits);
    LimitItemText(kEndAddressEdit, kAddressTextUnits);
    OnBroadcast();

    // 6. This window receives the device notifications.
    platform::SetNotifyWindow(notify_.handle());

    // 7. Columns, and the three selection commands start disabled.
    view_.SetUpColumns();
    rule_.Apply();

    // 8. The station into the context.
    engine_.ApplyConfiguration();
    ApplyVersionReferences();

    // 9. Both filter groups at Show All.
    filters_.StatusShowAll();
    filters_.VersionsShowAll();

    // 10. Captions of the two pass buttons.
    testRunning_ = false;
    upgradeRunning_ = false;
    SetItemText(kTestButton, u"Test Connection");
    SetItemText(kUpgradeButton, u"Upgrade");

    // 11. Progress bar.
    SetProgressRange(kProgressBar, 0, 100);
    SetProgressPosition(kProgressBar, 0);

    // 12 to 16.
    StartEventsAndThreads();
}

void CRavelinDlg::StartEventsAndThreads() {
    struct Failure {
        StartStep step;
        const char* text;
        const char* caption;
    };
    static constexpr Failure kFailures[] = {
        {StartStep::ListenEvent, "Fatal error in creating broadlisten event", "RavelinDlg"},
        {StartStep::UpdaterEvent, "Fatal error in creating upgrader event", "RavelinDlg"},
        {StartStep::Sockets, "Fatal error in WSAStartup", "RavelinDlg"},
        {StartStep::Listener, "Unable to start connect thread for Broadcast", "CRavelinDlg"},
        {StartStep::Upgrader, "Unable to start Upgrader thread", "CRavelinDlg"},
    };
    engine_.Start([this](StartStep step) {
        for (const Failure& failure : kFailures) {
            if (failure.step == step) {
                Fatal(this, failure.text, failure.caption);
            }
        }
    });
}

void CRavelinDlg::ApplyVersionReferences() {
    const ConfigValues& config = engine_.config();
    VersionReferences references{};
    std::memcpy(references.application, config.upgmcmversion, 4);
    std::memcpy(&references.kernel, config.upgkernversion, 3);
    std::memcpy(&references.filesys, config.upgfsysversion, 3);
    std::memcpy(&references.patch, config.upgpatchversion, 3);
    view_.SetVersionReferences(references);
}
