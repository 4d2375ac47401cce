/*
 * Reads the argument words into CliOptions. Each word is looked up in kFlags, which says whether a
 * value follows (as "--name=value" or as the next word) and which Apply function checks that value
 * and stores it. Each Apply function returns an error text or empty, and the first error ends
 * parsing. Once every word is read, CheckCombination applies the rules between flags and may turn
 * on the test pass. The same table, in its order, builds the --help text, and the strict number,
 * text, address and MAC parsers underneath are shared by several flags.
 */
#include "tools/ravelin-cli/cli_options.h"

#include "config/config_items.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

namespace cli {
namespace {

// Indexed by status value: ParseStatus returns the index of the matching name, and it starts at 1,
// so "invalid" is never accepted.
const char* const kStatusNames[] = {"invalid",     "present",  "untested",      "tested",
                                    "failed test", "upgraded", "failed upgrade"};

// Accepts only a plain decimal whole number in [min, max] that fills the whole text. A leading
// sign or blank fails the first-digit test, errno catches overflow, and any trailing character
// fails the *end test. So "08" gives 8, while "1e3" and "+5" fail; value is written only on
// success.
bool ParseNumber(const std::string& text, long min, long max, long& value) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || n < min || n > max) {
        return false;
    }
    value = n;
    return true;
}

bool ParseSeconds(const std::string& text, double& value) {
    // The first character must be a digit or '.', so signs, blanks, "inf" and "nan" are refused
    // before strtod runs; strtod still takes fractions and exponents, so "1.5" and "2e2" (200)
    // pass.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) {
        return false;
    }
    char* end = nullptr;
    const double n = std::strtod(text.c_str(), &end);
    // value is written only on success, so on a refused text the caller's field keeps its default.
    if (*end != 0 || !std::isfinite(n) || n < 0 || n > 86400) {
        return false;
    }
    value = n;
    return true;
}

// Text for a fixed field of the settings: valid UTF-8 without control characters, at most
// `units` UTF-16 units.
bool ParseText(const std::string& text, size_t units, std::u16string& out) {
    // Control characters and DEL are refused byte by byte before conversion; bytes from 0x80 up
    // pass here and are judged on the converted text.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    out = platform::Utf8ToUtf16(text);
    // The limit counts UTF-16 units, so a character outside the Basic Multilingual Plane takes
    // two; a replacement character anywhere in the result is refused. out is written even when
    // false is returned.
    return out.find(u'\uFFFD') == std::u16string::npos && out.size() <= units;
}

bool ParseStatus(const std::string& text, uint8_t& status) {
    std::string name;
    for (char c : text) {
        // Dashes and underscores become blanks and letters are lowercased, so "Failed_Test" and
        // "failed-test" both match "failed test", giving 4.
        name.push_back(c == '-' || c == '_' ? ' ' : static_cast<char>(std::tolower(c)));
    }
    for (uint8_t i = 1; i < 7; ++i) {
        if (name == kStatusNames[i]) {
            status = i;
            return true;
        }
    }
    return false;
}

// Always returns at least one part: "" gives one empty part, "a,,b" gives "a", "" and "b", and a
// trailing separator gives a trailing empty part, so callers can refuse stray separators.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        // When at is npos, at - from is huge and substr takes the rest of the text.
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos) {
            return parts;
        }
        from = at + 1;
    }
}

} // namespace

// Needs exactly four dot-separated parts of one to three digits, each 0 to 255. "1.2.3" and
// "1.2.3.4." fail on the count, "0001" on length and "256" on range, while "010" reads as 10. On
// failure ip may already hold the earlier parts.
bool ParseStrictIp(const std::string& text, std::array<uint8_t, 4>& ip) {
    const std::vector<std::string> parts = Split(text, '.');
    if (parts.size() != 4) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        long n = 0;
        if (parts[i].size() > 3 || !ParseNumber(parts[i], 0, 255, n)) {
            return false;
        }
        ip[i] = static_cast<uint8_t>(n);
    }
    return true;
}

