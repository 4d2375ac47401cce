/*
 * Runs the desktop station engine headless, with this object's message-queue window as the
 * receiver of its notices. Every operation pumps that window through PlayOne, which takes
 * ownership of each posted record, merges device notices into the engine's table and counts the
 * merges. Search clears the table and sends a discovery. Collect pumps until a deadline or until a
 * caller's predicate is satisfied. RunJob hands a job bit to the engine and pumps until that job's
 * end notice, passing progress on and turning an interrupt into a single abort request. Start must
 * run first, because it sets the list size that every merge uses.
 */
#include "tools/ravelin-cli/cli_station.h"

#include "config/config_items.h"
#include "fleet/device_notices.h"
#include "platform/window_message.h"
#include "request/discover_client.h"
#include "request/thread_context.h"
#include "station/notice_reading.h"
#include "upgrade/passes.h"

#include <chrono>

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// The engine runs on the process-wide ThreadContext and configuration, so values filled into them
// before Start are the ones it uses.
Station::Station() : engine_(TheThreadContext(), TheConfig()) {}

Station::~Station() {
    // A pass that runs has been asked to abort and has ended before this (RunJob waits
    // for its end notice); records still queued are dropped with this receiver.
    engine_.Shutdown(false);
    // The notify window is cleared only while it is still this one, so a receiver registered since
    // then is left in place.
    if (platform::GetNotifyWindow() == window_.handle()) {
        platform::SetNotifyWindow(platform::kNoWindow);
    }
}

bool Station::Start(int maxListSize, std::string& error) {
    maxListSize_ = maxListSize;
    platform::SetNotifyWindow(window_.handle());
    bool eventsFailed = false;
    // Once any step reported to the callback is ListenEvent or UpdaterEvent, eventsFailed stays
    // true for the rest of Start.
    const bool started = engine_.Start([&](StartStep step) {
        eventsFailed =
            eventsFailed || step == StartStep::ListenEvent || step == StartStep::UpdaterEvent;
    });
    // Event failures are checked before the general start result, so the error names the more
    // specific cause.
    if (eventsFailed) {
        error = "could not create the station's events";
        return false;
    }
    if (!started) {
        error = "could not start the station's threads";
        return false;
    }
    if (!engine_.WaitUntilListening(5000)) {
        error =
            "the listener could not open UDP port " + std::to_string(engine_.context().listenPort);
        return false;
    }
    return true;
}

bool Station::PlayOne(uint32_t timeoutMs, uint32_t* code, intptr_t* value) {
    platform::Message message;
    // False only when no message arrived in time; code and value are then left as the caller set
    // them.
    if (!window_.TakeMessage(message, timeoutMs)) {
        return false;
    }
    *code = static_cast<uint32_t>(message.wParam);
    *value = message.lParam;
    // The record is owned here from the moment it was posted; it is freed whether it
    // merges or not, also for a code this window does not handle.
    const std::unique_ptr<DeviceEntry> record = message.record.Take<DeviceEntry>();
    // A message that is not a device notice, or that carries no record, still returns true, so
    // callers read its code and value without anything being merged.
    if (message.id != platform::WM_DEVICE_NOTIFY || !record) {
        return true;
    }
    // merged_ counts only merges that returned a slot other than kNoSlot.
    if (engine_.Merge(*code, *record, maxListSize_) != kNoSlot) {
        ++merged_;
    }
    return true;
}

bool Station::Search(const std::u16string* start, const std::u16string* end) {
    engine_.ClearForSearch();
    const ThreadContext& context = engine_.context();
    const uint8_t flags = PassFlagsByte(context);
    // With no start text the discovery is a broadcast; a missing or empty end text is passed as
    // null.
    if (!start) {
        return BroadcastQryDiscover(flags, nullptr, nullptr);
    }
    return BroadcastQryDiscover(flags, start->c_str(),
                                end && !end->empty() ? end->c_str() : nullptr);
}

void Station::Collect(double seconds, const std::function<bool(const DeviceTable&)>& enough) {
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    while (!(enough && enough(engine_.Table()))) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        uint32_t code = 0;
        intptr_t value = 0;
        // The wait is the time left plus 1 ms, capped at 50 ms, so the predicate is checked again
        // at least every 50 ms. With 30 ms left the wait is 31 ms; with under 1 ms left it is 1 ms
        // rather than 0.
        PlayOne(static_cast<uint32_t>(std::min<long long>(left.count() + 1, 50)), &code, &value);
    }
}

void Station::RunJob(uint8_t bit, const ProgressSink& progress,
                     const std::atomic<bool>* interrupted) {
    ThreadContext& context = engine_.context();
    engine_.HandJob(bit);
    bool abortSent = false;
    for (;;) {
        // The abort is handed over once, and the loop keeps pumping until the end notice arrives.
        if (interrupted && interrupted->load() && !abortSent) {
            engine_.HandJob(kJobAbort);
            abortSent = true;
        }
        uint32_t code = 0;
        intptr_t value = 0;
        if (!PlayOne(50, &code, &value)) {
            if (context.threadStates[0].load() == 3) {
                return; // the upgrader thread has ended: no end notice will come
            }
            continue;
        }
        const NoticeReading notice = ReadNotice(code, value);
        // Notices for other jobs are skipped; an end notice returns before its percent is
        // reported.
        if ((notice.jobs & bit) == 0) {
            continue;
        }
        if (notice.ended) {
            return;
        }
        if (progress) {
            progress(notice.percent);
        }
    }
}

} // namespace cli
