/*
 * Opens, uses and closes CompTalk sessions with a unit. CompTalkOpen connects a TCP socket without
 * blocking and passes it to CompTalkOpenStream as a stream. CompTalkOpenStream takes a pooled
 * session record, stores its identity and logs in: it reads a greeting, sends a login request and
 * checks a three-byte reply. CompTalkSend then runs one request and reply through Exchange.
 * CompTalkClose sends a logout for a logged-in session and hands the record back to the pool.
 * Every failure leaves a FailureReason. When an opening was cancelled, its failure is reported as
 * kAborted.
 */
#include "protocol/comptalk.h"

#include "platform/byte_io.h"
#include "platform/socket.h"
#include "protocol/failure_reason.h"
#include "protocol/log.h"
#include "protocol/packet.h"
#include "protocol/record_pool.h"
#include "protocol/session_cancel.h"
#include "protocol/session_identity.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Labels that prefix the log messages of each step.
constexpr char kOpenName[] = "OpenPollnet";
constexpr char kConnectName[] = "ConnectPollnet";
constexpr char kLoginName[] = "LoginPollnet";
constexpr char kSendName[] = "CompTalkSend";

// The last socket made, for the non-blocking failure text.
std::atomic<int> gLastSocket{-1};

// Released records are kept with their magic cleared, so a stale handle reads valid
// memory and is refused.
using SessionPool = RecordPool<CompTalkSession>;

SessionPool& Pool() {
    static SessionPool* pool = new SessionPool; // outlives every session
    return *pool;
}

// Writes exactly `units` code units, 2 × `units` bytes, with no stop at a zero unit, so `text`
// must hold that many.
void PutUtf16Le(uint8_t* out, const char16_t* text, size_t units) {
    for (size_t i = 0; i < units; ++i) {
        platform::StoreLe16(out + 2 * i, text[i]);
    }
}

// A short send counts as failure; nothing is retried.
bool SendAll(CompTalkStream& stream, const uint8_t* packet, size_t length) {
    size_t sent = 0;
    return stream.Send(packet, length, &sent) == 0 && sent == length;
}

// The magic is cleared before the record goes back, so CompTalkIsLive and CompTalkClose refuse a
// handle that is kept past release.
void Release(CompTalkSession* session) {
    session->magic = 0;
    Pool().Release(session);
}

// The connect's wait for the socket to turn writable. A thread that may be told to give
// up waits in short slices and looks at its flag between them.
platform::SocketWait WaitConnected(const platform::Socket& socket) {
    // Without cancellation armed, this is one wait for the full timeout. When armed, the waits are
    // 20 ms slices; a 5,000 ms limit gives up to 250 of them.
    if (!SessionCancelArmed()) {
        return platform::WaitWritable(socket, kCompTalkConnectTimeoutMs);
    }
    constexpr int kSliceMs = 20;
    for (int waited = 0; waited < kCompTalkConnectTimeoutMs; waited += kSliceMs) {
        const platform::SocketWait wait = platform::WaitWritable(socket, kSliceMs);
        // A ready or failed wait returns at once. A cancellation returns the slice's Timeout
        // result, which the caller treats as a timeout.
        if (wait != platform::SocketWait::Timeout || SessionOpeningCancelled()) {
            return wait;
        }
    }
    return platform::SocketWait::Timeout;
}