bool ParseStrictMac(const std::string& text, std::array<uint8_t, 6>& mac) {
    // 17 characters is six two-digit pairs plus five separators; each separator may be ':' or '-'
    // on its own, so "aa-bb:cc-dd:ee:ff" passes.
    if (text.size() != 17) {
        return false;
    }
    for (size_t i = 0; i < 6; ++i) {
        const char a = text[3 * i], b = text[3 * i + 1];
        if (!std::isxdigit(static_cast<unsigned char>(a)) ||
            !std::isxdigit(static_cast<unsigned char>(b)) ||
            (i < 5 && text[3 * i + 2] != ':' && text[3 * i + 2] != '-')) {
            return false;
        }
        // Both digits were already checked as hexadecimal, so stoi always finds a number here.
        mac[i] = static_cast<uint8_t>(std::stoi(text.substr(3 * i, 2), nullptr, 16));
    }
    return true;
}

const char* UsageLine() {
    return "usage: ravelin-cli [--broadcast | --range A.B.C.D-E.F.G.H] [--wait S] "
           "[--select all|MAC[,MAC...]|STATUS] [--test] [--upgrade [--bootloader]] "
           "[--secondaries] [--verify [--verify-after S]] [--format table|csv|json] "
           "[--check-package [--bootloader]] [--serve FILE] [settings...]; --help lists "
           "everything";
}

