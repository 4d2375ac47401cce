// The Configuration dialog's form logic: what the fields show when it opens, what each
// method shows, the checks of Save and what Save makes of the fields.
#include "config/configure_form.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Zero-fills the whole array before copying, so the field holds exactly the given text followed by
// nulls, with nothing left from an earlier value.
template <size_t N> void Put(char16_t (&field)[N], const char16_t* text) {
    std::u16string value(text);
    std::fill(field, field + N, u'\0');
    std::copy(value.begin(), value.end(), field);
}

// Sets every fetch field of both methods, so a test can see which ones the form keeps for the
// method byte it passes.
ConfigValues StoredValues(uint8_t method) {
    ConfigValues config{};
    config.maxlistsize = 120;
    config.upgmethod = method;
    Put(config.upgradetftp, u"tftp.lab");
    Put(config.upgradefile, u"fw.bin");
    Put(config.upgradeblfile, u"bl.bin");
    Put(config.upgradeurl, u"http://web/fw.bin");
    Put(config.upgradeblurl, u"http://web/bl.bin");
    // Kernel version 1.2.3 is shown as "1.2": only the first two parts appear in the form.
    const uint8_t kernel[3] = {1, 2, 3};
    std::memcpy(config.upgkernversion, kernel, 3);
    config.upgpatchversion[2] = 9; // only the third part set: still a version
    // A bootloader revision of 0 is shown as "n/a".
    config.upgblrev = 0;
    const uint8_t ip[4] = {192, 168, 1, 20};
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(config.mgripaddr, ip, 4);
    std::memcpy(config.mgrmacaddr, mac, 6);
    std::memcpy(config.mgrsubnetmask, mask, 4);
    config.upgoption = 1;
    return config;
}

// Reads a null-terminated char16_t array up to its first null, so array fields can be compared
// with EXPECT_EQ and joined with +.
std::u16string Text(const char16_t* field) {
    return field;
}

} // namespace

// Each case stores one method byte. The low seven bits become the method and bit 0x80 becomes
// testBit, so 0x81 gives method 1 with testBit 0x80. Only that method's fetch fields are filled:
// method 1 fills the three TFTP fields, 2 fills the two URLs, and 0 fills none, even though
// StoredValues sets all five.
TEST(ConfigureForm, OpeningFillsOnlyTheStoredMethodsFetchFields) {
    struct Case {
        uint8_t upgmethod;
        std::u16string server, file, blFile, url, blUrl;
    };
    const Case cases[] = {
        {0x00, u"", u"", u"", u"", u""},
        {0x81, u"tftp.lab", u"fw.bin", u"bl.bin", u"", u""},
        {0x02, u"", u"", u"", u"http://web/fw.bin", u"http://web/bl.bin"},
    };
    for (const Case& c : cases) {
        const ConfigureForm form = FormFromConfig(StoredValues(c.upgmethod));
        EXPECT_EQ(form.method, c.upgmethod & 0x7F);
        EXPECT_EQ(form.testBit, c.upgmethod & 0x80);
        EXPECT_EQ(form.tftpServer, c.server);
        EXPECT_EQ(form.tftpFile, c.file);
        EXPECT_EQ(form.tftpBootloaderFile, c.blFile);
        EXPECT_EQ(form.url, c.url);
        EXPECT_EQ(form.bootloaderUrl, c.blUrl);
    }
    const ConfigureForm form = FormFromConfig(StoredValues(1));
    EXPECT_EQ(form.listSize, u"120");
    // The file system version is left all zero, so it reads "n/a". The patch version {0, 0, 9}
    // reads "0.0": its nonzero third part makes it a version, but that part is not displayed.
    EXPECT_EQ(form.kernel, u"1.2");
    EXPECT_EQ(form.fileSystem, u"n/a");
    EXPECT_EQ(form.patch, u"0.0");
    EXPECT_EQ(form.bootloader, u"n/a");
    EXPECT_EQ(form.ipAddress, u"192.168.1.20");
    // MAC bytes are shown as two uppercase hex digits each, joined by colons.
    EXPECT_EQ(form.macAddress, u"00:1A:2B:3C:4D:5E");
    EXPECT_EQ(form.subnetMask, u"255.255.255.0");
    EXPECT_EQ(form.option, 1);
    // A nonzero bootloader revision is shown in decimal.
    EXPECT_EQ(BootloaderFieldText(513), u"513");
}

