/*
 * Drives one headless run from command line to exit code. PrepareRun checks the range, loads the
 * settings and starts any served package. An optional package check follows, then a search, the
 * selection marks, the passes, an optional verification, the device list and the summary. The
 * Station's device table is the shared state: MarkSelection and the passes write it, and `listed`,
 * a copy of it, is what verification updates and the list prints. g_interrupted is polled between
 * and inside steps, so an interrupted run still prints what it has and ends with kExitUnitsFailed.
 */
#include "tools/ravelin-cli/cli_run.h"

#include "app/search_range.h"
#include "config/config_items.h"
#include "package/test_package.h"
#include "platform/fixed_text.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"
#include "request/thread_context.h"
#include "tools/ravelin-cli/cli_options.h"
#include "tools/ravelin-cli/cli_output.h"
#include "tools/ravelin-cli/cli_package.h"
#include "tools/ravelin-cli/cli_progress.h"
#include "tools/ravelin-cli/cli_selection.h"
#include "tools/ravelin-cli/cli_serve.h"
#include "tools/ravelin-cli/cli_settings.h"
#include "tools/ravelin-cli/cli_station.h"
#include "tools/ravelin-cli/cli_summary.h"
#include "tools/ravelin-cli/cli_verify.h"
#include "upgrade/pass_settings.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace cli {
namespace {

// Set by the signal handler and read by every step; atomic so the handler's store is seen by the
// pass loops and the collect predicates. Nothing in this file ever clears it.
std::atomic<bool> g_interrupted{false};

// Installed for SIGINT and SIGTERM by RunCli. It only stores the flag, and the running step
// notices it and stops.
extern "C" void OnInterrupt(int) {
    g_interrupted.store(true);
}

// Prints the error and the usage line to stderr and returns kExitUsage, so a caller can return the
// result directly as the exit code.
int Refuse(const std::string& error) {
    std::fprintf(stderr, "ravelin-cli: %s\n%s\n", error.c_str(), UsageLine());
    return kExitUsage;
}

// Wall time of the run's steps, printed with --timings.
class StepTimer {
  public:
    // With `on` false, Start still records the time but Stop prints nothing, so callers need no
    // --timings checks of their own.
    explicit StepTimer(bool on) : on_(on) {}
    // Each Start overwrites start_, so one StepTimer can time several steps in turn, as RunCli's
    // shared timer does.
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop(const char* step) {
        if (on_) {
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
            std::fprintf(stderr, "timing: %s %.3f s\n", step, took.count());
        }
    }

