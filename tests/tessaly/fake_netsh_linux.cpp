// The Linux fakes: shell scripts, with ravelin-cmd behind the recording wrapper.
#include "tests/tessaly/fake_netsh.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nattest {
namespace {

namespace fs = std::filesystem;

// Each call adds one to log/count, so the N-th call's script is kept as log/script-N, and logs its
// arguments joined by spaces. The case labels match that joined text exactly. sed adds a CR before
// every LF, giving the CR LF ends netsh prints. For "-f PATH", the script is copied first. Then,
// if any line of it starts with "install" and a listing-after-install exists, that file becomes
// the listing, so the next "show interface" prints it. Any other command exits with 1.
constexpr char kNetsh[] = R"sh(#!/bin/sh
# Fake netsh: records the call, answers from the files of its folder.
d="$(dirname "$0")/../state"
log="$(dirname "$0")/../log"
n=$(( $(cat "$log/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$log/count"
printf '%s\n' "$*" >> "$log/calls"
case "$*" in
"routing ip nat show interface")
    sed 's/$/\r/' "$d/listing" ;;
"routing ip nat dump")
    sed 's/$/\r/' "$d/dump" ;;
-f\ *)
    cp "$2" "$log/script-$n"
    if grep -q '^install' "$2" && [ -f "$d/listing-after-install" ]; then
        cp "$d/listing-after-install" "$d/listing"
    fi
    echo "Ok." ;;
*)
    echo "The following command was not found: $*"
    exit 1 ;;
esac
)sh";

// Copies each batch file before the real interpreter runs it.
std::string InterpreterWrapper() {
    // The batch is numbered by the lines already in log/batches, so the first one becomes batch-1.
    // It is copied before it runs. exec replaces the shell, so ravelin-cmd's output and exit code
    // reach the caller unchanged.
    return std::string("#!/bin/sh\nlog=\"$(dirname \"$0\")/../log\"\n"
                       "n=$(( $(cat \"$log/batches\" 2>/dev/null | wc -l) + 1 ))\n"
                       "printf '%s\\n' \"$1\" >> \"$log/batches\"\n"
                       "cp \"$1\" \"$log/batch-$n\"\n"
                       "exec '") +
           RAVELIN_CMD_PATH + "' \"$1\"\n";
}

// Mode 0755 lets PATH lookup and exec start the script.
void WriteExecutable(const std::string& path, const std::string& text) {
    WriteFile(path, text);
    chmod(path.c_str(), 0755);
}

} // namespace

FakeNetsh::FakeNetsh() {
    std::string pattern = (fs::temp_directory_path() / "tessaly-nat-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, which is why the buffer is passed. On failure root_
    // stays empty and nothing is made.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    root_ = pattern;
    temp_ = root_ + "/temp";
    // temp becomes TEMP, log holds the recordings, bin goes first on PATH and state holds the
    // answers.
    for (const char* folder : {"/temp", "/log", "/bin", "/state"}) {
        fs::create_directory(root_ + folder);
    }
    WriteExecutable(root_ + "/bin/netsh", kNetsh);
    WriteExecutable(root_ + "/bin/interpreter", InterpreterWrapper());
    // Empty listing and dump files exist from the start, so the fake always has a file to print.
    SetListing("");
    SetDump("");

    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "/usr/bin:/bin";
    setenv("PATH", (root_ + "/bin:" + savedPath_).c_str(), 1);
    // TEMP is saved only when it was set, so the destructor can unset it rather than leave it
    // empty.
    if (const char* temp = std::getenv("TEMP")) {
        hadTemp_ = true;
        savedTemp_ = temp;
    }
    setenv("TEMP", temp_.c_str(), 1);
    UseRecordingInterpreter();
}

FakeNetsh::~FakeNetsh() {
    // The report reads the log files, so it must run before remove_all deletes them.
    ReportIfFailed();
    setenv("PATH", savedPath_.c_str(), 1);
    if (hadTemp_) {
        setenv("TEMP", savedTemp_.c_str(), 1);
    } else {
        unsetenv("TEMP");
    }
    unsetenv("TESSALY_COMMAND_INTERPRETER");
    std::error_code ignored;
    if (!root_.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(root_, ignored);
    }
}

void FakeNetsh::UseRecordingInterpreter() {
    setenv("TESSALY_COMMAND_INTERPRETER", (root_ + "/bin/interpreter").c_str(), 1);
}

void FakeNetsh::UseSystemInterpreter() {
    unsetenv("TESSALY_COMMAND_INTERPRETER");
}

void FakeNetsh::UseMissingInterpreter() {
    setenv("TESSALY_COMMAND_INTERPRETER", (root_ + "/bin/missing").c_str(), 1);
}

} // namespace nattest
