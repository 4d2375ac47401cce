/*
 * Implements a scripted PassPeers and a notice collector for the pass tests. Each peer call is
 * first written as a text line into calls_ under mutex_ and passed to onCall, then answered from
 * the public maps, which are keyed by the unit's address narrowed to ASCII. Test, send and
 * secure-send calls also set the failure reason the way a client operation would. NoticeWindow
 * makes its window the notify window for as long as it lives and turns each queued message into a
 * Notice. Describe turns notices into short strings, and Unit and SetText build table entries.
 */
#include "tests/support/recording_peers.h"

#include <algorithm>
#include <cstring>

namespace upgradetest {

// Keeps only the low byte of each UTF-16 unit, so only ASCII text comes through unchanged. A null
// pointer gives an empty string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

namespace {

std::string Ip(const uint8_t ip[4]) {
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

bool Answer(const std::map<std::string, std::vector<uint8_t>>& answers, const std::string& key,
            uint32_t* room, uint8_t* answer) {
    auto it = answers.find(key);
    // Fails when the key is absent, when its scripted answer is empty, or when the answer is
    // larger than the caller's room. On success *room shrinks to the answer's size: room 8 with a
    // 3-byte answer leaves room 3.
    if (it == answers.end() || it->second.empty() || it->second.size() > *room) {
        return false;
    }
    std::memcpy(answer, it->second.data(), it->second.size());
    *room = static_cast<uint32_t>(it->second.size());
    return true;
}

} // namespace

std::vector<std::string> RecordingPeers::Calls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
}

void RecordingPeers::Record(const std::string& call) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        calls_.push_back(call);
    }
    // onCall runs after the lock is released, so a callback can call Calls() or another peer
    // method without blocking on the non-recursive mutex.
    if (onCall) {
        onCall(call);
    }
}

void RecordingPeers::SetGroupInfo(const ThreadContext&, const uint8_t destination[4],
                                  const DeviceEntry& entry, uint8_t flags) {
    Record("setgroup " + Ip(destination) + " " + Ip(entry.ipAddress) + " flags " +
           std::to_string(flags));
}

void RecordingPeers::GetGroupInfo(const ThreadContext&, const uint8_t destination[4],
                                  const uint8_t*, uint8_t) {
    Record("getgroup " + Ip(destination));
}

bool RecordingPeers::TestConnection(uint8_t, const char16_t* mac, const char16_t* address) {
    Record("test " + Narrow(address) + " " + Narrow(mac));
    FailureReason outcome = FailureReason::kNone;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Scripted outcomes are consumed front first, under the lock, because passes may test from
        // several threads. For example {kNoReply, kNone} fails the first test and passes the
        // second; after that testResult decides, where a missing entry passes and false fails with
        // failReason.
        auto script = testOutcomes.find(Narrow(address));
        if (script != testOutcomes.end() && !script->second.empty()) {
            outcome = script->second.front();
            script->second.erase(script->second.begin());
        } else {
            auto it = testResult.find(Narrow(address));
            outcome = it == testResult.end() || it->second ? FailureReason::kNone : failReason;
        }
    }
    // Set on success as well, to kNone, so a reason left by an earlier failure does not carry
    // over.
    SetFailureReason(outcome);
    return outcome == FailureReason::kNone;
}

bool RecordingPeers::QueryState(uint8_t, const char16_t*, const char16_t* address,
                                uint32_t argument, uint16_t tag, uint32_t* room, uint8_t* answer) {
    const std::string key =
        Narrow(address) + "/" + std::to_string(tag) + "/" + std::to_string(argument);
    Record("state " + key + " room " + std::to_string(*room));
    return Answer(stateAnswers, key, room, answer);
}

bool RecordingPeers::QueryConfig(uint8_t, const char16_t*, const char16_t* address,
                                 uint32_t argument, uint32_t* room, uint8_t* answer) {
    const std::string key = Narrow(address) + "/" + std::to_string(argument);
    Record("config " + key);
    return Answer(configAnswers, key, room, answer);
}

