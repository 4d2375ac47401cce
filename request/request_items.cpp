/*
 * Helpers that read the items of an unpacked request by position: tag checks, UTF-16 text and
 * address items, routing and a flags byte.
 */
#include "request/request_items.h"

#include "config/address_text.h"
#include "platform/byte_io.h"

// True when the first items carry these tags in order; extra items after them are allowed.
// Example: tags 5, 7, 9 match {5, 7}.
bool TagsAre(const UnpackedRequest& request, std::initializer_list<uint16_t> tags) {
    if (request.count < static_cast<int>(tags.size())) {
        return false;
    }
    int i = 0;
    for (uint16_t tag : tags) {
        if (request.items[i++].tag != tag) {
            return false;
        }
    }
    return true;
}

bool HasItem(const UnpackedRequest& request, int i, uint16_t tag) {
    return i < request.count && request.items[i].tag == tag;
}

// Reads little-endian UTF-16 units up to a zero unit, the item's length or units - 1, whichever
// comes first, and always terminates; a missing item gives an empty text.
void ItemText(const UnpackedRequest& request, int i, char16_t* text, int units) {
    int n = 0;
    if (i < request.count) {
        const uint8_t* bytes = request.Value(i);
        // An odd byte length drops its last byte.
        const int available = request.items[i].length / 2;
        for (; n < available && n < units - 1; ++n) {
            const auto unit = static_cast<char16_t>(platform::LoadLe16(bytes + 2 * n));
            if (unit == 0) {
                break;
            }
            text[n] = unit;
        }
    }
    text[n] = 0;
}

void ItemIp(const UnpackedRequest& request, int i, uint8_t (&address)[4]) {
    char16_t text[kItemTextUnits];
    ItemText(request, i, text, kItemTextUnits);
    TextToIp(text, address);
}

void ItemMac(const UnpackedRequest& request, int i, uint8_t (&mac)[6]) {
    char16_t text[kItemTextUnits];
    ItemText(request, i, text, kItemTextUnits);
    TextToMac(text, mac);
}

uint8_t RequestFlags(const ThreadContext& context, const UnpackedRequest& request) {
    // Taken from the first byte of item 1, or 0 when that item is missing or empty. Example: 0x10
    // with cipher mode 6 gives 0x12.
    const uint8_t deviceType =
        request.count > 1 && request.items[1].length > 0 ? request.Value(1)[0] : 0;
    // The cipher mode occupies the flags' two low bits.
    return static_cast<uint8_t>(deviceType | (context.cipherMode & 0x03));
}

bool RoutedHere(const UnpackedRequest& request) {
    return request.count > 0 && request.Number32(0) == kRouteThisStation;
}
