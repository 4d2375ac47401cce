/*
 * Dialog that shows the interface list in a three-column report and writes the chosen entry's
 * texts into the caller's three strings. The entries come from the injected source if one was
 * given, otherwise from this platform, with the ipconfig script run hidden. Each row stores its
 * entry index, and OnOK uses that index to find the entry again.
 */
#include "netif/windows/select_addr_dlg.h"

#include "netif/ipconfig_fallback.h"
#include "package/run_script.h"
#include "platform/utf8.h"
#include "ui/list_view.h"

namespace {

using ui::ControlKind;

// The ipconfig script is polled every 10 ms (at most about 10 seconds).
constexpr uint32_t kIpconfigPollMs = 10;

bool RunIpconfigScript(const std::string& script) {
    // Only a script that ended counts as run; a start failure or the polling limit gives false.
    return RunScriptHidden(platform::Utf8ToUtf16(script), kIpconfigPollMs) == kScriptEnded;
}

struct Column {
    const char16_t* header;
    int widthPercent;
};
// The widths are percentages of the list width and add up to 95.
constexpr Column kColumns[3] = {
    {u"MAC Address", 30}, {u"IP Address", 20}, {u"Adapter Description", 45}};

constexpr ui::ControlTemplate kControls[] = {
    {ControlKind::ListView, kInterfaceListId, nullptr, ui::kSingleSelection, 7, 7, 339, 80},
    {ControlKind::PushButton, kApplyButtonId, u"Apply", ui::kDefaultButton, 242, 93, 50, 14},
    {ControlKind::PushButton, kCancelButtonId, u"Cancel", 0, 296, 93, 50, 14},
};
constexpr ui::DialogTemplate kTemplate =
    ui::MakeTemplate(u"Select Network Interface", 353, 113, kControls);

} // namespace

CSelectAddrDlg::CSelectAddrDlg(std::u16string& macText, std::u16string& ipText,
                               std::u16string& maskText, EntrySource source)
    : ui::Dialog(kTemplate), macText_(macText), ipText_(ipText), maskText_(maskText),
      source_(std::move(source)) {}

void CSelectAddrDlg::OnInitDialog() {
    ui::ListView list = List(kInterfaceListId);
    ui::SetReportColumns(list, kColumns);
    // Resetting first means an injected source starts from an empty list.
    entries_ = InterfaceList{};
    if (source_) {
        source_(entries_);
    } else {
        CollectInterfaceEntries(entries_, RunIpconfigScript);
    }
    for (int i = 0; i < entries_.count; ++i) {
        const InterfaceEntry& entry = entries_.entries[i];
        // The row's parameter is the entry index, which OnOK reads back through Param.
        const int row = list.InsertRow(-1, i);
        list.SetText(row, 0, entry.macAddress);
        list.SetText(row, 1, entry.ipAddress);
        list.SetText(row, 2, entry.description);
    }
}

void CSelectAddrDlg::OnOK() {
    const std::vector<int> selected = List(kInterfaceListId).SelectedRows();
    if (selected.empty()) {
        return;
    }
    const intptr_t index = List(kInterfaceListId).Param(selected.front());
    // An index outside the loaded entries leaves the dialog open and the texts unchanged.
    if (index < 0 || index >= entries_.count) {
        return;
    }
    const InterfaceEntry& entry = entries_.entries[index];
    // Each text is copied from its array up to the terminator.
    ipText_ = entry.ipAddress;
    macText_ = entry.macAddress;
    maskText_ = entry.subnetMask;
    EndDialog(ui::kIdOk);
}

void CSelectAddrDlg::OnCancel() {
    // Emptied texts tell the caller that no interface was chosen.
    macText_.clear();
    ipText_.clear();
    maskText_.clear();
    EndDialog(ui::kIdCancel);
}
