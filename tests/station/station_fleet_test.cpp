// The passes end to end: the real listener, the device table merges, the dispatcher and
// sessions against unit-sim on loopback. Each test has its own addresses and ports.
#include "config/config_items.h"
#include "fleet/device_notices.h"
#include "protocol/failure_reason.h"
#include "tests/support/fleet_station.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace upgradetest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The pass's own notices: progress, results and the end (the listener's records left out).
std::vector<std::string> PassNotices(const std::vector<Notice>& notices) {
    std::vector<std::string> out;
    for (const Notice& n : notices) {
        // Codes 0 and 1 are dropped. The "1:Invalid" record in the first test has code 1, so it is
        // missing here but still found by IndexOf on the full list.
        if (n.code >= 2) {
            out.push_back(Describe(n));
        }
    }
    return out;
}

// Returns the index of the first notice at or after `from` whose Describe text equals `what`, or
// -1 when none matches, so a missing notice makes the EXPECT_GE that follows fail.
int IndexOf(const std::vector<Notice>& notices, const std::string& what, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < notices.size(); ++i) {
        if (Describe(notices[i]) == what) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const std::vector<std::string> kTestSession = {"login", "logout"};

TEST(FleetTestPass, OneUnitWithoutAGroup) {
    // One unit, no extra simulator options; slot 1 keeps this test's addresses and ports apart
    // from the other tests.
    FleetStation station({1, 1, {}});
    ASSERT_TRUE(station.Started());
    ASSERT_TRUE(station.Discover(1));
    station.SelectAll();
    // Runs until the record-less kNotifyTestEnded notice carrying kPassEnded, returning every
    // notice on the way in order.
    const std::vector<Notice> notices = station.RunJob(kJobTestPass, kNotifyTestEnded);
    EXPECT_THAT(PassNotices(notices),
                ElementsAre("4:0", "4:30", "4:30", "4:60", "2:Tested", "4:60", "3:200"));
    // The group information the unit sent was merged before its session.
    const int groupInfo = IndexOf(notices, "1:Invalid");
    EXPECT_GE(groupInfo, 0);
    // Both indexes are into the unfiltered list, so the merged group record must precede the
    // unit's "2:Tested" result.
    EXPECT_LT(groupInfo, IndexOf(notices, "2:Tested"));

    const std::vector<SimRequest> requests = UnitRequests(station.LogPath(), station.UnitIp(0));
    std::vector<std::string> names;
    for (const SimRequest& r : requests) {
        names.push_back(r.what);
    }
    // The test pass opens two sessions, each its own login and logout: the first carries nothing
    // else, the second carries query 14. set-group and group-info come before both.
    EXPECT_THAT(names, ElementsAre("discovery", "set-group", "group-info", "login", "logout",
                                   "login", "query 14", "logout"));
    // Asserted so the indexes 1 to 3 used below are in range.
    ASSERT_EQ(requests.size(), 8u);
    // The bounds sit 100 ms under 2000 ms; they time set-group to group-info and group-info to the
    // first login.
    EXPECT_GE(requests[2].ms - requests[1].ms, 1900); // the two 2-second waits
    EXPECT_GE(requests[3].ms - requests[2].ms, 1900);

    const DeviceEntry* entry = station.Entry(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->status, kStatusTested);
    // The group name comes from the station context the fixture filled in.
    EXPECT_EQ(Narrow(entry->groupName), "Station");
    EXPECT_NE(entry->packFilename[0], u'\0');
}

TEST(FleetTestPass, PackageQueryOnlyForNewEnoughUnits) {
    // Two units; old-sw:1 applies only to unit 1, so unit 0 stays on the version given by --sw.
    FleetStation station({2, 2, {"--sw", "0.17.227", "--fault", "old-sw:1"}});
    ASSERT_TRUE(station.Started());
    ASSERT_TRUE(station.Discover(2));
    station.SelectAll();
    const std::vector<Notice> notices = station.RunJob(kJobTestPass, kNotifyTestEnded);
    // The end notice must be the very last one returned.
    EXPECT_EQ(IndexOf(notices, "3:200"), static_cast<int>(notices.size()) - 1);
    const std::vector<std::string> fresh = UnitRequestNames(station.LogPath(), station.UnitIp(0));
    const std::vector<std::string> old = UnitRequestNames(station.LogPath(), station.UnitIp(1));
    // Only unit 0 is queried, while unit 1 still gets its one session.
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), "query 14"), 1);
    EXPECT_EQ(std::count(old.begin(), old.end(), "query 14"), 0);
    EXPECT_EQ(std::count(old.begin(), old.end(), "login"), 1);
    ASSERT_NE(station.Entry(0), nullptr);
    ASSERT_NE(station.Entry(1), nullptr);
    EXPECT_EQ(station.Entry(0)->status, kStatusTested);
    EXPECT_EQ(station.Entry(1)->status, kStatusTested);
    // Unit 0 ends with a bootloader package name; unit 1, never queried, keeps an empty package
    // file name.
    EXPECT_EQ(Narrow(station.Entry(0)->blPackFilename).empty(), false);
    EXPECT_EQ(station.Entry(1)->packFilename[0], u'\0');
}

