// Modal message boxes with the Windows style bits and answers. Every operator message goes
// through MessageBox, which asks the backend; tests replace it with an answerer
// (ScriptedMessageBoxes) so that no test ever waits on a modal box.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Dialog;

enum MessageBoxStyle : uint32_t {
    kMbOk = 0x00,
    kMbYesNo = 0x04,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconExclamation = 0x30,
    kMbIconInformation = 0x40,
};

enum class MessageBoxResult { Ok = 1, Yes = 6, No = 7 };

struct MessageBoxCall {
    std::u16string text;
    std::u16string caption;
    uint32_t style = kMbOk;
};

// `owner` may be null (a box of its own, as at start-up).
MessageBoxResult MessageBox(const Dialog* owner, std::u16string_view text,
                            std::u16string_view caption, uint32_t style = kMbOk);
// The same for UTF-8 texts.
MessageBoxResult MessageBox(const Dialog* owner, const char* text, const char* caption,
                            uint32_t style = kMbOk);

// Replaces the real box for as long as it lives (one at a time, on the user-interface
// thread): records every call and answers with the next queued answer, or, when none is
// queued, No for a Yes/No box and OK otherwise.
class ScriptedMessageBoxes {
  public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void QueueAnswer(MessageBoxResult answer) { answers_.push_back(answer); }
    const std::vector<MessageBoxCall>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    MessageBoxResult Answer(const MessageBoxCall& call);

  private:
    std::deque<MessageBoxResult> answers_;
    std::vector<MessageBoxCall> calls_;
};

} // namespace ui
