/*
 * Applies the command line's selection to the station's device table and moves entries through the
 * secondary states, all by writing marks into table entries that the passes then read.
 * MarkSelection sets each entry's selection mark and reports requested MACs absent from the table.
 * ListPrimaries marks the qualifying primaries, and QueueSecondaries later queues those whose
 * secondaries were read.
 */
#include "tools/ravelin-cli/cli_selection.h"

#include "config/address_text.h"
#include "platform/utf8.h"
#include "secondary/secondary_rules.h"

#include <cstring>

namespace cli {
namespace {

// Converts a UTF-16 text into a std::string for the messages about missing MACs.
std::string Utf8(const char16_t* text) {
    std::string out;
    platform::Utf16ToUtf8(text, &out);
    return out;
}

} // namespace

std::vector<int> MarkSelection(DeviceTable& table, const CliOptions& options,
                               std::vector<std::string>* missing) {
    std::vector<int> selected;
    for (int slot = 0; slot < table.count; ++slot) {
        DeviceEntry& e = table.slots[slot];
        bool chosen = false;
        switch (options.select) {
        case SelectKind::All:
            chosen = true;
            break;
        case SelectKind::Status:
            chosen = e.status == options.selectStatus;
            break;
        case SelectKind::Macs:
            for (const auto& mac : options.selectMacs) {
                // Compares the six MAC bytes; an entry is chosen if any requested address equals
                // its own.
                chosen = chosen || std::memcmp(mac.data(), e.macAddress, 6) == 0;
            }
            break;
        case SelectKind::None:
            break;
        }
        // Every entry is rewritten, so marks from an earlier selection never carry over.
        e.selection = chosen ? kShownSelected : kShown;
        if (chosen) {
            selected.push_back(slot);
        }
    }
    if (missing) {
        for (const auto& mac : options.selectMacs) {
            // A requested MAC that matches no row is reported in text form. A duplicated request
            // is reported once per copy.
            if (FindEntryByMac(table, mac.data()) == kNoSlot) {
                char16_t text[kMacTextUnits];
                MacToText(mac.data(), text);
                missing->push_back(Utf8(text));
            }
        }
    }
    return selected;
}

std::vector<int> ListPrimaries(DeviceTable& table) {
    std::vector<int> listed;
    for (int slot = 0; slot < table.count; ++slot) {
        DeviceEntry& e = table.slots[slot];
        e.secondaryState = QualifiesAsPrimary(e) ? kSecondaryPresent : kSecondaryInvalid;
        if (e.secondaryState == kSecondaryPresent) {
            listed.push_back(slot);
        }
    }
    return listed;
}

std::string QueueSecondaries(DeviceTable& table, bool bootloader) {
    // All candidates are checked before any is changed, so a refusal leaves every secondary state
    // untouched.
    for (int slot = 0; slot < table.count; ++slot) {
        const DeviceEntry& e = table.slots[slot];
        if (e.secondaryState != kSecondaryTested) {
            continue;
        }
        if (!HasValidPackage(e, bootloader)) {
            return platform::Utf16ToUtf8Lossy(MissingPackageMessage(e, bootloader));
        }
    }
    for (int slot = 0; slot < table.count; ++slot) {
        DeviceEntry& e = table.slots[slot];
        if (e.secondaryState == kSecondaryTested) {
            e.secondaryState = kSecondarySelected;
        }
    }
    return {};
}

} // namespace cli
