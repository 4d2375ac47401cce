// The session side of every unit: greeting, login against the group password, one answer
// per request, logout. Frames are read whole from a per-session buffer.
#include "platform/byte_io.h"
#include "platform/utf_text.h"
#include "tools/unit-sim/simulator.h"
#include "tools/unit-sim/unit_packet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace unitsim {
namespace {

// Tags session events for the epoll loop. The top byte 6 must equal kSessionSource in
// simulator.cpp, which decodes the kind from the top byte. The session id fills the low 56 bits.
constexpr uint64_t kSessionTag = uint64_t{6} << 56;
// Size the answer body is zero-padded to when the oversize fault applies.
constexpr size_t kOversizeBody = 2030;
// Room handed to SealUnitPacket for one sealed answer. A zero return from sealing means nothing is
// sent.
constexpr size_t kPacketRoom = 2200;
// Command byte the greeting carries under the badGreeting fault, in place of kGreetingCommand.
constexpr uint8_t kBadGreetingCommand = 7;
// Prefix a secondaries-upgrade payload must start with; HandleRequest compares it with memcmp.
constexpr uint8_t kSecondariesMagic[4] = {0x95, 0x13, 0x24, 0x08};

// Six bytes as upper-case hex pairs joined by colons: 17 characters plus the terminator fill the
// 18-byte buffer.
std::string MacText(const uint8_t* mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// Two lower-case hex digits per byte with no separator, e.g. {0x0A, 0xFF} gives "0aff"; a zero
// length gives an empty string.
std::string Hex(const uint8_t* bytes, size_t length) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

} // namespace

// Accepts until accept4 fails, whether with EAGAIN or any other error. Each connection gets a
// fresh id, TCP_NODELAY, an epoll registration tagged with that id, and a "connected" log line,
// then either the refuse fault or the greeting.
void Simulator::AcceptSessions(uint32_t index) {
    Unit& unit = fleet_[index];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        int fd = accept4(unit.tcpListener, reinterpret_cast<sockaddr*>(&from), &fromLength,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        if (Rebooting(unit)) {
            close(fd); // nothing answers while the unit restarts
            continue;
        }
        int on = 1;
        // Disables Nagle batching, so each small answer leaves at once.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Session session;
        session.id = nextSessionId_++;
        session.fd = fd;
        session.unit = index;
        session.peer =
            Ipv4Text(ntohl(from.sin_addr.s_addr)) + ":" + std::to_string(ntohs(from.sin_port));
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kSessionTag | session.id;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            close(fd);
            continue;
        }
        // Ids come from an ever-increasing counter, so emplace always inserts.
        auto [it, added] = sessions_.emplace(session.id, std::move(session));
        JsonLine line = LogBase(unit, "event", "tcp", it->second.peer);
        line.Add("event", "connected").Add("session", static_cast<int64_t>(it->second.id));
        log_.Write(line);
        // The refuseFirst fault counts across the unit's whole life. With refuseFirst = 2, the
        // first two connections are logged and closed at once, and the third gets a greeting.
        if (unit.sessionsRefused < unit.faults.refuseFirst) {
            ++unit.sessionsRefused;
            CloseSession(it->first);
            continue;
        }
        if (!unit.faults.noGreeting) {
            SendGreeting(it->second);
        }
    }
}

// The body is "unit-sim " plus the unit name as UTF-8 and a terminating zero byte, sent with sub
// 0. faulty is false, so answer faults never touch the greeting; only badGreeting changes its
// command.
void Simulator::SendGreeting(Session& session) {
    Unit& unit = fleet_[session.unit];
    std::string text = "unit-sim " + platform::Utf16ToUtf8Lossy(unit.name);
    Bytes body(text.begin(), text.end());
    body.push_back(0);
    uint8_t command = unit.faults.badGreeting ? kBadGreetingCommand : kGreetingCommand;
    SendSessionAnswer(session, command, 0, body, false);
}

