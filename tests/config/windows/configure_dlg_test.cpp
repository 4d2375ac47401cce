// The Configuration dialog on the offscreen platform: real widgets driven by clicks and
// key clicks, message boxes answered by the scripted answerer, the USB drive picker over
// fixture drives, and Test Packages running the real scripts, interpreter and tools on
// packages made with zip at test time.
#include "config/windows/configure_command.h"
#include "config/windows/configure_dlg.h"
#include "package/package_flags.h"
#include "package/windows/pick_usb_drive_dlg.h"
#include "platform/utf8.h"
#include "tests/config/temp_program_dir.h"
#include "ui/message_box.h"
#include "ui/testing/driver.h"

#include <cstring>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using ui::MessageBoxResult;

namespace {

// Every unit of the field is zeroed before the copy, so a shorter text leaves no stale units
// behind. This matters because SameValues compares whole configurations byte for byte.
template <size_t N> void Put(char16_t (&field)[N], const char16_t* text) {
    const std::u16string value(text);
    std::fill(field, field + N, u'\0');
    std::copy(value.begin(), value.end(), field);
}

// Turns a zero-terminated field into a std::u16string, so EXPECT_EQ can compare it with a literal
// and print both sides when they differ.
std::u16string Text(const char16_t* field) {
    return field;
}

// Copies a fixed-size version or address array into a vector. A whole array then compares in one
// EXPECT_EQ, and a failure shows every byte.
std::vector<uint8_t> Bytes(const uint8_t* bytes, size_t count) {
    return {bytes, bytes + count};
}

// Expected values are written as narrow literals, so every control text and message box string
// goes through this conversion before it is compared.
std::string U8(const std::u16string& text) {
    std::string utf8;
    platform::Utf16ToUtf8(text, &utf8);
    return utf8;
}

// An ASSERT inside a void helper only returns from the helper, so a failed click still lets the
// test run on. Streaming the id names the control that refused the click.
void Click(ui::Dialog& dialog, int id) {
    ASSERT_TRUE(ui::test::Click(dialog, id)) << id;
}

// Each test gets a configuration filled with known upgrade, address and version values. It also
// gets a temporary tree holding the dialog's temp directory, a mount point for the fixture USB
// drive, and fake mounts and sysfs files that the drive picker reads through the hooks.
class ConfigureDlgTest : public TempProgramDir {
  protected:
    // TempProgramDir::SetUp must run first because root_ is taken from its dir_. SetConfigDefaults
    // runs before the overrides so every field not set here has its default value.
    void SetUp() override {
        TempProgramDir::SetUp();
        SetConfigDefaults();
        ConfigValues& config = TheConfig();
        config.upgmethod = 0x81; // TFTP, test bit set
        Put(config.upgradetftp, u"tftp.lab");
        Put(config.upgradefile, u"fw.bin");
        Put(config.upgradeblfile, u"bl.bin");
        Put(config.upgradeurl, u"http://web/fw.bin");
        Put(config.upgradeblurl, u"http://web/bl.bin");
        // Only the first two parts reach the Kernel field: {1, 2, 3} shows as "1.2", and a Save
        // without a test stores {1, 2, 0}.
        const uint8_t kernel[3] = {1, 2, 3};
        std::memcpy(config.upgkernversion, kernel, 3);
        const uint8_t ip[4] = {192, 168, 1, 20};
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        const uint8_t mask[4] = {255, 255, 255, 0};
        std::memcpy(config.mgripaddr, ip, 4);
        std::memcpy(config.mgrmacaddr, mac, 6);
        std::memcpy(config.mgrsubnetmask, mask, 4);
        config.upgoption = 1;
        // This snapshot is taken after every override, so tests can prove with SameValues that a
        // refused Save or a Cancel left the configuration exactly as the dialog found it.
        before_ = config;

        root_ = dir_;
        // The dialog's temporary directory lives under temp. ExpectNoTestFilesLeft requires it to
        // be empty again after every Test Packages run.
        fs::create_directories(root_ / "temp");
        fs::create_directories(root_ / "usb");
        // The interpreter and the tools lie next to the test binary.
        environment.programDirectory =
            platform::Utf8ToUtf16(fs::read_symlink("/proc/self/exe").parent_path().string());
        environment.temporaryDirectory = platform::Utf8ToUtf16((root_ / "temp").string());
        // The drive hooks read these two paths instead of the system's. The sysfs tree below marks
        // sdb as removable with a partition sdb1, and the mounts line mounts sdb1 at root_/usb,
        // which the picker then offers as the drive.
        hooks.drives.mountsFile = (root_ / "mounts").string();
        hooks.drives.sysBlockDirectory = (root_ / "block").string();
        fs::create_directories(root_ / "block" / "sdb" / "sdb1");
        std::ofstream(root_ / "block" / "sdb" / "removable") << "1\n";
        std::ofstream(root_ / "mounts")
            << "/dev/sdb1 " << (root_ / "usb").string() << " vfat rw 0 0\n";
    }

