// What a simulated unit reads from the station: a received envelope opened as a unit
// opens it, and the group, network and login bodies. The first byte picks the reader;
// the rest is the input, copied to a buffer of exactly its size.
#include "tools/unit-sim/unit_messages.h"
#include "tools/unit-sim/unit_packet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) {
        return 0;
    }
    const uint8_t pick = data[0];
    const size_t length = size - 1;
    std::unique_ptr<uint8_t[]> input(new uint8_t[length == 0 ? 1 : length]);
    if (length > 0) {
        std::memcpy(input.get(), data + 1, length);
    }
    switch (pick % 4) {
    case 0: {
        static const uint8_t mac[6] = {0x02, 0x52, 0x56, 0x00, 0x00, 0x01};
        unitsim::UnitKeys keys;
        keys.mac = mac;
        keys.name = u"unit0001";
        uint8_t source[4];
        uint16_t payloadLength = 0;
        const size_t offset =
            unitsim::OpenUnitPacket(input.get(), length, pick & 0x70, keys, source, &payloadLength);
        if (offset != 0 && offset + payloadLength > length) {
            __builtin_trap(); // a payload said to lie past what was received
        }
        break;
    }
    case 1:
        unitsim::ReadGroupBody(input.get(), length);
        break;
    case 2:
        unitsim::ReadNetBody(input.get(), length);
        break;
    default:
        if (const auto login = unitsim::ReadLoginBody(input.get(), length);
            login && login->password.size() > 31) {
            __builtin_trap();
        }
        break;
    }
    return 0;
}
