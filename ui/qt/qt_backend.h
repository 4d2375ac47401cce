// The dialog framework's backend over Qt 6 Widgets. It is installed for as long as it
// lives. Made with the program's arguments, it makes (and owns) the QApplication;
// otherwise one must exist already.
#pragma once

#include "ui/backend.h"

#include <memory>

class QApplication;

namespace ui {

class QtBackend final : public Backend {
  public:
    QtBackend();
    QtBackend(int& argc, char** argv);
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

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

  private:
    std::unique_ptr<QApplication> application_;
};

} // namespace ui
