// File operations on Windows: the read-only flag is the file attribute itself, and
// DeleteFileW already refuses a read-only file.
#include "platform/file_ops.h"

#include <cwchar>
#include <string>
#include <windows.h>

namespace platform {
namespace {

const wchar_t* Wide(const std::u16string& path) {
    // wchar_t is 16 bits on Windows, so the char16_t buffer is passed as it is.
    return reinterpret_cast<const wchar_t*>(path.c_str());
}

DWORD Attributes(const std::u16string& path) {
    // An empty path is reported as missing without asking the system.
    return path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(Wide(path));
}

} // namespace

bool DeleteFileAt(const std::u16string& path) {
    const DWORD attributes = Attributes(path);
    // Checking the read-only flag here gives the same false that the POSIX side gives, before
    // DeleteFileW is tried.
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
    // When clearing the flag leaves no attribute, FILE_ATTRIBUTE_NORMAL is passed instead: a file
    // marked only read-only (0x1) is set to NORMAL.
    return ::SetFileAttributesW(Wide(path), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted) != 0;
}

bool IsReadOnly(const std::u16string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

std::u16string MakePrivateDirectory(const std::u16string& parent) {
    if (parent.empty()) {
        return {};
    }
    const std::u16string base =
        parent + (parent.back() == u'\\' || parent.back() == u'/' ? u"" : u"\\") + u"ravelin-";
    // CreateDirectoryW fails on a name that exists, so the folder is new; it lies in this
    // user's temporary folder and takes that folder's permissions.
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        // Eight hex digits mixed from the process id, the tick count and the attempt number, so
        // each retry asks for a different name.
        swprintf(suffix, 16, L"%08X",
                 static_cast<unsigned>(::GetCurrentProcessId() * 2654435761u + ::GetTickCount() +
                                       static_cast<unsigned>(attempt)));
        const std::u16string path = base + reinterpret_cast<const char16_t*>(suffix);
        if (::CreateDirectoryW(Wide(path), nullptr)) {
            return path;
        }
        // Only a name clash is retried, at most 100 times; any other error ends the search with an
        // empty result.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            return {};
        }
    }
    return {};
}

bool RemoveEmptyDirectory(const std::u16string& path) {
    return !path.empty() && ::RemoveDirectoryW(Wide(path)) != 0;
}

bool WriteNewFile(const std::u16string& path, const std::string& bytes) {
    if (path.empty()) {
        return false;
    }
    // CREATE_NEW: never a file that is already there.
    HANDLE file = ::CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // Share mode 0 above lets no other handle open the file while it is written; a name already in
    // use fails here.
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // An empty buffer skips WriteFile; otherwise every byte must be reported written.
    const bool ok =
        bytes.empty() ||
        (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size());
    // CloseHandle is evaluated first, so the handle is closed even when the write failed, and
    // either failure makes the result false.
    return ::CloseHandle(file) != 0 && ok;
}

} // namespace platform
