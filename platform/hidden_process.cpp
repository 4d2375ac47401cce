// What both sides of the hidden process share: moves, the end of an abandoned child,
// the interpreter override.
#include "platform/hidden_process.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

namespace {

// A function-local static, built on first use whatever the order of static initialization; every
// read and write of the interpreter override holds it.
std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::u16string& InterpreterOverride() {
    static std::u16string value;
    return value;
}

} // namespace

// The moved-from object keeps no process and no job, so its destructor neither ends nor closes
// anything; the ended, abnormal and exit-code values are copied as they are.
HiddenProcess::HiddenProcess(HiddenProcess&& other) noexcept
    : process_(std::exchange(other.process_, kNoProcess)), job_(std::exchange(other.job_, 0)),
      ended_(other.ended_), abnormal_(other.abnormal_), exitCode_(other.exitCode_) {}

HiddenProcess& HiddenProcess::operator=(HiddenProcess&& other) noexcept {
    if (this != &other) {
        // A child this object still runs would otherwise be left with no owner; it is ended with
        // its children and released before the other's process is taken over.
        if (Started() && !HasEnded()) {
            EndWithChildren();
        }
        ReleaseHandles();
        process_ = std::exchange(other.process_, kNoProcess);
        job_ = std::exchange(other.job_, 0);
        ended_ = other.ended_;
        abnormal_ = other.abnormal_;
        exitCode_ = other.exitCode_;
    }
    return *this;
}

HiddenProcess::~HiddenProcess() {
    if (Started() && !HasEnded()) {
        EndWithChildren();
    }
    ReleaseHandles();
}

std::u16string CommandInterpreterPath() {
    {
        std::lock_guard<std::mutex> lock(OverrideMutex());
        // The lock covers only the read of the override, and an empty override counts as none;
        // DefaultCommandInterpreter runs after the lock is gone.
        if (!InterpreterOverride().empty()) {
            return InterpreterOverride();
        }
    }
    return DefaultCommandInterpreter();
}

void SetCommandInterpreterOverride(const std::u16string& path) {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    InterpreterOverride() = path;
}

void SleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
