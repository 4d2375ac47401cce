// A dialog as a template: each control has a kind, an id, a caption, style bits, and a
// position and size in dialog units. A backend turns the template into a window; a
// dialog unit is a quarter of the dialog font's average character width across and an
// eighth of its height down, so a template keeps its proportions under any font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ui {

enum class ControlKind : uint8_t {
    PushButton,
    CheckBox,    // an auto check box
    RadioButton, // an auto radio button; a run of them starting at kGroup is one group
    Edit,        // a single-line edit
    ComboBox,    // a drop-down list: only listed items can be chosen
    GroupBox,
    Label, // static text
    ProgressBar,
    ListView, // report mode: full-row select and grid lines
};

// Style bits, each named after the Windows style it stands for.
enum ControlStyle : uint32_t {
    kHidden = 1u << 0,          // created without WS_VISIBLE
    kDisabled = 1u << 1,        // WS_DISABLED
    kGroup = 1u << 2,           // WS_GROUP: starts a group of radio buttons
    kDefaultButton = 1u << 3,   // BS_DEFPUSHBUTTON
    kReadOnly = 1u << 4,        // ES_READONLY
    kNumber = 1u << 5,          // ES_NUMBER: digits only
    kSunken = 1u << 6,          // SS_SUNKEN: a static with a sunken frame
    kCentred = 1u << 7,         // SS_CENTER, and word wrap
    kSingleSelection = 1u << 8, // LVS_SINGLESEL
    kSortHeader = 1u << 9,      // the list's headers are buttons (no LVS_NOSORTHEADER)
    kProgramIcon = 1u << 10,    // SS_ICON showing the program's icon
};

// Dialog style bits.
enum DialogStyle : uint32_t {
    // The working dialogs' behaviour: the window moves when dragged by the left button
    // anywhere on its background, and one dropped off the screen goes back to the middle
    // of its owner (or of the screen).
    kDraggable = 1u << 0,
};

// Ids the Windows dialog manager gives meaning to.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// A control no code addresses.
inline constexpr int kIdStatic = -1;

struct ControlTemplate {
    ControlKind kind;
    int id;
    const char16_t* caption;
    uint32_t style;
    int x, y, cx, cy; // dialog units
};

struct DialogTemplate {
    const char16_t* caption;
    int cx, cy; // the client area, in dialog units
    const ControlTemplate* controls;
    size_t count;
    uint32_t style = 0;
};

template <size_t N>
constexpr DialogTemplate MakeTemplate(const char16_t* caption, int cx, int cy,
                                      const ControlTemplate (&controls)[N], uint32_t style = 0) {
    return DialogTemplate{caption, cx, cy, controls, N, style};
}

template <size_t N>
constexpr DialogTemplate MakeTemplate(const char16_t* caption, int cx, int cy,
                                      const std::array<ControlTemplate, N>& controls,
                                      uint32_t style = 0) {
    return DialogTemplate{caption, cx, cy, controls.data(), N, style};
}

// One control table from parts kept apart (a group of controls that two windows share).
template <size_t... N>
constexpr std::array<ControlTemplate, (N + ...)>
JoinControls(const std::array<ControlTemplate, N>&... parts) {
    std::array<ControlTemplate, (N + ...)> joined{};
    size_t next = 0;
    (
        (void)[&] {
            for (const ControlTemplate& control : parts) {
                joined[next++] = control;
            }
        }(),
        ...);
    return joined;
}

} // namespace ui
