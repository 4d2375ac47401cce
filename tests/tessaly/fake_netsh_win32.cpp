// The Windows fakes: copies of tessaly_fake_tools as netsh.exe and interpreter.exe in the
// root's bin folder, with %ComSpec% naming the interpreter. The root's name holds a space,
// parentheses and "&", which the batch lines and the interpreter's command line must keep
// quoted.
#include "tests/tessaly/fake_netsh.h"
#include "tests/tessaly/test_platform.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace nattest {
namespace {

namespace fs = std::filesystem;

// Draws eight characters from 36 letters and digits with std::random_device, to give the root a
// fresh name.
std::string RandomTag() {
    std::random_device source;
    std::string tag;
    for (int i = 0; i < 8; ++i) {
        tag += "abcdefghijklmnopqrstuvwxyz0123456789"[source() % 36];
    }
    return tag;
}

} // namespace

FakeNetsh::FakeNetsh() {
    // create_directory returns false for a name that already exists, so a taken name gets a new
    // tag. The loop stops once root_ is set, or after ten tries.
    for (int attempt = 0; attempt < 10 && root_.empty(); ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("tessaly nat (" + RandomTag() + ")&");
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            root_ = candidate.string();
        }
    }
    // With root_ empty, the environment is left as it was and the fakes are not written.
    if (root_.empty()) {
        ADD_FAILURE() << "no folder for the fake netsh";
        return;
    }
    temp_ = Path("temp");
    for (const char* folder : {"temp", "log", "bin", "state"}) {
        fs::create_directory(Path(folder));
    }
    // One program is copied under two names; it picks its role from the name it was started as.
    const std::string tools = tessalytest::ProgramDirectory() + "\\" + TESSALY_FAKE_TOOLS_NAME;
    for (const char* name : {"bin/netsh.exe", "bin/interpreter.exe"}) {
        std::error_code error;
        if (!fs::copy_file(tools, Path(name), error)) {
            ADD_FAILURE() << "cannot copy " << tools << ": " << error.message();
        }
    }
    SetListing("");
    SetDump("");

    // PATH is saved with a fallback for when it is unset, then bin is put first so netsh.exe is
    // found before the system's.
    savedPath_ = tessalytest::GetEnv("PATH").value_or("C:\\windows\\system32");
    tessalytest::SetEnv("PATH", Path("bin") + ";" + savedPath_);
    if (std::optional<std::string> temp = tessalytest::GetEnv("TEMP")) {
        hadTemp_ = true;
        savedTemp_ = *temp;
    }
    tessalytest::SetEnv("TEMP", temp_);
    // ComSpec is saved only when present, so the destructor either restores it or removes it.
    if (std::optional<std::string> interpreter = tessalytest::GetEnv("ComSpec")) {
        hadInterpreter_ = true;
        savedInterpreter_ = *interpreter;
    }
    UseRecordingInterpreter();
}

FakeNetsh::~FakeNetsh() {
    // This runs before remove_all, since the report reads the log folder.
    ReportIfFailed();
    tessalytest::SetEnv("PATH", savedPath_);
    if (hadTemp_) {
        tessalytest::SetEnv("TEMP", savedTemp_);
    } else {
        tessalytest::UnsetEnv("TEMP");
    }
    if (hadInterpreter_) {
        tessalytest::SetEnv("ComSpec", savedInterpreter_);
    } else {
        tessalytest::UnsetEnv("ComSpec");
    }
    std::error_code ignored;
    if (!root_.empty()) {
        fs::remove_all(root_, ignored);
    }
}

void FakeNetsh::UseRecordingInterpreter() {
    // Pointing ComSpec at the copied program makes the library start the recording wrapper.
    tessalytest::SetEnv("ComSpec", Path("bin/interpreter.exe"));
}

void FakeNetsh::UseSystemInterpreter() {
    // Removing ComSpec leaves the library without the test's setting.
    tessalytest::UnsetEnv("ComSpec");
}

void FakeNetsh::UseMissingInterpreter() {
    tessalytest::SetEnv("ComSpec", Path("bin/missing.exe"));
}

} // namespace nattest
