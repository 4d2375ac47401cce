/*
 * Runs a session that does no network traffic itself and instead forwards to three hooks installed
 * at run time, for open, transact and close. FstCompTalkOpen takes a pooled record and asks the
 * open hook for a handle. FstCompTalkSend answers only two command pairs, calling the transact
 * hook and arranging its output into reply bytes. FstCompTalkClose calls the close hook and
 * returns the record to the pool. The hooks are atomics, so SetFstHooks can swap them while other
 * threads make calls; each call loads a hook once and uses that copy.
 */
#include "protocol/comptalk_fast.h"

#include "protocol/comptalk.h"
#include "protocol/log.h"
#include "protocol/record_pool.h"
#include "protocol/session_identity.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::atomic<FstOpenHook> gOpen{nullptr};
std::atomic<FstTransactHook> gTransact{nullptr};
std::atomic<FstCloseHook> gClose{nullptr};

// The two blocks the station keeps for the provider; nothing fills them.
constexpr uint8_t kBlockA[kFstBlockSize] = {};
constexpr uint8_t kBlockB[kFstBlockSize] = {};

// Released sessions are kept (reset, magic cleared) and reused oldest first, as the
// other session records are.
using FstPool = RecordPool<FstCompTalkSession>;

FstPool& Pool() {
    static FstPool* pool = new FstPool;
    return *pool;
}

// The steady clock in milliseconds, cut to 32 bits so it wraps; it appears only in timing logs.
uint32_t ClockMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool IsLive(const FstCompTalkSession* session) {
    // Unlike CompTalkIsLive, no stream is needed; the magic alone marks a live record.
    return session && session->magic == kCompTalkMagic;
}

int Transact(const FstCompTalkSession& session, FstTransactHook transact, uint8_t* reply,
             size_t* replyLength, uint8_t command, uint8_t subCommand) {
    // For both sub-commands, the transact hook with index 0 writes after the 4-byte prefix.
    // Sub-command 4 then zeroes bytes 16 to 20, for 21 bytes in all.
    if (command == 5 && (subCommand == 4 || subCommand == 3)) {
        const uint8_t prefix[4] = {0xAA, 0x55, 0x00, 0x06}; // 0x060055AA, low byte first
        std::memcpy(reply, prefix, sizeof prefix);
        int result = transact(session.flags, session.handle, 0, reply + 4);
        if (result != 0) {
            return result;
        }
        if (subCommand == 4) {
            std::memset(reply + 16, 0, 5);
            *replyLength = 21;
            return 0;
        }
        std::memset(reply + 16, 0, 4);
        // Sub-command 3 asks the hook with index 1 for bytes starting at 21. On success, bytes 23
        // and 24 move up to 24 and 25, and 1 goes into 20 and 23, giving 27 bytes. On failure,
        // bytes 20 to 22 are zeroed and the length is 23, but the hook's non-zero result is
        // returned.
        result = transact(session.flags, session.handle, 1, reply + 21);
        if (result == 0) {
            reply[20] = 1;
            reply[25] = reply[24];
            reply[24] = reply[23];
            reply[23] = 1;
            reply[26] = 0;
            *replyLength = 27;
        } else {
            std::memset(reply + 20, 0, 3);
            *replyLength = 23;
        }
        return result;
    }
    // This pair is the hook's index-1 output written at the start of `reply`, 4 bytes long.
    if (command == 8 && subCommand == 5) {
        const int result = transact(session.flags, session.handle, 1, reply);
        if (result == 0) {
            *replyLength = 4;
        }
        return result;
    }
    // Any other command pair fails without calling the hook.
    return -1;
}

} // namespace

// Returns the hooks that were replaced, so the caller can restore them later.
FstHooks SetFstHooks(const FstHooks& hooks) {
    FstHooks previous;
    previous.open = gOpen.exchange(hooks.open);
    previous.transact = gTransact.exchange(hooks.transact);
    previous.close = gClose.exchange(hooks.close);
    return previous;
}

FstCompTalkSession* FstCompTalkOpen(uint8_t flags, const char* host, uint16_t port,
                                    const uint8_t unitMac[6], const uint8_t stationIp[4],
                                    const uint8_t stationMac[6], std::u16string_view groupName,
                                    std::u16string_view groupKey) {
    FstCompTalkSession* session = Pool().Acquire();
    if (!session) {
        return nullptr;
    }
    // Reset before the hook runs, so a record released on failure carries no handle.
    session->handle = -1;
    session->open = 0;
    const FstOpenHook open = gOpen.load();
    if (!open) {
        Pool().Release(session);
        return nullptr;
    }
    // A null host reaches the hook as an empty string. A negative handle means the open failed.
    session->handle = open(flags, host ? host : "", port, kBlockA, kBlockB);
    if (session->handle < 0) {
        Pool().Release(session);
        return nullptr;
    }
    // The identity and magic are set only after a successful open, and the magic last.
    SetSessionIdentity(*session, flags, host, port, unitMac, stationIp, stationMac, groupName,
                       groupKey);
    session->magic = kCompTalkMagic;
    session->open = 1;
    return session;
}

// The body is ignored. `*replyLength` is zeroed first, so a call that fails before Transact runs
// reports no data.
int FstCompTalkSend(FstCompTalkSession* session, uint8_t command, uint8_t subCommand,
                    const uint8_t*, size_t, uint8_t* reply, size_t* replyLength) {
    LogMessage(kLogTiming, u"FstCompTalkSend: got in clk=%u\n", ClockMs());
    int result = -1;
    if (IsLive(session) && reply && replyLength) {
        *replyLength = 0;
        if (const FstTransactHook transact = gTransact.load()) {
            result = Transact(*session, transact, reply, replyLength, command, subCommand);
        }
    }
    LogMessage(kLogTiming, u"FstCompTalkSend: got out clk=%u\n", ClockMs());
    return result;
}

void FstCompTalkClose(FstCompTalkSession* session) {
    if (!IsLive(session)) {
        return;
    }
    // The close hook is called only for an open handle. When no close hook is installed, the
    // record is still released.
    if (session->open && session->handle >= 0) {
        if (const FstCloseHook close = gClose.load()) {
            close(session->flags, session->handle);
        }
    }
    Pool().Release(session);
}
