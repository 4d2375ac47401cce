// The engine's life: start, jobs and their notices through the engine's own table, and
// the one shut-down, also of a pass that is still running.
#include "config/config_items.h"
#include "fleet/device_notices.h"
#include "listener/broadcast_listener.h"
#include "station/notice_reading.h"
#include "station/station_engine.h"
#include "tests/support/recording_peers.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using upgradetest::Notice;
using upgradetest::NoticeWindow;
using upgradetest::RecordingPeers;

class StationEngineTest : public ::testing::Test {
  protected:
    StationEngineTest() {
        ResetThreadContext(TheThreadContext());
        // CTest runs each test in a process of its own, side by side.
        TheThreadContext().listenPort = static_cast<uint16_t>(31000 + ::getpid() % 20000);
    }
    ~StationEngineTest() override { ResetThreadContext(TheThreadContext()); }

    // Plays the window until the end notice of `job`, merging every record on the way.
    static bool PlayUntilEnd(StationEngine& engine, NoticeWindow& window, uint8_t job) {
        Notice notice{};
        while (window.Next(notice, 5000)) {
            if (notice.record) {
                engine.Merge(notice.code, *notice.record, kDeviceTableSlots);
            }
            const NoticeReading reading = ReadNotice(notice.code, notice.value);
            if (reading.ended && (reading.jobs & job) != 0) {
                return true;
            }
        }
        return false;
    }

    RecordingPeers peers;
};

TEST_F(StationEngineTest, StartsShutsDownAndStartsAgain) {
    StationEngine engine(TheThreadContext(), TheConfig(), peers);
    ThreadContext& context = engine.context();
    platform::EventHandle updater = nullptr;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(engine.Start());
        EXPECT_TRUE(engine.WaitUntilListening(5000));
        EXPECT_NE(context.listenerThreadId.load(), 0u);
        EXPECT_NE(context.upgraderThreadId.load(), 0u);
        EXPECT_NE(context.listenEvent, nullptr);
        EXPECT_EQ(std::u16string(context.listenEventName), kListenEventName);
        ASSERT_NE(engine.updaterEvent(), nullptr);
        if (round == 1) {
            EXPECT_EQ(engine.updaterEvent(), updater); // kept from the first start
        }
        updater = engine.updaterEvent();
        // A second start while running is refused as the listener's.
        std::vector<StartStep> failed;
        EXPECT_FALSE(engine.Start([&](StartStep step) { failed.push_back(step); }));
        EXPECT_EQ(failed, std::vector<StartStep>{StartStep::Listener});

        EXPECT_TRUE(engine.Shutdown(false));
        EXPECT_EQ(context.listenerThreadId.load(), 0u);
        EXPECT_EQ(context.upgraderThreadId.load(), 0u);
        EXPECT_EQ(context.listenEvent, nullptr);
        EXPECT_FALSE(engine.outlived());
    }
    EXPECT_TRUE(engine.Shutdown(false)); // nothing left to stop
    EXPECT_FALSE(StationThreadsOutlived());
}

TEST_F(StationEngineTest, AJobRunsOverTheEnginesTableAndItsResultsMergeBack) {
    NoticeWindow window;
    StationEngine engine(TheThreadContext(), TheConfig(), peers);
    engine.context().cipherMode = 1;
    engine.table().Write([](DeviceTable& table) {
        DeviceEntry unit = upgradetest::Unit(2, kStatusPresent);
        upgradetest::SetText(unit.groupName, u"Lab");
        table.slots[table.count++] = unit;
        return 0;
    });
    int waits = 0;
    peers.onCall = [&](const std::string& call) {
        if (call.rfind("wait", 0) == 0 && ++waits == 1) {
            // The listener's part: group information makes the unit testable.
            engine.table().Write([](DeviceTable& table) {
                upgradetest::SetText(table.slots[0].groupPassword, u"pw");
                table.slots[0].status = kStatusUntested;
                return 0;
            });
        }
    };
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.HandJob(kJobTestPass));
    ASSERT_TRUE(PlayUntilEnd(engine, window, kJobTestPass));
    EXPECT_EQ(engine.Table().slots[0].status, kStatusTested);
    EXPECT_TRUE(engine.Shutdown(false));
}

TEST_F(StationEngineTest, ShuttingDownAbortsARunningPassWithinTheWait) {
    NoticeWindow window;
    StationEngine engine(TheThreadContext(), TheConfig(), peers);
    // 50 units without a group, each taking 100 ms in the pass's first phase: 5 s in all,
    // longer than the shut-down waits.
    engine.table().Write([](DeviceTable& table) {
        for (uint8_t k = 0; k < 50; ++k) {
            table.slots[table.count++] =
                upgradetest::Unit(static_cast<uint8_t>(k + 2), kStatusPresent);
        }
        return 0;
    });
    std::atomic<int> sent{0};
    peers.onCall = [&](const std::string& call) {
        if (call.rfind("setgroup", 0) == 0) {
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.HandJob(kJobTestPass));
    while (sent.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(engine.Shutdown(true));
    EXPECT_FALSE(engine.outlived());
    EXPECT_LT(sent.load(), 50);
}

} // namespace
