// Each handler reads its items by position, takes the defaults from its private copy of
// the thread context, sends only when the request is routed to this station, and answers
// with a status reply. A success status means the datagrams were handed to the network.
#include "request/broadcast_commands.h"

#include "platform/byte_io.h"
#include "protocol/broadcast.h"
#include "protocol/log.h"
#include "protocol/packet.h"
#include "request/reply.h"
#include "request/request_items.h"
#include "request/request_text.h"

#include <cstring>

namespace {

// Tags that each item position must carry; caseSetNetInfo repeats kTagDnsText and kTagPort because
// several of its items share a tag.
constexpr uint16_t kTagDeviceName = 10;
constexpr uint16_t kTagGroupSettings = 12;
constexpr uint16_t kTagNetOptions = 5;
constexpr uint16_t kTagMaskText = 7;
constexpr uint16_t kTagGatewayText = 8;
constexpr uint16_t kTagDnsText = 9;
constexpr uint16_t kTagPort = 6;

// The limited-broadcast address, used as the destination whenever a request gives no address item.
constexpr uint8_t kEveryAddress[4] = {255, 255, 255, 255};
// All zeros: the name and password that caseSetGroupInfo sends when a group-settings item is
// present.
constexpr char16_t kEmptyName[kNameUnits] = {};

// The fields every command here takes from the context copy.
struct Station {
    uint16_t port;
    uint8_t address[4];
    char16_t groupName[kNameUnits];

    // Handlers build this only once the request is routed here, and they send and log from these
    // copies rather than from the context.
    explicit Station(const ThreadContext& context) : port(context.broadcastPort) {
        std::memcpy(address, context.stationIp, sizeof address);
        CopyName32(groupName, context.groupName);
    }
};

// The status reply carries the request's own command code, with success or failure.
void Finish(ThreadContext& context, bool success) {
    ReplyStatus(context.request, success, context.request.command);
}

uint32_t ToNumber(const uint8_t (&address)[4]) {
    return platform::LoadBe32(address);
}

// The next address, the last octet first, carrying into the octet before it.
void NextAddress(uint8_t (&address)[4]) {
    for (int i = 3; i >= 0; --i) {
        if (++address[i] != 0) {
            return;
        }
    }
}

// The format must take four address octets, then six MAC bytes, in that order.
void LogMac(const char16_t* format, const uint8_t (&address)[4], const uint8_t (&mac)[6]) {
    LogMessage(kLogParams, format, address[0], address[1], address[2], address[3], mac[0], mac[1],
               mac[2], mac[3], mac[4], mac[5]);
}

// The format must take the port, the flags, a name, then four address octets.
void LogStation(const char16_t* format, const Station& station, uint8_t flags, const char16_t* name,
                const uint8_t (&address)[4]) {
    LogMessage(kLogParams, format, station.port, flags, name, address[0], address[1], address[2],
               address[3]);
}

} // namespace

// Sizes the packet the way BuildPacket does: a 30-byte body is 32 plaintext bytes, 48 in plain
// mode, or 22 + 32 = 54 enciphered.
bool ActionBodyFits(uint8_t flags, size_t bodyLength) {
    const size_t plain = 2 + bodyLength; // command and sub-command bytes, then the body
    const size_t packet = (flags & kCipherModeMask) == kCipherPlain
                              ? kPacketHeaderSize + plain
                              : kCipherPayloadOffset + 16 * ((plain + 15) / 16);
    return packet <= kBroadcastPacketRoom;
}