// Fills both the package and bootloader URLs plus a TFTP server and file, so one helper serves URL
// and TFTP passes; every other field stays value-initialised.
PassSettings UrlSettings(uint8_t option) {
    PassSettings s{};
    s.method = kMethodUrl;
    s.option = option;
    SetText(s.url, u"http://127.0.0.1/tevpack-3.18.9.bin");
    SetText(s.bootloaderUrl, u"http://127.0.0.1/tevblpack-12.bin");
    SetText(s.tftpServer, u"127.0.0.1");
    SetText(s.file, u"tevpack-3.18.9.bin");
    return s;
}

TEST(FleetUpgradePass, BootloaderUrlWithForce) {
    FleetStation station({3, 2, {"--fault", "old-sw:1"}});
    ASSERT_TRUE(station.Started());
    ASSERT_TRUE(station.Discover(2));
    station.SelectAll();
    // The test pass runs first so both units are Tested when the upgrade pass starts.
    station.RunJob(kJobTestPass, kNotifyTestEnded);
    station.Settings().Set(UrlSettings(kOptionForce));
    // With the flag set, both units are sent the bootloader URL, and the flag must read 0 again
    // once the pass ends.
    station.Context().bootloaderFlag = 1;
    const std::vector<Notice> notices = station.RunJob(kJobUpgradePass, kNotifyProgress);
    // With two units the progress steps are 0 and 50, and the first unit result arrives before the
    // 0 step.
    EXPECT_THAT(PassNotices(notices),
                ElementsAre("2:Upgraded", "4:0", "2:Upgraded", "4:50", "4:200"));
    EXPECT_EQ(station.Context().bootloaderFlag.load(), 0);
    // The unit logs in with its own group credentials (the station's, given in the test).
    EXPECT_THAT(UnitRequestNames(station.LogPath(), station.UnitIp(0)),
                ::testing::Contains("upgrade force url http://127.0.0.1/tevblpack-12.bin"));
    // The old-sw unit gets the same URL without the force keyword.
    EXPECT_THAT(UnitRequestNames(station.LogPath(), station.UnitIp(1)),
                ::testing::Contains("upgrade url http://127.0.0.1/tevblpack-12.bin"));
    EXPECT_EQ(station.Entry(0)->status, kStatusUpgraded);
}

TEST(FleetUpgradePass, OptionZeroLeavesOneLeadingSpace) {
    FleetStation station({4, 1, {}});
    ASSERT_TRUE(station.Started());
    ASSERT_TRUE(station.Discover(1));
    station.SelectAll();
    station.RunJob(kJobTestPass, kNotifyTestEnded);
    PassSettings s = UrlSettings(kOptionNone);
    // Switching to TFTP while keeping kOptionNone leaves a single space where an option word would
    // go.
    s.method = kMethodTftp;
    station.Settings().Set(s);
    station.RunJob(kJobUpgradePass, kNotifyProgress);
    // The raw log entry is searched because UnitRequestNames joins "upgrade " and the value, which
    // would hide how many spaces the unit received.
    const std::vector<std::string> lines = simtest::LinesWith(station.LogPath(), {"\"upgrade\":"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"upgrade\":\" tftp 127.0.0.1 tevpack-3.18.9.bin\""),
              std::string::npos)
        << lines[0];
}

