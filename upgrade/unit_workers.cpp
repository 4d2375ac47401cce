/*
 * Runs a pass's per-unit callback over the unit indices. It works either in order on the caller's
 * thread or on worker threads that pull indices from one shared atomic counter. The caller's
 * thread waits on the crew, polling the abort bit, and joins every worker before it returns.
 */
#include "upgrade/unit_workers.h"

#include "platform/thread.h"
#include "protocol/packet.h"
#include "protocol/session_cancel.h"
#include "upgrade/passes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How often the pass's thread looks at the abort bit while its workers run.
constexpr auto kAbortLook = std::chrono::milliseconds(10);

// Abort is checked only after a unit completes; abort during unit 2 of 5 returns true once unit 2
// is done.
bool RunInOrder(ThreadContext& context, int count, const std::function<void(int)>& one) {
    for (int i = 0; i < count; ++i) {
        one(i);
        if (TakeAbort(context)) {
            return true;
        }
    }
    return false;
}

struct Crew {
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
};

void Work(Crew& crew, int count, int stream, const std::function<void(int)>& one) {
    SetNonceStream(static_cast<uint32_t>(stream));
    {
        const SessionCancelScope cancel(crew.stop);
        while (!crew.stop.load(std::memory_order_acquire)) {
            // fetch_add hands each index to one worker only; an index past count ends that worker.
            const int i = crew.next.fetch_add(1);
            if (i >= count) {
                break;
            }
            one(i);
        }
    }
    // Decremented under the mutex and then notified, so the waiting thread cannot miss the last
    // exit.
    std::lock_guard<std::mutex> hold(crew.mutex);
    --crew.running;
    crew.finished.notify_all();
}

} // namespace

bool RunUnits(ThreadContext& context, int count, int workers, const std::function<void(int)>& one) {
    // With 4 workers over 3 units, only 3 start; with 0 or 1 unit, the in-order path is taken.
    workers = std::min(workers, count);
    if (workers <= 1) {
        return RunInOrder(context, count, one);
    }
    Crew crew;
    std::vector<std::thread> threads;
    for (int k = 1; k <= workers; ++k) {
        {
            std::lock_guard<std::mutex> hold(crew.mutex);
            ++crew.running;
        }
        std::thread thread =
            platform::StartThread([&crew, &one, count, k] { Work(crew, count, k, one); }, nullptr);
        if (!thread.joinable()) {
            std::lock_guard<std::mutex> hold(crew.mutex);
            --crew.running;
            break; // the workers that did start take every unit
        }
        threads.push_back(std::move(thread));
    }
    if (threads.empty()) {
        return RunInOrder(context, count, one);
    }
    bool aborted = false;
    {
        std::unique_lock<std::mutex> lock(crew.mutex);
        while (crew.running > 0) {
            crew.finished.wait_for(lock, kAbortLook);
            // Read without clearing, so the TakeAbort below still clears the bit.
            if (!aborted && JobFlagTest(context, kJobAbort)) {
                aborted = true;
                crew.stop.store(true, std::memory_order_release);
            }
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // An abort that came with the last units still ends the pass as aborted.
    return TakeAbort(context) || aborted;
}
