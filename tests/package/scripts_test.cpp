/*
 * These tests build the command scripts a unit fetch and a package check run. MakePackageFiles
 * derives each data-file and script name from a temporary folder, a tool folder and a numeric id.
 * GetpackScriptLines puts a fixed head, one method's fetch lines and a fixed tail together, and
 * ChkpackScriptLines writes the password test. CheckGetpackTexts vetoes inputs before any line is
 * written, and WriteScriptFile stores the lines with CR LF. On Windows the tests go on in that
 * order, check, write, then RunScriptHidden, and look at what the script left in the folder.
 */
#include "package/run_script.h"
#include "package/scripts.h"
#include "platform/utf8.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The temporary folder appears in the mkdir and cd lines of every expected script, quoted both
// times.
const std::u16string kTemp = u"/tmp/T";

// Every method's fields are filled, so one set of inputs serves every method and kind. Only method
// varies, and each script line may use just the fields of the chosen method and of firmware or
// bootloader.
FetchInputs Inputs(int method) {
    FetchInputs inputs;
    inputs.method = method;
    inputs.usbRoot = u"/media/usb0/";
    inputs.tftpServer = u"10.0.0.5";
    inputs.tftpFile = u"fw/tevpack-9.bin";
    inputs.tftpBootloaderFile = u"bl/tevblpack-9.bin";
    inputs.url = u"http://host/tevpack-9.bin";
    inputs.bootloaderUrl = u"ftp://user:pw@host/tevblpack-9.bin";
    return inputs;
}

// The id 0x1A2B appears as "1A2B" in every name. The tools sit under /opt/rav.
const PackageFiles kFiles = MakePackageFiles(kTemp, u"/opt/rav", 0x1A2B);

// Lines 1 to 5 of the getpack table.
const Lines kHead = {
    "rem make sure in TEMP dir",
    "mkdir \"/tmp/T\"",
    "cd /d \"/tmp/T\"",
    "rem clean files",
    "del /q /s /f tevpack1A2B.dat tevnote1A2B.dat tevlist1A2B.dat teverr1A2B.dat",
};

// Lines 15 to 36.
const Lines kTail = {
    "if not exist tevpack1A2B.dat goto failed_getpack",
    "rem try to remove read-only flag",
    "attrib -R tevpack1A2B.dat",
    "rem get zipnote",
    "\"/opt/rav/unzip.exe\" -zq tevpack1A2B.dat > tevnote1A2B.dat",
    "if not %errorlevel% == 0 goto failed_getinfo",
    "rem get list of files in zip",
    "\"/opt/rav/unzip.exe\" -Z1 tevpack1A2B.dat > tevlist1A2B.dat",
    "if not %errorlevel% == 0 goto failed_getlist",
    "rem seems OK, let Ravelin handle info/list...",
    "goto alldone",
    "",
    ":failed_getpack",
    "echo Failed to get package! > teverr1A2B.dat",
    "goto alldone",
    "",
    ":failed_getinfo",
    "echo Failed to get note of package! > teverr1A2B.dat",
    "goto alldone",
    "",
    ":failed_getlist",
    "echo Failed to get list of files in package! > teverr1A2B.dat",
    "goto alldone",
    "",
    ":alldone",
    "echo.",
};

// The expected getpack script is kHead, then the method's lines, then kTail. It is marked
// maybe_unused because on Windows every test that calls it is compiled out.
[[maybe_unused]] Lines Joined(const Lines& middle) {
    Lines all = kHead;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), kTail.begin(), kTail.end());
    return all;
}

