/*
 * Runs the station's broadcast receiver. RcvBroadThread opens a non-blocking UDP socket on the
 * context's listen port and loops: it waits briefly on the named listen event, then drains the
 * socket through ReceiveAttempt. Each datagram longer than kFragmentLimit is copied into its own
 * DatagramRecord and handed, with a copy of the reply keys, to a detached worker. The worker runs
 * ProcessBroadcastResp, which opens the envelope, picks the reply kind and passes the payload to
 * one of three handlers that log it and post a record. Two atomic counters track workers from just
 * before their start until they finish, so callers can wait for them to drain.
 */
#include "listener/broadcast_listener.h"

#include "listener/response_records.h"
#include "platform/byte_io.h"
#include "platform/named_event.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "protocol/broadcast_bodies.h"
#include "protocol/log.h"
#include "protocol/packet.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// Each loop turn waits at most this long on the listen event before it tries to receive, so a quit
// request is seen between receive attempts.
constexpr uint32_t kEventWaitMs = 50;
// Used only when the socket has nothing queued at the start of an attempt; with kEventWaitMs it
// bounds an idle loop turn to about 1,050 ms.
constexpr int kReadableWaitMs = 1000;
// The event stays signalled until it is reset, so a wake without the quit bit would return at once
// on every turn; the 12th such wake since the last reset clears the event and restarts the count.
constexpr int kUnknownWakeLimit = 12;
// Upper bound of datagrams taken in one receive attempt, so a flood cannot keep the
// listener from seeing its stop bit.
constexpr int kDrainLimit = 4096;

// Workers counted as running now and the highest count seen since the last reset; written by the
// listener and by every worker thread.
std::atomic<int> gRunningWorkers{0};
std::atomic<int> gPeakWorkers{0};

// Counted from before a worker starts until it has finished, so a waiter cannot miss a
// worker that is about to run.
void WorkerStarted() {
    // A failed compare-exchange reloads peak, so the loop ends once the stored peak is at least
    // now. Example: peak 2 and the count rises to 3, so the peak becomes 3; if a racing worker
    // stored 4 first, this one stops without writing.
    const int now = gRunningWorkers.fetch_add(1) + 1;
    int peak = gPeakWorkers.load();
    while (now > peak && !gPeakWorkers.compare_exchange_weak(peak, now)) {
    }
}

void WorkerEnded() {
    gRunningWorkers.fetch_sub(1);
}

// Stops at the first zero unit, or at `units` when there is none, so an unterminated name is never
// read past its array.
std::u16string_view NameOf(const char16_t* text, size_t units) {
    size_t length = 0;
    while (length < units && text[length] != 0) {
        ++length;
    }
    return {text, length};
}

bool IsUnitType(uint8_t sourceType) {
    return (sourceType & kTypeMask) == kTypeUnit;
}

void HandleDiscoveryReply(const uint8_t* packet, const uint8_t* payload, uint16_t length,
                          const uint8_t sourceIp[4]) {
    DiscoveryRecord record{};
    // Bytes 2 and 3 of the envelope are its flags and the sender's type; RecordBroadcastDevInfo
    // later uses the type to decide whether the unit is listed.
    record.flags = packet[2];
    record.sourceType = packet[3];
    std::memcpy(record.sourceIp, sourceIp, 4);
    DecodeDiscoveryReply(payload, length, record.sourceType, record.reply);
    const DiscoveryReply& reply = record.reply;
    const uint8_t* mac = reply.mac;
    LogMessage(kLogTrace,
               u"   from IP [%d.%d.%d.%d], hwaddr [%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x]\n",
               sourceIp[0], sourceIp[1], sourceIp[2], sourceIp[3], mac[0], mac[1], mac[2], mac[3],
               mac[4], mac[5]);
    LogMessage(kLogTrace, u"deviceName=[%s], groupName[%s], ", reply.deviceName, reply.groupName);
    const uint8_t* code = reply.modelCode;
    // A model code starting with 0xFF 0xFF is logged as absent; otherwise its 8 bytes are shown as
    // big-endian 16-, 32- and 16-bit fields.
    if (code[0] == 0xFF && code[1] == 0xFF) {
        LogMessage(kLogTrace, u"no modelCode\n");
    } else {
        LogMessage(kLogTrace, u"model=[0x%-4.4X:0x%-8.8X:0x%-4.4X]\n", platform::LoadBe16(code),
                   platform::LoadBe32(code + 2), platform::LoadBe16(code + 6));
    }
    RecordBroadcastDevInfo(record);
}

