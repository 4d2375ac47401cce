/*
 * Builds the About box from a fixed template. When it opens, the template's placeholder version
 * label is replaced with text built from kVersion, so the version shown comes from that array
 * alone.
 */
#include "app/windows/about_dlg.h"

#include <string>

namespace {

using ui::ControlKind;

// The version shown is the program's own, whatever the executable's metadata says.
constexpr int kVersion[3] = {1, 2, 0};

constexpr ui::ControlTemplate kControls[] = {
    {ControlKind::Label, ui::kIdStatic, nullptr, ui::kProgramIcon, 7, 7, 21, 20},
    {ControlKind::Label, kAboutVersionTextId, u"Firmware Upgrader Version 1.0", 0, 35, 10, 130, 10},
    {ControlKind::PushButton, ui::kIdOk, u"OK", ui::kDefaultButton | ui::kGroup, 122, 30, 50, 14},
};
constexpr ui::DialogTemplate kTemplate =
    ui::MakeTemplate(u"About Korvana Firmware Upgrader", 179, 51, kControls);

} // namespace

CAboutDlg::CAboutDlg() : ui::Dialog(kTemplate) {}

void CAboutDlg::OnInitDialog() {
    // With kVersion {1, 2, 0} this yields "Firmware Upgrader, Version 1.2.0".
    const std::string text = "Firmware Upgrader, Version " + std::to_string(kVersion[0]) + "." +
                             std::to_string(kVersion[1]) + "." + std::to_string(kVersion[2]);
    SetItemText(kAboutVersionTextId, text.c_str());
}
