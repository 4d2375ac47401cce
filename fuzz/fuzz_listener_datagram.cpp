// A received datagram on its way from the listener's buffer to a posted record: the
// envelope opened with the station's keys, the reply's kind, and the discovery,
// group-information and network-information decoders behind it. Without a window the
// records are made and then freed, as when no window is there.
//
// The first byte chooses the input's form: with bit 7 the rest is the datagram as
// received; otherwise its low seven bits are the flags of an envelope built here around
// the rest (command, sub-command, body), so the fuzzer reaches the decoders behind the
// envelope's checks.
// The datagram's record holds 1,024 bytes like the listener's; the bytes after the
// datagram are poisoned under ASan, so reading past the datagram is caught.
#include "listener/broadcast_listener.h"
#include "protocol/packet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define RAVELIN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#endif
#endif
#ifndef RAVELIN_POISON
#define RAVELIN_POISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr uint8_t kStationMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr uint8_t kUnitIp[4] = {127, 0, 0, 9};
constexpr uint8_t kUnitMac[6] = {0x02, 0x52, 0x56, 0x00, 0x00, 0x09};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    ReplyKeys keys{};
    std::memcpy(keys.stationMac, kStationMac, sizeof kStationMac);
    std::memcpy(keys.groupName, u"Station", sizeof u"Station");

    auto datagram = std::make_unique<DatagramRecord>();
    size_t length = 0;
    if ((data[0] & 0x80) != 0) {
        length = size - 1;
        if (length <= kFragmentLimit || length > kDatagramCapacity) {
            return 0; // the listener hands over nothing else
        }
        std::memcpy(datagram->bytes, data + 1, length);
    } else {
        // A unit's reply to the station: command and sub-command, then the body.
        if (size < 3) {
            return 0;
        }
        const auto flags = static_cast<uint8_t>(data[0] & 0x7F);
        length = BuildPacket(kUnitIp, kUnitMac, keys.groupName, datagram->bytes, kDatagramCapacity,
                             flags, data[1], data[2], data + 3, size - 3);
        if (length <= kFragmentLimit) {
            return 0;
        }
    }
    datagram->length = static_cast<uint32_t>(length);
    RAVELIN_POISON(datagram->bytes + length, kDatagramCapacity - length);
    // The worker procedure frees the record; the allocator unpoisons it when it hands
    // the memory out again.
    ProcessBroadcastResp(std::move(datagram), keys);
    return 0;
}