bool HandleNetInfoReply(const uint8_t* packet, const uint8_t* payload, uint16_t length,
                        const uint8_t sourceIp[4]) {
    NetInfoReply reply{};
    // A body that fails to decode is neither logged nor posted; the false return makes the caller
    // report the datagram as corrupted.
    if (!DecodeNetInfoReply(payload, length, reply)) {
        return false;
    }
    const uint8_t* mac = reply.mac;
    const NetworkSettings& s = reply.settings;
    LogMessage(kLogTrace,
               u"hwaddr [%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x], netopt=0x%4.4x, devslport=%d, "
               u"tololport=%d\n",
               mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], s.options, s.unitPort,
               s.stationPort);
    LogMessage(kLogTrace,
               u"devipaddr [%d.%d.%d.%d], subnetmask [%d.%d.%d.%d], gateway [%d.%d.%d.%d]\n",
               s.unitIp[0], s.unitIp[1], s.unitIp[2], s.unitIp[3], s.mask[0], s.mask[1], s.mask[2],
               s.mask[3], s.gateway[0], s.gateway[1], s.gateway[2], s.gateway[3]);
    LogMessage(kLogTrace,
               u"dns1Name [%d.%d.%d.%d], dns2Name [%d.%d.%d.%d], dns3Name [%d.%d.%d.%d]\n",
               s.dns1[0], s.dns1[1], s.dns1[2], s.dns1[3], s.dns2[0], s.dns2[1], s.dns2[2],
               s.dns2[3], s.dns3[0], s.dns3[1], s.dns3[2], s.dns3[3]);
    LogMessage(kLogTrace, u"toloipaddr [%d.%d.%d.%d]\n", s.stationIp[0], s.stationIp[1],
               s.stationIp[2], s.stationIp[3]);
    RecordBroadcastNetInfo(packet[3], mac, sourceIp, s);
    return true;
}

void HandleGroupInfoReply(const uint8_t* packet, const uint8_t* payload, uint16_t length,
                          const uint8_t sourceIp[4]) {
    GroupInfoReply reply{};
    DecodeGroupInfoReply(payload, length, reply);
    const uint8_t* mac = reply.mac;
    LogMessage(kLogTrace, u"   from hwaddr [%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x]\n", mac[0], mac[1],
               mac[2], mac[3], mac[4], mac[5]);
    LogMessage(kLogTrace, u"deviceName=[%s], groupName[%s], toloPasswd[%s], ", reply.deviceName,
               reply.groupName, reply.groupPassword);
    const uint8_t* code = reply.modelCode;
    if (code[0] == 0xFF && code[1] == 0xFF) {
        LogMessage(kLogTrace, u"no model\n");
    } else {
        // Only the first six bytes of the model code are logged here; all eight still go to the
        // record.
        LogMessage(kLogTrace, u"model=[0x%-4.4X:0x%-8.8X]\n", platform::LoadBe16(code),
                   platform::LoadBe32(code + 2));
    }
    // Group information is posted only for units; any other sender type is logged as an error and
    // dropped.
    if (IsUnitType(packet[3])) {
        RecordBroadcastGroupInfo(mac, sourceIp, reply.groupName, reply.deviceName,
                                 reply.groupPassword, code);
    } else {
        LogMessage(kLogError, u"Wrong device for RecordBroadcastGroupInfo\n");
    }
}

