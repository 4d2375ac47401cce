/*
 * Tests the device table's merge functions: each test builds a heap table prepared by
 * EmptyTableForSearch and fills it with discovery replies through MergeDiscoveryRecord. Later
 * records (group info, test results, secondary lists and states) are merged into the matching slot
 * only when that slot's status allows it, and the tests check both the slots they change and the
 * ones they leave alone. Clearing the list, the per-status bit mask and the version filter used by
 * EntryPassesFilters are covered too. PackageIsV3 is a shared flag that changes how
 * MergeResultRecord stores a result, so the tests that set it put it back to false.
 */
#include "fleet/device_table.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The table is 2.4 MB: keep test tables on the heap.
std::unique_ptr<DeviceTable> NewTable() {
    auto table = std::make_unique<DeviceTable>();
    // Every table here starts from the state EmptyTableForSearch leaves; only the clear-list test
    // later switches to EmptyTableForClearList.
    EmptyTableForSearch(*table);
    return table;
}

// Zero-fills the whole field and then copies at most N - 1 units, so the last unit always stays
// zero and a long text is cut rather than overrun: with N = 4, "abcdef" is stored as "abc" and a
// zero.
template <size_t N> void SetText(char16_t (&field)[N], const std::u16string& text) {
    std::fill(field, field + N, u'\0');
    text.copy(field, N - 1);
}

DeviceEntry Reply(int unit, const std::u16string& name = u"pdu") {
    DeviceEntry record{};
    record.macAddress[0] = 0x00;
    record.macAddress[1] = 0x1A;
    record.macAddress[4] = static_cast<uint8_t>(unit >> 8);
    record.macAddress[5] = static_cast<uint8_t>(unit);
    record.ipAddress[0] = 127;
    record.ipAddress[3] = static_cast<uint8_t>(unit);
    SetText(record.deviceName, name);
    SetText(record.model, u"PDU-8");
    record.swVersion = {1, 2, 3};
    record.secondaryCount = 2;
    return record;
}

TEST(DeviceTable, ListSizeLimitsNewUnits) {
    struct Case {
        int maxListSize;
        int offered;
        int kept;
    };
    // Each case offers one unit more than it keeps; the third shows that a maxListSize of 900
    // still stops at 500 units, so the table has a limit of its own below what the caller asks
    // for.
    for (const Case& c : {Case{20, 21, 20}, Case{500, 501, 500}, Case{900, 501, 500}}) {
        auto table = NewTable();
        int lastSlot = kNoSlot;
        for (int unit = 0; unit < c.offered; ++unit) {
            lastSlot = MergeDiscoveryRecord(*table, Reply(unit), c.maxListSize);
        }
        EXPECT_EQ(table->count, c.kept) << c.maxListSize;
        // The last offer is the one past the limit, so it must be refused with kNoSlot rather than
        // taking a slot.
        EXPECT_EQ(lastSlot, kNoSlot) << c.maxListSize;
        EXPECT_EQ(table->slots[c.kept - 1].status, kStatusPresent);
    }
}

TEST(DeviceTable, RepeatedDiscoveryUpdatesOnlyWhilePresent) {
    auto table = NewTable();
    // The first unit lands in slot 0; the limit of 20 is never reached in this test.
    ASSERT_EQ(MergeDiscoveryRecord(*table, Reply(1, u"first"), 20), 0);
    table->slots[0].groupPassword[0] = u'p';
    DeviceEntry newer = Reply(1, u"second");
    // The later reply changes the name and the IP but keeps the MAC, and it still matches slot 0,
    // so neither the name nor the IP decides which slot is updated.
    newer.ipAddress[3] = 99;
    newer.secondaryCount = 9;
    EXPECT_EQ(MergeDiscoveryRecord(*table, newer, 20), 0);
    EXPECT_EQ(table->count, 1);
    EXPECT_EQ(std::u16string(table->slots[0].deviceName), u"second");
    EXPECT_EQ(table->slots[0].ipAddress[3], 99);
    // secondaryCount is the one discovery field that a repeated reply does not overwrite, and the
    // password set directly on the slot also survives the merge.
    EXPECT_EQ(table->slots[0].secondaryCount, 2); // kept from the first reply
    EXPECT_EQ(table->slots[0].groupPassword[0], u'p');

    // Once the slot has moved past Present, a repeated discovery reply is refused and the slot
    // keeps its earlier name.
    table->slots[0].status = kStatusTested;
    EXPECT_EQ(MergeDiscoveryRecord(*table, Reply(1, u"third"), 20), kNoSlot);
    EXPECT_EQ(std::u16string(table->slots[0].deviceName), u"second");
}