TEST(FleetAbort, DuringPhaseTwoAndWithAQueuedUpgrade) {
    FleetStation station({5, 3, {}});
    ASSERT_TRUE(station.Started());
    ASSERT_TRUE(station.Discover(3));
    station.SelectAll();
    std::vector<Notice> seen;
    // Handed straight to the upgrader rather than through RunJob, so the predicate below can abort
    // the pass midway.
    HandJobToUpgrader(station.Context(), kJobTestPass);
    // `looked` counts the seen notices already scanned, so each "4:30" is counted once even though
    // the predicate runs after every poll.
    size_t looked = 0;
    int thirties = 0;
    ASSERT_TRUE(station.Play(
        [&] {
            for (; looked < seen.size(); ++looked) {
                // The abort goes in only when the count first reaches 2; a later "4:30" would
                // raise the count past 2 and fail the check at the end.
                if (Describe(seen[looked]) == "4:30" && ++thirties == 2) {
                    HandJobToUpgrader(station.Context(), kJobAbort); // phase 2 has begun
                }
            }
            return !seen.empty() && Describe(seen.back()) == "3:200";
        },
        20000, &seen));
    // No unit saw a login and no unit result (code 2) was sent, so the abort landed before any
    // session.
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::string> names =
            UnitRequestNames(station.LogPath(), station.UnitIp(k));
        EXPECT_EQ(std::count(names.begin(), names.end(), "login"), 0) << k;
    }
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Notice& n) { return n.code == 2; }),
              0);
    // The abort bit must be cleared once the pass has acted on it.
    EXPECT_EQ(station.Context().jobFlags.load() & kJobAbort, 0);
    EXPECT_EQ(thirties, 2);

    // Abort with an upgrade queued and no pass running.
    JobFlagSet(station.Context(), kJobUpgradePass);
    station.Context().bootloaderFlag = 1;
    // With a 5 s limit, the abort alone must produce exactly one end notice and nothing else.
    const std::vector<Notice> cancelled = station.RunJob(kJobAbort, kNotifyProgress, 5000);
    EXPECT_THAT(PassNotices(cancelled), ElementsAre("4:200"));
    // The thread settles every flag, the abort bit among them, before the notice.
    for (int i = 0; i < 200 && JobFlagTest(station.Context(), kJobAbort); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(station.Context().jobFlags.load() & (kJobUpgradePass | kJobAbort), 0);
    EXPECT_EQ(station.Context().bootloaderFlag.load(), 0);
}

void MarkSecondaries(FleetStation& station, uint8_t state) {
    // Writes one secondary state into every occupied slot through the shared table's Write; the
    // lambda's 0 is its result for Write.
    station.Table().Write([state](DeviceTable& table) {
        for (int slot = 0; slot < table.count; ++slot) {
            table.slots[slot].secondaryState = state;
        }
        return 0;
    });
}