// Creates the socket and connects it (non-blocking, within 5 seconds, no Nagle delay).
platform::Socket ConnectPollnet(const char* host, uint16_t port) {
    int error = 0;
    platform::Socket socket = platform::OpenTcpSocket(&error);
    if (!socket.Valid()) {
        LogMessage(kLogWarning, u"%S: Error in creating socket for Poll\n", kOpenName);
        SetFailureReason(FailureReason::kNoConnection);
        return {};
    }
    // Stored before any later step, so the non-blocking failure message can show it.
    gLastSocket.store(socket.Descriptor(), std::memory_order_relaxed);
    LogMessage(kLogParams, u"%S: msock=0x%x\n", kOpenName, socket.Descriptor());
    uint8_t address[4] = {};
    if (platform::ResolveIpv4(host, address) != 0) {
        LogMessage(kLogWarning, u"%S: Failed to get host address, host=%S, port=%d\n", kConnectName,
                   host, port);
        SetFailureReason(FailureReason::kNoConnection);
        return {};
    }
    error = platform::SetNonBlocking(socket, true);
    if (error != 0) {
        LogMessage(kLogWarning, u"%S: ioctlsockerror=%d, sock=0x%x||0x%x, lasterr=%d\n",
                   kConnectName, -1, socket.Descriptor(),
                   gLastSocket.load(std::memory_order_relaxed), error);
        SetFailureReason(FailureReason::kNoConnection);
        return {};
    }
    error = platform::Connect(
        socket, platform::Endpoint{{address[0], address[1], address[2], address[3]}, port});
    if (error == platform::kWouldBlock) {
        const platform::SocketWait wait = WaitConnected(socket);
        // When the socket is ready, the pending connect error decides. A timeout becomes
        // kTimedOut. Any other wait result also reads the connect error.
        error = wait == platform::SocketWait::Ready     ? platform::ConnectError(socket)
                : wait == platform::SocketWait::Timeout ? platform::kTimedOut
                                                        : platform::ConnectError(socket);
        // A wait that failed but left no connect error still counts as refused, so the connect
        // never looks successful.
        if (error == 0 && wait != platform::SocketWait::Ready) {
            error = platform::kConnectionRefused;
        }
    }
    if (error != 0) {
        LogMessage(kLogWarning, u"%S: Failed to connect, host=%S, port=%d, lasterr=%d\n",
                   kConnectName, host, port, error);
        // Only a timeout is told apart; every other connect error is kNoConnection.
        SetFailureReason(error == platform::kTimedOut ? FailureReason::kConnectTimeout
                                                      : FailureReason::kNoConnection);
        return {};
    }
    // A failure to turn off the delay fails the whole connect.
    if (platform::SetNoDelay(socket, true) != 0) {
        SetFailureReason(FailureReason::kNoConnection);
        return {};
    }
    return socket;
}

bool LoginPollnet(CompTalkSession& session) {
    CompTalkStream& stream = *session.stream;
    uint8_t packet[kCompTalkPacketRoom];
    const size_t greeting = CompTalkRecvGreeting(stream, packet, kCompTalkGreetingRoom);
    // A greeting no longer than a packet header cannot hold a payload.
    if (greeting <= kPacketHeaderSize) {
        LogMessage(kLogWarning, u"%S: failed RecvBytes\n", kLoginName);
        SetFailureReason(FailureReason::kNoGreeting);
        return false;
    }
    uint16_t payloadLength = 0;
    size_t offset =
        ParsePacket(packet, greeting, session.unitMac, session.groupName, nullptr, &payloadLength);
    // An unparseable greeting is logged, while a parsed one with the wrong command only sets the
    // reason.
    if (offset == 0 || packet[offset] != kCompTalkGreeting) {
        if (offset == 0) {
            LogMessage(kLogWarning, u"%S: failed RecvBytes\n", kLoginName);
        }
        SetFailureReason(FailureReason::kBadGreeting);
        return false;
    }

    // The login body is the station MAC, then the group key as kCompTalkNameUnits little-endian
    // UTF-16 units.
    uint8_t body[kCompTalkLoginBodySize] = {};
    std::memcpy(body, session.stationMac, 6);
    PutUtf16Le(body + 6, session.groupKey, kCompTalkNameUnits);
    const size_t length =
        BuildPacket(session.stationIp, session.unitMac, session.groupName, packet, sizeof packet,
                    session.flags, kCompTalkLogin, 0, body, sizeof body);
    if (length == 0) {
        LogMessage(kLogWarning, u"%S: RecvPacket bad packet\n", kLoginName);
        SetFailureReason(FailureReason::kRequestFailed);
        return false;
    }
    // Bytes still waiting, such as the rest of the greeting, are discarded so they are not read as
    // the login reply.
    CompTalkFlush(stream);
    if (!SendAll(stream, packet, length)) {
        LogMessage(kLogWarning, u"%S: Failed SendPacket cmd=%c\n", kLoginName, kCompTalkLogin);
        SetFailureReason(FailureReason::kConnectionLost);
        return false;
    }
    const int received = CompTalkRecvPacket(stream, packet, sizeof packet);
    offset = received > 0 ? ParsePacket(packet, static_cast<size_t>(received), session.unitMac,
                                        session.groupName, nullptr, &payloadLength)
                          : 0;
    if (offset == 0) {
        LogMessage(kLogWarning, u"%S: RecvPacket bad packet\n", kLoginName);
        // A packet that arrived but would not parse is kBadReply; no packet at all is kNoReply.
        SetFailureReason(received > 0 ? FailureReason::kBadReply : FailureReason::kNoReply);
        return false;
    }
    // The reply payload must be exactly three bytes: the login command, an unchecked byte, and the
    // status byte checked next.
    if (payloadLength != 3 || packet[offset] != kCompTalkLogin) {
        SetFailureReason(FailureReason::kBadReply);
        return false;
    }
    if (packet[offset + 2] != kCompTalkLoginAccepted) {
        SetFailureReason(FailureReason::kLoginRefused);
        return false;
    }
    return true;
}

