/*
 * Converts texts between UTF-8 and UTF-16 and reads environment variables for the Win32 code. Each
 * conversion first asks the Win32 call how much room it needs, then calls again into a buffer of
 * exactly that size.
 */
#include "tessaly/win32_support.h"

#include <climits>

namespace tessaly {

std::wstring EnvironmentValue(const wchar_t* name) {
    // GetEnvironmentVariableW returns the length without the terminating zero when the value fits,
    // else the size needed with it. A 300-unit value in this 260-unit buffer therefore returns
    // 301; after the resize the next call returns 300, which is below 301 and ends the loop.
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length < value.size()) {
            value.resize(length); // 0 when the variable is not set
            return value;
        }
        value.resize(length); // too small: the size asked for, terminating zero included
    }
}

std::optional<std::wstring> Widen(const std::string& text) {
    // Empty input is answered here because the conversion call reports zero units for it, which
    // the check below would read as failure.
    if (text.empty()) {
        return std::wstring();
    }
    if (text.size() > INT_MAX) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (units <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                            units) != units) {
        return std::nullopt;
    }
    return wide;
}

std::optional<std::string> Narrow(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    if (text.size() > INT_MAX) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::nullopt;
    }
    std::string narrow(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, narrow.data(),
                            bytes, nullptr, nullptr) != bytes) {
        return std::nullopt;
    }
    return narrow;
}

} // namespace tessaly