TEST(DeviceTable, GroupInfoMerge) {
    struct Case {
        const char* what;
        bool known;
        uint8_t status;
        std::u16string group, password;
        int slot;
        uint8_t statusAfter;
    };
    // Only a Present slot with both a non-empty group name and a non-empty password moves to
    // Untested; with either text empty the record still merges (name and password are copied) but
    // the status stays Present.
    const Case cases[] = {
        {"both texts", true, kStatusPresent, u"ops", u"secret", 0, kStatusUntested},
        {"empty password", true, kStatusPresent, u"ops", u"", 0, kStatusPresent},
        {"empty group", true, kStatusPresent, u"", u"secret", 0, kStatusPresent},
        {"not present", true, kStatusTested, u"ops", u"secret", kNoSlot, kStatusTested},
        {"unknown unit", false, kStatusPresent, u"ops", u"secret", kNoSlot, kStatusPresent},
    };
    for (const Case& c : cases) {
        auto table = NewTable();
        MergeDiscoveryRecord(*table, Reply(1), 20);
        table->slots[0].status = c.status;
        // Unit 2 has a different MAC from the unit in slot 0, so the unknown-unit case finds no
        // slot, and count staying at 1 shows that group info never adds a slot.
        DeviceEntry info = Reply(c.known ? 1 : 2, u"renamed");
        SetText(info.groupName, c.group);
        SetText(info.groupPassword, c.password);
        EXPECT_EQ(MergeGroupInfoRecord(*table, info), c.slot) << c.what;
        EXPECT_EQ(table->slots[0].status, c.statusAfter) << c.what;
        EXPECT_EQ(table->count, 1) << c.what;
        if (c.slot == 0) {
            EXPECT_EQ(std::u16string(table->slots[0].deviceName), u"renamed");
            EXPECT_EQ(std::u16string(table->slots[0].groupPassword), c.password);
        }
    }
}

TEST(DeviceTable, ResultMergeTakesOnlyUntestedOrTestedUnits) {
    // Cleared first so the result is merged the plain way, without the V3 rewriting of file name
    // and versions.
    PackageIsV3 = false;
    for (uint8_t status : {kStatusPresent, kStatusUntested, kStatusTested, kStatusFailedTest,
                           kStatusUpgraded, kStatusFailedUpgrade}) {
        auto table = NewTable();
        MergeDiscoveryRecord(*table, Reply(1), 20);
        table->slots[0].status = status;
        // Starting from a copy of the slot keeps every key field equal, so only the status decides
        // whether the merge is taken.
        DeviceEntry result = table->slots[0];
        result.status = kStatusTested;
        result.map = 2;
        result.blPackRev = 7;
        SetText(result.packFilename, u"tevpack-1.bin");
        // Of the six statuses only Untested and Tested accept a result; with the others the slot
        // keeps its status and blPackRev stays 0.
        const bool takes = status == kStatusUntested || status == kStatusTested;
        EXPECT_EQ(MergeResultRecord(*table, result), takes ? 0 : kNoSlot) << int(status);
        EXPECT_EQ(table->slots[0].status, takes ? uint8_t{kStatusTested} : status);
        EXPECT_EQ(table->slots[0].blPackRev, takes ? 7u : 0u);
    }
}

