/*
 * Checks the main window without any simulated fleet: rows come from discovery records posted
 * straight to the window, and every message box is answered from the fixture's script. Each test
 * opens its own window through Open, which waits for the listener and usually switches to range
 * mode before anything is clicked. The checks go through the window's controls, the engine's
 * device table and the shared thread context, so they see both what is shown and what the worker
 * threads were told. Closing tests capture stderr to confirm that both worker threads ended before
 * the close returned.
 */
#include "app/windows/about_dlg.h"
#include "main_window_fixture.h"
#include "platform/fixed_text.h"
#include "request/thread_context.h"
#include "tests/support/net_namespace.h"
#include "ui/key_state.h"
#include "ui/testing/driver.h"

#include <vector>

namespace {

// Rows posted with this address need no unit behind them; they can be listed, selected and passed
// over without any reply.
const uint8_t kNowhere[4] = {127, 0, 0, 1}; // no unit listens on this test's ports

// Collects every recorded box text in call order, as UTF-8, so a whole sequence can be compared at
// once or the first text printed when no box was expected.
std::vector<std::string> Texts(const ui::ScriptedMessageBoxes& boxes) {
    std::vector<std::string> texts;
    for (const ui::MessageBoxCall& call : boxes.calls()) {
        texts.push_back(MainWindowTest::U8(call.text));
    }
    return texts;
}

} // namespace

// The accepted ranges send up to 501 datagrams to 10.0.x.x: they run in a namespace of
// their own in which that whole block is local, so none can leave it.
TEST_F(MainWindowTest, SearchChecksTheRangeAsTheRequestConvertsIt) {
    // Outside the namespace the test only reruns itself in a fresh one and checks that the rerun
    // succeeded; the cases run only inside the rerun.
    if (!testns::InTestNamespace()) {
        EXPECT_TRUE(testns::RerunInNewNamespace());
        return;
    }
    ASSERT_TRUE(testns::Shell("ip route add local 10.0.0.0/16 dev lo"));
    struct Case {
        const char* start;
        const char* end;
        const char* message; // null: the search is sent
        const char* caption;
    };
    const Case cases[] = {
        {"10.0.0.1", "10.0.1.245", nullptr, ""},
        {"10.0.0.1", "10.0.1.246", "Search range is too large (501), narrow it down to 500 or less",
         "Search Parameter error"},
        {"", "10.0.0.9", "Invalid NULL IP Address", ""},
        {"10.0.0.9", "10.0.0.8", "End IP Address is less than the starting IP Address", ""},
        {"10.0.0.9", "", nullptr, ""},
        // Parts keep their low 8 bits, in the check as in the request: 10.0.1.44.
        {"10.0.0.1", "10.0.1.300", nullptr, ""},
        {"10.0.0.1", "10.0.2.500", "Search range is too large (755), narrow it down to 500 or less",
         "Search Parameter error"},
    };
    auto window = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " - " + c.end);
        // A row posted before each case shows that Search empties the list and the table even when
        // the range is then refused.
        PostUnit(*window, 0, kNowhere); // Search empties the list first, whatever follows
        boxes.ClearCalls();
        SetText(*window, kStartAddressEdit, c.start);
        SetText(*window, kEndAddressEdit, c.end);
        Click(*window, kSearchButton);
        // Checked right after the click: with no unit on 10.0.x.x, accepted ranges leave the list
        // empty too.
        EXPECT_EQ(Rows(*window), 0);
        EXPECT_EQ(engine.Table().count, 0);
        if (c.message) {
            ASSERT_EQ(boxes.calls().size(), 1u);
            EXPECT_EQ(BoxText(0), c.message);
            EXPECT_EQ(BoxCaption(0), c.caption);
        } else {
            // An unexpected box fails the case and prints its text.
            EXPECT_TRUE(boxes.calls().empty()) << Texts(boxes).front();
        }
    }
}

TEST_F(MainWindowTest, BroadcastBoxTogglesTheRangeControlsAndTheSearchMode) {
    // Opened without range mode, the broadcast box starts ticked, the range edits are hidden and
    // the shared search flags lack kSearchByRange; one click shows the edits and sets the flag.
    auto window = Open(false, false);
    EXPECT_TRUE(window->IsItemChecked(kBroadcastBox));
    EXPECT_FALSE(Shown(*window, kStartAddressEdit));
    EXPECT_EQ(TheThreadContext().searchFlags.load() & kSearchByRange, 0u);
    Click(*window, kBroadcastBox);
    EXPECT_TRUE(Shown(*window, kEndAddressEdit));
    EXPECT_NE(TheThreadContext().searchFlags.load() & kSearchByRange, 0u);
}

