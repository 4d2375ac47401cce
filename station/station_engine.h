// The station engine every front end drives: the device table the threads share, the
// pass settings, the two named events, the broadcast listener and the upgrader thread,
// with one way to start them, hand them jobs, merge what they post, and shut them down.
// The main window, the secondary-devices window, ravelin-cli and the tests' fleet station
// are given an engine and keep none of this themselves. The ThreadContext and the
// configuration stay the process-wide records they are; the engine holds references.
#pragma once

#include "fleet/device_table.h"
#include "fleet/shared_device_table.h"
#include "platform/named_event.h"
#include "request/thread_context.h"
#include "upgrade/shared_pass_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

struct ConfigValues;
class PassPeers;

// The steps of a start, in their order; a failed one is reported by its step.
enum class StartStep : uint8_t { ListenEvent, UpdaterEvent, Sockets, Listener, Upgrader };

class StationEngine {
  public:
    // How long a shut-down waits for each of the threads and for the listener's workers.
    static constexpr int kThreadsWaitMs = 2000;
    static constexpr int kWorkersWaitMs = 2000;

    StationEngine(ThreadContext& context, ConfigValues& config, PassPeers& peers);
    StationEngine(ThreadContext& context, ConfigValues& config); // the network peers
    ~StationEngine();                                            // shuts down if running
    StationEngine(const StationEngine&) = delete;
    StationEngine& operator=(const StationEngine&) = delete;

    ThreadContext& context() { return context_; }
    const ThreadContext& context() const { return context_; }
    ConfigValues& config() { return config_; }
    SharedDeviceTable& table() { return shared_->table; }
    const DeviceTable& Table() const { return shared_->entries; }
    // The table itself, for a view of the user-interface thread that changes entries only
    // inside table().Write (the upgrader thread copies them under the same lock).
    DeviceTable& Entries() { return shared_->entries; }
    SharedPassSettings& settings() { return shared_->settings; }

    // The configuration into the context (the station's identity, ports, group, cipher).
    void ApplyConfiguration();
    // The configured upgrade method and package into the pass settings.
    void UseConfiguredPassSettings();

    // Creates the listen event (named after kListenEventName, into the context) and the
    // updater event (kept from one start to the next), starts sockets, the listener and
    // the upgrader thread. `failed` hears of each step that failed: a missing event is
    // reported and the start goes on; a failed socket start or thread ends it. True when
    // every step succeeded.
    bool Start(const std::function<void(StartStep)>& failed = {});
    // Waits until the listener receives (replies before its socket is bound are lost);
    // false when it reported that its start failed, or after `timeoutMs`.
    bool WaitUntilListening(int timeoutMs);
    bool running() const { return started_; }

    // The one way to hand a job (kJob...) to the upgrader thread.
    bool HandJob(uint8_t bit);

    // Empties the table for a new search.
    void ClearForSearch();
    // Merges a record posted with `code` into the table: the slot it changed, or kNoSlot.
    int Merge(uint32_t code, const DeviceEntry& record, int maxListSize);

    // The one shut-down: sets the quit bits (and the abort bit when `abortPass`, so a
    // running pass ends after the unit in hand), signals both events, waits up to
    // kThreadsWaitMs for both threads and kWorkersWaitMs for the listener's workers, joins
    // what ended, detaches what did not, closes the listen event and stops sockets.
    // Returns whether everything ended. Does nothing when not running.
    bool Shutdown(bool abortPass);

    // Whether a shut-down left a thread running; it still uses this engine's table and
    // settings, which are then never freed.
    bool outlived() const { return outlived_; }
    platform::EventHandle updaterEvent() const { return updaterEvent_; }

  private:
    struct Shared {
        DeviceTable entries;
        SharedDeviceTable table{entries};
        SharedPassSettings settings;
    };

    ThreadContext& context_;
    ConfigValues& config_;
    PassPeers& peers_;
    std::unique_ptr<Shared> shared_;
    platform::EventHandle updaterEvent_ = nullptr;
    std::thread listener_;
    std::thread upgrader_;
    bool started_ = false;
    bool socketsStarted_ = false;
    bool outlived_ = false;
};

// Whether any engine of this process left a thread running at its shut-down: the process
// must then end without running static destructors under it.
bool StationThreadsOutlived();
