// TestPackage end to end: real archives made with zip at test time, fetched from a
// directory standing in for a USB drive root, from HTTP, FTP and TFTP servers on
// loopback, by the generated scripts run through the command interpreter (the project's
// on Linux, Wine's own cmd.exe on Windows) and the outside programs of this build.
//
// On Linux the test binary moves itself into a network namespace of its own (it needs
// root), so that it can give loopback the second address the TFTP server's address
// lookup needs (glibc answers numeric lookups with AI_ADDRCONFIG only when a
// non-127.0.0.1 IPv4 address exists) without touching any namespace it did not make. The
// Windows suite runs inside such a namespace already, with the fixture host beside it.
#include "package/package_flags.h"
#include "package/test_package.h"
#include "platform/hidden_process.h"
#include "platform/program_paths.h"
#include "platform/utf8.h"
#include "tests/support/package_fixtures.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#if !defined(_WIN32)
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

bool gOwnNetwork = false;

void SetEnvironment(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str()); // an empty value removes it
#else
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
#endif
}

class OwnNetwork : public ::testing::Environment {
  public:
    void SetUp() override {
        gOwnNetwork = testpkg::EnterOwnNetwork();
        SetEnvironment("RAVELIN_FETCH_TIMEOUT", "3");
    }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new OwnNetwork);

std::u16string Wide(const fs::path& path) {
    return path.u16string();
}

#if defined(_WIN32)
const std::u16string kSeparator = u"\\";
#else
const std::u16string kSeparator = u"/";
#endif

std::string Narrow(const std::u16string& text) {
    std::string result;
    platform::Utf16ToUtf8(text, &result);
    return result;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(file.gcount()));
    }
    return bytes;
}

using testpkg::ServerProcess;

class RecordingView : public PackageTestView {
  public:
    void SetFieldText(PackageField field, const std::u16string& text) override {
        fields[field] = text;
        history.emplace_back(field, text);
    }
    void Redraw() override { ++redraws; }
    void ShowError(const std::u16string& text) override { errors.push_back(text); }

    std::u16string Field(PackageField field) const {
        const auto found = fields.find(field);
        return found == fields.end() ? u"(unset)" : found->second;
    }

    std::map<PackageField, std::u16string> fields;
    std::vector<std::pair<PackageField, std::u16string>> history;
    int redraws = 0;
    std::vector<std::u16string> errors;
};

constexpr uint32_t kThread = 0xBEEF;
const char* const kV1Note = "tevpack-abcdefghijkl1234.bin\n";

struct PackageTest : ::testing::Test {
    fs::path root;
    fs::path temp;
    fs::path usb;
    fs::path served;
    fs::path work;
    PackageTestSetup setup;
    RecordingView view;
    PackageFindings findings;

