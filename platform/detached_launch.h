// The platform's way of starting a thread that nobody joins (thread.cpp builds on it).
#pragma once

#include <functional>

namespace platform {

// Runs `entry` on a new thread that releases its own resources when `entry` returns.
// Returns false, without running `entry`, when no thread could be started.
bool LaunchDetached(std::function<void()> entry);

} // namespace platform