TEST(DeviceTable, ResultAfterV3PackageTest) {
    auto table = NewTable();
    MergeDiscoveryRecord(*table, Reply(1), 20);
    table->slots[0].status = kStatusTested;
    DeviceEntry result = table->slots[0];
    result.status = kStatusUpgraded;
    result.swVersion = {4, 5, 6};
    result.packKernelVersion = {9, 9, 9};
    SetText(result.packFilename, u"tevpack3-x.bin");
    // Set just around the merge and cleared straight after it, so no later test sees the flag
    // still on.
    PackageIsV3 = true;
    EXPECT_EQ(MergeResultRecord(*table, result), 0);
    PackageIsV3 = false;
    const DeviceEntry& entry = table->slots[0];
    // With the V3 flag the given file name is replaced by a fixed store path, map becomes 3, and
    // the pack versions are taken from the result's swVersion (4.5.6), not from the 9.9.9 it
    // carried.
    EXPECT_EQ(std::u16string(entry.packFilename), u"/TEV_FWSTORE/pdufw/tevfw.bin");
    EXPECT_EQ(entry.map, 3);
    EXPECT_EQ(entry.packKernelVersion.major, 4);
    EXPECT_EQ(entry.packFilesysVersion.build, 6);
    EXPECT_EQ(entry.status, kStatusUpgraded);
}

TEST(DeviceTable, LongPackageNamesAreCutAndTerminated) {
    auto table = NewTable();
    MergeDiscoveryRecord(*table, Reply(1), 20);
    table->slots[0].status = kStatusUntested;
    DeviceEntry result = table->slots[0];
    result.status = kStatusTested;
    // The name is filled to its full size with no terminating zero; the stored copy is expected as
    // 63 units followed by a zero.
    std::fill(result.packFilename, result.packFilename + kPackNameUnits, u'x');
    MergeResultRecord(*table, result);
    EXPECT_EQ(std::u16string(table->slots[0].packFilename), std::u16string(63, u'x'));
}

TEST(DeviceTable, ClearListThenReplyLeavesNoTraceOfTheOldSlot) {
    auto table = NewTable();
    MergeDiscoveryRecord(*table, Reply(1, u"old"), 20);
    table->slots[0].status = kStatusUpgraded;
    SetText(table->slots[0].groupPassword, u"secret");
    table->slots[0].map = 3;
    // After the clear, the same slot 0 receives a new unit and must show only that unit's data:
    // status Present, empty password, map 0 and the new MAC, so clearing resets slot contents and
    // not just the count.
    EmptyTableForClearList(*table);
    EXPECT_EQ(table->count, 0);
    DeviceEntry fresh = Reply(7, u"new");
    EXPECT_EQ(MergeDiscoveryRecord(*table, fresh, 20), 0);
    const DeviceEntry& entry = table->slots[0];
    EXPECT_EQ(entry.status, kStatusPresent);
    EXPECT_EQ(std::u16string(entry.deviceName), u"new");
    EXPECT_EQ(entry.groupPassword[0], 0);
    EXPECT_EQ(entry.map, 0);
    EXPECT_EQ(entry.macAddress[5], 7);
}

