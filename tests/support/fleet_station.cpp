/*
 * Runs the real station engine against unit-sim on loopback, with the test thread standing in for
 * the main window. The constructor gives each slot its own ports and unit addresses, fills the
 * shared thread context, points notifications at window_, starts the simulator, then the engine.
 * PlayOne turns each queued window message into a Notice and merges any record it carries into the
 * engine's table, and Play repeats this until a predicate holds. Discover and RunJob are built on
 * Play. UnitRequests reads the simulator's JSON log back into request names for each unit.
 */
#include "tests/support/fleet_station.h"

#include "config/config_items.h"
#include "fleet/device_notices.h"
#include "protocol/broadcast.h"

#include <cstring>

namespace upgradetest {
namespace {

uint8_t Octet(uint32_t ip, int i) {
    return static_cast<uint8_t>(ip >> (24 - 8 * i));
}

// The value of "key": in a JSON line, as raw text (quotes removed for strings).
bool Field(const std::string& line, const std::string& key, std::string& value) {
    // The first occurrence of "key": anywhere in the text is the one used.
    const std::string pattern = "\"" + key + "\":";
    size_t at = line.find(pattern);
    if (at == std::string::npos) {
        return false;
    }
    at += pattern.size();
    // In a string value a backslash copies the next character as it is, so \" yields a quote; the
    // value ends at the first unescaped quote or at the end of the text.
    if (at < line.size() && line[at] == '"') {
        std::string out;
        for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
            }
            out.push_back(line[i]);
        }
        value = out;
        return true;
    }
    // A bare value runs up to the next comma or brace, so "ms":1234, gives 1234; if neither
    // follows, npos makes substr take the rest.
    size_t end = line.find_first_of(",}", at);
    value = line.substr(at, end - at);
    return true;
}

} // namespace

// Slot s gives broadcast port 23000+10s, listen port +1, session port +2, and first unit
// 127.20.s.2; slot 3 uses 23030 to 23032 and 127.20.3.2.
FleetStation::FleetStation(const FleetSpec& spec)
    : spec_(spec), firstIp_(simtest::Ip(127, 20, static_cast<uint8_t>(spec.slot), 2)),
      broadcastPort_(static_cast<uint16_t>(23000 + 10 * spec.slot)),
      listenPort_(static_cast<uint16_t>(23001 + 10 * spec.slot)),
      sessionPort_(static_cast<uint16_t>(23002 + 10 * spec.slot)),
      engine_(TheThreadContext(), TheConfig()) {
    logPath_ = simtest::TempDir() + "/units.jsonl";
    ThreadContext& context = TheThreadContext();
    // The engine was built on this same context, so it is reset before this station's values go
    // in.
    ResetThreadContext(context);
    // Copies at most kNameUnits-1 units, so the last unit of each buffer is left alone.
    std::u16string(u"Station").copy(context.groupName, kNameUnits - 1);
    std::u16string(u"stationpw").copy(context.groupKey, kNameUnits - 1);
    context.unitSessionPort = sessionPort_;
    context.managerPort = 2002;
    context.broadcastPort = broadcastPort_;
    context.listenPort = listenPort_;
    context.cipherMode = 1;
    context.searchFlags = kSearchByRange; // every request goes to one unit's own address
    const uint8_t stationIp[4] = {127, 0, 0, 1};
    std::memcpy(context.stationIp, stationIp, 4);
    const uint8_t mask[4] = {255, 0, 0, 0};
    std::memcpy(context.stationMask, mask, 4);

    // Engine notifications are posted to window_, whose queue PlayOne drains on the test thread.
    platform::SetNotifyWindow(window_.handle());

    std::vector<std::string> args = {"--units",
                                     std::to_string(spec.units),
                                     "--first-ip",
                                     simtest::IpText(firstIp_),
                                     "--broadcast-port",
                                     std::to_string(broadcastPort_),
                                     "--station-port",
                                     std::to_string(listenPort_),
                                     "--session-port",
                                     std::to_string(sessionPort_),
                                     "--log",
                                     logPath_};
    // Test-specific simulator options go after the base ones.
    args.insert(args.end(), spec.simArgs.begin(), spec.simArgs.end());
    // If unit-sim does not start, the engine is never started and Started() stays false.
    if (!sim_.Start(args)) {
        return;
    }
    // The station counts as started only when the engine starts and is listening within 5 s.
    started_ = engine_.Start() && engine_.WaitUntilListening(5000);
}

FleetStation::~FleetStation() {
    // The engine is shut down before the notify window is cleared and the simulator is stopped.
    engine_.Shutdown(false);
    platform::SetNotifyWindow(platform::kNoWindow);
    sim_.Stop();
}

ThreadContext& FleetStation::Context() {
    return engine_.context();
}

std::string FleetStation::UnitIp(int k) const {
    // Unit k's address is the first address plus k as a 32-bit number, so any carry moves into the
    // third octet.
    return simtest::IpText(firstIp_ + static_cast<uint32_t>(k));
}

