// The seam between the dialog framework and a toolkit. A backend makes a window from a
// template (its DialogPeer) and answers the few calls that are not about one window:
// message boxes, the keyboard, receivers of posted messages, the single-instance guard,
// the file chooser and, for tests, running the event loop for a while. Exactly one
// backend is installed per process, before the first dialog is made.
#pragma once

#include "platform/window_message.h"
#include "ui/dialog_template.h"
#include "ui/key_state.h"
#include "ui/message_box.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

class Dialog;

enum class ControlFlag : uint8_t { Enabled, Visible, Checked };

enum class Alignment : uint8_t { Left, Centre };

// What a list view reports besides its selection.
enum class ListEvent : uint8_t {
    SelectionChanged, // one notice per change made by the operator or the program
    HeaderClicked,    // `column` set
    DoubleClicked,    // `row` set
    ContextMenu,      // `row` set (-1 off the rows)
};

struct ListNotice {
    ListEvent event = ListEvent::SelectionChanged;
    int row = -1;
    int column = -1;
};

// Notices of edits and combo boxes besides clicks.
enum class Notify : uint8_t { Clicked, Changed };

enum class Key : uint8_t { Enter, Escape, Tab };

struct FontSpec {
    int pointSize = 0; // 0: the dialog's size
    bool bold = false;
};

// One window made from a template. Control ids are the template's; a call on an id the
// window does not have does nothing (and a query answers empty).
class DialogPeer {
  public:
    virtual ~DialogPeer() = default;

    // Shows the window and runs until End; answers End's code.
    virtual int RunModal() = 0;
    virtual void ShowModeless() = 0;
    virtual void End(int code) = 0;
    virtual bool IsShown() const = 0;
    // Brings the window (or the modal window over it) to the front.
    virtual void Activate() = 0;
    // Runs `action` on the user-interface thread once the events queued now are handled.
    virtual void Defer(std::function<void()> action) = 0;
    virtual void Redraw() = 0;

    virtual bool HasControl(int id) const = 0;
    // Id 0 is the window's own caption.
    virtual void SetText(int id, std::u16string_view text) = 0;
    virtual std::u16string Text(int id) const = 0;
    virtual void SetFlag(int id, ControlFlag flag, bool on) = 0;
    virtual bool Flag(int id, ControlFlag flag) const = 0;
    virtual void SetFocus(int id) = 0;
    virtual int FocusId() const = 0;
    virtual void SetTextLimit(int id, int units) = 0;
    virtual void SelectAllText(int id) = 0;
    virtual void SetToolTip(int id, std::u16string_view text) = 0;
    virtual std::u16string ToolTip(int id) const = 0;
    virtual void SetFont(int id, const FontSpec& font) = 0;

    virtual void ComboClear(int id) = 0;
    virtual int ComboAdd(int id, std::u16string_view text) = 0;
    virtual void ComboSelect(int id, int index) = 0;
    virtual int ComboSelection(int id) const = 0;
    virtual int ComboCount(int id) const = 0;
    virtual std::u16string ComboItemText(int id, int index) const = 0;

    virtual void SetRange(int id, int low, int high) = 0;
    virtual void SetPosition(int id, int position) = 0;
    virtual int Position(int id) const = 0;

    // Report list views. Rows are numbered in display order; each carries a parameter.
    virtual int ListClientWidth(int id) const = 0;
    virtual void ListRemoveColumns(int id) = 0;
    virtual void ListAddColumn(int id, std::u16string_view header, int width, Alignment align) = 0;
    virtual int ListColumnCount(int id) const = 0;
    virtual std::u16string ListColumnText(int id, int column) const = 0;
    virtual void ListSetColumnText(int id, int column, std::u16string_view header) = 0;
    virtual Alignment ListColumnAlignment(int id, int column) const = 0;
    virtual int ListColumnWidth(int id, int column) const = 0;
    // Inserts a row with empty cells at `row` (-1 or past the end: appends); answers its
    // number.
    virtual int ListInsert(int id, int row, intptr_t param) = 0;
    virtual void ListSetText(int id, int row, int column, std::u16string_view text) = 0;
    virtual std::u16string ListText(int id, int row, int column) const = 0;
    virtual void ListSetRowTip(int id, int row, std::u16string_view text) = 0;
    virtual std::u16string ListRowTip(int id, int row) const = 0;
    virtual intptr_t ListParam(int id, int row) const = 0;
    virtual int ListCount(int id) const = 0;
    // Deleting rows is no selection change: it sends no notice.
    virtual void ListDelete(int id, int row) = 0;
    virtual void ListDeleteAll(int id) = 0;
    virtual void ListSelect(int id, int row, bool selected) = 0;
    virtual bool ListSelected(int id, int row) const = 0;
    // Reorders the rows once by the parameters' comparison (negative: a before b); a
    // stable sort, and the selection goes with the rows.
    virtual void ListSort(int id, const std::function<int(intptr_t, intptr_t)>& compare) = 0;
    // The header's sort arrow; column -1 shows none.
    virtual void ListSetSortArrow(int id, int column, bool ascending) = 0;
    // The column showing the arrow (-1: none), and its direction.
    virtual int ListSortArrow(int id, bool* ascending) const = 0;

