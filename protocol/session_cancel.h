// Giving up sessions that are still opening. A pass that works on several units at once
// arms a flag for each worker thread; once the flag is set, the session routines stop
// connecting, waiting for a greeting or waiting for the login's answer, and the opening
// fails with the reason "aborted". A session that has logged in runs its exchange to the
// end within the usual bounds, so a command already on the wire still gets its answer.
// Threads that never arm a flag open sessions exactly as before.
#pragma once

#include <atomic>

class SessionCancelScope {
  public:
    explicit SessionCancelScope(const std::atomic<bool>& cancel);
    ~SessionCancelScope();
    SessionCancelScope(const SessionCancelScope&) = delete;
    SessionCancelScope& operator=(const SessionCancelScope&) = delete;

  private:
    const std::atomic<bool>* previous_;
};

// Marks the calling thread's session as opening while it lives.
class SessionOpening {
  public:
    SessionOpening();
    ~SessionOpening();
    SessionOpening(const SessionOpening&) = delete;
    SessionOpening& operator=(const SessionOpening&) = delete;

  private:
    bool previous_;
};

// Whether the calling thread is opening a session and its flag says give up.
bool SessionOpeningCancelled();
// Whether the calling thread has armed a flag at all.
bool SessionCancelArmed();
