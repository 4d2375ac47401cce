/*
 * Implements the backend over Qt Widgets. It installs itself when made and uninstalls itself when
 * destroyed, but only if it is still the current backend. It makes QtDialogPeer windows parented
 * to the owner's widget and shows QMessageBox and QFileDialog modally. It reads modifier keys from
 * QGuiApplication and pumps the event loop for a given time.
 */
#include "ui/qt/qt_backend.h"

#include "ui/qt/qt_dialog_peer.h"
#include "ui/qt/qt_instance_guard.h"
#include "ui/qt/qt_posted_receiver.h"
#include "ui/qt/qt_text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

namespace ui {
namespace {

// Peers from MakePeer are QtDialogPeer objects, which is what the cast relies on. A null peer
// gives no parent widget.
QWidget* WindowOf(DialogPeer* peer) {
    return peer ? static_cast<QtDialogPeer*>(peer)->window() : nullptr;
}

QMessageBox::Icon IconOf(uint32_t style) {
    // The high four bits pick the icon; for example, 0x24 (kMbIconQuestion | kMbYesNo) masks to
    // 0x20, which gives Question.
    switch (style & 0xF0) {
    case kMbIconError:
        return QMessageBox::Critical;
    case kMbIconQuestion:
        return QMessageBox::Question;
    case kMbIconExclamation:
        return QMessageBox::Warning;
    case kMbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

QtBackend::QtBackend() {
    InstallBackend(this);
}

QtBackend::QtBackend(int& argc, char** argv)
    : application_(std::make_unique<QApplication>(argc, argv)) {
    InstallBackend(this);
}

QtBackend::~QtBackend() {
    // The slot is cleared only while this backend still holds it, so a backend installed later is
    // not uninstalled.
    if (CurrentBackend() == this) {
        InstallBackend(nullptr);
    }
}

std::unique_ptr<DialogPeer> QtBackend::MakePeer(Dialog& dialog, const DialogTemplate& layout,
                                                DialogPeer* owner) {
    return std::make_unique<QtDialogPeer>(dialog, layout, WindowOf(owner));
}

MessageBoxResult QtBackend::ShowMessageBox(DialogPeer* owner, const MessageBoxCall& call) {
    const bool yesNo = (call.style & 0x0F) == kMbYesNo;
    QMessageBox box(IconOf(call.style), ToQt(call.caption), ToQt(call.text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, WindowOf(owner));
    const int answer = box.exec();
    // An Ok box has only one answer, so exec's result is not read.
    if (!yesNo) {
        return MessageBoxResult::Ok;
    }
    return answer == QMessageBox::Yes ? MessageBoxResult::Yes : MessageBoxResult::No;
}

KeyState QtBackend::Keys() {
    // Without an application object, no key counts as held.
    if (!QGuiApplication::instance()) {
        return {};
    }
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return {held.testFlag(Qt::ControlModifier), held.testFlag(Qt::ShiftModifier)};
}

std::unique_ptr<PostedReceiver>
QtBackend::MakeReceiver(std::function<void(platform::Message&)> handler) {
    return std::make_unique<QtPostedReceiver>(std::move(handler));
}

std::unique_ptr<InstanceGuard> QtBackend::MakeInstanceGuard(const std::u16string& name) {
    return std::make_unique<QtInstanceGuard>(ToQt(name));
}

std::u16string QtBackend::ChooseOpenFile(DialogPeer* owner, std::u16string_view title,
                                         std::u16string_view current, std::u16string_view filter) {
    // "All files (*)" is appended to the caller's filter list, with ";;" separating the Qt filter
    // entries. Cancelling gives an empty string.
    return FromQt(QFileDialog::getOpenFileName(WindowOf(owner), ToQt(title), ToQt(current),
                                               ToQt(filter) + QStringLiteral(";;All files (*)")));
}

void QtBackend::ProcessEvents(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    do {
        // The do-while runs at least once, so a call with 0 ms still handles pending events. The 1
        // ms sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, std::max(1, milliseconds));
        // processEvents alone does not carry out deleteLater deletions, so they are sent here and
        // the objects go at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (elapsed.elapsed() < milliseconds) {
            QThread::msleep(1);
        }
    } while (elapsed.elapsed() < milliseconds);
}

} // namespace ui
