/*
 * Turns the command line into Options. Each option takes the next argument as its value and hands
 * it to a small strict parser, which rejects trailing text or out-of-range numbers. The first bad
 * token ends parsing with a message in `error`. After the loop one more check makes sure the whole
 * fleet's address range fits in 32 bits. The address, version and colon-hex parsers are also
 * declared in options.h for use outside this file.
 */
#include "tools/unit-sim/options.h"

#include "platform/utf_text.h"

#include <cstdlib>
#include <cstring>

namespace unitsim {
namespace {

const char kUsage[] =
    R"(Usage: unit-sim [OPTION]...
Simulates a fleet of units over real UDP and TCP in one process. Prints "ready" once every
socket listens; ends on SIGINT or SIGTERM.

Fleet
  --units N              number of units (default 1, at most 65536)
  --first-ip A.B.C.D     address of unit 0; unit k has first-ip + k, carrying between
                         octets (default 127.0.0.2)
  --netmask A.B.C.D      the units' subnet mask, for subnet broadcasts (default 255.255.255.0)
  --mac-prefix XX:XX:XX  first three MAC bytes; the last three count k + 1 (default 02:52:56)
  --name PREFIX          device names are PREFIX followed by k + 1 in four digits (default unit)
  --group NAME           starting group name of every unit (default empty: no group)
  --password TEXT        starting group password (default empty)
  --sw X.Y.Z             software version (default 3.18.4)
  --secondaries K        secondary units behind every unit (default 0)
  --install-after MS     units work their upgrades: an accepted upgrade command makes the
                         unit fetch the package at once, check it as the station's package
                         test does, and install it MS ms after the check; the unit then
                         reports the package and its versions (default: commands are
                         accepted and nothing is fetched or installed)
  --reboot MS            after an install the unit answers nothing for MS ms (default 0)
  --tftp-port P          port of the TFTP server a "tftp SERVER FILE" command names
                         (default 69)
  --usb-root DIR         the folder that stands in for the USB stick of every unit

Ports
  --broadcast-port P     UDP port the units listen on (default 2003)
  --station-port P       UDP port replies go to (default 2004)
  --session-port P       TCP port of the sessions (default 2001)

Replies
  --reply-flags 0xNN     flags byte of every packet the units send (default 0x1D: to the
                         station, key selector 0x0C, enciphered)
  --source-type 0xNN     source type byte of the units' packets (default 0x20)
  --station-mac MAC      key material for key selector 0x00 in broadcast replies
  --station-group NAME   name for key selector 0x04 in broadcast replies (default: the
                         unit's own group name)

Faults (repeatable)
  --fault KIND[=VALUE][:WHICH]
      KIND is one of
        silent             no answer to broadcasts
        no-greeting        a session gets no greeting
        bad-greeting       the greeting is command 7, not 2
        login-refused      every login is refused
        delay=MS           every answer is sent MS ms late (default 500)
        bad-crc            every answer has a broken outer CRC
        wrong-sub          every answer carries a different sub-command
        oversize           every answer is a packet larger than 2,048 bytes
        close-after-login  the session is closed right after the login reply
        short-discovery=N  discovery replies stop after N payload bytes (default 100)
        old-sw             software version 2.17.226
        refuse-first=N     the unit hangs up on its first N sessions (default 2)
      Answers are the broadcast replies and the replies to session requests; the greeting
      and the login reply have faults of their own. WHICH is a comma-separated list of unit
      indices (3), index ranges (0-9), addresses (127.0.0.5), address ranges
      (127.0.0.5-127.0.0.9), percentages (25%) or fractions (1/4); without WHICH the fault
      hits every unit.

Other
  --log FILE             append one JSON object per line for every request received and
                         every answer sent
  --help                 show this text
)";

// Base 10 and the whole text must be consumed: "2003x" fails because `end` stops at 'x'. Port 0 is
// rejected.
bool ParsePort(const char* text, uint16_t& port) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

// Both bounds are inclusive. The cast to int keeps the value because every caller's high bound
// (65536, 64, 3600000) fits in int. An overflowing text comes back from strtol as LONG_MAX and
// fails the high bound.
bool ParseInt(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Base 0 lets strtol take "0x1D", "29" or octal "035", which all give 29.
bool ParseByte(const char* text, uint8_t& out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || value < 0 || value > 255) {
        return false;
    }
    out = static_cast<uint8_t>(value);
    return true;
}

// The 31-character limit counts UTF-16 code units, so a character outside the Basic Multilingual
// Plane uses two. The call fails when the conversion reports failure.
bool ParseText(const char* text, std::u16string& out) {
    return platform::Utf8ToUtf16(text, &out) && out.size() <= 31;
}

} // namespace

const char* UsageText() {
    return kUsage;
}

bool ParseIpv4(const std::string& text, uint32_t& ip) {
    uint32_t value = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t start = i;
        uint32_t part = 0;
        // The three-digit cap keeps `part` below 1000, so the 255 check below sees the real value.
        // Text like "0001" stops after "000" and then fails the '.' check.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            part = part * 10 + static_cast<uint32_t>(text[i] - '0');
            ++i;
        }
        if (i == start || part > 255) {
            return false;
        }
        value = (value << 8) | part;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') {
                return false;
            }
            ++i;
        }
    }
    // Anything after the fourth part is rejected, including a trailing space.
    if (i != text.size()) {
        return false;
    }
    ip = value;
    return true;
}

