// The dialog framework through its test driver: a template's controls by id, the list
// view, modal runs with Enter and Esc, the window menu, timers, message boxes and posted
// messages. Runs on whichever backend the test main installs.
#include "ui/dialog.h"
#include "ui/list_view.h"
#include "ui/message_box.h"
#include "ui/testing/driver.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using ui::ControlKind;

namespace {

// Recorded events show these ids as numbers, so kCount appears as "click 10" and kRows as
// "selection 30". kIdOk and kIdCancel appear as 1 and 2 in the modal tests.
enum ProbeId : int {
    kCount = 10,
    kTick = 11,
    kRadioA = 12,
    kRadioB = 13,
    kRadioC = 14,
    kRadioD = 15,
    kDigits = 16,
    kName = 17,
    kShown = 18,
    kDrives = 19,
    kBar = 20,
    kNote = 21,
    kHiddenButton = 22,
    kOffButton = 23,
    kRows = 30,
};

// Each entry gives kind, id, text, style and four layout numbers. kGroup starts a new radio run,
// so A and B form one group and C and D another.
constexpr ui::ControlTemplate kProbeControls[] = {
    {ControlKind::PushButton, ui::kIdOk, u"OK", ui::kDefaultButton, 250, 5, 50, 14},
    {ControlKind::PushButton, ui::kIdCancel, u"Cancel", 0, 250, 22, 50, 14},
    {ControlKind::PushButton, kCount, u"Count", 0, 250, 39, 50, 14},
    {ControlKind::CheckBox, kTick, u"Tick", 0, 5, 5, 60, 10},
    {ControlKind::RadioButton, kRadioA, u"A", ui::kGroup, 5, 18, 30, 10},
    {ControlKind::RadioButton, kRadioB, u"B", 0, 40, 18, 30, 10},
    {ControlKind::RadioButton, kRadioC, u"C", ui::kGroup, 80, 18, 30, 10},
    {ControlKind::RadioButton, kRadioD, u"D", 0, 115, 18, 30, 10},
    {ControlKind::Edit, kDigits, u"", ui::kNumber, 5, 32, 60, 12},
    {ControlKind::Edit, kName, u"", 0, 70, 32, 60, 12},
    {ControlKind::Edit, kShown, u"n/a", ui::kReadOnly, 135, 32, 60, 12},
    {ControlKind::ComboBox, kDrives, nullptr, 0, 5, 48, 80, 60},
    {ControlKind::ProgressBar, kBar, nullptr, 0, 90, 48, 100, 10},
    {ControlKind::Label, kNote, u"Static", ui::kSunken, 5, 64, 100, 10},
    {ControlKind::PushButton, kHiddenButton, u"Hidden", ui::kHidden, 250, 56, 50, 14},
    {ControlKind::PushButton, kOffButton, u"Off", ui::kDisabled, 250, 73, 50, 14},
    {ControlKind::ListView, kRows, nullptr, ui::kSortHeader, 5, 80, 240, 80},
};
// The template's title, "Probe", is what ItemText(0) returns.
constexpr ui::DialogTemplate kProbeTemplate = ui::MakeTemplate(u"Probe", 305, 165, kProbeControls);

// widthPercent is a share of the list's client width. The list test checks column 0 at 60 percent,
// within one unit.
struct Column {
    const char16_t* header;
    int widthPercent;
    bool centred;
};
constexpr Column kColumns[2] = {{u"Name", 60, false}, {u"Count", 40, true}};

// Records what reaches its handlers.
class Probe : public ui::Dialog {
  public:
    Probe() : ui::Dialog(kProbeTemplate) {}

    // Each handler appends one string, so tests can compare the exact order in which events
    // arrived.
    std::vector<std::string> events;
    // When set, OnCancel records the cancel but leaves the dialog running.
    bool refuseCancel = false;
    bool openedWithControls = false;

