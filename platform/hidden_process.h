// Child processes started hidden, polled for their end, and ended together with their
// children. On Linux a script (.cmd or .bat) is run by the project's command interpreter,
// which lies next to the running program, and every child gets a process group of its
// own; on Windows the system's cmd.exe runs it with no window, inside a job object. Either
// way, ending the child also ends whatever it started. hidden_process_posix.cpp and
// hidden_process_win32.cpp are the two sides.
#pragma once

#include "platform/thread.h" // CurrentThreadId, which names the package files

#include <cstdint>
#include <string>

namespace platform {

// The interpreter's exit code when it gave a script up (a line it could not parse, or
// anything else it could not go on from); it never ends a script it ran with this code.
inline constexpr int kInterpreterAbandonedExit = 255;

class HiddenProcess {
  public:
    HiddenProcess() = default;
    HiddenProcess(const HiddenProcess&) = delete;
    HiddenProcess& operator=(const HiddenProcess&) = delete;
    HiddenProcess(HiddenProcess&& other) noexcept;
    HiddenProcess& operator=(HiddenProcess&& other) noexcept;
    // A process still running when its handle goes is ended with its children.
    ~HiddenProcess();

    // Starts the command interpreter on `scriptPath`, with standard input and output on
    // the null device (there is no window to show them) and standard error inherited.
    // False when the interpreter or the script cannot be started.
    bool StartScript(const std::u16string& scriptPath);

    bool Started() const { return process_ != kNoProcess; }
    // True once the process has ended (its exit code is then kept).
    bool HasEnded();
    int ExitCode() const { return exitCode_; }
    // True when the process did not end by itself: killed by a signal on Linux, ended by
    // an unhandled exception (an NTSTATUS error code) on Windows.
    bool EndedAbnormally() const { return abnormal_; }
    // Ends the process and every process it started, and collects it.
    void EndWithChildren();

  private:
    // Closes what the platform keeps open for a started process (nothing on Linux).
    void ReleaseHandles();

    static constexpr intptr_t kNoProcess = -1;
    // The process id on Linux (also its group's); the process handle on Windows, with the
    // job object that holds it and its children.
    intptr_t process_ = kNoProcess;
    intptr_t job_ = 0;
    bool ended_ = false;
    bool abnormal_ = false;
    int exitCode_ = -1;
};

// The interpreter executable: on Linux "ravelin-cmd" in the directory of the running
// program file (the real one, not a test's program-directory override); on Windows the
// system's cmd.exe (%ComSpec%).
std::u16string CommandInterpreterPath();
// The platform's interpreter, whatever the override says.
std::u16string DefaultCommandInterpreter();
// Test hook: another interpreter path; an empty text goes back to the default.
void SetCommandInterpreterOverride(const std::u16string& path);

void SleepMilliseconds(uint32_t milliseconds);

} // namespace platform
