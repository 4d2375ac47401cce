// Ravelin.exe: the Win32 backend, then the program.
#include "program/main_window_runner.h"
#include "ui/win32/win32_backend.h"
#include "ui/win32/win32_headers.h"

#include <shellapi.h>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    ui::Win32Backend backend;
    std::vector<std::u16string> arguments;
    int count = 0;
    // A null result leaves the argument list empty, and the program runs without arguments.
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            // wchar_t is 16 bits on Windows, so the units are taken as UTF-16 unchanged.
            arguments.emplace_back(reinterpret_cast<const char16_t*>(words[i]));
        }
        // Every word has already been copied, so the array can be freed here.
        LocalFree(words);
    }
    return RunProgram(arguments);
}