  protected:
    // Runs while Create builds the window, so the controls already exist here. 999 is in no
    // template, so HasItem must be false for it.
    void OnInitDialog() override {
        openedWithControls = HasItem(kCount) && HasItem(kRows) && !HasItem(999);
        ui::SetReportColumns(List(kRows), kColumns);
    }
    void OnCommand(int id, ui::Notify code) override {
        // Any code other than Clicked is recorded as a change.
        events.push_back((code == ui::Notify::Clicked ? "click " : "change ") + std::to_string(id));
        // The base handling must still run. The modal tests rely on it: a click on kIdCancel leads
        // into OnCancel, and a click on kIdOk ends the run with kIdOk.
        ui::Dialog::OnCommand(id, code);
    }
    void OnCancel() override {
        events.push_back("cancel");
        if (!refuseCancel) {
            EndDialog(ui::kIdCancel);
        }
    }
    void OnListNotice(int id, const ui::ListNotice& notice) override {
        // Any event other than a selection change or a header click is recorded as "double".
        const char* what = notice.event == ui::ListEvent::SelectionChanged ? "selection "
                           : notice.event == ui::ListEvent::HeaderClicked  ? "header "
                                                                           : "double ";
        events.push_back(what + std::to_string(id) + " " + std::to_string(notice.row) + " " +
                         std::to_string(notice.column));
    }
    void OnTimer(int timerId) override { events.push_back("timer " + std::to_string(timerId)); }
    void OnSysCommand(uint32_t command) override {
        events.push_back("menu " + std::to_string(command));
    }
};

class DialogFramework : public ::testing::Test {
  protected:
    void SetUp() override {
        // Create opens the dialog without a modal run. The events from building it are cleared so
        // each test sees only its own.
        ASSERT_TRUE(probe.Create());
        EXPECT_TRUE(probe.openedWithControls);
        probe.events.clear();
    }
    bool Saw(const std::string& event) const {
        // True when the event arrived at any point, for tests that do not care about order.
        return std::find(probe.events.begin(), probe.events.end(), event) != probe.events.end();
    }

    Probe probe;
};

} // namespace

TEST_F(DialogFramework, ControlsAreMadeFromTheTemplateAndAddressedById) {
    EXPECT_EQ(probe.ItemText(0), u"Probe");
    EXPECT_EQ(probe.ItemText(kCount), u"Count");
    EXPECT_EQ(probe.ItemText(kShown), u"n/a");
    EXPECT_FALSE(probe.IsItemShown(kHiddenButton));
    EXPECT_FALSE(probe.IsItemEnabled(kOffButton));
    // A hidden or disabled button cannot be clicked; the others report their clicks.
    EXPECT_FALSE(ui::test::Click(probe, kHiddenButton));
    EXPECT_FALSE(ui::test::Click(probe, kOffButton));
    // An id in no template fails the same way as the hidden and disabled buttons.
    EXPECT_FALSE(ui::test::Click(probe, 999));
    EXPECT_TRUE(ui::test::Click(probe, kCount));
    EXPECT_EQ(probe.events, (std::vector<std::string>{"click 10"}));
    // Once shown and enabled, both buttons accept clicks, and the new text replaces the
    // template's.
    probe.ShowItem(kHiddenButton, true);
    probe.EnableItem(kOffButton, true);
    probe.SetItemText(kOffButton, u"On");
    EXPECT_TRUE(ui::test::Click(probe, kHiddenButton));
    EXPECT_TRUE(ui::test::Click(probe, kOffButton));
    EXPECT_EQ(probe.ItemText(kOffButton), u"On");

    // A click turns the check box on, and CheckItem can turn it back off.
    EXPECT_TRUE(ui::test::Click(probe, kTick));
    EXPECT_TRUE(probe.IsItemChecked(kTick));
    probe.CheckItem(kTick, false);
    EXPECT_FALSE(probe.IsItemChecked(kTick));
}

// Radio buttons are exclusive within a run that starts at a group style, and the program
// can still uncheck one.
TEST_F(DialogFramework, RadioButtonsAreExclusiveWithinTheirGroup) {
    // A and C stay checked together because they are in different groups. B then takes A's place
    // in the first group only.
    ASSERT_TRUE(ui::test::Click(probe, kRadioA));
    ASSERT_TRUE(ui::test::Click(probe, kRadioC));
    EXPECT_TRUE(probe.IsItemChecked(kRadioA));
    EXPECT_TRUE(probe.IsItemChecked(kRadioC));
    ASSERT_TRUE(ui::test::Click(probe, kRadioB));
    EXPECT_FALSE(probe.IsItemChecked(kRadioA));
    EXPECT_TRUE(probe.IsItemChecked(kRadioB));
    EXPECT_TRUE(probe.IsItemChecked(kRadioC));
    probe.CheckItem(kRadioB, false);
    EXPECT_FALSE(probe.IsItemChecked(kRadioB));
    // Checking from the program also keeps the group exclusive: checking D turns C off.
    probe.CheckItem(kRadioD, true);
    EXPECT_FALSE(probe.IsItemChecked(kRadioC));
}