    void SetUp() override {
        root = test_support::MakeTempDirectory("ravelin-package");
        ASSERT_FALSE(root.empty());
        temp = root / "temp";
        usb = root / "usb";
        served = root / "served";
        work = root / "work";
        for (const fs::path& dir : {temp, usb, served, work}) {
            fs::create_directory(dir);
        }
        fs::permissions(root, fs::perms::all, fs::perm_options::add);
        fs::permissions(served, fs::perms::all, fs::perm_options::add);
        setup.tempDirectory = Wide(temp);
        setup.files = MakePackageFiles(setup.tempDirectory, platform::ProgramDirectory(), kThread);
        setup.inputs.method = kMethodUsb;
        setup.inputs.usbRoot = Wide(usb) + kSeparator;
    }
    void TearDown() override {
        platform::SetCommandInterpreterOverride(u"");
        SetEnvironment("RAVELIN_TFTP_PORT", "");
        std::error_code ignored;
        for (auto& entry : fs::recursive_directory_iterator(root, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(root, ignored);
    }

    // Makes a zip archive at `path` with the note as its comment and the given members.
    // The password is the one derived from the note unless `password` says otherwise
    // (an empty text: no password at all).
    void MakePackage(const fs::path& path, const std::string& note,
                     const std::vector<std::string>& members,
                     std::optional<std::string> password = std::nullopt) {
        testpkg::PackageLayout layout{note, members, 64, password};
        ASSERT_EQ(testpkg::MakePackage(path.string(), layout), "");
    }

    int Test(bool bootloader = false) { return TestPackage(setup, bootloader, view, &findings); }

    void ExpectCleanedUp() {
        for (const std::u16string& name : {setup.files.packageCopy, setup.files.noteFile,
                                           setup.files.fileList, setup.files.errorFile}) {
            EXPECT_FALSE(fs::exists(temp / fs::path(name))) << Narrow(name);
        }
        EXPECT_FALSE(fs::exists(fs::path(setup.files.getpackScript)));
        EXPECT_FALSE(fs::exists(fs::path(setup.files.chkpackScript)));
        // The test's own folder went with its files.
        for (const auto& entry : fs::directory_iterator(temp)) {
            EXPECT_NE(entry.path().filename().string().rfind("ravelin-", 0), 0u) << entry.path();
        }
    }

    void ExpectFailure(int result, const std::u16string& error) {
        EXPECT_EQ(findings.error, error);
        EXPECT_EQ(result, static_cast<int>(error.size()));
        ASSERT_EQ(view.errors.size(), 1u);
        EXPECT_EQ(view.errors[0], error);
        EXPECT_EQ(view.Field(PackageField::Kernel), u"n/a");
        EXPECT_EQ(view.Field(PackageField::FileSystem), u"n/a");
        EXPECT_EQ(view.Field(PackageField::Patch), u"n/a");
        EXPECT_EQ(view.Field(PackageField::Revision), u"");
        ExpectCleanedUp();
    }

    void ExpectVersions(const char16_t* kernel, const char16_t* fileSystem, const char16_t* patch,
                        const char16_t* revision) {
        EXPECT_TRUE(view.errors.empty()) << (view.errors.empty() ? "" : Narrow(view.errors[0]));
        EXPECT_EQ(view.Field(PackageField::Kernel), kernel);
        EXPECT_EQ(view.Field(PackageField::FileSystem), fileSystem);
        EXPECT_EQ(view.Field(PackageField::Patch), patch);
        EXPECT_EQ(view.Field(PackageField::Revision), revision);
        ExpectCleanedUp();
    }

    // A static HTTP server over `served` on a port of its choosing.
    bool StartHttp(ServerProcess& server) { return testpkg::StartHttpServer(server, served); }

    // The TFTP server over `served` on a free high port; RAVELIN_TFTP_PORT points the
    // client at it.
    bool StartTftp(ServerProcess& server) {
        if (!gOwnNetwork) {
            ADD_FAILURE() << "no network namespace of the test's own (root is needed)";
            return false;
        }
        if (!testpkg::StartTftpServer(server, served)) {
            return false;
        }
        SetEnvironment("RAVELIN_TFTP_PORT", std::to_string(server.Port()));
        return true;
    }
};

TEST_F(PackageTest, UsbPackageWithKernelAndFileSystemOnly) {
    MakePackage(usb / "tevpack-1234.bin", kV1Note, {"tevkernel.bin", "tevfs.bin"});
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"4.210", u"4.210", u"n/a", u"1234");
    EXPECT_EQ(findings.revision, 1234u);
    EXPECT_EQ(findings.contentsMask, 0x03);
    // Progress first, then the check, then the result; each stage is repainted.
    ASSERT_GE(view.history.size(), 8u);
    EXPECT_EQ(view.history[0], std::make_pair(PackageField::Kernel, std::u16string(u"getting...")));
    EXPECT_EQ(view.history[3], std::make_pair(PackageField::Revision, std::u16string(u"")));
    EXPECT_EQ(view.history[4],
              std::make_pair(PackageField::Kernel, std::u16string(u"checking...")));
    EXPECT_EQ(view.redraws, 2);
}

TEST_F(PackageTest, TheOldestOfSeveralUsbFirmwarePackagesIsTheOneTested) {
    MakePackage(usb / "tevpack2-old.bin", "tevpack2-abcdefghijkl770.bin\n", {"tevkernel2.bin"});
    fs::last_write_time(usb / "tevpack2-old.bin",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    MakePackage(usb / "tevpack-new.bin", kV1Note, {"tevkernel.bin"});
    MakePackage(usb / "tevblpack-1.bin", "tevblpack-abcdefghijkl12345.b\n", {"tevbootloader.bin"});
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"3.2", u"n/a", u"n/a", u"770");
}

TEST_F(PackageTest, UsbBootloaderPackages) {
    MakePackage(usb / "tevblpack-1.bin", "tevblpack-abcdefghijkl12345.b\n", {"tevbootloader.bin"});
    EXPECT_EQ(Test(true), 0);
    EXPECT_TRUE(view.errors.empty());
    // A bootloader note yields no revision.
    EXPECT_EQ(view.Field(PackageField::Bootloader), u"n/a");
    EXPECT_EQ(view.fields.count(PackageField::Kernel), 0u);
    EXPECT_EQ(findings.contentsMask, kContentsBootloader);
    ExpectCleanedUp();

    // Several are joined into the one copy, which is then no readable archive.
    MakePackage(usb / "tevblpack-2.bin", "tevblpack-abcdefghijkl12346.b\n", {"tevbootloader.bin"});
    view = RecordingView();
    EXPECT_GT(Test(true), 0);
    EXPECT_EQ(findings.error, u"Failed to get list of files in package! \n");
    EXPECT_EQ(view.Field(PackageField::Bootloader), u"n/a");
    ExpectCleanedUp();
}

TEST_F(PackageTest, NoteOfExactly28CharactersPassesAnd27Fails) {
    MakePackage(usb / "tevpack-1.bin", "tevpack-abcdefghijkl1234.bi\n", {"tevkernel.bin"});
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"4.210", u"n/a", u"n/a", u"1234");

