// A dialog template made into a QDialog: each control a widget placed at its template
// position (dialog units turned into pixels by the dialog font's metrics), notices turned
// into the framework's dispatch calls.
#pragma once

#include "ui/backend.h"

#include <QDialog>
#include <QPoint>
#include <map>
#include <memory>

// Forward declarations keep the Qt widget headers out of this header.
class QButtonGroup;
class QMenu;
class QTimer;
class QTreeWidget;

namespace ui {

class QtDialogWindow;

// Widget, timer and menu connections capture this, so the peer has to stay at one address for as
// long as its window exists.
class QtDialogPeer final : public DialogPeer {
  public:
    // dialog is held by reference and called from every notice, so it must outlive the peer; owner
    // is handed to QtDialogWindow as its parent.
    QtDialogPeer(Dialog& dialog, const DialogTemplate& layout, QWidget* owner);
    ~QtDialogPeer() override;

    // A borrowed pointer; the peer keeps ownership.
    QDialog* window() const;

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
    // Called once, from the constructor.
    void Build(const DialogTemplate& layout);
    // Enter, as the Windows dialog manager takes it.
    void OnEnter();
    QWidget* MakeControl(const ControlTemplate& control, QButtonGroup*& radios);
    QWidget* Control(int id) const;
    // Null both for an unknown id and for a widget of another class.
    template <typename T> T* ControlAs(int id) const;
    QTreeWidget* ListOf(int id) const;
    QRect Place(const ControlTemplate& control) const;
    bool RowPoint(int id, int row, QPoint* at) const;

    Dialog& dialog_;
    // Owns the window, and through it every control widget, the button groups and menu_.
    std::unique_ptr<QtDialogWindow> window_;
    // Keyed by template id, except kIdStatic and 0; the pointers are owned by window_.
    std::map<int, QWidget*> controls_; // the first control of each id
    // Keyed by the caller's timer id; these timers have no parent and end only through KillTimer
    // or the destructor.
    std::map<int, std::unique_ptr<QTimer>> timers_;
    // Created by Build and owned by window_.
    QMenu* menu_ = nullptr;
    // Defaults until Build measures the font; Build never sets either below 1.
    int baseX_ = 8;  // the dialog font's average character width, in pixels
    int baseY_ = 16; // and its height
};

} // namespace ui
