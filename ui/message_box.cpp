/*
 * Routes each message box to the live ScriptedMessageBoxes if there is one, otherwise to the
 * installed backend. With neither, it answers a default without showing anything. The UTF-8
 * overload converts both texts and calls the UTF-16 one.
 */
#include "ui/message_box.h"

#include "platform/utf8.h"
#include "ui/backend.h"
#include "ui/dialog.h"

namespace ui {
namespace {

// The active answerer; touched only on the user-interface thread.
ScriptedMessageBoxes* gScripted = nullptr;

} // namespace

MessageBoxResult MessageBox(const Dialog* owner, std::u16string_view text,
                            std::u16string_view caption, uint32_t style) {
    const MessageBoxCall call{std::u16string(text), std::u16string(caption), style};
    if (gScripted) {
        return gScripted->Answer(call);
    }
    Backend* backend = CurrentBackend();
    if (!backend) {
        // The low four bits of the style choose the buttons: a Yes/No box answers No, and any
        // other box answers Ok.
        return (style & 0x0F) == kMbYesNo ? MessageBoxResult::No : MessageBoxResult::Ok;
    }
    return backend->ShowMessageBox(owner ? owner->peer() : nullptr, call);
}

MessageBoxResult MessageBox(const Dialog* owner, const char* text, const char* caption,
                            uint32_t style) {
    return MessageBox(owner, platform::Utf8ToUtf16(text), platform::Utf8ToUtf16(caption), style);
}

ScriptedMessageBoxes::ScriptedMessageBoxes() {
    // The most recently constructed answerer is the one MessageBox uses. Destroying any answerer
    // clears the slot, whatever it holds.
    gScripted = this;
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    gScripted = nullptr;
}

MessageBoxResult ScriptedMessageBoxes::Answer(const MessageBoxCall& call) {
    calls_.push_back(call);
    if (!answers_.empty()) {
        const MessageBoxResult answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    return (call.style & 0x0F) == kMbYesNo ? MessageBoxResult::No : MessageBoxResult::Ok;
}

} // namespace ui
