// The main window: the operator's console over the device table. It searches the
// network, lists the units with their filters, hands tests and upgrades to the upgrader
// thread and shows their progress, and shuts the worker threads down when it closes.
//
// Its code is spread over a few files: ravelin_dlg.cpp (the template, construction and
// the command table), ravelin_dlg_open.cpp (the opening sequence), ravelin_dlg_commands.cpp
// (the commands), ravelin_dlg_passes.cpp (tests, upgrades and secondaries),
// ravelin_dlg_notify.cpp (the device notifications) and ravelin_dlg_close.cpp (closing and
// ShutdownWorkers).
#pragma once

#include "app/windows/command_buttons.h"
#include "app/windows/device_list_view.h"
#include "app/windows/filter_boxes.h"
#include "app/windows/served_package.h"
#include "request/thread_context.h"
#include "ui/dialog.h"

#include <functional>
#include <memory>

class StationEngine;

// Control ids of the main window (besides the list, the filters and the three selection
// commands, which have theirs in their own headers).
enum RavelinDlgId : int {
    kSearchButton = 1019,
    kBroadcastBox = 1707,
    kRangeGroup = 1708,
    kStartLabel = 1705,
    kEndLabel = 1706,
    kStartAddressEdit = 1704,
    kEndAddressEdit = 1193,
    kProgressBar = 1021,
    kClearListButton = 1075,
    kSelectAllButton = 1101,
    kClearSelectionsButton = 1118,
    kExitButton = 1049,
    kRefreshListButton = 1085,
    kAssignGroupButton = 1069,
    kGetGroupInfoButton = 1079,
    kCancelButton = ui::kIdCancel,
};

// Window-menu command ids (the system menu on Windows).
inline constexpr uint32_t kAboutCommand = 16;
inline constexpr uint32_t kConfigureCommand = 32;

// The longest address text Search reads.
inline constexpr int kAddressTextUnits = 63;

class CRavelinDlg : public ui::Dialog {
  public:
    // Runs the configuration dialog modally over the window; true when the operator saved.
    using ConfigureRunner = std::function<bool(const ui::Dialog* owner)>;
    // Runs the whole Secondaries command (marks, count, the secondary-devices window or its
    // message) over the window's list.
    using SecondariesRunner = std::function<void(const ui::Dialog* owner, DeviceListView& list)>;

    // Construction: zeroes the engine's ThreadContext, clears NotifyWindow, sort state
    // column -1. The window drives `engine` (its table, threads and jobs) and outlives no
    // use of it.
    CRavelinDlg(StationEngine& engine, bool extendedMode);
    ~CRavelinDlg() override;

    // Commands.
    void OnSearch();
    void OnBroadcast();
    void OnClearList();
    void OnSelectAll();
    void OnClearSelections();
    void OnTestConnections();
    void OnUpgrade();
    void OnSecondaries();
    void OnExit();
    void OnRefreshList();
    void OnGetGroupInfo();
    void OnAssignGroup();
    void OnDeviceNotify(platform::Message& message);

    // The engine's shut-down (a running pass aborted), reported in the debug log.
    void ShutdownWorkers();

    // Hooks for windows built elsewhere. Without a configuration runner Configure shows
    // nothing; without a secondaries runner Secondaries marks and counts here and, as it
    // has no window to open, shows its message when nothing qualifies.
    void SetConfigureRunner(ConfigureRunner runner) { configure_ = std::move(runner); }
    void SetSecondariesRunner(SecondariesRunner runner) { secondaries_ = std::move(runner); }

    DeviceListView& listView() { return view_; }
    StationEngine& engine() { return engine_; }
    platform::WindowHandle handle() const { return notify_.handle(); }
    bool testRunning() const { return testRunning_; }
    bool upgradeRunning() const { return upgradeRunning_; }
    bool extendedMode() const { return extendedMode_; }
    // The station's own package server (running while the configuration has it serve).
    const StationPackageServer& packageServer() const { return packageServer_; }

  protected:
    // The opening sequence (configuration, station identity, list, context, events,
    // threads), in ravelin_dlg_open.cpp.
    void OnInitDialog() override;
    void OnCommand(int id, ui::Notify code) override;
    void OnListNotice(int id, const ui::ListNotice& notice) override;
    void OnSysCommand(uint32_t command) override;
    // The OK command is ignored; Enter reaches Search, the default button.
    void OnOK() override {}
    // Cancel, Esc and the close button all shut the workers down before the window goes.
    void OnCancel() override;

  private:
    // The version filter's reference versions, from the configuration's package versions.
    void ApplyVersionReferences();
    void StartEventsAndThreads();
    void FinishPass(int buttonId, const char* caption, bool& running);
    void ShutdownOnce();

    bool extendedMode_;
    bool testRunning_ = false;
    bool upgradeRunning_ = false;
    bool opened_ = false; // the opening ran, so there may be workers to stop
    bool shutDown_ = false;
    StationEngine& engine_;
    ThreadContext* context_;

    DeviceListView view_;
    FilterBoxes filters_;
    CommandButtonRule rule_;
    ui::MessageWindow notify_;
    ConfigureRunner configure_;
    SecondariesRunner secondaries_;
    StationPackageServer packageServer_;
};