void caseQryDiscover(ThreadContext& context, const UnpackedRequest& request) {
    if (!TagsAre(request, {kTagRoute, kTagDeviceType})) {
        Finish(context, false);
        return;
    }
    uint8_t mac[6] = {};
    if (HasItem(request, 2, kTagMacText)) {
        ItemMac(request, 2, mac);
    }
    uint8_t start[4] = {255, 255, 255, 255};
    uint8_t end[4] = {255, 255, 255, 255};
    if (HasItem(request, 3, kTagAddressText)) {
        ItemIp(request, 3, start);
    }
    if (HasItem(request, 4, kTagAddressText)) {
        ItemIp(request, 4, end);
    }
    uint32_t count = 1;
    // With any other item count, count stays 1 and only the start address is queried.
    if (request.count == 4) {
        std::memcpy(end, start, sizeof end);
    } else if (request.count == 5) {
        // A reversed range collapses to the start address alone.
        if (ToNumber(end) < ToNumber(start)) {
            std::memcpy(end, start, sizeof end);
        }
        count = ToNumber(end) - ToNumber(start) + 1;
    }
    // Checked after parsing, so a request meant for another station is answered with a failure
    // status and nothing is sent.
    if (!RoutedHere(request)) {
        Finish(context, false);
        return;
    }

    const Station station(context);
    const uint8_t flags = RequestFlags(context, request);
    LogStation(u"case_QryDiscover: SendBroadcastToloQuery, port=%d, devtype=0x%2.2x, "
               u"toloname=%s, toloIP=%d.%d.%d.%d\n",
               station, flags, station.groupName, station.address);
    LogMessage(kLogParams,
               u"case_QryDiscover: SendBroadcastToloQuery, sIP=%d.%d.%d.%d, eIP=%d.%d.%d.%d, "
               u"macaddr=%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n",
               start[0], start[1], start[2], start[3], end[0], end[1], end[2], end[3], mac[0],
               mac[1], mac[2], mac[3], mac[4], mac[5]);

    bool success = true;
    uint8_t current[4];
    std::memcpy(current, start, sizeof current);
    // Stops at the first failed send, after the end address has been sent, or after `count` sends;
    // the end check comes before NextAddress, so the end address itself is queried.
    for (;;) {
        if (SendBroadcastToloQuery(station.port, station.address, current, mac, station.groupName,
                                   flags) != 0) {
            LogMessage(kLogError, u"case_QryDiscover: Failed SendBroadcastToloQuery\n");
            success = false;
            break;
        }
        if (std::memcmp(current, end, sizeof current) == 0) {
            break;
        }
        NextAddress(current);
        if (--count == 0) {
            break;
        }
    }
    Finish(context, success);
}

namespace {

using InfoSender = int (*)(uint16_t port, const uint8_t sourceIp[4], const uint8_t destIp[4],
                           const uint8_t mac[6], const char16_t* name, uint8_t flags);

// Group and network information requests differ only in their sender and texts.
void SendInfoRequest(ThreadContext& context, const UnpackedRequest& request, InfoSender send,
                     const char16_t* stationText, const char16_t* macText) {
    // Items are route, device type, the unit's MAC (required), and an optional destination in item
    // 3.
    if (!TagsAre(request, {kTagRoute, kTagDeviceType, kTagMacText})) {
        Finish(context, false);
        return;
    }
    uint8_t mac[6];
    ItemMac(request, 2, mac);
    uint8_t destination[4];
    std::memcpy(destination, kEveryAddress, sizeof destination);
    if (HasItem(request, 3, kTagAddressText)) {
        ItemIp(request, 3, destination);
    }
    bool success = false;
    if (RoutedHere(request)) {
        const Station station(context);
        const uint8_t flags = RequestFlags(context, request);
        LogStation(stationText, station, flags, station.groupName, station.address);
        LogMac(macText, destination, mac);
        // A sender result of 0 is success; any other result, or a request not routed here, gives a
        // failure reply.
        success =
            send(station.port, station.address, destination, mac, station.groupName, flags) == 0;
    }
    Finish(context, success);
}

} // namespace

// Differs from case_GetNetInfo only in its sender and log texts.
void caseGetGroupInfo(ThreadContext& context, const UnpackedRequest& request) {
    SendInfoRequest(context, request, SendBroadcastGetGroupInfo,
                    u"case_GetGroupInfo: SendBroadcastGetGroupInfo, port=%d, devtype=0x%2.2x, "
                    u"toloname=%s, toloIP=%d.%d.%d.%d\n",
                    u"case_GetGroupInfo: SendBroadcastGetGroupInfo, devIP=%d.%d.%d.%d, "
                    u"macaddr=%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n");
}

void case_GetNetInfo(ThreadContext& context, const UnpackedRequest& request) {
    SendInfoRequest(context, request, SendBroadcastGetNetInfo,
                    u"case_GetNetInfo: SendBroadcastGetNetInfo, port=%d, devtype=0x%2.2x, "
                    u"toloname=%s, toloIP=%d.%d.%d.%d\n",
                    u"case_GetNetInfo: SendBroadcastGetNetInfo, devIP=%d.%d.%d.%d, "
                    u"macaddr=%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n");
}