#ifndef _WIN32 // the lines and names of this platform
// The data files are bare names, reached through the script's cd into the temporary folder. The
// scripts and tools are full paths.
TEST(PackageFiles, NamesCarryTheThreadIdInUpperCaseHex) {
    EXPECT_EQ(kFiles.packageCopy, u"tevpack1A2B.dat");
    EXPECT_EQ(kFiles.noteFile, u"tevnote1A2B.dat");
    EXPECT_EQ(kFiles.fileList, u"tevlist1A2B.dat");
    EXPECT_EQ(kFiles.errorFile, u"teverr1A2B.dat");
    EXPECT_EQ(kFiles.getpackScript, u"/tmp/T/tevget1A2B.cmd");
    EXPECT_EQ(kFiles.chkpackScript, u"/tmp/T/tevchk1A2B.cmd");
    EXPECT_EQ(kFiles.zipTool, u"/opt/rav/unzip.exe");
    EXPECT_EQ(kFiles.downloadTool, u"/opt/rav/wget.exe");
    EXPECT_EQ(kFiles.tftpClient, u"/opt/rav/TFTP.exe");
}
#endif

#ifndef _WIN32 // the lines and names of this platform
// Each fetch line is followed by the same errorlevel test, so a failed copy, TFTP GET or wget
// jumps to failed_getpack. The bootloader USB copy uses a wildcard with /b and no for loop. The
// TFTP and URL lines pick the bootloader file or URL from the same inputs.
TEST(GetpackScript, EachMethodAndKindLineByLine) {
    const std::string fetchCheck = "if not %errorlevel% == 0 goto failed_getpack";
    EXPECT_EQ(GetpackScriptLines(kTemp, kFiles, Inputs(kMethodUsb), false),
              Joined({"rem USB method",
                      "for /f \"tokens=*\" %%F in ('dir /media/usb0/tevpack*-*.bin /B /O:-D') DO "
                      "set PACKFILE_BIN=/media/usb0/%%F",
                      "copy \"%PACKFILE_BIN%\" tevpack1A2B.dat", fetchCheck}));
    EXPECT_EQ(GetpackScriptLines(kTemp, kFiles, Inputs(kMethodUsb), true),
              Joined({"rem USB method", "copy /b /media/usb0/tevblpack-*.bin tevpack1A2B.dat",
                      fetchCheck}));
    EXPECT_EQ(GetpackScriptLines(kTemp, kFiles, Inputs(kMethodTftp), false),
              Joined({"rem TFTP method",
                      "\"/opt/rav/TFTP.exe\" -i 10.0.0.5 GET \"fw/tevpack-9.bin\" tevpack1A2B.dat",
                      fetchCheck}));
    EXPECT_EQ(
        GetpackScriptLines(kTemp, kFiles, Inputs(kMethodTftp), true),
        Joined({"rem TFTP method",
                "\"/opt/rav/TFTP.exe\" -i 10.0.0.5 GET \"bl/tevblpack-9.bin\" tevpack1A2B.dat",
                fetchCheck}));
    EXPECT_EQ(
        GetpackScriptLines(kTemp, kFiles, Inputs(kMethodHttpFtp), false),
        Joined({"rem URL method",
                "\"/opt/rav/wget.exe\" -O tevpack1A2B.dat http://host/tevpack-9.bin", fetchCheck}));
    EXPECT_EQ(GetpackScriptLines(kTemp, kFiles, Inputs(kMethodHttpFtp), true),
              Joined({"rem URL method",
                      "\"/opt/rav/wget.exe\" -O tevpack1A2B.dat "
                      "ftp://user:pw@host/tevblpack-9.bin",
                      fetchCheck}));
    // An unknown method fetches nothing, so the existence test fails it.
    EXPECT_EQ(GetpackScriptLines(kTemp, kFiles, Inputs(7), false), Joined({}));
}
#endif

