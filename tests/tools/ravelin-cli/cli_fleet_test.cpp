// ravelin-cli end to end against unit-sim on loopback. Every test has its own addresses
// (127.40.<slot>.x) and ports, so CTest runs them side by side.
#include "config/config_items.h"
#include "fleet/device_list.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"
#include "tests/support/package_fixtures.h"
#include "tests/support/sim_peer.h"
#include "tests/tools/ravelin-cli/cli_child.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using clitest::CliRun;

// Owns one unit-sim process and the path of a config file that is never created, inside a fresh
// temporary directory.
struct Fleet {
    simtest::SimProcess sim;
    std::string config;
    ~Fleet() {
        if (!config.empty()) {
            // Removes the whole temporary directory, the part of the path before its last slash.
            // It does nothing if Start never set the path.
            std::system(("rm -rf " + config.substr(0, config.rfind('/'))).c_str());
        }
    }
    // The slot picks the first unit address and the broadcast, station and session ports through
    // the clitest helpers, so tests on different slots do not collide. Test-specific sim flags go
    // after the fixed ones, and the result is sim.Start's.
    bool Start(int slot, int units, const std::vector<std::string>& extra) {
        config = clitest::TempDirectory() + "/absent.cfg"; // no database: the defaults
        std::vector<std::string> args = {
            "--units",          std::to_string(units),
            "--first-ip",       clitest::FirstIp(slot),
            "--broadcast-port", std::to_string(clitest::BroadcastPort(slot)),
            "--station-port",   std::to_string(clitest::ListenPort(slot)),
            "--session-port",   std::to_string(clitest::SessionPort(slot)),
            "--station-mac",    "02:00:00:00:00:01"};
        args.insert(args.end(), extra.begin(), extra.end());
        return sim.Start(args);
    }
};

// Takes the first list by value and appends the second. Used to add run-specific flags after the
// station's arguments.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The MAC the tests expect for unit k, with k+1 spread over the last three bytes. k=0 gives
// 02:52:56:00:00:01, and k=299 (300 = 0x12C) gives 02:52:56:00:01:2C.
std::string Mac(int k) {
    char text[24];
    std::snprintf(text, sizeof text, "02:52:56:%02X:%02X:%02X", (k + 1) >> 16 & 0xFF,
                  (k + 1) >> 8 & 0xFF, (k + 1) & 0xFF);
    return text;
}