TEST_F(DialogFramework, EditsTakeWhatTypingWouldGiveThem) {
    // kNumber lets only digits through, so "4x2-" becomes "42".
    EXPECT_TRUE(ui::test::Type(probe, kDigits, u"4x2-"));
    EXPECT_EQ(probe.ItemText(kDigits), u"42"); // digits only
    // With a limit of 5, the seven letters typed are cut to the first five.
    probe.LimitItemText(kName, 5);
    EXPECT_TRUE(ui::test::Type(probe, kName, u"Korvana"));
    EXPECT_EQ(probe.ItemText(kName), u"Korva");
    // Typing into a read-only edit is refused and leaves its text alone.
    EXPECT_FALSE(ui::test::Type(probe, kShown, u"x")); // read-only
    EXPECT_EQ(probe.ItemText(kShown), u"n/a");
    EXPECT_TRUE(Saw("change 16"));
    EXPECT_TRUE(Saw("change 17"));
    // The program's own change is a change too, as on Windows.
    probe.events.clear();
    probe.SetItemText(kName, u"abc");
    EXPECT_EQ(probe.events, (std::vector<std::string>{"change 17"}));
}

TEST_F(DialogFramework, ComboBoxesAndProgressBars) {
    EXPECT_EQ(probe.ComboSelection(kDrives), -1);
    // ComboAdd returns the index of the new item, here 0 and then 1.
    EXPECT_EQ(probe.ComboAdd(kDrives, u"/media/a"), 0);
    EXPECT_EQ(probe.ComboAdd(kDrives, u"/media/b"), 1);
    EXPECT_EQ(probe.ComboSelection(kDrives), -1); // nothing chosen until told
    probe.ComboSelect(kDrives, 1);
    // The combo's item text is the text of its selected entry.
    EXPECT_EQ(probe.ItemText(kDrives), u"/media/b");
    EXPECT_EQ(probe.ComboItemText(kDrives, 0), u"/media/a");
    probe.ComboClear(kDrives);
    EXPECT_EQ(probe.ComboCount(kDrives), 0);
    probe.SetProgressRange(kBar, 0, 100);
    probe.SetProgressPosition(kBar, 37);
    EXPECT_EQ(probe.ProgressPosition(kBar), 37);
}

TEST_F(DialogFramework, ListViewRowsCarryTheirParametersThroughSortsAndSelections) {
    ui::ListView list = probe.List(kRows);
    ASSERT_EQ(list.ColumnCount(), 2);
    EXPECT_EQ(list.ColumnText(1), u"Count");
    // The expected width is 60 percent of the client width by integer division, with one unit
    // allowed for rounding.
    EXPECT_NEAR(list.ColumnWidth(0), list.ClientWidth() * 60 / 100, 1);
    for (int param : {7, 3, 9}) {
        // Row -1 appends, so params 7, 3 and 9 land in rows 0, 1 and 2, named "unit 7", "unit 3"
        // and "unit 9".
        const int row = list.InsertRow(-1, param);
        list.SetText(row, 0, u"unit " + std::u16string(1, static_cast<char16_t>(u'0' + param)));
        list.SetRowTip(row, u"tip");
    }
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Param(1), 3);
    EXPECT_EQ(list.FindParam(9), 2);
    EXPECT_EQ(list.RowTip(2), u"tip");

    // The operator's clicks select; each change is one notice.
    ASSERT_TRUE(ui::test::ClickRow(probe, kRows, 0));
    // The extra true adds to the selection instead of replacing it, giving rows 0 and 2.
    ASSERT_TRUE(ui::test::ClickRow(probe, kRows, 2, true));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 2}));
    // Selection notices carry no row or column, hence -1 -1.
    EXPECT_EQ(probe.events, (std::vector<std::string>{"selection 30 -1 -1", "selection 30 -1 -1"}));

    // A sort reorders by the comparison of parameters; the selection goes with the rows and
    // nothing is reported.
    probe.events.clear();
    // Sorting ascending by parameter gives 3, 7, 9. The old row 0 (param 7) moves to row 1 and row
    // 2 (param 9) stays, so the selection becomes rows 1 and 2.
    list.Sort([](intptr_t a, intptr_t b) { return static_cast<int>(a - b); });
    EXPECT_EQ(list.Param(0), 3);
    EXPECT_EQ(list.Text(2, 0), u"unit 9");
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(probe.events.empty());

    // Header clicks are reported with their column.
    ASSERT_TRUE(ui::test::ClickHeader(probe, kRows, 1));
    EXPECT_EQ(probe.events, (std::vector<std::string>{"header 30 -1 1"}));

    // The program's selection is a change; deleting rows is not.
    probe.events.clear();
    list.Select(0, true);
    EXPECT_EQ(probe.events.size(), 1u);
    probe.events.clear();
    list.DeleteRow(0);
    list.DeleteAll();
    EXPECT_TRUE(probe.events.empty());
    EXPECT_EQ(list.Count(), 0);
    // With no rows left, Param answers -1 instead of failing.
    EXPECT_EQ(list.Param(0), -1);
}

