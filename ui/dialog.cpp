#include "ui/dialog.h"

#include "platform/utf8.h"
#include "ui/list_view.h"
#include "ui/modal_hook.h"

#include <utility>

namespace ui {
namespace {

// Touched only on the user-interface thread.
std::function<bool(Dialog&)> gModalHook;

void OfferToModalHook(Dialog& dialog) {
    if (!gModalHook) {
        return;
    }
    std::function<bool(Dialog&)> hook = std::move(gModalHook);
    gModalHook = nullptr;
    // A hook that is not for this dialog waits for the next, unless it set another.
    if (!hook(dialog) && !gModalHook) {
        gModalHook = std::move(hook);
    }
}

} // namespace

void SetModalHook(std::function<bool(Dialog&)> hook) {
    gModalHook = std::move(hook);
}

Dialog::Dialog(const DialogTemplate& layout) : layout_(layout) {}

Dialog::~Dialog() = default;

bool Dialog::MakeWindow(const Dialog* owner) {
    Backend* backend = CurrentBackend();
    if (!backend || peer_) {
        return false;
    }
    peer_ = backend->MakePeer(*this, layout_, owner ? owner->peer() : nullptr);
    return peer_ != nullptr;
}

void Dialog::DestroyWindow() {
    if (peer_) {
        OnDestroy();
        peer_.reset();
    }
}

int Dialog::DoModal(const Dialog* owner) {
    if (!MakeWindow(owner)) {
        return -1;
    }
    modal_ = true;
    ended_ = false;
    result_ = 0;
    OnInitDialog();
    int code = result_;
    if (!ended_) {
        peer_->Defer([this] { OfferToModalHook(*this); });
        code = peer_->RunModal();
    }
    modal_ = false;
    DestroyWindow();
    return code;
}

bool Dialog::Create(const Dialog* owner) {
    if (!MakeWindow(owner)) {
        return false;
    }
    ended_ = false;
    OnInitDialog();
    if (!ended_) {
        peer_->ShowModeless();
    }
    return true;
}

void Dialog::EndDialog(int code) {
    result_ = code;
    ended_ = true;
    if (peer_) {
        peer_->End(code);
    }
}

void Dialog::SetItemText(int id, std::u16string_view text) {
    if (peer_) {
        peer_->SetText(id, text);
    }
}

void Dialog::SetItemText(int id, const char* utf8) {
    SetItemText(id, platform::Utf8ToUtf16(utf8 ? utf8 : ""));
}

std::u16string Dialog::ItemText(int id) const {
    return peer_ ? peer_->Text(id) : std::u16string();
}

void Dialog::EnableItem(int id, bool enabled) {
    if (peer_) {
        peer_->SetFlag(id, ControlFlag::Enabled, enabled);
    }
}

bool Dialog::IsItemEnabled(int id) const {
    return peer_ && peer_->Flag(id, ControlFlag::Enabled);
}

void Dialog::ShowItem(int id, bool shown) {
    if (peer_) {
        peer_->SetFlag(id, ControlFlag::Visible, shown);
    }
}

bool Dialog::IsItemShown(int id) const {
    return peer_ && peer_->Flag(id, ControlFlag::Visible);
}

void Dialog::CheckItem(int id, bool checked) {
    if (peer_) {
        peer_->SetFlag(id, ControlFlag::Checked, checked);
    }
}

bool Dialog::IsItemChecked(int id) const {
    return peer_ && peer_->Flag(id, ControlFlag::Checked);
}

void Dialog::FocusItem(int id) {
    if (peer_) {
        peer_->SetFocus(id);
    }
}

int Dialog::FocusedItem() const {
    return peer_ ? peer_->FocusId() : 0;
}

void Dialog::LimitItemText(int id, int units) {
    if (peer_) {
        peer_->SetTextLimit(id, units);
    }
}

void Dialog::SelectItemText(int id) {
    if (peer_) {
        peer_->SelectAllText(id);
    }
}

void Dialog::SetItemToolTip(int id, std::u16string_view text) {
    if (peer_) {
        peer_->SetToolTip(id, text);
    }
}

std::u16string Dialog::ItemToolTip(int id) const {
    return peer_ ? peer_->ToolTip(id) : std::u16string();
}

void Dialog::SetItemFont(int id, const FontSpec& font) {
    if (peer_) {
        peer_->SetFont(id, font);
    }
}

bool Dialog::HasItem(int id) const {
    return peer_ && peer_->HasControl(id);
}

void Dialog::ComboClear(int id) {
    if (peer_) {
        peer_->ComboClear(id);
    }
}

int Dialog::ComboAdd(int id, std::u16string_view text) {
    return peer_ ? peer_->ComboAdd(id, text) : -1;
}

void Dialog::ComboSelect(int id, int index) {
    if (peer_) {
        peer_->ComboSelect(id, index);
    }
}

int Dialog::ComboSelection(int id) const {
    return peer_ ? peer_->ComboSelection(id) : -1;
}

int Dialog::ComboCount(int id) const {
    return peer_ ? peer_->ComboCount(id) : 0;
}

std::u16string Dialog::ComboItemText(int id, int index) const {
    return peer_ ? peer_->ComboItemText(id, index) : std::u16string();
}

void Dialog::SetProgressRange(int id, int low, int high) {
    if (peer_) {
        peer_->SetRange(id, low, high);
    }
}

void Dialog::SetProgressPosition(int id, int position) {
    if (peer_) {
        peer_->SetPosition(id, position);
    }
}

int Dialog::ProgressPosition(int id) const {
    return peer_ ? peer_->Position(id) : 0;
}

ListView Dialog::List(int id) {
    return ListView(this, id);
}

ListView Dialog::List(int id) const {
    return ListView(this, id);
}

void Dialog::AppendSystemMenuItem(uint32_t command, std::u16string_view text) {
    if (peer_ && !text.empty()) {
        peer_->AppendSystemMenuItem(command, text);
    }
}

void Dialog::SetTimer(int timerId, unsigned milliseconds) {
    if (peer_) {
        peer_->SetTimer(timerId, milliseconds);
    }
}

void Dialog::KillTimer(int timerId) {
    if (peer_) {
        peer_->KillTimer(timerId);
    }
}

void Dialog::Redraw() {
    if (peer_) {
        peer_->Redraw();
    }
}

void Dialog::Activate() {
    if (peer_) {
        peer_->Activate();
    }
}

void Dialog::DispatchCommand(int id, Notify code) {
    OnCommand(id, code);
}

void Dialog::DispatchListNotice(int id, const ListNotice& notice) {
    OnListNotice(id, notice);
}

void Dialog::DispatchTimer(int timerId) {
    OnTimer(timerId);
}

void Dialog::DispatchSysCommand(uint32_t command) {
    OnSysCommand(command);
}

void Dialog::OnCommand(int id, Notify code) {
    if (code != Notify::Clicked) {
        return;
    }
    if (id == kIdOk) {
        OnOK();
    } else if (id == kIdCancel) {
        OnCancel();
    }
}

MessageWindow::MessageWindow(Handler handler) {
    if (Backend* backend = CurrentBackend()) {
        receiver_ = backend->MakeReceiver(std::move(handler));
    }
}

MessageWindow::~MessageWindow() = default;

platform::WindowHandle MessageWindow::handle() const {
    return receiver_ ? receiver_->handle() : platform::kNoWindow;
}

void MessageWindow::DeliverPending() {
    if (receiver_) {
        receiver_->DeliverPending();
    }
}

} // namespace ui
