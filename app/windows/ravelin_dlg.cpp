/*
 * Declares the main window's controls as three templates joined into one dialog, and dispatches
 * its commands through a table of member pointers. Construction wires the list view, filter boxes
 * and button rule to the engine's device table and context, and it clears the notify and
 * network-info windows. Clicks go to the command table first, then to the filter boxes, and only
 * then to the base dialog. List notices re-run the button rule or sort the rows. The destructor
 * stops the workers once, even for a window that never closed through a command.
 */
#include "app/windows/ravelin_dlg.h"

#include "listener/response_records.h"
#include "platform/window_message.h"
#include "station/station_engine.h"
#include "ui/list_view.h"

namespace {

using ui::ControlKind;

constexpr std::array<ui::ControlTemplate, 10> kSearchControls = {{
    {ControlKind::CheckBox, kBroadcastBox, u"Broadcast", ui::kGroup, 7, 6, 50, 10},
    {ControlKind::PushButton, kSearchButton, u"Search", ui::kDefaultButton | ui::kGroup, 7, 20, 48,
     14},
    {ControlKind::GroupBox, kRangeGroup, u"IP Address Range", 0, 62, 4, 146, 58},
    {ControlKind::Label, kStartLabel, u"Starting Address", 0, 68, 21, 58, 9},
    {ControlKind::Edit, kStartAddressEdit, nullptr, ui::kGroup, 128, 19, 74, 12},
    {ControlKind::Label, kEndLabel, u"Ending Address", 0, 68, 41, 58, 9},
    {ControlKind::Edit, kEndAddressEdit, nullptr, 0, 128, 39, 74, 12},
    // In the template but never shown; their commands stay wired.
    {ControlKind::PushButton, kRefreshListButton, u"Refresh List", ui::kHidden, 400, 6, 56, 14},
    {ControlKind::PushButton, kAssignGroupButton, u"Assign Group", ui::kHidden, 400, 22, 56, 14},
    {ControlKind::PushButton, kGetGroupInfoButton, u"Get Group Info", ui::kHidden, 400, 38, 56, 14},
}};

// kButtonsTop is 126 + 183 + 18 = 327, which leaves room between the list's bottom (309) and the
// buttons for the progress bar at 313 to 323.
constexpr int kListTop = 126;
constexpr int kButtonsTop = kListTop + 183 + 18;

constexpr std::array<ui::ControlTemplate, 10> kListControls = {{
    {ControlKind::ListView, kDeviceListId, nullptr, ui::kSortHeader | ui::kGroup, 7, kListTop, 514,
     183},
    {ControlKind::ProgressBar, kProgressBar, nullptr, 0, 7, kListTop + 187, 514, 10},
    {ControlKind::PushButton, kClearListButton, u"Clear List", ui::kGroup, 7, kButtonsTop, 50, 14},
    {ControlKind::PushButton, kSelectAllButton, u"Select All", 0, 60, kButtonsTop, 50, 14},
    {ControlKind::PushButton, kClearSelectionsButton, u"Clear Selections", 0, 113, kButtonsTop, 64,
     14},
    {ControlKind::PushButton, kTestButton, u"Test Connections", 0, 180, kButtonsTop, 64, 14},
    {ControlKind::PushButton, kUpgradeButton, u"Upgrade", 0, 247, kButtonsTop, 50, 14},
    {ControlKind::PushButton, kSecondariesButton, u"Secondaries", 0, 300, kButtonsTop, 56, 14},
    {ControlKind::PushButton, kExitButton, u"Exit", 0, 471, kButtonsTop, 50, 14},
    {ControlKind::PushButton, kCancelButton, u"Cancel", ui::kHidden, 400, 54, 56, 14},
}};

// FilterBoxControls(214, 4) places the 172-wide filter groups just right of the range group, which
// ends at 62 + 146 = 208.
constexpr auto kControls =
    ui::JoinControls(kSearchControls, FilterBoxControls(214, 4), kListControls);
constexpr ui::DialogTemplate kTemplate = ui::MakeTemplate(
    u"Korvana Firmware Upgrader", 528, kButtonsTop + 20, kControls, ui::kDraggable);

using Command = void (CRavelinDlg::*)();
struct CommandEntry {
    int id;
    Command command;
};
// Lookup is linear and stops at the first match; an id absent here falls through to the filter
// boxes.
constexpr CommandEntry kCommands[] = {
    {kSearchButton, &CRavelinDlg::OnSearch},
    {kBroadcastBox, &CRavelinDlg::OnBroadcast},
    {kClearListButton, &CRavelinDlg::OnClearList},
    {kSelectAllButton, &CRavelinDlg::OnSelectAll},
    {kClearSelectionsButton, &CRavelinDlg::OnClearSelections},
    {kTestButton, &CRavelinDlg::OnTestConnections},
    {kUpgradeButton, &CRavelinDlg::OnUpgrade},
    {kSecondariesButton, &CRavelinDlg::OnSecondaries},
    {kExitButton, &CRavelinDlg::OnExit},
    {kRefreshListButton, &CRavelinDlg::OnRefreshList},
    {kAssignGroupButton, &CRavelinDlg::OnAssignGroup},
    {kGetGroupInfoButton, &CRavelinDlg::OnGetGroupInfo},
};

} // namespace

CRavelinDlg::CRavelinDlg(StationEngine& engine, bool extendedMode)
    : ui::Dialog(kTemplate), extendedMode_(extendedMode), engine_(engine),
      context_(&engine.context()), view_(List(kDeviceListId), engine.Entries()),
      filters_(*this, view_), rule_(*this, kDeviceListId),
      notify_([this](platform::Message& message) { OnDeviceNotify(message); }) {
    ResetThreadContext(*context_);
    platform::SetNotifyWindow(platform::kNoWindow);
    SetNetInfoWindow(platform::kNoWindow);
    // For example, with testRunning_ set and nothing selected, Test Connections stays enabled
    // while Upgrade and Secondaries are disabled.
    rule_.SetKeepEnabled([this](int id) {
        return (id == kTestButton && testRunning_) || (id == kUpgradeButton && upgradeRunning_);
    });
}

CRavelinDlg::~CRavelinDlg() {
    // A window that goes without closing (a test's, or one whose opening never ran) still
    // leaves no thread behind it.
    ShutdownOnce();
    // The global notify target is cleared only if it still names this window's message window, so
    // any other registration is left alone.
    if (platform::GetNotifyWindow() == notify_.handle()) {
        platform::SetNotifyWindow(platform::kNoWindow);
    }
}

void CRavelinDlg::OnCommand(int id, ui::Notify code) {
    // Only clicks are handled; other notifications, such as edit changes, are dropped here without
    // reaching the base dialog.
    if (code != ui::Notify::Clicked) {
        return;
    }
    for (const CommandEntry& entry : kCommands) {
        if (entry.id == id) {
            (this->*entry.command)();
            return;
        }
    }
    // The base dialog sees only ids matched by neither the command table nor a filter box, such as
    // the Cancel id.
    if (!filters_.OnClicked(id)) {
        ui::Dialog::OnCommand(id, code);
    }
}

void CRavelinDlg::OnListNotice(int id, const ui::ListNotice& notice) {
    if (id != kDeviceListId) {
        return;
    }
    // All other list events are ignored.
    if (notice.event == ui::ListEvent::SelectionChanged) {
        rule_.Apply();
    } else if (notice.event == ui::ListEvent::HeaderClicked) {
        view_.SortByColumn(notice.column);
    }
}
