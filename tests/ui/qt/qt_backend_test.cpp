// What only the Qt backend does: dialog units turned into pixels by the font, fixed
// borders, and the working dialogs' drag (real mouse events on real windows).
#include "ui/dialog.h"
#include "ui/qt/qt_dialog_peer.h"
#include "ui/qt/qt_dialog_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr ui::ControlTemplate kControls[] = {
    {ui::ControlKind::PushButton, ui::kIdOk, u"OK", ui::kDefaultButton, 40, 16, 80, 24},
};
constexpr ui::DialogTemplate kFixed = ui::MakeTemplate(u"Fixed", 160, 80, kControls);
constexpr ui::DialogTemplate kDraggable =
    ui::MakeTemplate(u"Draggable", 160, 80, kControls, ui::kDraggable);

class Plain : public ui::Dialog {
  public:
    explicit Plain(const ui::DialogTemplate& layout) : ui::Dialog(layout) {}
};

ui::QtDialogWindow* WindowOf(const ui::Dialog& dialog) {
    return static_cast<ui::QtDialogWindow*>(
        static_cast<ui::QtDialogPeer*>(dialog.peer())->window());
}

} // namespace

TEST(QtBackend, DialogUnitsFollowTheFontAndTheBordersDoNotResize) {
    Plain dialog(kFixed);
    ASSERT_TRUE(dialog.Create());
    QDialog* window = WindowOf(dialog);
    const QFontMetrics metrics(window->font());
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int baseX = (letters / 26 + 1) / 2;
    const int baseY = metrics.height();
    EXPECT_EQ(window->width(), (160 * baseX + 2) / 4);
    EXPECT_EQ(window->height(), (80 * baseY + 4) / 8);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QWidget* ok = window->findChild<QWidget*>(QStringLiteral("1"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect((40 * baseX + 2) / 4, (16 * baseY + 4) / 8,
                                    (80 * baseX + 2) / 4, (24 * baseY + 4) / 8));
}

namespace {

// A shown draggable dialog at a known place, and a drag of it by the client area.
class DraggableWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        window = WindowOf(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->move(100, 100);
        QCoreApplication::processEvents();
    }

    void Drag(QPoint by) {
        const QPoint start(4, 4);
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        EXPECT_TRUE(window->dragging());
        QTest::mouseMove(window, start + by);
        QTest::mouseRelease(window, Qt::LeftButton, {}, start + by);
        EXPECT_FALSE(window->dragging());
        QCoreApplication::processEvents();
    }

    Plain dialog{kDraggable};
    ui::QtDialogWindow* window = nullptr;
};

} // namespace

TEST_F(DraggableWindow, DraggingTheClientAreaMovesTheWindow) {
    const QPoint before = window->pos();
    Drag(QPoint(50, 30));
    EXPECT_EQ(window->pos(), before + QPoint(50, 30));
}

TEST_F(DraggableWindow, ADropBeyondTheFourPixelMarginCentresTheWindow) {
    // Right edge of the frame at x = 4: it stays where it was dropped.
    const QRect frame = window->frameGeometry();
    const int rightEdge = frame.left() + frame.width();
    Drag(QPoint(4 - rightEdge, 0));
    EXPECT_EQ(window->frameGeometry().left() + window->frameGeometry().width(), 4);

    // One more pixel to the left (right edge at 3): back to the middle of the screen.
    Drag(QPoint(-1, 0));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 1);
}

TEST(DraggableOwnedWindow, DroppedOffTheScreenItCentresOnItsOwner) {
    Plain owner(kFixed);
    ASSERT_TRUE(owner.Create());
    WindowOf(owner)->setGeometry(300, 200, 400, 300);
    Plain dialog(kDraggable);
    ASSERT_TRUE(dialog.Create(&owner));
    ui::QtDialogWindow* window = WindowOf(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->move(100, 100);
    QCoreApplication::processEvents();
    const QPoint start(4, 4);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, start + QPoint(0, -2000));
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, -2000));
    QCoreApplication::processEvents();
    EXPECT_LE((window->frameGeometry().center() - WindowOf(owner)->frameGeometry().center())
                  .manhattanLength(),
              1);
}

TEST(PlainWindow, TheCloseButtonIsTheCancelCommand) {
    Plain dialog(kFixed);
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(WindowOf(dialog)->close());
    EXPECT_FALSE(WindowOf(dialog)->isVisible());
    EXPECT_EQ(dialog.result(), ui::kIdCancel);
}
