/*
 * Wraps one Win32 dialog built from an in-memory template: the constructor builds the template
 * words, creates the window with this object's address as its creation parameter, and fits the
 * controls. DialogProc routes the dialog's messages to Handle, which turns commands, list notices,
 * timers, system-menu picks and deferred actions into calls on the Dialog, while setters and
 * getters work straight on the controls by id. The quiet_ counter silences selection notices while
 * the program itself inserts, deletes or sorts rows. The operator actions at the end send the
 * messages a real click or key would, and refuse hidden, disabled or wrong-class controls.
 */
#include "ui/win32/win32_dialog_peer.h"

#include "platform/window_placement.h"
#include "ui/dialog.h"
#include "ui/win32/win32_headers.h"
#include "ui/win32/win32_template.h"

#include <algorithm>
#include <set>

namespace ui {
namespace {

// A private message in the application range; each one runs one deferred action.
constexpr UINT kDeferMessage = WM_APP + 7;

// The dialogs alive on this (the user-interface) thread, for the dialog manager.
std::set<HWND>& LiveDialogs() {
    // A function-local set, built on first use; TranslateDialogMessage passes only messages of
    // these windows to the dialog manager.
    static std::set<HWND> dialogs;
    return dialogs;
}

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string WindowText(HWND window) {
    if (!window) {
        return {};
    }
    const int length = GetWindowTextLengthW(window);
    // Room for the text and its terminating zero; the length is only an upper bound, so the string
    // is cut to the count actually copied, or to zero on failure.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int got = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<size_t>(std::max(0, got)));
    return text;
}

bool IsClass(HWND window, const wchar_t* name) {
    // Class names are read into 64 units and compared without regard to case.
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    return lstrcmpiW(className, name) == 0;
}

int Rows(HWND list) {
    return list ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

void EnsureCommonControls() {
    // Runs once per process; the classes must be registered before a template's list view or
    // progress bar is created.
    static const bool done = [] {
        INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES |
                                      ICC_STANDARD_CLASSES};
        return InitCommonControlsEx(&init) != FALSE;
    }();
    (void)done;
}

} // namespace

Win32DialogPeer::Win32DialogPeer(Dialog& dialog, const DialogTemplate& layout, HWND owner)
    : dialog_(dialog), draggable_((layout.style & kDraggable) != 0) {
    EnsureCommonControls();
    // CreateDialogIndirectParamW reads the template during the call, so the words need to live
    // only until it returns.
    const std::vector<uint32_t> words = BuildWin32Template(layout);
    // This object's address is the creation parameter, which DialogProc stores at WM_INITDIALOG
    // before any later message needs it.
    hwnd_ = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), owner,
        &Win32DialogPeer::DialogProc, reinterpret_cast<LPARAM>(this));
    if (hwnd_) {
        // On a failed creation hwnd_ stays null; controls are fitted only in a real window.
        LiveDialogs().insert(hwnd_);
        SetUpControls(layout);
    }
}

Win32DialogPeer::~Win32DialogPeer() {
    if (hwnd_) {
        LiveDialogs().erase(hwnd_);
        // With the user data zeroed, the messages DestroyWindow sends find no peer and get the
        // default handling.
        SetWindowLongPtrW(hwnd_, DWLP_USER, 0); // nothing reaches this object any more
        DestroyWindow(hwnd_);
    }
    // Fonts are deleted only after the window and its controls are gone, since a control keeps
    // using the font it was given.
    for (const auto& [id, font] : fonts_) {
        DeleteObject(font);
    }
}

