/*
 * Keeps a process-wide map from handles to receivers behind one mutex, which every call except the
 * notify-window pair takes, and posting enqueues while still holding it. Handles come from a
 * counter that starts at 1 and only increments, so 0 stays free as kNoWindow. The notify window is
 * a separate atomic that has nothing to do with the registry.
 */
#include "platform/window_message.h"

#include <atomic>
#include <map>
#include <mutex>

namespace platform {
namespace {

struct WindowRegistry {
    std::mutex mutex;
    std::map<WindowHandle, MessageReceiver*> live;
    WindowHandle next = 1;
};

WindowRegistry& Registry() {
    // It is a function-local static, built on the first call and built thread-safely, so no order
    // of static initialisation matters.
    static WindowRegistry registry;
    return registry;
}

std::atomic<WindowHandle> gNotifyWindow{kNoWindow};

} // namespace

WindowHandle RegisterWindow(MessageReceiver* receiver) {
    if (!receiver) {
        return kNoWindow;
    }
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // Because the increment comes after the read, the first handle is 1.
    const WindowHandle handle = registry.next++;
    registry.live.emplace(handle, receiver);
    return handle;
}

void UnregisterWindow(WindowHandle window) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.live.erase(window);
}

void RedirectWindow(WindowHandle from, WindowHandle to) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto source = registry.live.find(from);
    if (source == registry.live.end()) {
        return;
    }
    auto target = registry.live.find(to);
    if (target == registry.live.end()) {
        // When the target is dead, the source entry is dropped, so later posts to `from` fail.
        registry.live.erase(source);
    } else {
        // Only the receiver pointer is copied; the `from` entry itself stays until `from` is
        // unregistered.
        source->second = target->second;
    }
}

bool IsWindowAlive(WindowHandle window) {
    WindowRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    return registry.live.count(window) != 0;
}

bool PostWindowMessage(WindowHandle window, Message message) {
    if (window == kNoWindow) {
        return false;
    }
    WindowRegistry& registry = Registry();
    // Enqueue under the registry lock: a receiver that unregisters waits for a post in
    // progress, and receives nothing afterwards.
    std::lock_guard lock(registry.mutex);
    auto found = registry.live.find(window);
    if (found == registry.live.end()) {
        return false;
    }
    found->second->Enqueue(std::move(message));
    return true;
}

WindowHandle GetNotifyWindow() {
    return gNotifyWindow.load(std::memory_order_acquire);
}

void SetNotifyWindow(WindowHandle window) {
    gNotifyWindow.store(window, std::memory_order_release);
}

} // namespace platform
