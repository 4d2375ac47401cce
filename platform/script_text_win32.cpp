/*
 * Forwards Windows script text and path conversion to the batch helpers, widening UTF-16 to
 * wchar_t first.
 */
#include "platform/batch_text_win32.h"
#include "platform/script_text.h"

namespace platform {
namespace {

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

} // namespace

std::optional<std::string> ScriptText(std::u16string_view text) {
    return batch::OemText(Wide(text));
}

std::optional<std::string> ScriptPath(std::u16string_view path) {
    return batch::PathText(Wide(path));
}

} // namespace platform