    MakePackage(usb / "tevpack-1.bin", "tevpack-abcdefghijkl1234.b\n", {"tevkernel.bin"});
    view = RecordingView();
    ExpectFailure(Test(), u"bad note - not in V1, V2 or V3 file name format");
}

TEST_F(PackageTest, NoteAndMemberErrors) {
    struct Case {
        std::string note;
        std::vector<std::string> members;
        const char16_t* error;
    };
    const Case cases[] = {
        {"tevpack2-abcdefghijklrevA.bin\n",
         {"tevkernel2.bin"},
         u"bad rev number in V2 or V3 package's note"},
        {"tevpack2-abcdefghijkl1234.bin\n", {"tevkernel.bin"}, u"bad file in V2 package"},
        {"", {"tevkernel.bin"}, u"invalid note in package"},
        {kV1Note, {"tevkernel.bin", "readme.txt"}, u"bad file in V1 package"},
    };
    for (const Case& c : cases) {
        MakePackage(usb / "tevpack-1.bin", c.note, c.members);
        view = RecordingView();
        ExpectFailure(Test(), c.error);
    }
}

TEST_F(PackageTest, ALongerMemberNameCountsAsTheAllowedOne) {
    MakePackage(usb / "tevpack-1.bin", kV1Note, {"tevkernel.bin.old", "tevbs.bin"});
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"4.210", u"n/a", u"n/a", u"1234");
}

TEST_F(PackageTest, AnEmptyArchiveEndsWithEveryFieldNotAvailable) {
    // zip cannot write an archive without members; deleting its only member leaves one.
    MakePackage(usb / "tevpack-1.bin", kV1Note, {"tevkernel.bin"});
    ASSERT_EQ(
        testpkg::RunLinuxProgram({"/usr/bin/zip", "-q", "-d", "tevpack-1.bin", "tevkernel.bin"},
                                 testpkg::LinuxPath(usb)),
        0);
    EXPECT_GT(Test(), 0);
    EXPECT_EQ(view.Field(PackageField::Kernel), u"n/a");
    EXPECT_EQ(view.Field(PackageField::FileSystem), u"n/a");
    EXPECT_EQ(view.Field(PackageField::Patch), u"n/a");
    ExpectCleanedUp();
}

