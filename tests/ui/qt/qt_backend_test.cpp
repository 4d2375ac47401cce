// What only the Qt backend does: dialog units turned into pixels by the font, fixed
// borders, and the working dialogs' drag (real mouse events on real windows).
#include "ui/dialog.h"
#include "ui/qt/qt_dialog_peer.h"
#include "ui/qt/qt_dialog_window.h"
#include "ui/qt/qt_instance_guard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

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

namespace {

// A guard name of this test alone, so parallel runs never meet.
QString UniqueName(const char* tag) {
    static int serial = 0;
    return QString("ravelin-test-%1-%2-%3").arg(::getpid()).arg(tag).arg(++serial);
}

} // namespace

// The guard lives in the user's runtime folder (each test run has a private one), never
// in the shared temporary folder.
TEST(InstanceGuard, ItsSocketAndLockAreInTheUsersRuntimeFolder) {
    const QString name = UniqueName("where");
    ui::QtInstanceGuard guard(name);
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(guard.socketPath(), runtime + "/" + name);
    ASSERT_TRUE(guard.Publish([] {}));
    EXPECT_TRUE(QFile::exists(runtime + "/" + name + ".lock"));
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/" + name));
}

// Whoever holds the lock is the instance: a second guard does not publish, says why, and
// reaches the first.
TEST(InstanceGuard, OnlyOneGuardPublishesAndTheOtherReachesIt) {
    const QString name = UniqueName("twice");
    ui::QtInstanceGuard first(name);
    int activations = 0;
    ASSERT_TRUE(first.Publish([&] { ++activations; }));
    ui::QtInstanceGuard second(name);
    EXPECT_FALSE(second.Publish([] {}));
    EXPECT_EQ(second.error(), u"another instance is running");
    EXPECT_TRUE(second.ActivateRunningInstance(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 5000));
}

// A socket file and a lock left by an instance that ended are taken over.
TEST(InstanceGuard, WhatAnEndedInstanceLeftBehindIsTakenOver) {
    const QString name = UniqueName("stale");
    ui::QtInstanceGuard guard(name);
    QFile stale(guard.socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    QFile lock(guard.socketPath() + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("2147480000\nRavelin\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    EXPECT_FALSE(guard.ActivateRunningInstance(0));
    int activations = 0;
    EXPECT_TRUE(guard.Publish([&] { ++activations; }))
        << QString::fromStdU16String(guard.error()).toStdString();
    ui::QtInstanceGuard later(name);
    EXPECT_TRUE(later.ActivateRunningInstance(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 5000));
}
