/*
 * Holds two per-thread values, the armed cancel flag and the opening mark; each scope saves the
 * previous value and restores it when it ends, so scopes nest.
 */
#include "protocol/session_cancel.h"

namespace {

thread_local const std::atomic<bool>* tCancel = nullptr;
thread_local bool tOpening = false;

} // namespace

SessionCancelScope::SessionCancelScope(const std::atomic<bool>& cancel) : previous_(tCancel) {
    tCancel = &cancel;
}

SessionCancelScope::~SessionCancelScope() {
    tCancel = previous_;
}

SessionOpening::SessionOpening() : previous_(tOpening) {
    tOpening = true;
}

SessionOpening::~SessionOpening() {
    tOpening = previous_;
}

bool SessionOpeningCancelled() {
    return tOpening && tCancel && tCancel->load(std::memory_order_acquire);
}

bool SessionCancelArmed() {
    return tCancel != nullptr;
}
