/*
 * Decides whether an upgraded unit now reports the package that was sent. ExpectedPackageName
 * derives the expected file name from the pass settings: the TFTP file's base name or the URL's
 * last part, for firmware or for the bootloader. VerifyUnit checks its conditions in order: the
 * unit answered, it is in tested status, and the name it reports matches. When no name is
 * expected, any USB package name is accepted, unless both the name and the versions are unchanged.
 * For firmware, all three versions must also equal the expected ones. UTF-16 fields are narrowed
 * to ASCII before comparison, and any character from 0x80 up becomes '?'.
 */
#include "tools/ravelin-cli/cli_verify.h"

#include <cstdio>

namespace cli {
namespace {

// Stops at the first zero or at the field's full length, so a field filled to capacity without a
// terminator is still read within bounds.
template <size_t N> std::string Narrow(const char16_t (&text)[N]) {
    std::string out;
    for (size_t i = 0; i < N && text[i] != 0; ++i) {
        out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    }
    return out;
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

// Uses the same bound as Narrow and keeps the characters as UTF-16, so the chosen field can go
// through the string overload.
template <size_t N> std::u16string Field(const char16_t (&text)[N]) {
    std::u16string out;
    for (size_t i = 0; i < N && text[i] != 0; ++i) {
        out.push_back(text[i]);
    }
    return out;
}

std::string Text(const PackageVersion& v) {
    char text[16];
    // snprintf truncates to the 16-byte buffer rather than writing past it.
    std::snprintf(text, sizeof text, "%u.%u.%u", v[0], v[1], v[2]);
    return text;
}

PackageVersion Of(const VersionTriple& v) {
    return {v.major, v.minor, v.build};
}

// One version when the three agree, else kernel/file system/patch.
std::string Versions(const PackageVersion& k, const PackageVersion& f, const PackageVersion& p) {
    // When all three versions are 4.19.0 this gives "4.19.0"; when they differ it gives something
    // like "4.19.0/1.7.2/0.0.5".
    return k == f && f == p ? Text(k) : Text(k) + "/" + Text(f) + "/" + Text(p);
}

} // namespace

std::string ExpectedPackageName(const PassSettings& settings, bool bootloader) {
    // A test-only pass expects the firmware file name even when the bootloader is asked for.
    const bool testOnly = (settings.method & kMethodTestOnly) != 0;
    const bool forBootloader = bootloader && !testOnly;
    // The low seven bits choose the method. Methods other than TFTP and URL give an empty name,
    // which VerifyUnit treats as "any package name from a USB drive".
    switch (settings.method & 0x7F) {
    case kMethodTftp:
        return PackageBaseName(
            Narrow(forBootloader ? Field(settings.bootloaderFile) : Field(settings.file)));
    case kMethodUrl:
        return PackageNameOfUrl(
            Narrow(forBootloader ? Field(settings.bootloaderUrl) : Field(settings.url)));
    default:
        return {};
    }
}

VerifyOutcome VerifyUnit(const DeviceEntry& before, const DeviceEntry* now,
                         const ExpectedPackage& expected) {
    VerifyOutcome outcome{Verification::NotVerified, {}};
    if (now == nullptr) {
        outcome.reason = "not found after the upgrade";
        return outcome;
    }
    // A unit that is not in tested status after the upgrade has not had its package read again, so
    // nothing can be compared.
    if (now->status != kStatusTested) {
        outcome.reason = "no session after the upgrade";
        return outcome;
    }
    const std::string reported =
        expected.bootloader ? Narrow(now->blPackFilename) : Narrow(now->packFilename);
    const std::string earlier =
        expected.bootloader ? Narrow(before.blPackFilename) : Narrow(before.packFilename);
    const bool nameMatches = expected.name.empty() ? IsUsbPackageName(reported, expected.bootloader)
                                                   : reported == expected.name;
    if (!nameMatches) {
        // A bootloader name of "unknown" counts as no package at all.
        if (reported.empty() || (expected.bootloader && reported == "unknown")) {
            outcome.reason = "reports no package";
        } else if (reported == earlier) {
            outcome.reason = "still reports " + reported;
        } else {
            outcome.reason =
                "reports " + reported + ", expected " +
                (expected.name.empty() ? "a package from the USB drive" : expected.name);
        }
        return outcome;
    }
    // From a USB drive any package name may be the one sent; one that did not change,
    // with the same versions, is the old package still installed.
    const bool unchanged = expected.bootloader
                               ? now->blPackRev == before.blPackRev
                               : Of(now->packKernelVersion) == Of(before.packKernelVersion) &&
                                     Of(now->packFilesysVersion) == Of(before.packFilesysVersion) &&
                                     Of(now->packPatchVersion) == Of(before.packPatchVersion);
    // This check applies only when no name is expected; with a named expectation, the name
    // comparison above has already decided.
    if (expected.name.empty() && reported == earlier && unchanged) {
        outcome.reason = "still reports " + reported;
        return outcome;
    }
    // Bootloader checks end at the name; firmware must also match all three expected versions.
    if (!expected.bootloader) {
        const PackageVersion k = Of(now->packKernelVersion);
        const PackageVersion f = Of(now->packFilesysVersion);
        const PackageVersion p = Of(now->packPatchVersion);
        if (k != expected.kernel || f != expected.fileSystem || p != expected.patch) {
            outcome.reason = "package versions " + Versions(k, f, p) + ", expected " +
                             Versions(expected.kernel, expected.fileSystem, expected.patch);
            return outcome;
        }
    }
    outcome.verdict = Verification::Verified;
    return outcome;
}

} // namespace cli
