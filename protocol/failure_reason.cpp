/*
 * Keeps one failure reason per thread; each thread reads only its own.
 */
#include "protocol/failure_reason.h"

namespace {

thread_local FailureReason tLastReason = FailureReason::kNone;

} // namespace

void SetFailureReason(FailureReason reason) {
    tLastReason = reason;
}

FailureReason LastFailureReason() {
    return tLastReason;
}