TEST(DeviceTable, SecondaryMerges) {
    auto table = NewTable();
    MergeDiscoveryRecord(*table, Reply(1), 20);
    DeviceEntry refresh = table->slots[0];
    refresh.secondaryCount = 3;
    refresh.secondaryState = kSecondaryPresent;
    refresh.secondaries[0].id = 0x01020304;
    // With secondaryState Present the secondary list is refused; with Tested it is merged, copying
    // both the ids and the new count of 3.
    EXPECT_EQ(MergeSecondariesRecord(*table, refresh), kNoSlot); // no secondaries reported
    refresh.secondaryState = kSecondaryTested;
    EXPECT_EQ(MergeSecondariesRecord(*table, refresh), 0);
    EXPECT_EQ(table->slots[0].secondaries[0].id, 0x01020304u);
    EXPECT_EQ(table->slots[0].secondaryCount, 3);

    DeviceEntry upgraded = table->slots[0];
    upgraded.secondaryState = kSecondaryUpgraded;
    // MergeSecondaryStateRecord takes the Upgraded state into slot 0 but refuses
    // kSecondaryInvalid.
    EXPECT_EQ(MergeSecondaryStateRecord(*table, upgraded), 0);
    EXPECT_EQ(table->slots[0].secondaryState, kSecondaryUpgraded);
    upgraded.secondaryState = kSecondaryInvalid;
    EXPECT_EQ(MergeSecondaryStateRecord(*table, upgraded), kNoSlot);
    EXPECT_EQ(std::u16string(SecondaryStateText(kSecondarySelected)), u"Selected");
}

TEST(DeviceTable, StatusFilter) {
    DeviceEntry entry{};
    const VersionReferences refs{};
    entry.status = kStatusTested;
    // The status mask has one bit per status, bit 1 << status, so an entry passes only if its
    // status's bit is set; kStatusShowAll lets every status through, Invalid included.
    EXPECT_TRUE(EntryPassesFilters(entry, 1u << kStatusTested, kVersionShowAll, refs));
    EXPECT_FALSE(EntryPassesFilters(entry, 1u << kStatusPresent, kVersionShowAll, refs));
    EXPECT_TRUE(EntryPassesFilters(entry, kStatusShowAll, kVersionShowAll, refs));
    entry.status = kStatusInvalid;
    // 0x7E does not let an Invalid entry through, while kStatusShowAll does.
    EXPECT_FALSE(EntryPassesFilters(entry, 0x7E, kVersionShowAll, refs));
    EXPECT_TRUE(EntryPassesFilters(entry, kStatusShowAll, kVersionShowAll, refs));
    EXPECT_EQ(std::u16string(DeviceStatusText(kStatusFailedUpgrade)), u"Failed Upgrade");
}

TEST(DeviceTable, VersionFilter) {
    VersionReferences refs{};
    refs.application[0] = 2; // software 2.0.0, hardware revision 0
    refs.kernel = {3, 0, 0};
    refs.filesys = {1, 0, 0};
    refs.patch = {1, 0, 0};
    DeviceEntry entry{};
    entry.status = kStatusPresent;
    entry.swVersion = {1, 9, 9};     // older software
    entry.kernelVersion = {3, 1, 0}; // newer kernel
    entry.filesysVersion = {1, 0, 0};
    entry.patchVersion = {1, 0, 0};
    // Each version flag passes an entry if any one component matches it: software 1.9.9 is older
    // than 2.0.0 and kernel 3.1.0 newer than 3.0.0, so Greater and Less both pass, Equal fails,
    // and a flag of 0 passes nothing.
    EXPECT_TRUE(EntryPassesFilters(entry, kStatusShowAll, kVersionGreater, refs));
    EXPECT_TRUE(EntryPassesFilters(entry, kStatusShowAll, kVersionLess, refs));
    EXPECT_FALSE(EntryPassesFilters(entry, kStatusShowAll, kVersionEqual, refs));
    EXPECT_FALSE(EntryPassesFilters(entry, kStatusShowAll, 0, refs));

    entry.swVersion = {2, 0, 0};
    entry.kernelVersion = {3, 0, 0};
    EXPECT_TRUE(EntryPassesFilters(entry, kStatusShowAll, kVersionEqual, refs));
    // With every component equal only Equal passes; raising hwRev alone from 0 to 1 makes the
    // application value greater than the reference.
    EXPECT_FALSE(EntryPassesFilters(entry, kStatusShowAll, kVersionGreater, refs));
    entry.hwRev = 1; // the hardware revision is the lowest byte of the application value
    EXPECT_TRUE(EntryPassesFilters(entry, kStatusShowAll, kVersionGreater, refs));
}

} // namespace
