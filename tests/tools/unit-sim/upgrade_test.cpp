// Units that fetch, check and install what they are told to: real encrypted packages made
// with zip, served by Python's HTTP server and Debian's in.tftpd, or lying in the folder
// that stands in for the USB stick. The test runs in a network namespace of its own.
#include "tests/support/package_fixtures.h"
#include "tests/support/sim_peer.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace simtest {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStationIp = Ip(127, 0, 0, 1);

bool gOwnNetwork = false;

class OwnNetwork : public ::testing::Environment {
  public:
    void SetUp() override { gOwnNetwork = testpkg::EnterOwnNetwork(); }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new OwnNetwork);

// A firmware package carrying kernel and file system images of revision 0x0313 (3.19),
// a bootloader package, and the same firmware package with faults.
const char* const kFirmwareNote = "tevpack2-ravelin319000787.bin\n";
const char* const kBootloaderNote = "tevblpack-ravelin3190000787.bin\n";

const testpkg::PackageLayout kGoodFirmware{
    kFirmwareNote, {"tevkernel2.bin", "tevfs2.bin"}, 3000, {}};
const testpkg::PackageLayout kGoodBootloader{kBootloaderNote, {"tevbootloader.bin"}, 3000, {}};

// What a unit reports about its package: versions, file names and bootloader revision.
struct Reported {
    Bytes kernel, filesys, patch;
    std::string file;
    Bytes bootloaderRev;
    std::string bootloaderFile;
};

class UpgradeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gOwnNetwork) << "no network namespace of the test's own (root is needed)";
        dir_ = TempDir();
        ASSERT_FALSE(dir_.empty());
        log_ = dir_ + "/sim.jsonl";
        served_ = dir_ + "/served";
        usb_ = dir_ + "/usb";
        fs::create_directories(served_);
        fs::create_directories(usb_);
    }
    void TearDown() override {
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    void Make(const std::string& path, const testpkg::PackageLayout& layout) {
        ASSERT_EQ(testpkg::MakePackage(path, layout), "");
    }

    std::vector<std::string> Args(uint32_t units, uint32_t firstIpLow,
                                  std::vector<std::string> more) const {
        std::vector<std::string> args = {"--units",
                                         std::to_string(units),
                                         "--first-ip",
                                         IpText(Ip(127, 0, 20, firstIpLow)),
                                         "--broadcast-port",
                                         "25010",
                                         "--station-port",
                                         "25011",
                                         "--session-port",
                                         "25012",
                                         "--log",
                                         log_};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Logs in to unit k and sends it the upgrade text; whether the unit accepted it.
    static bool SendUpgrade(uint32_t k, uint32_t ip, const std::string& text) {
        const auto mac = MacOf(k);
        SessionClient session(kStationIp, mac.data());
        if (!session.Connect(ip, 25012) || session.GreetAndLogin(u"") != Bytes{4, 0, 0x55}) {
            return false;
        }
        // Four zero bytes, the text and its zero byte.
        Bytes body(4 + text.size() + 1, 0);
        std::copy(text.begin(), text.end(), body.begin() + 4);
        return session.Exchange(0x21, 13, body) == Bytes{0x21, 13, 0x55};
    }

    static std::optional<Reported> Report(uint32_t k, uint32_t ip) {
        const auto mac = MacOf(k);
        SessionClient session(kStationIp, mac.data());
        if (!session.Connect(ip, 25012) || session.GreetAndLogin(u"") != Bytes{4, 0, 0x55}) {
            return std::nullopt;
        }
        const auto answer = session.Exchange(8, 14, Be32(0));
        if (!answer || answer->size() < 2 + 13 + 1 + 4 + 1) {
            return std::nullopt;
        }
        const uint8_t* a = answer->data() + 2;
        Reported r;
        r.kernel.assign(a + 2, a + 5);
        r.filesys.assign(a + 6, a + 9);
        r.patch.assign(a + 10, a + 13);
        r.file = reinterpret_cast<const char*>(a + 13);
        const uint8_t* rev = a + 13 + r.file.size() + 1;
        r.bootloaderRev.assign(rev, rev + 4);
        r.bootloaderFile = reinterpret_cast<const char*>(rev + 4);
        return r;
    }

    // Waits up to 30 s until `count` log lines hold every one of `pieces`.
    std::vector<std::string> WaitForLines(const std::vector<std::string>& pieces,
                                          size_t count = 1) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> lines;
        while ((lines = LinesWith(log_, pieces)).size() < count &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }

    std::string dir_, log_, served_, usb_;
};

TEST_F(UpgradeTest, UnitsFetchCheckAndInstallByEveryMethod) {
    Make(served_ + "/tevpack-3.19.0.bin", kGoodFirmware);
    Make(served_ + "/tevblpack-1.3.bin", kGoodBootloader);
    Make(usb_ + "/tevpack-3.19.1.bin", kGoodFirmware);
    testpkg::PackageLayout otherPassword = kGoodFirmware;
    otherPassword.password = "0123456789abcdef";
    Make(served_ + "/tevpack-wrongpw.bin", otherPassword);
    testpkg::PackageLayout badMember = kGoodFirmware;
    badMember.members = {"tevkernel2.bin", "tevkernel3.bin"};
    Make(served_ + "/tevpack-badmember.bin", badMember);

    testpkg::ServerProcess http, tftp;
    ASSERT_TRUE(testpkg::StartHttpServer(http, served_));
    ASSERT_TRUE(testpkg::StartTftpServer(tftp, served_));
    const std::string web = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";

    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args(8, 1,
                               {"--install-after", "100", "--tftp-port",
                                std::to_string(tftp.Port()), "--usb-root", usb_})));

    struct Case {
        std::string command;
        std::string outcome; // the last step the unit logs
        std::string detail;  // a piece of that line
    };
    const std::vector<Case> cases = {
        {"url " + web + "tevpack-3.19.0.bin", "installed", "\"sw\":\"3.19.0\""},
        {"force url " + web + "missing.bin", "fetch failed", "404"},
        {"url " + web + "tevpack-wrongpw.bin", "package rejected", "Failed to decrypt the package"},
        {"url " + web + "tevpack-badmember.bin", "package rejected", "bad file in V2 package"},
        {"noteq tftp 127.0.0.1 tevpack-3.19.0.bin", "installed", "\"sw\":\"3.19.0\""},
        {"usb", "installed", "\"package\":\"tevpack-3.19.1.bin\""},
        {"testonly url " + web + "tevpack-3.19.0.bin", "package checked", "\"testOnly\":true"},
        {"url " + web + "tevblpack-1.3.bin", "installed", "\"bootloaderRev\":65539"},
    };
    for (uint32_t k = 0; k < cases.size(); ++k) {
        ASSERT_TRUE(SendUpgrade(k, Ip(127, 0, 20, 1 + k), cases[k].command)) << cases[k].command;
    }
    for (uint32_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].command);
        const std::string unit = "\"unit\":" + std::to_string(k) + ",";
        const auto lines =
            WaitForLines({unit, "\"event\":\"" + cases[k].outcome + "\"", cases[k].detail});
        EXPECT_EQ(lines.size(), 1u);
    }
    // Nothing else was installed, and what was is what the units now report.
    EXPECT_EQ(LinesWith(log_, {"\"event\":\"installed\""}).size(), 4u);
    const auto firmware = Report(0, Ip(127, 0, 20, 1));
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->file, "tevpack-3.19.0.bin");
    EXPECT_EQ(firmware->kernel, (Bytes{3, 19, 0}));
    EXPECT_EQ(firmware->filesys, (Bytes{3, 19, 0}));
    EXPECT_EQ(firmware->patch, (Bytes{0, 0, 0})); // the package carries no patch
    const auto refused = Report(2, Ip(127, 0, 20, 3));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->file, "tevpack-3.18.4.bin");
    EXPECT_EQ(refused->kernel, (Bytes{4, 19, 5}));
    const auto checkedOnly = Report(6, Ip(127, 0, 20, 7));
    ASSERT_TRUE(checkedOnly);
    EXPECT_EQ(checkedOnly->file, "tevpack-3.18.4.bin");
    const auto bootloader = Report(7, Ip(127, 0, 20, 8));
    ASSERT_TRUE(bootloader);
    EXPECT_EQ(bootloader->bootloaderRev, (Bytes{0, 1, 0, 3}));
    EXPECT_EQ(bootloader->bootloaderFile, "tevblpack-1.3.bin");
    EXPECT_EQ(bootloader->file, "tevpack-3.18.4.bin");
}