TEST_F(DialogFramework, WindowMenuItemsCarryTheirCommands) {
    probe.AppendSystemMenuItem(16, u"&About...");
    // The item with empty text cannot be chosen, so choosing 48 below fails and records nothing.
    probe.AppendSystemMenuItem(48, u"");
    probe.AppendSystemMenuItem(32, u"Configure");
    EXPECT_TRUE(ui::test::ChooseSystemMenuItem(probe, 32));
    EXPECT_FALSE(ui::test::ChooseSystemMenuItem(probe, 48));
    EXPECT_EQ(probe.events, (std::vector<std::string>{"menu 32"}));
    for (const auto& [command, matched] :
         {std::pair{16u, 16u}, {17u, 16u}, {31u, 16u}, {47u, 32u}, {0xF060u, 0xF060u}}) {
        EXPECT_EQ(ui::SystemCommandOf(command), matched) << command;
    }
}

TEST_F(DialogFramework, TimersFireUntilKilled) {
    probe.SetTimer(5, 10);
    // Runs the event loop until the first tick is seen, within a limit of 5000.
    ASSERT_TRUE(ui::test::WaitFor([&] { return Saw("timer 5"); }, 5000));
    probe.KillTimer(5);
    ui::test::ProcessEvents(); // a tick already queued may still come
    probe.events.clear();
    // The clear comes after any queued tick is processed, so a further run of the loop must bring
    // no tick at all.
    ui::test::ProcessEvents(50);
    EXPECT_TRUE(probe.events.empty());
}

namespace {

// A modal run of a probe, acted on once it runs; a run the action did not end is ended
// with -99, so a fault fails the test rather than hanging it.
int RunModal(Probe& modal, const std::function<void(Probe&)>& action) {
    // The action must be registered before DoModal, which does not return until the run ends. The
    // action runs once the modal loop is going.
    ui::test::WhenModal<Probe>([&](Probe& running) {
        EXPECT_TRUE(running.IsModalRunning());
        action(running);
        if (running.IsVisible()) {
            running.EndDialog(-99);
        }
    });
    return modal.DoModal();
}

} // namespace

TEST(DialogModal, EnterPressesTheDefaultButtonAndEscIsCancel) {
    // The same Probe is run twice. The window goes after each run, while its events keep
    // accumulating across runs.
    Probe modal;
    EXPECT_EQ(RunModal(modal, [](Probe& p) { ui::test::PressKey(p, ui::Key::Enter); }), ui::kIdOk);
    EXPECT_FALSE(modal.HasWindow()); // the window goes when the run ends
    EXPECT_EQ(RunModal(modal, [](Probe& p) { ui::test::PressKey(p, ui::Key::Escape); }),
              ui::kIdCancel);
    // Escape reaches OnCancel, whose "cancel" is the last event recorded.
    EXPECT_EQ(modal.events.back(), "cancel");
}

namespace {

// This layout has no default button, so Enter with an edit focused can only fall back to the Ok
// command.
constexpr ui::ControlTemplate kNoDefaultControls[] = {
    {ControlKind::Edit, kName, u"", 0, 5, 5, 60, 12},
    {ControlKind::PushButton, kCount, u"Count", 0, 5, 20, 50, 14},
};
constexpr ui::DialogTemplate kNoDefault = ui::MakeTemplate(u"Plain", 70, 40, kNoDefaultControls);

class Plain : public ui::Dialog {
  public:
    Plain() : ui::Dialog(kNoDefault) {}
};

} // namespace