void Win32DialogPeer::SetUpControls(const DialogTemplate& layout) {
    // An icon from the executable's resources, or the system's application icon when there is
    // none; the same icon goes to the title bar, the task switcher and each static control marked
    // kProgramIcon.
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    if (!icon) {
        icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    }
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    for (size_t i = 0; i < layout.count; ++i) {
        const ControlTemplate& control = layout.controls[i];
        HWND window = GetDlgItem(hwnd_, control.id);
        // Controls in the template that the dialog lacks are skipped.
        if (!window) {
            continue;
        }
        if (control.kind == ControlKind::ListView) {
            // Each list view gets full-row selection, grid lines and info tips; the info tips send
            // the LVN_GETINFOTIPW requests that row tips answer.
            const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP;
            SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
        } else if (control.style & kProgramIcon) {
            SendMessageW(window, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        }
    }
    // One tooltip window serves all controls; it is owned by the dialog, and SetToolTip registers
    // each control with it.
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND Win32DialogPeer::Control(int id) const {
    // Id 0 stands for the dialog itself in SetText and Text, so here it never names a control.
    return hwnd_ && id != 0 ? GetDlgItem(hwnd_, id) : nullptr;
}

HWND Win32DialogPeer::ListOf(int id) const {
    HWND window = Control(id);
    // Only a list view counts as a list; any other control under that id gives null, which makes
    // each list method do nothing.
    return window && IsClass(window, L"SysListView32") ? window : nullptr;
}

bool Win32DialogPeer::Reachable(HWND control) const {
    // The style bit is read instead of IsWindowVisible, so a control counts as visible while its
    // dialog is hidden.
    return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(control);
}

bool Win32DialogPeer::TranslateDialogMessage(MSG& message) {
    // GA_ROOT finds the dialog from a message for any of its controls, including nested ones such
    // as a combo box's edit.
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (!root || LiveDialogs().count(root) == 0) {
        return false;
    }
    return IsDialogMessageW(root, &message) != FALSE;
}

INT_PTR CALLBACK Win32DialogPeer::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        // Returning FALSE stops the dialog manager from moving the focus to the first tab stop.
        return FALSE; // the framework's opening sets the focus it wants
    }
    auto* peer = reinterpret_cast<Win32DialogPeer*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages before WM_INITDIALOG, and after the destructor zeroes the user data, find no peer
    // and get the default handling.
    return peer ? peer->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR Win32DialogPeer::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        HWND from = reinterpret_cast<HWND>(lParam);
        if (!from || code == BN_CLICKED) {
            // Enter and Esc come without a control (or as the button's click).
            dialog_.DispatchCommand(id, Notify::Clicked);
        } else if (code == EN_CHANGE || code == CBN_SELCHANGE) {
            // Only edit text changes and combo selection changes are passed on; other
            // notifications, focus ones among them, are dropped but still answered as handled.
            dialog_.DispatchCommand(id, Notify::Changed);
        }
        return TRUE;
    }
    case WM_NOTIFY:
        // A dialog procedure answers WM_NOTIFY through DWLP_MSGRESULT; zero is set first, so every
        // notice gets a zero result unless something sets another.
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_TIMER:
        dialog_.DispatchTimer(static_cast<int>(wParam));
        return TRUE;
    case WM_SYSCOMMAND: {
        // The system uses the low four bits of a system command itself, so both sides are masked
        // before they are compared; the unmasked value goes to the dialog.
        const uint32_t command = static_cast<uint32_t>(wParam) & 0xFFF0u;
        for (uint32_t ours : systemCommands_) {
            if ((ours & 0xFFF0u) == command) {
                dialog_.DispatchSysCommand(static_cast<uint32_t>(wParam));
                return TRUE;
            }
        }
        // FALSE lets the default handling run the system's own commands, Move and Close among
        // them.
        return FALSE;
    }
    case WM_LBUTTONDOWN:
        if (!draggable_) {
            return FALSE;
        }
        // The working dialogs move when dragged by their background.
        ReleaseCapture();
        // Releasing capture and sending a caption click hands the drag to the system's move loop,
        // which ends with WM_EXITSIZEMOVE below.
        SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return TRUE;
    case WM_EXITSIZEMOVE: {
        RECT frame{};
        GetWindowRect(hwnd_, &frame);
        // GetWindowRect's right and bottom are one past the frame, the same edges the Qt window
        // computes.
        const WindowEdges edges{frame.left, frame.top, frame.right, frame.bottom};
        if (WindowIsOffScreen(edges, GetSystemMetrics(SM_CXVIRTUALSCREEN),
                              GetSystemMetrics(SM_CYVIRTUALSCREEN))) {
            RECT area{};
            HWND owner = GetWindow(hwnd_, GW_OWNER);
            if (owner) {
                GetWindowRect(owner, &area);
            } else {
                SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
            }
            const int width = frame.right - frame.left;
            const int height = frame.bottom - frame.top;
            // Centres the frame on the area: an owner spanning x from 100 to 900 with a 300-wide
            // frame puts the left edge at (100 + 900 - 300) / 2 = 350, centred on 500.
            SetWindowPos(hwnd_, nullptr, (area.left + area.right - width) / 2,
                         (area.top + area.bottom - height) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return TRUE;
    }
    case kDeferMessage: {
        std::function<void()> action;
        {
            // Defer posts once per action, so each message runs the oldest one; an empty queue is
            // ignored. The action runs after the lock is dropped, so it may call Defer again.
            const std::lock_guard lock(deferredMutex_);
            if (deferred_.empty()) {
                return TRUE;
            }
            action = std::move(deferred_.front());
            deferred_.pop_front();
        }
        action();
        return TRUE;
    }
    default:
        // FALSE sends every other message to the dialog manager's default handling.
        return FALSE;
    }
}