TEST_F(UpgradeTest, TheStickMustHoldExactlyOnePackage) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args(1, 20, {"--install-after", "0", "--usb-root", usb_})));
    const uint32_t ip = Ip(127, 0, 20, 20);
    ASSERT_TRUE(SendUpgrade(0, ip, "usb"));
    EXPECT_EQ(WaitForLines({"\"event\":\"fetch failed\"", "no package on the USB drive"}).size(),
              1u);

    Make(usb_ + "/tevpack-3.19.0.bin", kGoodFirmware);
    Make(usb_ + "/tevpack-3.19.1.bin", kGoodFirmware);
    ASSERT_TRUE(SendUpgrade(0, ip, "usb"));
    EXPECT_EQ(WaitForLines({"\"event\":\"fetch failed\"", "2 packages on the USB drive"}).size(),
              1u);

    // With no firmware package there, the one bootloader package is taken.
    fs::remove(usb_ + "/tevpack-3.19.0.bin");
    fs::remove(usb_ + "/tevpack-3.19.1.bin");
    Make(usb_ + "/tevblpack-1.3.bin", kGoodBootloader);
    ASSERT_TRUE(SendUpgrade(0, ip, "usb"));
    EXPECT_EQ(WaitForLines({"\"event\":\"installed\"", "\"package\":\"tevblpack-1.3.bin\""}).size(),
              1u);
    EXPECT_TRUE(LinesWith(log_, {"\"event\":\"installed\"", "tevpack-"}).empty());
}

TEST_F(UpgradeTest, ARestartingUnitAnswersNothingUntilItIsBack) {
    Make(served_ + "/tevpack-3.19.0.bin", kGoodFirmware);
    testpkg::ServerProcess http;
    ASSERT_TRUE(testpkg::StartHttpServer(http, served_));
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args(1, 30, {"--install-after", "0", "--reboot", "4000"})));
    const uint32_t ip = Ip(127, 0, 20, 30);
    const auto mac = MacOf(0);
    SessionClient open(kStationIp, mac.data());
    ASSERT_TRUE(open.Connect(ip, 25012));
    ASSERT_EQ(open.GreetAndLogin(u""), (Bytes{4, 0, 0x55}));
    ASSERT_TRUE(SendUpgrade(
        0, ip, "url http://127.0.0.1:" + std::to_string(http.Port()) + "/tevpack-3.19.0.bin"));
    ASSERT_EQ(WaitForLines({"\"event\":\"restarting\"", "\"forMs\":4000"}).size(), 1u);

    // The session open before the restart is gone; discovery and new sessions get nothing.
    EXPECT_FALSE(open.ReadFrame(1000));
    EXPECT_TRUE(open.Closed());
    Station station(kStationIp, 25011);
    ASSERT_TRUE(station.Discover(ip, 25010));
    EXPECT_FALSE(station.Receive(1000));
    EXPECT_FALSE(Report(0, ip));

    // Back again, running the new software.
    std::optional<Reply> reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reply && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(station.Discover(ip, 25010));
        reply = station.Receive(500);
    }
    ASSERT_TRUE(reply && reply->opened);
    EXPECT_EQ(Bytes(reply->payload.begin() + 144, reply->payload.begin() + 147), (Bytes{3, 19, 0}));
}

TEST_F(UpgradeTest, SecondariesTakeThePrimarysSoftware) {
    Make(served_ + "/tevpack-3.19.0.bin", kGoodFirmware);
    testpkg::ServerProcess http;
    ASSERT_TRUE(testpkg::StartHttpServer(http, served_));
    SimProcess sim;
    ASSERT_TRUE(sim.Start(Args(1, 40, {"--install-after", "0", "--secondaries", "2"})));
    const uint32_t ip = Ip(127, 0, 20, 40);
    ASSERT_TRUE(SendUpgrade(
        0, ip, "url http://127.0.0.1:" + std::to_string(http.Port()) + "/tevpack-3.19.0.bin"));
    ASSERT_EQ(WaitForLines({"\"event\":\"installed\""}).size(), 1u);

    const auto mac = MacOf(0);
    SessionClient session(kStationIp, mac.data());
    ASSERT_TRUE(session.Connect(ip, 25012));
    ASSERT_EQ(session.GreetAndLogin(u""), (Bytes{4, 0, 0x55}));
    const Bytes data{0, 0, 0, 0, 0x95, 0x13, 0x24, 0x08, 2, 1};
    ASSERT_EQ(session.Exchange(0x21, 16, data), (Bytes{0x21, 16, 0x55}));
    ASSERT_EQ(WaitForLines({"\"event\":\"secondaries installed\"", "\"sw\":\"3.19.0\""}).size(),
              1u);

    const auto list = session.Exchange(8, 12, Be32(0));
    ASSERT_TRUE(list && list->size() == 2u + 12u);
    for (size_t i = 0; i < 2; ++i) {
        const uint8_t* p = list->data() + 6 + 4 * i;
        const uint32_t id = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        const auto versions = session.Exchange(8, 6, Be32(id));
        ASSERT_TRUE(versions && versions->size() == 2u + 20u);
        EXPECT_EQ(Bytes(versions->begin() + 2, versions->begin() + 5), (Bytes{3, 19, 0}));
        EXPECT_EQ(Bytes(versions->begin() + 7, versions->begin() + 10), (Bytes{3, 19, 0}));
    }
}

} // namespace
} // namespace simtest