TEST(FleetSecondaries, RefreshAndUpgrade) {
    {
        FleetStation station(
            {6, 1, {"--secondaries", "2", "--group", "Station", "--password", "stationpw"}});
        ASSERT_TRUE(station.Started());
        ASSERT_TRUE(station.Discover(1));
        MarkSecondaries(station, kSecondaryPresent);
        const std::vector<Notice> notices =
            station.RunJob(kJobSecondariesRefresh, kNotifyRefreshProgress);
        ASSERT_THAT(PassNotices(notices), ElementsAre("5:Present", "7:100", "7:200"));
        // Since the pass's three notices come last, index size-3 is the "5:Present" notice, whose
        // record carries both secondaries and the Tested state.
        const DeviceEntry& record = *notices[notices.size() - 3].record;
        EXPECT_EQ(record.secondaryCount, 2);
        EXPECT_EQ(record.secondaryState, kSecondaryTested);
        const DeviceEntry* entry = station.Entry(0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->secondaryCount, 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NE(entry->secondaries[i].id, 0u);
            EXPECT_NE(entry->secondaries[i].model[0], u'\0');
            EXPECT_NE(entry->secondaries[i].name[0], u'\0');
            EXPECT_NE(entry->secondaries[i].swVersion.minor + entry->secondaries[i].swVersion.major,
                      0);
        }
        // Every request has its own login and logout: query 12 once for the unit, then query 6,
        // query 9 and config 17 for each of the two secondaries, 22 requests with discovery.
        EXPECT_THAT(UnitRequestNames(station.LogPath(), station.UnitIp(0)),
                    ElementsAre("discovery", "login", "query 12", "logout", "login", "query 6",
                                "logout", "login", "query 9", "logout", "login", "config 17",
                                "logout", "login", "query 6", "logout", "login", "query 9",
                                "logout", "login", "config 17", "logout"));

        MarkSecondaries(station, kSecondarySelected);
        PassSettings s{};
        // Only the option is set; method and URLs stay value-initialised.
        s.option = kOptionNotEqual;
        station.Settings().Set(s);
        station.Context().bootloaderFlag = 1;
        const std::vector<Notice> upgraded =
            station.RunJob(kJobSecondariesUpgrade, kNotifySecondaryProgress);
        // The secondaries upgrade reports under codes 6 and 8, and its record marks the
        // secondaries Upgraded.
        ASSERT_THAT(PassNotices(upgraded), ElementsAre("6:Present", "8:100", "8:200"));
        EXPECT_EQ(upgraded[0].record->secondaryState, kSecondaryUpgraded);
        EXPECT_THAT(UnitRequestNames(station.LogPath(), station.UnitIp(0)),
                    ::testing::Contains("secondaries 951324080101"));
        EXPECT_EQ(station.Context().bootloaderFlag.load(), 0);
    }
    {
        // Without --secondaries the unit reports none.
        FleetStation station({7, 1, {"--group", "Station", "--password", "stationpw"}});
        ASSERT_TRUE(station.Started());
        ASSERT_TRUE(station.Discover(1));
        MarkSecondaries(station, kSecondaryTested);
        const std::vector<Notice> notices =
            station.RunJob(kJobSecondariesRefresh, kNotifyRefreshProgress);
        ASSERT_THAT(PassNotices(notices), ElementsAre("5:Present", "7:100", "7:200"));
        // The refresh reports zero secondaries and moves the state from Tested back to Present.
        EXPECT_EQ(notices[notices.size() - 3].record->secondaryCount, 0);
        EXPECT_EQ(notices[notices.size() - 3].record->secondaryState, kSecondaryPresent);
    }
}

// The most sessions a unit had open at once, from the simulator's connection events.
int MostSessionsAtOnce(const std::string& logPath, const std::string& ip) {
    // Events are read in log order for this address: connected, connected, closed, connected gives
    // open counts 2, 1, 2 and returns 2.
    int open = 0, most = 0;
    for (const std::string& line :
         simtest::LinesWith(logPath, {"\"ip\":\"" + ip + "\"", "\"dir\":\"event\""})) {
        if (line.find("\"event\":\"connected\"") != std::string::npos) {
            most = std::max(most, ++open);
        } else if (line.find("\"event\":\"closed\"") != std::string::npos) {
            --open;
        }
    }
    return most;
}

// Sets the configured units at a time for the life of the object.
struct UnitsAtATime {
    // The old value is restored in the destructor, so a failing ASSERT that returns early still
    // leaves the setting as it was.
    explicit UnitsAtATime(uint8_t n) : saved(TheConfig().parallelsessions) {
        TheConfig().parallelsessions = n;
    }
    ~UnitsAtATime() { TheConfig().parallelsessions = saved; }
    uint8_t saved;
};