    // Replacing the unique_ptr destroys any dialog from an earlier Open. A test can therefore
    // reopen on the same live configuration after a Save. extendedMode must be set before
    // construction because the dialog reads the environment when it is built.
    CConfigureDlg& Open(bool extended = false) {
        environment.extendedMode = extended;
        saved = true; // the dialog sets it to false as it opens
        dialog = std::make_unique<CConfigureDlg>(&saved, environment, TheConfig(), hooks);
        // EXPECT is used here instead of ASSERT because the helper returns a reference, and a
        // fatal assertion cannot appear in a function that returns a value.
        EXPECT_TRUE(dialog->Create());
        return *dialog;
    }

    // A control's text, UTF-8.
    std::string EditText(int id) const { return U8(dialog->ItemText(id)); }
    bool Shown(int id) const { return dialog->IsItemShown(id); }
    // Goes through simulated typing, so the control's length limit and character filter apply. A
    // read-only control refuses the text, which fails the assertion.
    void Type(int id, const std::string& text) {
        ASSERT_TRUE(ui::test::Type(*dialog, id, platform::Utf8ToUtf16(text))) << id;
    }
    // Sets the text directly, so it also works on read-only fields such as Kernel. The control's
    // length limit still applies: 14 characters become 10.
    void SetText(int id, const char16_t* text) { dialog->SetItemText(id, text); }
    // True only when all four buttons are enabled. Tests use it to show the buttons are usable
    // again after Test Packages returns, whether it passed, failed or was refused.
    bool ButtonsEnabled() const {
        for (int id : {kCfgTestPackagesId, kCfgSelectId, kCfgCancelId, kCfgSaveId}) {
            if (!dialog->IsItemEnabled(id)) {
                return false;
            }
        }
        return true;
    }
    // at() throws when fewer boxes were shown than expected. The test then fails instead of
    // reading past the recorded calls.
    std::string BoxText(size_t i) const { return U8(boxes.calls().at(i).text); }
    std::string BoxCaption(size_t i) const { return U8(boxes.calls().at(i).caption); }

