// ravelin-cmd reads its scripts as UTF-8, the file system's encoding here.
#include "platform/script_text.h"
#include "platform/utf8.h"

namespace platform {

std::optional<std::string> ScriptText(std::u16string_view text) {
    std::string result;
    if (!Utf16ToUtf8(text, &result)) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> ScriptPath(std::u16string_view path) {
    return ScriptText(path);
}

} // namespace platform