// Sends one request and returns the opened reply's payload offset in `packet` (0 when
// refused or when the exchange failed at the send or the receive, then `*received` is
// false). A null `name` writes no diagnostics and leaves the failure reason alone (the
// logout of a session that already failed must not hide why).
size_t Exchange(CompTalkSession& session, const char* name, uint8_t command, uint8_t subCommand,
                const uint8_t* body, size_t bodyLength, uint8_t* packet, size_t room,
                uint16_t* payloadLength, bool* received) {
    *received = false;
    // When BuildPacket returns zero length, the failure is reported as kCommandTooLong.
    const size_t length = BuildPacket(session.stationIp, session.unitMac, session.groupName, packet,
                                      room, session.flags, command, subCommand, body, bodyLength);
    if (length == 0) {
        if (name) {
            SetFailureReason(FailureReason::kCommandTooLong);
        }
        return 0;
    }
    CompTalkFlush(*session.stream);
    if (!SendAll(*session.stream, packet, length)) {
        if (name) {
            LogMessage(kLogWarning, u"%S: Failed SendPacket cmd=%c\n", name, command);
            SetFailureReason(FailureReason::kConnectionLost);
        }
        return 0;
    }
    const int got = CompTalkRecvPacket(*session.stream, packet, room);
    // Covers the receive's -1 as well as a reply that holds only a header.
    if (got <= static_cast<int>(kPacketHeaderSize)) {
        if (name) {
            LogMessage(kLogWarning, u"%S: Failed RecvPacket\n", name);
            SetFailureReason(FailureReason::kNoReply);
        }
        return 0;
    }
    *received = true;
    // `*received` is already true here, so a zero offset from ParsePacket means a refused reply,
    // not a failed exchange.
    return ParsePacket(packet, static_cast<size_t>(got), session.unitMac, session.groupName,
                       nullptr, payloadLength);
}

} // namespace

bool CompTalkIsLive(const CompTalkSession* session) {
    // A live session is non-null, carries the magic value and has a stream.
    return session && session->magic == kCompTalkMagic && session->stream;
}

CompTalkSession* CompTalkOpenStream(std::unique_ptr<CompTalkStream> stream, uint8_t flags,
                                    const char* host, uint16_t port, const uint8_t unitMac[6],
                                    const uint8_t stationIp[4], const uint8_t stationMac[6],
                                    std::u16string_view groupName, std::u16string_view groupKey) {
    // A null stream fails before any record is taken.
    if (!stream) {
        SetFailureReason(FailureReason::kNoConnection);
        return nullptr;
    }
    CompTalkSession* session = Pool().Acquire();
    if (!session) {
        SetFailureReason(FailureReason::kNoMemory);
        return nullptr;
    }
    // Cleared first, so a reused record never looks logged in while its login runs.
    session->loggedIn = 0;
    session->stream = std::move(stream);
    SetSessionIdentity(*session, flags, host, port, unitMac, stationIp, stationMac, groupName,
                       groupKey);
    // Set before the login so the record is live during it. Release clears the magic again if the
    // login fails.
    session->magic = kCompTalkMagic;
    const SessionOpening opening;
    if (!LoginPollnet(*session)) {
        if (SessionOpeningCancelled()) {
            SetFailureReason(FailureReason::kAborted);
        }
        Release(session);
        return nullptr;
    }
    // Only an accepted login sets this, and CompTalkClose sends a logout only when it is set.
    session->loggedIn = 1;
    return session;
}

