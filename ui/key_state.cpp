/*
 * Answers which modifier keys are held: a test override when one is set, otherwise the installed
 * backend's answer, otherwise none held.
 */
#include "ui/key_state.h"

#include "ui/backend.h"

namespace ui {
namespace {
std::optional<KeyState> gOverride;
} // namespace

KeyState CurrentKeyState() {
    if (gOverride) {
        return *gOverride;
    }
    return CurrentBackend() ? CurrentBackend()->Keys() : KeyState{};
}

bool IsControlDown() {
    return CurrentKeyState().control;
}

void SetKeyStateOverride(std::optional<KeyState> state) {
    gOverride = state;
}

} // namespace ui
