// The platform-independent half of the fake: the files the fakes record into and read
// from (log/ and state/ below the root), and the text helpers.
#include "tests/tessaly/fake_netsh.h"

#include "tests/tessaly/test_platform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace nattest {
namespace {

namespace fs = std::filesystem;

// A trailing piece without the terminator gets "<no CR LF>" or "<no LF>" appended, so tests see a
// missing line end. "a\r\nb" split on CR LF gives {"a", "b<no CR LF>"}. Text ending in the
// terminator yields no empty last line, and empty text yields none.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t found = text.find(end, start);
        if (found == std::string::npos) {
            lines.push_back(text.substr(start) + "<no " + (end == "\r\n" ? "CR LF" : "LF") + ">");
            break;
        }
        lines.push_back(text.substr(start, found - start));
        start = found + end.size();
    }
    return lines;
}

} // namespace

// Building from a u8string makes the bytes count as UTF-8 on every platform, not in the native
// narrow encoding.
fs::path FsPath(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

// A missing file reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // Binary mode keeps the text byte for byte, with no newline translation on Windows.
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Fixture(const std::string& name) {
    return ReadFile(std::string(TESSALY_FIXTURE_DIR) + "/" + name);
}

std::vector<std::string> CrLfLines(const std::string& text) {
    return SplitLines(text, "\r\n");
}

std::vector<std::string> Lines(const std::string& text) {
    return SplitLines(text, "\n");
}

std::string FakeNetsh::Path(const std::string& relative) const {
    std::string native = relative;
    // Callers write paths with '/', and they are turned into the platform's separator below root_.
    std::replace(native.begin(), native.end(), '/', tessalytest::kPathSeparator);
    return root_ + tessalytest::kPathSeparator + native;
}

bool FakeNetsh::UseTempFolder(const std::string& name) {
    std::error_code error;
    // create_directory answers false when the folder exists or cannot be made; TEMP is then left
    // alone and the call fails.
    if (!fs::create_directory(FsPath(Path(name)), error)) {
        return false;
    }
    temp_ = Path(name);
    // Points TEMP at the new folder, so temporary files made by the code under test land where
    // TempEntries can list them.
    tessalytest::SetEnv("TEMP", temp_);
    return true;
}

void FakeNetsh::SetListing(const std::string& text) {
    WriteFile(Path("state/listing"), text);
}

void FakeNetsh::SetListingAfterInstall(const std::string& text) {
    WriteFile(Path("state/listing-after-install"), text);
}

void FakeNetsh::SetDump(const std::string& text) {
    WriteFile(Path("state/dump"), text);
}

std::vector<std::string> FakeNetsh::Calls() const {
    return Lines(ReadFile(Path("log/calls")));
}

std::string FakeNetsh::ScriptOfCall(size_t call) const {
    return ReadFile(Path("log/script-" + std::to_string(call)));
}

std::vector<std::string> FakeNetsh::BatchPaths() const {
    return Lines(ReadFile(Path("log/batches")));
}

std::string FakeNetsh::BatchText(size_t index) const {
    // Batch files are numbered from 1 on disk, while `index` counts from 0.
    return ReadFile(Path("log/batch-" + std::to_string(index + 1)));
}

std::vector<std::string> FakeNetsh::TempEntries() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(FsPath(temp_), error)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // Sorted so comparisons do not depend on directory order. A missing folder gives an empty
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string FakeNetsh::Recorded() const {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(FsPath(Path("log")), error)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::string report = "What the fakes recorded below " + root_ + ":\n";
    // Each log file is cut to its first 2000 bytes, with "..." marking a cut file.
    constexpr size_t kShown = 2000;
    for (const fs::path& file : files) {
        const std::u8string name = file.u8string();
        const std::string text = ReadFile(std::string(name.begin(), name.end()));
        report += "--- log/" + file.filename().string() + " (" + std::to_string(text.size()) +
                  " bytes)\n" + text.substr(0, kShown) + (text.size() > kShown ? "...\n" : "\n");
    }
    return report + "--- temp: " + std::to_string(TempEntries().size()) + " entries\n";
}

std::string FakeNetsh::LostProcessNote() const {
#ifdef _WIN32
    // cmd.exe ran every batch (the recording interpreter has its exit code) and printed
    // nothing of its own (no "not found", no redirection error): only netsh's "Ok." and
    // the exit code. Yet netsh recorded fewer calls than the batches name.
    const std::vector<std::string> batches = BatchPaths();
    size_t named = 0;
    for (size_t i = 0; i < batches.size(); ++i) {
        for (const std::string& line : CrLfLines(BatchText(i))) {
            // Counts every batch line that starts with "@netsh ", so the count can be compared
            // with the calls netsh recorded.
            named += line.rfind("@netsh ", 0) == 0 ? 1 : 0;
        }
        bool exitCodeSeen = false;
        for (const std::string& line :
             CrLfLines(ReadFile(Path("log/output-" + std::to_string(i + 1))))) {
            if (line.rfind("<exit code ", 0) == 0) {
                exitCodeSeen = true;
            } else if (!line.empty() && line != "Ok.") {
                return {};
            }
        }
        if (!exitCodeSeen) {
            return {};
        }
    }
    const size_t recorded = Calls().size();
    // The note is given only when netsh recorded fewer calls than the batches name.
    if (recorded >= named) {
        return {};
    }
    return "Wine lost a process at its start: the batch files name netsh " + std::to_string(named) +
           " times, netsh recorded " + std::to_string(recorded) +
           " calls, and cmd.exe reported nothing\n";
#else
    // Off Windows there is never a note.
    return {};
#endif
}

void FakeNetsh::ReportIfFailed() const {
    // Prints only for a test that has already failed and has a root, so passing tests stay quiet.
    if (!root_.empty() && ::testing::Test::HasFailure()) {
        std::cerr << Recorded() << LostProcessNote();
    }
}

} // namespace nattest
