// TessalyOpen, TessalyAdd, TessalyExecute and TessalyClose on real links, with a fake netsh
// first on PATH. The public adapter is the one with 198.51.100.1, the private one the next
// listed adapter. On Linux each test runs in a network namespace of its own with two veth
// links ("Public LAN" and "Private LAN" by their aliases, which are the names netsh knows
// them by); on Windows they are the adapters of the test command's namespace, under the
// names the system gives them, which the listings and scripts here are written with.
#include "tessaly/tessaly_api.h"
#include "tests/tessaly/fake_netsh.h"
#include "tests/tessaly/test_platform.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using nattest::CrLfLines;
using nattest::FakeNetsh;
using nattest::Fixture;
using StringList = std::vector<std::string>;

constexpr char kLinks[] = R"sh(set -e
mkdir -p /run/netns && mount -t tmpfs tmpfs /run/netns
ip netns add far
ip link add pub type veth peer name pubpeer netns far
ip link add priv type veth peer name privpeer netns far
ip link set pub address 02:00:5e:20:00:01
ip link set priv address 02:00:5e:20:00:02
ip link set pub alias "Public LAN"
ip link set priv alias "Private LAN"
ip addr add 198.51.100.1/24 dev pub
ip addr add 192.0.2.1/24 dev priv
ip link set pub up
ip link set priv up
)sh";

#define RUN_IN_OWN_NAMESPACE() TESSALY_RUN_IN_OWN_NAMESPACE()

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

class NatMapping : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tessalytest::InOwnNamespace()) {
            return;
        }
        ASSERT_TRUE(tessalytest::BuildLinks(kLinks));
        ASSERT_EQ(TessalyInit(), TESSALY_OK);
        FindAdapters();
        if (!HasFatalFailure() && !IsSkipped()) {
            netsh = std::make_unique<FakeNetsh>();
        }
    }
    void TearDown() override {
        for (TessalyHandle handle : opened) {
            TessalyClose(handle);
        }
        netsh.reset();
        TessalyQuit();
    }

    void FindAdapters() {
        const int count = TessalyGetNICs(nullptr, 0);
        ASSERT_GE(count, 0);
        std::vector<TessalyNic> nics(static_cast<size_t>(count) + 16);
        const int filled = TessalyGetNICs(nics.data(), static_cast<uint16_t>(nics.size()));
        nics.resize(static_cast<size_t>(std::clamp(filled, 0, count + 16)));
        const uint8_t publicAddress[4] = {198, 51, 100, 1};
        const TessalyNic* publicNic = nullptr;
        const TessalyNic* privateNic = nullptr;
        for (const TessalyNic& nic : nics) {
            if (!publicNic && std::memcmp(nic.ipAddress, publicAddress, 4) == 0) {
                publicNic = &nic;
            }
        }
        for (const TessalyNic& nic : nics) {
            if (publicNic && !privateNic && std::memcmp(nic.macAddress, publicNic->macAddress, 6)) {
                privateNic = &nic;
            }
        }
        if (!publicNic || !privateNic) {
            // Only the Windows suite depends on the links around it.
            ASSERT_FALSE(tessalytest::GetEnv("RAVELIN_TEST_NICS").has_value())
                << "the test links are missing";
            GTEST_SKIP() << "needs an adapter with 198.51.100.1 and a second one";
        }
        std::memcpy(publicMac, publicNic->macAddress, 6);
        std::memcpy(privateMac, privateNic->macAddress, 6);
        publicName = publicNic->friendlyNameAnsi;
        privateName = privateNic->friendlyNameAnsi;
        ASSERT_FALSE(publicName.empty());
        ASSERT_FALSE(privateName.empty());
    }

    // A listing or script written with "Public LAN" and "Private LAN", with the names of
    // this test's adapters.
    std::string Named(std::string text) const {
        Replace(text, "Public LAN", publicName);
        Replace(text, "Private LAN", privateName);
        return text;
    }
    StringList NamedLines(StringList lines) const {
        for (std::string& line : lines) {
            line = Named(line);
        }
        return lines;
    }

    // Ranges 1000..1999 and 3000..3999.
    TessalyHandle OpenMapping(uint16_t usePublicAddress) {
        TessalyHandle handle =
            TessalyOpen(publicMac, privateMac, usePublicAddress, 1000, 1999, 3000, 3999);
        if (handle) {
            opened.push_back(handle);
        }
        return handle;
    }

    uint8_t publicMac[6] = {};
    uint8_t privateMac[6] = {};
    std::string publicName;
    std::string privateName;
    std::unique_ptr<FakeNetsh> netsh;
    std::vector<TessalyHandle> opened;
};