TEST_F(PackageTest, AV3TestSetsPackageIsV3AndALaterOtherTestClearsIt) {
    PackageIsV3 = false;
    MakePackage(usb / "tevpack3-1.bin", "tevpack3-abcdefghijkl9876.bin\n",
                {"tevkernel3.bin", "tevfs3.bin", "tevdtb3.bin", "tevat.bin"});
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"38.148", u"38.148", u"n/a", u"9876");
    EXPECT_TRUE(PackageIsV3);

    fs::remove(usb / "tevpack3-1.bin");
    MakePackage(usb / "tevpack-1.bin", kV1Note, {"tevkernel.bin"});
    EXPECT_EQ(Test(), 0);
    EXPECT_FALSE(PackageIsV3);
}

TEST_F(PackageTest, PasswordChecks) {
    MakePackage(usb / "tevpack-1.bin", kV1Note, {"tevkernel.bin"}, std::string());
    ExpectFailure(Test(), u"package is corrupt! \n");

    MakePackage(usb / "tevpack-1.bin", kV1Note, {"tevkernel.bin"}, std::string("wrongpass"));
    view = RecordingView();
    ExpectFailure(Test(), u"Failed to decrypt the package! \n");
}

TEST_F(PackageTest, NoPackageOnTheDrive) {
    MakePackage(usb / "tevblpack-1.bin", "tevblpack-abcdefghijkl12345.b\n", {"tevbootloader.bin"});
    ExpectFailure(Test(), u"Failed to get package! \n");
}

TEST_F(PackageTest, AReadOnlyPackageCopyIsStillCleanedUp) {
    MakePackage(usb / "tevpack-1.bin", kV1Note, {"tevkernel.bin"});
    fs::permissions(usb / "tevpack-1.bin", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"4.210", u"n/a", u"n/a", u"1234");
}

// Files that another user left in the shared temporary folder under the test's names (read
// only, so they cannot be replaced): a note, list, archive and error file of theirs, and
// scripts. The test works in a folder of its own and never reads or runs them.
TEST_F(PackageTest, HostileFilesUnderTheTestsNamesAreNeverUsed) {
    const std::string hostileNote = "tevpack-abcdefghijkl9999.bin\n";
    const std::map<std::u16string, std::string> planted = {
        {setup.files.noteFile, hostileNote},
        {setup.files.fileList, "tevkernel.bin\n"},
        {setup.files.packageCopy, "not a package"},
        {setup.files.errorFile, ""},
    };
    for (const auto& [name, bytes] : planted) {
        WriteFile(temp / fs::path(name), bytes);
        fs::permissions(temp / fs::path(name), fs::perms::owner_read);
    }
    const fs::path marker = root / "hostile-script-ran";
    WriteFile(fs::path(setup.files.chkpackScript), "echo ran > " + marker.string() + "\r\n");
    fs::permissions(fs::path(setup.files.chkpackScript), fs::perms::owner_read);
    const fs::path victim = root / "victim.txt";
    WriteFile(victim, "precious\n");
#if !defined(_WIN32) // a symbolic link needs a privilege of its own on Windows
    // A link under the getpack script's name: writing the script through it would
    // overwrite the file it points at, whoever runs the test (root included).
    fs::create_symlink(victim, fs::path(setup.files.getpackScript));
#endif
    // No package on the drive: the planted files are not taken for one.
    EXPECT_GT(Test(), 0);
    EXPECT_EQ(findings.error, u"Failed to get package! \n");

    MakePackage(usb / "tevpack-1.bin", kV1Note, {"tevkernel.bin"});
    view = RecordingView();
    EXPECT_EQ(Test(), 0);
    EXPECT_EQ(view.Field(PackageField::Revision), u"1234"); // the drive's package, not 9999
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(ReadFile(victim), "precious\n");
    // What was planted stays as it was: it is not the test's.
    EXPECT_EQ(ReadFile(temp / fs::path(setup.files.noteFile)), hostileNote);
}