void StartWorker(const uint8_t* bytes, size_t length, const ReplyKeys& keys) {
    // A failed allocation drops only this datagram; the listener goes on receiving.
    auto* record = new (std::nothrow) DatagramRecord;
    if (!record) {
        return; // dropped silently
    }
    record->length = static_cast<uint32_t>(length);
    // length never exceeds kDatagramCapacity, because it comes from a receive into a buffer of
    // that size.
    std::memcpy(record->bytes, bytes, length);
    std::atomic<uint32_t> id{0};
    // Counting before the thread exists means WaitForBroadcastWorkers cannot see zero between the
    // start call and the worker's first step.
    WorkerStarted();
    // Workers are detached: the listener never waits for them. Each owns its datagram
    // and a copy of the key material, and leaves only posted records behind.
    const bool started = platform::StartDetachedThread(
        [record, keys] {
            // The worker owns the record through this unique_ptr and holds its own copy of keys;
            // WorkerEnded runs only after the record has been processed and freed.
            ProcessBroadcastResp(std::unique_ptr<DatagramRecord>(record), keys);
            WorkerEnded();
        },
        &id);
    if (!started) {
        // When the thread never started, this code undoes the count and frees the record itself,
        // since no worker will.
        WorkerEnded();
        delete record;
        LogMessage(kLogError, u"Unable to create ProcessBroadcastResp thread\n");
        return;
    }
    LogMessage(kLogReceipt, u"Created ProcessBroadcastResp ID=0x%x, %lu\n", id.load(), id.load());
}

// Takes every datagram waiting (up to kDrainLimit), waiting up to a second for the
// first when none is there yet.
void ReceiveAttempt(const platform::Socket& socket, const ReplyKeys& keys) {
    uint8_t buffer[kDatagramCapacity];
    // Every datagram taken counts toward kDrainLimit, fragments included; after 4,096 the attempt
    // returns so the loop can check the event.
    for (int taken = 0; taken < kDrainLimit; ++taken) {
        size_t received = 0;
        int error = platform::ReceiveFrom(socket, buffer, sizeof buffer, &received, nullptr);
        if (error == platform::kWouldBlock) {
            // An empty queue after at least one datagram means the burst is drained; only the
            // first read of an attempt may wait for data.
            if (taken > 0) {
                return;
            }
            if (platform::WaitReadable(socket, kReadableWaitMs) != platform::SocketWait::Ready) {
                return;
            }
            // One retry after the wait; if it fails too, the attempt ends.
            error = platform::ReceiveFrom(socket, buffer, sizeof buffer, &received, nullptr);
        }
        if (error != 0) {
            return; // includes a datagram longer than the buffer: lost
        }
        LogMessage(kLogReceipt, u"received %d byte(s) broadcast data.\n",
                   static_cast<int>(received));
        // Datagrams of kFragmentLimit bytes or fewer are logged and skipped without starting a
        // worker.
        if (received <= kFragmentLimit) {
            LogMessage(kLogWarning, u"Received fragmented broadcast data\n");
            continue;
        }
        StartWorker(buffer, received, keys);
    }
}

void EndListener(ThreadContext* context) {
    LogMessage(kLogTrace, u"Exiting RcvBroadThread\n");
    // State slot 1 belongs to the listener: it is 1 while the listener runs and 3 once it has
    // ended, whether or not start-up succeeded.
    context->threadStates[1].store(3);
    context->listenerThreadId.store(0);
}

} // namespace

void ProcessBroadcastResp(std::unique_ptr<DatagramRecord> datagram, const ReplyKeys& keys) {
    LogMessage(kLogTrace, u"Started ProcessBroadcastResp Thread\n");
    uint8_t sourceIp[4] = {};
    uint16_t payloadLength = 0;
    uint8_t* packet = datagram->bytes;
    // ParsePacket returns the payload's offset, or 0 when it does not open the envelope; an offset
    // of 0 yields kind -1.
    const size_t offset = ParsePacket(packet, datagram->length, keys.stationMac, keys.groupName,
                                      sourceIp, &payloadLength);
    const uint8_t* payload = packet + offset;
    const int kind = offset == 0 ? -1 : BroadcastReplyKind(payload, payloadLength);
    // A datagram counts as corrupted when its kind is negative or its net-information body fails
    // to decode; a non-negative kind that no handler takes is reported only as invalid.
    bool corrupted = kind < 0;
    if (kind == kReplyDiscovery) {
        HandleDiscoveryReply(packet, payload, payloadLength, sourceIp);
    } else if (kind == kReplyNetInfo) {
        corrupted = !HandleNetInfoReply(packet, payload, payloadLength, sourceIp);
    } else if (kind == kReplyGroupInfo) {
        HandleGroupInfoReply(packet, payload, payloadLength, sourceIp);
    } else if (kind >= 0) {
        LogMessage(kLogWarning, u"Received invalid broadcast reply\n");
    }
    if (corrupted) {
        LogMessage(kLogWarning, u"Received corrupted broadcast data\n");
    }
    // The datagram is freed before the exit log, so the memory is returned before the worker ends.
    datagram.reset();
    LogMessage(kLogTrace, u"Exiting ProcessBroadcastResp\n");
}