TEST_F(NatMapping, OpenFindsBothAdaptersByMacAndChecksItsArguments) {
    RUN_IN_OWN_NAMESPACE();
    EXPECT_NE(OpenMapping(0), nullptr);
    // One adapter may be both sides.
    TessalyHandle same = TessalyOpen(publicMac, publicMac, 0, 1, 2, 3, 4);
    EXPECT_NE(same, nullptr);
    EXPECT_EQ(TessalyClose(same), TESSALY_OK);

    const uint8_t unknown[6] = {0x02, 0x00, 0x5e, 0x20, 0x00, 0x09};
    const uint8_t loopback[6] = {0, 0, 0, 0, 0, 0}; // lo is not a listed adapter
    EXPECT_EQ(TessalyOpen(unknown, privateMac, 0, 1000, 1999, 3000, 3999), nullptr);
    EXPECT_EQ(TessalyOpen(publicMac, unknown, 0, 1000, 1999, 3000, 3999), nullptr);
    EXPECT_EQ(TessalyOpen(publicMac, loopback, 0, 1000, 1999, 3000, 3999), nullptr);
    EXPECT_EQ(TessalyOpen(nullptr, privateMac, 0, 1000, 1999, 3000, 3999), nullptr);
    // Empty ranges: low not below high.
    EXPECT_EQ(TessalyOpen(publicMac, privateMac, 0, 100, 100, 3000, 3999), nullptr);
    EXPECT_EQ(TessalyOpen(publicMac, privateMac, 0, 1000, 1999, 4000, 3000), nullptr);

    TessalyQuit();
    EXPECT_EQ(TessalyOpen(publicMac, privateMac, 0, 1000, 1999, 3000, 3999), nullptr);
}

TEST_F(NatMapping, AddTestsThePortAgainstBothRangesAndTheHandle) {
    RUN_IN_OWN_NAMESPACE();
    TessalyHandle handle = OpenMapping(0);
    ASSERT_NE(handle, nullptr);
    const uint8_t address[4] = {192, 0, 2, 50};
    struct Case {
        uint16_t port;
        int16_t result;
    };
    // Outside only when below both lows or above both highs.
    for (const Case& c :
         {Case{2500, TESSALY_OK}, Case{999, TESSALY_PORT_OUTSIDE}, Case{4000, TESSALY_PORT_OUTSIDE},
          Case{1000, TESSALY_OK}, Case{3999, TESSALY_OK}, Case{0, TESSALY_PORT_OUTSIDE},
          Case{65535, TESSALY_PORT_OUTSIDE}}) {
        EXPECT_EQ(TessalyAdd(handle, c.port, address, 80, TESSALY_PROTO_TCP), c.result) << c.port;
    }
    EXPECT_EQ(TessalyAdd(handle, 2500, nullptr, 80, TESSALY_PROTO_TCP), TESSALY_BAD_HANDLE);

    // Empty, foreign and closed handles are refused without being read.
    int notAnObject = 0x6563;
    EXPECT_EQ(TessalyAdd(nullptr, 2500, address, 80, 1), TESSALY_BAD_HANDLE);
    EXPECT_EQ(TessalyAdd(&notAnObject, 2500, address, 80, 1), TESSALY_BAD_HANDLE);
    EXPECT_EQ(TessalyExecute(&notAnObject), TESSALY_BAD_HANDLE);
    EXPECT_EQ(TessalyClose(&notAnObject), TESSALY_BAD_HANDLE);
    EXPECT_EQ(TessalyClose(nullptr), TESSALY_BAD_HANDLE);
    opened.clear();
    EXPECT_EQ(TessalyClose(handle), TESSALY_OK);
    EXPECT_EQ(TessalyClose(handle), TESSALY_BAD_HANDLE);
    EXPECT_EQ(TessalyAdd(handle, 2500, address, 80, 1), TESSALY_BAD_HANDLE);
    EXPECT_EQ(TessalyExecute(handle), TESSALY_BAD_HANDLE);
    EXPECT_EQ(netsh->Calls(), StringList{});
}

TEST_F(NatMapping, TheNewRuleListIsFullAfter65472Rules) {
    RUN_IN_OWN_NAMESPACE();
    TessalyHandle handle = OpenMapping(0);
    ASSERT_NE(handle, nullptr);
    const uint8_t address[4] = {192, 0, 2, 50};
    // Steps of 64 reach 65,472; one more step would pass 65,535.
    int added = 0;
    int16_t result = TESSALY_OK;
    while ((result = TessalyAdd(handle, 2500, address, 80, 1)) == TESSALY_OK && added < 70000) {
        ++added;
    }
    EXPECT_EQ(result, TESSALY_LIST_FULL);
    EXPECT_EQ(added, 65472);
}

