// The verdict and the list formats, without a network: the exit-code contract, CSV and
// JSON quoting of texts that come from units.
#include "tools/ravelin-cli/cli_output.h"
#include "tools/ravelin-cli/cli_summary.h"
#include "tools/ravelin-cli/cli_verify.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>

namespace {

using cli::JudgeRun;
using cli::RunGoal;
using cli::UnitOutcome;
using cli::Verification;

// Each case reports 3 units found, so a case with no outcomes still names that count. The exit
// code is 0 only when every selected unit reached what the goal asked for, or when the goal asks
// nothing and nothing was selected.
TEST(CliVerdict, ExitsZeroOnlyWhenEverySelectedUnitReachedTheState) {
    const RunGoal upgrade{true, true, false, false};
    // This goal differs from upgrade only in its last flag, and its case is the only one whose
    // line adds the verified and not verified counts in parentheses.
    const RunGoal verify{true, true, false, true};
    // Under this goal a Present unit makes the run fail and shows as "without group information",
    // just as a Tested unit does under upgrade.
    const RunGoal test{true, false, false, false};
    struct Case {
        RunGoal goal;
        std::vector<UnitOutcome> units;
        int exitCode;
        // The expected summary line, also streamed as the trace when the exit code check fails.
        const char* line;
    } cases[] = {
        {upgrade, {{kStatusUpgraded}, {kStatusUpgraded}}, 0, "2 upgraded"},
        {upgrade,
         {{kStatusUpgraded}, {kStatusFailedUpgrade}, {kStatusFailedTest}},
         1,
         "1 upgraded, 1 failed upgrade, 1 failed test"},
        // A unit that stayed Tested was not upgraded: the run did not do what it asked.
        {upgrade, {{kStatusUpgraded}, {kStatusTested}}, 1, "1 upgraded, 1 tested"},
        {test, {{kStatusTested}, {kStatusPresent}}, 1, "1 tested, 1 without group information"},
        {verify,
         {{kStatusUpgraded, 0, Verification::Verified},
          {kStatusUpgraded, 0, Verification::NotVerified}},
         1,
         "2 upgraded (1 verified, 1 not verified)"},
        {test, {}, 1, "3 units found, no units selected"},
        {RunGoal{}, {}, 0, "3 units found"},
        {test, {{kStatusTested}, {kStatusInvalid}}, 1, "1 tested, 1 not found"},
        {RunGoal{true, false, true, false},
         {{kStatusTested, kSecondaryUpgraded}, {kStatusTested, kSecondaryFailed}},
         1,
         "2 tested, 1 with secondaries upgraded, 1 with secondaries failed"},
    };
    for (const Case& c : cases) {
        // The second argument is the number of units found, which the empty-selection cases print
        // as "3 units found".
        const cli::Verdict verdict = JudgeRun(c.goal, 3, c.units);
        EXPECT_EQ(verdict.exitCode, c.exitCode) << c.line;
        EXPECT_EQ(verdict.line, c.line);
    }
    // A fourth argument replaces the secondaries counts with a fixed phrase: one Tested unit under
    // a secondaries goal with "refused" reads "secondaries upgrade refused".
    EXPECT_EQ(JudgeRun(RunGoal{true, false, true, false}, 1, {{kStatusTested}}, "refused").line,
              "1 tested, secondaries upgrade refused");
}

TEST(CliOutput, UnitTextsAreQuotedInCsvAndEscapedInJson) {
    EXPECT_EQ(cli::CsvField("unit0001"), "unit0001");
    EXPECT_EQ(cli::CsvField("rack 4, row \"B\""), "\"rack 4, row \"\"B\"\"\"");
    EXPECT_EQ(cli::CsvField(" lead"), "\" lead\"");
    EXPECT_EQ(cli::JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");

    DeviceEntry entry{};
    entry.status = kStatusPresent;
    const std::u16string name = u"rack,1";
    name.copy(entry.deviceName, name.size());
    std::ostringstream csv;
    // The last argument adds a column named Verification with one value per entry, so the header
    // ends in ",Verification" and the row in ",Verified".
    cli::PrintDeviceList(csv, cli::OutputFormat::Csv, {entry}, {{"Verification", {"Verified"}}});
    const std::string text = csv.str();
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Status,MAC Address,Name,IP Address,SW Version,Kernel Version,Filesys Version,"
              "Patch Version,Bootloader Rev,HW Rev,Model,Group Name,Secondaries,Map,Pack Kern "
              "Vers,Pack Fsys Vers,Pack Patch Vers,Pack Filename,BLPack Rev,BLPack "
              "Filename,Reason,Verification");
    // The name holds a comma, so it is quoted in its cell.
    EXPECT_NE(text.find("Present,00:00:00:00:00:00,\"rack,1\",0.0.0.0,"), std::string::npos);
    EXPECT_NE(text.find(",Verified\n"), std::string::npos);

    std::ostringstream json;
    // An empty list in JSON is an empty array plus a newline.
    cli::PrintDeviceList(json, cli::OutputFormat::Json, {}, {});
    EXPECT_EQ(json.str(), "[]\n");

    // A name with a lone surrogate keeps its other characters, a pair included; the lone
    // unit shows as U+FFFD, so the output stays UTF-8.
    const std::u16string odd = u"r\U0001F600" + std::u16string(1, u'\xD800') + u"k";
    // The clear is needed: the new name is five UTF-16 units and "rack,1" is six, so without it
    // the old '1' would stay behind the 'k'.
    std::fill(std::begin(entry.deviceName), std::end(entry.deviceName), u'\0');
    odd.copy(entry.deviceName, odd.size());
    std::ostringstream shown;
    cli::PrintDeviceList(shown, cli::OutputFormat::Csv, {entry}, {});
    // The expected bytes are 'r', the four UTF-8 bytes of the pair, the three bytes of U+FFFD and
    // 'k'. No comma or quote, so the cell is unquoted.
    EXPECT_NE(shown.str().find(",r\xF0\x9F\x98\x80\xEF\xBF\xBDk,"), std::string::npos);
}

namespace verify {

// Widens each char of an ASCII text to one char16_t and always writes a terminator, cutting the
// text to N-1 units: N=4 with "abcdef" stores "abc" and a zero.
template <size_t N> void Put(char16_t (&field)[N], const char* text) {
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < N; ++i) {
        field[i] = static_cast<char16_t>(text[i]);
    }
    field[i] = 0;
}

// Builds a zeroed entry that carries only a status, which defaults to Tested, the package file
// name and the three package versions.
DeviceEntry Unit(const char* package, VersionTriple kernel, VersionTriple fs, VersionTriple patch,
                 uint8_t status = kStatusTested) {
    DeviceEntry e{};
    e.status = status;
    Put(e.packFilename, package);
    e.packKernelVersion = kernel;
    e.packFilesysVersion = fs;
    e.packPatchVersion = patch;
    return e;
}

// What each unit reports after the upgrade, against the package sent.
TEST(CliVerifyUnit, VerifiedOnlyForThePackageSentWithItsVersions) {
    // The unit before the upgrade. Its versions do not match its name, and every case that keeps
    // this package is rejected by name alone.
    const DeviceEntry before = Unit("tevpack-3.18.4.bin", {4, 19, 5}, {1, 6, 2}, {0, 0, 3});
    cli::ExpectedPackage sent;
    sent.name = "tevpack-3.19.0.bin";
    sent.kernel = {3, 19, 0};
    sent.fileSystem = {3, 19, 0};
    cli::ExpectedPackage usb = sent;
    // An empty name stands for a package taken from a USB drive. The cases accept a differently
    // named tevpack file with the sent versions, but reject the old package and update.bin.
    usb.name.clear();
    const DeviceEntry installed = Unit("tevpack-3.19.0.bin", {3, 19, 0}, {3, 19, 0}, {0, 0, 0});
    struct Case {
        const char* what;
        std::optional<DeviceEntry> now;
        cli::ExpectedPackage expected;
        const char* reason; // empty: Verified
    };
    const Case cases[] = {
        {"installed", installed, sent, ""},
        {"gone", std::nullopt, sent, "not found after the upgrade"},
        {"no session", Unit("tevpack-3.19.0.bin", {3, 19, 0}, {3, 19, 0}, {}, kStatusFailedTest),
         sent, "no session after the upgrade"},
        {"kept its package", before, sent, "still reports tevpack-3.18.4.bin"},
        {"no package", Unit("", {}, {}, {}), sent, "reports no package"},
        {"another package", Unit("tevpack-3.19.9.bin", {3, 19, 0}, {3, 19, 0}, {}), sent,
         "reports tevpack-3.19.9.bin, expected tevpack-3.19.0.bin"},
        {"other versions", Unit("tevpack-3.19.0.bin", {4, 209, 0}, {4, 209, 0}, {4, 209, 0}), sent,
         "package versions 4.209.0, expected 3.19.0/3.19.0/0.0.0"},
        {"from a stick", Unit("tevpack-3.19.1.bin", {3, 19, 0}, {3, 19, 0}, {}), usb, ""},
        {"the stick's package was not taken", before, usb, "still reports tevpack-3.18.4.bin"},
        {"a stick's foreign file", Unit("update.bin", {3, 19, 0}, {3, 19, 0}, {}), usb,
         "reports update.bin, expected a package from the USB drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cli::VerifyOutcome outcome =
            cli::VerifyUnit(before, c.now ? &*c.now : nullptr, c.expected);
        // An empty reason string, whose first char is zero, means Verified.
        EXPECT_EQ(outcome.verdict, *c.reason ? Verification::NotVerified : Verification::Verified);
        EXPECT_EQ(outcome.reason, c.reason);
    }
}

} // namespace verify

} // namespace