// With USB every field is hidden and every label is empty. The bootloader field of TFTP and of
// HTTP/FTP is visible only when extended is true; the other fields do not depend on it.
TEST(ConfigureForm, MethodDisplayShowsTheMethodsFieldsAndBootloaderOnesOnlyInExtendedMode) {
    const MethodDisplay usb = MethodDisplayFor(kConfigureUsb, true);
    EXPECT_FALSE(usb.tftpServer || usb.tftpFile || usb.tftpBootloaderFile || usb.url ||
                 usb.bootloaderUrl);
    // Joining all five labels into an empty string shows that every label is empty.
    EXPECT_EQ(Text(usb.tftpServerLabel) + usb.tftpFileLabel + usb.tftpBootloaderFileLabel +
                  usb.urlLabel + usb.bootloaderUrlLabel,
              u"");
    for (bool extended : {false, true}) {
        const MethodDisplay tftp = MethodDisplayFor(kConfigureTftp, extended);
        EXPECT_TRUE(tftp.tftpServer && tftp.tftpFile);
        EXPECT_EQ(tftp.tftpBootloaderFile, extended);
        EXPECT_FALSE(tftp.url || tftp.bootloaderUrl);
        EXPECT_EQ(Text(tftp.tftpServerLabel), u"TFTP Server");
        // The label's double space is part of the expected text.
        EXPECT_EQ(Text(tftp.tftpFileLabel), u"Files  FW");
        EXPECT_EQ(Text(tftp.tftpBootloaderFileLabel), u"BL");
        EXPECT_EQ(Text(tftp.urlLabel) + tftp.bootloaderUrlLabel, u"");

        const MethodDisplay http = MethodDisplayFor(kConfigureHttpFtp, extended);
        EXPECT_TRUE(http.url);
        EXPECT_EQ(http.bootloaderUrl, extended);
        EXPECT_FALSE(http.tftpServer || http.tftpFile || http.tftpBootloaderFile);
        EXPECT_EQ(Text(http.urlLabel), u"FW Server URL");
        EXPECT_EQ(Text(http.bootloaderUrlLabel), u"BL Server URL");
        EXPECT_EQ(Text(http.tftpServerLabel) + http.tftpFileLabel + http.tftpBootloaderFileLabel,
                  u"");
    }
}

TEST(ConfigureForm, HelpTextsByMethod) {
    EXPECT_EQ(Text(MethodHelpFor(kConfigureUsb).caption), u"USB Method");
    EXPECT_EQ(MethodHelpFor(kConfigureUsb).text,
              u"There must be 1 and only 1 \"tevpack-*.bin\" or \"tevblpack-*.bin\"in USB "
              u"drive's root directory.");
    const MethodHelp tftp = MethodHelpFor(kConfigureTftp);
    EXPECT_EQ(Text(tftp.caption), u"TFTP Method");
    // rfind from position 0 returns 0 only when the text starts with this prefix.
    EXPECT_EQ(tftp.text.rfind(u"The Server Address is the IP address in the form of "
                              u"xxx.xxx.xxx.xxx or a host name, e.g. \"",
                              0),
              0u);
    // These two finds only check that the quoted examples are separated and followed by the
    // Filename line; the examples themselves are not compared.
    EXPECT_NE(tftp.text.find(u"\", \""), std::u16string::npos);
    EXPECT_NE(tftp.text.find(u"\"\nFilename is the name of the firmware upgrade file on the "
                             u"server."),
              std::u16string::npos);
    const MethodHelp http = MethodHelpFor(kConfigureHttpFtp);
    EXPECT_EQ(Text(http.caption), u"HTTP/FTP Method");
    EXPECT_EQ(http.text, u"The Server URL for http is in the form of:\n"
                         u"http://webserver_host/path/to/Filename.\n"
                         u"The Server URL for ftp is in the form of:\n"
                         u"ftp://[user[:password]@]ftpserver_host/path/to/Filename.");
    // Method 3 is none of the three methods and gets an empty caption.
    EXPECT_EQ(Text(MethodHelpFor(3).caption), u"");
}

