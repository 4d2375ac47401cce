// Ravelin.exe: the Win32 backend, then the application object, which runs the main window
// and returns once it has closed.
#include "app/windows/ravelin_app.h"
#include "program/main_window_runner.h"
#include "station/station_engine.h"
#include "ui/win32/win32_backend.h"
#include "ui/win32/win32_headers.h"

#include <cstdio>
#include <cstdlib>
#include <shellapi.h>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    ui::Win32Backend backend;
    std::vector<std::u16string> arguments;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            arguments.emplace_back(reinterpret_cast<const char16_t*>(words[i]));
        }
        LocalFree(words);
    }
    {
        CRavelinApp app;
        app.InitInstance(arguments, RunMainWindow);
    }
    // A worker that did not stop in time may still be inside a pass: end the process
    // without running destructors under it.
    if (StationThreadsOutlived()) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
