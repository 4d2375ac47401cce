// A script started hidden gets its three standard handles and no other inheritable
// handle of this process: here the write end of a pipe, which would otherwise keep the
// pipe open for as long as the script runs.
#include "platform/hidden_process.h"
#include "platform/utf8.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(HiddenProcessWin32, TheScriptInheritsNoHandleButItsStandardOnes) {
    const test_support::ScopedTempDir scopedDir("ravelin-hidden");
    const std::filesystem::path& dir = scopedDir.path();
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir / "busy.cmd", std::ios::binary) << ":again\r\ngoto again\r\n";

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    platform::HiddenProcess script;
    ASSERT_TRUE(script.StartScript(platform::Utf8ToUtf16((dir / "busy.cmd").string())));
    ::CloseHandle(writeEnd);
    // No one else holds the write end: the pipe is broken at once, while the script runs.
    DWORD available = 0;
    EXPECT_FALSE(::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_FALSE(script.HasEnded());
    script.EndWithChildren();
    ::CloseHandle(readEnd);
}

} // namespace