// Enter as the Windows dialog manager takes it: the focused push button, else the default
// button, else the Ok command.
TEST(DialogModal, EnterPressesTheFocusedButtonElseTheDefaultElseOk) {
    Probe modal;
    const int code = RunModal(modal, [](Probe& p) {
        // Enter with focus on a push button clicks that button ("click 10"), and the dialog stays
        // open.
        p.FocusItem(kCount);
        EXPECT_TRUE(ui::test::PressKey(p, ui::Key::Enter));
        EXPECT_TRUE(p.HasWindow());
        // With focus on an edit, Enter presses the default OK, which ends the run with kIdOk.
        p.FocusItem(kName);
        EXPECT_TRUE(ui::test::PressKey(p, ui::Key::Enter));
    });
    EXPECT_EQ(code, ui::kIdOk);
    EXPECT_EQ(modal.events, (std::vector<std::string>{"click 10", "click 1"}));

    Plain plain;
    // With no default button, Enter from the edit still ends the run with kIdOk.
    ui::test::WhenModal<Plain>([](Plain& p) {
        p.FocusItem(kName);
        EXPECT_TRUE(ui::test::PressKey(p, ui::Key::Enter));
        if (p.IsVisible()) {
            p.EndDialog(-99);
        }
    });
    EXPECT_EQ(plain.DoModal(), ui::kIdOk);
}

TEST(DialogModal, ACancelHandlerThatDoesNotEndKeepsTheWindow) {
    Probe modal;
    modal.refuseCancel = true;
    const int code = RunModal(modal, [](Probe& p) {
        // Escape arrives first as a Clicked command for kIdCancel and then reaches OnCancel.
        // refuseCancel keeps the window, so the OK click is what ends the run.
        ui::test::PressKey(p, ui::Key::Escape);
        EXPECT_TRUE(p.HasWindow());
        EXPECT_TRUE(ui::test::Click(p, ui::kIdOk));
    });
    EXPECT_EQ(code, ui::kIdOk);
    EXPECT_EQ(modal.events, (std::vector<std::string>{"click 2", "cancel", "click 1"}));
}

// A hook that answers false is not spent: it is offered the next modal run too.
TEST(DialogModal, AModalHookStaysUntilItTakesADialog) {
    // Other uses the same template but is not a Probe, which is how the hook tells the two apart.
    class Other : public ui::Dialog {
      public:
        Other() : ui::Dialog(kProbeTemplate) {}
    };
    int offers = 0;
    // The hook ends each dialog it is offered. Other ends with 3 and the hook answers false, so it
    // stays. Probe ends with 7 and the hook answers true, which spends it.
    ui::SetModalHook([&](ui::Dialog& dialog) {
        ++offers;
        const bool mine = dynamic_cast<Probe*>(&dialog) != nullptr;
        dialog.EndDialog(mine ? 7 : 3);
        return mine;
    });
    Other other;
    EXPECT_EQ(other.DoModal(), 3);
    Probe probe;
    EXPECT_EQ(probe.DoModal(), 7);
    EXPECT_EQ(offers, 2);
    Other again; // the hook is spent: ended here by hand
    ui::test::WhenModal<Other>([](Other& o) { o.EndDialog(4); });
    EXPECT_EQ(again.DoModal(), 4);
    EXPECT_EQ(offers, 2);
}

TEST(MessageBoxes, ScriptedAnswersAreRecordedAndDefaultToNoOrOk) {
    // Answers queued on boxes are handed out in order. Once they run out, a yes/no box answers No
    // and other boxes answer Ok.
    ui::ScriptedMessageBoxes boxes;
    boxes.QueueAnswer(ui::MessageBoxResult::Yes);
    // Narrow and UTF-16 strings are both accepted, and both are recorded as UTF-16.
    EXPECT_EQ(ui::MessageBox(nullptr, "Proceed?", "Clear List", ui::kMbYesNo),
              ui::MessageBoxResult::Yes);
    EXPECT_EQ(ui::MessageBox(nullptr, u"Again?", u"Clear List", ui::kMbYesNo),
              ui::MessageBoxResult::No);
    EXPECT_EQ(ui::MessageBox(nullptr, "Done", "", ui::kMbIconExclamation),
              ui::MessageBoxResult::Ok);
    // Each call is recorded with its text, caption and style, in call order.
    ASSERT_EQ(boxes.calls().size(), 3u);
    EXPECT_EQ(boxes.calls()[0].text, u"Proceed?");
    EXPECT_EQ(boxes.calls()[0].caption, u"Clear List");
    EXPECT_EQ(boxes.calls()[2].style, ui::kMbIconExclamation);
}

