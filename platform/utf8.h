// UTF-8 and UTF-16 conversions: the file system and the settings database hold UTF-8,
// the program UTF-16.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Invalid or truncated UTF-8 sequences become U+FFFD, as the system's converter does.
std::u16string Utf8ToUtf16(std::string_view text);

// Fails (false, `result` untouched) on an unpaired surrogate.
bool Utf16ToUtf8(std::u16string_view text, std::string* result);

// For texts shown or printed rather than used as names: an unpaired surrogate becomes
// U+FFFD instead of failing the whole text.
std::string Utf16ToUtf8Lossy(std::u16string_view text);

// A file system path from a UTF-8 name: on Windows the wide name, so that the file is
// opened by its own name rather than through the ANSI code page.
std::filesystem::path PathFromUtf8(std::string_view text);

} // namespace platform
