// The whole fetch's time-out, kept whatever the HTTP or FTP library does with its own:
// when it passes, `abort` runs on a thread of the deadline's own (it closes the library's
// handles, which ends a call waiting on them) and TimedOut() turns true.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tools {

class FetchDeadline {
  public:
    FetchDeadline(long seconds, std::function<void()> abort);
    // Stops the watch; the abort has run or never will once this returns.
    ~FetchDeadline();
    FetchDeadline(const FetchDeadline&) = delete;
    FetchDeadline& operator=(const FetchDeadline&) = delete;

    bool TimedOut() const { return timedOut_.load(); }

  private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::atomic<bool> timedOut_{false};
    std::thread watcher_;
};

} // namespace tools
