// The posted-message receiver of a Qt window: posting to the handle (from any thread) puts
// a QEvent carrying the message into Qt's queue for a private relay object; the handler
// runs on the relay's (the user-interface) thread. Destroying the receiver unregisters the
// handle first and then drops the messages still queued, freeing their records.
#pragma once

#include "ui/backend.h"

#include <QObject>
#include <functional>
#include <memory>

namespace ui {

class QtPostedReceiver final : public PostedReceiver, public platform::MessageReceiver {
  public:
    using Handler = std::function<void(platform::Message&)>;

    // Must be created on the thread that runs the handler.
    explicit QtPostedReceiver(Handler handler);
    ~QtPostedReceiver() override;
    QtPostedReceiver(const QtPostedReceiver&) = delete;
    QtPostedReceiver& operator=(const QtPostedReceiver&) = delete;

    platform::WindowHandle handle() const override { return handle_; }
    void DeliverPending() override;
    // Never blocks on the user-interface thread: it only queues an event.
    void Enqueue(platform::Message message) override;

  private:
    class Relay;
    std::unique_ptr<Relay> relay_;
    platform::WindowHandle handle_;
};

} // namespace ui
