/*
 * Starts the entry on a std::thread and detaches it; a thread that cannot start throws
 * std::system_error, which is reported as false.
 */
#include "platform/detached_launch.h"

#include <system_error>
#include <thread>

namespace platform {

bool LaunchDetached(std::function<void()> entry) {
    try {
        std::thread(std::move(entry)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace platform
