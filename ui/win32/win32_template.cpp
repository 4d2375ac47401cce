/*
 * Builds the in-memory dialog template that the Win32 dialog manager reads from a framework
 * DialogTemplate, as a vector of 32-bit words. WordWriter collects 16-bit words and pads with a
 * zero word whenever the count is odd, so each item header starts on a 4-byte boundary; Finish
 * then packs the words into DWORDs. ClassOf maps each control kind and its framework style bits to
 * a window class name, styles and extended styles. BuildWin32Template writes the dialog header,
 * caption and font, then one item per control in layout order, tracking runs of radio buttons to
 * place WS_GROUP and WS_TABSTOP.
 */
#include "ui/win32/win32_template.h"

#include "ui/win32/win32_headers.h"

#include <cstring>
#include <string>

namespace ui {
namespace {

// Appends 16-bit words; items start on 32-bit boundaries.
class WordWriter {
  public:
    void Word(uint16_t value) { words_.push_back(value); }
    // Low word first, matching the little-endian DWORD layout: 0x12345678 is written as 0x5678,
    // then 0x1234.
    void DWord(uint32_t value) {
        Word(static_cast<uint16_t>(value & 0xFFFF));
        Word(static_cast<uint16_t>(value >> 16));
    }
    // A null pointer writes only the terminating zero, which is what an empty title needs.
    void Text(const char16_t* text) {
        for (const char16_t* c = text; c && *c; ++c) {
            Word(static_cast<uint16_t>(*c));
        }
        Word(0);
    }
    // An odd word count means the next word would sit 2 bytes past a DWORD boundary; one zero word
    // fixes this.
    void Align() {
        if (words_.size() % 2 != 0) {
            Word(0);
        }
    }
    size_t size() const { return words_.size(); }
    void Set(size_t at, uint16_t value) { words_[at] = value; }
    // Aligning first makes the word count even, so every word is copied and the halves land in
    // order.
    std::vector<uint32_t> Finish() {
        Align();
        std::vector<uint32_t> out(words_.size() / 2);
        std::memcpy(out.data(), words_.data(), words_.size() * sizeof(uint16_t));
        return out;
    }

  private:
    std::vector<uint16_t> words_;
};

struct ClassAndStyle {
    const char16_t* className;
    DWORD style;
    DWORD exStyle;
};

// Kinds the switch does not list fall through to a plain STATIC with no style bits.
ClassAndStyle ClassOf(const ControlTemplate& control) {
    const uint32_t s = control.style;
    switch (control.kind) {
    case ControlKind::PushButton:
        return {u"BUTTON",
                static_cast<DWORD>(WS_TABSTOP |
                                   ((s & kDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)),
                0};
    case ControlKind::CheckBox:
        return {u"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case ControlKind::RadioButton:
        // No WS_TABSTOP here; BuildWin32Template adds it only to the first button of each group.
        return {u"BUTTON", BS_AUTORADIOBUTTON, 0};
    case ControlKind::Edit: {
        DWORD style = WS_TABSTOP | ES_AUTOHSCROLL;
        if (s & kReadOnly) {
            style |= ES_READONLY;
        }
        if (s & kNumber) {
            style |= ES_NUMBER;
        }
        return {u"EDIT", style, WS_EX_CLIENTEDGE};
    }
    case ControlKind::ComboBox:
        return {u"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0};
    case ControlKind::GroupBox:
        return {u"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::Label: {
        DWORD style = (s & kCentred) ? SS_CENTER : SS_LEFT;
        if (s & kSunken) {
            style |= SS_SUNKEN | SS_LEFTNOWORDWRAP;
        }
        // An icon label replaces the whole style, so the centred and sunken bits are dropped; its
        // caption is written empty below.
        if (s & kProgramIcon) {
            style = SS_ICON;
        }
        return {u"STATIC", style, 0};
    }
    case ControlKind::ProgressBar:
        return {u"msctls_progress32", 0, 0};
    case ControlKind::ListView: {
        DWORD style = WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
        if (s & kSingleSelection) {
            style |= LVS_SINGLESEL;
        }
        if (!(s & kSortHeader)) {
            style |= LVS_NOSORTHEADER;
        }
        return {u"SysListView32", style, WS_EX_CLIENTEDGE};
    }
    }
    return {u"STATIC", 0, 0};
}

} // namespace

std::vector<uint32_t> BuildWin32Template(const DialogTemplate& layout) {
    WordWriter out;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                        DS_3DLOOK | WS_MINIMIZEBOX;
    out.DWord(style);
    out.DWord(0); // extended style
    // Item count, then x and y of 0; the dialog is positioned when it is created.
    out.Word(static_cast<uint16_t>(layout.count));
    out.Word(0);
    out.Word(0);
    out.Word(static_cast<uint16_t>(layout.cx));
    out.Word(static_cast<uint16_t>(layout.cy));
    out.Word(0); // no menu
    out.Word(0); // the dialog class
    out.Text(layout.caption ? layout.caption : u"");
    // DS_SETFONT requires the point size and typeface to follow the caption.
    out.Word(8);
    out.Text(u"MS Shell Dlg");
    bool inRadioRun = false;
    for (size_t i = 0; i < layout.count; ++i) {
        const ControlTemplate& control = layout.controls[i];
        ClassAndStyle cls = ClassOf(control);
        DWORD itemStyle = WS_CHILD | cls.style;
        const bool radio = control.kind == ControlKind::RadioButton;
        // A run of radio buttons is one group: it starts at its first button (or at one
        // marked as starting a group) and ends at the next other control.
        if ((control.style & kGroup) || (radio && !inRadioRun) || (!radio && inRadioRun)) {
            itemStyle |= WS_GROUP;
        }
        if (radio && (itemStyle & WS_GROUP)) {
            itemStyle |= WS_TABSTOP;
        }
        inRadioRun = radio;
        if (!(control.style & kHidden)) {
            itemStyle |= WS_VISIBLE;
        }
        if (control.style & kDisabled) {
            itemStyle |= WS_DISABLED;
        }
        // Every item header must start on a DWORD boundary, whatever text length came before.
        out.Align();
        out.DWord(itemStyle);
        out.DWord(cls.exStyle);
        out.Word(static_cast<uint16_t>(control.x));
        out.Word(static_cast<uint16_t>(control.y));
        out.Word(static_cast<uint16_t>(control.cx));
        out.Word(static_cast<uint16_t>(control.cy));
        out.Word(static_cast<uint16_t>(control.id)); // -1 is IDC_STATIC's 0xFFFF
        out.Text(cls.className);
        // These kinds never get their caption as a window title; an icon label's empty title is
        // intentional.
        out.Text(control.kind == ControlKind::ProgressBar ||
                         control.kind == ControlKind::ListView ||
                         control.kind == ControlKind::ComboBox || (control.style & kProgramIcon)
                     ? u""
                     : (control.caption ? control.caption : u""));
        out.Word(0); // no creation data
    }
    return out.Finish();
}

} // namespace ui