TEST(KeyState, TheOverrideDecidesWhatIsHeld) {
    // The first field sets Control and the second Shift, as the checks below show.
    ui::SetKeyStateOverride(ui::KeyState{true, false});
    EXPECT_TRUE(ui::IsControlDown());
    EXPECT_FALSE(ui::CurrentKeyState().shift);
    // nullopt removes the override.
    ui::SetKeyStateOverride(std::nullopt);
    EXPECT_FALSE(ui::IsControlDown()); // no keyboard is held in a test
}

namespace {

struct Tracked {
    // Counts live payloads across threads, so a test can show that every posted record was freed,
    // whether delivered or not.
    static inline std::atomic<int> alive{0};
    int value;
    explicit Tracked(int v) : value(v) { ++alive; }
    ~Tracked() { --alive; }
};

// The message owns its Tracked, which lives until a handler takes it or the message is dropped.
platform::Message Notice(int value) {
    platform::Message message;
    message.id = platform::WM_DEVICE_NOTIFY;
    message.record = platform::Payload::Of(std::make_unique<Tracked>(value));
    return message;
}

} // namespace

TEST(MessageWindows, PostsFromAnotherThreadArriveInOrderOnTheUserInterfaceThread) {
    std::vector<int> values;
    bool allOnUiThread = true;
    const std::thread::id ui = std::this_thread::get_id();
    {
        ui::MessageWindow window([&](platform::Message& message) {
            // Every call must run on the thread that created the window, never on the poster's
            // thread.
            allOnUiThread &= std::this_thread::get_id() == ui;
            // Take hands the record to the handler. A message without a record would be recorded
            // as -1.
            auto record = message.record.Take<Tracked>();
            values.push_back(record ? record->value : -1);
        });
        const platform::WindowHandle handle = window.handle();
        ASSERT_NE(handle, platform::kNoWindow);
        std::thread poster([handle] {
            for (int i = 0; i < 50; ++i) {
                EXPECT_TRUE(platform::PostWindowMessage(handle, Notice(i)));
            }
        });
        // All 50 posts finish before the loop runs, so the checks below show that the queue keeps
        // them in posting order.
        poster.join();
        EXPECT_TRUE(values.empty()); // nothing runs before the event loop does
        // WaitFor runs the event loop until all 50 arrive or the limit of 5000 passes.
        EXPECT_TRUE(ui::test::WaitFor([&] { return values.size() == 50; }, 5000));
    }
    EXPECT_TRUE(allOnUiThread);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(values[static_cast<size_t>(i)], i);
    }
    // Each record was freed once its handler had taken it.
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(MessageWindows, MessagesForADestroyedWindowAreFreedAndNeverDelivered) {
    int delivered = 0;
    platform::WindowHandle handle;
    {
        ui::MessageWindow window([&](platform::Message&) { ++delivered; });
        handle = window.handle();
        ASSERT_TRUE(platform::PostWindowMessage(handle, Notice(1)));
        ASSERT_TRUE(platform::PostWindowMessage(handle, Notice(2)));
        EXPECT_EQ(Tracked::alive, 2); // queued, not yet delivered
    }
    // Destroying the window freed both queued records without delivering them.
    EXPECT_EQ(Tracked::alive, 0);
    // Posting to the destroyed window's handle fails.
    EXPECT_FALSE(platform::PostWindowMessage(handle, Notice(3)));
    // Running the loop now must still deliver nothing.
    ui::test::ProcessEvents();
    EXPECT_EQ(delivered, 0);
}

TEST(MessageWindows, AWindowStillPostedToFromAnotherThreadWhileItGoesAwayLeaksNothing) {
    std::atomic<bool> stop{false};
    auto window = std::make_unique<ui::MessageWindow>([](platform::Message&) {});
    const platform::WindowHandle handle = window->handle();
    // Posts as fast as it can without checking the result, so some posts race the window's
    // destruction.
    std::thread poster([&] {
        while (!stop) {
            platform::PostWindowMessage(handle, Notice(0));
        }
    });
    ui::test::ProcessEvents(20);
    // The window goes while the poster keeps posting. Only afterwards is the poster stopped and
    // joined, and no record may outlive the window.
    window.reset();
    stop = true;
    poster.join();
    EXPECT_EQ(Tracked::alive, 0);
}
