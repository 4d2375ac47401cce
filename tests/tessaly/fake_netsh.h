// A fake netsh first on PATH, and a recording wrapper around the command interpreter, for
// the mapping exports. The fake records every call and every script it is given and
// prints listings from the files the test puts into it (with CR LF ends, as netsh does).
// A script holding an "install" line makes the listing-after-install the listing.
//
// On Linux both are shell scripts and the interpreter is ravelin-cmd; on Windows both are
// the small program tessaly_fake_tools (as netsh.exe and interpreter.exe, named by
// %ComSpec%) and the interpreter is the system's cmd.exe. A netsh.bat would not do there:
// a batch file that runs another batch file without "call" never comes back to its next
// line. Both record into the same files, read by the shared half in fake_netsh.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nattest {

class FakeNetsh {
  public:
    FakeNetsh();
    ~FakeNetsh();
    FakeNetsh(const FakeNetsh&) = delete;
    FakeNetsh& operator=(const FakeNetsh&) = delete;

    // What "routing ip nat show interface" prints, what it prints once a script installed
    // NAT, and what "routing ip nat dump" prints (each a fixture file's name or a text).
    void SetListing(const std::string& text);
    void SetListingAfterInstall(const std::string& text);
    void SetDump(const std::string& text);

    // Which interpreter the library finds: the recording wrapper (the default), the one
    // it finds without the test's setting (ravelin-cmd next to the test program on Linux,
    // the system's cmd.exe on Windows), or a path where nothing is.
    void UseRecordingInterpreter();
    void UseSystemInterpreter();
    void UseMissingInterpreter();

    // A folder of this name (UTF-8) below the root becomes the temporary folder, as TEMP
    // names it; false when it cannot be made.
    bool UseTempFolder(const std::string& name);

    // The arguments of every netsh call, in order ("-f PATH" for scripts).
    std::vector<std::string> Calls() const;
    // The script netsh got with call `call` (1-based).
    std::string ScriptOfCall(size_t call) const;
    // The batch files the interpreter was started on: their paths and texts, in order.
    std::vector<std::string> BatchPaths() const;
    std::string BatchText(size_t index) const;

    // Names of the files in the temporary directory.
    std::vector<std::string> TempEntries() const;

    const std::string& Root() const { return root_; }
    const std::string& TempDir() const { return temp_; }
    // A path below the root; "/" in `relative` becomes the platform's separator.
    std::string Path(const std::string& relative) const;

  private:
    // Everything the fakes recorded, file by file, printed when a test using the fake
    // failed: a failure on a machine where it cannot be repeated still says which program
    // did not run or what the interpreter printed.
    std::string Recorded() const;
    void ReportIfFailed() const;
    // Wine now and then loses a process at its start. When what the fakes recorded shows
    // that netsh was lost so (see the definition), a line beginning "Wine lost a process
    // at its start", which tells the Windows suite's runner to start the test program
    // once more; otherwise nothing.
    std::string LostProcessNote() const;

    std::string root_;
    std::string temp_;
    std::string savedPath_;
    std::string savedTemp_;
    bool hadTemp_ = false;
    std::string savedInterpreter_; // Windows: %ComSpec% before the test
    bool hadInterpreter_ = false;
};

// A path from its UTF-8 name, which on Windows the narrow constructor would read in the
// ANSI code page.
std::filesystem::path FsPath(const std::string& path);
// A fixture file's contents.
std::string Fixture(const std::string& name);
// A file's contents; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// Lines of a text whose every line must end in CR LF; a line without it is returned with
// the marker "<no CR LF>" so a comparison shows it.
std::vector<std::string> CrLfLines(const std::string& text);
// The same for a text written with "\n" ends.
std::vector<std::string> Lines(const std::string& text);

} // namespace nattest
