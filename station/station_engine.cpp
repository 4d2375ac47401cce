#include "station/station_engine.h"

#include "config/config_items.h"
#include "fleet/device_notices.h"
#include "listener/broadcast_listener.h"
#include "platform/fixed_text.h"
#include "platform/socket.h"
#include "upgrade/pass_peers.h"
#include "upgrade/pass_settings.h"
#include "upgrade/upgrader_thread.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> anyOutlived{false};

} // namespace

bool StationThreadsOutlived() {
    return anyOutlived.load();
}

StationEngine::StationEngine(ThreadContext& context, ConfigValues& config, PassPeers& peers)
    : context_(context), config_(config), peers_(peers), shared_(std::make_unique<Shared>()) {}

StationEngine::StationEngine(ThreadContext& context, ConfigValues& config)
    : StationEngine(context, config, TheNetworkPassPeers()) {}

StationEngine::~StationEngine() {
    Shutdown(false);
    if (outlived_) {
        // A thread still inside a pass reads the table, the settings and the event.
        (void)shared_.release();
        return;
    }
    if (updaterEvent_) {
        platform::CloseEvent(updaterEvent_);
    }
}

void StationEngine::ApplyConfiguration() {
    CopyConfigurationToContext(config_, context_);
}

void StationEngine::UseConfiguredPassSettings() {
    settings().Set(PassSettingsFromConfig(config_));
}

bool StationEngine::Start(const std::function<void(StartStep)>& failed) {
    const auto report = [&failed](StartStep step) {
        if (failed) {
            failed(step);
        }
        return false;
    };
    if (started_ || outlived_) {
        return report(StartStep::Listener);
    }
    bool ok = true;
    CopyField(kListenEventName, context_.listenEventName);
    context_.listenEvent = platform::CreateNamedEvent(kListenEventName, true, false);
    if (!context_.listenEvent) {
        ok = report(StartStep::ListenEvent);
    }
    if (!updaterEvent_) {
        updaterEvent_ = platform::CreateNamedEvent(kUpdaterEventName, false, false);
    }
    if (!updaterEvent_) {
        ok = report(StartStep::UpdaterEvent);
    }
    started_ = true; // from here on a shut-down has something to undo
    if (platform::SocketsStartup(2, 2) != 0) {
        return report(StartStep::Sockets);
    }
    socketsStarted_ = true;
    // The state bytes a previous start's threads left at 3 ("ended") would otherwise be
    // read as this start's failure.
    context_.threadStates[0].store(0);
    context_.threadStates[1].store(0);
    listener_ = StartBroadcastListener(context_);
    if (!listener_.joinable()) {
        return report(StartStep::Listener);
    }
    upgrader_ =
        StartUpgraderThread(PassWork{&context_, &shared_->table, &shared_->settings, &peers_});
    if (!upgrader_.joinable()) {
        return report(StartStep::Upgrader);
    }
    return ok;
}

bool StationEngine::WaitUntilListening(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const uint8_t state = context_.threadStates[1].load();
        if (state == 1) {
            return true;
        }
        if (state == 3 || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool StationEngine::HandJob(uint8_t bit) {
    // A pass works through its units as the configuration says at the time it is asked
    // for, whoever set its package settings.
    constexpr uint8_t kPasses =
        kJobTestPass | kJobUpgradePass | kJobSecondariesRefresh | kJobSecondariesUpgrade;
    if ((bit & kPasses) != 0) {
        settings().SetUnitHandling(config_.parallelsessions, config_.retries);
    }
    return HandJobToUpgrader(context_, bit);
}

void StationEngine::ClearForSearch() {
    table().Write([](DeviceTable& table) {
        EmptyTableForSearch(table);
        return 0;
    });
}

int StationEngine::Merge(uint32_t code, const DeviceEntry& record, int maxListSize) {
    return table().Write(
        [&](DeviceTable& table) { return MergeNotice(table, code, record, maxListSize); });
}

bool StationEngine::Shutdown(bool abortPass) {
    if (!started_) {
        return true;
    }
    started_ = false;
    context_.listenerFlags.fetch_or(kListenerQuit);
    JobFlagSet(context_, kJobQuit);
    // A running pass looks at the quit bit only once it has ended; the abort bit ends it
    // after the unit in hand, so the upgrader can still leave within the wait.
    if (abortPass) {
        JobFlagSet(context_, kJobAbort);
    }
    if (context_.listenEvent) {
        platform::SetEvent(context_.listenEvent);
    }
    if (updaterEvent_) {
        platform::SetEvent(updaterEvent_);
    }
    bool ended = false;
    for (int waited = 0; waited < kThreadsWaitMs && !ended; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = context_.listenerThreadId.load() == 0 && context_.upgraderThreadId.load() == 0;
    }
    // The listener's per-datagram workers too: nothing may end under one that is still
    // decoding, logging or posting.
    ended = WaitForBroadcastWorkers(kWorkersWaitMs) && ended;
    const auto collect = [this](std::thread& thread, uint32_t id) {
        if (!thread.joinable()) {
            return;
        }
        if (id == 0) {
            thread.join(); // it has cleared its slot and is returning
        } else {
            thread.detach();
            outlived_ = true;
            anyOutlived.store(true);
        }
    };
    collect(listener_, context_.listenerThreadId.load());
    collect(upgrader_, context_.upgraderThreadId.load());
    if (context_.listenEvent) {
        platform::ResetEvent(context_.listenEvent);
        if (!outlived_) {
            platform::CloseEvent(context_.listenEvent);
        }
        context_.listenEvent = nullptr;
    }
    if (socketsStarted_) {
        platform::SocketsCleanup();
        socketsStarted_ = false;
    }
    return ended;
}