TEST(CliFleet, ARangeSearchOfFiftyUnitsListsThemInCsvWithTheMainListsTexts) {
    constexpr int kSlot = 1, kUnits = 50;
    Fleet fleet;
    // The software version given here is the one checked in column 4 of every row.
    ASSERT_TRUE(fleet.Start(kSlot, kUnits, {"--sw", "3.17.227"}));
    const CliRun run = clitest::RunCli(
        Join(clitest::StationArgs(kSlot, fleet.config),
             {"--range", clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1),
              "--max-list", "500", "--wait", "10", "--format", "csv"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The summary is the last line on stderr, and the table goes to stdout.
    EXPECT_EQ(run.LastErrLine(), "50 units found");
    const std::vector<std::string> lines = clitest::Lines(run.out);
    ASSERT_EQ(lines.size(), 1u + kUnits) << run.out;
    const std::vector<std::string> header = clitest::CsvCells(lines[0]);
    ASSERT_EQ(header.size(), static_cast<size_t>(kDeviceListColumns));
    for (int c = 0; c < kDeviceListColumns; ++c) {
        // Narrows each UTF-16 unit to one char, so the comparison holds for headers made of ASCII.
        const std::u16string h = kDeviceListColumnTable[c].header;
        EXPECT_EQ(header[c], std::string(h.begin(), h.end()));
    }
    std::vector<bool> seen(kUnits, false);
    // Rows may come in any order. Each is matched to its unit by the IP in column 3, and seen
    // catches a unit listed twice.
    for (int row = 1; row <= kUnits; ++row) {
        const std::vector<std::string> cells = clitest::CsvCells(lines[row]);
        ASSERT_EQ(cells.size(), static_cast<size_t>(kDeviceListColumns)) << lines[row];
        // The unit behind the row, by its address.
        int k = -1;
        // k stays -1 when no unit has the row's address, which the ASSERT below rejects.
        for (int i = 0; i < kUnits; ++i) {
            if (cells[3] == clitest::UnitIp(kSlot, i)) {
                k = i;
            }
        }
        ASSERT_GE(k, 0) << lines[row];
        EXPECT_FALSE(seen[k]);
        seen[k] = true;
        char name[16];
        // Names are one-based and four digits: k=0 gives unit0001.
        std::snprintf(name, sizeof name, "unit%04d", k + 1);
        EXPECT_EQ(cells[0], "Present");
        EXPECT_EQ(cells[1], Mac(k));
        EXPECT_EQ(cells[2], name);
        EXPECT_EQ(cells[4], "3.17.227");
        EXPECT_EQ(cells[11], ""); // no group yet
        // By the header order, column 13 is Map and column 14 Pack Kern Vers, both empty values on
        // a fresh unit.
        EXPECT_EQ(cells[13], "0");
        EXPECT_EQ(cells[14], "0.0.0");
    }
}

// A firmware package as the units' fetch checks it: a V2 note of revision 0x0313, so
// kernel and file system 3.19.0, made with zip at test time.
struct PackageFolder {
    // A fresh directory per folder, removed with all its packages when the folder is destroyed.
    std::string dir = clitest::TempDirectory();
    ~PackageFolder() { std::system(("rm -rf " + dir).c_str()); }
    // Builds the package at dir/name. A non-empty error from MakePackage fails the test, but the
    // path is still returned.
    std::string Make(const std::string& name, testpkg::PackageLayout layout = Good()) const {
        const std::string path = dir + "/" + name;
        const std::string error = testpkg::MakePackage(path, layout);
        EXPECT_EQ(error, "");
        return path;
    }
    static testpkg::PackageLayout Good() {
        // The base layout: other tests copy it and change its password, its members or the member
        // size.
        return {"tevpack2-ravelin319000787.bin\n", {"tevkernel2.bin", "tevfs2.bin"}, 4000, {}};
    }
};

// The upgrade requests the fleet logged.
size_t UpgradeRequests(const std::string& log) {
    // Counts the log lines that carry an "upgrade" key.
    return simtest::LinesWith(log, {"\"upgrade\":"}).size();
}

// The whole road with the station serving the package: test, upgrade and verification,
// with one unit that refuses the login.
TEST(CliFleet, TestUpgradeVerifyMarksGoodUnitsVerifiedAndFaultyOnesWithTheirFailure) {
    constexpr int kSlot = 30, kUnits = 6;
    PackageFolder packages;
    // The file name carries the same 3.19.0 as the package's note, so verification by name and by
    // version both match.
    const std::string file = packages.Make("tevpack-3.19.0.bin");
    Fleet fleet;
    // Unit 2 refuses the login; unit 4 runs old software, so it takes the command
    // without an option word, and still installs.
    ASSERT_TRUE(
        fleet.Start(kSlot, kUnits, {"--install-after", "300", "--fault", "login-refused:2"}));
    const CliRun run = clitest::RunCli(
        Join(clitest::StationArgs(kSlot, fleet.config),
             {"--range", clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1),
              "--wait", "10", "--select", "all", "--test", "--upgrade", "--verify",
              "--verify-after", "1", "--serve", file, "--serve-port",
              std::to_string(testpkg::FreeTcpPort()), "--option", "force", "--format", "csv"}));
    // Five units verified, but the login-refused unit failed its test, so the run exits 1.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.LastErrLine(), "5 upgraded (5 verified, 0 not verified), 1 failed test");
    // Five downloads: the unit that failed its test never fetched the package.
    EXPECT_NE(run.err.find("serve: 5 downloads, at most "), std::string::npos) << run.err;
    const std::vector<std::string> lines = clitest::Lines(run.out);
    ASSERT_EQ(lines.size(), 1u + kUnits) << run.out;
    const std::vector<std::string> header = clitest::CsvCells(lines[0]);
    // Verification and Verification Reason follow the list's columns, whose last one is Reason.
    ASSERT_EQ(header.size(), static_cast<size_t>(kDeviceListColumns) + 2);
    EXPECT_EQ(header[kDeviceListColumns], "Verification");
    EXPECT_EQ(header[kDeviceListColumns - 1], "Reason");
    EXPECT_EQ(header[kDeviceListColumns + 1], "Verification Reason");
    for (int row = 1; row <= kUnits; ++row) {
        const std::vector<std::string> cells = clitest::CsvCells(lines[row]);
        ASSERT_EQ(cells.size(), header.size());
        if (cells[3] == clitest::UnitIp(kSlot, 2)) {
            EXPECT_EQ(cells[0], "Failed Test");
            EXPECT_EQ(cells[kDeviceListColumns - 1], "login refused");
            // A unit that never got the upgrade has no verification value.
            EXPECT_EQ(cells[kDeviceListColumns], "");
        } else {
            EXPECT_EQ(cells[0], "Upgraded") << lines[row];
            EXPECT_EQ(cells[kDeviceListColumns - 1], "") << lines[row];
            EXPECT_EQ(cells[kDeviceListColumns], "Verified") << lines[row];
            EXPECT_EQ(cells[kDeviceListColumns + 1], "") << lines[row];
            EXPECT_EQ(cells[4], "3.19.0") << lines[row]; // what the unit runs now
            // Column 17 is Pack Filename, the package the unit now reports.
            EXPECT_EQ(cells[17], "tevpack-3.19.0.bin") << lines[row];
        }
    }
}

// Units that cannot fetch or that refuse the package keep their versions: Not Verified,
// with the reason, and the run fails.
TEST(CliFleet, UnitsThatRefuseOrCannotFetchThePackageAreNotVerified) {
    constexpr int kSlot = 31, kUnits = 2;
    PackageFolder packages;
    testpkg::PackageLayout otherPassword = PackageFolder::Good();
    otherPassword.password = "0123456789abcdef";
    testpkg::PackageLayout badMember = PackageFolder::Good();
    // The member list the format does not allow, as the third case names it.
    badMember.members = {"tevkernel2.bin", "tevkernel3.bin"};
    packages.Make("tevpack-3.19.0.bin"); // served, but never under the name asked for
    testpkg::ServerProcess http;
    ASSERT_TRUE(testpkg::StartHttpServer(http, packages.dir));
    // The cases' URLs point into the package folder: 3.19.1 is never made there, so it answers
    // 404.
    const std::string web = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    struct Case {
        std::string what;
        std::vector<std::string> how; // how the package is given
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a URL that answers 404",
         {"--url", web + "tevpack-3.19.1.bin"},
         "still reports tevpack-3.18.4.bin"},
        {"the wrong password",
         {"--url", web + "tevpack-3.19.2.bin"},
         "still reports tevpack-3.18.4.bin"},
        {"a member the format does not allow",
         {"--serve", packages.dir + "/tevpack-3.19.3.bin"},
         "still reports tevpack-3.18.4.bin"},
    };
    packages.Make("tevpack-3.19.2.bin", otherPassword);
    packages.Make("tevpack-3.19.3.bin", badMember);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fleet fleet;
        // Each case has its own log, numbered by the case's index: units-0, units-1, units-2.
        const std::string log = packages.dir + "/units-" + std::to_string(&c - cases.data());
        // A fresh fleet per case, so each starts with units still on the old package.
        ASSERT_TRUE(fleet.Start(kSlot, kUnits, {"--install-after", "100", "--log", log}));
        std::vector<std::string> args =
            Join(clitest::StationArgs(kSlot, fleet.config),
                 {"--range", clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1),
                  "--wait", "5", "--select", "all", "--upgrade", "--verify", "--verify-after", "1",
                  "--method", "url", "--serve-port", std::to_string(testpkg::FreeTcpPort()),
                  "--format", "json"});
        if (c.how[0] != "--serve") {
            // The list ends "--serve-port", port, "--format", "json". Erasing from end-4 to end-2
            // drops the port pair and keeps the format pair.
            args.erase(args.end() - 4, args.end() - 2); // no --serve-port without --serve
        }
        // The case's way of giving the package goes last, after the method flag.
        const CliRun run = clitest::RunCli(Join(args, c.how));
        EXPECT_EQ(run.exitCode, 1) << run.err;
        // Both units took the upgrade command and count as upgraded, yet neither reports the new
        // package.
        EXPECT_EQ(run.LastErrLine(), "2 upgraded (0 verified, 2 not verified)");
        size_t reasons = 0;
        // Each match moves the search one byte past where it was found, so every unit's reason is
        // counted once.
        for (size_t at = 0; (at = run.out.find("\"Verification Reason\": \"" + c.reason + "\"",
                                               at)) != std::string::npos;
             ++at) {
            ++reasons;
        }
        EXPECT_EQ(reasons, 2u) << run.out;
        // Each unit logged why it installed nothing.
        EXPECT_EQ(simtest::LinesWith(log, {"\"event\":\"installed\""}).size(), 0u);
        // Each of the two units logged one of the two failures, and neither installed anything.
        EXPECT_EQ(simtest::LinesWith(log, {"\"event\":\"fetch failed\""}).size() +
                      simtest::LinesWith(log, {"\"event\":\"package rejected\""}).size(),
                  2u);
    }
}

