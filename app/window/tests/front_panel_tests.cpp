// The front panel and the main menu of the main window's surface (TFormSub), offscreen, with a
// host that records the changes they hand over instead of a settings model and a unit.
#include "acquisition/ScopeSettings.h"
#include "shell/UpDown.h"
#include "window/FrontPanel.h"
#include "window/UnitSub.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <tuple>

namespace lumetrace {

// GoogleTest finds PrintTo by argument-dependent lookup, so it stays in this namespace, outside
// the unnamed one. A failed comparison then prints the fields of a change instead of its bytes;
// the handler appears as its number.
void PrintTo(const UserChange &c, std::ostream *os) {
    *os << "{handler " << static_cast<int>(c.handler) << ", channel " << c.channel << ", value " << c.value
        << ", text \"" << c.text << "\"}";
}

namespace {

using acquisition::ScopeSettings;
using acquisition::SettingsEffect;

// The window's surface with a host that records every change; a test may let it act on them.
class RecordingForm : public TFormSub {
public:
    // Records the change before passing it on, so the list keeps the order of arrival even when
    // onChange mirrors the model back into the form from inside this call.
    void UserChanged(const UserChange &change) override {
        changes.push_back(change);
        // Calling an empty std::function throws, and most tests here leave onChange unset.
        if (onChange)
            onChange(change);
    }
    // Counts the calls and drops both arguments, so a test can tell that a release arrived but not
    // which handler it named.
    void EndStepping(Handler, int) override { ++endSteppings; }

    using TFormSub::Mirror;
    using TFormSub::Panel;

    // Grows until a test clears it. Tests that mirror or set up first clear it just before the
    // action they check, so it then holds that action's changes alone.
    std::vector<UserChange> changes;
    // Not reset by the tests; they compare it with the value read just before the release.
    int endSteppings = 0;
    // Empty means that nothing applies the change: the model keeps its old values, as when the
    // window ignores a handler.
    std::function<void(const UserChange &)> onChange;
};

// GoogleTest builds a new fixture for each test, so the form, the model and the enables start from
// their defaults. Within one test they carry over, so loops over cases reset them by hand.
class FrontPanelTest : public ::testing::Test {
protected:
    void SetUp() override { Mirror(); }