// Items are route, device type, MAC, device name, optional group settings in item 4, and an
// optional destination in item 5.
void caseSetGroupInfo(ThreadContext& context, const UnpackedRequest& request) {
    if (!TagsAre(request, {kTagRoute, kTagDeviceType, kTagMacText, kTagDeviceName})) {
        Finish(context, false);
        return;
    }
    uint8_t mac[6];
    ItemMac(request, 2, mac);
    char16_t text[kNameUnits];
    ItemText(request, 3, text, kNameUnits);
    char16_t deviceName[kNameUnits];
    CopyName32(deviceName, text);

    // What a group-settings item is meant to set is not settled: with one, the group name
    // and password go out empty and nothing of the item is sent.
    const bool groupItem = HasItem(request, 4, kTagGroupSettings) && request.items[4].length > 0;
    char16_t groupName[kNameUnits];
    char16_t password[kNameUnits];
    // Without a group-settings item, the context's group name and key are sent unchanged.
    CopyName32(groupName, groupItem ? kEmptyName : context.groupName);
    CopyName32(password, groupItem ? kEmptyName : context.groupKey);
    uint8_t destination[4];
    std::memcpy(destination, kEveryAddress, sizeof destination);
    if (HasItem(request, 5, kTagAddressText)) {
        ItemIp(request, 5, destination);
    }

    bool success = false;
    if (RoutedHere(request)) {
        const Station station(context);
        const uint8_t flags = RequestFlags(context, request);
        // Unlike the other handlers, this log line shows the group name to be sent, not the
        // station's own.
        LogStation(u"case_SetGroupInfo: SendBroadcastSetGroupInfo, port=%d, devtype=0x%2.2x, "
                   u"group=%s, toloIP=%d.%d.%d.%d\n",
                   station, flags, groupName, station.address);
        LogMac(u"case_SetGroupInfo: SendBroadcastSetGroupInfo, destIP=%d.%d.%d.%d, "
               u"macaddr=%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n",
               destination, mac);
        LogMessage(kLogParams,
                   u"case_SetGroupInfo: SendBroadcastSetGroupInfo, devName=%s, password=%s\n",
                   deviceName, password);
        // The name passed here is groupName, which may be empty, not the station's group name that
        // the other senders take.
        success = SendBroadcastSetGroupInfo(station.port, station.address, destination, mac,
                                            groupName, flags, deviceName, password) == 0;
    }
    Finish(context, success);
}