TEST_F(PackageTest, UrlMethodOverHttp) {
    ServerProcess server;
    ASSERT_TRUE(StartHttp(server));
    MakePackage(served / "tevpack-1234.bin", kV1Note,
                {"tevkernel.bin", "tevfs.bin", "tevpatch.bin"});
    MakePackage(served / "tevblpack-7.bin", "tevblpack-abcdefghijkl12345.b\n",
                {"tevbootloader.bin"});
    const std::u16string base =
        u"http://127.0.0.1:" + platform::Utf8ToUtf16(std::to_string(server.Port())) + u"/";
    setup.inputs.method = kMethodHttpFtp;
    setup.inputs.url = base + u"tevpack-1234.bin";
    setup.inputs.bootloaderUrl = base + u"tevblpack-7.bin";
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"4.210", u"4.210", u"4.210", u"1234");
    EXPECT_EQ(Test(true), 0);
    EXPECT_EQ(view.Field(PackageField::Bootloader), u"n/a");
    ExpectCleanedUp();

    setup.inputs.url = base + u"missing.bin";
    view = RecordingView();
    ExpectFailure(Test(), u"Failed to get package! \n");

    // A percent-encoded URL reaches the server as written.
    fs::create_directories(served / "fw v2");
    fs::copy_file(served / "tevpack-1234.bin", served / "fw v2" / "tevpack-1234.bin");
    setup.inputs.url = base + u"fw%20v2/tevpack-1234.bin";
    view = RecordingView();
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"4.210", u"4.210", u"4.210", u"1234");
}

// An FTP URL with the account in it, as ftp://user:password@host/path; a percent-encoded
// password reaches the server decoded. A refused login and a missing file fail the fetch.
TEST_F(PackageTest, UrlMethodOverFtp) {
    ServerProcess server;
    ASSERT_TRUE(testpkg::StartFtpServer(server, served, "fwuser", "p@ss:w0rd"));
    fs::create_directories(served / "fw");
    MakePackage(served / "fw" / "tevpack-1234.bin", kV1Note, {"tevkernel.bin", "tevfs.bin"});
    const std::u16string host =
        u"127.0.0.1:" + platform::Utf8ToUtf16(std::to_string(server.Port())) + u"/";
    setup.inputs.method = kMethodHttpFtp;
    setup.inputs.url = u"ftp://fwuser:p%40ss%3Aw0rd@" + host + u"fw/tevpack-1234.bin";
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"4.210", u"4.210", u"n/a", u"1234");

    const std::u16string refused[] = {
        u"ftp://fwuser:wrong@" + host + u"fw/tevpack-1234.bin",
        u"ftp://fwuser:p%40ss%3Aw0rd@" + host + u"fw/missing.bin",
    };
    for (const std::u16string& url : refused) {
        setup.inputs.url = url;
        view = RecordingView();
        ExpectFailure(Test(), u"Failed to get package! \n");
    }
}

TEST_F(PackageTest, UnreachableUrl) {
    setup.inputs.method = kMethodHttpFtp;
    setup.inputs.url = u"http://127.0.0.1:9/tevpack-1234.bin"; // nothing listens there
    ExpectFailure(Test(), u"Failed to get package! \n");
}

TEST_F(PackageTest, TftpMethod) {
    ServerProcess server;
    ASSERT_TRUE(StartTftp(server));
    fs::create_directory(served / "fw");
    MakePackage(served / "fw" / "tevpack-1234.bin", kV1Note, {"tevkernel.bin", "tevpatch.bin"});
    MakePackage(served / "tevblpack-7.bin", "tevblpack-abcdefghijkl12345.b\n",
                {"tevbootloader.bin"});
    for (auto& entry : fs::recursive_directory_iterator(served)) {
        fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    }
    setup.inputs.method = kMethodTftp;
    setup.inputs.tftpServer = u"127.0.0.1";
    setup.inputs.tftpFile = u"fw/tevpack-1234.bin";
    setup.inputs.tftpBootloaderFile = u"tevblpack-7.bin";
    EXPECT_EQ(Test(), 0);
    ExpectVersions(u"4.210", u"n/a", u"4.210", u"1234");
    EXPECT_EQ(Test(true), 0);
    EXPECT_TRUE(view.errors.empty());

    setup.inputs.tftpFile = u"fw/missing.bin";
    view = RecordingView();
    ExpectFailure(Test(), u"Failed to get package! \n");
}