    // The form does not watch settings_ or enables_. A test that changes either calls this before
    // it looks at the controls.
    void Mirror() { form_.Mirror(settings_, enables_); }
    // Searches the whole tree of the form by object name and type. A name that is not there, or
    // that belongs to another type, gives a recorded failure and a null pointer; the test goes on,
    // so a caller that needs to stop has to assert on the result.
    template <typename T> T *Find(const QString &name) {
        T *found = form_.findChild<T *>(name);
        // The ASSERT macros return without a value, so they cannot stand in a function that
        // returns one.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QAction *Item(const QString &name) { return Find<QAction>(name); }
    // Chooses an item of a drop-down list as the user does.
    static void Choose(QComboBox *box, int index) {
        // Setting the index in code does not emit activated, which Qt keeps for a choice made by
        // the user. Both steps are needed: the first moves the list, the second reports the
        // choice, even if the index was already the current one.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Needed by the tests that work with keyboard focus or tool tips. Focus is given to a widget
    // only in the active window, so the function waits for activation, not just for the form to be
    // shown.
    void Show() {
        form_.show();
        form_.activateWindow();
        // Inside a helper a failed ASSERT leaves the helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
    }

    RecordingForm form_;
    ScopeSettings settings_;
    // The defaults allow everything: trigger and pulse controls usable, acquisition stopped, 1
    // MPoint offered. Tests switch single members off.
    ControlEnables enables_;
};

// List indexes start at 0, so -1 cannot be mistaken for an item.
constexpr int kClick = -1;

// Each panel control and the menu item that repeats it hand the same change to the window.
TEST_F(FrontPanelTest, AControlAndItsMenuItemHandTheSameChangeToTheHandler) {
    struct Case {
        const char *control;
        int index; // the list item to choose, or kClick
        const char *item;
        // Holds for the control and for the menu item alike: handler, channel (0 for CH1, 1 for
        // CH2), value.
        UserChange expected;
        // Brings the model into the state the case starts from; left empty where the defaults will
        // do.
        std::function<void(ScopeSettings &)> setup;
    };
    // For a toggle the value is the state after the click. CH1 is shown by default, so its click
    // hands over 0; CH2 is hidden by its setup first, so its click hands over 1. Full for CH2
    // starts from 20 MHz so that the click really moves the selection. The Number cases switch to
    // Average first, because the Number list is disabled in Sample mode.
    const std::vector<Case> cases{
        {"ComboBoxVd1", 5, "M_Vd1_5", {Handler::VoltDiv, 0, 5}, {}},
        {"ComboBoxVd2", 3, "M_Vd2_3", {Handler::VoltDiv, 1, 3}, {}},
        {"ComboBoxPb1", 2, "M_Pb1_x100", {Handler::Probe, 0, 2}, {}},
        {"ComboBoxPb2", 0, "M_Pb2_x1", {Handler::Probe, 1, 0}, {}},
        {"ComboBoxCup1", 1, "M_Cup1_AC", {Handler::Coupling, 0, 1}, {}},
        {"ComboBoxCup2", 2, "M_Cup2_GND", {Handler::Coupling, 1, 2}, {}},
        {"SpeedButtonCh1", kClick, "M_Ch1", {Handler::ChannelShown, 0, 0}, {}},
        {"SpeedButtonCh2",
         kClick,
         "M_Ch2",
         {Handler::ChannelShown, 1, 1},
         [](ScopeSettings &s) { s.ChangeChannelShown(1, false); }},
        {"ComboBoxTrigSrc", 2, "M_TSrc_Ext", {Handler::TrigSource, 0, 2}, {}},
        {"ComboBoxTrigCup", 2, "M_TCup_HF", {Handler::TrigCoupling, 0, 2}, {}},
        {"ComboBoxTrigSp", 1, "M_TSp_Down", {Handler::TrigSlope, 0, 1}, {}},
        {"CheckBoxDelay", kClick, "M_TrigDelay", {Handler::DelayOn, 0, 1}, {}},
        {"CheckBoxPulse",
         kClick,
         "M_TrigPulse",
         {Handler::PulseOn, 0, 0},
         [](ScopeSettings &s) { s.ChangePulseOn(true); }},
        {"ComboBoxTd", 20, "M_Td_5ms", {Handler::Timebase, 0, 20}, {}},
        {"ComboBoxMemSize", 2, "M_MS_1M", {Handler::MemSize, 0, 2}, {}},
        {"RdBtn20MHz1", kClick, "M_Bw1_20M", {Handler::Bandwidth, 0, 1}, {}},
        {"RdBtnFull2",
         kClick,
         "M_Bw2_Full",
         {Handler::Bandwidth, 1, 0},
         [](ScopeSettings &s) { s.ChangeBandwidth(1, 1); }},
        {"CheckBoxEqu", kClick, "M_Equ", {Handler::Equivalence, 0, 0}, {}},
        {"CheckBoxRoll", kClick, "M_Roll", {Handler::Roll, 0, 0}, {}},
        {"ComboBoxWaveForm", 2, "M_WF_Env", {Handler::WaveForm, 0, 2}, {}},
        // The Number list has no "1": its second item "4" is the menu's "4".
        {"ComboBoxNumber",
         1,
         "M_Num_4",
         {Handler::Number, 0, 1},
         [](ScopeSettings &s) { s.ChangeWaveForm(1); }},
        {"ComboBoxNumber",
         8,
         "M_Num_512",
         {Handler::Number, 0, 8},
         [](ScopeSettings &s) { s.ChangeWaveForm(1); }},
    };
    for (const Case &c : cases) {
        // Drops what the previous case's setup left in the model.
        settings_ = ScopeSettings();
        if (c.setup)
            c.setup(settings_);
        Mirror();
        const QString name = QString::fromLatin1(c.control);
        // Cleared after Mirror, so the count below covers the click or choice and nothing from the
        // setup.
        form_.changes.clear();
        // QAbstractButton covers tool buttons, check boxes and radio buttons at once. click() does
        // nothing on a disabled button, so a control that is not usable shows up below as an empty
        // list of changes.
        if (c.index == kClick)
            Find<QAbstractButton>(name)->click();
        else
            Choose(Find<QComboBox>(name), c.index);
        // Stops here unless there is exactly one change, since front() on an empty vector is
        // undefined.
        ASSERT_EQ(form_.changes.size(), 1u) << c.control;
        EXPECT_EQ(form_.changes.front(), c.expected) << c.control;

        // The same from the menu, with the panel showing the model again.
        Mirror();
        // No onChange is set, so settings_ still holds the state from before the click and the
        // mirror above has put the control back. The menu item therefore starts from the same
        // state and has to produce the same value.
        form_.changes.clear();
        QAction *item = Item(QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr);
        // trigger() does nothing on a disabled action; checking this first tells a disabled item
        // from one that hands over nothing.
        EXPECT_TRUE(item->isEnabled()) << c.item;
        item->trigger();
        ASSERT_EQ(form_.changes.size(), 1u) << c.item;
        EXPECT_EQ(form_.changes.front(), c.expected) << c.item;
    }
}

// Whatever the model holds, each list shows the item that its menu checks, with the same texts
// for the items the menu shows, and each check box or toggle agrees with its check item.
TEST_F(FrontPanelTest, PanelAndMenuShowTheModelAlike) {
    struct ListPair {
        const char *box;
        const char *menu;
        // The Number menu begins with a hidden "1" at tag 0 that the list does not have, so list
        // item 0, "2", is tag 1. In the other pairs list index and tag are equal.
        int firstTag; // the menu tag of the list's first item
        // False where the menu captions carry a mnemonic mark, as in "x&1" or "&DC"; for those
        // pairs the number of items and the position of the checked one are compared, not the
        // texts.
        bool captionsFollow;
    };
    const ListPair lists[] = {
        {"ComboBoxVd1", "M_Vd1", 0, true},       {"ComboBoxVd2", "M_Vd2", 0, true},
        {"ComboBoxPb1", "M_Pb1", 0, false},      {"ComboBoxPb2", "M_Pb2", 0, false},
        {"ComboBoxCup1", "M_Cup1", 0, false},    {"ComboBoxCup2", "M_Cup2", 0, false},
        {"ComboBoxTrigSrc", "M_TSrc", 0, false}, {"ComboBoxTrigCup", "M_TCup", 0, false},
        {"ComboBoxTrigSp", "M_TSp", 0, false},   {"ComboBoxTd", "M_Td", 0, true},
        {"ComboBoxMemSize", "M_MS", 0, false},   {"ComboBoxWaveForm", "M_WF", 0, false},
        {"ComboBoxNumber", "M_Num", 1, true},
    };
    // A tool button, check box or radio button on the left, and the checkable menu item that has
    // to be in the same state on the right.
    const std::pair<const char *, const char *> checks[] = {
        {"SpeedButtonCh1", "M_Ch1"},      {"SpeedButtonCh2", "M_Ch2"},  {"CheckBoxDelay", "M_TrigDelay"},
        {"CheckBoxPulse", "M_TrigPulse"}, {"CheckBoxEqu", "M_Equ"},     {"CheckBoxRoll", "M_Roll"},
        {"RdBtn20MHz1", "M_Bw1_20M"},     {"RdBtn20MHz2", "M_Bw2_20M"}, {"RdBtnFull1", "M_Bw1_Full"},
    };
    struct State {
        const char *name;
        std::function<void(ScopeSettings &)> setup;
    };
    // Each setup runs on a new model, so the states do not build on one another.
    const State states[] = {
        {"defaults", [](ScopeSettings &) {}},
        {"probe x1, 5th volts/div, GND",
         [](ScopeSettings &s) {
             // Channel 0 is CH1 and channel 1 is CH2: the first two calls reach ComboBoxPb1 and
             // ComboBoxVd1, the coupling reaches ComboBoxCup2.
             s.ChangeProbe(0, 0);
             s.ChangeVoltDiv(0, 5);
             s.ChangeCoupling(1, 2);
         }},
        {"EXT source, falling slope",
         [](ScopeSettings &s) {
             s.ChangeTrigCoupling(2);
             s.ChangeTrigSource(2);
             s.ChangeTrigSlope(1);
         }},
        {"1 MPoint averaging 128 at 1000 s/div",
         [](ScopeSettings &s) {
             // The arguments are list indexes. Memory size 2 is 1 MPoint, 36 is the last of the 37
             // time bases, wave form 1 is Average. Number 6 is 128, because the list runs 2, 4, 8,
             // 16, 32, 64, 128.
             s.ChangeMemSize(2);
             s.ChangeTimebase(36);
             s.ChangeWaveForm(1);
             s.ChangeNumber(6);
         }},
        {"100 kPoint, delay and pulse on, 20 MHz, CH2 hidden",
         [](ScopeSettings &s) {
             s.ChangeMemSize(1);
             s.ChangeDelayOn(true);
             s.ChangePulseOn(true);
             s.ChangeBandwidth(0, 1);
             s.ChangeChannelShown(1, false);
             s.ChangeEquivalence(false);
         }},
    };
    for (const State &state : states) {
        settings_ = ScopeSettings();
        state.setup(settings_);
        Mirror();
        for (const ListPair &pair : lists) {
            // Names the state and the list in each message, since one failing check could come
            // from any pass of the two loops.
            const std::string where = std::string(state.name) + ": " + pair.box;
            auto *box = Find<QComboBox>(QString::fromLatin1(pair.box));
            auto *menu = Find<QMenu>(QString::fromLatin1(pair.menu));
            // Both pointers are used below without a further test, so a missing one ends the test
            // here.
            ASSERT_TRUE(box && menu) << where;
            QStringList shown;
            QAction *checked = nullptr;
            for (QAction *item : menu->actions()) {
                // The menu keeps items that the list lacks and hides them. With x1000 hidden, the
                // four probe items come down to three, and the list has to hold the same three.
                if (item->isVisible())
                    shown.append(item->text());
                if (item->isChecked())
                    checked = item;
            }
            ASSERT_NE(checked, nullptr) << where;
            // With Number at index 6 the checked item has to carry tag 6 + 1 = 7; with time base
            // 36 it is 36 + 0 = 36.
            EXPECT_EQ(checked->data().toInt(), box->currentIndex() + pair.firstTag) << where;
            // A checked item that is hidden would leave the user with a menu in which nothing
            // appears to be chosen.
            EXPECT_TRUE(checked->isVisible()) << where;
            EXPECT_EQ(shown.size(), box->count()) << where;
            if (pair.captionsFollow) {
                // Bounded by both lengths, because the size check above records a failure without
                // stopping the test.
                for (int i = 0; i < box->count() && i < shown.size(); ++i)
                    EXPECT_EQ(shown[i], box->itemText(i)) << where;
            }
        }
        for (const auto &[control, item] : checks) {
            auto *button = Find<QAbstractButton>(QString::fromLatin1(control));
            EXPECT_EQ(button->isChecked(), Item(QString::fromLatin1(item))->isChecked())
                << state.name << ": " << control;
        }
    }
}

// Each dependent control and menu item is usable exactly while its toggle or mode allows it.
TEST_F(FrontPanelTest, EnableRulesFollowTogglesModesAndRunControl) {
    struct Case {
        const char *name;
        std::function<void(ScopeSettings &, ControlEnables &)> setup;
        // Object names of widgets and of menu items, mixed; the lookup below accepts either.
        std::vector<const char *> enabled;
        std::vector<const char *> disabled;
    };
    // The column labels follow both channels: LabelVd stays enabled with CH1 hidden and is
    // disabled once CH2 is hidden too. The toggles themselves stay usable, or a hidden channel
    // could not be brought back. "delay off" and "Sample" have empty setups because they are the
    // default state.
    const std::vector<Case> cases{
        {"CH1 hidden",
         [](ScopeSettings &s, ControlEnables &) { s.ChangeChannelShown(0, false); },
         {"ComboBoxVd2", "ComboBoxPb2", "UpDownCh2", "M_Vd2_0", "LabelVd"},
         {"ComboBoxVd1", "ComboBoxPb1", "ComboBoxCup1", "UpDownCh1", "M_Vd1_0", "M_Vd1_7", "M_Pb1_x1",
          "M_Pb1_x100", "M_Cup1_GND"}},
        {"both channels hidden",
         [](ScopeSettings &s, ControlEnables &) {
             s.ChangeChannelShown(0, false);
             s.ChangeChannelShown(1, false);
         },
         {"SpeedButtonCh1", "M_Ch2"},
         {"LabelVd", "LabelPb", "LabelCup", "ComboBoxCup2"}},
        {"delay off",
         [](ScopeSettings &, ControlEnables &) {},
         {"CheckBoxDelay", "M_TrigDelay", "CheckBoxPulse"},
         {"LabelDelay", "EditDelay", "LabelDelayUt", "UpDownDelay", "EditPulse", "RdBtnUnder", "RdBtnAbove"}},
        {"delay and pulse on",
         [](ScopeSettings &s, ControlEnables &) {
             s.ChangeDelayOn(true);
             s.ChangePulseOn(true);
         },
         {"LabelDelay", "EditDelay", "LabelDelayUt", "UpDownDelay", "LabelPulse", "EditPulse", "LabelPulseUt",
          "UpDownPulse", "RdBtnUnder", "RdBtnAbove"},
         {}},
        {"trigger controls off (roll)",
         [](ScopeSettings &s, ControlEnables &e) {
             // The delay is switched on so that EditDelay would be usable by its own toggle. Its
             // being disabled then shows that the trigger flag overrides the toggle; with the
             // delay off the check would pass either way.
             s.ChangeDelayOn(true);
             e.trigger = false;
         },
         {"CheckBoxPulse", "M_TrigPulse"},
         {"ComboBoxTrigSrc", "ComboBoxTrigCup", "ComboBoxTrigSp", "UpDownTrigL", "UpDownTrigP", "LabelTrigP",
          "CheckBoxDelay", "EditDelay", "M_TSrc_Ch2", "M_TCup_DC", "M_TSp_Up", "M_TrigDelay"}},
        {"pulse controls off (equivalent time)",
         [](ScopeSettings &s, ControlEnables &e) {
             // The same arrangement for the pulse: its toggle is on, so the disabled width field
             // has to come from the pulse flag.
             s.ChangePulseOn(true);
             e.pulse = false;
         },
         {"CheckBoxDelay", "ComboBoxTrigSrc"},
         {"CheckBoxPulse", "EditPulse", "UpDownPulse", "RdBtnAbove", "M_TrigPulse"}},
        {"sampling",
         [](ScopeSettings &, ControlEnables &e) { e.stopped = false; },
         {"ComboBoxTd", "M_Td_1ns"},
         {"ComboBoxMemSize", "LabelMemSize", "M_MS_10k", "M_MS_100k", "M_MS_1M"}},
        {"stopped, 1 MPoint not held by the unit",
         [](ScopeSettings &, ControlEnables &e) { e.oneMegOffered = false; },
         {"ComboBoxMemSize", "M_MS_10k", "M_MS_100k"},
         {"M_MS_1M"}},
        {"Sample",
         [](ScopeSettings &, ControlEnables &) {},
         {"ComboBoxWaveForm"},
         {"ComboBoxNumber", "LabelNumber", "M_Num_2", "M_Num_4"}},
        {"Average",
         [](ScopeSettings &s, ControlEnables &) { s.ChangeWaveForm(1); },
         {"ComboBoxNumber", "LabelNumber", "M_Num_2", "M_Num_512"},
         {}},
    };
    // Tells an unknown name (no value) from a disabled control (false), so a misspelt name in the
    // disabled lists cannot pass as disabled. It does not use Find, which would record a failure
    // for the widget lookup whenever the name belongs to a menu item.
    const auto enabled = [&](const char *name) -> std::optional<bool> {
        const QString n = QString::fromLatin1(name);
        // A widget also counts as disabled when one of its parents is, so the rule may be applied
        // to the control or to a container around it.
        if (auto *widget = form_.findChild<QWidget *>(n))
            return widget->isEnabled();
        if (auto *item = form_.findChild<QAction *>(n))
            return item->isEnabled();
        return std::nullopt;
    };
    for (const Case &c : cases) {
        settings_ = ScopeSettings();
        // The setups change the enables as well as the model, so both go back to their defaults
        // before each case.
        enables_ = ControlEnables();
        c.setup(settings_, enables_);
        Mirror();
        for (const char *name : c.enabled) {
            // Reading an empty optional is undefined, so the name has to be known before the state
            // is read.
            ASSERT_TRUE(enabled(name).has_value()) << name;
            EXPECT_TRUE(*enabled(name)) << c.name << ": " << name;
        }
        for (const char *name : c.disabled) {
            ASSERT_TRUE(enabled(name).has_value()) << name;
            EXPECT_FALSE(*enabled(name)) << c.name << ": " << name;
        }
    }
    // The trigger readouts of the information column go with the trigger controls.
    for (const bool trigger : {false, true}) {
        // False comes first, so the second pass also shows that hidden readouts come back.
        enables_.trigger = trigger;
        Mirror();
        // The form is not shown in this test, so isVisible() would be false for every child.
        // isVisibleTo asks whether the panel would appear if the form were shown.
        EXPECT_EQ(Find<QWidget>(QStringLiteral("PanelSITrigL"))->isVisibleTo(&form_), trigger);
        EXPECT_EQ(Find<QWidget>(QStringLiteral("PanelSITrigP"))->isVisibleTo(&form_), trigger);
    }
}

// The arrows of positions, level and trigger position hand over their direction, and their release.
TEST_F(FrontPanelTest, UpDownArrowsHandOverTheirDirectionAndTheirRelease) {
    // The trigger arrows belong to no channel and hand over 0 there.
    const struct {
        const char *name;
        Handler handler;
        int channel;
    } arrows[] = {
        {"UpDownCh1", Handler::PositionArrow, 0},
        {"UpDownCh2", Handler::PositionArrow, 1},
        {"UpDownTrigL", Handler::TrigLevelArrow, 0},
        {"UpDownTrigP", Handler::TrigPositionArrow, 0},
    };
    for (const auto &a : arrows) {
        auto *upDown = Find<UpDown>(QString::fromLatin1(a.name));
        form_.changes.clear();
        upDown->Click(UpDown::Button::Next);
        // Shift is held here but not on the first click, and both expected values are plain
        // directions. These arrows do not scale their value by the modifiers as those of the entry
        // fields do.
        upDown->Click(UpDown::Button::Previous, Qt::ShiftModifier);
        const std::vector<UserChange> expected{{a.handler, a.channel, kArrowNext},
                                               {a.handler, a.channel, kArrowPrevious}};
        EXPECT_EQ(form_.changes, expected) << a.name;
        // Read after the clicks, so whatever they added to the counter is left out and the
        // difference of 1 belongs to the release alone.
        const int released = form_.endSteppings;
        emit upDown->MouseReleased(Qt::NoModifier);
        EXPECT_EQ(form_.endSteppings, released + 1) << a.name;
    }
}

// Up and Down in an entry field and its arrows step by 1, 10 with Ctrl, 100 with Shift and 1000 with
// both.
TEST_F(FrontPanelTest, EntryStepsGrowWithTheModifiers) {
    // The entry fields and their arrows are usable only with their toggles on, and a disabled
    // widget does not handle key presses.
    settings_.ChangeDelayOn(true);
    settings_.ChangePulseOn(true);
    Mirror();
    // Ctrl contributes a factor of 10 and Shift a factor of 100; together they give 10 * 100 =
    // 1000.
    const struct {
        Qt::KeyboardModifiers modifiers;
        int step;
    } steps[] = {
        {Qt::NoModifier, 1},
        {Qt::ControlModifier, 10},
        {Qt::ShiftModifier, 100},
        {Qt::ShiftModifier | Qt::ControlModifier, 1000},
    };
    const struct {
        const char *edit;
        const char *arrows;
        Handler handler;
    } entries[] = {{"EditDelay", "UpDownDelay", Handler::DelayStep},
                   {"EditPulse", "UpDownPulse", Handler::PulseStep}};
    for (const auto &entry : entries) {
        auto *edit = Find<QLineEdit>(QString::fromLatin1(entry.edit));
        auto *arrows = Find<UpDown>(QString::fromLatin1(entry.arrows));
        for (const auto &s : steps) {
            form_.changes.clear();
            // QTest sends the key straight to the field, so the form need not be shown or the
            // field hold the focus.
            QTest::keyClick(edit, Qt::Key_Up, s.modifiers);
            QTest::keyClick(edit, Qt::Key_Down, s.modifiers);
            arrows->Click(UpDown::Button::Next, s.modifiers);
            arrows->Click(UpDown::Button::Previous, s.modifiers);
            // In the order of the four actions above: Up, Down, Next, Previous. With Shift that is
            // 100, -100, 100, -100, so keys and arrows have to agree in sign as well as in size.
            const std::vector<UserChange> expected{{entry.handler, 0, s.step},
                                                   {entry.handler, 0, -s.step},
                                                   {entry.handler, 0, s.step},
                                                   {entry.handler, 0, -s.step}};
            EXPECT_EQ(form_.changes, expected) << entry.edit << " modifiers " << s.modifiers.toInt();
        }
    }
}

// Typed text stays underlined until the window has applied it; then the field shows the model.
TEST_F(FrontPanelTest, TypedEntryStaysUnderlinedUntilTheWindowAppliesIt) {
    settings_.ChangeDelayOn(true);
    Mirror();
    // The second half of the test depends on the field gaining and losing the focus, which needs
    // an active window.
    Show();
    auto *edit = Find<QLineEdit>(QStringLiteral("EditDelay"));
    edit->setFocus();
    edit->clear();
    // The field refuses "x" and "#" while they are typed; of the six characters "1.5u" remains.
    QTest::keyClicks(edit, QStringLiteral("1.5ux#"));
    EXPECT_EQ(edit->text(), QStringLiteral("1.5u"));
    // The underline marks text that has been typed but not yet applied to the model.
    EXPECT_TRUE(edit->font().underline());

    // While start-up has not finished the window applies nothing: the typed text stays as it is.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_FALSE(form_.changes.empty());
    // The change carries the text as typed and leaves the value at 0; turning the text into a time
    // is up to the model.
    EXPECT_EQ(form_.changes.back(), (UserChange{Handler::DelayEntry, 0, 0, "1.5u"}));
    EXPECT_TRUE(edit->font().underline());
    EXPECT_EQ(edit->text(), QStringLiteral("1.5u"));
    // A mirror for another reason leaves the typed text alone.
    Mirror();
    EXPECT_EQ(edit->text(), QStringLiteral("1.5u"));

    // The window applies the entry: the field shows the model's text, no longer underlined.
    form_.onChange = [this](const UserChange &c) {
        if (c.handler == Handler::DelayEntry)
            settings_.ApplyDelayText(c.text);
        if (c.handler == Handler::DelayStep)
            settings_.StepDelay(c.value);
        // Runs inside the handler, before keyClick returns, so the field can be checked right
        // after the key without waiting.
        Mirror();
    };
    form_.changes.clear();
    // The same text is handed over a second time: it was not applied the first time, so it is
    // still pending.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->font().underline());
    // Compared with the model's own text rather than with "1.5u", because the model decides how
    // the value is written and which part of it goes to the unit label.
    EXPECT_EQ(edit->text().toStdString(), settings_.Values().delayText);
    EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelDelayUt"))->text().toStdString(),
              settings_.Values().delayUnit);

    // Leaving a field that is not underlined applies nothing; leaving an underlined one applies it.
    const auto leave = [&] {
        // Gives the field the focus and takes it away again. If the field has the focus already,
        // the first call changes nothing and only the leaving counts.
        edit->setFocus();
        Find<QComboBox>(QStringLiteral("ComboBoxTd"))->setFocus();
    };
    form_.changes.clear();
    leave();
    EXPECT_TRUE(form_.changes.empty());
    edit->setFocus();
    // Any edit makes the text pending again, a deletion as much as a typed character.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit->font().underline());
    // Kept before leaving, because applying the entry replaces the field's text with the model's.
    const std::string typed = edit->text().toStdString();
    leave();
    // Exactly one change: the mirror that runs while the focus is moving must not hand over the
    // entry a second time.
    ASSERT_EQ(form_.changes.size(), 1u);
    EXPECT_EQ(form_.changes.front(), (UserChange{Handler::DelayEntry, 0, 0, typed}));
    EXPECT_FALSE(edit->font().underline());

    // A step gives up the typed text for the model's value.
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("9"));
    EXPECT_TRUE(edit->font().underline());
    // The Up key hands over a step, not the text. The host steps the value held by the model, and
    // its mirror then replaces the typed "9".
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_FALSE(edit->font().underline());
    EXPECT_EQ(edit->text().toStdString(), settings_.Values().delayText);
}

// The pulse condition applies the width again under the new condition: the field's text goes along.
TEST_F(FrontPanelTest, PulseConditionTakesTheFieldsText) {
    // With the pulse off both radio buttons are disabled, and click() would do nothing.
    settings_.ChangePulseOn(true);
    Mirror();
    auto *edit = Find<QLineEdit>(QStringLiteral("EditPulse"));
    // The text is put in the field but not applied to the model, so the "250" expected below can
    // only have come from the field.
    edit->setText(QStringLiteral("250"));
    Find<QRadioButton>(QStringLiteral("RdBtnAbove"))->click();
    Find<QRadioButton>(QStringLiteral("RdBtnUnder"))->click();
    const std::vector<UserChange> expected{{Handler::PulseCondition, 0, acquisition::kPulseAbove, "250"},
                                           {Handler::PulseCondition, 0, acquisition::kPulseUnder, "250"}};
    // The list is not cleared in this test, so comparing all of it also shows that neither the
    // mirror nor setText hands over a change.
    EXPECT_EQ(form_.changes, expected);
}

// A unit that changes shows yellow first; the label takes the new unit when the flash ends.
TEST_F(FrontPanelTest, ANewUnitFlashesBeforeTheLabelTakesIt) {
    settings_.ChangeDelayOn(true);
    Mirror();
    auto *unit = Find<QLabel>(QStringLiteral("LabelDelayUt"));
    // Taken before the flash, to check at the end that the label gets this very colour back.
    const QColor normal = unit->palette().color(QPalette::Window);
    // If the usual colour were yellow, the flash could not be told from the label at rest.
    ASSERT_NE(normal, QColor(Qt::yellow));
    ASSERT_EQ(unit->text(), QStringLiteral("ns"));
    const SettingsEffect effect = settings_.ApplyDelayText("5u");
    // The model reports through the effect that the unit has changed; the panel flashes on that
    // report, so without it the rest of the test would have nothing to look at.
    ASSERT_TRUE(effect.delayUnitFlash);
    // Read from the model, so the test does not depend on how the unit is spelled.
    const QString newUnit = QString::fromStdString(settings_.Values().delayUnit);
    // With an unchanged unit the wait below would end at once and prove nothing.
    ASSERT_NE(newUnit, QStringLiteral("ns"));

    // Done by hand, since the recording host does not pass effects on to the panel.
    form_.Panel().ShowEffect(effect, settings_.Values());
    EXPECT_EQ(unit->palette().color(QPalette::Window), QColor(Qt::yellow));
    // The mirror that follows the handler leaves the old unit up while it flashes.
    Mirror();
    // The model holds the new unit by now. Taking it from this mirror would change the text under
    // the flash, before the label is back to its usual colour.
    EXPECT_EQ(unit->text(), QStringLiteral("ns"));
    // qWaitFor processes events while it waits, which the end of the flash needs; a plain sleep
    // would not let it happen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return unit->text() == newUnit; }));
    EXPECT_EQ(unit->palette().color(QPalette::Window), normal);
    // The pulse label is left alone.
    EXPECT_EQ(Find<QLabel>(QStringLiteral("LabelPulseUt"))->palette().color(QPalette::Window), normal);
}

// A bandwidth item of the menu takes the keyboard focus from the other button of its group only.
TEST_F(FrontPanelTest, ABandwidthItemMovesTheFocusWithinItsGroup) {
    Show();
    // The bandwidth buttons are on this page, and a widget on a page that is not showing cannot
    // take the focus.
    Find<QTabWidget>(QStringLiteral("PageControlBtn"))->setCurrentIndex(1);
    // The cases build on one another, so their order matters. The second returns CH1 to Full so
    // that the third really changes it to 20 MHz, and the fourth sets CH2 to 20 MHz so that the
    // last is a real change back to Full.
    const struct {
        const char *focused;
        const char *item;
        const char *focusAfter;
    } cases[] = {
        {"RdBtnFull1", "M_Bw1_20M", "RdBtn20MHz1"},
        {"RdBtn20MHz1", "M_Bw1_Full", "RdBtnFull1"},
        {"RdBtnFull2", "M_Bw1_20M", "RdBtnFull2"}, // another group: the focus stays
        {"ComboBoxWaveForm", "M_Bw2_20M", "ComboBoxWaveForm"},
        {"RdBtnFull2", "M_Bw2_Full", "RdBtnFull2"}, // already on the chosen button
    };
    // The host applies the bandwidth as the window does.
    form_.onChange = [this](const UserChange &c) {
        // The handler is not looked at, because this test triggers nothing but bandwidth items.
        settings_.ChangeBandwidth(c.channel, c.value);
        Mirror();
    };
    for (const auto &c : cases) {
        auto *focused = Find<QWidget>(QString::fromLatin1(c.focused));
        focused->setFocus();
        // Makes sure of the starting point: in the cases where the focus stays, a control that had
        // not taken it would spoil the comparison.
        ASSERT_TRUE(focused->hasFocus()) << c.focused;
        Item(QString::fromLatin1(c.item))->trigger();
        EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(QString::fromLatin1(c.focusAfter)))
            << c.item << " with the focus on " << c.focused;
    }
}

// The page control's hint belongs to its tab strip: over a sheet it stays hidden.
TEST_F(FrontPanelTest, ThePageControlsHintShowsOverItsTabStripOnly) {
    Show();
    auto *pages = Find<QTabWidget>(QStringLiteral("PageControlBtn"));
    // The tab bar is a child of the tab widget, so its geometry is already in the coordinates that
    // the event below needs.
    const QPoint overTabs = pages->tabBar()->geometry().center();
    const QPoint overSheet = pages->currentWidget()->geometry().center();
    for (const auto &[where, pos, shown] :
         {std::tuple{"tab strip", overTabs, true}, std::tuple{"sheet", overSheet, false}}) {
        // A tool tip left from the previous pass would count as shown. Qt hides it after a short
        // delay, hence the wait.
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        // Stands in for resting the mouse there: the event reaches the widget at once, without the
        // usual hover delay. It takes the point twice, in the widget's coordinates and on the
        // screen.
        QHelpEvent help(QEvent::ToolTip, pos, pages->mapToGlobal(pos));
        QApplication::sendEvent(pages, &help);
        EXPECT_EQ(QToolTip::isVisible(), shown) << where;
        if (shown) {
            EXPECT_EQ(QToolTip::text(), pages->toolTip());
        }
    }
}

// The group boxes never show a hint, not even over their children that have none of their own; a
// group's hint belongs to its title panel, and every control shows its own.
TEST_F(FrontPanelTest, GroupHintsBelongToTheTitlePanelsNotTheGroupBoxes) {
    Show();
    auto *pages = Find<QTabWidget>(QStringLiteral("PageControlBtn"));
    // Where a hint request lands, and the hint it shows ("" none).
    struct Case {
        const char *where;
        // A function, so the widget is looked up when its case runs and not while the table is
        // being built.
        std::function<QWidget *()> widget;
        QString hint;
    };
    const auto named = [this](const char *name) {
        // The name is captured by value, since the returned lambda is called long after named has
        // returned.
        return [this, name] { return Find<QWidget>(QString::fromLatin1(name)); };
    };
    const auto groupOf = [this](const char *title) {
        // A group box is reached as the parent of its title, so no name of its own is needed.
        return [this, title] { return Find<QWidget>(QString::fromLatin1(title))->parentWidget(); };
    };
    // Qt passes a tool tip request that a widget does not accept on to its parent. A label without
    // a hint would therefore show the hint of its group box or of the tab widget around it, which
    // is why labels and group boxes are listed here with an empty hint.
    const std::vector<Case> cases{
        {"title VERTICAL", named("PanelVert"), QStringLiteral("垂直軸設定")},
        {"title TRIGGER", named("PanelTrig"), QStringLiteral("トリガ設定")},
        {"title HORIZONTAL", named("PanelHorz"), QStringLiteral("水平軸設定")},
        {"title BAND WIDTH", named("PanelBandWidth"), QStringLiteral("周波数帯域設定")},
        {"title ACQUIRE", named("PanelAcq"), QStringLiteral("波形取り込みモード設定")},
        {"group box VERTICAL", groupOf("PanelVert"), QString()},
        {"group box ACQUIRE", groupOf("PanelAcq"), QString()},
        {"column label Volt/div", named("LabelVd"), QString()},
        {"label Number", named("LabelNumber"), QString()},
        {"group box CH1 of BAND WIDTH",
         [this] { return Find<QWidget>(QStringLiteral("RdBtnFull1"))->parentWidget(); }, QString()},
        {"control ComboBoxVd1", named("ComboBoxVd1"), QStringLiteral("CH1垂直軸スケール設定")},
        {"control RdBtnFull1", named("RdBtnFull1"), QStringLiteral("CH1周波数帯域FULL設定")},
    };
    for (const Case &c : cases) {
        QWidget *widget = c.widget();
        ASSERT_NE(widget, nullptr) << c.where;
        // Brings the page that holds the widget to the front. A widget outside the tab widget
        // matches no page and leaves the current one as it is.
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(widget))
                pages->setCurrentIndex(i);
        ASSERT_TRUE(widget->isVisible()) << c.where;
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at(2, widget->height() - 2); // a corner, clear of any child
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &help);
        // An empty hint means that no tool tip at all may be up, neither the widget's own nor one
        // from a parent.
        EXPECT_EQ(QToolTip::isVisible(), !c.hint.isEmpty()) << c.where;
        if (!c.hint.isEmpty()) {
            EXPECT_EQ(QToolTip::text(), c.hint) << c.where;
        }
    }
}

