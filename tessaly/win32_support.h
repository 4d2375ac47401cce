// Pieces the Win32 files of the library share: an owned kernel handle and the conversions
// between the library's narrow texts and the UTF-16 the wide Win32 calls take. The
// library's narrow paths are UTF-8 on Windows as on Linux, so no path is lost on the way to
// the file system.
#pragma once

#include <optional>
#include <string>
#include <windows.h>

namespace tessaly {

class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    // False for both "no handle" values Win32 uses.
    bool Valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    // Closes the handle; false when closing it failed (for a file: its last writes).
    bool Reset() {
        const bool closed = !Valid() || CloseHandle(handle_);
        handle_ = nullptr;
        return closed;
    }

  private:
    HANDLE handle_ = nullptr;
};

// An environment variable's value; empty when it is not set.
std::wstring EnvironmentValue(const wchar_t* name);

// UTF-8 to UTF-16; nothing for malformed UTF-8.
std::optional<std::wstring> Widen(const std::string& text);
// UTF-16 to UTF-8; nothing for an unpaired surrogate.
std::optional<std::string> Narrow(const std::wstring& text);

} // namespace tessaly