bool RecordingPeers::SendCommand(uint8_t, const char16_t*, const char16_t* address, uint32_t length,
                                 const uint8_t* data) {
    std::string hex;
    char pair[4];
    for (uint32_t i = 0; i < length; ++i) {
        // Two lower-case hex digits per byte; pair holds those two digits and the terminator.
        std::snprintf(pair, sizeof pair, "%02x", data[i]);
        hex += pair;
    }
    Record("send " + Narrow(address) + " " + hex);
    SetFailureReason(sendResult ? FailureReason::kNone : failReason);
    return sendResult;
}

bool RecordingPeers::SecureSendCommand(uint8_t, const char16_t*, const char16_t* address,
                                       const char16_t* groupName, const char16_t* groupKey,
                                       uint32_t length, const uint8_t* data) {
    std::string text(reinterpret_cast<const char*>(data), length);
    Record("ssend " + Narrow(address) + " " + Narrow(groupName) + "/" + Narrow(groupKey) + " [" +
           std::string(text.c_str()) + "] " + std::to_string(length));
    SetFailureReason(sendResult ? FailureReason::kNone : failReason);
    return sendResult;
}

void RecordingPeers::PhaseWait(const ThreadContext&, uint32_t milliseconds) {
    Record("wait " + std::to_string(milliseconds));
}

NoticeWindow::NoticeWindow() {
    platform::SetNotifyWindow(window_.handle());
}

NoticeWindow::~NoticeWindow() {
    // Clears the registration only while it still points at this window, so a NoticeWindow created
    // later keeps its own registration.
    if (platform::GetNotifyWindow() == window_.handle()) {
        platform::SetNotifyWindow(platform::kNoWindow);
    }
}

bool NoticeWindow::Next(Notice& notice, uint32_t timeoutMs) {
    platform::Message message;
    if (!window_.TakeMessage(message, timeoutMs)) {
        return false;
    }
    notice.code = static_cast<uint32_t>(message.wParam);
    notice.value = message.lParam;
    // wParam becomes the code and lParam the value. The record attached to the message is taken
    // out of it, and stays empty for plain number notices.
    notice.record = message.record.Take<DeviceEntry>();
    return true;
}

std::vector<Notice> NoticeWindow::Drain(uint32_t timeoutMs) {
    std::vector<Notice> notices;
    Notice notice;
    // Each Next waits up to timeoutMs for the next message. With the default of 0 only messages
    // already queued are collected.
    while (Next(notice, timeoutMs)) {
        notices.push_back(notice);
    }
    return notices;
}

std::string Describe(const Notice& notice) {
    if (notice.record) {
        // Code 5 with a record gives "5:" followed by the record's status text. Without a record
        // the number is used instead, for example "5:12".
        return std::to_string(notice.code) + ":" + Narrow(DeviceStatusText(notice.record->status));
    }
    return std::to_string(notice.code) + ":" + std::to_string(notice.value);
}

std::vector<std::string> Describe(const std::vector<Notice>& notices) {
    std::vector<std::string> out;
    for (const Notice& n : notices) {
        out.push_back(Describe(n));
    }
    return out;
}

void SetText(char16_t* field, size_t units, const std::u16string& text) {
    // The field is zeroed first and at most units-1 units are copied, so the text always ends with
    // a terminator and long text is cut short.
    std::fill(field, field + units, u'\0');
    std::copy_n(text.begin(), std::min(text.size(), units - 1), field);
}

DeviceEntry Unit(uint8_t last, uint8_t status, uint8_t selection) {
    DeviceEntry e{};
    const uint8_t mac[6] = {2, 0, 0, 0, 0, last};
    std::memcpy(e.macAddress, mac, 6);
    const uint8_t ip[4] = {127, 0, 0, last};
    std::memcpy(e.ipAddress, ip, 4);
    e.status = status;
    e.selection = selection;
    e.swVersion = VersionTriple{3, 18, 4};
    SetText(e.deviceName, u"unit" + std::u16string(1, static_cast<char16_t>(u'0' + last % 10)));
    return e;
}

} // namespace upgradetest
