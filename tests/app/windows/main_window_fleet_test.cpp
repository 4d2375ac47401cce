// The main window end to end against unit-sim on loopback: a range search finds the
// fleet, a test pass tests it and an upgrade pass upgrades it, all through the window's
// own buttons, the real listener and the real upgrader thread.
#include "listener/broadcast_listener.h"
#include "main_window_fixture.h"
#include "protocol/log.h"
#include "tests/support/package_fixtures.h"
#include "tests/support/sim_peer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int kUnits = 20;

std::vector<std::string> Statuses(const CRavelinDlg& window) {
    std::vector<std::string> statuses;
    for (int row = 0; row < MainWindowTest::Rows(window); ++row) {
        statuses.push_back(MainWindowTest::StatusOfRow(window, row));
    }
    return statuses;
}

bool AllAre(const CRavelinDlg& window, const std::string& status, int count) {
    const std::vector<std::string> statuses = Statuses(window);
    return static_cast<int>(statuses.size()) == count &&
           std::all_of(statuses.begin(), statuses.end(),
                       [&](const std::string& s) { return s == status; });
}

class MainWindowFleetTest : public MainWindowTest {
  protected:
    // unit k at 127.30.<slot>.(2 + k); the units answer this test's station ports.
    bool StartFleet(int slot, int units, std::vector<std::string> extra = {}) {
        first_ = simtest::Ip(127, 30, static_cast<uint8_t>(slot), 2);
        log_ = simtest::TempDir() + "/units.jsonl";
        std::vector<std::string> args = {"--units",
                                         std::to_string(units),
                                         "--first-ip",
                                         simtest::IpText(first_),
                                         "--broadcast-port",
                                         std::to_string(BroadcastPort()),
                                         "--station-port",
                                         std::to_string(ListenPort()),
                                         "--session-port",
                                         std::to_string(SessionPort()),
                                         "--log",
                                         log_};
        args.insert(args.end(), extra.begin(), extra.end());
        return sim_.Start(args);
    }
    std::string UnitIp(int k) const { return simtest::IpText(first_ + static_cast<uint32_t>(k)); }

    uint32_t first_ = 0;
    std::string log_;
    simtest::SimProcess sim_;
};

} // namespace

// The station serves the package itself: a real package made with zip, fetched, checked
// and installed by every unit.
TEST_F(MainWindowFleetTest, FindsTestsAndUpgradesTwentyUnitsFromItsOwnServer) {
    ASSERT_TRUE(StartFleet(1, kUnits, {"--install-after", "100"}));
    const std::string package = simtest::TempDir() + "/tevpack-3.19.0.bin";
    ASSERT_EQ(testpkg::MakePackage(
                  package,
                  {"tevpack2-ravelin319000787.bin\n", {"tevkernel2.bin", "tevfs2.bin"}, 4000, {}}),
              "");
    ConfigValues& config = TheConfig();
    config.upgmethod = 1; // TFTP, with nothing configured: the served URL takes its place
    config.servepackage = 1;
    std::fill(std::begin(config.servefile), std::end(config.servefile), u'\0');
    std::copy(package.begin(), package.end(), config.servefile);
    config.serveport = static_cast<uint16_t>(testpkg::FreeTcpPort());
    for (ConfigKind kind : {kCfgUpgMethod, kCfgServePackage, kCfgServeFile, kCfgServePort}) {
        ASSERT_NE(SaveConfigItem(kind), 0);
    }
    auto window = Open();

    SetText(*window, kStartAddressEdit, UnitIp(0));
    SetText(*window, kEndAddressEdit, UnitIp(kUnits - 1));
    Click(*window, kSearchButton);
    ASSERT_TRUE(ui::test::WaitFor([&] { return AllAre(*window, "Present", kUnits); }, 20000))
        << Statuses(*window).size();

    Click(*window, kSelectAllButton);
    Click(*window, kTestButton);
    ASSERT_TRUE(window->testRunning());
    ASSERT_TRUE(ui::test::WaitFor([&] { return !window->testRunning(); }, 120000));
    EXPECT_TRUE(AllAre(*window, "Tested", kUnits));

    Click(*window, kSelectAllButton);
    boxes.QueueAnswer(ui::MessageBoxResult::Yes);
    Click(*window, kUpgradeButton);
    ASSERT_TRUE(window->upgradeRunning());
    EXPECT_EQ(Text(*window, kUpgradeButton), "Abort Upgrade");
    ASSERT_TRUE(ui::test::WaitFor([&] { return !window->upgradeRunning(); }, 120000));
    EXPECT_TRUE(AllAre(*window, "Upgraded", kUnits));
    EXPECT_EQ(Text(*window, kUpgradeButton), "Upgrade");

    // Every unit was told to fetch the package from the station, and installed it.
    const std::string url =
        "url http://127.0.0.1:" + std::to_string(config.serveport) + "/tevpack-3.19.0.bin";
    for (int k = 0; k < kUnits; ++k) {
        EXPECT_FALSE(simtest::LinesWith(log_, {"\"ip\":\"" + UnitIp(k) + "\"", url}).empty())
            << UnitIp(k);
    }
    ASSERT_TRUE(ui::test::WaitFor(
        [&] {
            return simtest::LinesWith(log_, {"\"event\":\"installed\"", "tevpack-3.19.0.bin"})
                       .size() == kUnits;
        },
        60000));
    EXPECT_EQ(window->packageServer().Counts().completed, kUnits);
    ui::test::CloseWindow(*window);
    EXPECT_FALSE(window->packageServer().Running());
}

