#include "ui/qt/qt_instance_guard.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace ui {
namespace {
constexpr int kConnectTimeoutMs = 1000;
}

QtInstanceGuard::QtInstanceGuard(QString name) : name_(std::move(name)) {
    // The user's own runtime folder (XDG_RUNTIME_DIR, or one Qt makes for the user alone),
    // never the shared temporary folder where another user's instance would block this
    // user's, or a bare name would clash.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!folder.isEmpty()) {
        socketPath_ = folder + "/" + name_;
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            peer->deleteLater();
            if (activate_) {
                activate_();
            }
        }
    });
}

QtInstanceGuard::~QtInstanceGuard() {
    server_.close(); // the socket file goes before the lock is given up
    lock_.reset();
}

bool QtInstanceGuard::ActivateRunningInstance(int waitMs) {
    if (socketPath_.isEmpty()) {
        return false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(kConnectTimeoutMs)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(kConnectTimeoutMs);
            socket.disconnectFromServer();
            return true;
        }
        if (elapsed.elapsed() >= waitMs) {
            return false;
        }
        QThread::msleep(20);
    }
}

bool QtInstanceGuard::Publish(std::function<void()> activate) {
    activate_ = std::move(activate);
    error_.clear();
    if (server_.isListening()) {
        return true;
    }
    if (socketPath_.isEmpty()) {
        error_ = u"there is no runtime folder for this user";
        return false;
    }
    auto lock = std::make_unique<QLockFile>(socketPath_ + ".lock");
    lock->setStaleLockTime(0); // only a lock whose process has ended is stale
    if (!lock->tryLock(0)) {
        error_ = lock->error() == QLockFile::LockFailedError
                     ? u"another instance is running"
                     : (QStringLiteral("cannot write ") + socketPath_ + ".lock").toStdU16String();
        return false;
    }
    // The lock is ours: a socket file there was left behind by an instance that ended.
    QLocalServer::removeServer(socketPath_);
    if (!server_.listen(socketPath_)) {
        error_ = (QStringLiteral("cannot listen on ") + socketPath_ + ": " + server_.errorString())
                     .toStdU16String();
        return false;
    }
    lock_ = std::move(lock);
    return true;
}

} // namespace ui