BOOL Win32DialogPeer::OnNotify(const NMHDR& header) {
    const int id = static_cast<int>(header.idFrom);
    switch (header.code) {
    case LVN_ITEMCHANGED: {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        // LVN_ITEMCHANGED also reports focus and other state changes; only a flip of the selected
        // bit counts.
        const bool selectionChanged = (change.uChanged & LVIF_STATE) &&
                                      ((change.uOldState ^ change.uNewState) & LVIS_SELECTED);
        // One notice per changed row; it names no row or column (-1 for both).
        if (selectionChanged && quiet_ == 0) {
            NotifyList(id, ListNotice{ListEvent::SelectionChanged, -1, -1});
        }
        return TRUE;
    }
    case LVN_COLUMNCLICK:
        NotifyList(id, ListNotice{ListEvent::HeaderClicked, -1,
                                  reinterpret_cast<const NMLISTVIEW&>(header).iSubItem});
        return TRUE;
    case NM_DBLCLK:
        // NM_DBLCLK also comes from other controls; only a list view's counts as a row
        // double-click.
        if (IsClass(header.hwndFrom, L"SysListView32")) {
            NotifyList(id, ListNotice{ListEvent::DoubleClicked,
                                      reinterpret_cast<const NMITEMACTIVATE&>(header).iItem, -1});
        }
        return TRUE;
    case LVN_GETINFOTIPW: {
        // The notice arrives as const, but the list view reads the tip back from the buffer it
        // points to, so it is written here.
        auto& tip = const_cast<NMLVGETINFOTIPW&>(reinterpret_cast<const NMLVGETINFOTIPW&>(header));
        const std::u16string text = ListRowTip(id, tip.iItem);
        if (tip.pszText && tip.cchTextMax > 0) {
            // At most cchTextMax - 1 units are copied, followed by a zero: a 300-unit tip in an
            // 80-unit buffer keeps 79.
            const size_t units = std::min(text.size(), static_cast<size_t>(tip.cchTextMax - 1));
            std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(units),
                      reinterpret_cast<char16_t*>(tip.pszText));
            tip.pszText[units] = 0;
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void Win32DialogPeer::NotifyList(int id, const ListNotice& notice) {
    dialog_.DispatchListNotice(id, notice);
}

int Win32DialogPeer::RunModal() {
    // The owner is disabled as for a modal dialog, and enabled again afterwards only if this run
    // disabled it.
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) {
        EnableWindow(owner, FALSE);
    }
    running_ = true;
    ShowWindow(hwnd_, SW_SHOW);
    MSG message{};
    // ended_ is checked after each message, so End takes effect once the message that called it
    // has been handled.
    while (!ended_) {
        // GetMessageW gives -1 on error and 0 on WM_QUIT; both end the run with code -1 unless End
        // already set the code.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam)); // for the outer loop
            }
            if (!ended_) {
                code_ = -1;
            }
            break;
        }
        if (!TranslateDialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    running_ = false;
    if (ownerWasEnabled) {
        EnableWindow(owner, TRUE); // before the hide, so the owner gets the activation
    }
    ShowWindow(hwnd_, SW_HIDE);
    return code_;
}

void Win32DialogPeer::ShowModeless() {
    // Clearing ended_ makes IsShown true again for a window that was closed before.
    ended_ = false;
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
}

void Win32DialogPeer::End(int code) {
    code_ = code;
    ended_ = true;
    if (running_) {
        PostMessageW(hwnd_, WM_NULL, 0, 0); // wakes the modal loop
    } else {
        // Outside a modal run, End only hides the window; the code stays in code_ for a later
        // modal run.
        ShowWindow(hwnd_, SW_HIDE);
    }
}

bool Win32DialogPeer::IsShown() const {
    // A run that has ended counts as closed at once, as its window hides when the loop
    // returns.
    return hwnd_ && IsWindowVisible(hwnd_) && !ended_;
}

void Win32DialogPeer::Activate() {
    if (!running_) {
        ended_ = false; // a modeless window shown again is open again
    }
    // The last active popup owned by this dialog, such as a message box or a nested dialog, gets
    // the foreground, so the operator returns to what they were last using.
    HWND front = GetLastActivePopup(hwnd_);
    if (IsIconic(hwnd_)) {
        // A minimised window is restored before it is shown.
        ShowWindow(hwnd_, SW_RESTORE);
    }
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(front ? front : hwnd_);
}

void Win32DialogPeer::Defer(std::function<void()> action) {
    {
        const std::lock_guard lock(deferredMutex_);
        deferred_.push_back(std::move(action));
    }
    // The lock guards the queue against posters on other threads; the post wakes the dialog's
    // thread, which runs the actions in Handle in posting order.
    PostMessageW(hwnd_, kDeferMessage, 0, 0);
}

void Win32DialogPeer::Redraw() {
    // Invalidates the dialog and all its controls and paints them at once, without waiting for the
    // message loop.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

bool Win32DialogPeer::HasControl(int id) const {
    return Control(id) != nullptr;
}

void Win32DialogPeer::SetText(int id, std::u16string_view text) {
    std::u16string value(text);
    const auto limit = limits_.find(id);
    // A limit of 5 turns "abcdefg" into "abcde".
    if (limit != limits_.end() && value.size() > static_cast<size_t>(limit->second)) {
        value.resize(static_cast<size_t>(limit->second)); // as the limit cuts typing
    }
    // Id 0 sets the dialog's title.
    SetWindowTextW(id == 0 ? hwnd_ : Control(id), W(value));
}

std::u16string Win32DialogPeer::Text(int id) const {
    if (id == 0) {
        return WindowText(hwnd_);
    }
    HWND control = Control(id);
    // For a combo box the text is the selected item's, or empty when nothing is selected, not the
    // content of its edit.
    if (control && IsClass(control, L"COMBOBOX")) {
        const int index = ComboSelection(id);
        return index >= 0 ? ComboItemText(id, index) : std::u16string();
    }
    return WindowText(control);
}

void Win32DialogPeer::SetFlag(int id, ControlFlag flag, bool on) {
    HWND control = Control(id);
    if (!control) {
        return;
    }
    switch (flag) {
    case ControlFlag::Enabled:
        EnableWindow(control, on);
        break;
    case ControlFlag::Visible:
        // SW_SHOWNA shows the control without activating anything.
        ShowWindow(control, on ? SW_SHOWNA : SW_HIDE);
        break;
    case ControlFlag::Checked:
        SendMessageW(control, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        // The low four bits of a button's style are its type.
        if (on && (GetWindowLongW(control, GWL_STYLE) & 0x0F) == BS_AUTORADIOBUTTON) {
            // Checking a radio button by program leaves the others of its group as they
            // were; the framework's radio groups are exclusive, as a click makes them.
            for (HWND other = GetNextDlgGroupItem(hwnd_, control, FALSE); other && other != control;
                 other = GetNextDlgGroupItem(hwnd_, other, FALSE)) {
                // GetNextDlgGroupItem walks the group in a circle and stops on returning to this
                // button; only other auto radio buttons are cleared.
                if ((GetWindowLongW(other, GWL_STYLE) & 0x0F) == BS_AUTORADIOBUTTON) {
                    SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
                }
            }
        }
        break;
    }
}

bool Win32DialogPeer::Flag(int id, ControlFlag flag) const {
    HWND control = Control(id);
    if (!control) {
        return false;
    }
    switch (flag) {
    case ControlFlag::Enabled:
        return IsWindowEnabled(control) != FALSE;
    case ControlFlag::Visible:
        return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
    case ControlFlag::Checked:
        return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // Reached only with a value outside the enumeration.
    return false;
}

void Win32DialogPeer::SetFocus(int id) {
    if (HWND control = Control(id)) {
        // WM_NEXTDLGCTL with TRUE moves the focus through the dialog manager, so the default
        // button and an edit's selection follow it, unlike a bare SetFocus.
        SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
}

int Win32DialogPeer::FocusId() const {
    // Zero when the focus is in another window or nowhere.
    HWND focus = GetFocus();
    if (!focus || !IsChild(hwnd_, focus)) {
        return 0;
    }
    // An edit inside a combo box reports the combo box.
    while (GetParent(focus) && GetParent(focus) != hwnd_) {
        // Climbs to the dialog's direct child and answers its id, for example from a combo box's
        // edit up to the combo box.
        focus = GetParent(focus);
    }
    return GetDlgCtrlID(focus);
}

void Win32DialogPeer::SetTextLimit(int id, int units) {
    if (HWND control = Control(id)) {
        // The limit is also kept, so SetText cuts program-set text the same way the edit cuts
        // typing.
        limits_[id] = units;
        SendMessageW(control, EM_SETLIMITTEXT, static_cast<WPARAM>(units), 0);
    }
}

void Win32DialogPeer::SelectAllText(int id) {
    if (HWND control = Control(id)) {
        // Start 0 with end -1 selects the whole text.
        SendMessageW(control, EM_SETSEL, 0, -1);
    }
}

void Win32DialogPeer::SetToolTip(int id, std::u16string_view text) {
    HWND control = Control(id);
    if (!control || !tooltip_) {
        return;
    }
    std::u16string& stored = tips_[id];
    // An id with a non-empty stored tip is already a tool and gets its text updated; otherwise the
    // control is added as a tool.
    const bool added = !stored.empty();
    stored = std::u16string(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes the control's handle the tool's id, and TTF_SUBCLASS lets the tooltip
    // watch the control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(W(stored));
    SendMessageW(tooltip_, added ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&tool));
}

std::u16string Win32DialogPeer::ToolTip(int id) const {
    const auto found = tips_.find(id);
    return found == tips_.end() ? std::u16string() : found->second;
}

void Win32DialogPeer::SetFont(int id, const FontSpec& spec) {
    HWND control = Control(id);
    if (!control) {
        return;
    }
    LOGFONTW font{};
    // The new font starts from the dialog's own font, so its face and other attributes carry over.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)), sizeof font, &font);
    if (spec.pointSize > 0) {
        HDC screen = GetDC(nullptr);
        // Points become pixels at the screen's vertical resolution, with a negative height asking
        // for character height: 9 points at 96 dpi gives -MulDiv(9, 96, 72) = -12.
        font.lfHeight = -MulDiv(spec.pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
    }
    font.lfWeight = spec.bold ? FW_BOLD : FW_NORMAL;
    // A control keeps using its font: the one it had before goes only once it has the new one.
    HFONT made = CreateFontIndirectW(&font);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    // Each control id keeps at most one font made here; the one it replaces is deleted.
    HFONT& kept = fonts_[id];
    if (kept) {
        DeleteObject(kept);
    }
    kept = made;
}

void Win32DialogPeer::ComboClear(int id) {
    SendMessageW(Control(id), CB_RESETCONTENT, 0, 0);
}

int Win32DialogPeer::ComboAdd(int id, std::u16string_view text) {
    const std::u16string value(text);
    const LRESULT index =
        SendMessageW(Control(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(value)));
    // Failure comes back as a negative value and is mapped to -1; with a sorted combo box the
    // index need not be the last.
    return index >= 0 ? static_cast<int>(index) : -1;
}

void Win32DialogPeer::ComboSelect(int id, int index) {
    SendMessageW(Control(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32DialogPeer::ComboSelection(int id) const {
    HWND control = Control(id);
    return control ? static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0)) : -1;
}

int Win32DialogPeer::ComboCount(int id) const {
    HWND control = Control(id);
    return control ? static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0)) : 0;
}

std::u16string Win32DialogPeer::ComboItemText(int id, int index) const {
    HWND control = Control(id);
    if (!control || index < 0 || index >= ComboCount(id)) {
        return {};
    }
    // The length leaves out the terminating zero, so the buffer gets one unit more; a negative
    // error counts as zero.
    const LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    std::u16string text(static_cast<size_t>(std::max<LRESULT>(0, length)) + 1, u'\0');
    SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(0, length)));
    return text;
}

void Win32DialogPeer::SetRange(int id, int low, int high) {
    // PBM_SETRANGE32 takes full int bounds for low and high.
    SendMessageW(Control(id), PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void Win32DialogPeer::SetPosition(int id, int position) {
    SendMessageW(Control(id), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int Win32DialogPeer::Position(int id) const {
    HWND control = Control(id);
    return control ? static_cast<int>(SendMessageW(control, PBM_GETPOS, 0, 0)) : 0;
}

int Win32DialogPeer::ListClientWidth(int id) const {
    RECT client{};
    HWND list = ListOf(id);
    if (!list || !GetClientRect(list, &client)) {
        return 0;
    }
    // The width without a vertical scroll bar, as when the columns were first set up.
    int width = client.right - client.left;
    if (GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) {
        width += GetSystemMetrics(SM_CXVSCROLL);
    }
    return width;
}

void Win32DialogPeer::ListRemoveColumns(int id) {
    HWND list = ListOf(id);
    // Column 0 is deleted until the message fails, which leaves no columns; the condition does all
    // the work, so the loop body is empty.
    while (list && SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
    }
}

void Win32DialogPeer::ListAddColumn(int id, std::u16string_view header, int width,
                                    Alignment align) {
    HWND list = ListOf(id);
    if (!list) {
        return;
    }
    std::u16string text(header);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = align == Alignment::Centre ? LVCFMT_CENTER : LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(W(text));
    // The new column goes at the end, at index equal to the current count: with 3 columns it
    // becomes column 3.
    column.iSubItem = ListColumnCount(id);
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column.iSubItem),
                 reinterpret_cast<LPARAM>(&column));
}

int Win32DialogPeer::ListColumnCount(int id) const {
    HWND list = ListOf(id);
    // The column count comes from the list view's header control.
    HWND header = list ? reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)) : nullptr;
    return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

std::u16string Win32DialogPeer::ListColumnText(int id, int column) const {
    HWND list = ListOf(id);
    if (!list || column < 0 || column >= ListColumnCount(id)) {
        return {};
    }
    char16_t buffer[256] = {};
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = reinterpret_cast<wchar_t*>(buffer);
    // 255 units leaves room in the 256 for the zero; longer headers are cut.
    info.cchTextMax = 255;
    SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&info));
    return buffer;
}

void Win32DialogPeer::ListSetColumnText(int id, int column, std::u16string_view header) {
    HWND list = ListOf(id);
    if (!list || column < 0 || column >= ListColumnCount(id)) {
        return;
    }
    std::u16string text(header);
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = const_cast<wchar_t*>(W(text));
    SendMessageW(list, LVM_SETCOLUMNW, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&info));
}

Alignment Win32DialogPeer::ListColumnAlignment(int id, int column) const {
    HWND list = ListOf(id);
    LVCOLUMNW info{};
    info.mask = LVCF_FMT;
    if (!list || !SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                               reinterpret_cast<LPARAM>(&info))) {
        return Alignment::Left;
    }
    // LVCFMT_JUSTIFYMASK isolates the alignment bits; anything but centred reads as Left.
    return (info.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? Alignment::Centre : Alignment::Left;
}

int Win32DialogPeer::ListColumnWidth(int id, int column) const {
    HWND list = ListOf(id);
    return list && column >= 0 && column < ListColumnCount(id)
               ? static_cast<int>(
                     SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0))
               : 0;
}

int Win32DialogPeer::ListInsert(int id, int row, intptr_t param) {
    HWND list = ListOf(id);
    if (!list) {
        return -1;
    }
    const int count = Rows(list);
    LVITEMW item{};
    item.mask = LVIF_PARAM | LVIF_TEXT;
    // A row outside 0 to count, negative included, appends: with 4 rows, -1 or 9 inserts at 4.
    item.iItem = row < 0 || row > count ? count : row;
    // The row starts with empty text; ListSetText fills its columns.
    item.pszText = const_cast<wchar_t*>(L"");
    item.lParam = static_cast<LPARAM>(param);
    ++quiet_; // a new row is no selection change
    const int inserted =
        static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    --quiet_;
    // Answers the index the list view chose, or -1 on failure.
    return inserted;
}

void Win32DialogPeer::ListSetText(int id, int row, int column, std::u16string_view text) {
    HWND list = ListOf(id);
    if (!list || row < 0 || row >= Rows(list) || column < 0 || column >= ListColumnCount(id)) {
        return;
    }
    std::u16string value(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(W(value));
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::u16string Win32DialogPeer::ListText(int id, int row, int column) const {
    HWND list = ListOf(id);
    if (!list || row < 0 || row >= Rows(list)) {
        return {};
    }
    // Texts are read into 1024 units; the answer is cut to the count the list view reports
    // copying.
    std::u16string text(1024, u'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(text.data());
    item.cchTextMax = static_cast<int>(text.size());
    const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                        reinterpret_cast<LPARAM>(&item));
    text.resize(static_cast<size_t>(std::max<LRESULT>(0, length)));
    return text;
}

void Win32DialogPeer::ListSetRowTip(int id, int row, std::u16string_view text) {
    if (ListOf(id) && row >= 0 && row < ListCount(id)) {
        // Tips are keyed by the row's parameter, not its index, so they follow the rows through
        // sorting, insertion and deletion.
        rowTips_[id][ListParam(id, row)] = std::u16string(text);
    }
}

std::u16string Win32DialogPeer::ListRowTip(int id, int row) const {
    const auto list = rowTips_.find(id);
    if (list == rowTips_.end() || row < 0 || row >= ListCount(id)) {
        return {};
    }
    const auto tip = list->second.find(ListParam(id, row));
    return tip == list->second.end() ? std::u16string() : tip->second;
}

intptr_t Win32DialogPeer::ListParam(int id, int row) const {
    HWND list = ListOf(id);
    if (!list || row < 0 || row >= Rows(list)) {
        return -1;
    }
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return static_cast<intptr_t>(item.lParam);
}

int Win32DialogPeer::ListCount(int id) const {
    return Rows(ListOf(id));
}

void Win32DialogPeer::ListDelete(int id, int row) {
    HWND list = ListOf(id);
    if (list && row >= 0 && row < Rows(list)) {
        rowTips_[id].erase(ListParam(id, row)); // a later row with its parameter has no tip
        ++quiet_;
        SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        --quiet_;
    }
}

void Win32DialogPeer::ListDeleteAll(int id) {
    if (HWND list = ListOf(id)) {
        ++quiet_;
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        --quiet_;
        // All of the list's tips go with its rows.
        rowTips_.erase(id);
    }
}

void Win32DialogPeer::ListSelect(int id, int row, bool selected) {
    HWND list = ListOf(id);
    if (!list || row < 0 || row >= Rows(list)) {
        return;
    }
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    // Through stateMask, only the selected bit is changed.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

bool Win32DialogPeer::ListSelected(int id, int row) const {
    HWND list = ListOf(id);
    return list && row >= 0 && row < Rows(list) &&
           (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
            LVIS_SELECTED) != 0;
}

namespace {

// The comparison of a sort, with ties kept in their order before the sort, whatever
// algorithm the list view uses.
struct SortContext {
    // Each row's parameter mapped to its index before the sort, to break ties.
    const std::function<int(intptr_t, intptr_t)>* compare;
    std::map<intptr_t, int> before;
};

// LVM_SORTITEMS passes the rows' parameters as a and b. Rows that tie compare by their former
// index: ties at rows 2 and 5 give 2 - 5 = -3, which keeps row 2 first.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM context) {
    const auto* sort = reinterpret_cast<const SortContext*>(context);
    const int order = (*sort->compare)(static_cast<intptr_t>(a), static_cast<intptr_t>(b));
    if (order != 0) {
        return order;
    }
    const auto first = sort->before.find(static_cast<intptr_t>(a));
    const auto second = sort->before.find(static_cast<intptr_t>(b));
    return (first == sort->before.end() ? 0 : first->second) -
           (second == sort->before.end() ? 0 : second->second);
}

} // namespace

void Win32DialogPeer::ListSort(int id, const std::function<int(intptr_t, intptr_t)>& compare) {
    HWND list = ListOf(id);
    if (!list || !compare) {
        return;
    }
    SortContext context{&compare, {}};
    for (int row = 0, rows = Rows(list); row < rows; ++row) {
        // emplace skips keys already present, so rows with the same parameter keep the first such
        // row's index.
        context.before.emplace(ListParam(id, row), row);
    }
    ++quiet_;
    // The list view hands the WPARAM to CompareRows as its third argument; quiet_ keeps rows moved
    // by the sort from being reported as selection changes.
    SendMessageW(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
                 reinterpret_cast<LPARAM>(&CompareRows));
    --quiet_;
}

void Win32DialogPeer::ListSetSortArrow(int id, int column, bool ascending) {
    HWND list = ListOf(id);
    if (!list) {
        return;
    }
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    for (int i = 0, columns = ListColumnCount(id); i < columns; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        // Every column's arrow is cleared and only the chosen column gets one; a column out of
        // range, such as -1, leaves no arrow.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column) {
            item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        }
        SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // The arrow is remembered, so ListSortArrow answers from here instead of from the header.
    sortArrows_[id] = {column, ascending};
}

int Win32DialogPeer::ListSortArrow(int id, bool* ascending) const {
    const auto found = sortArrows_.find(id);
    // -1 also when the stored column is negative, meaning no arrow.
    if (found == sortArrows_.end() || found->second.first < 0) {
        return -1;
    }
    if (ascending) {
        *ascending = found->second.second;
    }
    return found->second.first;
}

void Win32DialogPeer::AppendSystemMenuItem(uint32_t command, std::u16string_view text) {
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    if (!menu) {
        return;
    }
    const std::u16string value(text);
    // Each added item is preceded by its own separator.
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, command, W(value));
    // The command is kept so that WM_SYSCOMMAND passes it to the dialog and ChooseSystemMenuItem
    // accepts it.
    systemCommands_.push_back(command);
}

// A timer set again with the same id on this window replaces the earlier one; its WM_TIMER reaches
// DispatchTimer through Handle.
void Win32DialogPeer::SetTimer(int timerId, unsigned milliseconds) {
    ::SetTimer(hwnd_, static_cast<UINT_PTR>(timerId), milliseconds, nullptr);
}

void Win32DialogPeer::KillTimer(int timerId) {
    ::KillTimer(hwnd_, static_cast<UINT_PTR>(timerId));
}

bool Win32DialogPeer::ClickControl(int id) {
    HWND control = Control(id);
    // BM_CLICK makes the button send BN_CLICKED as a mouse click does; only reachable buttons are
    // clicked.
    if (!Reachable(control) || !IsClass(control, L"BUTTON")) {
        return false;
    }
    SendMessageW(control, BM_CLICK, 0, 0);
    return true;
}

bool Win32DialogPeer::TypeText(int id, std::u16string_view text) {
    HWND control = Control(id);
    if (!Reachable(control) || !IsClass(control, L"EDIT") ||
        (GetWindowLongW(control, GWL_STYLE) & ES_READONLY)) {
        return false;
    }
    SetWindowTextW(control, L"");
    // Key by key, so the edit's own checks (digits only, the limit) apply as to typing.
    for (char16_t c : text) {
        // A repeat count of 1 in lParam, as for one key press.
        SendMessageW(control, WM_CHAR, static_cast<WPARAM>(c), 1);
    }
    return true;
}

bool Win32DialogPeer::ChooseComboItem(int id, int index) {
    HWND control = Control(id);
    if (!Reachable(control) || index < 0 || index >= ComboCount(id)) {
        return false;
    }
    // Setting the selection by program sends no CBN_SELCHANGE, so the notice is sent to the dialog
    // here, as the control would send it for a pick.
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(control));
    return true;
}

bool Win32DialogPeer::PressKey(Key key) {
    // Any key other than Enter and Escape is sent as Tab.
    const WPARAM code = key == Key::Enter ? VK_RETURN : key == Key::Escape ? VK_ESCAPE : VK_TAB;
    HWND focus = GetFocus();
    MSG message{};
    // The key goes to the focused control when it is in this dialog, otherwise to the dialog
    // itself.
    message.hwnd = focus && (focus == hwnd_ || IsChild(hwnd_, focus)) ? focus : hwnd_;
    message.message = WM_KEYDOWN;
    message.wParam = code;
    message.lParam = 1;
    // The dialog manager takes the keys as it does from the message loop.
    if (!IsDialogMessageW(hwnd_, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Always true, since a key can be pressed whatever has the focus.
    return true;
}

bool Win32DialogPeer::ClickHeader(int id, int column) {
    HWND list = ListOf(id);
    if (!Reachable(list) || column < 0 || column >= ListColumnCount(id) ||
        (GetWindowLongW(list, GWL_STYLE) & LVS_NOSORTHEADER)) {
        return false;
    }
    // What the list view sends when its header reports a click.
    NMLISTVIEW click{};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = static_cast<UINT_PTR>(id);
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageW(hwnd_, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&click));
    return true;
}

bool Win32DialogPeer::ClickRow(int id, int row, bool control) {
    HWND list = ListOf(id);
    if (!Reachable(list) || row < 0 || row >= Rows(list)) {
        return false;
    }
    // A click's selection: the row alone, or with Control the row toggled (a single-
    // selection list keeps one row either way). Each change is the list view's own notice.
    const bool single = (GetWindowLongW(list, GWL_STYLE) & LVS_SINGLESEL) != 0;
    // With Control in a multi-selection list, the row's selection is toggled; otherwise the row is
    // selected. For example, a Control-click on a selected row deselects it and leaves the others
    // alone.
    const bool select = !(control && !single) || !ListSelected(id, row);
    if (!control || single) {
        // Without Control, or in a single-selection list, every other selected row is cleared
        // first, and each clearing raises its own notice.
        for (int other = 0, rows = Rows(list); other < rows; ++other) {
            if (other != row && ListSelected(id, other)) {
                ListSelect(id, other, false);
            }
        }
    }
    ListSelect(id, row, select);
    LVITEMW item{};
    // The clicked row also takes the focus mark, as a real click gives it.
    item.stateMask = LVIS_FOCUSED;
    item.state = LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return true;
}

bool Win32DialogPeer::DoubleClickRow(int id, int row) {
    // The row is selected first, as the first click of a double click would do.
    if (!ClickRow(id, row, false)) {
        return false;
    }
    HWND list = ListOf(id);
    NMITEMACTIVATE activate{};
    activate.hdr.hwndFrom = list;
    activate.hdr.idFrom = static_cast<UINT_PTR>(id);
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = row;
    SendMessageW(hwnd_, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&activate));
    return true;
}

bool Win32DialogPeer::ChooseSystemMenuItem(uint32_t command) {
    // Only commands this peer added can be chosen; the system's own commands, such as Close, are
    // refused.
    if (std::find(systemCommands_.begin(), systemCommands_.end(), command) ==
        systemCommands_.end()) {
        return false;
    }
    SendMessageW(hwnd_, WM_SYSCOMMAND, command, 0);
    return true;
}

bool Win32DialogPeer::CloseWindow() {
    // The dialog's default handling of WM_CLOSE sends the IDCANCEL command, which Handle passes on
    // as a click.
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
    return true;
}

bool Win32DialogPeer::SaveImage(const std::string&) {
    return false; // pictures of the windows are made on the Qt backend
}

} // namespace ui