TEST_F(NatMapping, ExecuteRebuildsTheConfigurationKeepingWhatItDoesNotReplace) {
    RUN_IN_OWN_NAMESPACE();
    TessalyHandle handle = OpenMapping(1);
    ASSERT_NE(handle, nullptr);
    const uint8_t mail[4] = {192, 0, 2, 50};
    const uint8_t dns[4] = {192, 0, 2, 51};
    ASSERT_EQ(TessalyAdd(handle, 2500, mail, 25, TESSALY_PROTO_TCP | TESSALY_PROTO_UDP),
              TESSALY_OK);
    ASSERT_EQ(TessalyAdd(handle, 1000, mail, 26, 0), TESSALY_OK);
    ASSERT_EQ(TessalyAdd(handle, 3000, dns, 3001, TESSALY_PROTO_UDP), TESSALY_OK);
    netsh->SetListing(Named(Fixture("listing_mixed.txt")));

    ASSERT_EQ(TessalyExecute(handle), TESSALY_OK);

    const StringList calls = netsh->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "routing ip nat show interface");
    ASSERT_EQ(calls[1].rfind("-f ", 0), 0u);
    const std::string base = calls[1].substr(3);
    // Public LAN: TCP 1500 and UDP 3999 lie inside the ranges and are replaced, TCP 80 is
    // kept; Branch is another interface, so its TCP 1500 stays, and its "GRE" mapping
    // counts as TCP. The mapping with a broken address ends Branch's block; the blocks
    // after it are still read. Lab's unknown mode is Private.
    const StringList expected = NamedLines({
        "pushd routing ip nat",
        "uninstall",
        "install",
        "set global tcptimeoutmins=1440 udptimeoutmins=1 loglevel=ERROR",
        "# interface(s)",
        "add interface name=\"Public LAN\" mode=Full",
        "add interface name=\"Private LAN\" mode=Private",
        "add interface name=\"Branch\" mode=FullFirewall",
        "add interface name=\"Guard\" mode=FirewallOnly",
        "add interface name=\"Lab\" mode=Private",
        "# saved rule(s)",
        "add portmapping name=\"Public LAN\" proto=TCP publicip=0.0.0.0 publicport=80 "
        "privateip=192.0.2.11 privateport=8080",
        "add portmapping name=\"Branch\" proto=TCP publicip=0.0.0.0 publicport=1500 "
        "privateip=192.0.2.20 privateport=1500",
        "add portmapping name=\"Branch\" proto=TCP publicip=203.0.113.9 publicport=4000 "
        "privateip=192.0.2.21 privateport=4000",
        "# zan's rule(s)",
        "add portmapping name=\"Public LAN\" proto=TCP publicip=198.51.100.1 publicport=2500 "
        "privateip=192.0.2.50 privateport=25",
        "add portmapping name=\"Public LAN\" proto=UDP publicip=198.51.100.1 publicport=2500 "
        "privateip=192.0.2.50 privateport=25",
        "add portmapping name=\"Public LAN\" proto=UDP publicip=198.51.100.1 publicport=3000 "
        "privateip=192.0.2.51 privateport=3001",
        "popd",
    });
    EXPECT_EQ(CrLfLines(netsh->ScriptOfCall(2)), expected);

    // The listing goes to the base's ".sav", netsh's output to its ".out".
    const StringList batches = netsh->BatchPaths();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(CrLfLines(netsh->BatchText(0)),
              StringList{"@netsh routing ip nat show interface > \"" + base + ".sav\""});
    EXPECT_EQ(batches[1], base + ".bat");
    EXPECT_EQ(CrLfLines(netsh->BatchText(1)),
              StringList{"@netsh -f \"" + base + "\" > \"" + base + ".out\""});
    EXPECT_EQ(netsh->TempEntries(), StringList{});

    // A second run reads the configuration anew instead of adding to what it kept.
    ASSERT_EQ(TessalyExecute(handle), TESSALY_OK);
    EXPECT_EQ(CrLfLines(netsh->ScriptOfCall(4)), expected);
    EXPECT_EQ(netsh->TempEntries(), StringList{});
}

