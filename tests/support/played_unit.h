// A unit played through the CompTalk session's stream seam: bytes arrive at set times on
// a virtual clock that the session's pauses advance, so a test or a fuzz target counts
// every wait the session makes and sleeps none of them.
#pragma once

#include "platform/socket.h"
#include "protocol/comptalk.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace test_support {

struct Arrival {
    uint64_t atMs;
    std::vector<uint8_t> bytes;
};

// Arrivals in time order; with `closes` the unit hangs up once all have arrived (else it
// stays silent), with `sendsFail` every send of the station fails.
class PlayedUnit : public CompTalkStream {
  public:
    PlayedUnit(std::vector<Arrival> arrivals, bool closes, bool sendsFail, uint64_t* clock)
        : arrivals_(std::move(arrivals)), closes_(closes), sendsFail_(sendsFail), clock_(clock) {}

    int Receive(uint8_t* buffer, size_t capacity, size_t* received, bool peek) override {
        Deliver();
        *received = 0;
        if (inbox_.empty()) {
            return closes_ && next_ == arrivals_.size() ? 0 : platform::kWouldBlock;
        }
        const size_t n = capacity < inbox_.size() ? capacity : inbox_.size();
        std::memcpy(buffer, inbox_.data(), n);
        if (!peek) {
            inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<long>(n));
        }
        *received = n;
        return 0;
    }
    int BytesWaiting(size_t* count) override {
        Deliver();
        *count = inbox_.size();
        return 0;
    }
    int Send(const uint8_t*, size_t size, size_t* sent) override {
        *sent = sendsFail_ ? 0 : size;
        return sendsFail_ ? EPIPE : 0;
    }
    void Pause(int milliseconds) override { *clock_ += static_cast<uint64_t>(milliseconds); }
    // Ends at the next arrival when it comes within the wait, at once when the unit has
    // hung up or bytes are waiting.
    void AwaitBytes(int milliseconds) override {
        Deliver();
        if (!inbox_.empty() || (closes_ && next_ == arrivals_.size())) {
            return;
        }
        const uint64_t end = *clock_ + static_cast<uint64_t>(milliseconds);
        *clock_ =
            next_ < arrivals_.size() && arrivals_[next_].atMs < end ? arrivals_[next_].atMs : end;
    }

  private:
    void Deliver() {
        while (next_ < arrivals_.size() && arrivals_[next_].atMs <= *clock_) {
            inbox_.insert(inbox_.end(), arrivals_[next_].bytes.begin(),
                          arrivals_[next_].bytes.end());
            ++next_;
        }
    }
    std::vector<Arrival> arrivals_;
    size_t next_ = 0;
    std::vector<uint8_t> inbox_;
    bool closes_;
    bool sendsFail_;
    uint64_t* clock_;
};

} // namespace test_support
