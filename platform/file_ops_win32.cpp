// File operations on Windows: the read-only flag is the file attribute itself, and
// DeleteFileW already refuses a read-only file.
#include "platform/file_ops.h"

#include <windows.h>

namespace platform {
namespace {

const wchar_t* Wide(const std::u16string& path) {
    return reinterpret_cast<const wchar_t*>(path.c_str());
}

DWORD Attributes(const std::u16string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(Wide(path));
}

} // namespace

bool DeleteFileAt(const std::u16string& path) {
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_READONLY)) {
        return false;
    }
    return ::DeleteFileW(Wide(path)) != 0;
}

bool PathExists(const std::u16string& path) {
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::u16string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SetReadOnly(const std::u16string& path, bool readOnly) {
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD wanted = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY)
                                  : (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    return ::SetFileAttributesW(Wide(path), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted) != 0;
}

bool IsReadOnly(const std::u16string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

} // namespace platform
