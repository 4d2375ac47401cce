/*
 * OutputFile writes a fetched file to a UTF-16 path, opening it only when Create is first called
 * through Write or Keep. The destructor closes any open handle and deletes the file when it was
 * created but Keep did not succeed, so a failed or abandoned fetch leaves nothing behind.
 */
#include "platform/utf8.h"
#include "tools/common/output_file.h"

#include <algorithm>
#include <windows.h>

namespace tools {

// When the path is not valid UTF-8, path_ stays empty; Create then never opens anything, and Write
// and Keep return false.
OutputFile::OutputFile(const std::string& path) : handle_(INVALID_HANDLE_VALUE) {
    std::u16string wide;
    if (platform::Utf8ToUtf16(path, &wide)) {
        path_.assign(wide.begin(), wide.end());
    }
}

OutputFile::~OutputFile() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
    }
    if (created_ && !kept_) {
        DeleteFileW(path_.c_str());
    }
}

bool OutputFile::Create() {
    if (!created_ && !path_.empty()) {
        // CREATE_ALWAYS truncates an existing file; share mode 0 keeps other openers out while it
        // is written.
        handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        // created_ turns true only on success, so a failed open is tried again on the next call.
        created_ = handle_ != INVALID_HANDLE_VALUE;
    }
    return created_;
}

bool OutputFile::Write(std::span<const uint8_t> bytes) {
    if (!Create()) {
        return false;
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        // Chunks are at most 1 MiB (1 << 20 bytes), so each size fits in a DWORD. A write that
        // reports 0 bytes counts as a failure instead of looping forever.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

bool OutputFile::Keep() {
    // Keep also creates the file, so a fetch with no bytes still leaves an empty file.
    if (!Create()) {
        return false;
    }
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    // kept_ follows the close result, so when closing fails, the destructor deletes the file.
    kept_ = closed;
    return closed;
}

} // namespace tools
