/*
 * Turns device entries into list cell texts and sort comparisons, and applies the rules of the
 * filter boxes. The column table's order is the column index CompareEntries switches on, while
 * CellText finds its rule by the header text. A renamed header must therefore change in both the
 * table and CellText. The sort and filter helpers only compute new states; the caller keeps them
 * and rebuilds the list.
 */
#include "fleet/device_list.h"

#include "config/address_text.h"
#include "protocol/failure_reason.h"

#include <cstdio>

const DeviceListColumn kDeviceListColumnTable[kDeviceListColumns] = {
    {u"Status", 10},         {u"MAC Address", 14},
    {u"Name", 15},           {u"IP Address", 12},
    {u"SW Version", 10},     {u"Kernel Version", 8},
    {u"Filesys Version", 8}, {u"Patch Version", 8},
    {u"Bootloader Rev", 8},  {u"HW Rev", 6},
    {u"Model", 12},          {u"Group Name", 20},
    {u"Secondaries", 6},     {u"Map", 6},
    {u"Pack Kern Vers", 8},  {u"Pack Fsys Vers", 8},
    {u"Pack Patch Vers", 8}, {u"Pack Filename", 15},
    {u"BLPack Rev", 8},      {u"BLPack Filename", 15},
    {u"Reason", 15},
};

