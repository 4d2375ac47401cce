/*
 * Tests the application's startup: the about box's texts and OK button, how the application object
 * takes its program and temporary directories from platform overrides, how InitInstance chooses
 * extended mode and runs the given window callback, and single-instance activation between two
 * objects of one name. The platform and key-state overrides are process-wide, so each test that
 * sets them resets them to nullopt at its end. UniqueName gives every application object its own
 * name, so one test's single-instance check cannot see another test's instance.
 */
#include "app/station_identity.h"
#include "app/windows/about_dlg.h"
#include "app/windows/interface_choice.h"
#include "app/windows/ravelin_app.h"
#include "config/config_items.h"
#include "netif/windows/select_addr_dlg.h"
#include "platform/program_paths.h"
#include "tests/config/temp_program_dir.h"
#include "ui/key_state.h"
#include "ui/testing/driver.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// A program name of this test alone, so parallel runs never meet.
std::u16string UniqueName(const char* tag) {
    // The serial keeps counting across calls in one process, so two names with the same tag still
    // differ: with pid 4242, the first call with "dirs" gives "ravelin-test-4242-dirs-1".
    static int serial = 0;
    const std::string name =
        "ravelin-test-" + std::to_string(::getpid()) + "-" + tag + "-" + std::to_string(++serial);
    // Each char is widened to one UTF-16 unit, which gives the same text only for ASCII; the pid,
    // the serial and every tag passed here are ASCII.
    return std::u16string(name.begin(), name.end());
}

} // namespace

TEST(AboutBox, ShowsVersion120AndOkCloses) {
    CAboutDlg about;
    ASSERT_TRUE(about.Create());
    EXPECT_EQ(about.ItemText(0), u"About Korvana Firmware Upgrader");
    ASSERT_TRUE(about.HasItem(kAboutVersionTextId));
    EXPECT_EQ(about.ItemText(kAboutVersionTextId), u"Firmware Upgrader, Version 1.2.0");
    // The simulated click on OK must hide the dialog and record OK as its result.
    ASSERT_TRUE(ui::test::Click(about, ui::kIdOk));
    EXPECT_FALSE(about.IsVisible());
    EXPECT_EQ(about.result(), ui::kIdOk);
}

TEST(RavelinApp, ConstructionTakesTheProgramAndTemporaryDirectories) {
    const std::filesystem::path temp =
        std::filesystem::temp_directory_path() / ("ravelin-temp-" + std::to_string(::getpid()));
    // A directory left by an earlier run is removed first, so the check below shows that the
    // constructor itself created it.
    std::filesystem::remove_all(temp);
    // The program directory is the parent of the program file: "/opt/ravelin/bin/Ravelin" gives
    // "/opt/ravelin/bin".
    platform::SetProgramFileOverride(u"/opt/ravelin/bin/Ravelin");
    platform::SetTempDirectoryOverride(temp.u16string());
    {
        CRavelinApp app(UniqueName("dirs"));
        EXPECT_EQ(app.programDirectory(), u"/opt/ravelin/bin");
        EXPECT_EQ(app.temporaryDirectory(), temp.u16string());
        EXPECT_TRUE(std::filesystem::is_directory(temp)); // created
        EXPECT_FALSE(app.extendedMode());
    }
    // A program path that cannot be had, and a TEMP too long for its buffer: both ".".
    platform::SetProgramFileOverride(u"");
    platform::SetTempDirectoryOverride(u"/" + std::u16string(300, u'x'));
    {
        CRavelinApp app(UniqueName("dots"));
        EXPECT_EQ(app.programDirectory(), u".");
        EXPECT_EQ(app.temporaryDirectory(), u".");
    }
    // Resetting to nullopt brings back the real program file and TEMP for the tests that follow.
    platform::SetProgramFileOverride(std::nullopt);
    platform::SetTempDirectoryOverride(std::nullopt);
    std::filesystem::remove_all(temp);
}

TEST(RavelinApp, InitialisationDecidesExtendedModeRunsTheWindowAndReturnsFalse) {
    struct Case {
        std::vector<std::u16string> arguments;
        ui::KeyState keys;
        bool extended;
    };
    // With "/x-debug" extended mode is on without any keys, and with no arguments it is on only
    // when both key-state flags are set; "-x" with only the second flag leaves it off.
    const Case cases[] = {
        {{u"/x-debug"}, {false, false}, true},
        {{}, {true, true}, true},
        {{}, {true, false}, false},
        {{u"-x"}, {false, true}, false},
    };
    for (const Case& c : cases) {
        ui::SetKeyStateOverride(c.keys);
        CRavelinApp app(UniqueName("mode"));
        int runs = 0;
        bool extendedSeen = false;
        // InitInstance is expected to return false in every case, and only after it has called the
        // window callback exactly once with the mode already decided.
        EXPECT_FALSE(app.InitInstance(c.arguments, [&](CRavelinApp& running) {
            ++runs;
            extendedSeen = running.extendedMode();
        }));
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(extendedSeen, c.extended);
    }
    ui::SetKeyStateOverride(std::nullopt);
}

TEST(RavelinApp, ASecondStartActivatesTheFirstAndEnds) {
    const std::u16string name = UniqueName("single");
    bool secondRan = true;
    bool activated = false;
    {
        CRavelinApp first(name);
        first.InitInstance({}, [&](CRavelinApp& running) {
            // The about box is only a real window to register, hidden straight away so that its
            // becoming visible can show the activation.
            CAboutDlg window; // any window will do
            ASSERT_TRUE(window.Create());
            window.EndDialog(ui::kIdOk); // out of sight
            running.instanceChecker().SetMainWindow(&window);

            CRavelinApp second(name);
            // secondRan starts true and is cleared only here, so if the first instance never
            // reached its callback the check after the block fails.
            secondRan = false;
            EXPECT_FALSE(second.InitInstance({}, [&](CRavelinApp&) { secondRan = true; }));
            // Activation of the first instance's window is waited for, up to the given limit,
            // rather than checked at once.
            activated = ui::test::WaitFor([&] { return window.IsVisible(); }, 5000);
            // The window is unregistered before it is destroyed at the end of this callback, so
            // the checker never holds a pointer to a destroyed window.
            running.instanceChecker().SetMainWindow(nullptr);
        });
    }
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(activated);

    // Once the first instance has gone, the next start runs its window again.
    CRavelinApp third(name);
    int runs = 0;
    third.InitInstance({}, [&](CRavelinApp&) { ++runs; });
    EXPECT_EQ(runs, 1);
}

class StartupIdentityTest : public TempProgramDir {};

TEST_F(StartupIdentityTest, WithoutASettingsFileTheInterfaceSelectionRunsFirst) {
    SetConfigDefaults();
    LoadAllConfigItems();
    bool shown = false;
    ui::test::WhenModal<CSelectAddrDlg>([&](CSelectAddrDlg& dialog) {
        shown = true;
        EXPECT_TRUE(ui::test::Click(dialog, kCancelButtonId));
    });
    // With no settings file the selection dialog is shown, and cancelling it still lets
    // EnsureStationIdentity return true.
    EXPECT_TRUE(EnsureStationIdentity(ModalInterfaceSelection(nullptr)));
    EXPECT_TRUE(shown);
    // After the cancel no station MAC address may be stored: either there is no database, or
    // loading the MAC item gives 0.
    EXPECT_FALSE(DatabaseExists() && LoadConfigItem(kCfgMgrMacAddr) != 0);
}
