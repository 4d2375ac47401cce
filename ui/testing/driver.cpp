/*
 * Each action forwards to the dialog's peer and answers false when the dialog has no peer or the
 * peer refuses, so a test on a dialog without a window fails its assertion instead of crashing.
 * WaitFor polls a condition while it hands the current backend five-millisecond slices of events.
 */
#include "ui/testing/driver.h"

#include <chrono>

namespace ui::test {

bool Click(Dialog& dialog, int id) {
    return dialog.peer() && dialog.peer()->ClickControl(id);
}

bool Type(Dialog& dialog, int id, std::u16string_view text) {
    return dialog.peer() && dialog.peer()->TypeText(id, text);
}

bool ChooseItem(Dialog& dialog, int id, int index) {
    return dialog.peer() && dialog.peer()->ChooseComboItem(id, index);
}

bool PressKey(Dialog& dialog, Key key) {
    return dialog.peer() && dialog.peer()->PressKey(key);
}

bool ClickHeader(Dialog& dialog, int listId, int column) {
    return dialog.peer() && dialog.peer()->ClickHeader(listId, column);
}

bool ClickRow(Dialog& dialog, int listId, int row, bool control) {
    return dialog.peer() && dialog.peer()->ClickRow(listId, row, control);
}

bool SelectRows(Dialog& dialog, int listId, std::initializer_list<int> rows) {
    bool first = true;
    for (int row : rows) {
        // The first row is a plain click, which leaves it as the only selection; each later row is
        // a Control-click that adds it. A failing click stops at once and leaves the earlier rows
        // selected.
        if (!ClickRow(dialog, listId, row, !first)) {
            return false;
        }
        first = false;
    }
    return true;
}

bool DoubleClickRow(Dialog& dialog, int listId, int row) {
    return dialog.peer() && dialog.peer()->DoubleClickRow(listId, row);
}

bool ChooseSystemMenuItem(Dialog& dialog, uint32_t command) {
    return dialog.peer() && dialog.peer()->ChooseSystemMenuItem(command);
}

bool CloseWindow(Dialog& dialog) {
    return dialog.peer() && dialog.peer()->CloseWindow();
}

bool SaveImage(Dialog& dialog, const std::string& path) {
    return dialog.peer() && dialog.peer()->SaveImage(path);
}

void ProcessEvents(int milliseconds) {
    // With no backend installed, nothing is processed and the call returns at once.
    if (Backend* backend = CurrentBackend()) {
        backend->ProcessEvents(milliseconds);
    }
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The condition is asked once more after the deadline, so one that became true during
            // the last slice still counts.
            return condition();
        }
        // Checks are at most one slice apart, plus however long the events themselves take.
        ProcessEvents(5);
    }
    return true;
}

} // namespace ui::test