// Forty units through a server that lets four download at once: all of them install.
TEST(CliFleet, TheServedPackageReachesEveryUnitWithinTheDownloadLimit) {
    constexpr int kSlot = 32, kUnits = 40;
    PackageFolder packages;
    testpkg::PackageLayout big = PackageFolder::Good();
    // Members of 1 MiB (1 << 20 bytes) each, against the 4000 of the base layout.
    big.memberBytes = 1 << 20;
    const std::string file = packages.Make("tevpack-3.19.0.bin", big);
    Fleet fleet;
    ASSERT_TRUE(fleet.Start(kSlot, kUnits, {"--install-after", "200"}));
    const CliRun run = clitest::RunCli(
        Join(clitest::StationArgs(kSlot, fleet.config),
             {"--range",        clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1),
              "--max-list",     "100",
              "--wait",         "10",
              "--select",       "all",
              "--upgrade",      "--verify",
              "--verify-after", "1",
              "--serve",        file,
              "--serve-port",   std::to_string(testpkg::FreeTcpPort()),
              "--serve-limit",  "4",
              "--format",       "csv"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.LastErrLine(), "40 upgraded (40 verified, 0 not verified)");
    const size_t at = run.err.find("serve: 40 downloads, at most ");
    ASSERT_NE(at, std::string::npos) << run.err;
    // atoi reads the digits after the fixed text and stops at the first non-digit.
    const int peak = std::atoi(run.err.c_str() + at + std::strlen("serve: 40 downloads, at most "));
    EXPECT_GE(peak, 1);
    // The peak of downloads at once must stay within the --serve-limit of 4.
    EXPECT_LE(peak, 4);
}

// Without a package location the upgrade is refused before any unit hears of it; so is a
// package to serve that cannot be read, or a port that is taken.
TEST(CliFleet, AnUpgradeWithNothingToSendIsRefusedAndNothingReachesTheUnits) {
    constexpr int kSlot = 33, kUnits = 2;
    PackageFolder packages;
    const std::string file = packages.Make("tevpack-3.19.0.bin");
    // A free port that the Python process then binds and listens on, so the last case's
    // --serve-port is in use.
    const int taken = testpkg::FreeTcpPort();
    testpkg::ServerProcess holder; // holds the port
    ASSERT_TRUE(holder.Start({"/usr/bin/python3", "-c",
                              "import socket,time\n"
                              "s=socket.socket()\n"
                              "s.bind(('127.0.0.1'," +
                                  std::to_string(taken) +
                                  "))\n"
                                  "s.listen()\n"
                                  "print(" +
                                  std::to_string(taken) +
                                  ", flush=True)\n"
                                  "time.sleep(600)\n"},
                             true));
    struct Case {
        std::vector<std::string> how;
        int exitCode;
        std::string message;
    };
    // Three configurations lack a location for their method and exit 2. A missing file and a
    // directory also exit 2. The taken port exits 3 with an error naming address and port.
    const std::vector<Case> cases = {
        {{"--method", "url"},
         2,
         "No firmware URL is configured. Open Configure to set the package location."},
        {{"--method", "tftp", "--tftp-server", "127.0.0.1"},
         2,
         "No TFTP firmware file is configured. Open Configure to set the package location."},
        {{"--method", "tftp", "--bootloader"},
         2,
         "No TFTP server is configured. Open Configure to set the package location."},
        {{"--serve", packages.dir + "/tevpack-missing.bin"}, 2, "tevpack-missing.bin"},
        {{"--serve", packages.dir}, 2, "not a file"},
        {{"--serve", file, "--serve-port", std::to_string(taken)},
         3,
         "127.0.0.1:" + std::to_string(taken)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Fleet fleet;
        const std::string log = packages.dir + "/units.jsonl";
        // Units would install at once, so any upgrade request that got through would show in the
        // log.
        ASSERT_TRUE(fleet.Start(kSlot, kUnits, {"--install-after", "0", "--log", log}));
        const CliRun run = clitest::RunCli(Join(
            Join(clitest::StationArgs(kSlot, fleet.config),
                 {"--range", clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1),
                  "--wait", "5", "--select", "all", "--upgrade"}),
            c.how));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Every case is refused before the CLI sends a single upgrade request.
        EXPECT_EQ(UpgradeRequests(log), 0u);
    }
}

// Units that take the upgrade but never install it are upgraded and Not Verified: the
// run does not report success.
TEST(CliFleet, AnUpgradeThatIsNeverInstalledIsNotVerified) {
    constexpr int kSlot = 3, kUnits = 2;
    Fleet fleet;
    ASSERT_TRUE(fleet.Start(kSlot, kUnits, {})); // accepted upgrades are never installed
    const CliRun run = clitest::RunCli(
        Join(clitest::StationArgs(kSlot, fleet.config),
             {"--range", clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1),
              "--wait", "10", "--select", Mac(1), "--upgrade", "--verify", "--verify-after", "0.5",
              "--method", "usb", "--format", "json"}));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // One unit upgraded, and it still reports its old package.
    EXPECT_EQ(run.LastErrLine(), "1 upgraded (0 verified, 1 not verified)");
    EXPECT_NE(run.out.find("\"Verification\": \"Not Verified\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"Verification Reason\": \"still reports tevpack-3.18.4.bin\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"Status\": \"Present\""), std::string::npos) << run.out;
}

