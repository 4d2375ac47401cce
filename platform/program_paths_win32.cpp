// Program file, working directory and temporary directory on Windows.
#include "platform/native_paths.h"

#include <windows.h>

namespace platform {
namespace {

// Calls a Windows "fill this buffer" function that answers the length it needs when the
// buffer is too small; nothing when it fails.
template <typename Fill> std::optional<std::u16string> GrowAndFill(Fill fill) {
    std::u16string buffer(MAX_PATH, u'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length =
            fill(reinterpret_cast<wchar_t*>(buffer.data()), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(static_cast<size_t>(length) + MAX_PATH, u'\0');
    }
    return std::nullopt;
}

} // namespace

std::optional<std::u16string> NativeProgramFilePath() {
    // GetModuleFileNameW truncates instead of answering the size it needs, so a result
    // that fills the buffer is asked again with a larger one.
    return GrowAndFill([](wchar_t* buffer, DWORD size) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer, size);
        return length >= size ? size : length;
    });
}

std::optional<std::u16string> NativeCurrentDirectory() {
    return GrowAndFill(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
}

std::u16string NativeTempDirectory() {
    auto temp = GrowAndFill([](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(L"TEMP", buffer, size);
    });
    if (!temp || temp->empty()) {
        temp =
            GrowAndFill([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); });
    }
    if (!temp || temp->empty()) {
        return u".";
    }
    while (temp->size() > 3 && (temp->back() == u'\\' || temp->back() == u'/')) {
        temp->pop_back();
    }
    return *temp;
}

} // namespace platform
