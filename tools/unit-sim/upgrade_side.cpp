// What a unit does with an upgrade it accepted: it fetches the package, checks it, installs
// it some time later and restarts. Fetching and checking run on the package workers; the
// outcome comes back to the loop, which logs each step and schedules the install.
#include "tools/unit-sim/simulator.h"

#include <cctype>

namespace unitsim {
namespace {

// A host name or dotted address, nothing that could change what the URL means.
bool PlainHost(const std::string& host) {
    // An empty name is refused. Only letters, digits, dots and hyphens pass, so the server cannot
    // bring ':', '/', '@' or other URL syntax into the tftp URL built from it.
    if (host.empty()) {
        return false;
    }
    for (char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

// The first "X.Y.Z" in a file name, when it has one.
bool VersionInName(const std::string& name, Version& version) {
    // A digit starts a candidate only when the character before it is not a digit, so "v10.2.3" is
    // tried from "10", never from "0".
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9')) {
            continue;
        }
        size_t end = i;
        int dots = 0;
        while (end < name.size() &&
               ((name[end] >= '0' && name[end] <= '9') || (name[end] == '.' && dots < 2))) {
            if (name[end] == '.') {
                ++dots;
            }
            ++end;
        }
        // A candidate needs exactly two dots and must not end on one. For "pkg-1.2.3.zip" the scan
        // stops at the third dot and yields 1.2.3. "1.2." is skipped, and the search goes on at
        // the next digit that follows a non-digit.
        if (dots == 2 && name[end - 1] != '.' && ParseVersion(name.substr(i, end - i), version)) {
            return true;
        }
    }
    return false;
}

Version NextBuild(Version v) {
    // The build number rolls over into minor: 1.2.255 becomes 1.3.0.
    if (v.build < 255) {
        ++v.build;
    } else {
        v.build = 0;
        ++v.minor;
    }
    return v;
}

Version FromPackage(const PackageVersion& v) {
    return Version{v[0], v[1], v[2]};
}

bool Carried(const PackageVersion& v) {
    // A version of all zeros counts as an image the package does not carry.
    return v[0] != 0 || v[1] != 0 || v[2] != 0;
}

} // namespace

bool Simulator::Rebooting(const Unit& unit) const {
    // A deadline of 0 means the unit has not restarted. Otherwise it is rebooting until the
    // deadline passes.
    return unit.rebootUntilMs != 0 && NowMs() < unit.rebootUntilMs;
}

void Simulator::StartUpgrade(uint32_t index, const UpgradeCommand& command) {
    Unit& unit = fleet_[index];
    // Bumping installGeneration voids any install already scheduled for this unit, because Install
    // compares the generation it captured with the current one. This happens even when the upgrade
    // is refused below.
    PendingUpgrade pending{index, ++unit.installGeneration, command, {}, false};
    PackageJob job;
    job.ticket = nextTicket_++;
    job.unit = index;
    std::string refusal;
    // For usb the file name is known only once the worker has looked at the drive, and it comes
    // back as outcome.usbFile. For tftp the server is checked and the file is percent-encoded into
    // the URL. A url is passed on as given.
    if (command.method == "usb") {
        job.usbRoot = options_.usbRoot;
        if (job.usbRoot.empty()) {
            refusal = "no USB drive";
        }
    } else if (command.method == "tftp") {
        pending.packageName = PackageBaseName(command.file);
        if (!PlainHost(command.server)) {
            refusal = "bad TFTP server " + command.server;
        }
        job.url = "tftp://" + command.server + ":" + std::to_string(options_.tftpPort) + "/" +
                  PercentEncode(command.file, "/");
    } else {
        pending.packageName = PackageNameOfUrl(command.file);
        job.url = command.file;
    }
    pending.bootloader = IsBootloaderPackageName(pending.packageName);
    job.bootloader = pending.bootloader;
    if (!refusal.empty()) {
        JsonLine line = LogBase(unit, "event", "fetch", "");
        line.Add("event", "fetch failed").Add("reason", refusal);
        log_.Write(line);
        return;
    }
    // The ticket is the only link from the worker's outcome back to this pending record.
    pendingUpgrades_.emplace(job.ticket, pending);
    packages_.Submit(std::move(job));
}

void Simulator::TakePackageOutcomes() {
    for (PackageOutcome& outcome : packages_.TakeDone()) {
        auto it = pendingUpgrades_.find(outcome.ticket);
        // An outcome whose ticket is no longer pending is dropped.
        if (it == pendingUpgrades_.end()) {
            continue;
        }
        // The record is copied because erasing the entry ends its lifetime.
        const PendingUpgrade pending = it->second;
        pendingUpgrades_.erase(it);
        Unit& unit = fleet_[pending.unit];
        JsonLine line = LogBase(unit, "event", "fetch", "");
        if (!outcome.fetched) {
            line.Add("event", "fetch failed").Add("reason", outcome.fetchError);
            log_.Write(line);
            continue;
        }
        Installing package;
        package.packageName =
            pending.command.method == "usb" ? outcome.usbFile : pending.packageName;
        package.bootloader = outcome.bootloader;
        package.contents = outcome.check.contents;
        line.Add("event", "fetched")
            .AddNarrow("package", package.packageName)
            .Add("bytes", static_cast<int64_t>(outcome.bytes));
        log_.Write(line);
        // A package that fails its check is logged and never installed.
        if (!outcome.check.passed) {
            JsonLine rejected = LogBase(unit, "event", "check", "");
            rejected.Add("event", "package rejected")
                .AddNarrow("package", package.packageName)
                .Add("reason", outcome.check.reason);
            log_.Write(rejected);
            continue;
        }
        // With testonly the upgrade stops after a passed check, and nothing is scheduled.
        if (pending.command.testOnly) {
            JsonLine checked = LogBase(unit, "event", "check", "");
            checked.Add("event", "package checked")
                .AddNarrow("package", package.packageName)
                .AddBool("testOnly", true);
            log_.Write(checked);
            continue;
        }
        const uint32_t index = pending.unit;
        const uint64_t generation = pending.generation;
        // The install runs installAfterMs later with index, generation and a copy of the package
        // captured by value. If a newer upgrade starts meanwhile, the install does nothing.
        After(options_.installAfterMs,
              [this, index, generation, package] { Install(index, generation, package); });
    }
}

void Simulator::Install(uint32_t index, uint64_t generation, const Installing& package) {
    Unit& unit = fleet_[index];
    if (generation != unit.installGeneration) {
        return; // a later upgrade took its place
    }
    JsonLine line = LogBase(unit, "event", "install", "");
    line.Add("event", "installed").AddNarrow("package", package.packageName);
    // A bootloader package changes only the bootloader revision and file name. The software
    // versions stay as they were.
    if (package.bootloader) {
        unit.bootloaderRev += 1;
        unit.package.bootloaderRev = unit.bootloaderRev;
        unit.package.bootloaderFilename = package.packageName;
        line.Add("bootloaderRev", unit.bootloaderRev);
    } else {
        const PackageContents& c = package.contents;
        Version next;
        // The new software version is the first X.Y.Z in the package name, such as 2.4.1 from
        // "fw_2.4.1.pkg". Without one, the build number is stepped: "latest.pkg" on 2.4.255 gives
        // 2.5.0.
        if (!VersionInName(package.packageName, next)) {
            next = NextBuild(unit.sw);
        }
        unit.sw = next;
        unit.package.filename = package.packageName;
        // The package record takes every version the package reports, zeros included. The running
        // images change only where the package carries one.
        unit.package.kernel = FromPackage(c.Kernel());
        unit.package.filesys = FromPackage(c.FileSystem());
        unit.package.patch = FromPackage(c.Patch());
        // The images the package carries are what the unit runs from now on.
        if (Carried(c.Kernel())) {
            unit.kernel = unit.package.kernel;
        }
        if (Carried(c.FileSystem())) {
            unit.filesys = unit.package.filesys;
        }
        if (Carried(c.Patch())) {
            unit.patch = unit.package.patch;
        }
        line.Add("sw", VersionText(unit.sw))
            .Add("kernel", VersionText(unit.package.kernel))
            .Add("filesys", VersionText(unit.package.filesys))
            .Add("patch", VersionText(unit.package.patch));
    }
    log_.Write(line);
    Reboot(unit);
}

void Simulator::Reboot(Unit& unit) {
    // A restart time of zero or less turns restarting off. No deadline is set, sessions stay open
    // and nothing is logged.
    if (options_.rebootMs <= 0) {
        return;
    }
    unit.rebootUntilMs = NowMs() + static_cast<uint64_t>(options_.rebootMs);
    // The ids are gathered first and closed after the walk, so closing sessions does not interfere
    // with iterating over sessions_.
    std::vector<uint64_t> open;
    for (const auto& [id, session] : sessions_) {
        if (session.unit == unit.index) {
            open.push_back(id);
        }
    }
    for (uint64_t id : open) {
        CloseSession(id);
    }
    JsonLine line = LogBase(unit, "event", "install", "");
    line.Add("event", "restarting").Add("forMs", options_.rebootMs);
    log_.Write(line);
}

// There is nothing to fetch: a primary hands its secondaries the software it runs.
void Simulator::InstallSecondaries(uint32_t index) {
    Unit& unit = fleet_[index];
    // Every secondary takes all four of the primary's versions. With no secondaries, only the log
    // line is written.
    for (Secondary& s : unit.secondaries) {
        s.sw = unit.sw;
        s.kernel = unit.kernel;
        s.filesys = unit.filesys;
        s.patch = unit.patch;
    }
    JsonLine line = LogBase(unit, "event", "install", "");
    line.Add("event", "secondaries installed").Add("sw", VersionText(unit.sw));
    log_.Write(line);
}

} // namespace unitsim
