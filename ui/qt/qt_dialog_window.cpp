/*
 * A QDialog that sends Esc, the close button and Enter to the callbacks given at construction
 * instead of Qt's own reject and accept, and, when draggable, moves with a left-button drag on its
 * background. A press records an anchor and grabs the mouse, each move shifts the frame by the
 * pointer's offset from that anchor, and the release checks the frame against the virtual screen
 * and recentres it when it lies off the screen. FrameRect and MoveFrameTo read and set the native
 * window's frame where there is one, so each move in a drag sees the one before it at once.
 */
#include "ui/qt/qt_dialog_window.h"

#include "platform/window_placement.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace ui {

QtDialogWindow::QtDialogWindow(QWidget* owner, bool draggable, std::function<void()> cancel,
                               std::function<void()> enter)
    : QDialog(owner), draggable_(draggable), cancel_(std::move(cancel)), enter_(std::move(enter)) {
    // Only the title bar, window menu and close button are asked for, so the window has no
    // minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
}

// Nothing is hidden here, so the dialog stays open until the cancel callback closes it; with no
// callback, Esc and the close button do nothing.
void QtDialogWindow::reject() {
    if (cancel_) {
        cancel_();
    }
}

void QtDialogWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, which is masked out so it counts as plain Enter;
    // with Shift, Control or Alt held, or with no enter callback, the key goes on to QDialog.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && enter_) {
        enter_();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QtDialogWindow::mousePressEvent(QMouseEvent* event) {
    if (draggable_ && event->button() == Qt::LeftButton) {
        dragging_ = true;
        setCursor(Qt::SizeAllCursor);
        // The grab keeps move and release events coming to the dialog even when the pointer
        // outruns the window or leaves it.
        grabMouse();
        // The anchor stays fixed in client coordinates for the whole drag: pressed at (10, 5), a
        // move reported at (14, 7) shifts the frame by (4, 2), and the pointer is back at (10, 5).
        anchor_ = event->position().toPoint();
    }
    QDialog::mousePressEvent(event);
}

void QtDialogWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    MoveFrameTo(FrameRect().topLeft() + (event->position().toPoint() - anchor_));
}

void QtDialogWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        setCursor(Qt::ArrowCursor);
        releaseMouse();
        const QRect frame = FrameRect();
        // The virtual size spans all screens together, not just the primary one.
        const QSize screen = QGuiApplication::primaryScreen()->virtualSize();
        // Right and bottom are left plus width and top plus height, one past the last pixel,
        // unlike QRect::right and QRect::bottom.
        const WindowEdges edges{frame.left(), frame.top(), frame.left() + frame.width(),
                                frame.top() + frame.height()};
        if (WindowIsOffScreen(edges, screen.width(), screen.height())) {
            CentreOnOwnerOrScreen();
        }
    }
    QDialog::mouseReleaseEvent(event);
}

void QtDialogWindow::CentreOnOwnerOrScreen() {
    // The owner's top-level window, since the parent may be a widget inside it.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // With no owner, the primary screen's available area is used, which leaves out task bars.
    const QRect area =
        owner ? owner->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    QRect frame = FrameRect();
    frame.moveCenter(area.center());
    MoveFrameTo(frame.topLeft());
}

QRect QtDialogWindow::FrameRect() const {
    // The native window knows a move at once; the widget learns of it from an event.
    return windowHandle() ? windowHandle()->frameGeometry() : frameGeometry();
}

void QtDialogWindow::MoveFrameTo(QPoint topLeft) {
    // QWidget::move shifts a window with a negative position by its frame; the native
    // window's frame position is exact.
    if (windowHandle()) {
        windowHandle()->setFramePosition(topLeft);
    } else {
        move(topLeft);
    }
}

} // namespace ui