const DeviceEntry* FleetStation::Entry(int k) const {
    const uint32_t ip = firstIp_ + static_cast<uint32_t>(k);
    const DeviceTable& table = engine_.Table();
    // Linear scan of the occupied slots for the one whose four address bytes match unit k; nullptr
    // when unit k has no entry yet.
    for (int slot = 0; slot < table.count; ++slot) {
        const uint8_t* a = table.slots[slot].ipAddress;
        if (a[0] == Octet(ip, 0) && a[1] == Octet(ip, 1) && a[2] == Octet(ip, 2) &&
            a[3] == Octet(ip, 3)) {
            return &table.slots[slot];
        }
    }
    return nullptr;
}

void FleetStation::Merge(const Notice& notice) {
    // Notices without a record, such as progress and pass ends, leave the table unchanged.
    if (!notice.record) {
        return;
    }
    engine_.Merge(notice.code, *notice.record, kDeviceTableSlots);
}

bool FleetStation::PlayOne(uint32_t timeoutMs, Notice& notice) {
    platform::Message message;
    // False when no message arrives within timeoutMs.
    if (!window_.TakeMessage(message, timeoutMs)) {
        return false;
    }
    notice.code = static_cast<uint32_t>(message.wParam);
    notice.value = message.lParam;
    // The notice takes over the record attached to the message. Merging happens before returning,
    // so Play's next done() check already sees the updated table.
    notice.record = message.record.Take<DeviceEntry>();
    Merge(notice);
    return true;
}

bool FleetStation::Discover(int expected) {
    const ThreadContext& context = engine_.context();
    // One broadcast query per unit, each sent to that unit's own address from the station's
    // address, MAC and group name.
    for (int k = 0; k < spec_.units; ++k) {
        const uint32_t ip = firstIp_ + static_cast<uint32_t>(k);
        const uint8_t destination[4] = {Octet(ip, 0), Octet(ip, 1), Octet(ip, 2), Octet(ip, 3)};
        SendBroadcastToloQuery(broadcastPort_, context.stationIp, destination, context.stationMac,
                               context.groupName, PassFlagsByte(context));
    }
    // Discovery notices are merged but not kept. The result is true once the table holds
    // `expected` entries within 10 s.
    return Play([&] { return engine_.Table().count >= expected; }, 10000, nullptr);
}

void FleetStation::SelectAll() {
    // Marks every occupied slot selected through the shared table's Write.
    engine_.table().Write([](DeviceTable& table) {
        for (int slot = 0; slot < table.count; ++slot) {
            table.slots[slot].selection = kShownSelected;
        }
        return 0;
    });
}

std::vector<Notice> FleetStation::RunJob(uint8_t bit, uint32_t endCode, int timeoutMs) {
    std::vector<Notice> seen;
    engine_.HandJob(bit);
    // Play's result is ignored: on timeout the notices seen so far are still returned, so callers
    // check the last one themselves.
    Play(
        [&] {
            // The pass is over only at a notice with no record, the requested end code and the
            // kPassEnded value.
            return !seen.empty() && !seen.back().record && seen.back().code == endCode &&
                   seen.back().value == kPassEnded;
        },
        timeoutMs, &seen);
    return seen;
}

std::vector<SimRequest> UnitRequests(const std::string& logPath, const std::string& ip) {
    std::vector<SimRequest> out;
    // Only this unit's request entries are read, in log order.
    for (const std::string& line :
         simtest::LinesWith(logPath, {"\"ip\":\"" + ip + "\"", "\"dir\":\"request\""})) {
        SimRequest request{};
        std::string value;
        // ms stays 0 when absent, since request is value-initialised.
        if (Field(line, "ms", value)) {
            request.ms = std::stoll(value);
        }
        // The checks run in order: a "request" field wins over "upgrade", "data" and "command",
        // and entries with none of these are skipped.
        if (Field(line, "request", value)) {
            request.what = value;
        } else if (Field(line, "upgrade", value)) {
            request.what = "upgrade " + value;
        } else if (Field(line, "data", value)) {
            request.what = "secondaries " + value;
        } else if (Field(line, "command", value)) {
            std::string tag;
            // Queries and configs take their tag as a suffix; any command number not mapped here
            // keeps its raw number.
            if (value == "4") {
                request.what = "login";
            } else if (value == "3") {
                request.what = "logout";
            } else if (value == "8" && Field(line, "tag", tag)) {
                request.what = "query " + tag;
            } else if (value == "10" && Field(line, "tag", tag)) {
                request.what = "config " + tag;
            } else {
                request.what = "command " + value;
            }
        } else {
            continue;
        }
        out.push_back(request);
    }
    return out;
}

std::vector<std::string> UnitRequestNames(const std::string& logPath, const std::string& ip) {
    std::vector<std::string> names;
    for (const SimRequest& r : UnitRequests(logPath, ip)) {
        names.push_back(r.what);
    }
    return names;
}

} // namespace upgradetest