void RcvBroadThread(ThreadContext* context) {
    // The name is read only up to kEventNameUnits; an empty name is treated as a failure to create
    // the event.
    const std::u16string_view eventName = NameOf(context->listenEventName, kEventNameUnits);
    platform::EventHandle event =
        eventName.empty() ? nullptr : platform::CreateNamedEvent(eventName, true, false);
    if (!event) {
        LogMessage(kLogFatal, u"RcvBroadThread: Fatal error in creating event\n");
        EndListener(context);
        return;
    }
    ReplyKeys keys{};
    // The keys are copied once here, so later changes to the context's MAC or group name reach no
    // worker until the listener is started again.
    std::memcpy(keys.stationMac, context->stationMac, sizeof keys.stationMac);
    std::memcpy(keys.groupName, context->groupName, sizeof keys.groupName);

    int error = 0;
    platform::Socket socket = platform::OpenUdpSocket(&error);
    if (!socket.Valid()) {
        LogMessage(kLogFatal, u"Failed to open socket for broadcasting!, error %d\n", error);
    } else if ((error = platform::Bind(socket, {{0, 0, 0, 0}, context->listenPort})) != 0) {
        LogMessage(kLogFatal, u"Failed to bind socket for broadcasting! error %d\n", error);
        socket.Close();
    } else if ((error = platform::SetNonBlocking(socket, true)) != 0) {
        LogMessage(kLogFatal, u"set non-blocking ioctlsockerror=%d, lasterr=%d\n", error, error);
        socket.Close();
    }
    if (!socket.Valid()) {
        platform::CloseEvent(event);
        EndListener(context);
        return;
    }
    platform::SetReceiveBufferSize(socket, kListenerReceiveBuffer);

    // The state becomes 1 only after the socket is ready, so it means datagrams can be received.
    context->threadStates[1].store(1);
    LogMessage(kLogTrace, u"Started RcvBroadThread\n");
    int unknownWakes = 0;
    for (;;) {
        if (platform::WaitForEvent(event, kEventWaitMs) == platform::WaitResult::Signaled) {
            // A signalled event ends the loop only when the quit bit is already set; a wake seen
            // before the bit is set counts as unknown.
            if (context->listenerFlags.load() & kListenerQuit) {
                break;
            }
            LogMessage(kLogWarning, u"RcvBroadThread: received unknown wait event\n");
            if (++unknownWakes == kUnknownWakeLimit) {
                platform::ResetEvent(event);
                unknownWakes = 0;
            }
        }
        // A receive attempt follows every turn, whether the event was signalled or not.
        ReceiveAttempt(socket, keys);
    }
    // The socket and event are released before EndListener, so state 3 means both are closed.
    socket.Close();
    platform::CloseEvent(event);
    EndListener(context);
}

std::thread StartBroadcastListener(ThreadContext& context) {
    // The context is captured by reference and must stay valid until the thread has ended.
    return platform::StartThread([&context] { RcvBroadThread(&context); },
                                 &context.listenerThreadId);
}

int RunningBroadcastWorkers() {
    return gRunningWorkers.load();
}

int PeakBroadcastWorkers() {
    return gPeakWorkers.load();
}

void ResetPeakBroadcastWorkers() {
    // Resets to the running count, not to zero: with 3 workers running, the peak restarts at 3.
    gPeakWorkers.store(gRunningWorkers.load());
}

bool WaitForBroadcastWorkers(int timeoutMs) {
    // Polls every millisecond. With timeoutMs 0 it returns true only if no worker is running at
    // the first check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (gRunningWorkers.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
