// Ravelin: the application object runs the main window and returns once it has closed.
#include "app/windows/ravelin_app.h"
#include "platform/utf8.h"
#include "program/main_window_runner.h"
#include "station/station_engine.h"
#include "ui/qt/qt_backend.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    ui::QtBackend backend(argc, argv);
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(platform::Utf8ToUtf16(argv[i]));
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
