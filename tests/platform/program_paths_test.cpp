/*
 * Tests the queries for the running program's path, directory and base name, and for the temporary
 * directory, using both the real values and test overrides. The PathOverrides fixture clears both
 * overrides in its destructor, so an override set in one test cannot leak into the next. The
 * directory is everything before the last separator. The base name is the last component with only
 * its final extension cut off.
 */
#include "platform/program_paths.h"
#include "platform/utf8.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using platform::ProgramBaseName;
using platform::ProgramDirectory;
using platform::ProgramFilePath;

struct PathOverrides : ::testing::Test {
    ~PathOverrides() override {
        platform::SetProgramFileOverride(std::nullopt);
        platform::SetTempDirectoryOverride(std::nullopt);
    }
};

TEST_F(PathOverrides, RealProgramFileIsThisTest) {
    const auto path = ProgramFilePath();
    ASSERT_TRUE(path.has_value());
    // Holds only while the test binary is named platform_tests.
    EXPECT_EQ(ProgramBaseName(), u"platform_tests");
#if defined(_WIN32)
    EXPECT_EQ(ProgramDirectory() + u"\\platform_tests.exe", *path);
#else
    EXPECT_EQ(ProgramDirectory() + u"/platform_tests", *path);
#endif
}

TEST_F(PathOverrides, SplitsAtLastSeparatorAndLastDot) {
    struct Case {
        const char16_t* path;
        const char16_t* directory;
        const char16_t* baseName;
    };
    // On Windows both separators count, so in C:\opt/a.b.c the slash is the last one. A dot inside
    // a directory name such as rav.d is ignored. A root keeps its separator, and a bare file name
    // gives the directory ".".
    const Case cases[] = {
#if defined(_WIN32)
        {u"C:\\Program Files\\rav\\Ravelin.exe", u"C:\\Program Files\\rav", u"Ravelin"},
        {u"C:\\rav.d\\Ravelin", u"C:\\rav.d", u"Ravelin"},
        {u"C:\\opt/a.b.c", u"C:\\opt", u"a.b"},
        {u"\\Ravelin", u"\\", u"Ravelin"},
#else
        {u"/opt/rav/Ravelin.exe", u"/opt/rav", u"Ravelin"},
        {u"/opt/rav.d/Ravelin", u"/opt/rav.d", u"Ravelin"},
        {u"/opt/a.b.c", u"/opt", u"a.b"},
        {u"/Ravelin", u"/", u"Ravelin"},
#endif
        {u"Ravelin.exe", u".", u"Ravelin"},
    };
    for (const Case& c : cases) {
        // The override replaces the real path for all three queries.
        platform::SetProgramFileOverride(std::u16string(c.path));
        EXPECT_EQ(ProgramDirectory(), c.directory);
        EXPECT_EQ(ProgramBaseName(), c.baseName);
    }
}

TEST_F(PathOverrides, UnknownAndTooLongPaths) {
    // An empty override counts as an unknown path: no file path, directory ".", base name
    // "unknown".
    platform::SetProgramFileOverride(std::u16string());
    EXPECT_FALSE(ProgramFilePath().has_value());
    EXPECT_EQ(ProgramDirectory(), u".");
    EXPECT_EQ(ProgramBaseName(), u"unknown");

    // One slash plus kMaxPathUnits - 2 units makes kMaxPathUnits - 1 units, which is still
    // accepted. One unit more is rejected.
    std::u16string longest = u"/" + std::u16string(platform::kMaxPathUnits - 2, u'x');
    platform::SetProgramFileOverride(longest);
    EXPECT_TRUE(ProgramFilePath().has_value());
    platform::SetProgramFileOverride(longest + u"x");
    EXPECT_FALSE(ProgramFilePath().has_value());
}

#if defined(_WIN32)
TEST_F(PathOverrides, TempIsTheTempVariableElseTheSystemTemporaryDirectory) {
    wchar_t saved[MAX_PATH] = {};
    // The current TEMP value is saved so it can be put back at the end.
    const bool hadTemp = GetEnvironmentVariableW(L"TEMP", saved, MAX_PATH) > 0;

    ASSERT_TRUE(SetEnvironmentVariableW(L"TEMP", L"C:\\t\\temp\\"));
    // The trailing backslash of TEMP is dropped.
    EXPECT_EQ(platform::TempDirectory(), u"C:\\t\\temp");
    ASSERT_TRUE(SetEnvironmentVariableW(L"TEMP", nullptr));
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, system), 0u);
    std::u16string expected(reinterpret_cast<const char16_t*>(system));
    while (expected.size() > 3 && expected.back() == u'\\') {
        expected.pop_back();
    }
    EXPECT_EQ(platform::TempDirectory(), expected);
    // An override takes precedence over the environment.
    platform::SetTempDirectoryOverride(u"C:\\t\\override");
    EXPECT_EQ(platform::TempDirectory(), u"C:\\t\\override");

    SetEnvironmentVariableW(L"TEMP", hadTemp ? saved : nullptr);
}

