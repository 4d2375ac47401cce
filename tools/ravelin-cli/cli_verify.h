// Verification: after the units have had time to install, what each upgraded unit reports
// now (a new search, and its installed package read again by a test pass) is compared
// with the package that was sent.
#pragma once

#include "fleet/device_table.h"
#include "package/package_contents.h"
#include "tools/ravelin-cli/cli_summary.h"
#include "upgrade/pass_settings.h"

#include <string>

namespace cli {

// The package an upgrade sent, as a unit that installed it reports it.
struct ExpectedPackage {
    bool bootloader = false;
    // The file name a unit gives it: the URL's last part or the TFTP file's base name.
    // Empty for a USB stick, whose file the station never sees: then any name a unit
    // takes from a stick will do.
    std::string name;
    // The package's own versions (firmware only): from the served file's note, from the
    // package test of this run, or the configured ones (items 14 to 16).
    PackageVersion kernel{}, fileSystem{}, patch{};
    std::string versionsFrom; // where they came from, for the progress line
};

// The name part of the expectation, from the pass's settings.
std::string ExpectedPackageName(const PassSettings& settings, bool bootloader);

struct VerifyOutcome {
    Verification verdict = Verification::NotAsked;
    std::string reason; // for Not Verified: "not found after the upgrade", ...
};

// `before` is what the unit reported before the upgrade; `now` what it reports after it
// (null when it did not answer the new search).
VerifyOutcome VerifyUnit(const DeviceEntry& before, const DeviceEntry* now,
                         const ExpectedPackage& expected);

} // namespace cli