TEST(CliFleet, ATestPassOverGoodUnitsExitsZero) {
    constexpr int kSlot = 4, kUnits = 3;
    Fleet fleet;
    // Units already in the station's group, which the command line gives for this run.
    ASSERT_TRUE(fleet.Start(kSlot, kUnits, {"--group", "Lab", "--password", "labpw"}));
    const CliRun run = clitest::RunCli(Join(
        clitest::StationArgs(kSlot, fleet.config),
        {"--range", clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1), "--wait",
         "10", "--select", "present", "--test", "--group", "Lab", "--password", "labpw"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.LastErrLine(), "3 tested");
    // The table: a header and one aligned row per unit, each Tested in group Lab.
    const std::vector<std::string> lines = clitest::Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    // rfind with position 0 checks for a prefix.
    EXPECT_EQ(lines[0].rfind("Status", 0), 0u);
    for (size_t i = 1; i < lines.size(); ++i) {
        // The trailing space checks that the status is its own padded column, not a longer word.
        EXPECT_EQ(lines[i].rfind("Tested ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(" Lab "), std::string::npos) << lines[i];
    }
}

// A unit that hangs up on its first two sessions is Tested when it may be tried twice
// more, and Failed Test (with its tries) when only once more; a unit that refuses the
// login is never tried again. The units are tested four at a time.
TEST(CliFleet, RetriesTakeAFlakyUnitThroughButNeverARefusedLogin) {
    constexpr int kSlot = 34, kUnits = 3;
    struct Case {
        const char* retries;
        std::string flakyStatus;
        std::string flakyReason;
        const char* summary;
    } cases[] = {
        {"2", "Tested", "", "2 tested, 1 failed test"},
        {"1", "Failed Test", "no greeting (2 tries)", "1 tested, 2 failed test"},
    };
    for (const Case& c : cases) {
        Fleet fleet;
        ASSERT_TRUE(fleet.Start(kSlot, kUnits,
                                {"--group", "Lab", "--password", "labpw", "--fault",
                                 "refuse-first=2:0", "--fault", "login-refused:1"}));
        const CliRun run = clitest::RunCli(
            Join(clitest::StationArgs(kSlot, fleet.config),
                 {"--range", clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1),
                  "--wait", "10", "--select", "present", "--test", "--group", "Lab", "--password",
                  "labpw", "--parallel", "4", "--retries", c.retries, "--format", "csv"}));
        EXPECT_EQ(run.LastErrLine(), c.summary) << run.err;
        const std::vector<std::string> lines = clitest::Lines(run.out);
        ASSERT_EQ(lines.size(), 1u + kUnits) << run.out;
        for (size_t row = 1; row < lines.size(); ++row) {
            const std::vector<std::string> cells = clitest::CsvCells(lines[row]);
            ASSERT_EQ(cells.size(), static_cast<size_t>(kDeviceListColumns));
            const std::string& reason = cells[kDeviceListColumns - 1];
            // Unit 0 is the flaky one and unit 1 the refused one. Unit 2 always passes.
            if (cells[3] == clitest::UnitIp(kSlot, 0)) {
                EXPECT_EQ(cells[0], c.flakyStatus) << c.retries;
                EXPECT_EQ(reason, c.flakyReason) << c.retries;
            } else if (cells[3] == clitest::UnitIp(kSlot, 1)) {
                EXPECT_EQ(cells[0], "Failed Test");
                EXPECT_EQ(reason, "login refused") << c.retries;
            } else {
                EXPECT_EQ(cells[0], "Tested");
                EXPECT_EQ(reason, "");
            }
        }
    }
}

TEST(CliFleet, AMacAddressThatDidNotAnswerCountsAsNotFound) {
    constexpr int kSlot = 5;
    Fleet fleet;
    // The only unit never answers the search, so selecting its MAC finds nothing within the 0.5
    // wait.
    ASSERT_TRUE(fleet.Start(kSlot, 1, {"--fault", "silent:0"}));
    const CliRun run = clitest::RunCli(
        Join(clitest::StationArgs(kSlot, fleet.config),
             {"--range", clitest::FirstIp(kSlot), "--wait", "0.5", "--select", Mac(0), "--test"}));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The error names the MAC that was asked for.
    EXPECT_NE(run.err.find(Mac(0) + " did not answer the search"), std::string::npos) << run.err;
    EXPECT_EQ(run.LastErrLine(), "1 not found");
}

TEST(CliFleet, SecondariesAreReadAndUpgradedBehindTestedPrimaries) {
    constexpr int kSlot = 6, kUnits = 2;
    Fleet fleet;
    // Each sim unit has two secondaries behind it, which column 12 shows as "2".
    ASSERT_TRUE(fleet.Start(kSlot, kUnits, {"--secondaries", "2"}));
    const CliRun run = clitest::RunCli(
        Join(clitest::StationArgs(kSlot, fleet.config),
             {"--range", clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1),
              "--wait", "10", "--select", "all", "--secondaries", "--format", "csv"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The secondaries flag tests the units before upgrading their secondaries, so both count as
    // tested.
    EXPECT_EQ(run.LastErrLine(), "2 tested, 2 with secondaries upgraded");
    const std::vector<std::string> lines = clitest::Lines(run.out);
    ASSERT_EQ(lines.size(), 1u + kUnits) << run.out;
    // The secondaries run adds one last column, Secondary Status.
    EXPECT_EQ(clitest::CsvCells(lines[0]).back(), "Secondary Status");
    for (int row = 1; row <= kUnits; ++row) {
        const std::vector<std::string> cells = clitest::CsvCells(lines[row]);
        EXPECT_EQ(cells[0], "Tested");
        EXPECT_EQ(cells[12], "2"); // secondaries behind the primary
        EXPECT_EQ(cells.back(), "Upgraded");
    }
}

// Reads the whole file as raw bytes, or gives an empty string if it cannot be opened.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The station's interface, ports and list size come from the settings database; a flag
// overrides one for the run, and the database is left exactly as it was.
TEST(CliFleet, SettingsComeFromTheDatabaseAndAreNeverSaved) {
    constexpr int kSlot = 7, kUnits = 3;
    Fleet fleet;
    ASSERT_TRUE(fleet.Start(kSlot, kUnits, {}));
    const std::string dir = clitest::TempDirectory();
    // Points the program file location into the temporary directory, so SaveConfigItem writes
    // Ravelin.cfg there.
    platform::SetProgramFileOverride(platform::Utf8ToUtf16(dir + "/Ravelin"));
    SetConfigDefaults();
    ConfigValues& c = TheConfig();
    const uint8_t ip[4] = {127, 0, 0, 1}, mask[4] = {255, 0, 0, 0};
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    std::copy(ip, ip + 4, c.mgripaddr);
    std::copy(mask, mask + 4, c.mgrsubnetmask);
    std::copy(mac, mac + 6, c.mgrmacaddr);
    c.devsconnlport = static_cast<uint16_t>(clitest::BroadcastPort(kSlot));
    // The station port saved here is replaced by --listen-port in the run.
    c.mgrconnlport = 9; // overridden below: nothing would answer there
    // A list size of 2 with three units, which the summary's "2 units found" proves was read from
    // the database.
    c.maxlistsize = 2;  // the list takes only two of the three units
    for (ConfigKind kind : {kCfgMgrIpAddr, kCfgMgrSubnetMask, kCfgMgrMacAddr, kCfgDevsConnLPort,
                            kCfgMgrConnLPort, kCfgMaxListSize}) {
        // SaveConfigItem returns nonzero on success, and each changed item must be written.
        ASSERT_NE(SaveConfigItem(kind), 0) << kind;
    }
    // Clears the override, so the CLI finds the database only through --config.
    platform::SetProgramFileOverride(std::nullopt);
    const std::string database = dir + "/Ravelin.cfg";
    const std::string before = FileBytes(database);
    // The database must exist with content before the run, so the comparison after it means
    // something.
    ASSERT_FALSE(before.empty());

    // The only setting given as a flag is the listen port. Interface, MAC, broadcast port and list
    // size come from the database.
    const CliRun run = clitest::RunCli(
        {"--config", database, "--listen-port", std::to_string(clitest::ListenPort(kSlot)),
         "--range", clitest::FirstIp(kSlot) + "-" + clitest::UnitIp(kSlot, kUnits - 1), "--wait",
         "3", "--format", "json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.LastErrLine(), "2 units found");
    // The run must leave the database byte for byte as it was, the overridden port included.
    EXPECT_EQ(FileBytes(database), before);
    // Removes the temporary directory and the database in it.
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
