// For test drivers: a function offered each dialog that starts a modal run, once its
// run's event loop is going. It answers true when it took the dialog; it is then
// forgotten, while one that answers false waits for the next modal run. One at a time;
// empty clears it.
#pragma once

#include <functional>

namespace ui {

class Dialog;

void SetModalHook(std::function<bool(Dialog&)> hook);

} // namespace ui
