// The single-instance guard over Qt, the stand-in for a named file mapping, per user: the
// first instance takes a lock file in the user's runtime folder and publishes a local
// socket beside it, and a later start that reaches the socket asks that instance to come
// to the front and then ends. The lock decides (it is atomic, and a lock left by an ended
// instance is taken over), so two instances started together never both open.
#pragma once

#include "ui/backend.h"

#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

namespace ui {

class QtInstanceGuard final : public InstanceGuard {
  public:
    explicit QtInstanceGuard(QString name);
    ~QtInstanceGuard() override;
    QtInstanceGuard(const QtInstanceGuard&) = delete;
    QtInstanceGuard& operator=(const QtInstanceGuard&) = delete;

    bool ActivateRunningInstance(int waitMs) override;
    bool Publish(std::function<void()> activate) override;
    const std::u16string& error() const override { return error_; }

    // The socket's path, in the user's runtime folder (empty when there is none).
    const QString& socketPath() const { return socketPath_; }

  private:
    QString name_;
    QString socketPath_;
    std::u16string error_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    std::function<void()> activate_;
};

} // namespace ui