// PanelToolBar is 44 pixels high with ToolBarBtn at its left end and ToolBarExec at its right end;
// the buttons are 42 pixels high, at least 42 wide.
TEST_F(FrontPanelTest, TheToolBarPanelHoldsTheFileButtonsLeftAndTheRunButtonsRight) {
    // Wide enough for a clear gap between the two tool bars, which the last check measures.
    form_.resize(1000, 600);
    Show();
    auto *panel = Find<QWidget>(QStringLiteral("PanelToolBar"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 44);
    EXPECT_EQ(panel->width(), form_.centralWidget()->width());
    // Where the buttons of a tool bar lie in the panel, together.
    const auto buttons = [&](const char *name) {
        auto *bar = Find<QToolBar>(QString::fromLatin1(name));
        // A null rectangle: united with the first button it gives that button's rectangle, and
        // each further button widens it.
        QRect all;
        for (QAction *action : bar->actions()) {
            // Separators have widgets of their own in the bar, but the sizes apply to the buttons.
            if (action->isSeparator())
                continue;
            QWidget *button = bar->widgetForAction(action);
            EXPECT_NE(button, nullptr) << action->text().toStdString();
            // The lambda returns a value and so cannot use ASSERT; this keeps the null pointer out
            // of the checks that follow.
            if (!button)
                continue;
            EXPECT_EQ(button->height(), 42) << action->text().toStdString();
            EXPECT_GE(button->width(), 42) << action->text().toStdString();
            // A button's position is relative to its tool bar. Mapped to the panel, the two bars
            // can be compared with the panel's edges and with each other.
            all |= QRect(button->mapTo(panel, QPoint(0, 0)), button->size());
        }
        return all;
    };
    const QRect left = buttons("ToolBarBtn");
    const QRect right = buttons("ToolBarExec");
    EXPECT_TRUE(panel->rect().contains(left));
    EXPECT_TRUE(panel->rect().contains(right));
    EXPECT_EQ(left.left(), 0);
    // QRect::right() is the last column inside the rectangle, so in a panel 1000 pixels wide the
    // buttons end at 999.
    EXPECT_EQ(right.right(), panel->width() - 1);
    // The room between the two goes to neither.
    EXPECT_GT(right.left() - left.right(), panel->width() / 3);
}

// Every control is found by the system's name, as the kind of control it is, with its hint.
TEST_F(FrontPanelTest, ControlsCarryTheSystemsNamesAndHints) {
    struct Control {
        const char *name;
        const char *kind; // class name the control is or derives from
        const char *hint;
    };
    // An empty hint is checked too: such a control must have no tool tip of its own. The project's
    // own classes are named with their namespace, because that is how Qt's meta-object system
    // knows them.
    const Control controls[] = {
        {"PanelVert", "QLabel", "垂直軸設定"},
        {"SpeedButtonCh1", "QToolButton", "CH1表示 (Ctrl+1)"},
        {"SpeedButtonCh2", "QToolButton", "CH2表示 (Ctrl+2)"},
        {"UpDownCh1", "lumetrace::UpDown", "CH1垂直軸ポジション設定 (Shift+↑/↓)"},
        {"UpDownCh2", "lumetrace::UpDown", "CH2垂直軸ポジション設定 (Ctrl+↑/↓)"},
        {"ComboBoxVd1", "QComboBox", "CH1垂直軸スケール設定"},
        {"ComboBoxVd2", "QComboBox", "CH2垂直軸スケール設定"},
        {"ComboBoxPb1", "QComboBox", "CH1プローブ減衰率設定"},
        {"ComboBoxPb2", "QComboBox", "CH2プローブ減衰率設定"},
        {"ComboBoxCup1", "QComboBox", "CH1入力結合設定"},
        {"ComboBoxCup2", "QComboBox", "CH2入力結合設定"},
        {"PanelTrig", "QLabel", "トリガ設定"},
        {"ComboBoxTrigSrc", "QComboBox", "トリガソース設定"},
        {"ComboBoxTrigCup", "QComboBox", "トリガ入力結合設定"},
        {"ComboBoxTrigSp", "QComboBox", "トリガスロープ設定"},
        {"UpDownTrigL", "lumetrace::UpDown", "トリガレベル設定 (Shift+Ctrl+↑/↓)"},
        {"UpDownTrigP", "lumetrace::UpDown", "トリガポジション設定 (Shift+Ctrl+←/→)"},
        {"CheckBoxDelay", "QCheckBox", "トリガ遅延設定"},
        {"EditDelay", "QLineEdit", "遅延時間設定"},
        {"LabelDelayUt", "QLabel", "遅延時間設定"},
        {"UpDownDelay", "lumetrace::UpDown", "遅延時間設定"},
        {"CheckBoxPulse", "QCheckBox", "パルストリガ設定"},
        {"EditPulse", "QLineEdit", "パルス幅設定"},
        {"LabelPulseUt", "QLabel", "パルス幅設定"},
        {"UpDownPulse", "lumetrace::UpDown", "パルス幅設定"},
        {"RdBtnUnder", "QRadioButton", "パルス幅条件設定"},
        {"RdBtnAbove", "QRadioButton", "パルス幅条件設定"},
        {"PanelHorz", "QLabel", "水平軸設定"},
        {"ComboBoxTd", "QComboBox", "水平軸スケール設定"},
        {"ComboBoxMemSize", "QComboBox", "メモリサイズ設定"},
        {"PanelBandWidth", "QLabel", "周波数帯域設定"},
        {"RdBtnFull1", "QRadioButton", "CH1周波数帯域FULL設定"},
        {"RdBtn20MHz1", "QRadioButton", "CH1周波数帯域20MHz設定"},
        {"RdBtnFull2", "QRadioButton", "CH2周波数帯域FULL設定"},
        {"RdBtn20MHz2", "QRadioButton", "CH2周波数帯域20MHz設定"},
        {"PanelAcq", "QLabel", "波形取り込みモード設定"},
        {"CheckBoxEqu", "QCheckBox", "等価サンプリングモード設定"},
        {"CheckBoxRoll", "QCheckBox", "ロールモード設定"},
        {"ComboBoxWaveForm", "QComboBox", "波形表示モード設定"},
        {"ComboBoxNumber", "QComboBox", "波形取り込み回数設定"},
        {"PageControlBtn", "QTabWidget", "function1/2/3 表示切替 (Ctrl+Tab)"},
        {"PanelButton", "QWidget", ""},
        {"PanelSetInfo", "lumetrace::InfoColumn", ""},
        {"LabelSISmpTm", "QLabel", ""},
        {"LabelSIEqu", "QLabel", ""},
        {"LabelSIRoll", "QLabel", ""},
        {"LabelSIWf", "QLabel", ""},
        {"LabelSITrigL", "QLabel", ""},
        {"LabelSITrigP", "QLabel", ""},
        {"LabelSIBw12", "QLabel", ""},
        {"LabelSIBw22", "QLabel", ""},
        {"PnlStsExec", "QLabel", ""},
        {"PnlStsError", "QLabel", ""},
        {"PnlStsTrig", "QLabel", ""},
        {"ToolBarBtn", "QToolBar", ""},
        {"ToolBarExec", "QToolBar", ""},
    };
    for (const Control &c : controls) {
        // Collects every match instead of the first, so a name given to two widgets fails here;
        // findChild would return one of them without a word.
        const QList<QWidget *> found = form_.findChildren<QWidget *>(QString::fromLatin1(c.name));
        ASSERT_EQ(found.size(), 1) << c.name;
        EXPECT_TRUE(found.front()->inherits(c.kind))
            << c.name << " is a " << found.front()->metaObject()->className();
        // The hints are UTF-8 text and have to be decoded as such before they are compared.
        EXPECT_EQ(found.front()->toolTip(), QString::fromUtf8(c.hint)) << c.name;
    }
    // The actions with their hints (the tool buttons' and menu items' pop-up texts), and menu items
    // of their own (no hint of their own: nullptr).
    const struct {
        const char *name;
        const char *caption;
        // Empty braces give an empty key sequence, which means that the action must have no
        // shortcut.
        QKeySequence shortcut;
        bool checkable;
        const char *hint;
    } actions[] = {
        {"A_Open", "開く(&O)...", Qt::CTRL | Qt::Key_O, false, "開く"},
        {"A_Save", "保存(&S)...", Qt::CTRL | Qt::Key_S, false, "保存"},
        {"A_Auto", "&Auto", Qt::Key_F5, false, "Auto Run"},
        {"A_Stop", "S&top", Qt::Key_F6, false, "Stop"},
        {"A_Single", "&Single", Qt::Key_F7, false, "Single Run"},
        {"A_Normal", "&Normal", Qt::Key_F8, false, "Normal Run"},
        {"A_Setup", "表示色の変更(&C)...", Qt::CTRL | Qt::Key_L, false, "表示色変更"},
        {"A_Scale", "目盛り(&M)", Qt::CTRL | Qt::Key_M, true, "目盛り表示"},
        {"A_Grid", "グリッド(&G)", Qt::CTRL | Qt::Key_G, true, "グリッド表示"},
        {"A_Cur", "カーソル", Qt::CTRL | Qt::Key_C, true, "ΔT/ΔVカーソル表示"},
        {"A_XY", "&XY Plot", Qt::CTRL | Qt::Key_X, true, "リサージュ波形表示"},
        {"A_Fft", "&FFT", Qt::CTRL | Qt::Key_F, true, "FFT波形表示"},
        {"A_Dtc", "", Qt::SHIFT | Qt::ALT | Qt::Key_T, false, "ΔTカーソル選択切替"},
        {"A_Dvc", "", Qt::SHIFT | Qt::ALT | Qt::Key_V, false, "ΔVカーソル選択切替"},
        {"M_Ch1", "CH&1", Qt::CTRL | Qt::Key_1, true, nullptr},
        {"M_Ch2", "CH&2", Qt::CTRL | Qt::Key_2, true, nullptr},
        {"M_Dt", "Δ&T カーソル", Qt::SHIFT | Qt::Key_T, true, nullptr},
        {"M_Dv", "Δ&V カーソル", Qt::SHIFT | Qt::Key_V, true, nullptr},
        {"M_Math", "M&ATH", Qt::CTRL | Qt::Key_A, true, nullptr},
        {"M_Hint", "ヘルプヒント(&H)", Qt::CTRL | Qt::Key_H, true, nullptr},
        {"M_Help", "ユーザーズマニュアル(&PDF)", Qt::Key_F1, false, nullptr},
        {"M_Version", "バージョン情報(&V)...", {}, false, nullptr},
        {"M_Exit", "終了(&X)", {}, false, nullptr},
        {"M_Td_1ns", "1ns", {}, true, nullptr},
        {"M_Td_1000s", "1000s", {}, true, nullptr},
        {"M_Num_inft", "∞", {}, true, nullptr},
    };
    for (const auto &a : actions) {
        QAction *action = Item(QString::fromLatin1(a.name));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(a.caption)) << a.name;
        EXPECT_EQ(action->shortcut(), a.shortcut) << a.name;
        EXPECT_EQ(action->isCheckable(), a.checkable) << a.name;
        // An action without a tool tip of its own returns one made from its caption, so there is
        // no empty string to compare with and nullptr skips the check.
        if (a.hint) {
            EXPECT_EQ(action->toolTip(), QString::fromUtf8(a.hint)) << a.name;
        }
    }
    // Hidden from the start: the x1000 probe items, and the Number items "1" and "∞".
    for (const char *name : {"M_Pb1_x1000", "M_Pb2_x1000", "M_Num_1", "M_Num_inft"})
        EXPECT_FALSE(Item(QString::fromLatin1(name))->isVisible()) << name;
}