// A fleet with faulty units, tested and upgraded `unitsAtATime` units at a time: every
// unit gets its truthful result and reason, and no other; no unit ever has two sessions
// open at once.
void RunFaultMix(int slot, int units, uint8_t unitsAtATime) {
    // Held for the whole function, so both passes run with this many sessions in parallel.
    const UnitsAtATime workers(unitsAtATime);
    // Unit indexes follow each colon: 3 and 4 stay silent, 10 and 11 refuse login, 20 never
    // greets, 30 and 31 close after login, 40 to 44 get old-sw, 50 a bad greeting, 60 and 61
    // delay=300.
    const std::vector<std::string> faults = {
        "--fault", "silent:3,4",     "--fault", "login-refused:10,11",
        "--fault", "no-greeting:20", "--fault", "close-after-login:30,31",
        "--fault", "old-sw:40-44",   "--fault", "bad-greeting:50",
        "--fault", "delay=300:60,61"};
    FleetStation station({slot, units, faults});
    ASSERT_TRUE(station.Started());
    // Units 3 and 4 are never found, hence units-2. gtest builds the message only when the
    // assertion fails, so the list of missing units is made only then.
    ASSERT_TRUE(station.Discover(units - 2)) << [&] {
        std::string missing;
        for (int k = 0; k < units; ++k) {
            if (!station.Entry(k)) {
                missing += std::to_string(k) + " ";
            }
        }
        return missing;
    }();
    // Discovery must add no extra or duplicate entries.
    EXPECT_EQ(station.Table().Table().count, units - 2);
    station.SelectAll();
    const std::vector<Notice> tested = station.RunJob(kJobTestPass, kNotifyTestEnded, 240000);
    ASSERT_FALSE(tested.empty());
    EXPECT_EQ(Describe(tested.back()), "3:200");
    // Maps the units whose faults fail the test pass to their reason text; every other found unit,
    // old or delayed, must end Tested with an empty reason.
    const auto testFailure = [](int k) -> std::string {
        switch (k) {
        case 10:
        case 11:
            return "login refused";
        case 20:
            return "no greeting";
        case 50:
            return "bad greeting";
        default:
            return "";
        }
    };
    int results = 0;
    int lastProgress = -1;
    // Every result notice adds one, and progress values other than the end marker must never go
    // backwards.
    for (const Notice& n : tested) {
        results += n.code == kNotifyUnitResult;
        if (n.code == kNotifyProgress && n.value != kPassEnded) {
            EXPECT_GE(n.value, lastProgress);
            lastProgress = static_cast<int>(n.value);
        }
    }
    // For 100 units, 98 are found and each gets exactly one result.
    EXPECT_EQ(results, units - 2);
    for (int k = 0; k < units; ++k) {
        const DeviceEntry* entry = station.Entry(k);
        if (k == 3 || k == 4) {
            EXPECT_EQ(entry, nullptr) << k; // silent: never found
            continue;
        }
        ASSERT_NE(entry, nullptr) << k;
        const std::string failure = testFailure(k);
        EXPECT_EQ(entry->status, failure.empty() ? kStatusTested : kStatusFailedTest) << k;
        EXPECT_EQ(Narrow(FailureReasonText(entry->failureReason)), failure) << k;
    }

    // kOptionNotEqual adds "noteq " to the upgrade text for units without old-sw.
    station.Settings().Set(UrlSettings(kOptionNotEqual));
    const std::vector<Notice> upgraded = station.RunJob(kJobUpgradePass, kNotifyProgress, 240000);
    results = 0;
    lastProgress = -1;
    for (const Notice& n : upgraded) {
        results += n.code == kNotifyUnitResult;
        if (n.code == kNotifyProgress && n.value != kPassEnded) {
            EXPECT_GE(n.value, lastProgress);
            EXPECT_LE(n.value, 100);
            lastProgress = static_cast<int>(n.value);
        }
    }
    // The four failed tests (10, 11, 20, 50) are skipped: 100 units give 98 - 4 = 94 results,
    // including failures for 30 and 31.
    EXPECT_EQ(results, units - 6); // every Tested unit, once
    for (int k = 0; k < units; ++k) {
        const DeviceEntry* entry = station.Entry(k);
        if (entry == nullptr) {
            continue;
        }
        // Even at sixteen at a time, no unit's connection events ever show two sessions open
        // together.
        EXPECT_LE(MostSessionsAtOnce(station.LogPath(), station.UnitIp(k)), 1) << k;
        uint8_t expected = kStatusUpgraded;
        if (!testFailure(k).empty()) {
            expected = kStatusFailedTest;
        } else if (k == 30 || k == 31) {
            expected = kStatusFailedUpgrade;
            // The unit hangs up after the login: whether the command's send or its reply
            // meets the closed connection is up to the network.
            EXPECT_THAT(Narrow(FailureReasonText(entry->failureReason)),
                        ::testing::AnyOf("no reply", "connection lost"))
                << k;
        }
        EXPECT_EQ(entry->status, expected) << k;
        const std::vector<std::string> names =
            UnitRequestNames(station.LogPath(), station.UnitIp(k));
        // Units 40 to 44 get plain "upgrade url" and every other unit "upgrade noteq url"; the
        // text must appear once for an upgraded unit and never otherwise.
        const bool old = k >= 40 && k <= 44;
        const std::string text = std::string("upgrade ") + (old ? "" : "noteq ") +
                                 "url http://127.0.0.1/tevpack-3.18.9.bin";
        EXPECT_EQ(std::count(names.begin(), names.end(), text), expected == kStatusUpgraded ? 1 : 0)
            << k;
    }
}

