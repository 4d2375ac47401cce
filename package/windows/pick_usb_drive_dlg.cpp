/*
 * Builds the "Pick USB Drive" dialog from a fixed control template and fills its combo box with
 * the removable drive roots read from the stored sources. It does this once when the dialog opens
 * and again on each Refresh click. The chosen root is written through a reference to the owner's
 * string, so that string must outlive the dialog. OK stores the selected item's text, and Cancel
 * stores an empty string.
 */
#include "package/windows/pick_usb_drive_dlg.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlTemplate kControls[] = {
    {ControlKind::Label, ui::kIdStatic,
     u"If you do not see the drive letter, insert the USB drive and click Refresh.", ui::kCentred,
     7, 7, 137, 20},
    {ControlKind::ComboBox, kUsbDriveListId, nullptr, ui::kGroup, 7, 33, 88, 60},
    {ControlKind::PushButton, kUsbRefreshButtonId, u"Refresh", 0, 101, 32, 43, 14},
    {ControlKind::PushButton, kUsbOkButtonId, u"OK", ui::kDefaultButton, 40, 61, 50, 14},
    {ControlKind::PushButton, kUsbCancelButtonId, u"Cancel", 0, 94, 61, 50, 14},
};
constexpr ui::DialogTemplate kTemplate = ui::MakeTemplate(u"Pick USB Drive", 151, 82, kControls);

} // namespace

CPickUSBDriveDlg::CPickUSBDriveDlg(std::u16string& usbRoot, platform::DriveSources sources)
    : ui::Dialog(kTemplate), usbRoot_(usbRoot), sources_(std::move(sources)) {}

void CPickUSBDriveDlg::OnInitDialog() {
    Refresh();
}

void CPickUSBDriveDlg::OnCommand(int id, ui::Notify code) {
    if (id == kUsbRefreshButtonId && code == ui::Notify::Clicked) {
        Refresh();
        return;
    }
    ui::Dialog::OnCommand(id, code);
}

void CPickUSBDriveDlg::Refresh() {
    ComboClear(kUsbDriveListId);
    for (const std::u16string& root : platform::RemovableDriveRoots(sources_)) {
        ComboAdd(kUsbDriveListId, root);
    }
    // With no removable drive, the list stays empty and unselected, so OK then hands back an empty
    // root.
    if (ComboCount(kUsbDriveListId) > 0) {
        ComboSelect(kUsbDriveListId, 0);
    }
}

void CPickUSBDriveDlg::OnOK() {
    // Roots here are mount points, longer than a drive letter's three characters; the
    // whole root is handed back.
    const int chosen = ComboSelection(kUsbDriveListId);
    usbRoot_ = chosen >= 0 ? ComboItemText(kUsbDriveListId, chosen) : std::u16string();
    EndDialog(ui::kIdOk);
}

void CPickUSBDriveDlg::OnCancel() {
    usbRoot_.clear();
    EndDialog(ui::kIdCancel);
}