TEST(ConfigureForm, SaveChecksTheListSizeRangeAndTheServerLength) {
    struct Case {
        std::u16string listSize;
        std::u16string message;
    };
    const std::u16string range = u"Enter an integer between 20 and 1000.";
    // Empty or non-numeric text gets "Enter an integer.". Numbers outside 20..1000 get the range
    // message, including negatives and an 11-digit value too large for 32 bits. Surrounding spaces
    // and a leading zero are accepted, so " 0300 " passes as 300.
    const Case cases[] = {
        {u"", u"Enter an integer."},
        {u"abc", u"Enter an integer."},
        {u"12a", u"Enter an integer."},
        {u"10", range},
        {u"19", range},
        {u"-30", range},
        {u"1001", range},
        {u"1500", range},
        {u"99999999999", range},
        {u"20", u""},
        {u"800", u""},
        {u"1000", u""},
        {u" 0300 ", u""},
    };
    for (const Case& c : cases) {
        ConfigureForm form;
        form.listSize = c.listSize;
        const FormCheck check = CheckForm(form);
        EXPECT_EQ(check.message, c.message);
        // The check names the ListSize field exactly when it returns a message; a pass reports
        // FormField::None.
        EXPECT_EQ(check.field, c.message.empty() ? FormField::None : FormField::ListSize);
    }
    ConfigureForm form;
    form.listSize = u"50";
    // 128 characters fail the server check with method TFTP; 127 pass (see the resize below).
    form.tftpServer = std::u16string(128, u's');
    EXPECT_EQ(CheckForm(form).field, FormField::TftpServer);
    EXPECT_EQ(CheckForm(form).message, u"Enter no more than 127 characters.");
    form.method = kConfigureHttpFtp; // the server is cleared for this method
    // The length check is skipped because this method does not keep the server.
    EXPECT_EQ(CheckForm(form).field, FormField::None);
    form.method = kConfigureTftp;
    form.tftpServer.resize(127);
    EXPECT_EQ(CheckForm(form).field, FormField::None);
}

TEST(ConfigureForm, UnitsAtATimeAndRetriesAreCheckedAndSaved) {
    struct Case {
        std::u16string units;
        std::u16string retries;
        FormField field;
    };
    // Units must lie in 1..64 and retries in 0..10. Empty, negative or non-numeric text fails, and
    // blanks around " 3 " are accepted. When both are bad the units field is reported first, but
    // no case here tests that order.
    const Case cases[] = {
        {u"1", u"0", FormField::None},          {u"64", u"10", FormField::None},
        {u"16", u" 3 ", FormField::None},       {u"0", u"0", FormField::UnitsAtATime},
        {u"65", u"0", FormField::UnitsAtATime}, {u"", u"0", FormField::UnitsAtATime},
        {u"8", u"11", FormField::Retries},      {u"8", u"-1", FormField::Retries},
        {u"8", u"x", FormField::Retries},
    };
    for (const Case& c : cases) {
        ConfigureForm form;
        form.listSize = u"20";
        form.unitsAtATime = c.units;
        form.retries = c.retries;
        EXPECT_EQ(CheckForm(form).field, c.field);
    }
    // 65 units fails with the units range message while listSize "20" and empty retries pass.
    EXPECT_EQ(
        [] {
            ConfigureForm form;
            form.listSize = u"20";
            form.unitsAtATime = u"65";
            return CheckForm(form).message;
        }(),
        u"Enter an integer between 1 and 64.");

    // A zero-initialised config except for one session shows as "1" and "0".
    ConfigValues config{};
    config.parallelsessions = 1;
    ConfigureForm form = FormFromConfig(config);
    EXPECT_EQ(form.unitsAtATime, u"1");
    EXPECT_EQ(form.retries, u"0");
    form.listSize = u"20";
    form.unitsAtATime = u"16";
    form.retries = u"2";
    // ApplyForm writes the edited texts back as numbers: 16 sessions and 2 retries.
    ApplyForm(form, config);
    EXPECT_EQ(config.parallelsessions, 16);
    EXPECT_EQ(config.retries, 2);
}

