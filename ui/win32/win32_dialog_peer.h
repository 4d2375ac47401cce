// A template made into a Win32 dialog: created hidden from the in-memory template
// (CreateDialogIndirectParamW), run modally by a loop of our own that gives the dialog
// manager (IsDialogMessageW) every message, so Tab, Enter and Esc behave as Windows users
// expect. Notices (WM_COMMAND, WM_NOTIFY, WM_TIMER, WM_SYSCOMMAND) become the framework's
// dispatch calls.
#pragma once

#include "ui/backend.h"
#include "ui/win32/win32_headers.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

class Win32DialogPeer final : public DialogPeer {
  public:
    Win32DialogPeer(Dialog& dialog, const DialogTemplate& layout, HWND owner);
    ~Win32DialogPeer() override;

    HWND window() const { return hwnd_; }
    bool valid() const { return hwnd_ != nullptr; }

    // The dialog manager's handling for a message of any of our dialogs; false when the
    // message is not for one (it is then dispatched as usual).
    static bool TranslateDialogMessage(MSG& message);

    int RunModal() override;
    void ShowModeless() override;
    void End(int code) override;
    bool IsShown() const override;
    void Activate() override;
    void Defer(std::function<void()> action) override;
    void Redraw() override;

    bool HasControl(int id) const override;
    void SetText(int id, std::u16string_view text) override;
    std::u16string Text(int id) const override;
    void SetFlag(int id, ControlFlag flag, bool on) override;
    bool Flag(int id, ControlFlag flag) const override;
    void SetFocus(int id) override;
    int FocusId() const override;
    void SetTextLimit(int id, int units) override;
    void SelectAllText(int id) override;
    void SetToolTip(int id, std::u16string_view text) override;
    std::u16string ToolTip(int id) const override;
    void SetFont(int id, const FontSpec& font) override;

    void ComboClear(int id) override;
    int ComboAdd(int id, std::u16string_view text) override;
    void ComboSelect(int id, int index) override;
    int ComboSelection(int id) const override;
    int ComboCount(int id) const override;
    std::u16string ComboItemText(int id, int index) const override;

    void SetRange(int id, int low, int high) override;
    void SetPosition(int id, int position) override;
    int Position(int id) const override;

    int ListClientWidth(int id) const override;
    void ListRemoveColumns(int id) override;
    void ListAddColumn(int id, std::u16string_view header, int width, Alignment align) override;
    int ListColumnCount(int id) const override;
    std::u16string ListColumnText(int id, int column) const override;
    void ListSetColumnText(int id, int column, std::u16string_view header) override;
    Alignment ListColumnAlignment(int id, int column) const override;
    int ListColumnWidth(int id, int column) const override;
    int ListInsert(int id, int row, intptr_t param) override;
    void ListSetText(int id, int row, int column, std::u16string_view text) override;
    std::u16string ListText(int id, int row, int column) const override;
    void ListSetRowTip(int id, int row, std::u16string_view text) override;
    std::u16string ListRowTip(int id, int row) const override;
    intptr_t ListParam(int id, int row) const override;
    int ListCount(int id) const override;
    void ListDelete(int id, int row) override;
    void ListDeleteAll(int id) override;
    void ListSelect(int id, int row, bool selected) override;
    bool ListSelected(int id, int row) const override;
    void ListSort(int id, const std::function<int(intptr_t, intptr_t)>& compare) override;
    void ListSetSortArrow(int id, int column, bool ascending) override;
    int ListSortArrow(int id, bool* ascending) const override;

    void AppendSystemMenuItem(uint32_t command, std::u16string_view text) override;
    void SetTimer(int timerId, unsigned milliseconds) override;
    void KillTimer(int timerId) override;

    bool ClickControl(int id) override;
    bool TypeText(int id, std::u16string_view text) override;
    bool ChooseComboItem(int id, int index) override;
    bool PressKey(Key key) override;
    bool ClickHeader(int id, int column) override;
    bool ClickRow(int id, int row, bool control) override;
    bool DoubleClickRow(int id, int row) override;
    bool ChooseSystemMenuItem(uint32_t command) override;
    bool CloseWindow() override;
    bool SaveImage(const std::string& path) override;

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnNotify(const NMHDR& header);
    HWND Control(int id) const;
    HWND ListOf(int id) const;
    bool Reachable(HWND control) const;
    void SetUpControls(const DialogTemplate& layout);
    void NotifyList(int id, const ListNotice& notice);

    Dialog& dialog_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    std::map<int, HFONT> fonts_; // the fonts given to controls, one each, freed with the window
    bool draggable_ = false;
    bool running_ = false;
    bool ended_ = false;
    int code_ = 0;
    int quiet_ = 0; // our own list changes send no selection notices while set
    std::map<int, int> limits_;
    std::map<int, std::u16string> tips_;
    std::map<int, std::map<intptr_t, std::u16string>> rowTips_; // by list, by row parameter
    std::map<int, std::pair<int, bool>> sortArrows_;
    std::vector<uint32_t> systemCommands_;
    std::mutex deferredMutex_;
    std::deque<std::function<void()>> deferred_;
};

} // namespace ui