#else
TEST_F(PathOverrides, TempFallsBackFromTempToTmpdirToTmp) {
    // The values are copied into strings because setenv and unsetenv may invalidate the pointers
    // getenv returned.
    const char* savedTemp = std::getenv("TEMP");
    const char* savedTmpdir = std::getenv("TMPDIR");
    const std::string temp = savedTemp ? savedTemp : "";
    const std::string tmpdir = savedTmpdir ? savedTmpdir : "";

    // TEMP is preferred over TMPDIR, and with both unset the result is /tmp.
    setenv("TEMP", "/t/temp", 1);
    setenv("TMPDIR", "/t/tmpdir", 1);
    EXPECT_EQ(platform::TempDirectory(), u"/t/temp");
    unsetenv("TEMP");
    EXPECT_EQ(platform::TempDirectory(), u"/t/tmpdir");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::TempDirectory(), u"/tmp");
    platform::SetTempDirectoryOverride(u"/t/override");
    EXPECT_EQ(platform::TempDirectory(), u"/t/override");

    // A variable that was unset beforehand stays unset, because unsetenv already removed it.
    if (savedTemp) {
        setenv("TEMP", temp.c_str(), 1);
    }
    if (savedTmpdir) {
        setenv("TMPDIR", tmpdir.c_str(), 1);
    }
}
#endif

TEST(Utf8, RoundTripsAndRefusesLoneSurrogates) {
    // The text covers characters that need one, two, three and four UTF-8 bytes, the last written
    // as a surrogate pair.
    const std::u16string text = u"a\u00e9\u4e2d\U0001F600'z";
    std::string utf8;
    ASSERT_TRUE(platform::Utf16ToUtf8(text, &utf8));
    EXPECT_EQ(utf8, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80'z");
    EXPECT_EQ(platform::Utf8ToUtf16(utf8), text);

    std::string untouched = "keep";
    // The first case is a high surrogate with nothing after it. The second is a low surrogate with
    // no high one before it.
    EXPECT_FALSE(platform::Utf16ToUtf8(std::u16string(1, u'\xD800'), &untouched));
    EXPECT_FALSE(platform::Utf16ToUtf8(u"x" + std::u16string(1, u'\xDC00'), &untouched));
    EXPECT_EQ(untouched, "keep");

    // Shown texts: a lone surrogate becomes U+FFFD, pairs and the rest stay.
    EXPECT_EQ(platform::Utf16ToUtf8Lossy(u"a" + std::u16string(1, u'\xD800') + u"b\U0001F600" +
                                         std::u16string(1, u'\xDC00')),
              "a\xEF\xBF\xBD"
              "b\xF0\x9F\x98\x80\xEF\xBF\xBD");

    // Truncated, overlong, stray continuation and encoded-surrogate sequences.
    EXPECT_EQ(platform::Utf8ToUtf16("a\xE4\xB8"), u"a\uFFFD");
    // Each malformed sequence becomes a single U+FFFD, and the valid character after it is kept.
    EXPECT_EQ(platform::Utf8ToUtf16("\xC0\xAF"
                                    "b"),
              u"\uFFFDb");
    EXPECT_EQ(platform::Utf8ToUtf16("\x80z"), u"\uFFFDz");
    EXPECT_EQ(platform::Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");

    // The strict reading refuses each of those and leaves its result alone; a whole text
    // reads as the lossy one does.
    std::u16string kept = u"keep";
    // The strict overload returns false for each, including one more malformed case than the lossy
    // checks above.
    for (const char* bad : {"a\xE4\xB8", "\xC0\xAF", "\x80z", "\xED\xA0\x80", "\xF8\x88"}) {
        EXPECT_FALSE(platform::Utf8ToUtf16(bad, &kept)) << bad;
    }
    EXPECT_EQ(kept, u"keep");
    // On success the strict overload replaces the old content of its result.
    ASSERT_TRUE(platform::Utf8ToUtf16(utf8, &kept));
    EXPECT_EQ(kept, text);
}

} // namespace
