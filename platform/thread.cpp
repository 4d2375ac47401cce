#include "platform/thread.h"

#include "platform/detached_launch.h"

#include <atomic>
#include <system_error>

namespace platform {
namespace {

std::atomic<uint32_t> gNextThreadId{1};
thread_local uint32_t tThreadId = 0;

uint32_t NewThreadId() {
    uint32_t id = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
    if (id == 0) { // after wrapping around
        id = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
    }
    return id;
}

// Gives the thread about to start a new identifier, stored in the slot now, and returns
// `body` wrapped so the thread takes that identifier as it begins.
std::function<void()> Identified(std::function<void()> body, std::atomic<uint32_t>* idSlot) {
    const uint32_t newId = NewThreadId();
    if (idSlot) {
        idSlot->store(newId, std::memory_order_release);
    }
    return [newId, body = std::move(body)] {
        tThreadId = newId;
        body();
    };
}

// The slot of a thread that could not be started.
void Release(std::atomic<uint32_t>* idSlot) {
    if (idSlot) {
        idSlot->store(0, std::memory_order_release);
    }
}

} // namespace

uint32_t CurrentThreadId() {
    if (tThreadId == 0) {
        tThreadId = NewThreadId();
    }
    return tThreadId;
}

std::thread StartThread(std::function<void()> body, std::atomic<uint32_t>* idSlot) {
    std::function<void()> entry = Identified(std::move(body), idSlot);
    try {
        return std::thread(std::move(entry));
    } catch (const std::system_error&) {
        Release(idSlot);
        return std::thread();
    }
}

bool StartDetachedThread(std::function<void()> body, std::atomic<uint32_t>* idSlot) {
    if (LaunchDetached(Identified(std::move(body), idSlot))) {
        return true;
    }
    Release(idSlot);
    return false;
}

} // namespace platform
