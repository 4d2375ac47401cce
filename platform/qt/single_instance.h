// The single-instance stand-in for a named file mapping, per user: the first instance
// takes a lock file in the user's runtime folder and publishes a local socket beside it,
// and a later start that reaches the socket asks that instance to come to the front and
// then ends. The lock decides (it is atomic, and a lock left by an ended instance is
// taken over), so two instances started together never both open.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

class InstanceGuard {
  public:
    explicit InstanceGuard(QString name);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when a running instance holds the name; it has then been asked to activate.
    // With `waitMs`, keeps trying that long (an instance that has just taken the lock may
    // not listen yet).
    bool ActivateRunningInstance(int waitMs = 0);

    // Publishes this instance. `activate` runs on this (the user-interface) thread
    // whenever a later start asks. False when another live instance holds the name, or
    // when this one could not publish: error() then says why.
    bool Publish(std::function<void()> activate);

    const QString& name() const { return name_; }
    // The socket's path, in the user's runtime folder (empty when there is none).
    const QString& socketPath() const { return socketPath_; }
    const QString& error() const { return error_; }

  private:
    QString name_;
    QString socketPath_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    std::function<void()> activate_;
};

} // namespace platform
