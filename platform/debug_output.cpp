/*
 * Sends diagnostic text to the debugger, to standard output, or to a log file descriptor. The byte
 * streams get UTF-16 converted lossily to UTF-8, and log files get the raw UTF-16LE units.
 */
#include "platform/debug_output.h"

#include "platform/utf_text.h"
#include "platform/write_all.h"

#include <cerrno>
#include <string>
#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#undef WriteConsole // windows.h maps it to WriteConsoleW
#endif

namespace platform {

void WriteDebugger(std::u16string_view text) {
#if defined(_WIN32)
    // wchar_t is 16 bits on Windows, so copying the units unchanged keeps the UTF-16 text.
    const std::wstring wide(text.begin(), text.end());
    ::OutputDebugStringW(wide.c_str());
#else
    const std::string bytes = Utf16ToUtf8Lossy(text);
    WriteAll(STDERR_FILENO, bytes.data(), bytes.size());
#endif
}

void WriteConsole(std::u16string_view text) {
    const std::string bytes = Utf16ToUtf8Lossy(text);
    WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

void WriteFileUtf16(int file, std::u16string_view text) {
    if (file < 0) {
        return;
    }
    std::string bytes;
    bytes.reserve(2 * text.size());
    for (char16_t unit : text) {
        // Low byte first gives little-endian order: u'A' (0x0041) becomes the bytes 0x41 0x00.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    WriteAll(file, bytes.data(), bytes.size());
}

void CloseFile(int file) {
    if (file >= 0) {
        ::close(file);
    }
}

} // namespace platform
