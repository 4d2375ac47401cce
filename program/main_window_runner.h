// What the application's initialisation runs once it has decided to open a window: the
// framework's socket start, then the main window, modally, until it closes, with the
// configuration and secondary-devices windows wired to its commands.
#pragma once

#include <string>
#include <vector>

class CRavelinApp;

void RunMainWindow(CRavelinApp& app);

// The program once its backend is installed: the application object over `arguments` (the
// command line after the program's name). Ends the process at once when a worker did not
// stop in time; answers main's exit code otherwise.
int RunProgram(const std::vector<std::u16string>& arguments);
