// A burst of 500 enciphered discovery replies through the real listener: the time from
// the first datagram sent to the 500th record merged into the device table, and the
// most worker threads that ran at once. Loopback only.
#include "fleet/device_table.h"
#include "listener/broadcast_listener.h"
#include "platform/fixed_text.h"
#include "platform/message_queue_window.h"
#include "platform/named_event.h"
#include "platform/socket.h"
#include "tests/listener/reply_packets.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kUnits = 500;

void BM_ListenerBurst(benchmark::State& state) {
    auto context = std::make_unique<ThreadContext>();
    CopyText(u"BenchListenEvent", context->listenEventName);
    context->listenPort = 47604;
    // The event bears the name written into the context; setting it at the end wakes the listener
    // to see the quit flag.
    platform::EventHandle event = platform::CreateNamedEvent(u"BenchListenEvent", true, false);
    platform::MessageQueueWindow window;
    // Notifications go to a local message-queue window, so the records arrive here as messages and
    // are merged by this thread.
    platform::SetNotifyWindow(window.handle());
    std::thread listener = StartBroadcastListener(*context);
    // Polled in 1 ms steps; the burst is sent only afterwards, so the listener's start stays out
    // of the timing.
    while (context->threadStates[1].load() != 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int error = 0;
    platform::Socket sender = platform::OpenUdpSocket(&error);
    // The replies are built once, before the timed loop, so enciphering them is not timed.
    std::vector<std::vector<uint8_t>> replies;
    for (int unit = 0; unit < kUnits; ++unit) {
        replies.push_back(testing_replies::ReplyPacket(2, testing_replies::DiscoveryBody(unit)));
    }
    auto table = std::make_unique<DeviceTable>();
    int lost = 0;
    for (auto _ : state) {
        // The table and the worker peak are reset on each iteration, so every burst starts empty.
        EmptyTableForSearch(*table);
        ResetPeakBroadcastWorkers();
        const auto began = std::chrono::steady_clock::now();
        for (const auto& reply : replies) {
            size_t sent = 0;
            platform::SendTo(sender, reply.data(), reply.size(),
                             {{127, 0, 0, 1}, context->listenPort}, &sent);
        }
        platform::Message message;
        // Draining stops at 500 merged records or after 3 seconds with no message; the shortfall
        // adds to lost.
        while (table->count < kUnits && window.TakeMessage(message, 3000)) {
            if (auto entry = message.record.Take<DeviceEntry>()) {
                MergeDiscoveryRecord(*table, *entry, kDeviceTableSlots);
            }
        }
        const auto took = std::chrono::steady_clock::now() - began;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        lost += kUnits - table->count;
        // Waits up to 5 seconds for the workers to finish, so none carries into the next burst.
        WaitForBroadcastWorkers(5000);
    }
    state.counters["peak_workers"] = PeakBroadcastWorkers();
    state.counters["lost"] = lost;
    // Shutdown order: quit flag, then the event, the join, and the notify window cleared before
    // the local window goes away.
    context->listenerFlags.fetch_or(kListenerQuit);
    platform::SetEvent(event);
    listener.join();
    platform::SetNotifyWindow(platform::kNoWindow);
    platform::CloseEvent(event);
}
// Manual time reports only the span from the first send to the last merge.
BENCHMARK(BM_ListenerBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
