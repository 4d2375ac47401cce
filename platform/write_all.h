// Writes every byte to a file descriptor, going on after interruptions and short writes.
// Header-only, so TessalyAPI can use it without linking anything.
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace platform {

// False when a write fails (the descriptor is left open).
inline bool WriteAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const auto n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace platform