namespace {

// A flag's reading: the error for a refused value, or empty when accepted.
using Apply = std::string (*)(const std::string& name, const std::string& value, CliOptions& o);

// takesValue decides whether ParseCommandLine demands a value, from "=" or the next word, and
// refuses one otherwise; apply is given the flag's name, so one function can serve several flags.
struct Flag {
    const char* name;
    bool takesValue;
    Apply apply;
    const char* section; // --help text that comes before this flag's lines, or nullptr
    const char* help;    // the --help lines this flag leads, or nullptr (named on another's)
};

// Shared by --wait and --verify-after, which both read through ParseSeconds.
std::string BadSeconds(const std::string& name, const std::string& value) {
    return "bad " + name + " '" + value + "' (seconds, 0 to 86400)";
}

std::string ApplyRange(const std::string&, const std::string& value, CliOptions& o) {
    const size_t dash = value.find('-');
    const std::string start = value.substr(0, dash);
    const std::string end = dash == std::string::npos ? "" : value.substr(dash + 1);
    std::array<uint8_t, 4> ip{};
    if (!ParseStrictIp(start, ip) || (dash != std::string::npos && !ParseStrictIp(end, ip))) {
        return "bad address range '" + value + "' (expected A.B.C.D or A.B.C.D-E.F.G.H)";
    }
    o.range = true;
    o.rangeStart = platform::Utf8ToUtf16(start);
    o.rangeEnd = platform::Utf8ToUtf16(end);
    return {};
}

std::string ApplySelect(const std::string&, const std::string& value, CliOptions& o) {
    uint8_t status = 0;
    // Checked in order: the word "all", then a status name, then a comma-separated MAC list. Any
    // bad MAC fails the whole value, and an empty part from a stray comma fails as a MAC.
    if (value == "all") {
        o.select = SelectKind::All;
    } else if (ParseStatus(value, status)) {
        o.select = SelectKind::Status;
        o.selectStatus = status;
    } else {
        for (const std::string& part : Split(value, ',')) {
            std::array<uint8_t, 6> mac{};
            if (!ParseStrictMac(part, mac)) {
                return "bad --select '" + value +
                       "' (all, MAC addresses XX:XX:XX:XX:XX:XX separated by commas, or a "
                       "status such as present or untested)";
            }
            o.selectMacs.push_back(mac);
        }
        o.select = SelectKind::Macs;
    }
    return {};
}

std::string ApplyFormat(const std::string&, const std::string& value, CliOptions& o) {
    if (value == "table") {
        o.format = OutputFormat::Table;
    } else if (value == "csv") {
        o.format = OutputFormat::Csv;
    } else if (value == "json") {
        o.format = OutputFormat::Json;
    } else {
        return "bad --format '" + value + "' (table, csv or json)";
    }
    return {};
}

std::string ApplyConfig(const std::string&, const std::string& value, CliOptions& o) {
    // Needs at least one character before ".cfg", matched case-sensitively, so ".cfg" alone and
    // "a.CFG" are refused.
    if (value.size() < 5 || value.compare(value.size() - 4, 4, ".cfg") != 0) {
        return "--config must name a settings file ending in .cfg";
    }
    o.configPath = value;
    return {};
}

std::string ApplyStationAddress(const std::string& name, const std::string& value, CliOptions& o) {
    // Serves both --station-ip and --station-mask; any name other than --station-ip writes the
    // mask.
    std::array<uint8_t, 4> ip{};
    if (!ParseStrictIp(value, ip)) {
        return "bad address for " + name + " '" + value + "' (expected A.B.C.D)";
    }
    (name == "--station-ip" ? o.settings.stationIp : o.settings.stationMask) = ip;
    return {};
}

std::string ApplyStationMac(const std::string&, const std::string& value, CliOptions& o) {
    std::array<uint8_t, 6> mac{};
    if (!ParseStrictMac(value, mac)) {
        return "bad MAC address for --station-mac '" + value + "' (expected XX:XX:XX:XX:XX:XX)";
    }
    o.settings.stationMac = mac;
    return {};
}

// A text setting of at most `units` characters, into the field the flag names.
template <size_t kUnits>
std::string ApplyText(const std::string& name, const std::string& value, CliOptions& o) {
    // kUnits comes from the flag's row in kFlags (31, 127 or 255). The map sends each text flag to
    // its field; every ApplyText row in kFlags has an entry, and at() throws for a name without
    // one.
    std::u16string text;
    if (!ParseText(value, kUnits, text)) {
        return "bad " + name + " (printable text of at most " + std::to_string(kUnits) +
               " characters)";
    }
    SettingOverrides& s = o.settings;
    const std::map<std::string, std::optional<std::u16string>*> fields = {
        {"--group", &s.group}, {"--password", &s.password}, {"--tftp-server", &s.tftpServer},
        {"--file", &s.file},   {"--bl-file", &s.blFile},    {"--url", &s.url},
        {"--bl-url", &s.blUrl}};
    *fields.at(name) = text;
    return {};
}

std::string ApplyPort(const std::string& name, const std::string& value, CliOptions& o) {
    long n = 0;
    // The lower bound refuses port 0. The same function fills the broadcast, listen or session
    // port by name, and any name not matched earlier falls to the session port.
    if (!ParseNumber(value, 1, 65535, n)) {
        return "bad port for " + name + " '" + value + "' (1 to 65535)";
    }
    SettingOverrides& s = o.settings;
    (name == "--broadcast-port" ? s.broadcastPort
     : name == "--listen-port"  ? s.listenPort
                                : s.sessionPort) = static_cast<uint16_t>(n);
    return {};
}

// One of a few words, stored as its index.
std::string ApplyWord(const std::string& name, const std::string& value, CliOptions& o) {
    // The stored index is the word's place in the list, which matches the codes in
    // SettingOverrides: "tftp" under --method gives 1, and "force" under --option gives 2.
    // Matching is exact and case-sensitive, and any name but --method writes option.
    const bool method = name == "--method";
    const char* const words[3] = {method ? "usb" : "less", method ? "tftp" : "noteq",
                                  method ? "url" : "force"};
    for (uint8_t k = 0; k < 3; ++k) {
        if (value == words[k]) {
            (method ? o.settings.method : o.settings.option) = k;
            return {};
        }
    }
    return "bad " + name + " '" + value + "' (" + words[0] + ", " + words[1] + " or " + words[2] +
           ")";
}

std::string ApplyUsbRoot(const std::string&, const std::string& value, CliOptions& o) {
    std::u16string text;
    // Must be non-empty and at most 259 UTF-16 units; the separator appended below may make the
    // stored root one unit longer.
    if (!ParseText(value, 259, text) || text.empty()) {
        return "bad --usb-root (a folder standing for the drive's root)";
    }
    // A root ends with a separator, so a file name can follow it ("E:\\", "/media/usb/").
    if (std::u16string_view(platform::kPathSeparators).find(text.back()) ==
        std::u16string_view::npos) {
        text.push_back(platform::kPathSeparator);
    }
    o.usbRoot = text;
    return {};
}

std::string ApplyServe(const std::string&, const std::string& value, CliOptions& o) {
    std::u16string text;
    // The value is checked as text, as --usb-root is, but the original UTF-8 value is what gets
    // stored.
    if (!ParseText(value, 259, text) || text.empty()) {
        return "bad --serve (the package file to serve)";
    }
    o.serveFile = value;
    return {};
}

// A whole number in [kMin, kMax] for a flag of its own.
template <long kMin, long kMax>
std::string ApplyCount(const std::string& name, const std::string& value, CliOptions& o) {
    // The bounds come from the flag's row, so the literal ones fit their casts below: 65535 fits
    // uint16_t for --serve-port, 256 fits int, and 500 fits uint16_t for --max-list, which is the
    // fallback for any other name.
    long n = 0;
    if (!ParseNumber(value, kMin, kMax, n)) {
        return "bad " + name + " '" + value + "' (" + std::to_string(kMin) + " to " +
               std::to_string(kMax) + ")";
    }
    if (name == "--serve-port") {
        o.servePort = static_cast<uint16_t>(n);
    } else if (name == "--serve-limit") {
        o.serveLimit = static_cast<int>(n);
    } else if (name == "--parallel") {
        o.settings.parallel = static_cast<uint8_t>(n);
    } else if (name == "--retries") {
        o.settings.retries = static_cast<uint8_t>(n);
    } else {
        o.settings.maxList = static_cast<uint16_t>(n);
    }
    return {};
}

// A switch: sets the flag's member.
template <bool CliOptions::*kMember>
std::string ApplySwitch(const std::string&, const std::string&, CliOptions& o) {
    // Switches never take a value, because takesValue is false, so the value argument is ignored;
    // the template parameter picks the member, so one function serves every switch.
    o.*kMember = true;
    return {};
}

std::string ApplyWait(const std::string& name, const std::string& value, CliOptions& o) {
    // On a refused value, waitSeconds keeps its default of 3.
    return ParseSeconds(value, o.waitSeconds) ? std::string() : BadSeconds(name, value);
}

std::string ApplyVerifyAfter(const std::string& name, const std::string& value, CliOptions& o) {
    return ParseSeconds(value, o.verifyAfterSeconds) ? std::string() : BadSeconds(name, value);
}

// Every flag, in the order --help lists them.
const Flag kFlags[] = {
    {"--help", false, ApplySwitch<&CliOptions::help>, nullptr, nullptr},
    {"-h", false, ApplySwitch<&CliOptions::help>, nullptr, nullptr},
    {"--broadcast", false, ApplySwitch<&CliOptions::broadcast>,
     "Runs, in this order, what the flags ask for:\n",
     "  --broadcast              search by one broadcast to the whole subnet\n"},
    {"--range", true, ApplyRange, nullptr,
     "  --range A.B.C.D-E.F.G.H  search every address of a range (at most 500 above the start;\n"
     "                           a single address searches that one unit)\n"},
    {"--wait", true, ApplyWait, nullptr,
     "  --wait SECONDS           how long to collect replies after a search (3)\n"},
    {"--select", true, ApplySelect, nullptr,
     "  --select all|MAC[,MAC...]|STATUS\n"
     "                           the units the passes work on: all, the given MAC addresses,\n"
     "                           or every unit in a status (present, untested, ...)\n"},
    {"--test", false, ApplySwitch<&CliOptions::test>, nullptr,
     "  --test                   the test pass: groups, group information, a session to each\n"},
    {"--upgrade", false, ApplySwitch<&CliOptions::upgrade>, nullptr,
     "  --upgrade                the upgrade pass (runs the test pass first when --test is\n"
     "                           not given: only tested units are upgraded)\n"},
    {"--bootloader", false, ApplySwitch<&CliOptions::bootloader>, nullptr,
     "  --bootloader             upgrade the bootloader instead of the firmware (also with\n"
     "                           --secondaries), and check the bootloader package too\n"},
    {"--secondaries", false, ApplySwitch<&CliOptions::secondaries>, nullptr,
     "  --secondaries            read the secondaries behind the tested primaries and upgrade\n"
     "                           them (runs the test pass first when --test is not given)\n"},
    {"--verify", false, ApplySwitch<&CliOptions::verify>, nullptr,
     "  --verify                 after --verify-after SECONDS (30) seconds, search again and\n"
     "                           compare each upgraded unit with what it reported before\n"},
    {"--verify-after", true, ApplyVerifyAfter, nullptr, nullptr},
    {"--check-package", false, ApplySwitch<&CliOptions::checkPackage>, nullptr,
     "  --check-package          test the configured package without touching any unit\n"},
    {"--serve", true, ApplyServe, nullptr,
     "  --serve FILE             serve FILE over HTTP from the station's address for as long\n"
     "                           as the run lasts, and (unless --url or --bl-url is given) send\n"
     "                           the units its URL; the run waits for the upgraded units to\n"
     "                           fetch it before it verifies or ends\n"},
    {"--serve-port", true, ApplyCount<1, 65535>, nullptr,
     "  --serve-port P           the server's port (8080)\n"},
    {"--serve-limit", true, ApplyCount<1, 256>, nullptr,
     "  --serve-limit N          downloads at once; the others wait their turn (16)\n"},
    {"--format", true, ApplyFormat, nullptr,
     "  --format table|csv|json  how the device list is printed on standard output (table)\n"},
    {"--timings", false, ApplySwitch<&CliOptions::timings>, nullptr,
     "  --timings                the wall time of each step, on standard error\n"},
    {"--config", true, ApplyConfig,
     "\nSettings (read from the settings database, overridden for this run only, never "
     "saved):\n",
     "  --config FILE            the settings database (Ravelin.cfg next to the program)\n"},
    {"--station-ip", true, ApplyStationAddress, nullptr,
     "  --station-ip A.B.C.D  --station-mac XX:XX:XX:XX:XX:XX  --station-mask A.B.C.D\n"},
    {"--station-mac", true, ApplyStationMac, nullptr, nullptr},
    {"--station-mask", true, ApplyStationAddress, nullptr, nullptr},
    {"--group", true, ApplyText<31>, nullptr, "  --group NAME  --password TEXT\n"},
    {"--password", true, ApplyText<31>, nullptr, nullptr},
    {"--broadcast-port", true, ApplyPort, nullptr,
     "  --broadcast-port P  --listen-port P  --session-port P\n"},
    {"--listen-port", true, ApplyPort, nullptr, nullptr},
    {"--session-port", true, ApplyPort, nullptr, nullptr},
    {"--method", true, ApplyWord, nullptr,
     "  --method usb|tftp|url  --tftp-server HOST  --file NAME  --bl-file NAME\n"},
    {"--tftp-server", true, ApplyText<127>, nullptr, nullptr},
    {"--file", true, ApplyText<127>, nullptr, nullptr},
    {"--bl-file", true, ApplyText<127>, nullptr, nullptr},
    {"--url", true, ApplyText<255>, nullptr,
     "  --url URL  --bl-url URL  --usb-root DIR  --option less|noteq|force  --max-list N\n"},
    {"--bl-url", true, ApplyText<255>, nullptr, nullptr},
    {"--usb-root", true, ApplyUsbRoot, nullptr, nullptr},
    {"--option", true, ApplyWord, nullptr, nullptr},
    {"--max-list", true, ApplyCount<1, 500>, nullptr, nullptr},
    {"--parallel", true, ApplyCount<kMinParallelSessions, kMaxParallelSessions>, nullptr,
     "  --parallel N             units a pass works on at once, 1 to 64\n"},
    {"--retries", true, ApplyCount<0, kMaxRetries>, nullptr,
     "  --retries N              try a unit that failed for a passing reason (no connection,\n"
     "                           timed out, no greeting, no reply) up to N more times, after\n"
     "                           2, 4, 8... seconds, 0 to 10\n"},
};

constexpr char kHelpIntro[] =
    "ravelin-cli: search, test, upgrade and verify units from a terminal or a script.\n\n";

constexpr char kHelpEnd[] = R"(
A unit is Verified when, after the upgrade, it reports the package that was sent: its
name, and the package's own versions (read from the served file's note, else from
--check-package, else the configured ones). The Verification Reason column says why one
is not. The Reason column says why a unit failed its test or upgrade, with the tries when
there were several.