TEST_F(MainWindowTest, OpeningFillsTheContextAndStartsBothThreads) {
    ConfigValues& config = TheConfig();
    // A group name of 63 characters reaches the context as its first 31 and a zero.
    const std::u16string longName(63, u'g');
    // The 63 characters overwrite the fixture's name; the context copy checked below keeps 31 of
    // them.
    longName.copy(config.groupname, 63);
    ASSERT_NE(SaveConfigItem(kCfgGroupName), 0);
    auto window = Open(false, false);
    const ThreadContext& context = TheThreadContext();
    // The three station ports come from the fixture's saved items; managerPort and cipherMode are
    // not among those items, so these values come from the defaults or the opening itself.
    EXPECT_EQ(context.broadcastPort, BroadcastPort());
    EXPECT_EQ(context.listenPort, ListenPort());
    EXPECT_EQ(context.unitSessionPort, SessionPort());
    EXPECT_EQ(context.managerPort, 2002);
    EXPECT_EQ(context.cipherMode, 1);
    EXPECT_EQ(std::u16string(context.groupName), std::u16string(31, u'g'));
    EXPECT_EQ(std::u16string(context.groupKey), u"stationpw");
    EXPECT_EQ(std::u16string(context.listenEventName), u"RavelinBroadListenEvent");
    // Opening creates the listen event and the engine's updater event, records both worker thread
    // ids and makes this window the target of notifications.
    EXPECT_NE(context.listenEvent, nullptr);
    EXPECT_NE(engine.updaterEvent(), nullptr);
    EXPECT_NE(context.listenerThreadId.load(), 0u);
    EXPECT_NE(context.upgraderThreadId.load(), 0u);
    EXPECT_EQ(platform::GetNotifyWindow(), window->handle());
    EXPECT_EQ(Text(*window, kTestButton), "Test Connection");
    // With nothing selected the three command buttons start disabled, and in non-extended mode the
    // four group and refresh controls stay hidden.
    for (int id : {kUpgradeButton, kTestButton, kSecondariesButton}) {
        EXPECT_FALSE(Enabled(*window, id)) << id;
    }
    for (int id : {kRefreshListButton, kAssignGroupButton, kGetGroupInfoButton, kCancelButton}) {
        EXPECT_FALSE(Shown(*window, id)) << id;
    }
}

TEST_F(MainWindowTest, ClearListAsksOnlyWhenThereIsSomethingToClear) {
    auto window = Open();
    Click(*window, kClearListButton);
    // An empty list clears without asking, so no box is recorded.
    EXPECT_TRUE(boxes.calls().empty());

    PostUnit(*window, 0, kNowhere);
    PostUnit(*window, 1, kNowhere);
    // Answered No, the question leaves both rows in place.
    boxes.QueueAnswer(ui::MessageBoxResult::No);
    Click(*window, kClearListButton);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(BoxText(0), "Are you sure you want to clear all the entries in the list?");
    EXPECT_EQ(BoxCaption(0), "Clear List");
    EXPECT_EQ(Rows(*window), 2);

    boxes.QueueAnswer(ui::MessageBoxResult::Yes);
    Click(*window, kClearListButton);
    EXPECT_EQ(Rows(*window), 0);
    // Yes empties the engine's table as well as the list.
    EXPECT_EQ(engine.Table().count, 0);
}

// Deleting rows is no selection change: Clear List and a filter's rebuild of the list
// leave the three command buttons as they were.
TEST_F(MainWindowTest, ClearListAndFilterRebuildsKeepTheCommandButtons) {
    auto window = Open();
    PostUnit(*window, 0, kNowhere);
    Click(*window, kSelectAllButton);
    ASSERT_TRUE(Enabled(*window, kUpgradeButton));
    // Unticking Present rebuilds the list without the Present row; the buttons keep the state the
    // earlier selection gave them.
    Click(*window, kPresentBox); // hides it
    EXPECT_EQ(Rows(*window), 0);
    for (int id : {kUpgradeButton, kTestButton, kSecondariesButton}) {
        EXPECT_TRUE(Enabled(*window, id)) << id;
    }
    Click(*window, kPresentBox);
    ASSERT_EQ(Rows(*window), 1);
    // After the row is shown again, Clear List likewise leaves the buttons enabled.
    boxes.QueueAnswer(ui::MessageBoxResult::Yes);
    Click(*window, kClearListButton);
    for (int id : {kUpgradeButton, kTestButton, kSecondariesButton}) {
        EXPECT_TRUE(Enabled(*window, id)) << id;
    }
}