std::string Ipv4Text(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

bool ParseVersion(const std::string& text, Version& version) {
    uint32_t ip = 0;
    // A version reads like the last three parts of an address.
    if (!ParseIpv4("0." + text, ip)) {
        return false;
    }
    version = Version{static_cast<uint8_t>(ip >> 16), static_cast<uint8_t>(ip >> 8),
                      static_cast<uint8_t>(ip)};
    return true;
}

// The length must be exactly count × 3 − 1, for example 8 for "02:52:56". Separators sit at
// positions 2, 5 and so on. Hex digits may be in either case. Bytes before a bad pair have already
// been written to `out` when false is returned.
bool ParseMacBytes(const std::string& text, uint8_t* out, size_t count) {
    if (text.size() != count * 3 - 1) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && text[i * 3 - 1] != ':') {
            return false;
        }
        unsigned value = 0;
        for (size_t j = 0; j < 2; ++j) {
            char c = text[i * 3 + j];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        out[i] = static_cast<uint8_t>(value);
    }
    return true;
}

ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // Help returns at once, so options after it are never parsed or checked.
        if (name == "--help" || name == "-h") {
            return ParseOutcome::Help;
        }
        // Every option except help needs a value. A last token with nothing after it is reported
        // as needing a value only when it starts with "--".
        if (i + 1 >= argc) {
            error = name.rfind("--", 0) == 0 ? "option " + name + " needs a value"
                                             : "unknown argument " + name;
            return ParseOutcome::Error;
        }
        // The value is always the next argument, even if it looks like an option: "--log --units"
        // sets the log path to "--units". A stray word in the middle of the line consumes the next
        // token and then fails as an unknown option.
        const char* value = argv[++i];
        bool ok = true;
        if (name == "--units") {
            ok = ParseInt(value, 1, 65536, options.units);
        } else if (name == "--first-ip") {
            ok = ParseIpv4(value, options.firstIp);
        } else if (name == "--netmask") {
            ok = ParseIpv4(value, options.netmask);
        } else if (name == "--mac-prefix") {
            ok = ParseMacBytes(value, options.macPrefix.data(), 3);
        } else if (name == "--name") {
            options.namePrefix = value;
            // The limit of 27 bytes plus the four digits added for each unit gives at most 31, the
            // same limit ParseText applies to names.
            ok = options.namePrefix.size() <= 27;
        } else if (name == "--broadcast-port") {
            ok = ParsePort(value, options.broadcastPort);
        } else if (name == "--station-port") {
            ok = ParsePort(value, options.stationPort);
        } else if (name == "--session-port") {
            ok = ParsePort(value, options.sessionPort);
        } else if (name == "--group") {
            ok = ParseText(value, options.group);
        } else if (name == "--password") {
            ok = ParseText(value, options.password);
        } else if (name == "--sw") {
            ok = ParseVersion(value, options.sw);
        } else if (name == "--secondaries") {
            ok = ParseInt(value, 0, 64, options.secondaries);
        } else if (name == "--install-after") {
            ok = ParseInt(value, 0, 3600000, options.installAfterMs);
        } else if (name == "--reboot") {
            ok = ParseInt(value, 0, 3600000, options.rebootMs);
        } else if (name == "--tftp-port") {
            ok = ParsePort(value, options.tftpPort);
        } else if (name == "--usb-root") {
            options.usbRoot = value;
            ok = !options.usbRoot.empty();
        } else if (name == "--reply-flags") {
            // The low two bits of the flags byte must be 0 or 1: 0x1D & 3 is 1 and is accepted,
            // while 0x1E & 3 is 2 and is rejected.
            ok = ParseByte(value, options.replyFlags) && (options.replyFlags & 0x03) < 2;
        } else if (name == "--source-type") {
            ok = ParseByte(value, options.sourceType);
        } else if (name == "--station-mac") {
            ok = ParseMacBytes(value, options.stationMac.data(), 6);
        } else if (name == "--station-group") {
            ok = ParseText(value, options.stationGroup);
            // The flag records that the option was given, so an empty value still replaces the
            // unit's own group name with an empty key name.
            options.stationGroupGiven = true;
        } else if (name == "--fault") {
            FaultRule rule;
            // ParseFaultRule fills `error` itself, so it is returned without being overwritten.
            if (!ParseFaultRule(value, rule, error)) {
                return ParseOutcome::Error;
            }
            // Rules keep their command-line order.
            options.faults.push_back(rule);
        } else if (name == "--log") {
            options.logPath = value;
        } else {
            error = "unknown option " + name;
            return ParseOutcome::Error;
        }
        if (!ok) {
            error = "bad value '" + std::string(value) + "' for " + name;
            return ParseOutcome::Error;
        }
    }
    // Unit k gets firstIp + k, so the highest address is firstIp + units − 1. With firstIp
    // 0xFFFFFFFA, 6 units end at 0xFFFFFFFF and pass, while 7 units reach 0x100000000 and fail.
    // The 64-bit sum keeps this from wrapping.
    uint64_t last = static_cast<uint64_t>(options.firstIp) + static_cast<uint64_t>(options.units);
    if (last - 1 > 0xFFFFFFFFu) {
        error = "the address range runs past 255.255.255.255";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

} // namespace unitsim
