// Why an operation on a unit failed, as a short code with a fixed text. The session and
// command routines leave the reason of their failure in a per-thread value, the way the
// platform keeps its last error: a routine that fails sets it, a client operation clears
// it when it begins, and the caller reads it on the same thread right after the failure.
// The table records keep the code as a byte; the texts are the only words shown for it.
#pragma once

#include <cstdint>

enum class FailureReason : uint8_t {
    kNone = 0,
    kNoConnection = 1,
    kConnectTimeout = 2,
    kNoGreeting = 3,
    kBadGreeting = 4,
    kLoginRefused = 5,
    kConnectionLost = 6,
    kNoReply = 7,
    kBadReply = 8,
    kCommandRefused = 9,
    kCommandTooLong = 10,
    kNoPackageLocation = 11,
    kUnsupportedUnit = 12,
    kNoMemory = 13,
    kRequestFailed = 14,
    kAborted = 15, // the operator aborted the pass while the session was opening
};
inline constexpr int kFailureReasonCount = 16;

// "no connection", "connection timed out", ...; empty for kNone and for codes outside the
// table (a record is data from elsewhere).
inline const char16_t* FailureReasonText(uint8_t reason) {
    static constexpr const char16_t* kTexts[kFailureReasonCount] = {
        u"",
        u"no connection",
        u"connection timed out",
        u"no greeting",
        u"bad greeting",
        u"login refused",
        u"connection lost",
        u"no reply",
        u"bad reply",
        u"command refused by the unit",
        u"command too long",
        u"no package location",
        u"unsupported unit type",
        u"out of memory",
        u"request failed",
        u"aborted",
    };
    return reason < kFailureReasonCount ? kTexts[reason] : u"";
}

// Whether trying the unit again may help: the unit or the network may only have been
// slow or busy. A refusal, a bad greeting or a command the unit rejected stays as it is.
inline bool IsTransientFailure(uint8_t reason) {
    switch (static_cast<FailureReason>(reason)) {
    case FailureReason::kNoConnection:
    case FailureReason::kConnectTimeout:
    case FailureReason::kNoGreeting:
    case FailureReason::kConnectionLost:
    case FailureReason::kNoReply:
        return true;
    default:
        return false;
    }
}

// The calling thread's last reason. SetFailureReason(kNone) clears it.
void SetFailureReason(FailureReason reason);
FailureReason LastFailureReason();