#ifndef _WIN32 // the lines and names of this platform
// The check needs decryption to succeed with the given password and fail with "badpass". A package
// that also opens with the wrong password is reported as corrupt. The password string is written
// verbatim after "set PW=".
TEST(ChkpackScript, LineByLine) {
    const Lines expected = {
        "rem make sure in TEMP dir",
        "mkdir \"/tmp/T\"",
        "cd /d \"/tmp/T\"",
        "rem clean files",
        "del /q /s /f teverr1A2B.dat",
        "rem make sure password is passed as %1",
        "if not exist tevpack1A2B.dat goto failed_readpack",
        "rem check with correct pw",
        "set PW=651040c4529a5e88",
        "\"/opt/rav/unzip.exe\" -P %PW% -tq tevpack1A2B.dat",
        "if not %errorlevel% == 0 goto failed_decrypt",
        "rem check with wrong pw",
        "\"/opt/rav/unzip.exe\" -P badpass -tq tevpack1A2B.dat",
        "if %errorlevel% == 0 goto failed_decrypt1",
        "rem passed test",
        "goto alldone",
        "",
        ":failed_readpack",
        "echo Failed to read package! > teverr1A2B.dat",
        "goto alldone",
        "",
        ":failed_decrypt",
        "echo Failed to decrypt the package! > teverr1A2B.dat",
        "goto alldone",
        "",
        ":failed_decrypt1",
        "echo package is corrupt! > teverr1A2B.dat",
        "goto alldone",
        "",
        ":alldone",
        "echo.",
    };
    EXPECT_EQ(ChkpackScriptLines(kTemp, kFiles, "651040c4529a5e88"), expected);
}
#endif

// The temporary folder is removed when scopedFolder goes out of scope.
TEST(ScriptFile, LinesEndInCrLfAndAFileAlreadyThereIsNeverUsed) {
    const test_support::ScopedTempDir scopedFolder("ravelin-script");
    const std::filesystem::path& folder = scopedFolder.path();
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path path = folder / "tevget1.cmd";
    const std::u16string widePath = platform::Utf8ToUtf16(path.string());
    ASSERT_TRUE(WriteScriptFile(widePath, {"goto alldone", "", ":alldone", "echo."}));
    // A second write of the same name, as a hostile file left there would be met, fails.
    EXPECT_FALSE(WriteScriptFile(widePath, {"echo other"}));
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    char chunk[256];
    // The last read comes up short and fails, yet gcount still holds its bytes, so the condition
    // appends that remainder before stopping.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(file.gcount()));
    }
    file.close();
    // Every line ends in CR LF, including the empty one and the last.
    EXPECT_EQ(bytes, "goto alldone\r\n\r\n:alldone\r\necho.\r\n");
    EXPECT_FALSE(WriteScriptFile(u"/nonexistent-dir/x.cmd", {"echo."}));
}

// The three valid sets, one for each method and kind, pass with an empty message. Each bad text is
// then placed in one field at a time.
TEST(GetpackTexts, TextsThatCouldLeaveTheirArgumentAreRefused) {
    EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, Inputs(kMethodTftp), false), u"");
    EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, Inputs(kMethodHttpFtp), true), u"");
    EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, Inputs(kMethodUsb), false), u"");
    const std::u16string bad[] = {u"a\"b", u"a&b",  u"a|b",  u"a<b", u"a>b",
                                  u"a^b",  u"a\nb", u"a\rb", u"a\tb"};
    for (const std::u16string& text : bad) {
        FetchInputs tftp = Inputs(kMethodTftp);
        tftp.tftpServer = text;
        // Only the first 19 characters are compared, enough to tell the TFTP server's message from
        // the others.
        EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, tftp, false).substr(0, 19),
                  u"The TFTP server con");
        tftp = Inputs(kMethodTftp);
        tftp.tftpFile = text;
        EXPECT_NE(CheckGetpackTexts(kTemp, kFiles, tftp, false), u"");
        // The bootloader test does not use the firmware file name.
        EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, tftp, true), u"");
        FetchInputs url = Inputs(kMethodHttpFtp);
        url.bootloaderUrl = text;
        EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, url, true),
                  u"The bootloader URL contains a character that cannot be passed to a script "
                  u"(a blank, \" & | < > ^ or a line break)!");
        FetchInputs usb = Inputs(kMethodUsb);
        usb.usbRoot = u"/media/" + text + u"/";
        EXPECT_NE(CheckGetpackTexts(kTemp, kFiles, usb, false), u"");
        // The temporary folder is checked too, whatever the method.
        EXPECT_NE(CheckGetpackTexts(u"/tmp/" + text, kFiles, Inputs(kMethodTftp), false), u"");
    }
    // The drive root goes into the script unquoted, and a for line's %%F follows it.
    FetchInputs usb = Inputs(kMethodUsb);
    // The USB root also refuses % and the blank, characters the other fields' messages do not
    // list. "/media/a%PATH%b/" would otherwise be expanded as a variable.
    for (const char16_t* root : {u"/media/my stick/", u"/media/a%PATH%b/"}) {
        usb.usbRoot = root;
        EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, usb, false),
                  u"The USB drive root contains a character that cannot be passed to a script "
                  u"(a blank, \" & | < > ^ % or a line break)!");
    }
}

