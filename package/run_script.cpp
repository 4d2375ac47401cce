#include "package/run_script.h"

#include "platform/hidden_process.h"

int RunScriptHidden(const std::u16string& scriptPath, uint32_t pollIntervalMs) {
    platform::HiddenProcess process;
    if (!process.StartScript(scriptPath)) {
        return kScriptNotStarted;
    }
    for (int polls = 0; polls < kScriptPollLimit && !process.HasEnded(); ++polls) {
        platform::SleepMilliseconds(pollIntervalMs);
    }
    if (!process.HasEnded()) {
        process.EndWithChildren();
        return kScriptTimedOut;
    }
    // Given up by the interpreter, or ended by anything but itself (a crash, a kill): the
    // script did not run to its end.
    if (process.EndedAbnormally() || process.ExitCode() == platform::kInterpreterAbandonedExit) {
        return kScriptAbandoned;
    }
    return kScriptEnded;
}
