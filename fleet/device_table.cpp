/*
 * Keeps the table of units and applies each kind of reply through its own merge, which finds the
 * entry by MAC address and returns its slot. The entry's status moves it along. Discovery adds
 * units as Present and refreshes them only while Present. Group information with both a name and a
 * password makes them Untested. Results are taken only while Untested or Tested. It also supplies
 * the status texts and the status and version filters.
 */
#include "fleet/device_table.h"

#include "platform/byte_io.h"
#include "platform/fixed_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char16_t* kStatusTexts[kDeviceStatusCount] = {
    u"Invalid", u"Present", u"Untested", u"Tested", u"Failed Test", u"Upgraded", u"Failed Upgrade",
};

constexpr const char16_t* kSecondaryStateTexts[kSecondaryStateCount] = {
    u"Invalid", u"Present", u"Tested", u"Selected", u"Upgraded", u"Failed",
};

constexpr char16_t kV3PackFilename[] = u"/TEV_FWSTORE/pdufw/tevfw.bin";

// Puts major, minor and build in bytes 2, 1 and 0, so comparing the numbers orders versions by
// major, then minor, then build: 1.2.3 becomes 0x010203.
uint32_t Pack(const VersionTriple& v) {
    return (uint32_t{v.major} << 16) | (uint32_t{v.minor} << 8) | v.build;
}

// Adds the hardware revision as the lowest byte: software 1.2.3 with revision 4 gives 0x01020304.
// This is the same layout a big-endian read of the reference's four bytes gives.
uint32_t PackApplication(const VersionTriple& sw, uint8_t hwRev) {
    return (Pack(sw) << 8) | hwRev;
}

bool StatusHalfPasses(uint8_t status, uint32_t bits) {
    if (bits & kStatusShowAll) {
        return true;
    }
    if (status == kStatusInvalid || status >= kDeviceStatusCount) {
        return false;
    }
    // The filter bit's index is the status value, so Present is bit 1 and Failed Upgrade bit 6.
    // Invalid and out-of-range statuses pass only under Show All.
    return (bits & (1u << status)) != 0;
}

bool VersionHalfPasses(const DeviceEntry& entry, uint32_t bits, const VersionReferences& refs) {
    if (bits & kVersionShowAll) {
        return true;
    }
    const uint32_t unit[4] = {PackApplication(entry.swVersion, entry.hwRev),
                              Pack(entry.kernelVersion), Pack(entry.filesysVersion),
                              Pack(entry.patchVersion)};
    const uint32_t reference[4] = {platform::LoadBe32(refs.application), Pack(refs.kernel),
                                   Pack(refs.filesys), Pack(refs.patch)};
    // The four parts are weighed separately, so a unit with a newer kernel and an older patch
    // counts as both greater and less and passes either box.
    bool anyGreater = false, anyLess = false, allEqual = true;
    for (int i = 0; i < 4; ++i) {
        anyGreater |= unit[i] > reference[i];
        anyLess |= unit[i] < reference[i];
        allEqual &= unit[i] == reference[i];
    }
    return ((bits & kVersionGreater) && anyGreater) || ((bits & kVersionLess) && anyLess) ||
           ((bits & kVersionEqual) && allEqual);
}

} // namespace

const char16_t* DeviceStatusText(uint8_t status) {
    return status < kDeviceStatusCount ? kStatusTexts[status] : kStatusTexts[0];
}

const char16_t* SecondaryStateText(uint8_t state) {
    return state < kSecondaryStateCount ? kSecondaryStateTexts[state] : kSecondaryStateTexts[0];
}

// Searches only the used slots and returns the first match. MACs stay unique because a discovery
// adds an entry only when this finds none.
int FindEntryByMac(const DeviceTable& table, const uint8_t* mac) {
    for (int i = 0; i < table.count; ++i) {
        if (std::memcmp(table.slots[i].macAddress, mac, 6) == 0) {
            return i;
        }
    }
    return kNoSlot;
}

int MergeDiscoveryRecord(DeviceTable& table, const DeviceEntry& record, int maxListSize) {
    const int slot = FindEntryByMac(table, record.macAddress);
    if (slot == kNoSlot) {
        // A limit above 500 stops at 500 and a negative one at 0; a limit of 0 admits no new units
        // but still refreshes known ones.
        const int limit = std::clamp(maxListSize, 0, kDeviceTableSlots);
        if (table.count >= limit) {
            return kNoSlot;
        }
        DeviceEntry& entry = table.slots[table.count];
        entry = record;
        entry.status = kStatusPresent;
        return table.count++;
    }
    DeviceEntry& entry = table.slots[slot];
    // Once group information has moved a unit beyond Present, its later discovery replies change
    // nothing and report kNoSlot.
    if (entry.status != kStatusPresent) {
        return kNoSlot;
    }
    std::memcpy(entry.ipAddress, record.ipAddress, sizeof entry.ipAddress);
    CopyField(record.model, entry.model);
    CopyField(record.deviceName, entry.deviceName);
    CopyField(record.groupName, entry.groupName);
    entry.swVersion = record.swVersion;
    entry.hwRev = record.hwRev;
    entry.kernelVersion = record.kernelVersion;
    entry.filesysVersion = record.filesysVersion;
    entry.patchVersion = record.patchVersion;
    entry.bootloaderRev = record.bootloaderRev;
    return slot;
}

