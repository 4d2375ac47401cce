/*
 * Builds a filesystem path from UTF-8 bytes by passing them through as char8_t.
 */
#include "platform/utf8.h"

namespace platform {

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace platform
