#include "tools/tftp/tftp_client.h"

#include "tools/tftp/tftp_packets.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tools {
namespace {

using Clock = std::chrono::steady_clock;

bool SameAddress(const platform::Endpoint& a, const platform::Endpoint& b) {
    return std::memcmp(a.ip, b.ip, sizeof a.ip) == 0;
}

bool Send(const platform::Socket& socket, const std::vector<uint8_t>& packet,
          const platform::Endpoint& to) {
    size_t sent = 0;
    return platform::SendTo(socket, packet.data(), packet.size(), to, &sent) == 0 &&
           sent == packet.size();
}

class Transfer {
  public:
    Transfer(const TftpReadSettings& settings, const TftpWrite& write)
        : settings_(settings), write_(write),
          deadline_(Clock::now() + std::chrono::milliseconds(settings.totalTimeoutMs)) {}

    TftpReadResult Run() {
        int error = 0;
        socket_ = platform::OpenUdpSocket(&error);
        const platform::Endpoint anyLocal{{0, 0, 0, 0}, 0};
        if (!socket_.Valid() || platform::Bind(socket_, anyLocal) != 0) {
            return Fail("cannot open a UDP socket");
        }
        const auto request = TftpReadRequest(settings_.fileName);
        if (!request) {
            return Fail("the file name cannot be sent (empty, over 255 bytes or with a NUL)");
        }
        // Until the first data block names the server's port, the request is what is
        // repeated; then the last acknowledgement.
        lastSent_ = *request;
        lastTo_ = settings_.server;
        if (!Send(socket_, lastSent_, lastTo_)) {
            return Fail("cannot send the request");
        }
        for (;;) {
            const Step step = Receive();
            if (step == Step::Done) {
                result_.ok = true;
                return result_;
            }
            if (step == Step::Failed) {
                return result_;
            }
        }
    }

  private:
    enum class Step { Again, Done, Failed };

    TftpReadResult Fail(const std::string& why) {
        result_.ok = false;
        result_.error = why;
        return result_;
    }

    Step Failed(const std::string& why) {
        Fail(why);
        return Step::Failed;
    }

    // Waits for one datagram, sending the last packet again when none came in time.
    Step Receive() {
        const auto now = Clock::now();
        if (now >= deadline_) {
            return Failed("timed out");
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now);
        const int waitMs =
            static_cast<int>(std::min<int64_t>(left.count(), settings_.retransmitMs));
        const platform::SocketWait wait = platform::WaitReadable(socket_, std::max(waitMs, 1));
        if (wait == platform::SocketWait::Timeout) {
            if (Clock::now() >= deadline_) {
                return Failed("timed out");
            }
            if (++retransmitted_ > settings_.retransmissions) {
                return Failed(locked_ ? "timed out: the server stopped sending"
                                      : "timed out: no answer from the server");
            }
            return Send(socket_, lastSent_, lastTo_) ? Step::Again : Failed("cannot send");
        }
        // Room for any datagram, so that an over-long one is read with its sender (and
        // refused by the parser) rather than lost.
        size_t received = 0;
        platform::Endpoint from{};
        const int error =
            platform::ReceiveFrom(socket_, buffer_.data(), buffer_.size(), &received, &from);
        if (error == platform::kConnectionReset && !locked_) {
            return Failed("no TFTP server answers at that address");
        }
        if (error != 0) {
            return Step::Again; // a reset after a stray packet, or an interrupted wait
        }
        const TftpPacket packet =
            ParseTftpPacket(std::span<const uint8_t>(buffer_.data(), received));
        if (!FromPeer(from, packet)) {
            return Step::Again;
        }
        if (received > kTftpHeaderSize + kTftpBlockSize) {
            return Failed("a datagram longer than a data block");
        }
        return Handle(packet);
    }

    // Whether the datagram comes from the transfer's peer; a datagram from anyone else is
    // told it has the wrong transfer id (RFC 1350) and otherwise ignored.
    bool FromPeer(const platform::Endpoint& from, const TftpPacket& packet) {
        if (!SameAddress(from, settings_.server)) {
            return false;
        }
        if (!locked_) {
            // The server's first answer chooses its port for the whole transfer.
            if (packet.kind != TftpPacket::Data || packet.block != 1) {
                return packet.kind != TftpPacket::Data; // errors and junk count; block 7 not
            }
            locked_ = true;
            peer_ = from;
            return true;
        }
        if (from.port != peer_.port) {
            Send(socket_, TftpErrorPacket(kTftpUnknownTransferId, "Unknown transfer ID"), from);
            return false;
        }
        return true;
    }

    Step Handle(const TftpPacket& packet) {
        if (packet.kind == TftpPacket::Error) {
            return Failed("the server sent error " + std::to_string(packet.errorCode) + ": " +
                          packet.errorMessage);
        }
        if (packet.kind != TftpPacket::Data) {
            Send(socket_, TftpErrorPacket(kTftpIllegalOperation, "Illegal TFTP operation"),
                 locked_ ? peer_ : settings_.server);
            return Failed("the server sent a packet that is not TFTP data");
        }
        if (packet.block == static_cast<uint16_t>(expected_ - 1)) {
            // Our acknowledgement was lost: acknowledge it again, write nothing.
            return Send(socket_, TftpAck(packet.block), peer_) ? Step::Again
                                                               : Failed("cannot send");
        }
        if (packet.block != expected_) {
            return Step::Again; // not a block this transfer is at; the time-outs bound it
        }
        if (!packet.payload.empty() && !write_(packet.payload)) {
            Send(socket_, TftpErrorPacket(kTftpNotDefined, "Cannot write the file"), peer_);
            return Failed("cannot write the file");
        }
        result_.bytes += packet.payload.size();
        lastSent_ = TftpAck(packet.block);
        lastTo_ = peer_;
        retransmitted_ = 0;
        if (!Send(socket_, lastSent_, lastTo_)) {
            return Failed("cannot send an acknowledgement");
        }
        ++expected_; // after block 65535 comes block 0
        return packet.payload.size() < kTftpBlockSize ? Step::Done : Step::Again;
    }

    const TftpReadSettings& settings_;
    const TftpWrite& write_;
    const Clock::time_point deadline_;
    platform::Socket socket_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
    std::vector<uint8_t> lastSent_;
    platform::Endpoint lastTo_{};
    platform::Endpoint peer_{};
    bool locked_ = false;
    uint16_t expected_ = 1;
    int retransmitted_ = 0;
    TftpReadResult result_;
};

} // namespace

TftpReadResult TftpRead(const TftpReadSettings& settings, const TftpWrite& write) {
    return Transfer(settings, write).Run();
}

} // namespace tools