Exit codes: 0 every selected unit reached the state the run asked for (and the package
passed); 1 some did not (the summary line on standard error counts them); 2 the command
line was refused (also an upgrade with no package location, or a --serve file that
cannot be read); 3 the station could not run (settings, sockets, threads, search, the
package server's port).
)";

const Flag* FindFlag(const std::string& name) {
    // An exact, linear match against every row. "-h" is its own row, and a one-dash word never has
    // "=value" split off, so "-h=1" is an unknown option.
    for (const Flag& flag : kFlags) {
        if (name == flag.name) {
            return &flag;
        }
    }
    return nullptr;
}

// The rules between flags, once every flag has been read.
std::string CheckCombination(CliOptions& o, const std::map<std::string, int>& seen) {
    // The checks run in this order, and only the first broken rule is reported. For example,
    // "--upgrade --broadcast" passes this check, turns on test, and then fails for want of
    // --select.
    if (o.broadcast && o.range) {
        return "--broadcast and --range exclude each other";
    }
    if ((o.upgrade || o.secondaries) && !o.test) {
        o.test = true; // only tested units are upgraded, or have their secondaries read
    }
    if (o.verify && !o.upgrade) {
        return "--verify needs --upgrade";
    }
    if (o.RunsPasses() && !o.Searches()) {
        return "--test, --upgrade and --secondaries need a search (--broadcast or --range)";
    }
    if (o.RunsPasses() && o.select == SelectKind::None) {
        return "--test, --upgrade and --secondaries need --select";
    }
    if (o.select != SelectKind::None && !o.Searches()) {
        return "--select needs a search (--broadcast or --range)";
    }
    if (o.bootloader && !o.upgrade && !o.secondaries && !o.checkPackage) {
        return "--bootloader goes with --upgrade, --secondaries or --check-package";
    }
    // seen is needed because servePort and serveLimit have defaults, so a given value equal to the
    // default could not otherwise be told from an absent flag.
    if ((seen.count("--serve-port") || seen.count("--serve-limit")) && o.serveFile.empty()) {
        return "--serve-port and --serve-limit go with --serve";
    }
    if (!o.serveFile.empty() && !o.upgrade && !o.checkPackage) {
        return "--serve goes with --upgrade or --check-package";
    }
    // Only runs with no search reach this point with a chance to fail, since --select and the
    // passes were already refused without a search; --check-package alone is the one run that
    // needs no search.
    if (!o.Searches() && !o.checkPackage) {
        return "nothing to do: give --broadcast, --range or --check-package";
    }
    return {};
}

} // namespace

