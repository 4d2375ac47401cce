/*
 * Hands RunMainWindow to the app's InitInstance. RunMainWindow starts sockets, builds the station
 * engine and the main dialog, wires up the configure and secondaries commands, and runs the dialog
 * modally while the instance checker points at it. Nested scopes destroy the dialog and the engine
 * before socket cleanup, and the app before the exit check.
 */
#include "program/main_window_runner.h"

#include "app/windows/ravelin_app.h"
#include "app/windows/ravelin_dlg.h"
#include "config/config_items.h"
#include "config/windows/configure_command.h"
#include "platform/socket.h"
#include "secondary/windows/secondaries_command.h"
#include "station/station_engine.h"
#include "ui/message_box.h"

#include <cstdio>
#include <cstdlib>

void RunMainWindow(CRavelinApp& app) {
    if (platform::SocketsStartup(1, 1) != 0) {
        ui::MessageBox(nullptr, "Windows sockets initialization failed.", "");
        return;
    }
    {
        StationEngine engine(TheThreadContext(), TheConfig());
        CRavelinDlg window(engine, app.extendedMode());
        ConfigureEnvironment environment;
        environment.extendedMode = app.extendedMode();
        environment.programDirectory = app.programDirectory();
        environment.temporaryDirectory = app.temporaryDirectory();
        window.SetConfigureRunner([environment](const ui::Dialog* owner) {
            return RunConfigureCommand(owner, environment);
        });
        // The lambda captures by reference, so it is valid only while this block's engine and
        // window live.
        window.SetSecondariesRunner([&](const ui::Dialog* owner, DeviceListView& list) {
            SecondariesLinks links;
            links.engine = &engine;
            links.extendedMode = app.extendedMode();
            links.mainWindow = window.handle();
            links.beforeUpgrade = [&engine] { engine.UseConfiguredPassSettings(); };
            RunSecondariesCommand(owner, list, links);
        });
        app.instanceChecker().SetMainWindow(&window);
        window.DoModal();
        // The instance checker is cleared before the window is destroyed at the end of the block.
        app.instanceChecker().SetMainWindow(nullptr);
    }
    platform::SocketsCleanup();
}

int RunProgram(const std::vector<std::u16string>& arguments) {
    {
        CRavelinApp app;
        app.InitInstance(arguments, RunMainWindow);
    }
    // A worker that did not stop in time may still be inside a pass: end the process
    // without running destructors under it.
    if (StationThreadsOutlived()) {
        // _Exit does not flush stdio, so buffered output is flushed first.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
