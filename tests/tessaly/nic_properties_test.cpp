// The interface list on whatever links the test finds around it: what holds for any set of
// adapters, and, when the test command made its namespace (RAVELIN_TEST_NICS=1: a veth
// pair rvl0/rvl1 up with 198.51.100.1/25 on rvl0, a second pair rvl2/rvl3 down without
// addresses, and loopback), exactly what that namespace holds. (The Windows suite sets the
// variable. On Linux the up flags come from sysfs, so there the namespace needs a sysfs
// mount of its own as well.)
#include "tessaly/tessaly_api.h"
#include "tests/tessaly/test_platform.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes4 = std::array<uint8_t, 4>;

Bytes4 Four(const uint8_t* bytes) {
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// Every listed record, read the way the program reads them: the count, then n + 16 records.
std::vector<TessalyNic> ListAll() {
    const int count = TessalyGetNICs(nullptr, 0);
    EXPECT_GE(count, 0);
    std::vector<TessalyNic> records(static_cast<size_t>(std::max(count, 0)) + 16);
    const int filled = TessalyGetNICs(records.data(), static_cast<uint16_t>(records.size()));
    EXPECT_EQ(filled, count);
    records.resize(static_cast<size_t>(std::clamp(filled, 0, static_cast<int>(records.size()))));
    return records;
}

// The record without its last byte, which the library leaves as the caller had it.
constexpr size_t kWrittenBytes = offsetof(TessalyNic, unused);

bool IsContiguousMask(const Bytes4& mask) {
    const uint32_t bits =
        (uint32_t{mask[0]} << 24) | (uint32_t{mask[1]} << 16) | (uint32_t{mask[2]} << 8) | mask[3];
    return (~bits & (~bits + 1)) == 0; // the zeros after the ones are all at the low end
}

template <size_t N> bool Terminated(const uint16_t (&units)[N]) {
    return std::find(units, units + N, uint16_t{0}) != units + N;
}

TEST(NicListState, RefusesEveryCallWithoutInit) {
    TessalyQuit();
    TessalyNic record{};
    EXPECT_EQ(TessalyGetNICs(nullptr, 0), TESSALY_NOT_AVAILABLE);
    EXPECT_EQ(TessalyGetNICs(&record, 1), TESSALY_NOT_AVAILABLE);

    ASSERT_EQ(TessalyInit(), TESSALY_OK);
    EXPECT_GE(TessalyGetNICs(nullptr, 0), 0);
    ASSERT_EQ(TessalyInit(), TESSALY_OK); // a second set-up replaces the first
    EXPECT_GE(TessalyGetNICs(nullptr, 0), 0);
    TessalyQuit();
    EXPECT_EQ(TessalyGetNICs(nullptr, 0), TESSALY_NOT_AVAILABLE);
    EXPECT_EQ(TessalyGetNICs(&record, 1), TESSALY_NOT_AVAILABLE);
}

class NicProperties : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(TessalyInit(), TESSALY_OK); }
    void TearDown() override { TessalyQuit(); }
};

TEST_F(NicProperties, ASmallerBufferGetsTheFirstRecordsAndTheFullCount) {
    const std::vector<TessalyNic> all = ListAll();
    const int count = static_cast<int>(all.size());
    std::set<int> capacities = {0, count / 2};
    if (count > 0) {
        capacities.insert(count - 1);
    }
    for (int capacity : capacities) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        std::vector<TessalyNic> records(static_cast<size_t>(count) + 1);
        std::memset(records.data(), 0xCD, records.size() * sizeof(TessalyNic));
        ASSERT_EQ(TessalyGetNICs(records.data(), static_cast<uint16_t>(capacity)), count);
        for (int i = 0; i < capacity; ++i) {
            EXPECT_EQ(0, std::memcmp(&records[i], &all[i], kWrittenBytes)) << "record " << i;
        }
        const std::vector<uint8_t> untouched(sizeof(TessalyNic), 0xCD);
        for (size_t i = static_cast<size_t>(capacity); i < records.size(); ++i) {
            EXPECT_EQ(0, std::memcmp(&records[i], untouched.data(), untouched.size()))
                << "record " << i << " was written";
        }
    }
}

TEST_F(NicProperties, RecordsAreWellFormedAndNoneIsLoopback) {
    std::set<std::string> names;
    for (const TessalyNic& nic : ListAll()) {
        ASSERT_NE(std::memchr(nic.adapterName, 0, sizeof nic.adapterName), nullptr);
        SCOPED_TRACE(nic.adapterName);
        EXPECT_STRNE(nic.adapterName, "");
        EXPECT_TRUE(names.insert(nic.adapterName).second) << "listed twice";
        EXPECT_TRUE(Terminated(nic.description));
        EXPECT_TRUE(Terminated(nic.friendlyName));
        ASSERT_NE(std::memchr(nic.friendlyNameAnsi, 0, sizeof nic.friendlyNameAnsi), nullptr);
        EXPECT_TRUE(nic.upFlag == 0 || nic.upFlag == 1) << int{nic.upFlag};

        // An Ethernet or wireless adapter has a hardware address; loopback has none.
        const uint8_t noMac[6] = {};
        EXPECT_NE(0, std::memcmp(nic.macAddress, noMac, 6));
        EXPECT_NE(nic.ipAddress[0], 127);

        const Bytes4 address = Four(nic.ipAddress);
        const Bytes4 mask = Four(nic.subnetMask);
        EXPECT_TRUE(IsContiguousMask(mask))
            << int{mask[0]} << "." << int{mask[1]} << "." << int{mask[2]} << "." << int{mask[3]};
        if (address == Bytes4{0, 0, 0, 0}) {
            EXPECT_EQ(mask, (Bytes4{255, 255, 255, 0}));
        }

        // A friendly name in ASCII reads the same in the ANSI code page.
        std::string ascii;
        bool isAscii = true;
        for (const uint16_t* unit = nic.friendlyName; *unit; ++unit) {
            isAscii = isAscii && *unit < 0x80;
            ascii += static_cast<char>(*unit);
        }
        if (isAscii) {
            EXPECT_EQ(std::string(nic.friendlyNameAnsi), ascii);
        }
    }
}

TEST(NicEnvironment, TheTestCommandsNamespaceIsListedAsItWasMade) {
    if (!tessalytest::GetEnv("RAVELIN_TEST_NICS")) {
        GTEST_SKIP() << "RAVELIN_TEST_NICS is not set: not inside the test command's namespace";
    }
    ASSERT_EQ(TessalyInit(), TESSALY_OK);
    const std::vector<TessalyNic> nics = ListAll();
    TessalyQuit();

    // rvl0 to rvl3; loopback is left out.
    EXPECT_EQ(nics.size(), 4u);
    const auto withAddress = std::find_if(nics.begin(), nics.end(), [](const TessalyNic& nic) {
        return Four(nic.ipAddress) == Bytes4{198, 51, 100, 1};
    });
    ASSERT_NE(withAddress, nics.end());
    EXPECT_EQ(Four(withAddress->subnetMask), (Bytes4{255, 255, 255, 128}));
    EXPECT_EQ(withAddress->upFlag, 1);
    const auto downWithoutAddress =
        std::find_if(nics.begin(), nics.end(), [](const TessalyNic& nic) {
            return nic.upFlag == 0 && Four(nic.ipAddress) == Bytes4{0, 0, 0, 0} &&
                   Four(nic.subnetMask) == Bytes4{255, 255, 255, 0};
        });
    EXPECT_NE(downWithoutAddress, nics.end()) << "no adapter down without an address";
}

} // namespace
