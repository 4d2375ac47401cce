// A native thread through the C run-time, its handle closed at once: nothing of
// winpthreads' detach is involved (see thread.h).
#include "platform/detached_launch.h"

#include <exception>
#include <memory>
#include <new>
#include <process.h>
#include <windows.h>

namespace platform {
namespace {

unsigned __stdcall Entry(void* argument) {
    const std::unique_ptr<std::function<void()>> entry(
        static_cast<std::function<void()>*>(argument));
    try {
        (*entry)();
    } catch (...) {
        std::terminate(); // as for an exception leaving a std::thread's function
    }
    return 0;
}

} // namespace

bool LaunchDetached(std::function<void()> entry) {
    auto* owned = new (std::nothrow) std::function<void()>(std::move(entry));
    if (!owned) {
        return false;
    }
    const uintptr_t handle = _beginthreadex(nullptr, 0, Entry, owned, 0, nullptr);
    if (handle == 0) {
        delete owned;
        return false;
    }
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    return true;
}

} // namespace platform
