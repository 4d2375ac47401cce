// What a package is, read from its archive's comment and member names by the same rules
// as the package test: its format, revision and members, the password its note gives,
// and the versions a unit that installs it reports. For readers of a package that run no
// scripts: a simulated unit checking what it fetched, and the station's package server.
#pragma once

#include "package/validation.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A three-part version, major first.
using PackageVersion = std::array<uint8_t, 3>;

struct PackageContents {
    std::u16string error; // empty: the note and every member passed
    PackageFormat format = PackageFormat::None;
    uint32_t revision = 0;
    uint8_t contentsMask = kContentsNothingYet;
    std::string password; // derived from the note line

    // The versions the package carries for its kernel, file-system and patch images:
    // "%u.%u" of the revision, as the package test shows them, with a third part 0; 0.0.0
    // for an image the package does not carry.
    PackageVersion Kernel() const { return VersionOf(kContentsKernel); }
    PackageVersion FileSystem() const { return VersionOf(kContentsFileSystem); }
    PackageVersion Patch() const { return VersionOf(kContentsPatch); }

  private:
    PackageVersion VersionOf(uint8_t bit) const;
};

// The note as the zip tool prints an archive's comment: CR LF as LF and a line break
// after the last line; then cut into lines with their breaks, as the note file reads.
std::vector<std::u16string> NoteLinesOfComment(const std::string& comment);

// Checks the note and the members (bootloader or firmware package) and derives the
// password; stops at the first error, whose text is the package test's own.
PackageContents DescribePackage(const std::string& comment, const std::vector<std::string>& members,
                                bool isBootloader);

// Package names as units and servers see them.
// The last part of a path (after '/' or '\').
std::string PackageBaseName(const std::string& path);
// The file a URL names: its path's last part without query or fragment, percent-decoded
// (an escape of '\0', '/' or '\' stays as written).
std::string PackageNameOfUrl(const std::string& url);
// "%XX" for every byte outside letters, digits, "-._~" and the characters of `keep`.
std::string PercentEncode(const std::string& text, const char* keep = "");
// Bootloader packages are named "tevblpack-*.bin"; every other name is firmware.
bool IsBootloaderPackageName(const std::string& name);
// A name a unit takes from its USB stick: "tevpack*-*.bin" for firmware,
// "tevblpack-*.bin" for a bootloader; case does not count.
bool IsUsbPackageName(const std::string& name, bool bootloader);
