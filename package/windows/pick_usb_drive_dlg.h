// "Pick USB Drive": lists the workstation's removable drives and hands the chosen one's
// root back to its owner; Cancel (or closing the window) hands back an empty root.
#pragma once

#include "platform/logical_drives.h"
#include "ui/dialog.h"

#include <string>

enum PickUsbDriveControlId : int {
    kUsbDriveListId = 1047,
    kUsbRefreshButtonId = 1027,
    kUsbOkButtonId = ui::kIdOk,
    kUsbCancelButtonId = ui::kIdCancel,
};

class CPickUSBDriveDlg : public ui::Dialog {
  public:
    // `usbRoot` is the owner's drive root; `sources` says where the drives are read from.
    explicit CPickUSBDriveDlg(std::u16string& usbRoot, platform::DriveSources sources = {});

    // Lists the removable drives again, the first one selected.
    void Refresh();

  protected:
    void OnInitDialog() override;
    void OnCommand(int id, ui::Notify code) override;
    void OnOK() override;     // OK and Enter: the shown drive
    void OnCancel() override; // Cancel, Esc and the close button: no drive

  private:
    std::u16string& usbRoot_;
    platform::DriveSources sources_;
};