namespace {

// Copies each char into one UTF-16 unit, which is right for the ASCII digits and dots the helpers
// below format.
std::u16string Widen(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Version(const VersionTriple& v) {
    // The longest text, "255.255.255", takes 11 units plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u", unsigned{v.major}, unsigned{v.minor},
                  unsigned{v.build});
    return Widen(text);
}

std::u16string Decimal(uint32_t value) {
    return Widen(std::to_string(value).c_str());
}

// A fixed text field up to its terminator (or its whole width when it has none).
template <size_t N> std::u16string_view Field(const char16_t (&text)[N]) {
    size_t length = 0;
    while (length < N && text[length] != 0) {
        ++length;
    }
    return {text, length};
}

// Folds compare's result to -1, 0 or 1; text beyond a field's terminator takes no part.
template <size_t N> int CompareText(const char16_t (&a)[N], const char16_t (&b)[N]) {
    const std::u16string_view x = Field(a), y = Field(b);
    const int c = x.compare(y); // char16_t compares as unsigned 16-bit units
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// Major decides first, then minor, then build: 1.9.0 comes before 2.0.0.
int CompareVersion(const VersionTriple& a, const VersionTriple& b) {
    const uint8_t x[3] = {a.major, a.minor, a.build}, y[3] = {b.major, b.minor, b.build};
    return CompareBytes(x, y, 3);
}

} // namespace

// Matches the header text exactly; a header spelled differently from the column table falls
// through to the empty text.
std::u16string CellText(const DeviceEntry& e, std::u16string_view header) {
    if (header == u"Status") {
        return DeviceStatusText(e.status);
    }
    if (header == u"MAC Address") {
        char16_t text[kMacTextUnits];
        MacToText(e.macAddress, text);
        return text;
    }
    if (header == u"Name") {
        return std::u16string(Field(e.deviceName));
    }
    if (header == u"IP Address") {
        char16_t text[kIpTextUnits];
        IpToText(e.ipAddress, text);
        return text;
    }
    if (header == u"SW Version") {
        return Version(e.swVersion);
    }
    if (header == u"Kernel Version") {
        return Version(e.kernelVersion);
    }
    if (header == u"Filesys Version") {
        return Version(e.filesysVersion);
    }
    if (header == u"Patch Version") {
        return Version(e.patchVersion);
    }
    if (header == u"Bootloader Rev") {
        return Decimal(e.bootloaderRev);
    }
    if (header == u"HW Rev") {
        return Decimal(e.hwRev);
    }
    if (header == u"Model") {
        return std::u16string(Field(e.model));
    }
    if (header == u"Group Name") {
        return std::u16string(Field(e.groupName));
    }
    if (header == u"Secondaries") {
        return Decimal(e.secondaryCount);
    }
    if (header == u"Map") {
        return Decimal(e.map);
    }
    if (header == u"Pack Kern Vers") {
        return Version(e.packKernelVersion);
    }
    if (header == u"Pack Fsys Vers") {
        return Version(e.packFilesysVersion);
    }
    if (header == u"Pack Patch Vers") {
        return Version(e.packPatchVersion);
    }
    if (header == u"Pack Filename") {
        return std::u16string(Field(e.packFilename));
    }
    if (header == u"BLPack Rev") {
        return Decimal(e.blPackRev);
    }
    if (header == u"BLPack Filename") {
        return std::u16string(Field(e.blPackFilename));
    }
    if (header == u"Reason") {
        return FailureText(e);
    }
    return {};
}

std::u16string FailureText(const DeviceEntry& e) {
    std::u16string text = FailureReasonText(e.failureReason);
    // A single try adds nothing: failureTries 3 gives the reason followed by " (3 tries)", while 0
    // or 1 gives the reason alone. An empty reason never gets the suffix.
    if (!text.empty() && e.failureTries > 1) {
        text += u" (" + Decimal(e.failureTries) + u" tries)";
    }
    return text;
}

int CompareEntries(const DeviceEntry& a, const DeviceEntry& b, int column) {
    // The byte-sized fields are promoted to int before subtracting, so differences stay within
    // -255..255 and cannot overflow.
    switch (column) {
    case 0:
        return int{a.status} - int{b.status};
    case 1:
        return CompareBytes(a.macAddress, b.macAddress, 6);
    case 2:
        return CompareText(a.deviceName, b.deviceName);
    case 3:
        return CompareBytes(a.ipAddress, b.ipAddress, 4);
    case 4:
        return CompareVersion(a.swVersion, b.swVersion);
    case 5:
        return CompareVersion(a.kernelVersion, b.kernelVersion);
    case 6:
        return CompareVersion(a.filesysVersion, b.filesysVersion);
    case 7:
        return CompareVersion(a.patchVersion, b.patchVersion);
    case 8:
        // Compared, not subtracted: a 32-bit difference wraps for revisions more than
        // 2^31 apart and would order them backwards.
        return a.bootloaderRev < b.bootloaderRev ? -1 : a.bootloaderRev > b.bootloaderRev;
    case 9:
        return int{a.hwRev} - int{b.hwRev};
    case 10:
        return CompareText(a.model, b.model);
    case 11:
        return CompareText(a.groupName, b.groupName);
    case 12:
        return int{a.secondaryCount} - int{b.secondaryCount};
    case 13:
        return int{a.map} - int{b.map};
    case 14:
        return CompareVersion(a.packKernelVersion, b.packKernelVersion);
    case 15:
        return CompareVersion(a.packFilesysVersion, b.packFilesysVersion);
    case 16:
        return CompareVersion(a.packPatchVersion, b.packPatchVersion);
    case 17:
        return CompareText(a.packFilename, b.packFilename);
    case 20: {
        // Compares the whole text, tries suffix included, unit by unit, so "x (10 tries)" sorts
        // before "x (3 tries)" because '1' is below '3'.
        const int c = FailureText(a).compare(FailureText(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default:
        return 0;
    }
}

// From {2, ascending}, clicking column 2 gives {2, descending}; clicking column 5 gives {5,
// ascending}. The default column -1 matches no column, so the first click always sorts ascending.
SortState NextSortState(SortState state, int clickedColumn) {
    if (clickedColumn == state.column) {
        state.ascending = !state.ascending;
    } else {
        state.column = clickedColumn;
        state.ascending = true;
    }
    return state;
}

FilterChange FilterShowAllClicked(uint32_t bits, uint32_t all) {
    // Refresh is false only when bits already equal all, such as 0x7f for the status group.
    return {all, bits != all};
}

FilterChange FilterBoxClicked(uint32_t bits, uint32_t all, uint32_t bit, bool ticked) {
    bits = ticked ? bits | bit : bits & ~bit;
    const uint32_t boxes = all & ~kStatusShowAll;
    // Status group, boxes 0x7e: unticking bit 0x04 from 0x7f gives 0x7b, which lacks a box, so
    // Show All is cleared and 0x7a results. Ticking 0x04 again gives 0x7e, which holds every box
    // and becomes 0x7f.
    bits = (bits & boxes) == boxes ? all : bits & ~kStatusShowAll;
    return {bits, true};
}