// An upgrade with nowhere to fetch the package from is refused before its question, and
// no unit hears of it.
TEST_F(MainWindowFleetTest, AnUpgradeWithoutAPackageLocationIsRefused) {
    ASSERT_TRUE(StartFleet(3, 2, {"--install-after", "0"}));
    ConfigValues& config = TheConfig();
    config.upgmethod = 1; // TFTP, and no server
    ASSERT_NE(SaveConfigItem(kCfgUpgMethod), 0);
    auto window = Open();
    SetText(*window, kStartAddressEdit, UnitIp(0));
    SetText(*window, kEndAddressEdit, UnitIp(1));
    Click(*window, kSearchButton);
    ASSERT_TRUE(ui::test::WaitFor([&] { return AllAre(*window, "Present", 2); }, 20000));
    Click(*window, kSelectAllButton);

    Click(*window, kUpgradeButton);
    EXPECT_FALSE(window->upgradeRunning());
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(BoxText(0),
              "No TFTP server is configured. Open Configure to set the package location.");
    EXPECT_EQ(BoxCaption(0), "Upgrade");

    // A package to serve that is not there: the same, with the reason.
    config.servepackage = 1;
    const std::string missing = simtest::TempDir() + "/tevpack-missing.bin";
    std::copy(missing.begin(), missing.end(), config.servefile);
    Click(*window, kUpgradeButton);
    EXPECT_FALSE(window->upgradeRunning());
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(BoxText(1), "Cannot serve the package: cannot read " + missing);
    ui::test::ProcessEvents(300);
    EXPECT_TRUE(simtest::LinesWith(log_, {"\"upgrade\":"}).empty());
    EXPECT_TRUE(AllAre(*window, "Present", 2));
    ui::test::CloseWindow(*window);
}

// A log sink that holds every listener worker for a while in the middle of its reply.
class SlowWorkerLog final : public LogSink {
  public:
    void Write(int, std::u16string_view text) override {
        if (text.find(u"deviceName=") != std::u16string_view::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    }
};

// Closing waits for the listener's per-datagram workers: none is left running after it.
TEST_F(MainWindowFleetTest, ClosingWaitsForTheListenersWorkers) {
    ASSERT_TRUE(StartFleet(4, 3));
    SlowWorkerLog slow;
    LogSink* previous = SetLogSink(&slow);
    auto window = Open();
    SetText(*window, kStartAddressEdit, UnitIp(0));
    SetText(*window, kEndAddressEdit, UnitIp(2));
    Click(*window, kSearchButton);
    ASSERT_TRUE(ui::test::WaitFor([] { return RunningBroadcastWorkers() > 0; }, 10000));
    ui::test::CloseWindow(*window);
    EXPECT_EQ(RunningBroadcastWorkers(), 0);
    SetLogSink(previous);
}

TEST_F(MainWindowFleetTest, AnEmptyEndSearchesTheStartOnlyAndFailuresAreTruthful) {
    ASSERT_TRUE(StartFleet(2, 3, {"--fault", "login-refused:1"}));
    auto window = Open();
    SetText(*window, kStartAddressEdit, UnitIp(1));
    Click(*window, kSearchButton);
    ASSERT_TRUE(ui::test::WaitFor([&] { return Rows(*window) == 1; }, 10000));
    ui::test::ProcessEvents(300); // no other unit answers
    EXPECT_EQ(Rows(*window), 1);

    SetText(*window, kStartAddressEdit, UnitIp(0));
    SetText(*window, kEndAddressEdit, UnitIp(2));
    Click(*window, kSearchButton);
    ASSERT_TRUE(ui::test::WaitFor([&] { return Rows(*window) == 3; }, 10000));
    Click(*window, kSelectAllButton);
    Click(*window, kTestButton);
    ASSERT_TRUE(ui::test::WaitFor([&] { return !window->testRunning(); }, 60000));
    const DeviceTable& table = engine.Table();
    for (int slot = 0; slot < table.count; ++slot) {
        const bool refused = table.slots[slot].ipAddress[3] == 3; // unit 1
        EXPECT_EQ(table.slots[slot].status, refused ? kStatusFailedTest : kStatusTested) << slot;
    }
    ui::test::CloseWindow(*window);
}
