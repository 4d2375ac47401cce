#include "app/windows/ravelin_app.h"

#include "app/extended_mode.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"
#include "ui/key_state.h"
#include "ui/message_box.h"

#include <filesystem>
#include <system_error>

namespace {
// The temporary directory must fit a 260-unit buffer with its terminator.
constexpr size_t kTempDirectoryUnits = 260;
// How long a start that lost the race waits for the winner to listen.
constexpr int kRaceWaitMs = 3000;
} // namespace

CInstanceChecker::CInstanceChecker(const std::u16string& applicationName)
    : name_(u"CInstanceChecker_MMF_" + applicationName) {
    if (ui::Backend* backend = ui::CurrentBackend()) {
        guard_ = backend->MakeInstanceGuard(name_);
    }
}

bool CInstanceChecker::ActivateRunningInstance(int waitMs) {
    return guard_ && guard_->ActivateRunningInstance(waitMs);
}

bool CInstanceChecker::Publish() {
    return guard_ && guard_->Publish([this] { ActivateMainWindow(); });
}

std::u16string CInstanceChecker::error() const {
    return guard_ ? guard_->error() : u"there is no window system";
}

void CInstanceChecker::ActivateMainWindow() {
    if (mainWindow_) {
        mainWindow_->Activate();
    }
}

CRavelinApp::CRavelinApp() : CRavelinApp(platform::ProgramBaseName()) {}

CRavelinApp::CRavelinApp(const std::u16string& applicationName) : checker_(applicationName) {
    if (platform::ProgramFilePath()) {
        programDirectory_ = platform::ProgramDirectory();
    }
    const std::u16string temp = platform::TempDirectory();
    if (temp.size() < kTempDirectoryUnits) {
        temporaryDirectory_ = temp;
        std::string path;
        if (!temp.empty() && platform::Utf16ToUtf8(temp, &path)) {
            std::error_code ignored; // it may well exist already
            std::filesystem::create_directories(path, ignored);
        }
    }
}

bool CRavelinApp::InitInstance(const std::vector<std::u16string>& arguments,
                               const MainWindowRunner& runMainWindow) {
    if (checker_.ActivateRunningInstance()) {
        return false;
    }
    const ui::KeyState keys = ui::CurrentKeyState();
    extendedMode_ = DecideExtendedMode(arguments, keys.control, keys.shift);
    // Publish before the window runs, so that a second start never opens a second window;
    // losing the race to an instance that published first ends this one.
    if (!checker_.Publish()) {
        // Another instance won the race: it is asked to come to the front once it
        // listens. Anything else is said, rather than ending without a word.
        if (!checker_.ActivateRunningInstance(kRaceWaitMs)) {
            ui::MessageBox(nullptr, u"Ravelin cannot start: " + checker_.error() + u".", u"Ravelin",
                           ui::kMbOk | ui::kMbIconError);
        }
        return false;
    }
    if (runMainWindow) {
        runMainWindow(*this);
    }
    return false;
}
