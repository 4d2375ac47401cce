/*
 * Returns a chooser that runs the address-selection dialog modally over owner, handing it the
 * caller's mac, ip and mask strings.
 */
#include "app/windows/interface_choice.h"

#include "netif/windows/select_addr_dlg.h"

InterfaceChooser ModalInterfaceSelection(const ui::Dialog* owner) {
    return [owner](std::u16string& mac, std::u16string& ip, std::u16string& mask) {
        CSelectAddrDlg dialog(mac, ip, mask);
        dialog.DoModal(owner);
    };
}
