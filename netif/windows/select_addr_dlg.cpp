#include "netif/windows/select_addr_dlg.h"

#include "netif/ipconfig_fallback.h"
#include "package/run_script.h"
#include "platform/qt/control_id.h"
#include "platform/qt/report_list.h"
#include "platform/utf8.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kSlotRole = Qt::UserRole;
// The ipconfig script is polled every 10 ms (at most about 10 seconds).
constexpr uint32_t kIpconfigPollMs = 10;

bool RunIpconfigScript(const std::string& script) {
    return RunScriptHidden(platform::Utf8ToUtf16(script), kIpconfigPollMs) == kScriptEnded;
}

struct Column {
    const char16_t* header;
    int widthPercent;
};
constexpr Column kColumns[3] = {
    {u"MAC Address", 30}, {u"IP Address", 20}, {u"Adapter Description", 45}};

// The template is 353 x 113 dialog units.
constexpr int kListWidth = 510;
constexpr int kListHeight = 130;

QString Text(const char16_t* field) {
    return QString::fromUtf16(field);
}

} // namespace

CSelectAddrDlg::CSelectAddrDlg(std::u16string& macText, std::u16string& ipText,
                               std::u16string& maskText, QWidget* parent, EntrySource source)
    : QDialog(parent), macText_(macText), ipText_(ipText), maskText_(maskText),
      list_(new QTreeWidget(this)) {
    setWindowTitle("Select Network Interface");
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    platform::SetControlId(list_, kInterfaceListId);
    list_->setFixedSize(kListWidth, kListHeight);
    platform::StyleReportList(list_, platform::ReportSelection::Single);
    layout->addWidget(list_);

    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton("Apply", this);
    auto* cancel = new QPushButton("Cancel", this);
    platform::SetControlId(apply, kApplyButtonId);
    platform::SetControlId(cancel, kCancelButtonId);
    apply->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    // Opening: the columns, then the entries, one row each in entry order.
    platform::SetReportColumns(list_, kColumns);
    if (source) {
        source(entries_);
    } else {
        CollectInterfaceEntries(entries_, RunIpconfigScript);
    }
    for (int i = 0; i < entries_.count; ++i) {
        const InterfaceEntry& entry = entries_.entries[i];
        auto* row = new QTreeWidgetItem(
            {Text(entry.macAddress), Text(entry.ipAddress), Text(entry.description)});
        row->setData(0, kSlotRole, i);
        list_->addTopLevelItem(row);
    }
}

void CSelectAddrDlg::Apply() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int index = selected.front()->data(0, kSlotRole).toInt();
    if (index < 0 || index >= entries_.count) {
        return;
    }
    const InterfaceEntry& entry = entries_.entries[index];
    ipText_ = entry.ipAddress;
    macText_ = entry.macAddress;
    maskText_ = entry.subnetMask;
    accept();
}

void CSelectAddrDlg::reject() {
    macText_.clear();
    ipText_.clear();
    maskText_.clear();
    QDialog::reject();
}
