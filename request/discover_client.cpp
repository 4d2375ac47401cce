/*
 * Broadcasts a discovery request for one device type through a one-off ProcExchange. The prefix
 * carries this station's route, the type and an all-zero MAC text, optionally followed by start
 * and end address texts. It succeeds only when the reply carries the discovery code and a one-byte
 * success status.
 */
#include "request/discover_client.h"

#include "platform/byte_io.h"
#include "request/param_list.h"
#include "request/proc_api.h"
#include "request/request_items.h"

#include <cstddef>

namespace {

constexpr uint16_t kCommandQryDiscover = 1;
constexpr char16_t kAnyMac[] = u"0:0:0:0:0:0";
static_assert(sizeof kAnyMac == 24);

// Adds a UTF-16 text with its zero unit as UTF-16LE bytes.
bool AddText(ProcExchange* exchange, uint16_t tag, const char16_t* text) {
    uint8_t bytes[2 * kItemTextUnits];
    size_t n = 0;
    // Cut at kItemTextUnits - 1 units, so the zero unit always fits.
    while (n < kItemTextUnits - 1 && text[n] != 0) {
        platform::StoreLe16(bytes + 2 * n, text[n]);
        ++n;
    }
    bytes[2 * n] = bytes[2 * n + 1] = 0;
    return ProcExchangeAdd(exchange, kValueBytes, tag, static_cast<uint16_t>(2 * (n + 1)), 0,
                           bytes) > 0;
}

bool Discover(ProcExchange* exchange, uint8_t deviceType, const char16_t* start,
              const char16_t* end) {
    const uint32_t route = kRouteThisStation;
    // Only results above zero count as added here.
    if (ProcExchangeAdd(exchange, kValueUint32, kTagRoute, 4, 0, &route) <= 0 ||
        ProcExchangeAdd(exchange, kValueByte, kTagDeviceType, 1, 0, &deviceType) <= 0 ||
        !AddText(exchange, kTagMacText, kAnyMac)) {
        return false;
    }
    // An end address is sent only together with a start; a null start sends neither.
    if (start && (!AddText(exchange, kTagAddressText, start) ||
                  (end && !AddText(exchange, kTagAddressText, end)))) {
        return false;
    }
    uint16_t replyCode = 0;
    if (ProcExchangeCall(exchange, kCommandQryDiscover, &replyCode) < 0) {
        return false;
    }
    uint8_t type = 0;
    uint16_t tag = 0;
    int length = 1;
    uint8_t status = 0;
    return ProcExchangeGet(exchange, &type, &tag, &length, nullptr, &status) >= 0 &&
           replyCode == kCommandQryDiscover && type == kValueByte && tag == kTagStatus &&
           length == 1 && status == kStatusSuccess;
}

} // namespace

bool BroadcastQryDiscover(uint8_t deviceType, const char16_t* start, const char16_t* end) {
    ProcExchange* exchange = ProcExchangeCreate();
    if (!exchange) {
        return false;
    }
    const bool sent = Discover(exchange, deviceType, start, end);
    // Freed on both outcomes before the result is returned.
    ProcExchangeFree(exchange);
    return sent;
}