CompTalkSession* CompTalkOpen(uint8_t flags, const char* host, uint16_t port,
                              const uint8_t unitMac[6], const uint8_t stationIp[4],
                              const uint8_t stationMac[6], std::u16string_view groupName,
                              std::u16string_view groupKey) {
    if (!host) {
        SetFailureReason(FailureReason::kNoConnection);
        return nullptr;
    }
    // The host is cut to at most 31 characters in a zeroed buffer, so it is always terminated. A
    // 40-character name keeps its first 31.
    char hostText[32] = {};
    std::strncpy(hostText, host, sizeof hostText - 1);
    const SessionOpening opening;
    platform::Socket socket = ConnectPollnet(hostText, port);
    if (!socket.Valid()) {
        if (SessionOpeningCancelled()) {
            SetFailureReason(FailureReason::kAborted);
        }
        return nullptr;
    }
    return CompTalkOpenStream(MakeSocketStream(std::move(socket)), flags, hostText, port, unitMac,
                              stationIp, stationMac, groupName, groupKey);
}

int CompTalkSend(CompTalkSession* session, uint8_t command, uint8_t subCommand, const uint8_t* body,
                 size_t bodyLength, uint8_t* reply, size_t* replyLength) {
    // A null body with a non-zero length is refused before anything is sent.
    if (!CompTalkIsLive(session) || (!body && bodyLength != 0)) {
        SetFailureReason(FailureReason::kRequestFailed);
        return -1;
    }
    // Room for the largest packet the codec builds or accepts, the request and its reply.
    uint8_t packet[kCompTalkPacketRoom];
    uint16_t payloadLength = 0;
    bool received = false;
    const size_t offset = Exchange(*session, kSendName, command, subCommand, body, bodyLength,
                                   packet, sizeof packet, &payloadLength, &received);
    // The send or the receive failed, and Exchange has already set the reason.
    if (!received) {
        return -1;
    }
    // The reply's payload must repeat the command and sub-command; the data is what follows them.
    // A 10-byte payload gives 8 data bytes.
    if (offset == 0 || payloadLength < 2 || packet[offset] != command ||
        packet[offset + 1] != subCommand) {
        LogMessage(kLogWarning, u"%S: Failed DecryptPacket indx=%d\n", kSendName,
                   static_cast<int>(offset));
        SetFailureReason(FailureReason::kBadReply);
        return -1;
    }
    const size_t dataLength = payloadLength - 2u;
    // No room is passed for `reply`, so it must hold the largest data a reply can carry. A null
    // `reply` only reports the length.
    if (reply && dataLength > 0) {
        std::memcpy(reply, packet + offset + 2, dataLength);
    }
    if (replyLength) {
        *replyLength = dataLength;
    }
    return 0;
}

void CompTalkClose(CompTalkSession* session) {
    if (!session || session->magic != kCompTalkMagic) {
        return;
    }
    // The logout's reply is not checked. The null name keeps whatever failure reason an earlier
    // step left.
    if (session->loggedIn && session->stream) {
        uint8_t packet[kCompTalkPacketRoom];
        uint16_t payloadLength = 0;
        bool received = false;
        Exchange(*session, nullptr, kCompTalkLogout, 0, nullptr, 0, packet, sizeof packet,
                 &payloadLength, &received);
        session->loggedIn = 0;
    }
    // The record is released whether or not the logout worked.
    Release(session);
}