// The menu as text: the captions in order, "-" for a separator, a submenu's items in brackets; a
// submenu of more than six plain items (a list's items) shows only their count, e.g.
// "&Time/div{37}". Hidden items count.
QString MenuText(const QList<QAction *> &items) {
    QStringList parts;
    for (QAction *item : items) {
        // Asked first, because a separator is an action too and would otherwise add its own text.
        if (item->isSeparator()) {
            parts << QStringLiteral("-");
        } else if (const QMenu *menu = item->menu()) {
            const QList<QAction *> sub = menu->actions();
            // Number with its 11 items becomes "{11}", while the four items of Window are spelled
            // out. The view menu has more than six entries but also has separators, so it is
            // spelled out as well.
            const bool list = sub.size() > 6 && std::none_of(sub.begin(), sub.end(), [](QAction *a) {
                                  return a->isSeparator() || a->menu();
                              });
            // Calls itself for a submenu that is spelled out, so the brackets nest as deep as the
            // menus do.
            parts << item->text() + (list ? QStringLiteral("{%1}").arg(sub.size())
                                          : QStringLiteral("[") + MenuText(sub) + QStringLiteral("]"));
        } else {
            parts << item->text();
        }
    }
    return parts.join(QStringLiteral(", "));
}

TEST_F(FrontPanelTest, TheMenuTreeHasEveryItemInItsPlace) {
    // CH1 and CH2 have the same submenu down to the mnemonics, so its text is written once and
    // used for both.
    const QString channel =
        QStringLiteral("Volt/&div{8}, Pro&be[x&1, x1&0, &x100, &x1000], &Coupling[&DC, &AC, &GND]");
    const QStringList menus = {
        QStringLiteral("ファイル(&F)[開く(&O)..., 保存(&S)..., -, 終了(&X)]"),
        QStringLiteral("実行(&X)[&Auto, S&top, -, &Single, &Normal]"),
        QStringLiteral("設定(&S)[CH&1[") + channel + QStringLiteral("], CH&2[") + channel +
            QStringLiteral(
                "], -, "
                "&TRIGGER[So&urce[CH&1, CH&2, &EXT], Coupli&ng[&DC, &LFrej, &HFrej], "
                "Slop&e[↑(&U), ↓(&D)], Del&ay, &Pulse], "
                "&HORIZONTAL[&Time/div{37}, &MemorySize[1&0kPoint, 100&kPoint, 1&MPoint]], -, "
                "&BAND WIDTH[CH&1[F&ULL, 2&0MHz], CH&2[FU&LL, 20MH&z]], "
                "&ACQUIRE[&Equivalence, &Roll, &WaveForm[&Sample, &Average, &Envelope], &Number{11}], "
                "&MATHEMATICS[S&cale{20}, -, &1st[CH&1, CH&2], &2nd[CH&1, CH&2], "
                "Oper&ator[＋, －, ×, ÷]], -, "
                "&FFT[VS&cale{20}, HSc&ale{19}, &Source[CH&1, CH&2], "
                "&VScale Type[lin&ear RMS, &dBV RMS], "
                "&Window[&Rectangular, Ha&mming, Ha&nning, &Blackman-Harris]]]"),
        QStringLiteral("表示(&V)[CH&1, CH&2, -, 目盛り(&M), グリッド(&G), Δ&T カーソル, Δ&V カーソル, -, "
                       "&XY Plot, -, M&ATH, &FFT, -, ヘルプヒント(&H)]"),
        QStringLiteral("オプション(&O)[表示色の変更(&C)...]"),
        QStringLiteral("ヘルプ(&H)[ユーザーズマニュアル(&PDF), -, バージョン情報(&V)...]"),
    };
    const QList<QAction *> bar = form_.menuBar()->actions();
    // Stops on a different number of menus, since the loop runs over the bar and uses the same
    // index for the expected texts; the message then shows the whole menu.
    ASSERT_EQ(bar.size(), menus.size()) << MenuText(bar).toStdString();
    // One menu at a time, so a failure shows the text of the menu that differs and not the whole
    // tree.
    for (qsizetype i = 0; i < bar.size(); ++i)
        EXPECT_EQ(MenuText({bar[i]}).toStdString(), menus[i].toStdString());
}

} // namespace
} // namespace lumetrace