// Enter presses the focused button; in the list or an address field it runs Search.
TEST_F(MainWindowTest, EnterPressesTheFocusedButtonAndElsewhereSearches) {
    auto window = Open();
    PostUnit(*window, 0, kNowhere);
    // Enter on a focused button runs that button: Select All marks the row and no Search empties
    // the list.
    window->FocusItem(kSelectAllButton);
    ASSERT_TRUE(ui::test::PressKey(*window, ui::Key::Enter));
    EXPECT_EQ(Rows(*window), 1); // no Search: the list is kept
    EXPECT_EQ(engine.Table().slots[0].selection, kShownSelected);

    // With focus in the start address, Enter runs Search, which clears the table before anything
    // is sent.
    SetText(*window, kStartAddressEdit, "127.0.0.9");
    window->FocusItem(kStartAddressEdit);
    ASSERT_TRUE(ui::test::PressKey(*window, ui::Key::Enter));
    EXPECT_EQ(engine.Table().count, 0); // Search empties the list first
}

TEST_F(MainWindowTest, SelectAllAndClearSelectionsMarkTheEntries) {
    auto window = Open();
    PostUnit(*window, 0, kNowhere);
    PostUnit(*window, 1, kNowhere);
    Click(*window, kSelectAllButton);
    // Select All selects both rows in the list and marks each table entry kShownSelected, which
    // enables Upgrade.
    EXPECT_EQ(window->List(kDeviceListId).SelectedRows().size(), 2);
    EXPECT_EQ(engine.Table().slots[0].selection, kShownSelected);
    EXPECT_EQ(engine.Table().slots[1].selection, kShownSelected);
    EXPECT_TRUE(Enabled(*window, kUpgradeButton));
    // Clearing returns the entries to kShown, leaves no row selected and disables Upgrade again.
    Click(*window, kClearSelectionsButton);
    EXPECT_TRUE(!window->List(kDeviceListId).AnySelected());
    EXPECT_EQ(engine.Table().slots[1].selection, kShown);
    EXPECT_FALSE(Enabled(*window, kUpgradeButton));
}

TEST_F(MainWindowTest, TheBootloaderQuestionNeedsExtendedModeAndCtrl) {
    const std::string firmware =
        "Are you sure you want to upgrade the Firmware for all the PDUs in the list?";
    const std::string bootloader =
        "Are you sure you want to upgrade the Bootloader for all the PDUs in the list?";
    struct Case {
        bool extended;
        bool control;
        std::string question;
    };
    // Only extended mode together with Ctrl held turns the question to the bootloader; the other
    // three combinations ask about firmware.
    const Case cases[] = {
        {false, false, firmware},
        {false, true, firmware},
        {true, false, firmware},
        {true, true, bootloader},
    };
    // Somewhere to fetch either package from (the opening reads the store), so the
    // question is asked.
    CopyText(u"127.0.0.1", TheConfig().upgradetftp);
    CopyText(u"tevpack-3.19.0.bin", TheConfig().upgradefile);
    CopyText(u"tevblpack-1.3.bin", TheConfig().upgradeblfile);
    for (ConfigKind kind : {kCfgUpgradeTftp, kCfgUpgradeFile, kCfgUpgradeBlFile}) {
        ASSERT_NE(SaveConfigItem(kind), 0);
    }
    for (const Case& c : cases) {
        auto window = Open(c.extended);
        PostUnit(*window, 0, kNowhere);
        Click(*window, kSelectAllButton);
        // The override makes the window read Ctrl as held or not for this click only; it is reset
        // right after, so later cases and tests see the real key state.
        ui::SetKeyStateOverride(ui::KeyState{c.control, false});
        boxes.ClearCalls();
        // Answering No means nothing starts: no pass, the button keeps its label and the upgrade
        // bit of the shared job flags stays clear.
        boxes.QueueAnswer(ui::MessageBoxResult::No); // nothing starts
        Click(*window, kUpgradeButton);
        ui::SetKeyStateOverride(std::nullopt);
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(BoxText(0), c.question);
        EXPECT_EQ(BoxCaption(0), "Upgrade");
        EXPECT_FALSE(window->upgradeRunning());
        EXPECT_EQ(Text(*window, kUpgradeButton), "Upgrade");
        EXPECT_EQ(TheThreadContext().jobFlags.load() & kJobUpgradePass, 0);
    }
}