// Drains the socket into session.in until recv would block. A zero return (the peer closed) or any
// other error closes the session. Complete frames are then cut from the front of the buffer one at
// a time.
void Simulator::ReadSession(uint64_t id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) {
        return;
    }
    Session& session = it->second;
    uint8_t chunk[4096];
    for (;;) {
        ssize_t got = recv(session.fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            session.in.insert(session.in.end(), chunk, chunk + got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        CloseSession(id); // the station hung up, or the connection failed
        return;
    }
    // Whole frames only: header, then the payload length it announces.
    while (session.in.size() >= 16) {
        // The header is 16 bytes, with the payload length big-endian in bytes 14 and 15. Example:
        // 20 bytes buffered and a length of 10 means waiting until 26 are there.
        size_t length = platform::LoadBe16(session.in.data() + 14);
        // An impossible length closes the session instead of waiting, since the stream cannot be
        // resynchronised.
        if (length == 0 || length > 2047) {
            JsonLine line = LogBase(fleet_[session.unit], "request", "tcp", session.peer);
            line.AddBool("refused", true).Add("reason", "bad frame length");
            log_.Write(line);
            CloseSession(id);
            return;
        }
        if (session.in.size() < 16 + length) {
            break;
        }
        // The frame is copied out because its bytes are erased from session.in before HandleFrame
        // gets a writable pointer to them.
        Bytes frame(session.in.begin(), session.in.begin() + static_cast<long>(16 + length));
        session.in.erase(session.in.begin(), session.in.begin() + static_cast<long>(16 + length));
        HandleFrame(session, frame.data(), frame.size());
        // The frame may have ended the session.
        if (sessions_.find(id) == sessions_.end()) {
            return;
        }
    }
}

// Opens the packet with keys made from the unit's MAC and group name. An offset of 0 means it did
// not open. The payload must hold at least its command and sub bytes; the rest goes to
// HandleRequest as the body.
void Simulator::HandleFrame(Session& session, uint8_t* packet, size_t size) {
    Unit& unit = fleet_[session.unit];
    JsonLine request = LogBase(unit, "request", "tcp", session.peer);
    request.Add("session", static_cast<int64_t>(session.id));
    uint8_t source[4] = {};
    uint16_t length = 0;
    std::u16string keyName = unit.group;
    // keyName is a local copy that lives through the OpenUnitPacket call, so its c_str pointer
    // stays valid.
    UnitKeys keys{unit.mac.data(), keyName.c_str()};
    size_t offset = OpenUnitPacket(packet, size, options_.sourceType, keys, source, &length);
    if (offset == 0 || length < 2) {
        request.Add("bytes", static_cast<uint32_t>(size)).AddBool("refused", true);
        log_.Write(request);
        return;
    }
    const uint8_t* payload = packet + offset;
    request.Add("command", payload[0]).Add("sub", payload[1]);
    HandleRequest(session, unit, payload[0], payload[1], payload + 2, length - 2u, request);
}

// Login and logout are answered whatever the session's state; every other request needs a
// successful login first. refuse logs the request and answers a single kRefused byte with the
// unit's answer faults applied.
void Simulator::HandleRequest(Session& session, Unit& unit, uint8_t command, uint8_t sub,
                              const uint8_t* body, size_t length, JsonLine& request) {
    auto refuse = [&](const char* reason) {
        request.Add("refusedBecause", reason);
        log_.Write(request);
        SendSessionAnswer(session, command, sub, Bytes{kRefused}, true);
    };
    if (command == kLoginCommand) {
        auto login = ReadLoginBody(body, length);
        // Login needs a body that parses and is exactly kLoginBodyLength long, no loginRefused
        // fault, and a matching password. A failed attempt also clears an earlier successful
        // login.
        bool accepted = login && length == kLoginBodyLength && !unit.faults.loginRefused &&
                        login->password == unit.password;
        if (login) {
            request.Add("stationMac", MacText(login->stationMac.data()))
                .Add("password", platform::Utf16ToUtf8Lossy(login->password));
        }
        request.AddBool("accepted", accepted);
        log_.Write(request);
        session.loggedIn = accepted;
        // Sending may end the session, so everything about it is settled first.
        session.closeWhenSent = accepted && unit.faults.closeAfterLogin;
        // faulty is false: login answers escape the answer faults.
        SendSessionAnswer(session, kLoginCommand, 0, Bytes{accepted ? kAccepted : kRefused}, false);
        return;
    }
    if (command == kLogoutCommand) {
        log_.Write(request);
        session.loggedIn = false;
        // Carried into QueueSessionBytes, so the session closes once the answer is flushed, even
        // when it is sent later.
        session.closeWhenSent = true;
        SendSessionAnswer(session, kLogoutCommand, sub, Bytes{kAccepted}, true);
        return;
    }
    if (!session.loggedIn) {
        refuse("not logged in");
        return;
    }
    // A query's argument: four bytes, big-endian, or none.
    bool hasArgument = length >= 4;
    // With no argument the value is 0xFFFFFFFF. The secondary lookup also checks hasArgument, so
    // an absent argument never matches a secondary.
    uint32_t argument = hasArgument ? platform::LoadBe32(body) : 0xFFFFFFFFu;
    if (command == kStateQuery || command == kConfigQuery) {
        request.Add("tag", sub);
        if (hasArgument) {
            request.Add("argument", argument);
        }
    }
    // Linear search of the unit's secondaries by id. Returns null when there is no argument or no
    // id matches.
    auto secondary = [&]() -> const Secondary* {
        for (const Secondary& s : unit.secondaries) {
            if (hasArgument && s.id == argument) {
                return &s;
            }
        }
        return nullptr;
    };
    if (command == kStateQuery && sub == kPackageTag) {
        // Compares the unit's software as a single number with kPackageQueryVersion; older units
        // refuse this query.
        if (VersionNumber(unit.sw) < kPackageQueryVersion) {
            refuse("software too old for the package query");
            return;
        }
        log_.Write(request);
        SendSessionAnswer(session, command, sub, PackageAnswer(unit.package), true);
        return;
    }
    if (command == kStateQuery && sub == kSecondaryListTag) {
        log_.Write(request);
        SendSessionAnswer(session, command, sub, SecondaryListAnswer(unit), true);
        return;
    }
    if ((command == kStateQuery && (sub == kSecondaryVersionsTag || sub == kSecondaryModelTag)) ||
        (command == kConfigQuery && sub == kSecondaryNameTag)) {
        const Secondary* s = secondary();
        if (s == nullptr) {
            refuse("no such secondary");
            return;
        }
        log_.Write(request);
        // A config query answers the name, the versions tag answers SecondaryVersionsAnswer, and
        // the model tag answers the model.
        Bytes answer = command == kConfigQuery        ? NarrowTextAnswer(s->name)
                       : sub == kSecondaryVersionsTag ? SecondaryVersionsAnswer(*s)
                                                      : NarrowTextAnswer(s->model);
        SendSessionAnswer(session, command, sub, answer, true);
        return;
    }
    if (command == kUnitCommand && sub == kUpgradeSub) {
        // Four zero bytes, then the text and its zero byte.
        std::string text;
        // The text runs from byte 4 to the first zero byte or the body's end; strnlen keeps the
        // scan inside the body. Example: a 10-byte body yields at most 6 characters.
        if (length > 4) {
            const auto* start = reinterpret_cast<const char*>(body + 4);
            text.assign(start, strnlen(start, length - 4));
        }
        request.AddNarrow("upgrade", text);
        auto upgrade = ParseUpgradeCommand(text);
        // A length under 5 leaves no room for even one text byte, so it is refused even if the
        // empty text parsed.
        if (length < 5 || !upgrade) {
            refuse("not an upgrade command");
            return;
        }
        request.Add("method", upgrade->method)
            .Add("option", upgrade->option)
            .AddBool("testOnly", upgrade->testOnly);
        if (!upgrade->file.empty()) {
            request.AddNarrow("file", upgrade->file);
        }
        if (!upgrade->server.empty()) {
            request.AddNarrow("server", upgrade->server);
        }
        log_.Write(request);
        SendSessionAnswer(session, command, sub, Bytes{kAccepted}, true);
        // A negative installAfterMs still accepts the command but installs nothing. Start also
        // skips the package workers in that case.
        if (options_.installAfterMs >= 0) {
            StartUpgrade(unit.index, *upgrade);
        }
        return;
    }
    if (command == kUnitCommand && sub == kSecondariesUpgradeSub) {
        // Skips the four leading bytes when there is more than that; otherwise the data is empty.
        const uint8_t* data = length > 4 ? body + 4 : body;
        size_t dataLength = length > 4 ? length - 4 : 0;
        request.Add("data", Hex(data, dataLength));
        if (unit.secondaries.empty()) {
            refuse("no secondaries");
            return;
        }
        // The length test comes first, so memcmp only runs on 5 or 6 bytes, which always cover the
        // 4-byte prefix.
        if ((dataLength != 5 && dataLength != 6) ||
            std::memcmp(data, kSecondariesMagic, sizeof kSecondariesMagic) != 0) {
            refuse("not secondaries data");
            return;
        }
        log_.Write(request);
        SendSessionAnswer(session, command, sub, Bytes{kAccepted}, true);
        if (options_.installAfterMs >= 0) {
            uint32_t index = unit.index;
            // Captures the unit index by value because the callback runs after this frame's
            // references are gone.
            After(options_.installAfterMs, [this, index] { InstallSecondaries(index); });
        }
        return;
    }
    // Any other command/sub pair is logged with its body length and refused.
    request.Add("bodyLength", static_cast<uint32_t>(length));
    refuse("not simulated");
}

// Faults apply only when faulty is true. oversize zero-pads the body, wrongSub flips the top bit
// of sub (0x02 becomes 0x82), and badCrc is passed to sealing. delayMs postpones the queuing, not
// the logging. The status is logged only when the body was one byte before any padding.
void Simulator::SendSessionAnswer(Session& session, uint8_t command, uint8_t sub, Bytes body,
                                  bool faulty) {
    Unit& unit = fleet_[session.unit];
    const UnitFaults& f = unit.faults;
    size_t realLength = body.size();
    if (faulty && f.oversize) {
        body.resize(kOversizeBody, 0);
    }
    if (faulty && f.wrongSub) {
        sub ^= 0x80;
    }
    bool breakCrc = faulty && f.badCrc;
    std::u16string keyName = unit.group;
    UnitKeys keys{unit.mac.data(), keyName.c_str()};
    uint8_t source[4];
    platform::StoreBe32(source, unit.ip);
    Bytes packet(kPacketRoom);
    size_t size =
        SealUnitPacket(packet.data(), packet.size(), options_.replyFlags, options_.sourceType,
                       source, keys, command, sub, body.data(), body.size(), breakCrc);
    JsonLine answer = LogBase(unit, "answer", "tcp", session.peer);
    answer.Add("session", static_cast<int64_t>(session.id))
        .Add("command", command)
        .Add("sub", sub)
        .Add("length", static_cast<uint32_t>(body.size()))
        .Add("bytes", static_cast<uint32_t>(size));
    if (realLength == 1) {
        answer.Add("status", body[0]);
    }
    int delay = faulty ? f.delayMs : 0;
    if (delay > 0) {
        answer.Add("delayMs", delay);
    }
    log_.Write(answer);
    // SealUnitPacket returned 0: the answer is logged but nothing is queued, and a pending close
    // does not happen here.
    if (size == 0) {
        return;
    }
    packet.resize(size);
    // Copied now because the session may be gone by the time a delayed send runs.
    bool closeAfter = session.closeWhenSent;
    uint64_t id = session.id;
    if (delay > 0) {
        // The callback holds the id and a copy of the packet, not the session. QueueSessionBytes
        // drops it if the session has closed in the meantime.
        After(delay, [this, id, packet, closeAfter] { QueueSessionBytes(id, packet, closeAfter); });
    } else {
        QueueSessionBytes(id, packet, closeAfter);
    }
}

void Simulator::QueueSessionBytes(uint64_t id, const Bytes& packet, bool closeAfter) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) {
        return;
    }
    Session& session = it->second;
    session.out.insert(session.out.end(), packet.begin(), packet.end());
    // OR keeps a close requested by an earlier answer from being cleared by a later one.
    session.closeWhenSent = session.closeWhenSent || closeAfter;
    FlushSession(session);
}