int MergeGroupInfoRecord(DeviceTable& table, const DeviceEntry& record) {
    const int slot = FindEntryByMac(table, record.macAddress);
    if (slot == kNoSlot || table.slots[slot].status != kStatusPresent) {
        return kNoSlot;
    }
    DeviceEntry& entry = table.slots[slot];
    std::memcpy(entry.ipAddress, record.ipAddress, sizeof entry.ipAddress);
    CopyField(record.deviceName, entry.deviceName);
    CopyField(record.groupName, entry.groupName);
    CopyField(record.groupPassword, entry.groupPassword);
    CopyField(record.model, entry.model);
    // With a name or a password still empty, the fields are updated but the unit stays Present.
    if (entry.groupName[0] != 0 && entry.groupPassword[0] != 0) {
        entry.status = kStatusUntested;
    }
    return slot;
}

int MergeResultRecord(DeviceTable& table, const DeviceEntry& record) {
    const int slot = FindEntryByMac(table, record.macAddress);
    if (slot == kNoSlot) {
        return kNoSlot;
    }
    DeviceEntry& entry = table.slots[slot];
    if (entry.status != kStatusUntested && entry.status != kStatusTested) {
        return kNoSlot;
    }
    entry.status = record.status;
    entry.failureReason = record.failureReason;
    entry.failureTries = record.failureTries;
    entry.map = record.map;
    entry.packKernelVersion = record.packKernelVersion;
    entry.packFilesysVersion = record.packFilesysVersion;
    entry.packPatchVersion = record.packPatchVersion;
    CopyField(record.packFilename, entry.packFilename);
    CopyField(record.blPackFilename, entry.blPackFilename);
    entry.blPackRev = record.blPackRev;
    // For a v3 package, the pack filename, the map and both pack versions taken from the record
    // are replaced; the versions become the record's software version.
    if (PackageIsV3.load(std::memory_order_relaxed)) {
        CopyText(kV3PackFilename, entry.packFilename);
        entry.map = 3;
        entry.packKernelVersion = record.swVersion;
        entry.packFilesysVersion = record.swVersion;
    }
    return slot;
}

int MergeSecondariesRecord(DeviceTable& table, const DeviceEntry& record) {
    const int slot = FindEntryByMac(table, record.macAddress);
    if (slot == kNoSlot || record.secondaryState != kSecondaryTested) {
        return kNoSlot;
    }
    DeviceEntry& entry = table.slots[slot];
    // The count is capped at 32, but the whole secondaries array is copied whatever the count.
    entry.secondaryCount = std::min<uint8_t>(record.secondaryCount, kMaxSecondaries);
    entry.secondaryState = record.secondaryState;
    std::memcpy(entry.secondaries, record.secondaries, sizeof entry.secondaries);
    return slot;
}

int MergeSecondaryStateRecord(DeviceTable& table, const DeviceEntry& record) {
    const int slot = FindEntryByMac(table, record.macAddress);
    if (slot == kNoSlot || record.secondaryState < kSecondaryPresent) {
        return kNoSlot;
    }
    DeviceEntry& entry = table.slots[slot];
    entry.secondaryCount = std::min<uint8_t>(record.secondaryCount, kMaxSecondaries);
    entry.secondaryState = record.secondaryState;
    std::memcpy(entry.secondaries, record.secondaries, sizeof entry.secondaries);
    return slot;
}

void EmptyTableForSearch(DeviceTable& table) {
    std::memset(table.slots, 0, sizeof table.slots);
    table.count = 0;
}

void EmptyTableForClearList(DeviceTable& table) {
    // Slots past slot 0 keep their old data but lie beyond count, so lookups skip them and a new
    // discovery overwrites a slot whole.
    table.count = 0;
    table.slots[0] = DeviceEntry{};
}

bool EntryPassesFilters(const DeviceEntry& entry, uint32_t statusBits, uint32_t versionBits,
                        const VersionReferences& references) {
    return StatusHalfPasses(entry.status, statusBits) &&
           VersionHalfPasses(entry, versionBits, references);
}