TEST_F(MainWindowTest, APassButtonStaysAnAbortUntilTheEndAndThenWaitsForTheSelection) {
    auto window = Open();
    PostUnit(*window, 0, kNowhere);
    Click(*window, kSelectAllButton);
    // A test pass starts with no confirmation, and its button turns into the abort.
    Click(*window, kTestButton);
    EXPECT_TRUE(boxes.calls().empty()); // no confirmation
    EXPECT_TRUE(window->testRunning());
    EXPECT_EQ(Text(*window, kTestButton), "Abort Test");
    // The abort stays in reach whatever the selection.
    Click(*window, kClearSelectionsButton);
    EXPECT_TRUE(Enabled(*window, kTestButton));
    // Upgrade still follows the selection and is disabled once nothing is selected.
    EXPECT_FALSE(Enabled(*window, kUpgradeButton));

    boxes.QueueAnswer(ui::MessageBoxResult::Yes);
    // Clicking the abort asks first; Yes ends the pass.
    Click(*window, kTestButton);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(BoxText(0), "Are you sure you want to abort the test connection operation?");
    EXPECT_EQ(BoxCaption(0), "Abort Test");
    ASSERT_TRUE(ui::test::WaitFor([&] { return !window->testRunning(); }, 20000));
    EXPECT_EQ(Text(*window, kTestButton), "Test Connection");
    // After the pass the button gets its label back but stays disabled until a row is selected
    // again; the progress bar is left at 100.
    EXPECT_FALSE(Enabled(*window, kTestButton));
    EXPECT_EQ(window->ProgressPosition(kProgressBar), 100);
    window->List(kDeviceListId).Select(0, true);
    EXPECT_TRUE(Enabled(*window, kTestButton));
}

TEST_F(MainWindowTest, SecondariesWithNothingWorkableSaysSo) {
    auto window = Open();
    PostUnit(*window, 0, kNowhere);
    // Called directly with nothing selected, then through the button with a row that is Present
    // and has no secondaries: both give the same exclamation box.
    window->OnSecondaries(); // no row selected
    Click(*window, kSelectAllButton);
    Click(*window, kSecondariesButton); // selected, but Present and without secondaries
    ASSERT_EQ(boxes.calls().size(), 2u);
    for (const ui::MessageBoxCall& call : boxes.calls()) {
        EXPECT_EQ(call.text, u"No appropriate workable selections were made, please try again!");
        EXPECT_EQ(call.caption, u"Secondary PDUs");
        EXPECT_EQ(call.style, ui::kMbIconExclamation);
    }
}

TEST_F(MainWindowTest, GroupCommandsWithoutASelectionFindNoEntry) {
    auto window = Open();
    // Both group commands are called directly with no row selected, and each reports once.
    window->OnGetGroupInfo();
    window->OnAssignGroup();
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{"Could not find a valid entry",
                                                      "Could not find a valid entry"}));
}

TEST_F(MainWindowTest, NotificationsForOtherWindowsAndStrayPercentagesChangeNothing) {
    auto window = Open();
    // Posts a notification with the given code and value, carrying a blank record when asked.
    const auto post = [&](uintptr_t code, intptr_t value, bool record) {
        platform::Message message;
        message.id = platform::WM_DEVICE_NOTIFY;
        message.wParam = code;
        message.lParam = value;
        if (record) {
            message.record = platform::Payload::Of(std::make_unique<DeviceEntry>());
        }
        ASSERT_TRUE(platform::PostWindowMessage(window->handle(), std::move(message)));
    };
    // Only the first post has an effect, putting the bar at 40; the record posted with code 5 adds
    // no row, and the code 4 and negative values leave the bar unchanged.
    post(3, 40, false);
    post(5, 0, true); // freed unread
    post(4, 150, false);
    post(3, -1, false);
    // Gives the window time to dispatch all four posted messages before the checks.
    ui::test::ProcessEvents(50);
    EXPECT_EQ(window->ProgressPosition(kProgressBar), 40);
    EXPECT_EQ(Rows(*window), 0);
}

