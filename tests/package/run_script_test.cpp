// Running a script hidden: through the project's interpreter on Linux, through Wine's
// cmd.exe on Windows.
#include "package/run_script.h"
#include "platform/hidden_process.h"
#include "platform/utf8.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct RunScript : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = test_support::MakeTempDirectory("ravelin-run");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        platform::SetCommandInterpreterOverride(u"");
        fs::remove_all(dir);
    }
    std::u16string Script(const std::string& body) {
        std::ofstream(dir / "s.cmd", std::ios::binary) << body;
        return (dir / "s.cmd").u16string();
    }
};

#if defined(_WIN32)
// cmd.exe has no sleep of its own: a counting loop takes a while instead.
const std::string kPause = "for /L %%i in (1,1,3000) do rem";
const std::string kEndless = ":again\r\ngoto again";
#else
const std::string kPause = "sleep 0.3";
const std::string kEndless = "sleep 30";
#endif

TEST_F(RunScript, WaitsForTheScriptToEnd) {
    const std::u16string script =
        Script("cd /d \"" + dir.string() + "\"\r\n" + kPause + "\r\necho done > done.txt\r\n");
    EXPECT_EQ(RunScriptHidden(script, 10), kScriptEnded);
    EXPECT_TRUE(fs::exists(dir / "done.txt"));
}

TEST_F(RunScript, AScriptStillRunningAtTheLimitIsEnded) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunScriptHidden(Script("cd /d \"" + dir.string() + "\"\r\n" + kEndless +
                                     "\r\necho late > late.txt\r\n"),
                              1),
              kScriptTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(fs::exists(dir / "late.txt"));
}

#if !defined(_WIN32)
// Linux only: these are the project interpreter's own ways (sh -c, a pipe it gives up on,
// an interpreter replaced by a crashing one); cmd.exe passes a script's last exit code on.

TEST_F(RunScript, TheScriptsExitCodeIsNotLookedAt) {
    EXPECT_EQ(RunScriptHidden(Script("sh -c \"exit 5\"\r\n"), 10), kScriptEnded);
    // Not even the code the interpreter gives up with, when a program ends with it.
    EXPECT_EQ(RunScriptHidden(Script("sh -c \"exit 255\"\r\n"), 10), kScriptEnded);
}

// An interpreter that dies (here by a signal) did not run the script to its end.
TEST_F(RunScript, AnInterpreterThatDoesNotEndByItselfIsAFailure) {
    const fs::path crashing = dir / "crashing-cmd";
    std::ofstream(crashing) << "#!/bin/sh\nkill -SEGV $$\n";
    fs::permissions(crashing, fs::perms::owner_all);
    const std::u16string script = Script("echo.\r\n");
    platform::SetCommandInterpreterOverride(platform::Utf8ToUtf16(crashing.string()));
    EXPECT_EQ(RunScriptHidden(script, 10), kScriptAbandoned);
}

TEST_F(RunScript, ScriptsThatCannotStartOrThatTheInterpreterGivesUp) {
    EXPECT_EQ(RunScriptHidden(platform::Utf8ToUtf16((dir / "none.cmd").string()), 10),
              kScriptNotStarted);
    EXPECT_EQ(RunScriptHidden(Script("echo a | more\r\n"), 10), kScriptAbandoned);
    const std::u16string script = Script("echo.\r\n");
    platform::SetCommandInterpreterOverride(u"/nonexistent-dir/ravelin-cmd");
    EXPECT_EQ(RunScriptHidden(script, 10), kScriptNotStarted);
}

#endif

} // namespace
