// Program file, working directory and temporary directory on Linux.
#include "platform/native_paths.h"
#include "platform/utf8.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace platform {

// Reads the /proc/self/exe link; readlink adds no terminator, so the string is built from the
// returned length.
std::optional<std::u16string> NativeProgramFilePath() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A length equal to the buffer size may be a truncated path, so it counts as failure; there is
    // no retry with a larger buffer.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    return Utf8ToUtf16(std::string(buffer.data(), static_cast<size_t>(length)));
}

std::optional<std::u16string> NativeCurrentDirectory() {
    std::vector<char> buffer(4096);
    if (!getcwd(buffer.data(), buffer.size())) {
        return std::nullopt;
    }
    return Utf8ToUtf16(buffer.data());
}

std::u16string NativeTempDirectory() {
    // TEMP is checked before TMPDIR; an unset or empty variable falls through to the next, and
    // /tmp is the last resort.
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return Utf8ToUtf16(value);
        }
    }
    return u"/tmp";
}

} // namespace platform
