// Passes that work on several units at once, and units tried again: every unit reported
// once, progress that only rises, aborts that stop handing out units, and the reasons
// and tries of failed units.
#include "fleet/device_notices.h"
#include "tests/support/pass_fixture.h"
#include "tests/support/recording_peers.h"
#include "upgrade/passes.h"
#include "upgrade/unit_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace upgradetest {
namespace {

using ::testing::ElementsAre;

// Fills the shared table in one write and sets the pass settings, so each case controls how many
// units run at once and how often a failing unit is tried again.
class UnitWorkersTest : public PassFixture {
  protected:
    // `count` units with a group, ready for the test pass's sessions.
    void AddGroupedUnits(int count, uint8_t status = kStatusUntested) {
        shared_.Write([&](DeviceTable& t) {
            for (int i = 0; i < count; ++i) {
                DeviceEntry unit = Unit(static_cast<uint8_t>(2 + i), status);
                SetText(unit.groupName, u"g");
                SetText(unit.groupPassword, u"pw");
                unit.swVersion = VersionTriple{2, 17, 226}; // no package query
                // Units go straight into the slots; their old software version means a test pass
                // sends only the test request and no package-state query.
                t.slots[t.count++] = unit;
            }
            return 0;
        });
    }
    void UseSettings(uint8_t unitsAtATime, uint8_t retries) {
        PassSettings s{};
        s.method = kMethodUrl;
        SetText(s.url, u"http://192.0.2.1/tevpack-3.19.0.bin");
        s.unitsAtATime = unitsAtATime;
        s.retries = retries;
        settings_.Set(s);
    }
};

// The records by unit address, and the progress figures in order.
struct Reported {
    // Every record posted for a unit, keyed by the last byte of its address, so a duplicate shows
    // as a second entry.
    std::map<std::string, std::vector<DeviceEntry>> records;
    std::vector<intptr_t> progress;
    // Every notice, end notices included, described in posting order.
    std::vector<std::string> order;
};

Reported Sort(const std::vector<Notice>& notices, uint32_t progressCode) {
    Reported out;
    for (const Notice& n : notices) {
        if (n.record) {
            const std::string ip = std::to_string(n.record->ipAddress[3]);
            out.records[ip].push_back(*n.record);
        } else if (n.code == progressCode && n.value <= 100) {
            out.progress.push_back(n.value);
        }
        out.order.push_back(Describe(n));
    }
    return out;
}

TEST_F(UnitWorkersTest, SeveralAtOnceReportEveryUnitOnceWithRisingProgress) {
    constexpr int kUnits = 24;
    NoticeWindow window;
    AddGroupedUnits(kUnits);
    UseSettings(8, 0);
    for (int i = 0; i < kUnits; i += 3) {
        peers_.testResult["127.0.0." + std::to_string(2 + i)] = false;
    }
    // Counts the test requests in flight and keeps the highest count seen; compare-and-swap is
    // needed because several workers run onCall at once.
    std::atomic<int> inFlight{0}, most{0};
    peers_.onCall = [&](const std::string& call) {
        if (call.rfind("test", 0) == 0) {
            const int now = ++inFlight;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // The sleep keeps each test in flight long enough for the workers to overlap.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --inFlight;
        }
    };
    RunTestPass(work_);

    const Reported got = Sort(window.Drain(), kNotifyProgress);
    // More than one test at a time shows the workers ran together, and never more than the eight
    // asked for.
    EXPECT_GT(most.load(), 1);
    EXPECT_LE(most.load(), 8);
    ASSERT_EQ(got.records.size(), static_cast<size_t>(kUnits));
    for (int i = 0; i < kUnits; ++i) {
        const auto& records = got.records.at(std::to_string(2 + i));
        ASSERT_EQ(records.size(), 1u) << i;
        const bool fails = i % 3 == 0;
        // Every third unit (.2, .5, ...) failed with no reply after one try; the rest passed with
        // no reason and no tries.
        EXPECT_EQ(records[0].status, fails ? kStatusFailedTest : kStatusTested) << i;
        EXPECT_EQ(records[0].failureReason,
                  fails ? static_cast<uint8_t>(FailureReason::kNoReply) : 0)
            << i;
        EXPECT_EQ(records[0].failureTries, fails ? 1 : 0) << i;
    }
    // Progress posted from several workers still never falls.
    EXPECT_TRUE(std::is_sorted(got.progress.begin(), got.progress.end()));
    EXPECT_EQ(got.order.back(), "3:200");
    // With no retries there is exactly one test request per unit.
    EXPECT_EQ(peers_.Calls().size(), static_cast<size_t>(kUnits));
}

TEST_F(UnitWorkersTest, AnAbortStopsHandingOutUnitsAndTheUnitsInHandFinish) {
    constexpr int kUnits = 40;
    NoticeWindow window;
    AddGroupedUnits(kUnits, kStatusTested);
    UseSettings(4, 0);
    std::atomic<int> sent{0};
    peers_.onCall = [&](const std::string& call) {
        if (call.rfind("ssend", 0) == 0) {
            // The fifth command raises the abort while other workers still hold units.
            if (++sent == 5) {
                JobFlagSet(context_, kJobTestPass); // queued behind the pass
                JobFlagSet(context_, kJobAbort);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    RunUpgradePass(work_);

    const Reported got = Sort(window.Drain(), kNotifyProgress);
    const size_t calls = peers_.Calls().size();
    // Some of the 40 units were never handed out.
    EXPECT_LT(calls, static_cast<size_t>(kUnits));
    // Every unit that was sent its command is reported, and none other.
    EXPECT_EQ(got.records.size(), calls);
    // The upgrade pass's own end comes before the end notice of the cancelled queued test pass.
    EXPECT_THAT(std::vector<std::string>(got.order.end() - 2, got.order.end()),
                ElementsAre("4:200", "3:200"));
    EXPECT_EQ(context_.jobFlags.load(), 0);
}

TEST_F(UnitWorkersTest, PassingFailuresAreTriedAgainAfterABackOffAndRefusalsNever) {
    struct Case {
        uint8_t retries;
        uint8_t unitsAtATime;
        uint8_t flakyStatus;
        uint8_t flakyTries;
        std::vector<std::string> waits;
    } cases[] = {
        {2, 1, kStatusTested, 0, {"wait 2000", "wait 4000"}},
        {1, 1, kStatusFailedTest, 2, {"wait 2000"}},
        {0, 1, kStatusFailedTest, 1, {}},
        {2, 4, kStatusTested, 0, {"wait 2000", "wait 4000"}},
    };
    // With retries 2, .2 passes on its third try after back-offs of 2000 and 4000; retries 1 stops
    // it after two tries and retries 0 after one; four units at a time gives the same results as
    // one.
    for (const Case& c : cases) {
        // Each case starts from an empty table with its own peers and window, so no requests or
        // notices carry over.
        shared_.Write([](DeviceTable& t) { return t.count = 0; });
        RecordingPeers peers;
        // This case's work points at the local peers rather than peers_.
        const PassWork work{&context_, &shared_, &settings_, &peers};
        NoticeWindow window;
        AddGroupedUnits(3);
        UseSettings(c.unitsAtATime, c.retries);
        // .2 refuses its first two connections, .3 refuses the login, .4 is fine.
        peers.testOutcomes["127.0.0.2"] = {FailureReason::kNoConnection,
                                           FailureReason::kNoConnection};
        peers.testOutcomes["127.0.0.3"] = {FailureReason::kLoginRefused,
                                           FailureReason::kLoginRefused,
                                           FailureReason::kLoginRefused};
        RunTestPass(work);

        const Reported got = Sort(window.Drain(), kNotifyProgress);
        const std::string which =
            "retries " + std::to_string(c.retries) + " at " + std::to_string(c.unitsAtATime);
        const DeviceEntry& flaky = got.records.at("2").at(0);
        EXPECT_EQ(flaky.status, c.flakyStatus) << which;
        // A unit that finally passes reports 0 tries; one that runs out reports every try it made.
        EXPECT_EQ(flaky.failureTries, c.flakyTries) << which;
        const DeviceEntry& refused = got.records.at("3").at(0);
        EXPECT_EQ(refused.status, kStatusFailedTest) << which;
        // A refused login keeps its reason and counts only one try.
        EXPECT_EQ(refused.failureReason, static_cast<uint8_t>(FailureReason::kLoginRefused));
        EXPECT_EQ(refused.failureTries, 1) << which;
        EXPECT_EQ(got.records.at("4").at(0).status, kStatusTested) << which;
        for (const auto& [ip, records] : got.records) {
            EXPECT_EQ(records.size(), 1u) << which << " ." << ip;
        }
        std::vector<std::string> waits, tests;
        for (const std::string& call : peers.Calls()) {
            if (call.rfind("wait", 0) == 0) {
                waits.push_back(call);
            } else if (call.rfind("test 127.0.0.3", 0) == 0) {
                tests.push_back(call);
            }
        }
        // The back-off is 2000 before the second try and 4000 before the third.
        EXPECT_EQ(waits, c.waits) << which;
        EXPECT_EQ(tests.size(), 1u) << which; // a refused login is never tried again
        EXPECT_TRUE(std::is_sorted(got.progress.begin(), got.progress.end())) << which;
    }
}

TEST_F(UnitWorkersTest, AnAbortDuringTheBackOffReportsTheLastFailure) {
    NoticeWindow window;
    AddGroupedUnits(2);
    UseSettings(1, 3);
    // .2 fails its first try without a greeting, with retries 3 allowing more.
    peers_.testOutcomes["127.0.0.2"] = {FailureReason::kNoGreeting};
    peers_.onCall = [&](const std::string& call) {
        if (call.rfind("wait", 0) == 0) {
            // The abort is raised as soon as the back-off starts.
            JobFlagSet(context_, kJobAbort);
        }
    };
    RunTestPass(work_);
    const Reported got = Sort(window.Drain(), kNotifyProgress);
    const DeviceEntry& flaky = got.records.at("2").at(0);
    // The back-off ends early, and .2 is reported with its last failure and one try, while .3 is
    // still tested and reported.
    EXPECT_EQ(flaky.status, kStatusFailedTest);
    EXPECT_EQ(flaky.failureReason, static_cast<uint8_t>(FailureReason::kNoGreeting));
    EXPECT_EQ(flaky.failureTries, 1);
    EXPECT_EQ(got.records.at("3").at(0).status, kStatusTested);
    EXPECT_EQ(got.order.back(), "3:200");
    EXPECT_EQ(context_.jobFlags.load(), 0);
}

// The runner itself: every index once, on as many threads as asked (never more than
// there are units), each worker with a nonce stream of its own.
TEST(RunUnits, EveryIndexOnceOnTheWorkersAsked) {
    ThreadContext context{};
    ResetThreadContext(context);
    for (int workers : {1, 3, 16}) {
        std::mutex mutex;
        std::vector<int> seen;
        std::set<std::thread::id> threads;
        EXPECT_FALSE(RunUnits(context, 10, workers, [&](int i) {
            // The sleep keeps each index busy, so several workers take part and more than one
            // thread can be seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard<std::mutex> hold(mutex);
            seen.push_back(i);
            threads.insert(std::this_thread::get_id());
        }));
        std::sort(seen.begin(), seen.end());
        EXPECT_THAT(seen, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
        // The thread count stays within both the workers asked and the ten indices, so 16 workers
        // still use at most 10 threads.
        EXPECT_LE(threads.size(), static_cast<size_t>(std::min(workers, 10)));
        if (workers == 1) {
            // A single worker runs the callback on the calling thread.
            EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
        }
    }
    // With no indices the callback is never called.
    EXPECT_FALSE(RunUnits(context, 0, 4, [](int) { ADD_FAILURE(); }));
}

} // namespace
} // namespace upgradetest