const char* HelpText() {
    // Built once, on the first call, from the rows in table order: a row's section text first,
    // then its help lines, and rows with null help add nothing. The returned pointer stays valid
    // for the whole program because the string is static.
    static const std::string text = [] {
        std::string out = kHelpIntro;
        for (const Flag& flag : kFlags) {
            out += flag.section ? flag.section : "";
            out += flag.help ? flag.help : "";
        }
        return out + kHelpEnd;
    }();
    return text.c_str();
}

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
    ParseResult result;
    CliOptions& o = result.options;
    // Returns a copy of result with ok false and the error; it also carries the options read
    // before the failure.
    auto fail = [&](const std::string& error) {
        result.ok = false;
        result.error = error;
        return result;
    };
    std::map<std::string, int> seen;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        const size_t eq = name.find('=');
        // Only words starting with "--" may carry "=value", and they are split at the first '=',
        // so "--group=a=b" gives name "--group" and value "a=b". An empty value after '=' still
        // counts as given.
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        const Flag* flag = FindFlag(name);
        if (!flag) {
            return fail("unknown option '" + arguments[i] + "'");
        }
        // Counted by name after the split, so "--wait 2 --wait=3" is refused, while "--help" and
        // "-h" are different names and may both appear.
        if (++seen[name] > 1) {
            return fail(name + " given twice");
        }
        if (!flag->takesValue && hasValue) {
            return fail(name + " takes no value");
        }
        if (flag->takesValue && !hasValue) {
            if (i + 1 >= arguments.size()) {
                return fail(name + " needs a value");
            }
            // The next word is taken whatever it is, so in "--wait --test" the value of --wait is
            // "--test", which ParseSeconds refuses.
            value = arguments[++i];
        }
        if (const std::string error = flag->apply(name, value, o); !error.empty()) {
            return fail(error);
        }
    }
    // Help skips the rules between flags, but every word was still read first, so a bad flag
    // anywhere still fails before help is shown.
    if (o.help) {
        result.ok = true;
        return result;
    }
    if (const std::string error = CheckCombination(o, seen); !error.empty()) {
        return fail(error);
    }
    result.ok = true;
    return result;
}

} // namespace cli