    // A firmware package: a zip archive with the note as its comment, protected by the
    // note's own password unless `password` says otherwise.
    void MakePackage(const fs::path& path, const std::string& note,
                     const std::vector<std::string>& members, std::string password = {}) {
        // When no password is given, it is derived from the note's first line with
        // PackagePassword, the same rule the package reader is expected to use. Passing another
        // password makes decryption fail.
        if (password.empty()) {
            password = PackagePassword(note.substr(0, note.find('\n')));
        }
        const fs::path work = root_ / "work";
        fs::create_directories(work);
        // rm -f runs first because zip adds to an existing archive. A pkg.zip left over from an
        // earlier package would otherwise keep its old members.
        std::string command = "cd '" + work.string() + "' && rm -f pkg.zip";
        for (const std::string& member : members) {
            std::ofstream(work / member) << "image of " << member;
        }
        std::ofstream(work / "comment.txt") << note;
        // -P encrypts the members with the password. A second zip run with -z reads the archive
        // comment from standard input, so the note becomes the comment before the archive is moved
        // to its final path.
        command += " && zip -q -P " + password + " pkg.zip";
        for (const std::string& member : members) {
            command += " " + member;
        }
        command += " && zip -q -z pkg.zip < comment.txt && mv pkg.zip '" + path.string() + "'";
        // std::system returns nonzero if any step of the && chain fails. The command is printed so
        // the failing step can be found.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Test Packages with the USB method: the picker takes the fixture drive.
    void TestOverUsb() {
        // USB must be the method before the click so that Test Packages opens the picker.
        // WhenModal is registered first because the picker runs modally inside that click. The
        // queued Yes answers the long-test question that comes before any work.
        Click(*dialog, kCfgUsbRadioId);
        ui::test::WhenModal<CPickUSBDriveDlg>(
            [](CPickUSBDriveDlg& picker) { Click(picker, kUsbOkButtonId); });
        boxes.QueueAnswer(MessageBoxResult::Yes);
        Click(*dialog, kCfgTestPackagesId);
    }

    // Caption and text pairs in the order the boxes appeared. A test can compare the whole
    // sequence, including boxes it did not expect, in a single EXPECT_EQ.
    std::vector<std::pair<std::string, std::string>> Boxes() const {
        std::vector<std::pair<std::string, std::string>> result;
        for (const ui::MessageBoxCall& call : boxes.calls()) {
            result.emplace_back(U8(call.caption), U8(call.text));
        }
        return result;
    }

    void ExpectNoTestFilesLeft() { EXPECT_TRUE(fs::is_empty(root_ / "temp")); }

    // Records each message box call and hands out queued answers. Unanswered boxes still appear in
    // calls(), which is how error messages are checked.
    ui::ScriptedMessageBoxes boxes;
    ConfigValues before_{};
    fs::path root_;
    ConfigureEnvironment environment;
    ConfigureDlgHooks hooks;
    // The dialog receives a pointer to this flag. Open sets it to true first, so a later false
    // proves the dialog cleared it on opening.
    bool saved = true;
    std::unique_ptr<CConfigureDlg> dialog;
};

// Compares every byte, so a change to any field counts, even one that no test checks by name.
bool SameValues(const ConfigValues& a, const ConfigValues& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST_F(ConfigureDlgTest, OpeningWithTftpShowsTheStoredServerAndFiles) {
    Open();
    // Item 0 gives the dialog's caption.
    EXPECT_EQ(EditText(0), "Configuration");
    EXPECT_FALSE(saved);
    EXPECT_TRUE(dialog->IsItemChecked(kCfgTftpRadioId));
    EXPECT_EQ(EditText(kCfgTftpServerId), "tftp.lab");
    EXPECT_EQ(EditText(kCfgTftpFileId), "fw.bin");
    EXPECT_EQ(EditText(kCfgTftpBootloaderFileId), "bl.bin");
    // The stored URLs are not shown while TFTP is the method: only the current method's edits are
    // filled.
    EXPECT_EQ(EditText(kCfgUrlId), "");
    EXPECT_EQ(EditText(kCfgBootloaderUrlId), "");
    EXPECT_TRUE(Shown(kCfgTftpServerId) && Shown(kCfgTftpFileId));
    EXPECT_FALSE(Shown(kCfgUrlId) || Shown(kCfgBootloaderUrlId));
    EXPECT_EQ(EditText(kCfgTftpServerLabelId), "TFTP Server");
    EXPECT_EQ(EditText(kCfgTftpFileLabelId), "Files  FW");
    EXPECT_EQ(EditText(kCfgUrlLabelId), "");
    // Outside extended mode: no bootloader file, no Bootloader field.
    EXPECT_FALSE(Shown(kCfgTftpBootloaderFileId));
    EXPECT_FALSE(Shown(kCfgBootloaderId) || Shown(kCfgBootloaderLabelId));

    EXPECT_EQ(EditText(kCfgListSizeId), "20");
    EXPECT_EQ(EditText(kCfgKernelId), "1.2");
    // The file system version holds no value here and shows as "n/a".
    EXPECT_EQ(EditText(kCfgFileSystemId), "n/a");
    EXPECT_FALSE(ui::test::Type(*dialog, kCfgKernelId, u"9.9")); // read-only
    // The Kernel field keeps at most 10 units, and the TFTP file edit at most 127. Longer text is
    // cut at that limit, not refused.
    SetText(kCfgKernelId, u"12345678901234");
    EXPECT_EQ(EditText(kCfgKernelId).size(), 10u);
    SetText(kCfgKernelId, u"1.2");
    Type(kCfgTftpFileId, std::string(300, 'f'));
    EXPECT_EQ(EditText(kCfgTftpFileId).size(), 127u);
    SetText(kCfgTftpFileId, u"fw.bin");
    EXPECT_EQ(EditText(kCfgIpAddressId), "192.168.1.20");
    EXPECT_EQ(EditText(kCfgMacAddressId), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(EditText(kCfgSubnetMaskId), "255.255.255.0");
    EXPECT_EQ(EditText(kCfgRevisionId), "");
    // upgoption 1 from SetUp checks the "not equal" option. The test bit from upgmethod 0x81
    // checks Testing, and both Testing and Main App stay hidden outside extended mode.
    EXPECT_TRUE(dialog->IsItemChecked(kCfgOptionNotEqualId));
    EXPECT_TRUE(dialog->IsItemChecked(kCfgTestingId));
    EXPECT_FALSE(Shown(kCfgTestingId));
    EXPECT_FALSE(Shown(kCfgMainAppId));

    // The tool tip follows the edit's text, so text wider than the edit can still be read in full.
    Type(kCfgTftpServerId, "a.long.server.name");
    EXPECT_EQ(U8(dialog->ItemToolTip(kCfgTftpServerId)), "a.long.server.name");
}

TEST_F(ConfigureDlgTest, ExtendedModeShowsTheBootloaderFields) {
    // upgblrev is shown only in extended mode. Save reads it back from the field instead of
    // keeping the stored value.
    TheConfig().upgblrev = 7;
    Open(true);
    EXPECT_TRUE(Shown(kCfgBootloaderId) && Shown(kCfgBootloaderLabelId));
    EXPECT_EQ(EditText(kCfgBootloaderId), "7");
    EXPECT_TRUE(Shown(kCfgTftpBootloaderFileId));
    EXPECT_EQ(EditText(kCfgTftpBootloaderFileLabelId), "BL");
    Click(*dialog, kCfgHttpFtpRadioId);
    EXPECT_TRUE(Shown(kCfgBootloaderUrlId));
    EXPECT_EQ(EditText(kCfgBootloaderUrlLabelId), "BL Server URL");
    // With USB chosen, every server, file and URL edit is hidden, including both bootloader ones.
    Click(*dialog, kCfgUsbRadioId);
    for (int id : {kCfgTftpServerId, kCfgTftpFileId, kCfgTftpBootloaderFileId, kCfgUrlId,
                   kCfgBootloaderUrlId}) {
        EXPECT_FALSE(Shown(id)) << id;
    }
    Click(*dialog, kCfgSaveId);
    EXPECT_EQ(TheConfig().upgblrev, 7); // taken back from the field
}

TEST_F(ConfigureDlgTest, SwitchingMethodsKeepsTheTextsUntilSaveClearsTheOtherMethods) {
    Open();
    Click(*dialog, kCfgHttpFtpRadioId);
    EXPECT_EQ(dialog->method(), kConfigureHttpFtp);
    EXPECT_TRUE(Shown(kCfgUrlId));
    EXPECT_FALSE(Shown(kCfgTftpServerId));
    EXPECT_EQ(EditText(kCfgUrlLabelId), "FW Server URL");
    EXPECT_EQ(EditText(kCfgTftpServerLabelId), "");
    Type(kCfgUrlId, std::string(300, 'u'));
    // The URL edit keeps at most 255 units.
    EXPECT_EQ(EditText(kCfgUrlId).size(), 255u);
    Type(kCfgUrlId, "http://web/new.bin");
    EXPECT_EQ(U8(dialog->ItemToolTip(kCfgUrlId)), "http://web/new.bin");

    // Switching methods only hides and shows edits. Texts typed for one method are still there
    // after switching back, and nothing reaches the configuration until Save.
    Click(*dialog, kCfgTftpRadioId);
    EXPECT_EQ(EditText(kCfgTftpServerId), "tftp.lab");
    EXPECT_EQ(EditText(kCfgTftpFileId), "fw.bin");
    Click(*dialog, kCfgHttpFtpRadioId);
    EXPECT_EQ(EditText(kCfgUrlId), "http://web/new.bin");
    EXPECT_EQ(Text(TheConfig().upgradetftp), u"tftp.lab"); // nothing changes before Save

    Click(*dialog, kCfgSaveId);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(dialog->IsVisible());
    const ConfigValues& config = TheConfig();
    // The low part becomes HTTP/FTP while the 0x80 test bit from SetUp is kept.
    EXPECT_EQ(config.upgmethod, 0x82);
    EXPECT_EQ(Text(config.upgradeurl), u"http://web/new.bin");
    EXPECT_EQ(Text(config.upgradeblurl), u""); // its edit was never filled for HTTP/FTP
    EXPECT_EQ(Text(config.upgradetftp), u"");
    EXPECT_EQ(Text(config.upgradefile), u"");
    EXPECT_EQ(Text(config.upgradeblfile), u"");
    // On Save the dialog also clears the hidden TFTP edits, matching the cleared fields in the
    // configuration.
    EXPECT_EQ(EditText(kCfgTftpServerId), "");
    EXPECT_EQ(EditText(kCfgTftpFileId), "");

    // And back: TFTP keeps its own fields and drops the URLs typed meanwhile.
    Open();
    Click(*dialog, kCfgHttpFtpRadioId);
    Type(kCfgUrlId, "http://web/other.bin");
    Click(*dialog, kCfgTftpRadioId);
    Type(kCfgTftpServerId, "10.0.0.9");
    Click(*dialog, kCfgSaveId);
    EXPECT_EQ(Text(config.upgradetftp), u"10.0.0.9");
    EXPECT_EQ(config.upgmethod, 0x81);
    EXPECT_EQ(Text(config.upgradeurl), u"");
}

// Each case starts from defaults with the TFTP method and no test bit. The case also types a
// server, so an accepted Save can be told apart from a refused one by upgradetftp.
TEST_F(ConfigureDlgTest, MaximumListSizeIsCheckedBeforeAnythingChanges) {
    struct Case {
        std::string typed;
        std::string message; // empty: Save closes the dialog
        uint16_t stored;
    };
    // For example, "10" is below 20, so the range message appears and maxlistsize keeps its
    // default of 20. An empty field gets its own message, and "35" is stored as typed.
    const Case cases[] = {
        {"10", "Enter an integer between 20 and 1000.", 20},
        {"800", "", 500},
        {"1500", "Enter an integer between 20 and 1000.", 20},
        {"", "Enter an integer.", 20},
        {"35", "", 35},
    };
    for (const Case& c : cases) {
        SetConfigDefaults();
        TheConfig().upgmethod = 1;
        const ConfigValues before = TheConfig();
        // Calls from earlier cases are cleared so the count of one box applies to this case alone.
        boxes.ClearCalls();
        Open();
        Type(kCfgListSizeId, c.typed);
        Type(kCfgTftpServerId, "changed.server");
        Click(*dialog, kCfgSaveId);
        EXPECT_EQ(TheConfig().maxlistsize, c.stored) << c.typed;
        if (c.message.empty()) {
            EXPECT_TRUE(boxes.calls().empty());
            EXPECT_FALSE(dialog->IsVisible());
            EXPECT_TRUE(saved);
            EXPECT_EQ(Text(TheConfig().upgradetftp), u"changed.server");
        } else {
            ASSERT_EQ(boxes.calls().size(), 1u) << c.typed;
            EXPECT_EQ(BoxText(0), c.message);
            EXPECT_TRUE(dialog->IsVisible());
            EXPECT_FALSE(saved);
            // A refused value puts the focus back in the list size field, and the whole
            // configuration stays unchanged, including the server typed in the same session.
            EXPECT_EQ(dialog->FocusedItem(), kCfgListSizeId);
            EXPECT_TRUE(SameValues(TheConfig(), before)); // nothing at all changed
        }
    }
    // Reopening shows the value left by the final case. Typing mixed characters keeps the field at
    // "35".
    Open();
    EXPECT_EQ(EditText(kCfgListSizeId), "35"); // as the last Save left it
    Type(kCfgListSizeId, "3x-5");              // digits only
    EXPECT_EQ(EditText(kCfgListSizeId), "35");
}

// Without a test, Save keeps only the major and minor parts shown in each version field. Kernel
// {1, 2, 3} becomes {1, 2, 0}, patch {4, 210, 0} stays as it is, and an unset file system version
// stays zero.
TEST_F(ConfigureDlgTest, SaveWithoutATestKeepsTheFirstTwoVersionParts) {
    const uint8_t patch[3] = {4, 210, 0};
    std::memcpy(TheConfig().upgpatchversion, patch, 3);
    Open();
    EXPECT_EQ(EditText(kCfgPatchId), "4.210");
    Click(*dialog, kCfgSaveId);
    EXPECT_EQ(Bytes(TheConfig().upgkernversion, 3), (std::vector<uint8_t>{1, 2, 0}));
    EXPECT_EQ(Bytes(TheConfig().upgfsysversion, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(Bytes(TheConfig().upgpatchversion, 3), (std::vector<uint8_t>{4, 210, 0}));
    EXPECT_EQ(TheConfig().upgoption, 1);
}

// The hook returns the IP, MAC and mask as texts. If any of the three is empty, the dialog shows
// none of them.
TEST_F(ConfigureDlgTest, SelectShowsTheChosenInterfaceAndSaveStoresIt) {
    std::u16string next[3] = {u"10.1.2.3", u"00:90:4B:F1:02:E3", u""};
    hooks.selectInterface = [&](ui::Dialog*, std::u16string& ip, std::u16string& mac,
                                std::u16string& mask) {
        ip = next[0];
        mac = next[1];
        mask = next[2];
    };
    Open();
    Click(*dialog, kCfgSelectId); // one text empty: nothing shown
    EXPECT_EQ(EditText(kCfgIpAddressId), "192.168.1.20");
    next[2] = u"255.0.0.0";
    Click(*dialog, kCfgSelectId);
    EXPECT_EQ(EditText(kCfgIpAddressId), "10.1.2.3");
    EXPECT_EQ(EditText(kCfgMacAddressId), "00:90:4B:F1:02:E3");
    EXPECT_EQ(Bytes(TheConfig().mgripaddr, 4), Bytes(before_.mgripaddr, 4)); // not yet
    // Only Save turns the shown texts into bytes. The dotted IP gives four bytes and the
    // colon-separated hex MAC gives six.
    Click(*dialog, kCfgSaveId);
    EXPECT_EQ(Bytes(TheConfig().mgripaddr, 4), (std::vector<uint8_t>{10, 1, 2, 3}));
    EXPECT_EQ(Bytes(TheConfig().mgrmacaddr, 6),
              (std::vector<uint8_t>{0x00, 0x90, 0x4B, 0xF1, 0x02, 0xE3}));
    EXPECT_EQ(Bytes(TheConfig().mgrsubnetmask, 4), (std::vector<uint8_t>{255, 0, 0, 0}));
}

// The help box's caption names the method selected at the moment of the click and uses the
// information icon.
TEST_F(ConfigureDlgTest, HelpExplainsTheCurrentMethod) {
    Open();
    Click(*dialog, kCfgHelpId);
    Click(*dialog, kCfgUsbRadioId);
    Click(*dialog, kCfgHelpId);
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(BoxCaption(0), "TFTP Method");
    EXPECT_EQ(boxes.calls()[0].style, ui::kMbIconInformation);
    EXPECT_EQ(BoxCaption(1), "USB Method");
}

TEST_F(ConfigureDlgTest, NoToTheTestQuestionLeavesTheFieldsEmptyAndTheButtonsEnabled) {
    // Method 2 without the test bit. The dialog then opens on HTTP/FTP, and the URL stored in
    // SetUp lets the checks pass up to the question.
    TheConfig().upgmethod = 2; // HTTP/FTP with a URL
    Open();
    boxes.QueueAnswer(MessageBoxResult::No);
    Click(*dialog, kCfgTestPackagesId);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(BoxCaption(0), "Test Package");
    EXPECT_EQ(BoxText(0), "The test may take more than 30 seconds, do you want to continue?");
    // Only the low four bits of the style are compared, so any other bits set alongside Yes/No do
    // not affect the check.
    EXPECT_EQ(boxes.calls()[0].style & 0x0F, ui::kMbYesNo);
    // After a No, the version and revision fields are blank instead of "n/a". Nothing was written
    // to the temporary directory.
    for (int id : {kCfgKernelId, kCfgFileSystemId, kCfgPatchId, kCfgBootloaderId}) {
        EXPECT_EQ(EditText(id), "") << id;
    }
    EXPECT_EQ(EditText(kCfgRevisionId), "");
    EXPECT_TRUE(ButtonsEnabled());
    ExpectNoTestFilesLeft();
}

TEST_F(ConfigureDlgTest, TestPackagesRefusesWhatCannotBeTested) {
    // noTools is empty, and zipDirectory holds a directory named unzip.exe, which is not accepted
    // as the tool. zipOnly has an unzip.exe file but neither TFTP.EXE nor wget.exe, so the
    // method's own tool is missing.
    const fs::path noTools = root_ / "no-tools";
    const fs::path zipOnly = root_ / "zip-only";
    const fs::path zipDirectory = root_ / "zip-directory";
    fs::create_directories(noTools);
    fs::create_directories(zipOnly);
    fs::create_directories(zipDirectory / "unzip.exe");
    std::ofstream(zipOnly / "unzip.exe") << "#!/bin/sh\n";
    struct Case {
        int method;
        fs::path tools; // empty: the real ones
        std::string server, file, url;
        bool cancelPicker;
        std::string message;
    };
    // The order of the cases reflects the order of the checks: unzip.exe first, then the method's
    // tool, then the method's server, file, URL or drive, and last an unknown method value such as
    // 5.
    const Case cases[] = {
        {kConfigureTftp, noTools, "s", "f", "", false, "Cannot find 'unzip.exe'"},
        {kConfigureTftp, zipDirectory, "s", "f", "", false, "Cannot find 'unzip.exe'"},
        {kConfigureTftp, zipOnly, "s", "f", "", false, "Cannot find 'TFTP.EXE'"},
        {kConfigureHttpFtp, zipOnly, "", "", "http://x/", false, "Cannot find 'wget.exe'"},
        {kConfigureTftp, {}, "", "f", "", false, "No server or filename!"},
        // The bootloader file counts only in extended mode.
        {kConfigureTftp, {}, "s", "", "", false, "No server or filename!"},
        {kConfigureHttpFtp, {}, "", "", "", false, "No URL (http/ftp)!"},
        {kConfigureUsb, {}, "", "", "", true, "No USB drive selected!"},
        {5, {}, "", "", "", false, "Unknown method!"},
    };
    // The real tool directory is kept aside because each case overwrites programDirectory with its
    // own.
    const std::u16string realTools = environment.programDirectory;
    for (const Case& c : cases) {
        SetConfigDefaults();
        TheConfig().upgmethod = static_cast<uint8_t>(c.method);
        // Both bootloader values are set in every case, to show that outside extended mode they do
        // not make up for a missing server, file or URL.
        Put(TheConfig().upgradeblfile, u"bl.bin");
        Put(TheConfig().upgradeblurl, u"http://x/bl.bin");
        environment.programDirectory =
            c.tools.empty() ? realTools : platform::Utf8ToUtf16(c.tools.string());
        boxes.ClearCalls();
        Open();
        if (c.method == kConfigureTftp) {
            Type(kCfgTftpServerId, c.server);
            Type(kCfgTftpFileId, c.file);
        } else if (c.method == kConfigureHttpFtp) {
            Type(kCfgUrlId, c.url);
        }
        if (c.cancelPicker) {
            ui::test::WhenModal<CPickUSBDriveDlg>(
                [](CPickUSBDriveDlg& picker) { Click(picker, kUsbCancelButtonId); });
        }
        Click(*dialog, kCfgTestPackagesId);
        // Exactly one box means the long-test question was never asked: each refusal happens
        // before it. Kernel still reading "n/a" confirms that no field was touched.
        ASSERT_EQ(boxes.calls().size(), 1u) << c.message;
        EXPECT_EQ(BoxText(0), c.message);
        EXPECT_EQ(BoxCaption(0), "Test Package(s)");
        EXPECT_EQ(boxes.calls()[0].style, ui::kMbIconError);
        EXPECT_TRUE(ButtonsEnabled());
        EXPECT_EQ(EditText(kCfgKernelId), "n/a"); // fields untouched before the question
    }
}

TEST_F(ConfigureDlgTest, TestPackagesOverUsbShowsTheRevisionsAndSaveStoresThem) {
    // The package sits at the root of the fixture drive, and its note's first line also yields its
    // password.
    MakePackage(root_ / "usb" / "tevpack-test.bin", "tevpack-abcdefghijkl1234.bin\n",
                {"tevkernel.bin", "tevfs.bin", "tevpatch.bin"});
    TheConfig().upgblrev = 5;
    Open();
    TestOverUsb();
    EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{
                           {"Test Package",
                            "The test may take more than 30 seconds, do you want to continue?"},
                           {"Test Firmware/Bootloader", "Tested Successfully."}}));
    // The picker reports the mount point with a trailing separator.
    EXPECT_EQ(dialog->usbDriveRoot(), platform::Utf8ToUtf16((root_ / "usb").string() + "/"));
    EXPECT_EQ(EditText(kCfgKernelId), "4.210");
    EXPECT_EQ(EditText(kCfgFileSystemId), "4.210");
    EXPECT_EQ(EditText(kCfgPatchId), "4.210");
    // The revision field shows the last four characters before ".bin" in the note's package name.
    EXPECT_EQ(EditText(kCfgRevisionId), "1234");
    EXPECT_EQ(EditText(kCfgBootloaderId), ""); // no bootloader test outside extended mode
    EXPECT_FALSE(PackageIsV3);
    EXPECT_TRUE(ButtonsEnabled());
    ExpectNoTestFilesLeft();

    // Save stores the tested versions. Switching to USB keeps the 0x80 bit and clears the TFTP
    // texts, as any method change does.
    Click(*dialog, kCfgSaveId);
    EXPECT_EQ(Bytes(TheConfig().upgkernversion, 3), (std::vector<uint8_t>{4, 210, 0}));
    EXPECT_EQ(Bytes(TheConfig().upgfsysversion, 3), (std::vector<uint8_t>{4, 210, 0}));
    EXPECT_EQ(TheConfig().upgmethod, 0x80);
    EXPECT_EQ(Text(TheConfig().upgradetftp), u"");
    EXPECT_EQ(Text(TheConfig().upgradefile), u"");
}

TEST_F(ConfigureDlgTest, ExtendedModeAlsoTestsTheBootloaderPackage) {
    // This package has no tevpatch.bin member, which is why Patch shows "n/a" below while Kernel
    // passes.
    MakePackage(root_ / "usb" / "tevpack-test.bin", "tevpack-abcdefghijkl1234.bin\n",
                {"tevkernel.bin", "tevfs.bin"});
    Open(true);
    TestOverUsb();
    // The drive holds no bootloader package, so that test fails after the firmware one.
    const auto shown = Boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].first, "Error");
    EXPECT_EQ(shown[1].second.rfind("Failed to get package! ", 0), 0u) << shown[1].second;
    EXPECT_EQ(shown[2],
              std::make_pair(std::string("Test Bootloader Package"), std::string("Test Failed!")));
    EXPECT_EQ(boxes.calls()[2].style, ui::kMbIconError);
    EXPECT_EQ(EditText(kCfgKernelId), "4.210");
    EXPECT_EQ(EditText(kCfgPatchId), "n/a");
    EXPECT_EQ(EditText(kCfgBootloaderId), "n/a");
    ExpectNoTestFilesLeft();
}

// The archive is encrypted with a password other than the note's, so decryption fails. All three
// version fields stay "n/a", and Save stores them as zeros.
TEST_F(ConfigureDlgTest, AFailedTestLeavesNotApplicableAndSaveStoresZeroVersions) {
    MakePackage(root_ / "usb" / "tevpack-test.bin", "tevpack-abcdefghijkl1234.bin\n",
                {"tevkernel.bin", "tevfs.bin", "tevpatch.bin"}, "notitspassword");
    Open();
    TestOverUsb();
    const auto shown = Boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].first, "Error");
    EXPECT_EQ(shown[1].second.rfind("Failed to decrypt the package! ", 0), 0u) << shown[1].second;
    EXPECT_EQ(shown[2],
              std::make_pair(std::string("Test Firmware Package"), std::string("Test Failed!")));
    for (int id : {kCfgKernelId, kCfgFileSystemId, kCfgPatchId}) {
        EXPECT_EQ(EditText(id), "n/a") << id;
    }
    ExpectNoTestFilesLeft();
    Click(*dialog, kCfgSaveId);
    EXPECT_EQ(Bytes(TheConfig().upgkernversion, 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(ConfigureDlgTest, ConfigureCommandSavesTheNineteenItemsAfterSave) {
    // RunConfigureCommand shows the dialog modally, so the edits and the Save click must be
    // registered before the call.
    ui::test::WhenModal<CConfigureDlg>([](CConfigureDlg& shown) {
        EXPECT_TRUE(ui::test::Type(shown, kCfgListSizeId, u"300"));
        Click(shown, kCfgSaveId);
    });
    EXPECT_TRUE(RunConfigureCommand(nullptr, environment));
    const ConfigValues written = TheConfig();
    EXPECT_EQ(written.maxlistsize, 300);

    // Reload from the store alone: exactly the nineteen edited items are there.
    SetConfigDefaults();
    for (ConfigKind kind = 1; kind <= kConfigKindCount; ++kind) {
        const bool neverWritten = kind <= kCfgMgrBroadLPort || kind == kCfgMgrEncrypt ||
                                  kind == kCfgOptions || kind == kCfgFilters;
        EXPECT_EQ(LoadConfigItem(kind) != 0, !neverWritten) << kind;
    }
    EXPECT_TRUE(SameValues(TheConfig(), written));
}

// Stored texts longer than 120 characters open whole and are saved whole.
TEST_F(ConfigureDlgTest, LongStoredTextsAreNeitherCutNorLost) {
    // 127 and 11 + 244 = 255 units are the largest texts the file and URL edits take whole.
    // Extended mode shows the bootloader edits, so their values also go through the dialog and
    // come back unchanged.
    const std::u16string file(127, u'f');
    const std::u16string url = u"http://web/" + std::u16string(244, u'u');
    Put(TheConfig().upgradefile, file.c_str());
    Put(TheConfig().upgradeblfile, file.c_str());
    Open(true);
    EXPECT_EQ(EditText(kCfgTftpFileId).size(), 127u);
    Click(*dialog, kCfgSaveId);
    EXPECT_EQ(std::u16string(TheConfig().upgradefile), file);
    EXPECT_EQ(std::u16string(TheConfig().upgradeblfile), file);

    TheConfig().upgmethod = 2; // HTTP/FTP
    Put(TheConfig().upgradeurl, url.c_str());
    Put(TheConfig().upgradeblurl, url.c_str());
    Open(true);
    EXPECT_EQ(EditText(kCfgUrlId).size(), 255u);
    Click(*dialog, kCfgSaveId);
    EXPECT_EQ(std::u16string(TheConfig().upgradeurl), url);
    EXPECT_EQ(std::u16string(TheConfig().upgradeblurl), url);
}

// Serving the package: the fields follow the check box, Browse fills the file, and Save
// refuses a missing file or a bad port before it changes anything.
TEST_F(ConfigureDlgTest, ServeThePackageFromThisStation) {
    std::u16string offered;
    // The hook receives the current text of the file edit, which is empty here, and its returned
    // path fills that edit.
    hooks.choosePackage = [&](ui::Dialog*, const std::u16string& current) {
        offered = current;
        return std::u16string(u"/srv/tevpack-3.19.0.bin");
    };
    Open();
    EXPECT_FALSE(dialog->IsItemChecked(kCfgServeId));
    EXPECT_EQ(EditText(kCfgServePortId), "8080");
    EXPECT_FALSE(dialog->IsItemEnabled(kCfgServeFileId));
    EXPECT_FALSE(dialog->IsItemEnabled(kCfgServeBrowseId));

    Click(*dialog, kCfgServeId);
    ASSERT_TRUE(dialog->IsItemChecked(kCfgServeId));
    EXPECT_TRUE(dialog->IsItemEnabled(kCfgServeFileId));
    // Checking Serve without choosing a file makes Save refuse with a message. The dialog stays
    // open.
    Click(*dialog, kCfgSaveId);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(BoxText(0), "Choose the package file to serve.");

    Click(*dialog, kCfgServeBrowseId);
    EXPECT_EQ(offered, u"");
    EXPECT_EQ(EditText(kCfgServeFileId), "/srv/tevpack-3.19.0.bin");
    // 70000 is above 65535, so Save refuses, and the configuration stays equal to the SetUp
    // snapshot even though a file was chosen.
    SetText(kCfgServePortId, u"70000");
    Click(*dialog, kCfgSaveId);
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(BoxText(1), "Enter an integer between 1 and 65535.");
    EXPECT_TRUE(SameValues(TheConfig(), before_));

    SetText(kCfgServePortId, u"8090");
    Click(*dialog, kCfgSaveId);
    EXPECT_TRUE(saved);
    EXPECT_EQ(TheConfig().servepackage, 1);
    EXPECT_EQ(std::u16string(TheConfig().servefile), u"/srv/tevpack-3.19.0.bin");
    EXPECT_EQ(TheConfig().serveport, 8090);
    // The method's own fields stay as they were: serving adds to them.
    EXPECT_EQ(std::u16string(TheConfig().upgradetftp), u"tftp.lab");
}

// How the passes work through the units: shown from the settings, checked on Save (the
// refused field gets the focus), saved when good.
TEST_F(ConfigureDlgTest, UnitsAtATimeAndRetries) {
    Open();
    EXPECT_EQ(EditText(kCfgUnitsAtATimeId), "1");
    EXPECT_EQ(EditText(kCfgRetriesId), "0");
    SetText(kCfgUnitsAtATimeId, u"65");
    Click(*dialog, kCfgSaveId);
    ASSERT_EQ(boxes.calls().size(), 1u);
    // A units value above 64 is refused, and the focus moves to the refused field.
    EXPECT_EQ(BoxText(0), "Enter an integer between 1 and 64.");
    EXPECT_EQ(dialog->FocusedItem(), kCfgUnitsAtATimeId);
    SetText(kCfgUnitsAtATimeId, u"16");
    // Units 16 is valid, but retries 11 is out of range. Save refuses and stores neither value, so
    // no field is saved on its own.
    SetText(kCfgRetriesId, u"11");
    Click(*dialog, kCfgSaveId);
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(BoxText(1), "Enter an integer between 0 and 10.");
    EXPECT_TRUE(SameValues(TheConfig(), before_));

    SetText(kCfgRetriesId, u"2");
    Click(*dialog, kCfgSaveId);
    EXPECT_TRUE(saved);
    EXPECT_EQ(TheConfig().parallelsessions, 16);
    EXPECT_EQ(TheConfig().retries, 2);
}

TEST_F(ConfigureDlgTest, CancelAfterAFailedSaveWritesNothing) {
    ui::test::WhenModal<CConfigureDlg>([](CConfigureDlg& shown) {
        EXPECT_TRUE(ui::test::Type(shown, kCfgListSizeId, u"10"));
        EXPECT_TRUE(ui::test::Type(shown, kCfgTftpServerId, u"other.server"));
        Click(shown, kCfgSaveId); // refused: the range message
        Click(shown, kCfgCancelId);
    });
    // The command returns false on Cancel. The one box is the range message from the refused Save.
    EXPECT_FALSE(RunConfigureCommand(nullptr, environment));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(BoxText(0), "Enter an integer between 20 and 1000.");
    EXPECT_TRUE(SameValues(TheConfig(), before_));
    // No kind at all reaches the store: LoadConfigItem returns 0 for each one.
    for (ConfigKind kind = 1; kind <= kConfigKindCount; ++kind) {
        EXPECT_EQ(LoadConfigItem(kind), 0) << kind;
    }
}
