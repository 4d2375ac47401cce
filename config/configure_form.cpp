/*
 * Moves the upgrade, serving and manager network settings between ConfigValues and a ConfigureForm
 * of editable texts. FormFromConfig turns numbers, addresses and versions into text.
 * MethodDisplayFor and MethodHelpFor choose which method fields, labels and help text go with an
 * upgrade method. CheckForm returns the first field whose text is unacceptable, and ApplyForm
 * writes the form back into the configuration. ApplyForm re-checks the serve port, unit count and
 * retries, so an unchecked form leaves those three at their stored values instead of storing bad
 * ones.
 */
#include "config/configure_form.h"

#include "config/address_text.h"
#include "config/number_text.h"
#include "platform/fixed_text.h"

#include <algorithm>
#include <cstdio>

namespace {

// Widens each byte to one UTF-16 unit, which is enough for the ASCII digits and sign that snprintf
// produces for %ld.
std::u16string Ascii(const char* text) {
    std::u16string result;
    for (; *text; ++text) {
        result += static_cast<char16_t>(static_cast<unsigned char>(*text));
    }
    return result;
}

std::u16string Decimal(long value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    return Ascii(buffer);
}

// Ends at the first zero unit, or at N when the array has none, so a full unterminated array still
// gives N units.
template <size_t N> std::u16string TextOf(const char16_t (&field)[N]) {
    return std::u16string(field, std::find(field, field + N, u'\0'));
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// A whole number: blanks, an optional sign, digits, blanks, and nothing else.
bool ReadWholeNumber(const std::u16string& text, long* value) {
    // " -12 " reads as -12, while "12a", "" and "+" all return false.
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const size_t digits = i;
    long number = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Caps the magnitude at 1,000,000,000 so long digit strings cannot overflow. "99999999999"
        // reads as 1000000000, which the port, unit and retry ranges reject.
        number = std::min(number * 10 + (text[i] - u'0'), 1'000'000'000L);
    }
    if (i == digits) {
        return false;
    }
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    if (i != text.size()) {
        return false;
    }
    *value = negative ? -number : number;
    return true;
}

uint16_t ClampListSize(const std::u16string& text) {
    // Read as at most 255 characters.
    const std::u16string read = text.substr(0, 255);
    const int32_t value = ReadLongNumber(read.data(), read.data() + read.size(), 10);
    // Clamps into kListSizeCheckMin..500, so a read value above 500 gives 500.
    return static_cast<uint16_t>(std::clamp<int32_t>(value, kListSizeCheckMin, kMaxListSizeLimit));
}

void StoreVersion(const std::u16string& text, uint8_t* version) {
    // "n/a" stores three zero bytes, which VersionFieldText shows as "n/a" again.
    if (text == u"n/a") {
        std::fill_n(version, 3, uint8_t{0});
        return;
    }
    TextToVersion(text.c_str(), version, 3);
}

} // namespace

std::u16string VersionFieldText(const uint8_t* version) {
    // Shows only the first two parts: {2, 6, 1} gives "2.6", and all zeros give "n/a".
    if (version[0] == 0 && version[1] == 0 && version[2] == 0) {
        return u"n/a";
    }
    return Decimal(version[0]) + u"." + Decimal(version[1]);
}

std::u16string BootloaderFieldText(uint16_t revision) {
    // A revision of 0 shows as "n/a".
    return revision == 0 ? std::u16string(u"n/a") : Decimal(revision);
}

ConfigureForm FormFromConfig(const ConfigValues& config) {
    ConfigureForm form;
    form.listSize = Decimal(config.maxlistsize);
    // The low seven bits hold the method and the test bit is kept apart; ApplyForm recombines
    // them.
    form.method = config.upgmethod & 0x7F;
    form.testBit = config.upgmethod & kUpgMethodTestBit;
    // Only the chosen method's texts are filled; the fields of other methods stay empty in the
    // form.
    switch (form.method) {
    case kConfigureTftp:
        form.tftpServer = TextOf(config.upgradetftp);
        form.tftpFile = TextOf(config.upgradefile);
        form.tftpBootloaderFile = TextOf(config.upgradeblfile);
        break;
    case kConfigureHttpFtp:
        form.url = TextOf(config.upgradeurl);
        form.bootloaderUrl = TextOf(config.upgradeblurl);
        break;
    default:
        break;
    }
    form.kernel = VersionFieldText(config.upgkernversion);
    form.fileSystem = VersionFieldText(config.upgfsysversion);
    form.patch = VersionFieldText(config.upgpatchversion);
    form.bootloader = BootloaderFieldText(config.upgblrev);
    char16_t ip[kIpTextUnits];
    char16_t mac[kMacTextUnits];
    char16_t mask[kIpTextUnits];
    IpToText(config.mgripaddr, ip);
    MacToText(config.mgrmacaddr, mac);
    IpToText(config.mgrsubnetmask, mask);
    form.ipAddress = ip;
    form.macAddress = mac;
    form.subnetMask = mask;
    // Options outside 0..2 become -1, which makes ApplyForm keep the stored upgoption.
    form.option = config.upgoption <= 2 ? config.upgoption : -1;
    form.serve = config.servepackage != 0;
    form.serveFile = TextOf(config.servefile);
    form.servePort = Decimal(config.serveport);
    form.unitsAtATime = Decimal(config.parallelsessions);
    form.retries = Decimal(config.retries);
    return form;
}

// Bootloader fields are shown only in extended mode. Any method other than TFTP or HTTP/FTP gets a
// default MethodDisplay.
MethodDisplay MethodDisplayFor(int method, bool extendedMode) {
    MethodDisplay display;
    if (method == kConfigureTftp) {
        display.tftpServer = true;
        display.tftpFile = true;
        display.tftpBootloaderFile = extendedMode;
        display.tftpServerLabel = u"TFTP Server";
        display.tftpFileLabel = u"Files  FW";
        display.tftpBootloaderFileLabel = u"BL";
    } else if (method == kConfigureHttpFtp) {
        display.url = true;
        display.bootloaderUrl = extendedMode;
        display.urlLabel = u"FW Server URL";
        display.bootloaderUrlLabel = u"BL Server URL";
    }
    return display;
}

MethodHelp MethodHelpFor(int method) {
    switch (method) {
    case kConfigureUsb:
        return {u"USB Method", u"There must be 1 and only 1 \"tevpack-*.bin\" or "
                               u"\"tevblpack-*.bin\"in USB drive's root directory."};
    case kConfigureTftp:
        return {u"TFTP Method",
                u"The Server Address is the IP address in the form of xxx.xxx.xxx.xxx or a "
                u"host name, e.g. \"192.168.1.10\", \"tftp.example.com\"\n"
                u"Filename is the name of the firmware upgrade file on the server."};
    case kConfigureHttpFtp:
        return {u"HTTP/FTP Method", u"The Server URL for http is in the form of:\n"
                                    u"http://webserver_host/path/to/Filename.\n"
                                    u"The Server URL for ftp is in the form of:\n"
                                    u"ftp://[user[:password]@]ftpserver_host/path/to/Filename."};
    // Unknown methods get an empty title and text.
    default:
        return {u"", u""};
    }
}

// Checks run in a fixed order, and the first failure is returned with its field, so one message
// appears at a time; a default FormCheck means every check passed. The TFTP server length is
// checked only for the TFTP method, and the serve fields only when serving is on.
FormCheck CheckForm(const ConfigureForm& form) {
    long size = 0;
    if (!ReadWholeNumber(form.listSize, &size)) {
        return {FormField::ListSize, u"Enter an integer."};
    }
    if (size < kListSizeCheckMin || size > kListSizeCheckMax) {
        return {FormField::ListSize, u"Enter an integer between " + Decimal(kListSizeCheckMin) +
                                         u" and " + Decimal(kListSizeCheckMax) + u"."};
    }
    if (form.method == kConfigureTftp &&
        form.tftpServer.size() > static_cast<size_t>(kTftpServerLimit)) {
        return {FormField::TftpServer,
                u"Enter no more than " + Decimal(kTftpServerLimit) + u" characters."};
    }
    if (form.serve) {
        if (form.serveFile.empty()) {
            return {FormField::ServeFile, u"Choose the package file to serve."};
        }
        if (form.serveFile.size() > static_cast<size_t>(kServeFileLimit)) {
            return {FormField::ServeFile,
                    u"Enter no more than " + Decimal(kServeFileLimit) + u" characters."};
        }
        long port = 0;
        if (!ReadWholeNumber(form.servePort, &port) || port < 1 || port > 65535) {
            return {FormField::ServePort, u"Enter an integer between 1 and 65535."};
        }
    }
    long units = 0;
    if (!ReadWholeNumber(form.unitsAtATime, &units) || units < kMinParallelSessions ||
        units > kMaxParallelSessions) {
        return {FormField::UnitsAtATime, u"Enter an integer between " +
                                             Decimal(kMinParallelSessions) + u" and " +
                                             Decimal(kMaxParallelSessions) + u"."};
    }
    long retries = 0;
    if (!ReadWholeNumber(form.retries, &retries) || retries < 0 || retries > kMaxRetries) {
        return {FormField::Retries,
                u"Enter an integer between 0 and " + Decimal(kMaxRetries) + u"."};
    }
    return {};
}

void ApplyForm(ConfigureForm& form, ConfigValues& config) {
    // ClampListSize always yields a value in range, even for text that CheckForm would reject.
    config.maxlistsize = ClampListSize(form.listSize);

    // These start empty, so for every method that does not use them, the stored TFTP server and
    // URLs are cleared.
    std::u16string tftpServer;
    std::u16string url;
    std::u16string bootloaderUrl;
    // USB drops the file names and HTTP/FTP drops the TFTP fields, in the form as well as in the
    // stored values.
    switch (form.method) {
    case kConfigureUsb:
        form.tftpFile.clear();
        form.tftpBootloaderFile.clear();
        break;
    case kConfigureTftp:
        tftpServer = form.tftpServer;
        break;
    case kConfigureHttpFtp:
        url = form.url;
        bootloaderUrl = form.bootloaderUrl;
        form.tftpServer.clear();
        form.tftpFile.clear();
        form.tftpBootloaderFile.clear();
        break;
    default:
        break;
    }
    // The limits are one less than the field sizes of 128 and 256 units.
    CopyText(tftpServer, config.upgradetftp, 127);
    CopyText(url, config.upgradeurl, 255);
    CopyText(bootloaderUrl, config.upgradeblurl, 255);
    CopyText(form.tftpFile, config.upgradefile, 127);
    CopyText(form.tftpBootloaderFile, config.upgradeblfile, 127);

    StoreVersion(form.kernel, config.upgkernversion);
    StoreVersion(form.fileSystem, config.upgfsysversion);
    StoreVersion(form.patch, config.upgpatchversion);
    const std::u16string& bl = form.bootloader;
    config.upgblrev = static_cast<uint16_t>(ReadLongNumber(bl.data(), bl.data() + bl.size(), 10));

    TextToIp(form.ipAddress.c_str(), config.mgripaddr);
    TextToMac(form.macAddress.c_str(), config.mgrmacaddr);
    TextToIp(form.subnetMask.c_str(), config.mgrsubnetmask);

    config.servepackage = form.serve ? 1 : 0;
    // kServeFileLimit is also the length that CheckForm allows for the served file name.
    CopyText(form.serveFile, config.servefile, kServeFileLimit);
    long port = 0;
    // Out-of-range or non-numeric text keeps the stored port, and the same holds for units and
    // retries below.
    if (ReadWholeNumber(form.servePort, &port) && port >= 1 && port <= 65535) {
        config.serveport = static_cast<uint16_t>(port);
    }
    long units = 0;
    if (ReadWholeNumber(form.unitsAtATime, &units) && units >= kMinParallelSessions &&
        units <= kMaxParallelSessions) {
        config.parallelsessions = static_cast<uint8_t>(units);
    }
    long retries = 0;
    if (ReadWholeNumber(form.retries, &retries) && retries >= 0 && retries <= kMaxRetries) {
        config.retries = static_cast<uint8_t>(retries);
    }

    // Rebuilds the method byte from the method and test bit that FormFromConfig split apart.
    config.upgmethod = static_cast<uint8_t>((form.method & 0x7F) | form.testBit);
    if (form.option >= 0 && form.option <= 2) {
        config.upgoption = static_cast<uint8_t>(form.option);
    }
}
