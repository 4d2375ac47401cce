// A package archive in memory, read with libzip: its comment and member names, and the
// zip tool's quiet test of every member with a password. Then the whole check a unit
// makes of a package it fetched, by the package test's rules.
#pragma once

#include "package/package_contents.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ZipListing {
    bool ok = false;
    std::string error; // why the archive could not be read
    std::string comment;
    std::vector<std::string> members;
};

ZipListing ReadZipListing(std::span<const uint8_t> archive);

// Reads every member to its end with `password`, as "unzip -P <password> -tq" does: true
// when each one opens and its CRC matches. Members that are not encrypted ignore the
// password. Unpacking stops (and fails) past `unpackLimit` bytes in all.
inline constexpr uint64_t kDefaultUnpackLimit = uint64_t{256} << 20;
bool ZipTestsGood(std::span<const uint8_t> archive, const std::string& password,
                  uint64_t unpackLimit = kDefaultUnpackLimit);

struct PackageCheck {
    bool passed = false;
    std::string reason; // why not, in the package test's words where it has them
    PackageContents contents;
};

// The note names the kind asked for, every member is allowed for its format, and the
// archive opens with the password derived from the note and with no other.
PackageCheck CheckPackageArchive(std::span<const uint8_t> archive, bool isBootloader);