TEST_F(MainWindowTest, EveryWayOfClosingStopsTheWorkers) {
    // Exit, closing the window, Escape and the hidden Cancel command dispatched directly must each
    // stop both workers.
    const std::vector<std::function<void(CRavelinDlg&)>> closers = {
        [](CRavelinDlg& w) { Click(w, kExitButton); },
        [](CRavelinDlg& w) { ui::test::CloseWindow(w); },
        [](CRavelinDlg& w) { ui::test::PressKey(w, ui::Key::Escape); },
        [](CRavelinDlg& w) { w.DispatchCommand(kCancelButton, ui::Notify::Clicked); }, // hidden
    };
    for (size_t i = 0; i < closers.size(); ++i) {
        SCOPED_TRACE(i);
        auto window = Open();
        ASSERT_NE(TheThreadContext().listenerThreadId.load(), 0u);
        // Each way of closing writes exactly this one line to stderr when every worker thread has
        // ended.
        testing::internal::CaptureStderr();
        closers[i](*window);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(window->IsVisible());
        EXPECT_EQ(said, "All child threads have exited gracefully\r\n");
        // Zeroed thread ids and a cleared listen event show that cleanup finished before the close
        // returned, and the engine reports that no worker outlived it.
        EXPECT_EQ(TheThreadContext().listenerThreadId.load(), 0u);
        EXPECT_EQ(TheThreadContext().upgraderThreadId.load(), 0u);
        EXPECT_EQ(TheThreadContext().listenEvent, nullptr);
        EXPECT_FALSE(engine.outlived());
    }
}

TEST_F(MainWindowTest, ClosingWhileATestPassRunsEndsItWithinTheWait) {
    auto window = Open();
    PostUnit(*window, 0, kNowhere);
    Click(*window, kSelectAllButton);
    Click(*window, kTestButton);
    ASSERT_TRUE(window->testRunning());
    // The pass is given time to reach its first wait, so closing has to end a pass in progress.
    ui::test::ProcessEvents(100); // the pass is in its first wait
    testing::internal::CaptureStderr();
    ui::test::CloseWindow(*window);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "All child threads have exited gracefully\r\n");
    EXPECT_FALSE(engine.outlived());
}

// After Configure saves new package versions, the version filter compares with them.
TEST_F(MainWindowTest, TheVersionFilterUsesTheVersionsConfigureSaved) {
    auto window = Open();
    // The runner given here replaces the configuration window: it writes kernel version 4.19.5
    // into the settings and returns true, as a saved configuration does.
    window->SetConfigureRunner([](const ui::Dialog*) {
        const uint8_t kernel[3] = {4, 19, 5};
        std::memcpy(TheConfig().upgkernversion, kernel, 3);
        return true;
    });
    const uint8_t ip[4] = {127, 0, 0, 2};
    PostUnit(*window, 0, ip); // every version 0.0.0
    // Show All ticks every box: untick Greater Than and Less Than to keep Equal alone.
    Click(*window, kGreaterThanBox);
    Click(*window, kLessThanBox);
    ASSERT_EQ(Rows(*window), 1); // equal to the references of the start

    // Choosing Configure runs the runner above, so the filter's reference kernel becomes 4.19.5.
    EXPECT_TRUE(ui::test::ChooseSystemMenuItem(*window, kConfigureCommand));
    // A refresh of the list: the filter boxes rebuild it.
    Click(*window, kLessThanBox);
    Click(*window, kLessThanBox);
    // Compared with 4.19.5, the unit's kernel 0.0.0 is older, so Equal alone hides it; ticking
    // Less Than again brings the row back.
    EXPECT_EQ(Rows(*window), 0); // the unit's kernel is now older
    Click(*window, kLessThanBox);
    EXPECT_EQ(Rows(*window), 1);
}

TEST_F(MainWindowTest, TheWindowMenuOpensTheAboutBox) {
    auto window = Open();
    bool shown = false;
    // Checks the about box's first item text, then closes the box with OK.
    ui::test::WhenModal<CAboutDlg>([&](CAboutDlg& about) {
        shown = about.ItemText(0) == u"About Korvana Firmware Upgrader";
        EXPECT_TRUE(ui::test::Click(about, ui::kIdOk));
    });
    EXPECT_TRUE(ui::test::ChooseSystemMenuItem(*window, kAboutCommand));
    EXPECT_TRUE(shown);
    // Configure, with no configuration window given, shows nothing.
    EXPECT_TRUE(ui::test::ChooseSystemMenuItem(*window, kConfigureCommand));
    // No message box appears either.
    EXPECT_TRUE(boxes.calls().empty());
}
