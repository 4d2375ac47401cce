// The upgrader thread's job rules, with the real passes over scripted peers: one pass per
// signal, aborts of queued jobs, the quit path.
#include "fleet/device_notices.h"
#include "platform/named_event.h"
#include "tests/support/recording_peers.h"
#include "upgrade/upgrader_thread.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace upgradetest {
namespace {

using ::testing::ElementsAre;

// Each test gets a fresh fixture: a reset thread context, an empty device table and the named
// event, with the thread started only when a test calls Start.
class UpgraderThreadTest : public ::testing::Test {
  protected:
    // table_ is declared before shared_, so it is built first and shared_ can be given *table_;
    // swapping the two members would dereference table_ before it exists.
    UpgraderThreadTest() : table_(std::make_unique<DeviceTable>()), shared_(*table_) {
        ResetThreadContext(context_);
        // The main window creates the event before it starts the thread.
        event_ = platform::CreateNamedEvent(kUpdaterEventName, false, false);
    }
    // Quit joins the thread before the event it waits on is closed; if a test has already joined,
    // the thread is no longer joinable and Quit does nothing.
    ~UpgraderThreadTest() override {
        Quit();
        platform::CloseEvent(event_);
    }
    void Start() {
        // The thread gets pointers to fixture members, which stay valid because the destructor
        // body joins it before any member is destroyed.
        thread_ = StartUpgraderThread(PassWork{&context_, &shared_, &settings_, &peers_});
        ASSERT_TRUE(thread_.joinable());
    }
    void Signal() { platform::SetEvent(event_); }
    void Quit() {
        if (thread_.joinable()) {
            // Handing over kJobQuit sets the quit flag and signals the event in one call, so the
            // thread wakes and ends.
            HandJobToUpgrader(context_, kJobQuit);
            thread_.join();
        }
    }
    // Gathers up to `count` notices as described strings such as "3:200", each wait bounded by
    // timeoutMs; a timeout leaves the vector short, so an empty result is how the tests show
    // nothing was posted.
    std::vector<std::string> Notices(size_t count, uint32_t timeoutMs = 5000) {
        std::vector<std::string> out;
        Notice notice;
        while (out.size() < count && window_.Next(notice, timeoutMs)) {
            out.push_back(Describe(notice));
        }
        return out;
    }
    // Waits until the thread has cleared `bits` (a notice can arrive before the thread
    // clears the bit that caused it).
    bool WaitCleared(uint8_t bits) {
        // 500 polls of 10 ms give the thread about five seconds.
        for (int i = 0; i < 500; ++i) {
            if ((context_.jobFlags.load() & bits) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Add(const DeviceEntry& entry) {
        // Appends at the next free slot and bumps count inside Write.
        shared_.Write([&](DeviceTable& t) { t.slots[t.count++] = entry; });
    }

    NoticeWindow window_;
    ThreadContext context_;
    std::unique_ptr<DeviceTable> table_;
    SharedDeviceTable shared_;
    SharedPassSettings settings_;
    RecordingPeers peers_;
    platform::EventHandle event_ = nullptr;
    std::thread thread_;
};

// One signal with both test and upgrade queued runs only the test pass ("3:200"), and the upgrade
// stays flagged until the next signal; kJobNone is only cleared, and the two secondaries jobs also
// need one signal each, refresh ("7:200") before upgrade ("8:200").
TEST_F(UpgraderThreadTest, OneSignalRunsOnePassInRuleOrder) {
    Start();
    JobFlagSet(context_, kJobTestPass);
    JobFlagSet(context_, kJobUpgradePass);
    Signal();
    EXPECT_THAT(Notices(1), ElementsAre("3:200"));
    EXPECT_TRUE(Notices(1, 1500).empty()); // the upgrade waits for the next signal
    EXPECT_TRUE(JobFlagTest(context_, kJobUpgradePass));
    // Set before the second signal so the upgrade pass runs with it; the pass clears it, as the
    // last check shows.
    context_.bootloaderFlag = 1;
    Signal();
    EXPECT_THAT(Notices(1), ElementsAre("4:200"));
    JobFlagSet(context_, kJobSecondariesRefresh);
    JobFlagSet(context_, kJobSecondariesUpgrade);
    JobFlagSet(context_, kJobNone);
    Signal(); // 0x02 is only cleared
    // The kJobNone signal posts no notice, so the test waits on the flag instead of on Notices.
    ASSERT_TRUE(WaitCleared(kJobNone));
    EXPECT_EQ(context_.jobFlags.load(), kJobSecondariesRefresh | kJobSecondariesUpgrade);
    Signal();
    EXPECT_THAT(Notices(1), ElementsAre("7:200"));
    // The refresh notice can arrive before its bit is cleared, so the test waits for the bit
    // before signalling for the upgrade.
    ASSERT_TRUE(WaitCleared(kJobSecondariesRefresh));
    Signal();
    EXPECT_THAT(Notices(1), ElementsAre("8:200"));
    EXPECT_EQ(context_.jobFlags.load(), 0);
    EXPECT_EQ(context_.bootloaderFlag.load(), 0);
}

// A flag set without a signal is not run even after the thread's wait times out; the next signal
// runs it.
TEST_F(UpgraderThreadTest, FlagsWithoutASignalAreNeverActedOn) {
    Start();
    JobFlagSet(context_, kJobTestPass);
    EXPECT_TRUE(Notices(1, 2500).empty()); // longer than the thread's 1000 ms wait
    EXPECT_TRUE(JobFlagTest(context_, kJobTestPass));
    Signal();
    EXPECT_THAT(Notices(1), ElementsAre("3:200"));
}

// An abort while idle posts end notices for the queued test ("3:200") and upgrade ("4:200") passes
// without running them, clears both flags and the bootloader flag, and leaves the secondaries
// refresh flag as it was; no peer is called.
TEST_F(UpgraderThreadTest, AbortWhileIdleEndsEveryQueuedPassUnrun) {
    Start();
    context_.bootloaderFlag = 1;
    JobFlagSet(context_, kJobTestPass);
    JobFlagSet(context_, kJobUpgradePass);
    JobFlagSet(context_, kJobSecondariesRefresh);
    HandJobToUpgrader(context_, kJobAbort);
    EXPECT_THAT(Notices(2), ElementsAre("3:200", "4:200"));
    ASSERT_TRUE(WaitCleared(kJobAbort));
    EXPECT_EQ(context_.jobFlags.load(), kJobSecondariesRefresh); // left as it was
    EXPECT_EQ(context_.bootloaderFlag.load(), 0);
    EXPECT_TRUE(Notices(1, 300).empty());

    JobFlagClear(context_, kJobSecondariesRefresh);
    HandJobToUpgrader(context_, kJobAbort); // nothing queued: only 0x10 goes
    ASSERT_TRUE(WaitCleared(kJobAbort));
    EXPECT_EQ(context_.jobFlags.load(), 0);
    EXPECT_TRUE(Notices(1, 100).empty());
    EXPECT_TRUE(peers_.Calls().empty());
}

// A new upgrade and then an abort are handed over from inside the test pass at its first setgroup
// call; the pass stops after that one call, the queued upgrade ends with "4:200" unrun, and the
// flags and bootloader flag end at zero.
TEST_F(UpgraderThreadTest, AbortDuringATestCancelsTheQueuedUpgrade) {
    DeviceEntry unit = Unit(2, kStatusPresent);
    Add(unit);
    Add(Unit(3, kStatusTested));
    bool aborted = false;
    // onCall runs for each peer call the pass makes; rfind at position 0 is a prefix test, and
    // `aborted` limits the hand-over to the first setgroup.
    peers_.onCall = [&](const std::string& call) {
        if (call.rfind("setgroup", 0) == 0 && !aborted) {
            aborted = true;
            context_.bootloaderFlag = 1;
            HandJobToUpgrader(context_, kJobUpgradePass); // Upgrade pressed meanwhile
            HandJobToUpgrader(context_, kJobAbort);       // then Abort Test
        }
    };
    Start();
    HandJobToUpgrader(context_, kJobTestPass);
    EXPECT_THAT(Notices(3), ElementsAre("4:0", "3:200", "4:200"));
    EXPECT_TRUE(Notices(1, 1500).empty()); // and the upgrade never starts by itself
    EXPECT_THAT(peers_.Calls(), ElementsAre("setgroup 255.255.255.255 127.0.0.2 flags 44"));
    EXPECT_EQ(context_.jobFlags.load(), 0);
    EXPECT_EQ(context_.bootloaderFlag.load(), 0);
}

// A window that hands over an upgrade the moment it has the aborted test's end notice
// (here within the post itself, the narrowest timing there is).
class HandOverOnEndNotice final : public platform::MessageReceiver {
  public:
    // Registers itself on construction so posted messages reach Enqueue; the destructor
    // unregisters the handle.
    explicit HandOverOnEndNotice(ThreadContext& context)
        : context_(context), handle_(platform::RegisterWindow(this)) {}
    ~HandOverOnEndNotice() override { platform::UnregisterWindow(handle_); }
    // Sets the upgrade flag without signalling, while the aborted test pass is still posting its
    // end notice.
    void Enqueue(platform::Message message) override {
        if (message.wParam == kNotifyTestEnded && message.lParam == kPassEnded) {
            JobFlagSet(context_, kJobUpgradePass);
        }
    }
    platform::WindowHandle handle() const { return handle_; }

  private:
    ThreadContext& context_;
    platform::WindowHandle handle_;
};

// The abort is set from inside the test pass; the upgrade flag that the window sets during that
// abort's end notice must still be set after the abort is handled.
TEST_F(UpgraderThreadTest, AnUpgradeHandedOverOnAnAbortedPasssEndNoticeStaysQueued) {
    Add(Unit(2, kStatusPresent));
    HandOverOnEndNotice window(context_);
    platform::SetNotifyWindow(window.handle());
    peers_.onCall = [&](const std::string& call) {
        if (call.rfind("setgroup", 0) == 0) {
            JobFlagSet(context_, kJobAbort);
        }
    };
    Start();
    HandJobToUpgrader(context_, kJobTestPass);
    ASSERT_TRUE(WaitCleared(kJobTestPass | kJobAbort));
    // Waits up to about one second for the window to set the upgrade flag.
    for (int i = 0; i < 100 && !JobFlagTest(context_, kJobUpgradePass); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Quit();
    // Points notices back at the fixture's window before the local one is unregistered at the end
    // of scope.
    platform::SetNotifyWindow(window_.Window().handle());
    EXPECT_TRUE(JobFlagTest(context_, kJobUpgradePass));
}

// Runs an upgrade, then a second one with the bootloader flag set; the first sends fw.bin and the
// second bl.bin, so the flag set between passes is used by the second pass and then cleared.
TEST_F(UpgraderThreadTest, AnUpgradeStartedOnTheEndNoticeKeepsItsBootloaderFlag) {
    DeviceEntry unit = Unit(2, kStatusTested);
    unit.swVersion = VersionTriple{1, 2, 3}; // older unit: the bare command text
    Add(unit);
    // With TFTP the recorded command text is "[tftp SERVER FILE]", taking bootloaderFile when the
    // bootloader flag is set.
    PassSettings s{};
    s.method = kMethodTftp;
    SetText(s.tftpServer, u"srv");
    SetText(s.file, u"fw.bin");
    SetText(s.bootloaderFile, u"bl.bin");
    settings_.Set(s);
    Start();
    HandJobToUpgrader(context_, kJobUpgradePass);
    EXPECT_THAT(Notices(3), ElementsAre("2:Upgraded", "4:0", "4:200"));
    // The window takes the end notice and at once starts a bootloader upgrade.
    context_.bootloaderFlag = 1;
    HandJobToUpgrader(context_, kJobUpgradePass);
    EXPECT_THAT(Notices(3), ElementsAre("2:Upgraded", "4:0", "4:200"));
    EXPECT_THAT(peers_.Calls(), ElementsAre("ssend 127.0.0.2 / [tftp srv fw.bin] 16",
                                            "ssend 127.0.0.2 / [tftp srv bl.bin] 16"));
    EXPECT_EQ(context_.bootloaderFlag.load(), 0);
}

// Quit and a signal arrive inside the pass's peer call; the thread finishes that pass, posting its
// notices, then leaves on that signal and clears its published id.
TEST_F(UpgraderThreadTest, QuitDuringAPassEndsAfterItAndOneMoreSignal) {
    Add(Unit(2, kStatusTested));
    std::atomic<bool> release{false};
    // Blocks the pass inside its peer call until the test releases it.
    peers_.onCall = [&](const std::string&) {
        JobFlagSet(context_, kJobQuit);
        Signal();
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    Start();
    // The test expects the id to be set once Start returns, and reads it again later to show the
    // thread is still in the pass.
    const uint32_t id = context_.upgraderThreadId.load();
    EXPECT_NE(id, 0u);
    HandJobToUpgrader(context_, kJobUpgradePass);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(context_.upgraderThreadId.load(), id); // still in the pass
    release = true;
    EXPECT_THAT(Notices(3), ElementsAre("2:Upgraded", "4:0", "4:200"));
    thread_.join(); // the signal given during the pass ends it
    EXPECT_EQ(context_.threadStates[0].load(), 3);
    EXPECT_EQ(context_.upgraderThreadId.load(), 0u);
}

} // namespace

// The one way a front end hands a job over.
TEST(JobHandOver, JobIsSignalledOnlyThroughAnExistingEvent) {
    // TheThreadContext is shared by the whole program, so the test resets it at both ends.
    ThreadContext& context = TheThreadContext();
    ResetThreadContext(context);
    // With no named event, HandJobToUpgrader returns false but still leaves the flag set.
    EXPECT_FALSE(HandJobToUpgrader(context, kJobSecondariesRefresh));
    EXPECT_TRUE(JobFlagTest(context, kJobSecondariesRefresh)) << "the job waits for a signal";

    platform::EventHandle event = platform::CreateNamedEvent(kUpdaterEventName, false, false);
    EXPECT_EQ(platform::WaitForEvent(event, 0), platform::WaitResult::Timeout)
        << "looking for the missing event did not leave one behind signalled";
    // Once the event exists, the hand-over returns true, sets the flag and signals the event.
    EXPECT_TRUE(HandJobToUpgrader(context, kJobSecondariesUpgrade));
    EXPECT_TRUE(JobFlagTest(context, kJobSecondariesUpgrade));
    EXPECT_EQ(platform::WaitForEvent(event, 0), platform::WaitResult::Signaled);
    platform::CloseEvent(event);
    ResetThreadContext(context);
}

} // namespace upgradetest