  private:
    bool on_;
    std::chrono::steady_clock::time_point start_;
};

// Collects replies until every address of the range has answered (or the table is full),
// or the wait is over. A broadcast waits the whole time.
void CollectReplies(Station& station, const CliOptions& o, const SearchRangeCheck& range,
                    int maxList) {
    const int expected = o.range ? static_cast<int>(std::min<uint32_t>(
                                       range.end - range.start + 1, static_cast<uint32_t>(maxList)))
                                 : -1;
    // Collect stops as soon as the predicate returns true; otherwise it runs for o.waitSeconds.
    station.Collect(o.waitSeconds, [&](const DeviceTable& table) {
        return g_interrupted.load() || (expected > 0 && table.count >= expected) ||
               table.count >= maxList;
    });
}

// Once interrupted, the pass is skipped entirely, so the later steps of RunPasses and
// VerifyUpgrades do nothing. Otherwise the job is timed and bracketed by progress Begin and End.
void RunPass(Station& station, ProgressReporter& progress, uint8_t bit, const char* stage,
             StepTimer& timer) {
    if (g_interrupted.load()) {
        return;
    }
    timer.Start();
    progress.Begin(stage);
    // The job receives g_interrupted so it can stop mid-pass, and its percent updates go straight
    // to the reporter.
    station.RunJob(
        bit, [&](int percent) { progress.Percent(percent); }, &g_interrupted);
    progress.End();
    timer.Stop(stage);
}

// How long the run waits, at most, for the upgraded units to fetch a served package.
constexpr double kServeWaitSeconds = 300;

// What the upgrade sent, and the versions it carries: from the served file's note, from
// this run's package test, or the configured ones.
ExpectedPackage Expectation(const PassSettings& settings, bool bootloader,
                            const ServedPackage& served, const PackageFindings* tested) {
    // Version sources are tried in this order: the served archive's note, then this run's package
    // test if it had no error and a nonzero revision, else the configured upgrade versions. The
    // configuration branch returns early because it fills the three triples directly, not through
    // PackageContents.
    ExpectedPackage expected;
    expected.bootloader = bootloader;
    expected.name = ExpectedPackageName(settings, bootloader);
    PackageContents contents;
    // Contents is empty when nothing is served or the build cannot read archives; the next source
    // is then tried.
    if (auto fromNote = served.Contents(bootloader)) {
        contents = *fromNote;
        expected.versionsFrom = "the served package's note";
    } else if (tested != nullptr && tested->error.empty() && tested->revision != 0) {
        contents.revision = tested->revision;
        contents.contentsMask = tested->contentsMask;
        expected.versionsFrom = "the package test";
    } else {
        // Each configured version is three bytes, copied element by element into the expected
        // triple.
        const ConfigValues& c = TheConfig();
        expected.kernel = {c.upgkernversion[0], c.upgkernversion[1], c.upgkernversion[2]};
        expected.fileSystem = {c.upgfsysversion[0], c.upgfsysversion[1], c.upgfsysversion[2]};
        expected.patch = {c.upgpatchversion[0], c.upgpatchversion[1], c.upgpatchversion[2]};
        expected.versionsFrom = "the configuration";
        return expected;
    }
    expected.kernel = contents.Kernel();
    expected.fileSystem = contents.FileSystem();
    expected.patch = contents.Patch();
    return expected;
}

// The verification: a wait for the installs, a new search, a test pass over the upgraded
// units (which reads their installed package again), and the comparison of each with the
// package sent. `listed` is the list as the run left it; each upgraded unit's row then
// shows what the unit runs now, with the status the run gave it.
void VerifyUpgrades(Station& station, const CliOptions& o, const std::vector<int>& selected,
                    const ExpectedPackage& expected, ProgressReporter& progress, StepTimer& timer,
                    std::vector<DeviceEntry>& listed, std::vector<VerifyOutcome>& results,
                    bool& searchFailed) {
    // Only selected slots that the upgrade pass left as upgraded are verified. With none, nothing
    // happens, not even the install wait.
    std::vector<int> upgraded;
    for (int slot : selected) {
        if (listed[static_cast<size_t>(slot)].status == kStatusUpgraded) {
            upgraded.push_back(slot);
        }
    }
    if (upgraded.empty()) {
        return;
    }
    // A separate timer, so the whole verification is reported apart from its inner test pass,
    // which uses the shared timer.
    StepTimer verifyTimer(o.timings);
    verifyTimer.Start();
    char wait[96];
    std::snprintf(wait, sizeof wait, "verify: waiting %g s for the units to install",
                  o.verifyAfterSeconds);
    progress.Note(wait);
    progress.Note("verify: package versions from " + expected.versionsFrom);
    // The install wait is a Collect whose predicate reacts only to an interrupt, so it lasts the
    // full verifyAfterSeconds unless interrupted.
    station.Collect(o.verifyAfterSeconds, [](const DeviceTable&) { return g_interrupted.load(); });
    // The new search repeats the first one's range or broadcast. A failure is passed back through
    // searchFailed, and RunCli then exits with kExitStation.
    if (!station.Search(o.range ? &o.rangeStart : nullptr, o.range ? &o.rangeEnd : nullptr)) {
        searchFailed = true;
        return;
    }
    // Waits until every upgraded unit's MAC is back in the new table, or until waitSeconds pass. A
    // unit that never reappears gets a null entry below.
    station.Collect(o.waitSeconds, [&](const DeviceTable& now) {
        if (g_interrupted.load()) {
            return true;
        }
        for (int slot : upgraded) {
            if (FindEntryByMac(now, listed[static_cast<size_t>(slot)].macAddress) == kNoSlot) {
                return false;
            }
        }
        return true;
    });
    // Re-marks the new table: every row is shown and only the upgraded units, found by MAC rather
    // than by their old slot, are selected. The verify test pass therefore reaches just them.
    station.Write([&](DeviceTable& now) {
        for (int slot = 0; slot < now.count; ++slot) {
            now.slots[slot].selection = kShown;
        }
        for (int slot : upgraded) {
            const int at = FindEntryByMac(now, listed[static_cast<size_t>(slot)].macAddress);
            if (at != kNoSlot) {
                now.slots[at].selection = kShownSelected;
            }
        }
        return 0;
    });
    // Skipped after an interrupt; VerifyUnit still runs below, on the table the new search left.
    RunPass(station, progress, kJobTestPass, "verify test", timer);
    for (int slot : upgraded) {
        DeviceEntry& before = listed[static_cast<size_t>(slot)];
        const int at = FindEntryByMac(station.Table(), before.macAddress);
        const DeviceEntry* now = at == kNoSlot ? nullptr : &station.Table().slots[at];
        // VerifyUnit judges the pre-verify row and the fresh one against the expected package; the
        // fresh one is null when the unit did not reappear.
        results[static_cast<size_t>(slot)] = VerifyUnit(before, now, expected);
        if (now) {
            // The listed row takes the fresh data but keeps the status, selection and secondary
            // state this run gave it. The list and Conclude therefore still judge the run's own
            // outcome.
            DeviceEntry shown = *now;
            if (now->status != kStatusTested) {
                // The package fields are known only when the new test reached the unit.
                std::memcpy(shown.packFilename, before.packFilename, sizeof shown.packFilename);
                std::memcpy(shown.blPackFilename, before.blPackFilename,
                            sizeof shown.blPackFilename);
                shown.packKernelVersion = before.packKernelVersion;
                shown.packFilesysVersion = before.packFilesysVersion;
                shown.packPatchVersion = before.packPatchVersion;
                shown.blPackRev = before.blPackRev;
                shown.map = before.map;
            }
            shown.status = before.status;
            shown.selection = before.selection;
            shown.secondaryState = before.secondaryState;
            before = shown;
        }
    }
    verifyTimer.Stop("verify");
}

// The checks and set-up before the station starts: the range, the served package, the
// settings (pointing the units at the station's own server when it serves), the package
// location. An exit code, or -1 to go on.
int PrepareRun(const CliOptions& o, SearchRangeCheck& range, ServedPackage& served,
               const std::u16string& programDirectory, PassSettings& settings) {
    // Returns -1 to go on, or an exit code that RunCli returns as is. The range and the served
    // file are checked before the settings load. The served URL is written into the configuration
    // after LoadRunSettings, so it overrides the stored one before PassSettings are taken from the
    // configuration.
    if (o.range) {
        range = CheckSearchRange(o.rangeStart, o.rangeEnd);
        if (!range.accepted) {
            // The refusal reads "caption: message" when the range check gave a caption, otherwise
            // just the message.
            return Refuse(
                (range.caption.empty() ? "" : platform::Utf16ToUtf8Lossy(range.caption) + ": ") +
                platform::Utf16ToUtf8Lossy(range.message));
        }
    }
    std::string error;
    if (!o.serveFile.empty() && !served.Load(o.serveFile, error)) {
        return Refuse(error);
    }
    // A settings failure stops only runs that search or serve; a run that only checks a package
    // goes on.
    const bool stationUsable = LoadRunSettings(o.configPath, programDirectory, o.settings, error);
    if (!stationUsable && (o.Searches() || !o.serveFile.empty())) {
        std::fprintf(stderr, "ravelin-cli: %s\n", error.c_str());
        return kExitStation;
    }
    if (!o.serveFile.empty()) {
        const uint8_t* ip = TheConfig().mgripaddr;
        const std::string stationIp = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." +
                                      std::to_string(ip[2]) + "." + std::to_string(ip[3]);
        if (!served.Start(stationIp, o.servePort, o.serveLimit, o.timings, error)) {
            std::fprintf(stderr, "ravelin-cli: %s\n", error.c_str());
            return kExitStation;
        }
        // The units (and a package test of this run) fetch the served file, unless a URL
        // was given for it: a name the units know the station by, say.
        const bool urlGiven =
            o.bootloader ? o.settings.blUrl.has_value() : o.settings.url.has_value();
        if (!urlGiven) {
            ConfigValues& c = TheConfig();
            // Keeps only the test-only bit of the method and sets the URL method. Both the
            // firmware and the bootloader URLs are then pointed at the served file.
            c.upgmethod = static_cast<uint8_t>((c.upgmethod & kMethodTestOnly) | kMethodUrl);
            CopyText(served.Url(), c.upgradeurl);
            CopyText(served.Url(), c.upgradeblurl);
        }
    }
    settings = PassSettingsFromConfig(TheConfig());
    // Only an upgrade needs a package location; a non-empty result is the refusal text.
    if (o.upgrade) {
        const std::u16string missing = MissingPackageLocation(settings, o.bootloader);
        if (!missing.empty()) {
            return Refuse(platform::Utf16ToUtf8Lossy(missing));
        }
    }
    return -1;
}

// Test, upgrade (with the wait for a served package's downloads) and secondaries, as the
// run asks. Returns the refusal of a secondaries upgrade, if there was one.
std::string RunPasses(Station& station, const CliOptions& o, const std::vector<int>& selected,
                      ServedPackage& served, ProgressReporter& progress, StepTimer& timer) {
    // Passes run in the order test, upgrade, secondaries, and each RunPass does nothing after an
    // interrupt. The bootloader flag in the shared thread context is stored before each upgrading
    // job.
    ThreadContext& context = TheThreadContext();
    if (o.test) {
        RunPass(station, progress, kJobTestPass, "test pass", timer);
    }
    if (o.upgrade) {
        context.bootloaderFlag.store(o.bootloader ? 1 : 0);
        RunPass(station, progress, kJobUpgradePass, "upgrade pass", timer);
        // Counts the selected units that the upgrade pass marked upgraded. That is how many
        // completed downloads the served-package wait expects, for at most kServeWaitSeconds.
        int upgradedNow = 0;
        for (int slot : selected) {
            upgradedNow += station.Table().slots[slot].status == kStatusUpgraded ? 1 : 0;
        }
        if (served.Active()) {
            timer.Start();
            served.WaitForDownloads(upgradedNow, kServeWaitSeconds, g_interrupted, progress);
            timer.Stop("serve wait");
        }
    }
    std::string refusal;
    if (!o.secondaries || g_interrupted.load()) {
        return refusal;
    }
    // ListPrimaries rewrites every entry's secondary state under the station's write access. An
    // empty result ends the secondaries step with a note, not a refusal.
    const std::vector<int> primaries =
        station.Write([](DeviceTable& table) { return ListPrimaries(table); });
    if (primaries.empty()) {
        progress.Note("secondaries: no primary qualifies");
        return refusal;
    }
    // QueueSecondaries queues only primaries whose secondaries this refresh pass left in the
    // tested state.
    RunPass(station, progress, kJobSecondariesRefresh, "secondaries", timer);
    refusal =
        station.Write([&](DeviceTable& table) { return QueueSecondaries(table, o.bootloader); });
    // After a refusal nothing is queued and the secondaries upgrade is skipped. The refusal is
    // returned so that Conclude can weigh it.
    if (!refusal.empty()) {
        std::fprintf(stderr, "ravelin-cli: %s\n", refusal.c_str());
    } else {
        context.bootloaderFlag.store(o.bootloader ? 1 : 0);
        RunPass(station, progress, kJobSecondariesUpgrade, "secondaries upgrade", timer);
    }
    return refusal;
}

// The run's own columns after the device list's: the verification and its reason, the
// secondaries' state.
std::vector<ExtraColumn> RunColumns(const CliOptions& o, const std::vector<DeviceEntry>& listed,
                                    const std::vector<VerifyOutcome>& verification) {
    // Each column has one cell per listed row, in list order, so its cells line up with
    // PrintDeviceList's rows.
    std::vector<ExtraColumn> extras;
    if (o.verify) {
        ExtraColumn column{"Verification", {}};
        ExtraColumn reasons{"Verification Reason", {}};
        for (const VerifyOutcome& v : verification) {
            // Any verdict other than Verified or NotVerified gives an empty cell.
            column.cells.push_back(v.verdict == Verification::Verified      ? "Verified"
                                   : v.verdict == Verification::NotVerified ? "Not Verified"
                                                                            : "");
            reasons.cells.push_back(v.reason);
        }
        extras.push_back(column);
        extras.push_back(reasons);
    }
    if (o.secondaries) {
        ExtraColumn column{"Secondary Status", {}};
        for (const DeviceEntry& e : listed) {
            // Rows whose secondary state is invalid, meaning not a listed primary, stay blank.
            column.cells.push_back(
                e.secondaryState == kSecondaryInvalid
                    ? std::string()
                    : platform::Utf16ToUtf8Lossy(SecondaryStateText(e.secondaryState)));
        }
        extras.push_back(column);
    }
    return extras;
}

// The summary line and the exit code, judged on the selected units (and those that did
// not answer the search).
int Conclude(const CliOptions& o, const std::vector<int>& selected, size_t missing,
             const std::vector<DeviceEntry>& listed, const std::vector<VerifyOutcome>& verification,
             const std::string& refusal, const ServedPackage& served, ProgressReporter& progress) {
    // The outcomes are each selected row's status, secondary state and verdict. One invalid
    // placeholder is added per requested MAC that did not answer, so a missing unit counts against
    // the run.
    std::vector<UnitOutcome> outcomes;
    for (int slot : selected) {
        const DeviceEntry& e = listed[static_cast<size_t>(slot)];
        outcomes.push_back(
            {e.status, e.secondaryState, verification[static_cast<size_t>(slot)].verdict});
    }
    for (size_t i = 0; i < missing; ++i) {
        outcomes.push_back({kStatusInvalid, kSecondaryInvalid, Verification::NotAsked});
    }
    const RunGoal goal{o.test, o.upgrade, o.secondaries, o.verify};
    // JudgeRun also receives the list size and any secondaries refusal; its line and exit code may
    // be adjusted below.
    Verdict verdict = JudgeRun(goal, static_cast<int>(listed.size()), outcomes, refusal);
    // An interrupt forces kExitUnitsFailed, whatever JudgeRun concluded.
    if (g_interrupted.load()) {
        verdict.line += ", interrupted";
        verdict.exitCode = kExitUnitsFailed;
    }
    // Reaching this point with --check-package means the package passed, since a failed check
    // returns earlier in RunCli.
    if (o.checkPackage) {
        verdict.line = "package passed, " + verdict.line;
    }
    if (served.Active()) {
        progress.Note(served.Summary());
    }
    std::fprintf(stderr, "%s\n", verdict.line.c_str());
    return verdict.exitCode;
}

} // namespace

