// The test driver: what an operator does to a window, through the framework, so that the
// same window tests run on any backend. Each action answers false when the operator could
// not have done it (no such control, hidden or disabled); tests assert on that.
#pragma once

#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/modal_hook.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ui::test {

bool Click(Dialog& dialog, int id);
// Replaces an edit's text key by key, as typing does.
bool Type(Dialog& dialog, int id, std::u16string_view text);
// Opens a drop-down list and picks an item, as the operator does.
bool ChooseItem(Dialog& dialog, int id, int index);
// A key on the control that has the focus (Enter, Esc, Tab).
bool PressKey(Dialog& dialog, Key key);
bool ClickHeader(Dialog& dialog, int listId, int column);
// Clicks a row: it alone is selected, or, with `control`, it is added or taken away.
bool ClickRow(Dialog& dialog, int listId, int row, bool control = false);
// Clicks the first row and Control-clicks the others.
bool SelectRows(Dialog& dialog, int listId, std::initializer_list<int> rows);
bool DoubleClickRow(Dialog& dialog, int listId, int row);
bool ChooseSystemMenuItem(Dialog& dialog, uint32_t command);
// The window's close button.
bool CloseWindow(Dialog& dialog);
bool SaveImage(Dialog& dialog, const std::string& path);

// Handles the backend's events for a while.
void ProcessEvents(int milliseconds = 0);
// Handles events until `condition` holds; false when `timeoutMs` passed first.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// Runs `action` on the next dialog of type T that starts a modal run, once it runs.
template <typename T> void WhenModal(std::function<void(T&)> action) {
    SetModalHook([action = std::move(action)](Dialog& dialog) {
        T* mine = dynamic_cast<T*>(&dialog);
        if (mine) {
            action(*mine);
        }
        return mine != nullptr;
    });
}

} // namespace ui::test