TEST_F(PackageTest, UnreachableTftpServer) {
    setup.inputs.method = kMethodTftp;
    setup.inputs.tftpServer = u"127.0.0.1";
    setup.inputs.tftpFile = u"tevpack-1234.bin";
    SetEnvironment("RAVELIN_TFTP_PORT", std::to_string(testpkg::FreeUdpPort()));
    ExpectFailure(Test(), u"Failed to get package! \n");
}

TEST_F(PackageTest, OperatorTextsThatWouldLeaveTheirArgumentAreRefusedFirst) {
    setup.inputs.method = kMethodTftp;
    setup.inputs.tftpServer = u"127.0.0.1 & echo injected > injected.txt";
    setup.inputs.tftpFile = u"tevpack-1234.bin";
    ExpectFailure(Test(), u"The TFTP server contains a character that cannot be passed to a "
                          u"script (a blank, \" & | < > ^ or a line break)!");
    EXPECT_FALSE(fs::exists(temp / "injected.txt"));
    // Only the progress texts and the result: no script ran, so nothing said "checking...".
    for (const auto& [field, text] : view.history) {
        EXPECT_NE(text, u"checking...");
    }
}

TEST_F(PackageTest, ScriptsThatCannotBeWrittenOrStarted) {
    MakePackage(usb / "tevpack-1.bin", kV1Note, {"tevkernel.bin"});
    PackageTestSetup unwritable = setup;
    unwritable.tempDirectory = u"/nonexistent-dir"; // no folder of the test's own there
    EXPECT_GT(TestPackage(unwritable, false, view, &findings), 0);
    EXPECT_EQ(findings.error, u"Failed to create getpack batch!");

    platform::SetCommandInterpreterOverride(u"/nonexistent-dir/ravelin-cmd");
    view = RecordingView();
    ExpectFailure(Test(), u"Failed to execute batch!");
}

#if !defined(_WIN32)
// Linux only: the never-ending unzip is a shell script, and its end is seen through this
// process becoming the reaper of the script's orphans (prctl); the Windows side of ending
// a script with its children is tested with the hidden-process tests.
TEST_F(PackageTest, AScriptStillRunningAtThePollLimitIsEndedWithItsChildren) {
    MakePackage(usb / "tevpack-1.bin", kV1Note, {"tevkernel.bin"});
    // An unzip that never finishes; it notes its process id first.
    const fs::path tools = root / "tools";
    fs::create_directory(tools);
    const fs::path pidFile = root / "unzip.pid";
    WriteFile(tools / "unzip.exe",
              "#!/bin/sh\necho $$ > '" + pidFile.string() + "'\nexec sleep 60\n");
    fs::permissions(tools / "unzip.exe", fs::perms::owner_all);
    setup.files.zipTool = Wide(tools / "unzip.exe");
    setup.pollIntervalMs = 2; // a limit of about 2 s
    // Orphans of the ended script come to this process, so that their end can be seen
    // (the interpreter may also have collected its child before it died itself).
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ExpectFailure(Test(), u"Failed to execute batch!");
    const pid_t child = std::atoi(ReadFile(pidFile).c_str());
    ASSERT_GT(child, 0);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        int status = 0;
        const pid_t reaped = waitpid(child, &status, WNOHANG);
        gone = (reaped == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
               (reaped < 0 && kill(child, 0) != 0);
        usleep(10 * 1000);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(gone) << "the script's child is still running";
}
#endif

} // namespace
