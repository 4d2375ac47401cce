/*
 * Exercises the logging path. LogMessage formats a UTF-16 printf-style message and hands it to
 * whichever LogCapture is installed. Nested captures shadow and then restore each other, and
 * concurrent writers lose no entries. The DbgLog tests call Print directly to check which levels
 * reach the debugger, the line-end conversion, and the console (UTF-8) and file (UTF-16LE) sinks.
 * They also check that a local DbgLog leaves the shared TheDbgLog settings as they were.
 */
#include "protocol/dbg_log.h"
#include "protocol/log_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

#if defined(_WIN32)
// Both opens in ConsoleAndFileSinksWhenSwitchedOn add this flag, so the bytes compared at the end
// are exactly the bytes Print wrote. Elsewhere it is 0 and changes nothing.
constexpr int kBinary = O_BINARY; // no line-end translation
#else
constexpr int kBinary = 0;
#endif

// Builds a string of count copies of one unit, used to make messages longer than the 1022-unit
// cut.
std::u16string Repeat(char16_t unit, size_t count) {
    return std::u16string(count, unit);
}

// Contains matches both text and level, so the errno line is found at kLogError but not at
// kLogTrace. The 1500 'a' plus line feed is cut to 1022 units, and the cut takes the line feed
// with it.
TEST(LogMessage, FormatsIntoTheInstalledSinkAndCutsAt1022) {
    LogCapture capture;
    LogMessage(kLogEntry, u"SendBroadcastGetGroupInfo()\n");
    LogMessage(kLogError, u"Failed to broadcast data! errno = %d\n", 101);
    const std::u16string long1500 = Repeat(u'a', 1500);
    LogMessage(kLogTrace, u"%s\n", long1500.c_str());
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 3u);
    // The first entry records its level as 21, the value this call passes as kLogEntry.
    EXPECT_EQ(entries[0].level, 21);
    EXPECT_TRUE(capture.Contains(u"Failed to broadcast data! errno = 101\n", kLogError));
    EXPECT_FALSE(capture.Contains(u"Failed to broadcast data! errno = 101\n", kLogTrace));
    EXPECT_EQ(entries[2].text, Repeat(u'a', 1022));
}

// The first call runs with no capture installed; it must format and drop its text without failing.
// While inner lives it takes every message. Once its destructor runs, outer receives again and
// never saw "inner".
TEST(LogMessage, WithoutSinkFormatsAndDiscardsAndCaptureRestoresThePrevious) {
    LogMessage(kLogTrace, u"nobody listens %d\n", 1);
    LogCapture outer;
    {
        LogCapture inner;
        LogMessage(kLogTrace, u"inner\n");
        EXPECT_EQ(inner.Count(u"inner\n"), 1u);
    }
    LogMessage(kLogTrace, u"outer\n");
    EXPECT_TRUE(outer.Contains(u"outer\n"));
    EXPECT_FALSE(outer.Contains(u"inner\n"));
}

TEST(LogMessage, ManyThreadsLogAtOnce) {
    LogCapture capture;
    std::vector<std::thread> threads;
    // Four threads of 200 messages each make 800 entries. Because the thread index is the
    // formatted number, thread 3 alone produces the 200 entries counted at the end.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                LogMessage(kLogReceipt, u"received %d byte(s) broadcast data.\n", t);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(capture.Entries().size(), 800u);
    EXPECT_EQ(capture.Count(u"received 3 byte(s) broadcast data.\n"), 200u);
}

#if !defined(_WIN32) // the debugger is standard error here; on Windows see below
// Level 2 is not written, though used still reads 1 afterwards. Levels 1 and 0 are written, a line
// feed becomes CR LF, and text with no line feed gains nothing.
TEST(DbgLog, OnlyLevelOneOrLowerReachesTheDebuggerWithCrLf) {
    DbgLog log;
    testing::internal::CaptureStderr();
    log.Print(2, u"Some child threads have not exited gracefully\n");
    EXPECT_EQ(log.used, 1u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    log.Print(1, u"Some child threads have not exited gracefully\n");
    log.Print(0, u"no line end");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Some child threads have not exited gracefully\r\nno line end");

    // 1,021 characters and a line feed: 1,023 after the line end is doubled.
    const std::u16string body = Repeat(u'x', 1021);
    testing::internal::CaptureStderr();
    // 1021 'x' plus a line feed is 1022 units, inside the cut. Doubling the line end gives 1023
    // bytes, and the last four, from offset 1019, are "xx\r\n".
    log.Print(1, u"%s\n", body.c_str());
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.size(), 1023u);
    EXPECT_EQ(written.substr(1019), "xx\r\n");
}
#endif

// With the debugger off and console and file on, stdout gets UTF-8 (U+00E9 as two bytes) with CR
// LF, and stderr gets nothing. The file gets two bytes per unit, low byte first: 8 bytes for A, é,
// CR, LF.
TEST(DbgLog, ConsoleAndFileSinksWhenSwitchedOn) {
    const std::string path = testing::TempDir() + "/dbglog_test.log";
    {
        DbgLog log;
        log.debuggerSwitch = 0;
        log.consoleSwitch = 1;
        log.fileSwitch = 1;
        // O_TRUNC drops bytes a previous run may have left, so only this Print's output is
        // compared.
        log.fileHandle = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | kBinary, 0600);
        ASSERT_GE(log.fileHandle, 0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        log.Print(1, u"A\u00e9\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "A\xc3\xa9\r\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    char bytes[16] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | kBinary);
    // If the open or read fails, size is not positive, the compared string is empty, and the check
    // fails instead of reading stale buffer bytes.
    const ssize_t size = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    EXPECT_EQ(std::string(bytes, size > 0 ? size_t(size) : 0), std::string("A\0\xe9\0\r\0\n\0", 8));
    ::unlink(path.c_str());
    // The local DbgLog's switches were its own: the shared log still has the debugger on, the
    // console off and no file handle.
    EXPECT_EQ(TheDbgLog().debuggerSwitch, 1);
    EXPECT_EQ(TheDbgLog().consoleSwitch, 0);
    EXPECT_EQ(TheDbgLog().fileHandle, -1);
}

} // namespace
