// The base of every window: a dialog made from a template, run modally (DoModal) or
// modelessly (Create), with its controls addressed by id and its notices handled by the
// virtual On... members, as the Windows dialog framework has them. The window exists from
// DoModal or Create until the modal run ends or the object goes; in between, OnInitDialog
// runs once, before the window shows.
#pragma once

#include "ui/backend.h"
#include "ui/dialog_template.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

class ListView;

class Dialog {
  public:
    explicit Dialog(const DialogTemplate& layout);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Makes the window over `owner`'s, runs OnInitDialog, shows it and runs it until
    // EndDialog; the window then goes. Answers EndDialog's code (-1 when there is no
    // backend).
    int DoModal(const Dialog* owner = nullptr);
    // Makes the window, runs OnInitDialog and shows it; it stays until the object goes.
    bool Create(const Dialog* owner = nullptr);
    // Ends a modal run with `code`; a modeless window hides.
    void EndDialog(int code);
    bool HasWindow() const { return peer_ != nullptr; }
    // The window is on the screen.
    bool IsVisible() const { return peer_ && peer_->IsShown(); }
    bool IsModalRunning() const { return modal_; }
    // The code EndDialog was last given (0 before).
    int result() const { return result_; }
    const DialogTemplate& layout() const { return layout_; }

    // Controls.
    void SetItemText(int id, std::u16string_view text);
    void SetItemText(int id, const char* utf8);
    std::u16string ItemText(int id) const;
    void SetCaption(std::u16string_view text) { SetItemText(0, text); }
    void EnableItem(int id, bool enabled);
    bool IsItemEnabled(int id) const;
    void ShowItem(int id, bool shown);
    // Shown as set by the window; a control inside a hidden window still counts as shown.
    bool IsItemShown(int id) const;
    void CheckItem(int id, bool checked);
    bool IsItemChecked(int id) const;
    void FocusItem(int id);
    int FocusedItem() const;
    void LimitItemText(int id, int units);
    void SelectItemText(int id);
    void SetItemToolTip(int id, std::u16string_view text);
    std::u16string ItemToolTip(int id) const;
    void SetItemFont(int id, const FontSpec& font);
    bool HasItem(int id) const;

    // Combo boxes.
    void ComboClear(int id);
    int ComboAdd(int id, std::u16string_view text);
    void ComboSelect(int id, int index);
    int ComboSelection(int id) const;
    int ComboCount(int id) const;
    std::u16string ComboItemText(int id, int index) const;

    // Progress bars.
    void SetProgressRange(int id, int low, int high);
    void SetProgressPosition(int id, int position);
    int ProgressPosition(int id) const;

    ListView List(int id);
    ListView List(int id) const;

    void AppendSystemMenuItem(uint32_t command, std::u16string_view text);
    void SetTimer(int timerId, unsigned milliseconds);
    void KillTimer(int timerId);
    void Redraw();
    // Brings the window to the front (the modal window over it, when there is one).
    void Activate();

    // The window, for the backend and the test driver; null while there is none.
    DialogPeer* peer() const { return peer_.get(); }

    // Called by the backend.
    void DispatchCommand(int id, Notify code);
    void DispatchListNotice(int id, const ListNotice& notice);
    void DispatchTimer(int timerId);
    void DispatchSysCommand(uint32_t command);

  protected:
    // The opening: the controls exist, the window is not shown yet.
    virtual void OnInitDialog() {}
    // Clicks of buttons and the changes of edits and combo boxes. By default Ok and Cancel
    // (also Enter on nothing else, Esc and the window's close button) run OnOK / OnCancel.
    virtual void OnCommand(int id, Notify code);
    virtual void OnOK() { EndDialog(kIdOk); }
    virtual void OnCancel() { EndDialog(kIdCancel); }
    virtual void OnListNotice(int /*id*/, const ListNotice& /*notice*/) {}
    virtual void OnTimer(int /*timerId*/) {}
    // A window-menu command (the low four bits are the system's).
    virtual void OnSysCommand(uint32_t /*command*/) {}
    // Runs when the window goes, while its controls are still there.
    virtual void OnDestroy() {}

  private:
    bool MakeWindow(const Dialog* owner);
    void DestroyWindow();

    const DialogTemplate& layout_;
    std::unique_ptr<DialogPeer> peer_;
    bool modal_ = false;
    bool ended_ = false; // EndDialog ran since the window was made
    int result_ = 0;
};

// A window-menu command with the low four bits (the system's) masked off.
inline constexpr uint32_t SystemCommandOf(uint32_t command) {
    return command & 0xFFF0u;
}

// A receiver of posted messages for a window, from the installed backend (see
// PostedReceiver). Make it a member of the window it serves; create it on the
// user-interface thread.
class MessageWindow {
  public:
    using Handler = std::function<void(platform::Message&)>;
    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    platform::WindowHandle handle() const;
    void DeliverPending();

  private:
    std::unique_ptr<PostedReceiver> receiver_;
};

} // namespace ui