TEST_F(NatMapping, AnEmptyConfigurationGetsBothInterfacesAndTheWildcardAddress) {
    RUN_IN_OWN_NAMESPACE();
    TessalyHandle handle = OpenMapping(0);
    ASSERT_NE(handle, nullptr);
    const uint8_t web[4] = {192, 0, 2, 80};
    ASSERT_EQ(TessalyAdd(handle, 1080, web, 80, TESSALY_PROTO_TCP), TESSALY_OK);
    netsh->SetListing(Fixture("listing_empty.txt"));

    ASSERT_EQ(TessalyExecute(handle), TESSALY_OK);
    EXPECT_EQ(CrLfLines(netsh->ScriptOfCall(2)),
              NamedLines({"pushd routing ip nat", "uninstall", "install",
                          "set global tcptimeoutmins=1440 udptimeoutmins=1 loglevel=ERROR",
                          "# interface(s)", "add interface name=\"Public LAN\" mode=Full",
                          "add interface name=\"Private LAN\" mode=Private", "# saved rule(s)",
                          "# zan's rule(s)",
                          "add portmapping name=\"Public LAN\" proto=TCP publicip=0.0.0.0 "
                          "publicport=1080 privateip=192.0.2.80 privateport=80",
                          "popd"}));
    EXPECT_EQ(netsh->TempEntries(), StringList{});
}

// A temporary folder named beyond ASCII, as under "C:\Users\José": cmd.exe reads batch
// files in the OEM code page, where "é" is one byte and "Ł" has no place at all. Every
// batch line must still name the files netsh is to read and write.
TEST_F(NatMapping, ATemporaryFolderNamedBeyondAsciiServesEveryBatch) {
    RUN_IN_OWN_NAMESPACE();
    ASSERT_TRUE(netsh->UseTempFolder("temp Jos\u00e9 \u0141\u00f3d\u017a"));
    TessalyHandle handle = OpenMapping(0);
    ASSERT_NE(handle, nullptr);
    const uint8_t web[4] = {192, 0, 2, 80};
    ASSERT_EQ(TessalyAdd(handle, 1080, web, 80, TESSALY_PROTO_TCP), TESSALY_OK);

    // NAT is missing until the install script has run; the caller's listing file lies in
    // the same folder.
    netsh->SetListing(Fixture("listing_missing.txt"));
    netsh->SetListingAfterInstall(Named(Fixture("listing_empty.txt")));
    netsh->SetDump(Fixture("dump.txt"));
    const std::string listing = netsh->TempDir() + tessalytest::kPathSeparator + "listing.txt";
    const std::u16string listingPath = nattest::FsPath(listing).u16string();
    ASSERT_EQ(TessalyStatus(reinterpret_cast<const uint16_t*>(listingPath.c_str()), 1), TESSALY_OK);
    EXPECT_EQ(nattest::ReadFile(listing).substr(0, 2), "\r\n");
    ASSERT_EQ(TessalyExecute(handle), TESSALY_OK);
    ASSERT_EQ(TessalyRefresh(), TESSALY_OK);

    // Listing, install script, listing; listing and the script it led to; the dump and the
    // script run from it. netsh read each script from the file its batch line named.
    const StringList calls = netsh->Calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(CrLfLines(netsh->ScriptOfCall(2)).at(1), "install");
    EXPECT_EQ(calls[3], "routing ip nat show interface");
    EXPECT_EQ(CrLfLines(netsh->ScriptOfCall(5)).at(1), "uninstall");
    EXPECT_EQ(calls[5], "routing ip nat dump");
    EXPECT_EQ(CrLfLines(netsh->ScriptOfCall(7)), nattest::Lines(Fixture("dump.txt")));
    EXPECT_EQ(netsh->TempEntries(), StringList{"listing.txt"});
}

TEST_F(NatMapping, ExecuteFailuresWriteNoScriptAndLeaveNoFiles) {
    RUN_IN_OWN_NAMESPACE();
    TessalyHandle handle = OpenMapping(0);
    ASSERT_NE(handle, nullptr);

    // NAT missing: -19 after the listing alone; the ".sav" listing is deleted too.
    netsh->SetListing(Fixture("listing_missing.txt"));
    EXPECT_EQ(TessalyExecute(handle), TESSALY_NAT_MISSING);
    EXPECT_EQ(netsh->Calls(), StringList{"routing ip nat show interface"});
    EXPECT_EQ(netsh->BatchPaths().size(), 1u);
    EXPECT_EQ(netsh->TempEntries(), StringList{});

    // No interpreter.
    netsh->SetListing(Fixture("listing_empty.txt"));
    netsh->UseMissingInterpreter();
    EXPECT_EQ(TessalyExecute(handle), TESSALY_START_FAILED);
    EXPECT_EQ(netsh->TempEntries(), StringList{});

    // No temporary directory.
    netsh->UseRecordingInterpreter();
    tessalytest::SetEnv("TEMP", netsh->Path("gone"));
    EXPECT_EQ(TessalyExecute(handle), TESSALY_NO_FILE);
    EXPECT_EQ(netsh->Calls().size(), 1u);
}

} // namespace
