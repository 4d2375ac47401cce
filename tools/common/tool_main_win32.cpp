/*
 * Converts the wide-character command line and environment text of Windows into UTF-8, and reads
 * the fetch timeout from the RAVELIN_FETCH_TIMEOUT variable. Each conversion returns nothing as
 * soon as any text fails to convert.
 */
#include "platform/utf8.h"
#include "tools/common/fetch_timeout.h"
#include "tools/common/tool_main.h"

#include <windows.h>

namespace tools {

std::optional<std::vector<std::string>> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const std::wstring_view wide(argv[i]);
        std::string word;
        if (!platform::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()), &word)) {
            return std::nullopt;
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::optional<std::string> EnvironmentText(const wchar_t* name) {
    // The first call asks only for the size, which counts the terminator; zero is treated as an
    // absent variable.
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    // A length at or above the buffer size means the value no longer fits, and zero means nothing
    // was read; both give no value.
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    value.resize(length);
    std::string text;
    if (!platform::Utf16ToUtf8(std::u16string(value.begin(), value.end()), &text)) {
        return std::nullopt;
    }
    return text;
}

long FetchTimeoutFromEnvironment() {
    const std::optional<std::string> text = EnvironmentText(L"RAVELIN_FETCH_TIMEOUT");
    return FetchTimeoutSeconds(text ? text->c_str() : nullptr);
}

} // namespace tools
