// The dialog framework's backend over the Win32 API: dialogs from in-memory templates,
// the platform's own controls (BUTTON, EDIT, COMBOBOX, STATIC, the progress bar and the
// report-mode list view of the common controls), MessageBoxW, the system menu and timers.
// It is installed for as long as it lives.
#pragma once

#include "ui/backend.h"

namespace ui {

class Win32Backend final : public Backend {
  public:
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    std::unique_ptr<DialogPeer> MakePeer(Dialog& dialog, const DialogTemplate& layout,
                                         DialogPeer* owner) override;
    MessageBoxResult ShowMessageBox(DialogPeer* owner, const MessageBoxCall& call) override;
    KeyState Keys() override;
    std::unique_ptr<PostedReceiver>
    MakeReceiver(std::function<void(platform::Message&)> handler) override;
    std::unique_ptr<InstanceGuard> MakeInstanceGuard(const std::u16string& name) override;
    std::u16string ChooseOpenFile(DialogPeer* owner, std::u16string_view title,
                                  std::u16string_view current, std::u16string_view filter) override;
    void ProcessEvents(int milliseconds) override;
};

} // namespace ui
