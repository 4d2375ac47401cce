// The command line's parsing, on both platforms (the Windows suite runs it under Wine).
#include "tools/ravelin-cli/cli_options.h"

#include <gtest/gtest.h>

namespace {

// A drive root keeps the separators of its platform: a file name can follow it.
TEST(CliOptions, AUsbRootEndsWithOneSeparatorOfItsPlatform) {
    struct Case {
        const char* given;
        const char16_t* root;
    };
#ifdef _WIN32
    const Case cases[] = {
        {"E:\\", u"E:\\"},
        {"E:\\packages", u"E:\\packages\\"},
        {"E:/packages/", u"E:/packages/"},
    };
#else
    const Case cases[] = {
        {"/media/usb", u"/media/usb/"},
        {"/media/usb/", u"/media/usb/"},
    };
#endif
    for (const Case& c : cases) {
        const cli::ParseResult parsed =
            cli::ParseCommandLine({"--check-package", "--usb-root", c.given});
        ASSERT_TRUE(parsed.ok) << c.given << ": " << parsed.error;
        EXPECT_EQ(parsed.options.usbRoot, c.root) << c.given;
    }
}

} // namespace