// Exit codes: kExitUsage for a bad command line or a refusal. kExitStation when the settings, the
// server, the station start or a search fail. kExitUnitsFailed for a failed package check.
// Otherwise, the run's verdict.
int RunCli(const std::vector<std::string>& arguments) {
    const ParseResult parsed = ParseCommandLine(arguments);
    if (!parsed.ok) {
        return Refuse(parsed.error);
    }
    const CliOptions& o = parsed.options;
    if (o.help) {
        std::fputs(HelpText(), stdout);
        return kExitDone;
    }
    // The outside programs lie next to this program, whatever settings file is read.
    const std::u16string programDirectory = platform::ProgramDirectory();
    SearchRangeCheck range;
    ServedPackage served;
    PassSettings settings{};
    // A non-negative result is an exit code; -1 means the run is prepared.
    if (const int refused = PrepareRun(o, range, served, programDirectory, settings);
        refused >= 0) {
        return refused;
    }
    // The handlers are installed only after preparation succeeds, so an interrupt before then ends
    // the process with the default action.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // Progress output adapts to whether stderr is a terminal.
    ProgressReporter progress(stderr, isatty(STDERR_FILENO) != 0);
    StepTimer timer(o.timings);

    PackageFindings tested;
    // The package is tested before the station starts. A failed test, or a run that asks for no
    // search, stops here with only the package verdict.
    if (o.checkPackage) {
        timer.Start();
        const bool passed =
            CheckPackages(o.bootloader, programDirectory, o.usbRoot, std::cout, &tested);
        std::cout.flush();
        timer.Stop("check-package");
        if (!passed || !o.Searches()) {
            std::fprintf(stderr, "%s\n", passed ? "package passed" : "package failed");
            return passed ? kExitDone : kExitUnitsFailed;
        }
    }

    // The thread context is reset and refilled from the configuration loaded in PrepareRun before
    // the station starts. The range flag is set for a range search.
    ThreadContext& context = TheThreadContext();
    ResetThreadContext(context);
    FillThreadContext(context, o.range);
    const int maxList = MaxListSize();
    Station station;
    std::string error;
    if (!station.Start(maxList, error)) {
        std::fprintf(stderr, "ravelin-cli: %s\n", error.c_str());
        return kExitStation;
    }

    timer.Start();
    // A broadcast search without a range; with a range, its start and end addresses are passed.
    if (!station.Search(o.range ? &o.rangeStart : nullptr, o.range ? &o.rangeEnd : nullptr)) {
        std::fprintf(stderr, "ravelin-cli: Failed BroadcastQryDiscover\n");
        return kExitStation;
    }
    CollectReplies(station, o, range, maxList);
    timer.Stop("search");
    progress.Note("search: " + std::to_string(station.Table().count) + " units");

    std::vector<std::string> missing;
    // MarkSelection runs under the station's write access and marks every row. `missing` collects
    // the requested MACs absent from the table; each is reported here and later counted as failed.
    const std::vector<int> selected =
        station.Write([&](DeviceTable& table) { return MarkSelection(table, o, &missing); });
    for (const std::string& mac : missing) {
        std::fprintf(stderr, "ravelin-cli: %s did not answer the search\n", mac.c_str());
    }
    // The passes take their settings from the station, so these are set before RunPasses.
    station.Settings().Set(settings);
    const std::string refusal = RunPasses(station, o, selected, served, progress, timer);

    // What the list shows: the table as the run left it.
    const DeviceTable& table = station.Table();
    // A copy of the table as the passes left it. Verification searches again and changes the
    // station's table, so the list is printed from this copy.
    std::vector<DeviceEntry> listed(table.slots, table.slots + table.count);
    std::vector<VerifyOutcome> verification(listed.size());
    // Verification is skipped after an interrupt, leaving `verification` as constructed.
    if (o.verify && !g_interrupted.load()) {
        const ExpectedPackage expected =
            Expectation(settings, o.bootloader, served, o.checkPackage ? &tested : nullptr);
        bool searchFailed = false;
        VerifyUpgrades(station, o, selected, expected, progress, timer, listed, verification,
                       searchFailed);
        if (searchFailed) {
            std::fprintf(stderr, "ravelin-cli: Failed BroadcastQryDiscover\n");
            return kExitStation;
        }
    }
    PrintDeviceList(std::cout, o.format, listed, RunColumns(o, listed, verification));
    std::cout.flush();
    return Conclude(o, selected, missing.size(), listed, verification, refusal, served, progress);
}

} // namespace cli
