#include "platform/windows_version.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {
namespace {
// Set by tests before the code under test runs; read on the user-interface thread.
std::optional<WindowsVersion> gOverride;

#if defined(_WIN32)
// RtlGetVersion answers the real version; GetVersionExW answers what the program's
// manifest declares.
WindowsVersion SystemVersion() {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(
                                     ::GetProcAddress(ntdll, "RtlGetVersion")))
                               : nullptr;
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) {
        return WindowsVersion{kPlatformNt, 10, 0};
    }
    return WindowsVersion{static_cast<int>(info.dwPlatformId),
                          static_cast<int>(info.dwMajorVersion),
                          static_cast<int>(info.dwMinorVersion)};
}
#else
// A current version: the paths the program takes on old Windows versions are not taken.
WindowsVersion SystemVersion() {
    return WindowsVersion{kPlatformNt, 10, 0};
}
#endif

} // namespace

WindowsVersion CurrentWindowsVersion() {
    return gOverride ? *gOverride : SystemVersion();
}

void SetWindowsVersionOverride(std::optional<WindowsVersion> version) {
    gOverride = version;
}

} // namespace platform
