/*
 * Plays a unit on loopback that each test scripts. ScriptedUnit listens on a port the system picks
 * and runs a background thread that accepts connections one at a time, running the script on each
 * as a Connection. A Connection buffers received bytes in pending_ and cuts them into frames of a
 * 16-byte header plus the body length held in bytes 14 and 15. Scripts add frames to recorded_
 * under mutex_ from the unit thread. Recorded uses the accepted_ and finished_ counters to wait
 * for scripts still running before it copies the frames.
 */
#include "tests/support/scripted_unit.h"

#include "protocol/packet.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace testunit {

bool Connection::Fill(size_t wanted, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Stops when enough bytes are buffered or the peer has closed. The return value says only
    // whether enough bytes arrived, so a close that comes too early also gives false.
    while (pending_.size() < wanted && !closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        const platform::SocketWait wait = platform::WaitReadable(socket_, static_cast<int>(left));
        if (wait == platform::SocketWait::Timeout) {
            // After a timeout the loop recomputes the time left, finds none and returns false. A
            // wait result other than a timeout falls through to Receive, where an error marks the
            // connection closed.
            continue;
        }
        uint8_t chunk[4096];
        size_t got = 0;
        if (platform::Receive(socket_, chunk, sizeof chunk, &got) != 0 || got == 0) {
            closed_ = true;
            break;
        }
        pending_.insert(pending_.end(), chunk, chunk + got);
    }
    return pending_.size() >= wanted;
}

std::optional<Frame> Connection::ReadFrame(int timeoutMs) {
    if (!Fill(16, timeoutMs)) {
        return std::nullopt;
    }
    // The body length is big-endian: bytes 0x01 0x02 give 258, so the whole frame is 274 bytes.
    const size_t length = static_cast<size_t>((pending_[14] << 8) | pending_[15]);
    if (!Fill(16 + length, timeoutMs)) {
        return std::nullopt;
    }
    Frame frame;
    frame.raw.assign(pending_.begin(), pending_.begin() + static_cast<long>(16 + length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(16 + length));
    frame.flags = frame.raw[2];
    // Only plain frames whose body has at least 2 bytes are split into command, sub and body.
    // Enciphered or shorter frames carry only raw and flags.
    if ((frame.flags & kCipherModeMask) == kCipherPlain && length >= 2) {
        frame.command = frame.raw[16];
        frame.sub = frame.raw[17];
        frame.body.assign(frame.raw.begin() + 18, frame.raw.end());
    }
    return frame;
}

bool Connection::WaitClosed(int timeoutMs) {
    // Asks for one byte more than is buffered, so this waits for data or a close. It is true only
    // if the peer closed and no unread bytes remain; any leftover frame makes it false.
    Fill(pending_.size() + 1, timeoutMs);
    return closed_ && pending_.empty();
}

bool Connection::SendRaw(const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        size_t n = 0;
        // A send that reports zero bytes counts as a failure, so the loop cannot spin without
        // making progress.
        if (platform::Send(socket_, bytes.data() + sent, bytes.size() - sent, &n) != 0 || n == 0) {
            return false;
        }
        sent += n;
    }
    return true;
}

Bytes Connection::Packet(uint8_t command, uint8_t sub, const Bytes& body, uint8_t flags) {
    // Room for a 16-byte header and up to 2047 body bytes. The buffer is then trimmed to the
    // length BuildPacket reports.
    Bytes packet(16 + 2047);
    const uint8_t source[4] = {127, 0, 0, 1};
    const size_t length = BuildPacket(source, nullptr, nullptr, packet.data(), packet.size(), flags,
                                      command, sub, body.data(), body.size());
    packet.resize(length);
    return packet;
}

bool Connection::SendPacket(uint8_t command, uint8_t sub, const Bytes& body, uint8_t flags) {
    return SendRaw(Packet(command, sub, body, flags));
}

std::optional<Frame> Connection::GreetAndLogin(const Bytes& answer) {
    const std::string text = "scripted unit";
    // Greets with command 2, sub 0, then reads the login frame. The answer's first two bytes are
    // the reply's command and sub and the rest is its body; with fewer than 2 bytes no reply is
    // sent. The login frame is returned whether or not that reply could be sent.
    if (!SendPacket(2, 0, Bytes(text.begin(), text.end()))) {
        return std::nullopt;
    }
    auto login = ReadFrame();
    if (!login || answer.size() < 2) {
        return login;
    }
    SendPacket(answer[0], answer[1], Bytes(answer.begin() + 2, answer.end()));
    return login;
}

ScriptedUnit::ScriptedUnit(Script script) : script_(std::move(script)) {
    int error = 0;
    listener_ = platform::OpenTcpSocket(&error);
    platform::Endpoint local{{127, 0, 0, 1}, 0};
    // On any setup failure no thread starts, and the destructor's joinable check copes with that.
    if (!listener_.Valid() || platform::Bind(listener_, local) != 0 ||
        platform::Listen(listener_, 8) != 0 || platform::LocalEndpoint(listener_, &local) != 0) {
        return;
    }
    port_ = local.port;
    // Started only once port_ is set, so the port can be read before any connection arrives.
    thread_ = std::thread([this] { Run(); });
}

ScriptedUnit::~ScriptedUnit() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ScriptedUnit::Run() {
    while (!stop_) {
        // Polls every 20 ms so that a raised stop_ is seen. A script that is still running delays
        // the stop until it returns.
        if (platform::WaitReadable(listener_, 20) != platform::SocketWait::Ready) {
            continue;
        }
        int error = 0;
        const platform::Socket accepted = platform::Accept(listener_, nullptr, &error);
        if (!accepted.Valid()) {
            continue;
        }
        ++accepted_;
        Connection connection(accepted);
        // The script runs on the unit thread, and the next connection is accepted only after it
        // returns.
        script_(connection);
        ++finished_;
    }
}

void ScriptedUnit::Record(const Frame& frame) {
    std::lock_guard lock(mutex_);
    recorded_.push_back(frame);
}

std::vector<Frame> ScriptedUnit::Recorded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits up to 5 s for every accepted connection's script to finish, then returns a copy of the
    // frames either way.
    while (finished_.load() < accepted_.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(mutex_);
    return recorded_;
}

// Each unit is written low byte first, so u"AB" becomes 41 00 42 00.
Bytes Utf16Le(const std::u16string& text) {
    Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

} // namespace testunit
