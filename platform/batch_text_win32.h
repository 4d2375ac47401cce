// How a path or a text is written into a batch file so that cmd.exe reads it back as the
// same characters. cmd.exe reads a batch file in its console's code page, which for the
// hidden consoles our scripts run in is the OEM code page: neither UTF-8 nor the ANSI code
// page, and "chcp 65001" first in the file does not help everywhere (Wine's cmd.exe keeps
// reading in the OEM code page).
//
// Header-only and free of the rest of the platform layer, so that TessalyAPI, which links
// nothing of the system, writes its batch files by the same rule as the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <windows.h>

namespace platform::batch {

inline bool IsAscii(std::wstring_view text) {
    for (wchar_t unit : text) {
        if (unit >= 0x80) {
            return false;
        }
    }
    return true;
}

inline std::string AsciiBytes(std::wstring_view text) {
    return std::string(text.begin(), text.end());
}

// The text in the OEM code page; nothing when a character has no place in it. No best-fit
// substitutes: a path must not quietly become the name of another file.
inline std::optional<std::string> OemText(std::wstring_view text) {
    if (text.empty()) {
        return std::string();
    }
    const UINT codePage = GetOEMCP();
    // UTF-8 as the OEM code page (the system's "UTF-8 for worldwide language support")
    // takes no default-character query.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr,
                                          utf8 ? nullptr : &defaulted);
    if (bytes <= 0 || defaulted) {
        return std::nullopt;
    }
    std::string encoded(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), length, encoded.data(), bytes, nullptr,
                            utf8 ? nullptr : &defaulted) != bytes ||
        defaulted) {
        return std::nullopt;
    }
    return encoded;
}

// The path's short (8.3) form when that is plain ASCII. A file that is not there yet has
// no short form of its own: its folder's short form and its own name serve then.
inline std::optional<std::string> AsciiShortPath(const std::wstring& path) {
    const auto shortForm = [](const std::wstring& longPath) -> std::optional<std::wstring> {
        const DWORD size = GetShortPathNameW(longPath.c_str(), nullptr, 0);
        if (size == 0) {
            return std::nullopt;
        }
        std::wstring result(size, L'\0');
        const DWORD length = GetShortPathNameW(longPath.c_str(), result.data(), size);
        if (length == 0 || length >= size) {
            return std::nullopt;
        }
        result.resize(length);
        return result;
    };
    std::optional<std::wstring> converted = shortForm(path);
    if (!converted) {
        const size_t slash = path.find_last_of(L"\\/");
        if (slash == std::wstring::npos || slash == 0) {
            return std::nullopt;
        }
        const std::optional<std::wstring> folder = shortForm(path.substr(0, slash));
        if (!folder) {
            return std::nullopt;
        }
        converted = *folder + path.substr(slash);
    }
    if (!IsAscii(*converted)) {
        return std::nullopt;
    }
    return AsciiBytes(*converted);
}

// A path for a batch line: the path itself when it is plain ASCII; else its short form when
// that is ASCII (it reads the same in every code page); else the path in the OEM code page.
// Nothing when none of these can name it.
inline std::optional<std::string> PathText(const std::wstring& path) {
    if (IsAscii(path)) {
        return AsciiBytes(path);
    }
    if (std::optional<std::string> shortPath = AsciiShortPath(path)) {
        return shortPath;
    }
    return OemText(path);
}

} // namespace platform::batch
