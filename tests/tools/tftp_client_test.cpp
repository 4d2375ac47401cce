// The TFTP client against a TFTP peer on loopback that the test scripts packet by packet:
// whole files, lost packets, repeated blocks, strangers, and servers that answer with
// errors, malformed or over-long packets, blocks out of order, or nothing at all.
#include "tools/tftp/tftp_client.h"
#include "tools/tftp/tftp_packets.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using platform::Endpoint;

Bytes Data(uint16_t block, const Bytes& payload) {
    Bytes packet = {0, tools::kTftpData, static_cast<uint8_t>(block >> 8),
                    static_cast<uint8_t>(block & 0xFF)};
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 512);
    }
    return bytes;
}

// One UDP socket of the peer on 127.0.0.1.
struct PeerSocket {
    platform::Socket socket;
    Endpoint local{{127, 0, 0, 1}, 0};

    PeerSocket() {
        int error = 0;
        socket = platform::OpenUdpSocket(&error);
        platform::Bind(socket, local);
        platform::LocalEndpoint(socket, &local);
    }
    // The next datagram within `timeoutMs`; nothing when none came.
    std::optional<Bytes> Receive(int timeoutMs, Endpoint* from = nullptr) {
        if (platform::WaitReadable(socket, timeoutMs) != platform::SocketWait::Ready) {
            return std::nullopt;
        }
        Bytes buffer(1024);
        size_t received = 0;
        Endpoint sender{};
        if (platform::ReceiveFrom(socket, buffer.data(), buffer.size(), &received, &sender) != 0) {
            return std::nullopt;
        }
        buffer.resize(received);
        if (from) {
            *from = sender;
        }
        return buffer;
    }
    void Send(const Bytes& packet, const Endpoint& to) {
        size_t sent = 0;
        platform::SendTo(socket, packet.data(), packet.size(), to, &sent);
    }
};

// The server: requests come to `listener`, the transfer runs from `transfer` (its own
// port, as a TFTP server answers). `script` runs on a thread of its own.
struct TftpPeer {
    PeerSocket listener;
    PeerSocket transfer;
    Endpoint client{};
    int requests = 0;

    // Waits for a read request (counting each one) and notes the client.
    bool AwaitRequest(int timeoutMs = 2000) {
        const auto packet = listener.Receive(timeoutMs, &client);
        requests += packet ? 1 : 0;
        return packet && packet->size() > 2 && (*packet)[1] == tools::kTftpReadRequest;
    }
    // Sends a packet and waits for the acknowledgement of `block`.
    bool SendAndAwaitAck(const Bytes& packet, uint16_t block) {
        transfer.Send(packet, client);
        for (int i = 0; i < 20; ++i) {
            const auto answer = transfer.Receive(2000);
            if (!answer) {
                return false;
            }
            if (*answer == tools::TftpAck(block)) {
                return true;
            }
        }
        return false;
    }
};

struct Read {
    tools::TftpReadResult result;
    Bytes written;
};

Read RunAgainst(TftpPeer& peer, const std::function<void(TftpPeer&)>& script,
                int retransmissions = 3) {
    tools::TftpReadSettings settings;
    settings.server = peer.listener.local;
    settings.fileName = "fw/tevpack-1.bin";
    settings.totalTimeoutMs = 3000;
    settings.retransmitMs = 100;
    settings.retransmissions = retransmissions;
    std::thread server([&] { script(peer); });
    Read read;
    read.result = tools::TftpRead(settings, [&](std::span<const uint8_t> bytes) {
        read.written.insert(read.written.end(), bytes.begin(), bytes.end());
        return true;
    });
    server.join();
    return read;
}

// Serves `file` whole from block 1, with an empty last block when it fills its blocks.
void ServeFile(TftpPeer& peer, const Bytes& file) {
    if (!peer.AwaitRequest()) {
        return;
    }
    for (size_t block = 1;; ++block) {
        const size_t start = (block - 1) * tools::kTftpBlockSize;
        const size_t size = std::min(tools::kTftpBlockSize, file.size() - start);
        const Bytes payload(file.begin() + start, file.begin() + start + size);
        if (!peer.SendAndAwaitAck(Data(static_cast<uint16_t>(block), payload),
                                  static_cast<uint16_t>(block)) ||
            size < tools::kTftpBlockSize) {
            return;
        }
    }
}

TEST(TftpClient, ReadsWholeFilesOfEverySize) {
    for (const size_t size : {size_t{0}, size_t{5}, size_t{512}, size_t{1030}}) {
        TftpPeer peer;
        const Bytes file = Pattern(size);
        const Read read = RunAgainst(peer, [&](TftpPeer& p) { ServeFile(p, file); });
        EXPECT_TRUE(read.result.ok) << size << ": " << read.result.error;
        EXPECT_EQ(read.written, file) << size;
        EXPECT_EQ(read.result.bytes, size);
    }
}

TEST(TftpClient, TheRequestIsOctetModeForTheFileAsNamed) {
    TftpPeer peer;
    Bytes request;
    RunAgainst(peer, [&](TftpPeer& p) {
        if (const auto packet = p.listener.Receive(2000, &p.client)) {
            request = *packet;
            p.transfer.Send(Data(1, {}), p.client);
        }
    });
    const std::string expected("\0\1fw/tevpack-1.bin\0octet\0", 25);
    EXPECT_EQ(std::string(request.begin(), request.end()), expected);
}

TEST(TftpClient, ALostRequestIsSentAgain) {
    TftpPeer peer;
    const Bytes file = Pattern(700);
    const Read read = RunAgainst(peer, [&](TftpPeer& p) {
        if (p.AwaitRequest()) { // dropped: the client must ask again
            ServeFile(p, file);
        }
    });
    EXPECT_TRUE(read.result.ok) << read.result.error;
    EXPECT_EQ(peer.requests, 2);
    EXPECT_EQ(read.written, file);
}

