// The application object: the program and temporary directories, the single-instance
// guard and the decision on extended mode. Its initialisation runs the main window and
// returns false in every case, so the process ends once that window has closed.
#pragma once

#include "ui/backend.h"
#include "ui/dialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The guard of one program name (the backend's); it activates the main window a later
// start asks for.
class CInstanceChecker {
  public:
    // "CInstanceChecker_MMF_" followed by the application name.
    explicit CInstanceChecker(const std::u16string& applicationName);

    bool ActivateRunningInstance(int waitMs = 0);
    bool Publish();
    // The window a later start brings to the front; null while there is none.
    void SetMainWindow(ui::Dialog* window) { mainWindow_ = window; }
    const std::u16string& name() const { return name_; }
    // Why the last Publish failed.
    std::u16string error() const;

  private:
    void ActivateMainWindow();

    std::u16string name_;
    std::unique_ptr<ui::InstanceGuard> guard_;
    ui::Dialog* mainWindow_ = nullptr;
};

class CRavelinApp {
  public:
    // Runs the main window modally; it registers the window with instanceChecker().
    using MainWindowRunner = std::function<void(CRavelinApp&)>;

    // Construction: both directories ("." while unknown), extended mode off. The
    // application name defaults to the program file's base name.
    CRavelinApp();
    explicit CRavelinApp(const std::u16string& applicationName);

    // Initialisation, given the command-line arguments after the program name. When a
    // running instance answers it is activated and nothing else happens.
    bool InitInstance(const std::vector<std::u16string>& arguments,
                      const MainWindowRunner& runMainWindow);

    const std::u16string& programDirectory() const { return programDirectory_; }
    const std::u16string& temporaryDirectory() const { return temporaryDirectory_; }
    bool extendedMode() const { return extendedMode_; }
    CInstanceChecker& instanceChecker() { return checker_; }

  private:
    std::u16string programDirectory_ = u".";
    std::u16string temporaryDirectory_ = u".";
    bool extendedMode_ = false;
    CInstanceChecker checker_;
};
