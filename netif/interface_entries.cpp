/*
 * Builds the operator's interface list in one of two ways: from the library's NIC records, keeping
 * only up interfaces and turning their addresses into text, or by parsing the text of "ipconfig
 * /all" one adapter section at a time. Both paths set the count to 0 first and stop at 10 entries.
 * The file variant reads the whole file as bytes and hands it to the text parser, so both inputs
 * share the same section rules.
 */
#include "netif/interface_entries.h"

#include "config/address_text.h"
#include "platform/fixed_text.h"
#include "platform/utf8.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

TessalyCalls RealTessalyCalls() {
    return {&TessalyInit, &TessalyGetNICs};
}

// init must succeed before getNics is called. The first getNics call, with no buffer, only counts
// interfaces; the second fills the buffer.
void CollectFromTessaly(InterfaceList& list, const TessalyCalls& calls) {
    list.count = 0;
    if (calls.init() < 0) {
        return;
    }
    const int found = calls.getNics(nullptr, 0);
    if (found <= 0) {
        return;
    }
    // Room for interfaces that appear between the two calls, within the 16-bit capacity.
    const int capacity = std::min(found + 16, int{std::numeric_limits<uint16_t>::max()});
    // Zeroed, so a record the library counted but never wrote reads as a down interface
    // rather than as whatever the heap held.
    std::unique_ptr<TessalyNic[]> records(new (std::nothrow) TessalyNic[capacity]());
    if (!records) {
        return;
    }
    const int listed = calls.getNics(records.get(), static_cast<uint16_t>(capacity));
    // The library counts every interface but writes only as many records as fit.
    const int written = std::min(listed, capacity);
    for (int i = 0; i < written && list.count < kMaxInterfaceEntries; ++i) {
        const TessalyNic& nic = records[i];
        // A down interface takes no entry slot, so up interfaces after it can still fill all 10.
        if (!nic.upFlag) {
            continue;
        }
        InterfaceEntry& entry = list.entries[list.count++];
        char16_t mac[kMacTextUnits], ip[kIpTextUnits], mask[kIpTextUnits];
        MacToText(nic.macAddress, mac);
        IpToText(nic.ipAddress, ip);
        IpToText(nic.subnetMask, mask);
        CopyText(mac, entry.macAddress);
        CopyText(ip, entry.ipAddress);
        CopyText(mask, entry.subnetMask);
        // The library's description may fill its array with no terminator, so the length scan is
        // bounded by the array size.
        size_t length = 0;
        while (length < TESSALY_DESCRIPTION_UNITS && nic.description[length] != 0) {
            ++length;
        }
        const std::u16string description(nic.description, nic.description + length);
        CopyText(description, entry.description);
    }
}

namespace {

constexpr std::string_view kSeparator = ": ";

// The text after the label's ": " up to the end of its line, or nothing when the label's
// line has no ": ".
bool ValueAfter(std::string_view section, size_t label, std::string_view* value) {
    const size_t lineEnd = section.find_first_of("\r\n", label);
    const std::string_view line = section.substr(label, lineEnd - std::min(lineEnd, label));
    const size_t separator = line.find(kSeparator);
    if (separator == std::string_view::npos) {
        return false;
    }
    *value = line.substr(separator + kSeparator.size());
    return true;
}

std::u16string Widen(std::string_view text) {
    // Each byte becomes one unit, as the output's single-byte text is read.
    std::u16string wide;
    for (char c : text) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

template <size_t N>
void AddressField(std::string_view section, std::string_view label, const char16_t* missing,
                  bool mac, char16_t (&field)[N]) {
    // The label is looked for only within this adapter's section, and its first occurrence there
    // is used.
    const size_t at = section.find(label);
    if (at == std::string_view::npos) {
        // A label that is missing leaves the field zeroed; a label present without ": " gets the
        // given default text instead.
        return; // the field stays empty
    }
    std::string_view value;
    if (!ValueAfter(section, at, &value)) {
        CopyText(missing, field);
        return;
    }
    // The value is cut to kAddressTextScan bytes, parsed into bytes, then formatted again, so
    // every entry has the formatters' layout whatever spacing ipconfig used.
    const std::u16string text = Widen(value.substr(0, kAddressTextScan));
    if (mac) {
        uint8_t bytes[6] = {};
        TextToMac(text.c_str(), bytes);
        char16_t out[kMacTextUnits];
        MacToText(bytes, out);
        CopyText(out, field);
    } else {
        uint8_t bytes[4] = {};
        TextToIp(text.c_str(), bytes);
        char16_t out[kIpTextUnits];
        IpToText(bytes, out);
        CopyText(out, field);
    }
}

} // namespace

void ParseIpconfigText(std::string_view text, InterfaceList& list) {
    list.count = 0;
    constexpr std::string_view kDescription = "Description";
    size_t scan = 0;
    // scan moves past each "Description" found, so the next search finds the following adapter.
    // For example, matches at 100 and 900 give the sections [100, 900) and [900, end).
    while (list.count < kMaxInterfaceEntries) {
        const size_t start = text.find(kDescription, scan);
        if (start == std::string_view::npos) {
            break;
        }
        scan = start + kDescription.size();
        const size_t next = text.find(kDescription, scan);
        const std::string_view section =
            text.substr(start, next == std::string_view::npos ? next : next - start);

        InterfaceEntry& entry = list.entries[list.count];
        // Clearing the entry first keeps fields that a section lacks from holding an earlier
        // parse's text.
        entry = InterfaceEntry{};
        std::string_view description;
        if (ValueAfter(section, 0, &description)) {
            // The description is capped at 63 characters, leaving room for the terminator in its
            // 64 units.
            CopyText(Widen(description.substr(0, kDescriptionUnits - 1)), entry.description);
        } else {
            CopyText(u"UNKNOWN INTERFACE", entry.description);
        }
        AddressField(section, "Physical Address", u"0:0:0:0:0:0", true, entry.macAddress);
        AddressField(section, "IP Address", u"0.0.0.0", false, entry.ipAddress);
        AddressField(section, "Subnet Mask", u"255.255.255.0", false, entry.subnetMask);
        ++list.count;
    }
}

bool ParseIpconfigFile(const std::string& path, InterfaceList& list) {
    list.count = 0;
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    if (!file) {
        return false;
    }
    std::string text;
    char chunk[4096];
    // read fails on the last partial chunk, but gcount still holds its length, so that tail is
    // appended; the loop ends when a read yields 0 bytes.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(file.gcount()));
    }
    ParseIpconfigText(text, list);
    return true;
}
