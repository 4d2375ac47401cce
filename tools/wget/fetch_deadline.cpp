#include "tools/wget/fetch_deadline.h"

#include <chrono>

namespace tools {

FetchDeadline::FetchDeadline(long seconds, std::function<void()> abort) {
    watcher_ = std::thread([this, seconds, abort = std::move(abort)] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!finished_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            timedOut_ = true;
            abort();
        }
    });
}

FetchDeadline::~FetchDeadline() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    watcher_.join();
}

} // namespace tools