// Sends until the kernel would block. Then it also watches EPOLLOUT, so Run calls back here when
// the socket is writable. Once drained, it returns to EPOLLIN only and closes if asked.
// MSG_NOSIGNAL keeps a dead peer from raising SIGPIPE; any other send failure closes the session.
void Simulator::FlushSession(Session& session) {
    while (!session.out.empty()) {
        ssize_t sent = send(session.fd, session.out.data(), session.out.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            session.out.erase(session.out.begin(), session.out.begin() + sent);
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            epoll_event event{};
            event.events = EPOLLIN | EPOLLOUT;
            event.data.u64 = kSessionTag | session.id;
            epoll_ctl(epoll_, EPOLL_CTL_MOD, session.fd, &event);
            return;
        }
        // The session is erased here, so nothing may touch it afterwards.
        CloseSession(session.id);
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kSessionTag | session.id;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, session.fd, &event);
    // Closing erases the session, which is why ReadSession checks sessions_ again after every
    // frame.
    if (session.closeWhenSent) {
        CloseSession(session.id);
    }
}

// An unknown id does nothing, so a second close or a late delayed send has no effect. The
// descriptor is removed from epoll before it is closed.
void Simulator::CloseSession(uint64_t id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) {
        return;
    }
    JsonLine line = LogBase(fleet_[it->second.unit], "event", "tcp", it->second.peer);
    line.Add("event", "closed").Add("session", static_cast<int64_t>(id));
    log_.Write(line);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    close(it->second.fd);
    sessions_.erase(it);
}

} // namespace unitsim