TEST(FleetFaultMix, OneUnitAfterAnotherGivesTruthfulResultsAndReasons) {
    // Slot 8, 100 units, one session at a time.
    RunFaultMix(8, 100, 1);
}

TEST(FleetFaultMix, SixteenAtATimeGiveTheSameResultsAndNeverTwoSessionsToAUnit) {
    RunFaultMix(9, 200, 16);
}

// Units that never greet hold a pass of one unit at a time for 10 s each; sixteen at a
// time, an abort still ends the pass at once instead of sitting out the greetings.
TEST(FleetAbort, SixteenAtATimeGiveUpTheGreetingsOnAnAbort) {
    const UnitsAtATime workers(16);
    FleetStation station({10, 32, {"--fault", "no-greeting"}});
    ASSERT_TRUE(station.Started());
    ASSERT_TRUE(station.Discover(32));
    station.SelectAll();
    // Setting every unit to Tested lets the upgrade pass try units that could never pass a test
    // pass here.
    station.Table().Write([](DeviceTable& t) {
        for (int i = 0; i < t.count; ++i) {
            t.slots[i].status = kStatusTested; // as if they had greeted before
        }
        return 0;
    });
    station.Settings().Set(UrlSettings(kOptionNotEqual));
    std::vector<Notice> seen;
    // Handed straight to the engine so the abort can follow while sessions are still waiting.
    station.Engine().HandJob(kJobUpgradePass);
    // Once every worker waits for a greeting, the operator aborts.
    ASSERT_TRUE(station.Play(
        [&] {
            // Counts units that have had at least one connection; sixteen means every worker holds
            // a session.
            int connected = 0;
            for (int k = 0; k < 32; ++k) {
                connected += MostSessionsAtOnce(station.LogPath(), station.UnitIp(k)) > 0;
            }
            return connected >= 16;
        },
        60000, &seen));
    station.Engine().HandJob(kJobAbort);
    // The pass's end comes long before a single greeting's 10 s have passed.
    ASSERT_TRUE(station.Play(
        [&] {
            // The pass is over at a record-less kNotifyProgress notice with kPassEnded, and the 5
            // s limit is half a single greeting wait.
            return !seen.empty() && !seen.back().record && seen.back().code == kNotifyProgress &&
                   seen.back().value == kPassEnded;
        },
        5000, &seen));
    // No notice carried a record, so no unit got a result.
    for (const Notice& n : seen) {
        EXPECT_EQ(n.record, nullptr) << "no unit was upgraded or failed: it was never tried";
    }
    EXPECT_EQ(station.Context().jobFlags.load() & kJobAbort, 0);
}

} // namespace
} // namespace upgradetest
