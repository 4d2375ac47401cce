// Named events as Windows kernel events. Unlike the portable side, a name is shared by
// every process of the session, as the program expects of its named events.
#include "platform/named_event.h"

#include <string>
#include <windows.h>

namespace platform {

struct EventObject {
    HANDLE handle;
};

EventHandle CreateNamedEvent(std::u16string_view name, bool manualReset, bool initiallySet,
                             bool* existed) {
    if (existed) {
        *existed = false;
    }
    const std::wstring wide(name.begin(), name.end());
    const wchar_t* wideName = wide.empty() ? nullptr : wide.c_str();
    HANDLE handle = nullptr;
    if (wideName) {
        handle = ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, wideName);
        if (handle && existed) {
            *existed = true;
        }
    }
    if (!handle) {
        handle = ::CreateEventW(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE,
                                wideName);
        // Another process may have made it between the two calls.
        if (handle && existed && ::GetLastError() == ERROR_ALREADY_EXISTS) {
            *existed = true;
        }
    }
    return handle ? new EventObject{handle} : nullptr;
}

void CloseEvent(EventHandle event) {
    if (event) {
        ::CloseHandle(event->handle);
        delete event;
    }
}

bool SetEvent(EventHandle event) {
    return event && ::SetEvent(event->handle) != 0;
}

bool ResetEvent(EventHandle event) {
    return event && ::ResetEvent(event->handle) != 0;
}

WaitResult WaitForEvent(EventHandle event, uint32_t timeoutMs) {
    if (!event) {
        return WaitResult::Failed;
    }
    switch (::WaitForSingleObject(event->handle,
                                  timeoutMs == kWaitInfinite ? INFINITE : DWORD{timeoutMs})) {
    case WAIT_OBJECT_0:
        return WaitResult::Signaled;
    case WAIT_TIMEOUT:
        return WaitResult::Timeout;
    default:
        return WaitResult::Failed;
    }
}

} // namespace platform