void caseSetNetInfo(ThreadContext& context, const UnpackedRequest& request) {
    // Thirteen tagged items are required: route, device type, MAC, options, unit address, mask,
    // gateway, three DNS servers, station address and two ports; item 13, the destination, is
    // optional.
    if (!TagsAre(request, {kTagRoute, kTagDeviceType, kTagMacText, kTagNetOptions, kTagAddressText,
                           kTagMaskText, kTagGatewayText, kTagDnsText, kTagDnsText, kTagDnsText,
                           kTagAddressText, kTagPort, kTagPort})) {
        Finish(context, false);
        return;
    }
    uint8_t mac[6];
    ItemMac(request, 2, mac);
    // The options number is passed through unchanged in the settings.
    const uint16_t netOptions = request.Number16(3);
    uint8_t unitAddress[4], mask[4], gateway[4], dns1[4], dns2[4], dns3[4];
    ItemIp(request, 4, unitAddress);
    ItemIp(request, 5, mask);
    ItemIp(request, 6, gateway);
    ItemIp(request, 7, dns1);
    ItemIp(request, 8, dns2);
    ItemIp(request, 9, dns3);

    char16_t stationText[kItemTextUnits];
    ItemText(request, 10, stationText, kItemTextUnits);
    uint8_t stationToSend[4];
    // An empty station-address text, not a missing item, selects the context's station address;
    // the tag list above already requires the item.
    if (stationText[0] == 0) {
        std::memcpy(stationToSend, context.stationIp, sizeof stationToSend);
    } else {
        ItemIp(request, 10, stationToSend);
    }
    uint16_t unitPort = request.Number16(11);
    // A port of 0 keeps the station's default: the unit session port here, the manager port below.
    if (unitPort == 0) {
        unitPort = context.unitSessionPort;
    }
    uint16_t stationPort = request.Number16(12);
    if (stationPort == 0) {
        stationPort = context.managerPort;
    }
    uint8_t destination[4];
    std::memcpy(destination, kEveryAddress, sizeof destination);
    if (HasItem(request, 13, kTagAddressText)) {
        ItemIp(request, 13, destination);
    }

    bool success = false;
    if (RoutedHere(request)) {
        const Station station(context);
        const uint8_t flags = RequestFlags(context, request);
        LogStation(u"case_SetNetInfo: SendBroadcastSetNetInfo, port=%d, devtype=0x%2.2x, "
                   u"toloname=%s, toloIP=%d.%d.%d.%d\n",
                   station, flags, station.groupName, stationToSend);
        LogMac(u"case_SetNetInfo: SendBroadcastSetNetInfo, destIP=%d.%d.%d.%d, "
               u"macaddr=%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n",
               destination, mac);
        LogMessage(kLogParams,
                   u"case_SetNetInfo: SendBroadcastSetNetInfo, devIP=%d.%d.%d.%d, netopt=%d, "
                   u"devsconnlport=%d, toloconnlport=%d\n",
                   unitAddress[0], unitAddress[1], unitAddress[2], unitAddress[3], netOptions,
                   unitPort, stationPort);
        LogMessage(kLogParams,
                   u"case_SetNetInfo: SendBroadcastSetNetInfo, subnetmask=%d.%d.%d.%d, "
                   u"gateway=%d.%d.%d.%d\n",
                   mask[0], mask[1], mask[2], mask[3], gateway[0], gateway[1], gateway[2],
                   gateway[3]);
        LogMessage(kLogParams,
                   u"case_SetNetInfo: SendBroadcastSetNetInfo, dns1=%d.%d.%d.%d, "
                   u"dns2=%d.%d.%d.%d, dns3=%d.%d.%d.%d\n",
                   dns1[0], dns1[1], dns1[2], dns1[3], dns2[0], dns2[1], dns2[2], dns2[3], dns3[0],
                   dns3[1], dns3[2], dns3[3]);
        // Zero-initialised first, so any settings field not set below goes out as zero.
        NetworkSettings settings{};
        settings.unitPort = unitPort;
        settings.stationPort = stationPort;
        settings.options = netOptions;
        std::memcpy(settings.unitIp, unitAddress, 4);
        std::memcpy(settings.mask, mask, 4);
        std::memcpy(settings.gateway, gateway, 4);
        std::memcpy(settings.dns1, dns1, 4);
        std::memcpy(settings.dns2, dns2, 4);
        std::memcpy(settings.dns3, dns3, 4);
        std::memcpy(settings.stationIp, stationToSend, 4);
        success = SendBroadcastSetNetInfo(station.port, station.address, destination, mac,
                                          station.groupName, flags, settings) == 0;
    }
    Finish(context, success);
}

void caseSendActions(ThreadContext& context, const UnpackedRequest& request) {
    // At least five items are required: route, device type, MAC, destination address, then the
    // action in item 4, whose tag and value are not checked here.
    if (request.count < 5 ||
        !TagsAre(request, {kTagRoute, kTagDeviceType, kTagMacText, kTagAddressText})) {
        Finish(context, false);
        return;
    }
    uint8_t mac[6];
    ItemMac(request, 2, mac);
    uint8_t destination[4];
    ItemIp(request, 3, destination);
    // Flags are read before the size check because the cipher mode decides the packet size.
    const uint8_t flags = RequestFlags(context, request);
    const RequestItem& action = request.items[4];
    // A body that does not fit one packet is refused here rather than handed on.
    if (!RoutedHere(request) || !ActionBodyFits(flags, action.length)) {
        Finish(context, false);
        return;
    }
    const Station station(context);
    LogMessage(kLogParams,
               u"case_SendActions: SendTalkBroadcast, port=%d, devtype=0x%2.2x, "
               u"toloIP=%d.%d.%d.%d\n",
               station.port, flags, station.address[0], station.address[1], station.address[2],
               station.address[3]);
    LogMac(u"case_SendActions: SendTalkBroadcast, destIP=%d.%d.%d.%d, "
           u"macaddr=%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n",
           destination, mac);
    // The low byte of the action item's tag goes out as one byte, with the item's value and length
    // as the body.
    const int result =
        SendTalkBroadcast(station.port, station.address, destination, mac, flags,
                          static_cast<uint8_t>(action.tag & 0xFF), request.Value(4), action.length);
    // Here any non-negative result counts as success, unlike the other senders, which must return
    // exactly 0.
    Finish(context, result >= 0);
}
