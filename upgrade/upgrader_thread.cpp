#include "upgrade/upgrader_thread.h"

#include "fleet/device_notices.h"
#include "platform/named_event.h"
#include "platform/thread.h"

bool HandleJobSignal(const PassWork& work) {
    ThreadContext& context = *work.context;
    const uint8_t flags = context.jobFlags.load();
    if ((flags & kJobQuit) != 0) {
        return false;
    }
    if ((flags & kJobAbort) != 0) {
        // Abort while no pass runs: every pending test and upgrade job ends unrun, as an
        // abort during a pass cancels them (not only the first, which would leave the
        // other to start at the next signal from any window). The flags are settled before
        // the notices, so a job the window hands over once it has a notice is not cleared
        // with them.
        const PendingJobs cancelled = TakePendingJobs(context);
        JobFlagClear(context, kJobAbort);
        PostCancelledJobs(cancelled);
    } else if ((flags & kJobNone) != 0) {
        JobFlagClear(context, kJobNone);
    } else if ((flags & kJobTestPass) != 0) {
        JobFlagClear(context, kJobTestPass);
        RunTestPass(work);
    } else if ((flags & kJobUpgradePass) != 0) {
        JobFlagClear(context, kJobUpgradePass);
        RunUpgradePass(work); // clears the bootloader flag before its end notice
    } else if ((flags & kJobSecondariesRefresh) != 0) {
        JobFlagClear(context, kJobSecondariesRefresh);
        RunSecondariesRefresh(work);
    } else if ((flags & kJobSecondariesUpgrade) != 0) {
        JobFlagClear(context, kJobSecondariesUpgrade);
        RunSecondariesUpgrade(work); // as the upgrade pass
    }
    return true;
}

void UpgraderThread(PassWork work) {
    ThreadContext& context = *work.context;
    platform::EventHandle event = platform::CreateNamedEvent(kUpdaterEventName, false, false);
    if (event != nullptr) {
        for (;;) {
            // Flags are looked at only after a signal; a time-out just waits again.
            if (platform::WaitForEvent(event, kUpdaterWaitMs) != platform::WaitResult::Signaled) {
                continue;
            }
            if (!HandleJobSignal(work)) {
                break;
            }
        }
        // Our own handle only; the window that created the event keeps its handle.
        platform::CloseEvent(event);
    }
    context.threadStates[0].store(3);
    context.upgraderThreadId.store(0);
}

std::thread StartUpgraderThread(const PassWork& work) {
    return platform::StartThread([work] { UpgraderThread(work); }, &work.context->upgraderThreadId);
}

bool HandJobToUpgrader(ThreadContext& context, uint8_t bit) {
    JobFlagSet(context, bit);
    bool existed = false;
    platform::EventHandle event =
        platform::CreateNamedEvent(kUpdaterEventName, false, false, &existed);
    const bool signalled = existed && platform::SetEvent(event);
    // A handle opened here only to look is closed again, so a missing event stays missing.
    platform::CloseEvent(event);
    return signalled;
}