// Every case fills all five fetch fields of the form, so each result shows which fields Save keeps
// for the method.
TEST(ConfigureForm, SaveClampsTheListSizeAndClearsTheOtherMethodsFields) {
    struct Case {
        int method;
        std::u16string server, file, blFile, url, blUrl;
    };
    const Case cases[] = {
        {kConfigureUsb, u"", u"", u"", u"", u""},
        {kConfigureTftp, u"srv", u"fw", u"bl", u"", u""},
        {kConfigureHttpFtp, u"", u"", u"", u"http://a", u"http://b"},
    };
    for (const Case& c : cases) {
        ConfigValues config = StoredValues(1);
        ConfigureForm form;
        // 800 passes the 20..1000 check, yet Save stores it as 500 (see maxlistsize below).
        form.listSize = u"800";
        form.method = c.method;
        form.testBit = 0x80;
        form.tftpServer = u"srv";
        form.tftpFile = u"fw";
        form.tftpBootloaderFile = u"bl";
        form.url = u"http://a";
        form.bootloaderUrl = u"http://b";
        ApplyForm(form, config);
        EXPECT_EQ(config.maxlistsize, 500);
        // Save keeps testBit in the high bit of the stored method byte.
        EXPECT_EQ(config.upgmethod, 0x80 | c.method);
        EXPECT_EQ(Text(config.upgradetftp), c.server);
        EXPECT_EQ(Text(config.upgradefile), c.file);
        EXPECT_EQ(Text(config.upgradeblfile), c.blFile);
        EXPECT_EQ(Text(config.upgradeurl), c.url);
        EXPECT_EQ(Text(config.upgradeblurl), c.blUrl);
        EXPECT_EQ(form.tftpFile, c.file); // the edits Save empties
        EXPECT_EQ(form.tftpBootloaderFile, c.blFile);
        // The server edit is kept for USB and TFTP, and emptied only for HTTP/FTP.
        EXPECT_EQ(form.tftpServer, c.method == kConfigureHttpFtp ? u"" : u"srv");
    }
    ConfigValues config = StoredValues(1);
    ConfigureForm form = FormFromConfig(config);
    form.listSize = u"20";
    ApplyForm(form, config);
    // A list size within 500 is stored unchanged.
    EXPECT_EQ(config.maxlistsize, 20);
}

TEST(ConfigureForm, SaveTurnsTheRevisionAndAddressTextsIntoTheirItems) {
    ConfigValues config = StoredValues(1);
    ConfigureForm form = FormFromConfig(config); // kernel shows "1.2" of 1.2.3
    // "4.210" is saved as {4, 210, 0}; a missing third part becomes 0.
    form.fileSystem = u"4.210";
    // "n/a" saves an all-zero version.
    form.patch = u"n/a";
    form.bootloader = u"n/a";
    form.option = -1;
    // A short address is padded with zeros: "10.1.2" becomes 10.1.2.0.
    form.ipAddress = u"10.1.2";
    // Dashes and lowercase hex are accepted as well as the colon form.
    form.macAddress = u"00-0c-29-3A-4B-5C";
    ApplyForm(form, config);
    // The form showed only "1.2" of 1.2.3, so Save loses the third part and stores 1.2.0.
    EXPECT_EQ(std::vector<uint8_t>(config.upgkernversion, config.upgkernversion + 3),
              (std::vector<uint8_t>{1, 2, 0}));
    EXPECT_EQ(std::vector<uint8_t>(config.upgfsysversion, config.upgfsysversion + 3),
              (std::vector<uint8_t>{4, 210, 0}));
    EXPECT_EQ(std::vector<uint8_t>(config.upgpatchversion, config.upgpatchversion + 3),
              (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(config.upgoption, 1); // no Options radio checked: unchanged
    EXPECT_EQ(std::vector<uint8_t>(config.mgripaddr, config.mgripaddr + 4),
              (std::vector<uint8_t>{10, 1, 2, 0}));
    EXPECT_EQ(std::vector<uint8_t>(config.mgrmacaddr, config.mgrmacaddr + 6),
              (std::vector<uint8_t>{0x00, 0x0C, 0x29, 0x3A, 0x4B, 0x5C}));

    // "n/a" and empty text both save revision 0, while "513" saves 513.
    for (const auto& [text, revision] :
         {std::pair<std::u16string, uint16_t>{u"n/a", 0}, {u"", 0}, {u"513", 513}}) {
        form.bootloader = text;
        // Setting 77 first shows that each ApplyForm really writes the revision and does not just
        // leave it alone.
        config.upgblrev = 77;
        ApplyForm(form, config);
        EXPECT_EQ(config.upgblrev, revision);
    }
    // A checked option (here 2) replaces the stored value, unlike -1 above.
    form.option = 2;
    ApplyForm(form, config);
    EXPECT_EQ(config.upgoption, 2);
}