    // The window menu (the system menu on Windows): a separator and the item.
    virtual void AppendSystemMenuItem(uint32_t command, std::u16string_view text) = 0;

    virtual void SetTimer(int timerId, unsigned milliseconds) = 0;
    virtual void KillTimer(int timerId) = 0;

    // What a test driver does as the operator would. Each answers false when the operator
    // could not have done it (the control is missing, hidden or disabled).
    virtual bool ClickControl(int id) = 0;
    virtual bool TypeText(int id, std::u16string_view text) = 0;
    // Opens a drop-down list and picks its item `index`.
    virtual bool ChooseComboItem(int id, int index) = 0;
    virtual bool PressKey(Key key) = 0;
    virtual bool ClickHeader(int id, int column) = 0;
    // Selects `row` as a click does: alone, or added to the selection with Control.
    virtual bool ClickRow(int id, int row, bool control) = 0;
    virtual bool DoubleClickRow(int id, int row) = 0;
    virtual bool ChooseSystemMenuItem(uint32_t command) = 0;
    // The window's close button.
    virtual bool CloseWindow() = 0;
    virtual bool SaveImage(const std::string& path) = 0;
};

// A receiver of posted messages for a window on the screen: posting to its handle (from
// any thread) queues the message for the user-interface thread, where the handler runs in
// posting order. Destroying it unregisters the handle first and then frees what is still
// queued, so nothing is delivered to a window that is gone.
class PostedReceiver {
  public:
    virtual ~PostedReceiver() = default;
    virtual platform::WindowHandle handle() const = 0;
    // Hands the messages already queued to the handler now.
    virtual void DeliverPending() = 0;
};

// The single-instance guard of one name, per user.
class InstanceGuard {
  public:
    virtual ~InstanceGuard() = default;
    // True when a running instance holds the name; it has then been asked to activate.
    // With `waitMs`, keeps trying that long.
    virtual bool ActivateRunningInstance(int waitMs) = 0;
    // Publishes this instance; `activate` runs on the user-interface thread whenever a
    // later start asks. False when another live instance holds the name, or when this one
    // could not publish: error() then says why.
    virtual bool Publish(std::function<void()> activate) = 0;
    virtual const std::u16string& error() const = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<DialogPeer> MakePeer(Dialog& dialog, const DialogTemplate& layout,
                                                 DialogPeer* owner) = 0;
    virtual MessageBoxResult ShowMessageBox(DialogPeer* owner, const MessageBoxCall& call) = 0;
    virtual KeyState Keys() = 0;
    virtual std::unique_ptr<PostedReceiver>
    MakeReceiver(std::function<void(platform::Message&)> handler) = 0;
    virtual std::unique_ptr<InstanceGuard> MakeInstanceGuard(const std::u16string& name) = 0;
    // "Open" file chooser: the chosen path, or empty. `filter` as "Packages (*.bin)".
    virtual std::u16string ChooseOpenFile(DialogPeer* owner, std::u16string_view title,
                                          std::u16string_view current,
                                          std::u16string_view filter) = 0;
    // Handles events for up to `milliseconds` (at least once).
    virtual void ProcessEvents(int milliseconds) = 0;
};

void InstallBackend(Backend* backend);
// The installed backend, or null.
Backend* CurrentBackend();

} // namespace ui
