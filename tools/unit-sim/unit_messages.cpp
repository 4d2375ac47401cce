/*
 * Lays out and reads the unit protocol's bytes. It encodes the broadcast replies that describe a
 * unit and decodes the group, network and login bodies a station sends. It also builds the answers
 * to session queries and parses the upgrade command text. A text field is kTextFieldSize bytes of
 * little-endian UTF-16, at most 31 code units with zero padding. Other numbers are big-endian, and
 * a version takes three bytes. Each reader checks the body length before reading anything.
 */
#include "tools/unit-sim/unit_messages.h"

#include "platform/byte_io.h"

#include <cstring>

namespace unitsim {
namespace {

using platform::ByteReader;
using platform::StoreBe16;
using platform::StoreBe32;

// Writes major, minor, build in that order, e.g. 2.1.7 as 02 01 07.
void PutVersion(uint8_t* p, const Version& v) {
    p[0] = v.major;
    p[1] = v.minor;
    p[2] = v.build;
}
// A version as a big-endian 32-bit number whose three low bytes are major, minor, build.
void PutVersion32(uint8_t* p, const Version& v) {
    p[0] = 0;
    PutVersion(p + 1, v);
}

// Splits on spaces only: runs of spaces and leading or trailing spaces give no empty words, and
// tabs stay inside words. Example: "  a  b " gives {"a", "b"}.
std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        size_t start = i;
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

} // namespace

// Zero-fills the whole field first, then writes at most 31 code units (62 bytes), so unused units
// read back as zero.
void WriteTextField(uint8_t* field, const std::u16string& text) {
    std::memset(field, 0, kTextFieldSize);
    size_t units = text.size() < 31 ? text.size() : 31;
    for (size_t i = 0; i < units; ++i) {
        platform::StoreLe16(field + 2 * i, text[i]);
    }
}

std::u16string ReadTextField(ByteReader& in) {
    // Takes the whole field from in wherever the text ends, so the next read starts at the
    // following field.
    ByteReader field = in.Sub(kTextFieldSize);
    std::u16string text;
    for (size_t i = 0; i < 31 && field.ok(); ++i) {
        const auto unit = static_cast<char16_t>(field.Le16());
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

// Fixed offsets: name at 8, group at 72, model at 136, software version at 144. Fields not written
// stay zero because the buffer starts zeroed.
Bytes EncodeDiscoveryReply(const Unit& unit) {
    Bytes p(kDiscoveryReplySize, 0);
    p[0] = kBroadcastCommand;
    p[1] = kReplyDiscovery;
    std::memcpy(&p[2], unit.mac.data(), 6);
    WriteTextField(&p[8], unit.name);
    WriteTextField(&p[72], unit.group);
    std::memcpy(&p[136], unit.model.data(), 8);
    PutVersion(&p[144], unit.sw);
    p[148] = unit.hwRev;
    PutVersion(&p[149], unit.kernel);
    PutVersion32(&p[153], unit.filesys);
    PutVersion32(&p[157], unit.patch);
    // The secondary count is a single byte; a count above 255 wraps.
    p[161] = static_cast<uint8_t>(unit.secondaries.size());
    StoreBe32(&p[162], unit.bootloaderRev);
    return p;
}

Bytes EncodeGroupInfoReply(const Unit& unit) {
    Bytes p(kGroupInfoReplySize, 0);
    p[0] = kBroadcastCommand;
    p[1] = kReplyGroupInfo;
    std::memcpy(&p[2], unit.mac.data(), 6);
    WriteTextField(&p[8], unit.name);
    WriteTextField(&p[72], unit.group);
    // The group reply carries the unit's password as a third text field.
    WriteTextField(&p[136], unit.password);
    std::memcpy(&p[200], unit.model.data(), 8);
    return p;
}

Bytes EncodeNetInfoReply(const Unit& unit) {
    Bytes p(kNetInfoReplySize, 0);
    p[0] = kBroadcastCommand;
    p[1] = kReplyNetInfo;
    uint8_t* b = &p[2];
    std::memcpy(b, unit.mac.data(), 6);
    StoreBe16(b + 6, unit.net.unitPort);
    StoreBe16(b + 8, unit.net.stationPort);
    StoreBe16(b + 10, unit.net.options);
    StoreBe32(b + 12, unit.net.ip);
    StoreBe32(b + 16, unit.net.mask);
    StoreBe32(b + 20, unit.net.gateway);
    StoreBe32(b + 24, unit.net.dns[0]);
    StoreBe32(b + 28, unit.net.dns[1]);
    StoreBe32(b + 32, unit.net.dns[2]);
    StoreBe32(b + 36, unit.net.station);
    return p;
}

// Rejects a body shorter than kGroupBodySize before reading; longer bodies are read from the front
// and the excess is ignored.
std::optional<GroupBody> ReadGroupBody(const uint8_t* body, size_t length) {
    if (length < kGroupBodySize) {
        return std::nullopt;
    }
    ByteReader in(body, length);
    GroupBody g;
    in.Bytes(g.mac.data(), 6);
    g.name = ReadTextField(in);
    g.group = ReadTextField(in);
    g.password = ReadTextField(in);
    return g;
}

std::optional<NetBody> ReadNetBody(const uint8_t* body, size_t length) {
    if (length < kNetworkBodySize) {
        return std::nullopt;
    }
    ByteReader in(body, length);
    NetBody n;
    in.Bytes(n.mac.data(), 6);
    n.net.unitPort = in.Be16();
    n.net.stationPort = in.Be16();
    n.net.options = in.Be16();
    n.net.ip = in.Be32();
    n.net.mask = in.Be32();
    n.net.gateway = in.Be32();
    for (uint32_t& dns : n.net.dns) {
        dns = in.Be32();
    }
    n.net.station = in.Be32();
    return n;
}

// Needs only the MAC and one text field here; HandleRequest separately demands exactly
// kLoginBodyLength.
std::optional<LoginBody> ReadLoginBody(const uint8_t* body, size_t length) {
    if (length < 6 + kTextFieldSize) {
        return std::nullopt;
    }
    ByteReader in(body, length);
    LoginBody l;
    in.Bytes(l.stationMac.data(), 6);
    l.password = ReadTextField(in);
    return l;
}

// The map byte sits at 0, and versions at 2, 6 and 10 with zero bytes between them. Then come the
// firmware file name with a zero byte, the bootloader revision as 4 big-endian bytes, and the
// bootloader file name with a zero byte.
Bytes PackageAnswer(const PackageAttributes& package) {
    Bytes a(13, 0);
    a[0] = package.map;
    PutVersion(&a[2], package.kernel);
    PutVersion(&a[6], package.filesys);
    PutVersion(&a[10], package.patch);
    a.insert(a.end(), package.filename.begin(), package.filename.end());
    a.push_back(0);
    uint8_t rev[4];
    StoreBe32(rev, package.bootloaderRev);
    a.insert(a.end(), rev, rev + 4);
    a.insert(a.end(), package.bootloaderFilename.begin(), package.bootloaderFilename.end());
    a.push_back(0);
    return a;
}

Bytes SecondaryListAnswer(const Unit& unit) {
    // Four zero bytes, then each id as 4 big-endian bytes: two secondaries give 12 bytes.
    Bytes a(4 + 4 * unit.secondaries.size(), 0);
    for (size_t i = 0; i < unit.secondaries.size(); ++i) {
        StoreBe32(&a[4 + 4 * i], unit.secondaries[i].id);
    }
    return a;
}

Bytes SecondaryVersionsAnswer(const Secondary& s) {
    // Software version at 0, hardware revision at 4, kernel at 5, file system at 9, patch at 13,
    // bootloader revision at 16–19. Bytes 3, 8 and 12 stay zero.
    Bytes a(20, 0);
    PutVersion(&a[0], s.sw);
    a[4] = s.hwRev;
    PutVersion(&a[5], s.kernel);
    PutVersion(&a[9], s.filesys);
    PutVersion(&a[13], s.patch);
    StoreBe32(&a[16], s.bootloaderRev);
    return a;
}

Bytes NarrowTextAnswer(const std::string& text) {
    Bytes a(text.begin(), text.end());
    a.push_back(0);
    return a;
}

// Word order matters: an optional "noteq" or "force", then an optional "testonly", then the
// method. "usb" takes no more words, "tftp" a server and a file, "url" one file. "force tftp host
// fw.zip" parses, but "testonly force usb" and any other method or word count give nullopt.
std::optional<UpgradeCommand> ParseUpgradeCommand(const std::string& text) {
    std::vector<std::string> words = SplitWords(text);
    UpgradeCommand c;
    size_t i = 0;
    if (i < words.size() && (words[i] == "noteq" || words[i] == "force")) {
        c.option = words[i++];
    }
    if (i < words.size() && words[i] == "testonly") {
        c.testOnly = true;
        ++i;
    }
    if (i >= words.size()) {
        return std::nullopt;
    }
    c.method = words[i++];
    size_t rest = words.size() - i;
    if (c.method == "usb" && rest == 0) {
        return c;
    }
    if (c.method == "tftp" && rest == 2) {
        c.server = words[i];
        c.file = words[i + 1];
        return c;
    }
    if (c.method == "url" && rest == 1) {
        c.file = words[i];
        return c;
    }
    return std::nullopt;
}

} // namespace unitsim
