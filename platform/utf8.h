// UTF-8 and UTF-16 conversions: the file system and the settings database hold UTF-8,
// the program UTF-16. The conversions themselves are header-only (utf_text.h).
#pragma once

#include "platform/utf_text.h"

#include <filesystem>
#include <string_view>

namespace platform {

// A file system path from a UTF-8 name: on Windows the wide name, so that the file is
// opened by its own name rather than through the ANSI code page.
std::filesystem::path PathFromUtf8(std::string_view text);

} // namespace platform
