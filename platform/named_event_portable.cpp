// The portable side of named events: a registry of this process's events over
// condition variables.
#include "platform/named_event.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
namespace {

// State shared by every handle opened with one name; manualReset is fixed when the first handle
// creates it.
struct EventState {
    std::mutex mutex;
    std::condition_variable changed;
    bool manualReset = false;
    bool set = false;
};

// Live named events. Entries hold weak references so an event whose last handle
// closed disappears and a later create with that name makes a fresh one.
struct Registry {
    std::mutex mutex;
    std::map<std::u16string, std::weak_ptr<EventState>, std::less<>> byName;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

// Each handle is a heap object of its own holding a share of the state, so closing one deletes
// only it, and the state goes when the last handle closes.
struct EventObject {
    std::shared_ptr<EventState> state;
};

EventHandle CreateNamedEvent(std::u16string_view name, bool manualReset, bool initiallySet,
                             bool* existed) {
    if (existed) {
        *existed = false;
    }
    auto makeState = [&] {
        auto state = std::make_shared<EventState>();
        state->manualReset = manualReset;
        state->set = initiallySet;
        return state;
    };
    // An empty name makes a private event that is never registered, so each such call gets a
    // distinct event.
    if (name.empty()) {
        return new EventObject{makeState()};
    }
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.byName.find(name);
    if (found != registry.byName.end()) {
        // A live event of that name is shared, and this call's manualReset and initiallySet are
        // ignored; an expired entry is erased and replaced by a fresh event.
        if (auto state = found->second.lock()) {
            if (existed) {
                *existed = true;
            }
            return new EventObject{std::move(state)};
        }
        registry.byName.erase(found);
    }
    auto state = makeState();
    registry.byName.emplace(std::u16string(name), state);
    return new EventObject{std::move(state)};
}

void CloseEvent(EventHandle event) {
    delete event;
}

bool SetEvent(EventHandle event) {
    if (!event) {
        return false;
    }
    EventState& state = *event->state;
    {
        std::lock_guard lock(state.mutex);
        state.set = true;
    }
    // Notified after the lock is released. A manual-reset event stays set, so every waiter may go;
    // an auto-reset one is cleared by the first waiter, so waking one is enough.
    if (state.manualReset) {
        state.changed.notify_all();
    } else {
        state.changed.notify_one();
    }
    return true;
}

bool ResetEvent(EventHandle event) {
    if (!event) {
        return false;
    }
    std::lock_guard lock(event->state->mutex);
    event->state->set = false;
    return true;
}

WaitResult WaitForEvent(EventHandle event, uint32_t timeoutMs) {
    if (!event) {
        return WaitResult::Failed;
    }
    EventState& state = *event->state;
    std::unique_lock lock(state.mutex);
    // The predicate covers spurious wake-ups and returns at once when the event is already set, so
    // a timeout of 0 simply polls.
    auto isSet = [&] { return state.set; };
    if (timeoutMs == kWaitInfinite) {
        state.changed.wait(lock, isSet);
    } else if (!state.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
        return WaitResult::Timeout;
    }
    // The waiter that takes an auto-reset event clears it under the same lock, so each set
    // releases at most one waiter, however many sets came first.
    if (!state.manualReset) {
        state.set = false;
    }
    return WaitResult::Signaled;
}

} // namespace platform
