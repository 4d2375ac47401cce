// Detached threads: the identifier known before the thread runs, every body run once on a
// thread of its own, and what a body's function holds released when it returns.
#include "platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Counts events from many threads; Wait gives up after a generous time so a lost thread
// fails the test instead of hanging it.
class Tally {
  public:
    void Add(uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        ids_.insert(id);
        ++count_;
        changed_.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= count; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    size_t DistinctIds() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t count_ = 0;
    std::set<uint32_t> ids_;
};

// Reports its destruction: held by a body's function, it shows when the thread let go.
struct Held {
    explicit Held(Tally& tally) : released(tally) {}
    ~Held() { released.Add(0); }
    Tally& released;
};

TEST(DetachedThread, TheIdentifierIsStoredBeforeTheBodyRunsOnItsOwnThread) {
    std::atomic<uint32_t> slot{0};
    std::atomic<uint32_t> seenInSlot{0};
    Tally ran;
    ASSERT_TRUE(platform::StartDetachedThread(
        [&] {
            seenInSlot = slot.load();
            ran.Add(platform::CurrentThreadId());
        },
        &slot));
    ASSERT_TRUE(ran.WaitFor(1));
    EXPECT_NE(slot.load(), 0u);
    EXPECT_EQ(seenInSlot.load(), slot.load());
    EXPECT_NE(slot.load(), platform::CurrentThreadId());
}

TEST(DetachedThread, BurstsOfShortThreadsAllRunAndReleaseWhatTheyHold) {
    // Short bodies started back to back, so threads end while others are being started:
    // the pattern of the listener's per-datagram workers.
    constexpr size_t kBursts = 20;
    constexpr size_t kPerBurst = 50;
    Tally ran;
    Tally released;
    for (size_t burst = 0; burst < kBursts; ++burst) {
        for (size_t i = 0; i < kPerBurst; ++i) {
            auto held = std::make_shared<Held>(released);
            ASSERT_TRUE(platform::StartDetachedThread(
                [&ran, held] { ran.Add(platform::CurrentThreadId()); }, nullptr));
        }
        ASSERT_TRUE(ran.WaitFor((burst + 1) * kPerBurst)) << "burst " << burst;
    }
    ASSERT_TRUE(released.WaitFor(kBursts * kPerBurst));
    EXPECT_EQ(ran.Count(), kBursts * kPerBurst);
    EXPECT_EQ(ran.DistinctIds(), kBursts * kPerBurst);
}

} // namespace