// A blank would end an unquoted argument and start another (wget.exe's -O, say): the TFTP
// server and the URL refuse it and say so. A quoted file name may hold one.
TEST(GetpackTexts, BlanksAreRefusedWhereTheTextStandsUnquoted) {
    FetchInputs url = Inputs(kMethodHttpFtp);
    // If accepted, this URL would give wget.exe a second -O with a path of its own.
    url.url = u"http://h/x.bin -O C:\\x.bat";
    EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, url, false),
              u"The firmware URL contains a character that cannot be passed to a script "
              u"(a blank, \" & | < > ^ or a line break)!");
    FetchInputs tftp = Inputs(kMethodTftp);
    tftp.tftpServer = u"10.0.0.5 other";
    EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, tftp, false).substr(0, 19), u"The TFTP server con");
    tftp = Inputs(kMethodTftp);
    tftp.tftpFile = u"fw/my package.bin";
    // The TFTP file name is written quoted, so a blank in it passes.
    EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, tftp, false), u"");
}

#ifndef _WIN32 // the lines and names of this platform
// A percent sign is kept, written %% so the script reads it as itself: percent-encoded
// URLs and names work.
TEST(GetpackTexts, PercentSignsAreWrittenDoubled) {
    // "%20" reaches wget.exe as written because the line holds "%%20", which the script reads as
    // "%20".
    FetchInputs url = Inputs(kMethodHttpFtp);
    url.url = u"http://h/fw%20v2/tevpack-1.bin";
    EXPECT_EQ(CheckGetpackTexts(kTemp, kFiles, url, false), u"");
    const Lines lines = GetpackScriptLines(kTemp, kFiles, url, false);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "\"/opt/rav/wget.exe\" -O tevpack1A2B.dat http://h/fw%%20v2/tevpack-1.bin"),
              lines.end());
    FetchInputs tftp = Inputs(kMethodTftp);
    tftp.tftpFile = u"100%.bin";
    EXPECT_EQ(CheckGetpackTexts(u"/tmp/50%", kFiles, tftp, false), u"");
    const Lines tftpLines = GetpackScriptLines(u"/tmp/50%", kFiles, tftp, false);
    // tftpLines[1] is the head's mkdir line. Quoting does not stop expansion, so the % there is
    // doubled as well.
    EXPECT_EQ(tftpLines[1], "mkdir \"/tmp/50%%\"");
    EXPECT_NE(std::find(tftpLines.begin(), tftpLines.end(),
                        "\"/opt/rav/TFTP.exe\" -i 10.0.0.5 GET \"100%%.bin\" tevpack1A2B.dat"),
              tftpLines.end());
}
#endif