// The server did not see the first acknowledgement and sends block 1 again: it is
// acknowledged again and written once.
TEST(TftpClient, ARepeatedBlockIsAcknowledgedAgainAndWrittenOnce) {
    TftpPeer peer;
    const Bytes first = Pattern(512);
    const Bytes second = {1, 2, 3};
    const Read read = RunAgainst(peer, [&](TftpPeer& p) {
        if (p.AwaitRequest() && p.SendAndAwaitAck(Data(1, first), 1) &&
            p.SendAndAwaitAck(Data(1, first), 1)) {
            p.SendAndAwaitAck(Data(2, second), 2);
        }
    });
    EXPECT_TRUE(read.result.ok) << read.result.error;
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(read.written, expected);
}

// A datagram from another port in the middle of a transfer is told it has the wrong
// transfer id; the transfer goes on with its own server.
TEST(TftpClient, AStrangerIsToldOffAndTheTransferGoesOn) {
    TftpPeer peer;
    PeerSocket stranger;
    Bytes toldStranger;
    const Bytes first = Pattern(512);
    const Read read = RunAgainst(peer, [&](TftpPeer& p) {
        if (!p.AwaitRequest() || !p.SendAndAwaitAck(Data(1, first), 1)) {
            return;
        }
        stranger.Send(Data(2, {9, 9, 9}), p.client);
        toldStranger = stranger.Receive(2000).value_or(Bytes{});
        p.SendAndAwaitAck(Data(2, {4}), 2);
    });
    EXPECT_TRUE(read.result.ok) << read.result.error;
    Bytes expected = first;
    expected.push_back(4);
    EXPECT_EQ(read.written, expected);
    ASSERT_GE(toldStranger.size(), 4u);
    EXPECT_EQ(toldStranger[1], tools::kTftpError);
    EXPECT_EQ(toldStranger[3], tools::kTftpUnknownTransferId);
}

// What the server answers the request with, and what the client makes of it: each fails
// the read with its reason and writes nothing.
TEST(TftpClient, ErrorsAndHostileAnswersFailTheRead) {
    struct Case {
        const char* what;
        Bytes answer;
        const char* error; // part of the reason
    };
    Bytes longMessage = {0, tools::kTftpError, 0, 2};
    longMessage.insert(longMessage.end(), 300, 'x');
    const Case cases[] = {
        {"error packet",
         {0, 5, 0, 1, 'F', 'i', 'l', 'e', ' ', 'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd', 0},
         "error 1: File not found"},
        // No NUL: the message ends where the datagram ends, not beyond.
        {"error without its end", {0, 5, 0, 2, 'a', 'b', 'c'}, "error 2: abc"},
        {"error with a long text", longMessage, "error 2: xxxx"},
        {"control characters", {0, 5, 0, 0, 'a', 0x1B, '[', '2', 'J', 0}, "error 0: a?[2J"},
        {"two bytes", {0, 3}, "not TFTP data"},
        {"option acknowledgement", {0, 6, 'b', 'l', 'k', 0}, "not TFTP data"},
        {"unknown opcode", {0x12, 0x34, 0, 1}, "not TFTP data"},
        {"more than a block", Data(1, Pattern(513)), "longer than a data block"},
    };
    for (const Case& c : cases) {
        TftpPeer peer;
        Bytes told;
        const Read read = RunAgainst(peer, [&](TftpPeer& p) {
            if (p.AwaitRequest()) {
                p.transfer.Send(c.answer, p.client);
                told = p.transfer.Receive(300).value_or(Bytes{});
            }
        });
        EXPECT_FALSE(read.result.ok) << c.what;
        EXPECT_NE(read.result.error.find(c.error), std::string::npos)
            << c.what << ": " << read.result.error;
        EXPECT_LT(read.result.error.size(), 300u) << c.what;
        EXPECT_TRUE(read.written.empty()) << c.what;
    }
}

// Blocks that skip ahead are never written: the file ends at the last block in order, and
// the read fails when the next one does not come.
TEST(TftpClient, BlocksOutOfOrderAreNotWritten) {
    TftpPeer peer;
    const Bytes first = Pattern(512);
    const Read read = RunAgainst(peer, [&](TftpPeer& p) {
        if (!p.AwaitRequest() || !p.SendAndAwaitAck(Data(1, first), 1)) {
            return;
        }
        for (int i = 0; i < 5; ++i) {
            p.transfer.Send(Data(3, {7, 7, 7}), p.client);
            p.transfer.Receive(100);
        }
    });
    EXPECT_FALSE(read.result.ok);
    EXPECT_EQ(read.written, first);
}

// A silent server: the request goes out once and then once per retransmission, and the
// read fails saying so.
TEST(TftpClient, ASilentServerFailsTheReadAfterItsRetransmissions) {
    TftpPeer peer;
    const Read read = RunAgainst(
        peer,
        [](TftpPeer& p) {
            while (p.AwaitRequest(1000)) {
            }
        },
        2);
    EXPECT_FALSE(read.result.ok);
    EXPECT_NE(read.result.error.find("no answer"), std::string::npos) << read.result.error;
    EXPECT_EQ(peer.requests, 3);
}

TEST(TftpClient, NamesThatCannotBeRequestedAreRefused) {
    EXPECT_FALSE(tools::TftpReadRequest(""));
    EXPECT_FALSE(tools::TftpReadRequest(std::string("a\0b", 3)));
    EXPECT_FALSE(tools::TftpReadRequest(std::string(256, 'a')));
    EXPECT_TRUE(tools::TftpReadRequest(std::string(255, 'a')));
}

} // namespace
