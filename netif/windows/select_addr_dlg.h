// "Select Network Interface": lists the workstation's up interfaces and hands the chosen
// one's IP address, MAC address and subnet mask back as texts. Apply without a selected
// row does nothing; Cancel (or closing the window) empties all three texts.
#pragma once

#include "netif/interface_entries.h"
#include "ui/dialog.h"

#include <functional>
#include <string>

enum SelectAddrControlId : int {
    kInterfaceListId = 1062,
    kApplyButtonId = ui::kIdOk,
    kCancelButtonId = ui::kIdCancel,
};

class CSelectAddrDlg : public ui::Dialog {
  public:
    // Fills the entries when the dialog opens; by default from this platform.
    using EntrySource = std::function<void(InterfaceList&)>;

    CSelectAddrDlg(std::u16string& macText, std::u16string& ipText, std::u16string& maskText,
                   EntrySource source = {});

    const InterfaceList& entries() const { return entries_; }

  protected:
    // Opening: the columns, then the entries, one row each in entry order.
    void OnInitDialog() override;
    void OnOK() override;     // Apply
    void OnCancel() override; // Cancel, Esc and the close button

  private:
    InterfaceList entries_;
    std::u16string& macText_;
    std::u16string& ipText_;
    std::u16string& maskText_;
    EntrySource source_;
};
