/*
 * Holds the listener and upgrader threads in one process-wide instance that shares its device
 * table and pass settings with them. A thread object that is still held blocks a second start of
 * the same worker until Collect releases it. Collect decides, from the identifiers in the context,
 * whether to join each thread or leave it running detached. The updater event handle is kept in an
 * atomic so it can be set and read from any thread.
 */
#include "app/windows/station_workers.h"

#include "listener/broadcast_listener.h"
#include "upgrade/pass_peers.h"
#include "upgrade/upgrader_thread.h"

#include <algorithm>
#include <atomic>

StationWorkers& StationWorkers::Instance() {
    // Deliberately never destroyed (see the header).
    static StationWorkers* const workers = new StationWorkers();
    return *workers;
}

StationWorkers::StationWorkers() : table_(TheDeviceTable()) {}

bool StationWorkers::StartListener(ThreadContext& context) {
    // Even a thread that has already finished refuses a restart until Collect has joined or
    // detached it.
    if (listener_.joinable()) {
        return false;
    }
    listener_ = StartBroadcastListener(context);
    return listener_.joinable();
}

bool StationWorkers::StartUpgrader(ThreadContext& context) {
    if (upgrader_.joinable()) {
        return false;
    }
    // The upgrader works on the context, this instance's table and settings, and the network pass
    // peers.
    upgrader_ =
        StartUpgraderThread(PassWork{&context, &table_, &settings_, &TheNetworkPassPeers()});
    return upgrader_.joinable();
}

void StationWorkers::Collect(const ThreadContext& context) {
    const auto collect = [this](std::thread& thread, uint32_t id) {
        if (!thread.joinable()) {
            return;
        }
        // An identifier of 0 means the thread cleared its slot; any other value leaves it detached
        // and sets outlived_.
        if (id == 0) {
            thread.join(); // it has cleared its slot and is returning
        } else {
            thread.detach();
            outlived_ = true;
        }
    };
    collect(listener_, context.listenerThreadId.load());
    collect(upgrader_, context.upgraderThreadId.load());
}

namespace {
std::atomic<platform::EventHandle> updaterEvent{nullptr};
} // namespace

platform::EventHandle UpdaterEvent() {
    return updaterEvent.load();
}

void SetUpdaterEvent(platform::EventHandle event) {
    updaterEvent.store(event);
}
