// The QDialog of a template's window, with the Windows dialog manager's keys: Esc, the
// close button and the window menu's Close reach the dialog as its Cancel command rather
// than closing it outright, and Enter goes to the window's handler (which presses the
// focused push button, else the default button, else sends Ok). A draggable window moves when it is
// dragged by the left button anywhere on its background, and one dropped off the screen goes back
// to the middle of its owner (or of the screen when it has none).
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>

namespace ui {

class QtDialogWindow final : public QDialog {
  public:
    QtDialogWindow(QWidget* owner, bool draggable, std::function<void()> cancel,
                   std::function<void()> enter);

    bool dragging() const { return dragging_; }

    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void CentreOnOwnerOrScreen();
    QRect FrameRect() const;
    void MoveFrameTo(QPoint topLeft);

    bool draggable_;
    std::function<void()> cancel_;
    std::function<void()> enter_;
    bool dragging_ = false;
    QPoint anchor_; // where the button went down, in the window's client coordinates
};

} // namespace ui