#ifdef _WIN32
// Under the real command interpreter: a file on the drive named so that, unquoted, the
// copy line would run a command of its own. The name stays a name: the package is copied
// and nothing else runs.
TEST(GetpackScript, ADriveFileNameWithCommandCharactersStaysAName) {
    const test_support::ScopedTempDir scopedDir("ravelin-getpack");
    const std::filesystem::path& dir = scopedDir.path();
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir / "usb");
    // Unquoted, the & in this name would end the copy and run "mkdir injected". The test then
    // expects the copy's first line to be "package" and no injected folder.
    std::ofstream(dir / "usb" / "tevpack-1&mkdir injected&.bin", std::ios::binary) << "package";
    const std::u16string temp = platform::Utf8ToUtf16(dir.string());
    FetchInputs inputs = Inputs(kMethodUsb);
    inputs.usbRoot = platform::Utf8ToUtf16((dir / "usb").string()) + u"\\";
    const PackageFiles files = MakePackageFiles(temp, temp, 0x1A2B);
    ASSERT_EQ(CheckGetpackTexts(temp, files, inputs, false), u"");
    ASSERT_TRUE(
        WriteScriptFile(files.getpackScript, GetpackScriptLines(temp, files, inputs, false)));
    EXPECT_EQ(RunScriptHidden(files.getpackScript, 10), kScriptEnded);
    std::ifstream copied(dir / "tevpack1A2B.dat", std::ios::binary);
    std::string bytes;
    std::getline(copied, bytes);
    EXPECT_EQ(bytes, "package");
    EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
    copied.close();
}

// A name that the interpreter's code page cannot carry is refused rather than written as
// other characters. (The suite's Wine prefix has the OEM code page 437: "é" is in it, "Ł"
// is not.)
TEST(GetpackTexts, ANameOutsideTheCodePageIsRefused) {
    const PackageFiles files = MakePackageFiles(u"C:\\T", u"C:\\P", 0x1A2B);
    FetchInputs inputs = Inputs(kMethodTftp);
    // "é" is in the interpreter's code page and passes; the second name holds "Ł" and is refused.
    // The message leaves out the blank because this name is quoted.
    inputs.tftpFile = u"fw/Jos\u00e9.bin";
    EXPECT_EQ(CheckGetpackTexts(u"C:\\T", files, inputs, false), u"");
    inputs.tftpFile = u"fw/\u0141\u00f3d\u017a.bin";
    EXPECT_EQ(CheckGetpackTexts(u"C:\\T", files, inputs, false),
              u"The firmware file name contains a character that cannot be passed to a script "
              u"(\" & | < > ^ or a line break)!");
}

// A temporary folder and a drive named beyond ASCII, as under "C:\Users\José": cmd.exe
// reads the script in the OEM code page, where "é" is one byte and "Ł" has no place at
// all. The lines still name the folder and the drive: the package is copied there.
TEST(GetpackScript, FoldersNamedBeyondAsciiAreTheFoldersTheScriptUses) {
    const test_support::ScopedTempDir scopedDir("ravelin-getpack");
    const std::filesystem::path& dir = scopedDir.path();
    ASSERT_FALSE(dir.empty());
    const std::filesystem::path temp = dir / u"temp Jos\u00e9 \u0141\u00f3d\u017a";
    const std::filesystem::path usb = dir / u"usb-\u0141\u00f3d\u017a";
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(usb);
    std::ofstream(usb / "tevpack-1.bin", std::ios::binary) << "package";
    FetchInputs inputs = Inputs(kMethodUsb);
    inputs.usbRoot = usb.u16string() + u"\\";
    const PackageFiles files = MakePackageFiles(temp.u16string(), temp.u16string(), 0x1A2B);
    // Both folders hold "Ł" and still pass, where the same letter in a TFTP file name is refused
    // above. The script then really copies into the temporary folder.
    ASSERT_EQ(CheckGetpackTexts(temp.u16string(), files, inputs, false), u"");
    ASSERT_TRUE(WriteScriptFile(files.getpackScript,
                                GetpackScriptLines(temp.u16string(), files, inputs, false)));
    EXPECT_EQ(RunScriptHidden(files.getpackScript, 10), kScriptEnded);
    std::ifstream copied(temp / "tevpack1A2B.dat", std::ios::binary);
    std::string bytes;
    std::getline(copied, bytes);
    EXPECT_EQ(bytes, "package");
    copied.close();
}
#endif

} // namespace
