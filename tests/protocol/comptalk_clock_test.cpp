// What the session's waits cost, counted on a played unit's virtual clock: the bounds a
// pass lives with, without sleeping through them.
#include "protocol/comptalk.h"
#include "protocol/comptalk_stream.h"
#include "tests/support/played_unit.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using test_support::Arrival;
using test_support::PlayedUnit;

CompTalkSession* Open(std::vector<Arrival> arrivals, bool closes, uint64_t* clock) {
    const uint8_t unitMac[6] = {0x02, 0x52, 0x56, 0, 0, 1};
    const uint8_t stationIp[4] = {127, 0, 0, 1};
    const uint8_t stationMac[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    return CompTalkOpenStream(
        std::make_unique<PlayedUnit>(std::move(arrivals), closes, false, clock), 0x20, "127.0.0.1",
        2001, unitMac, stationIp, stationMac, u"group", u"secret");
}

TEST(CompTalkClock, AUnitThatNeverGreetsCostsTheGreetingsWholeWait) {
    uint64_t clock = 0;
    EXPECT_EQ(Open({}, false, &clock), nullptr);
    EXPECT_GE(clock, 10'000u);
    EXPECT_LE(clock, 10'100u);
}

TEST(CompTalkClock, AUnitThatHangsUpEndsTheOpenAtOnce) {
    uint64_t clock = 0;
    EXPECT_EQ(Open({}, true, &clock), nullptr);
    EXPECT_LT(clock, 100u);
}

TEST(CompTalkClock, AGreetingThatIsNotOneEndsTheOpenWithinItsRounds) {
    // Bytes at once, but not a greeting: refused after the idle rounds that follow them,
    // long before the greeting's whole wait.
    uint64_t clock = 0;
    EXPECT_EQ(Open({{0, std::vector<uint8_t>(24, 0xEE)}}, false, &clock), nullptr);
    EXPECT_LT(clock, 1'000u);
}

TEST(CompTalkClock, BytesOnTheirWayAreTakenWhenTheyArriveNotAtTheNextRound) {
    // A greeting that comes at 35 ms is collected then; six empty rounds of 10 ms after it
    // end the collection.
    uint64_t clock = 0;
    PlayedUnit greeting({{35, std::vector<uint8_t>(24, 0x47)}}, false, false, &clock);
    uint8_t buffer[64];
    EXPECT_EQ(CompTalkRecvGreeting(greeting, buffer, sizeof buffer), 24u);
    EXPECT_EQ(clock, 35u + 60u);

    // A whole packet that comes 3 ms after the ask is read at 3 ms.
    std::vector<uint8_t> packet(16 + 4, 0);
    packet[15] = 4; // the announced payload length
    clock = 0;
    PlayedUnit reply({{3, packet}}, false, false, &clock);
    std::vector<uint8_t> room(64);
    EXPECT_EQ(CompTalkRecvPacket(reply, room.data(), room.size()), 20);
    EXPECT_EQ(clock, 3u);

    // A partial packet cannot say when the rest comes: the attempt waits its 10 ms.
    clock = 0;
    PlayedUnit split({{0, std::vector<uint8_t>(packet.begin(), packet.begin() + 18)},
                      {1, std::vector<uint8_t>(packet.begin() + 18, packet.end())}},
                     false, false, &clock);
    EXPECT_EQ(CompTalkRecvPacket(split, room.data(), room.size()), 20);
    EXPECT_EQ(clock, 10u);
}

} // namespace
