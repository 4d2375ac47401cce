// How long a fetching tool may take: RAVELIN_FETCH_TIMEOUT seconds, 30 by default. The
// default leaves the script room to finish within the program's wait for it.
#pragma once

#include <cstdlib>

namespace tools {

inline constexpr long kDefaultFetchTimeoutSeconds = 30;

// The variable's text (null when it is not set); anything but 1 to 3600 whole seconds
// keeps the default.
inline long FetchTimeoutSeconds(const char* text) {
    if (text && *text) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (*end == '\0' && value > 0 && value <= 3600) {
            return value;
        }
    }
    return kDefaultFetchTimeoutSeconds;
}

} // namespace tools
