// The identity both CompTalk session records carry (the host and port, the unit's MAC, the
// station's address and MAC, the group name and key, the flags), filled in one way.
#pragma once

#include "platform/fixed_text.h"

#include <cstdint>
#include <cstring>
#include <string_view>

template <typename Session>
void SetSessionIdentity(Session& session, uint8_t flags, const char* host, uint16_t port,
                        const uint8_t* unitMac, const uint8_t* stationIp, const uint8_t* stationMac,
                        std::u16string_view groupName, std::u16string_view groupKey) {
    if (host) {
        std::strncpy(session.host, host, sizeof session.host - 1);
    }
    session.port = port;
    if (unitMac) {
        std::memcpy(session.unitMac, unitMac, 6);
    }
    if (stationMac) {
        std::memcpy(session.stationMac, stationMac, 6);
    }
    if (stationIp) {
        std::memcpy(session.stationIp, stationIp, 4);
    }
    // A name ends at its first zero unit, whatever the view's length.
    CopyText(groupName.substr(0, groupName.find(u'\0')), session.groupName);
    CopyText(groupKey.substr(0, groupKey.find(u'\0')), session.groupKey);
    session.flags = flags;
}
