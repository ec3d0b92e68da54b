// The main window brought up as the program does, offscreen, with and without a unit.
#include "acquisition/RecordBuffers.h"
#include "driver/DrvLog.h"
#include "tests/TestFolders.h"
#include "vrt4700sim.h"
#include "window/UnitMain.h"
#include "window/WavePanel.h"
#include "window/tests/MainWindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace lumetrace {
namespace {

TEST_F(MainWindowTest, WithoutAUnitTheProgramRunsOnWithTheRunActionsDisabled) {
    Open();
    ASSERT_EQ(form_->ShownMessages().size(), 1);
    EXPECT_EQ(form_->ShownMessages().front(),
              QStringLiteral("使用可能なデバイスがありません。\n[ VRT4700_ERR_NO_DEVICE ]"));
    for (const char *name : {"&Auto", "S&top", "&Single", "&Normal"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
}

TEST_F(MainWindowTest, AUnitStartedAfterTheProgramIsTakenIntoUse) {
    Open();
    ASSERT_EQ(form_->ShownMessages().size(), 1);
    EXPECT_FALSE(Action("&Auto")->isEnabled());
    StartUnits();
    ASSERT_TRUE(WaitFor([&] { return Action("&Auto")->isEnabled(); }));
    EXPECT_TRUE(form_->DrvLog()->MemoDLog()->toPlainText().contains(QStringLiteral("opened")));
    QTest::keyClick(form_.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return form_->Run().State().RecordCount >= 2; }));
    EXPECT_EQ(form_->ShownMessages().size(), 1);
}

TEST_F(MainWindowTest, AUnitThatWentAwayAndCameBackSamplesAgainOnF5) {
    StartUnits();
    Open();
    QTest::keyClick(form_.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return form_->Run().State().RecordCount >= 1; }));
    EndUnits();
    ASSERT_TRUE(WaitFor([&] { return form_->Run().Mode() == acquisition::RunMode::Stopped; }));
    StartUnits();
    QTest::keyClick(form_.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return form_->Run().State().RecordCount >= 2 && sim_->Sampling(0); }));
    EXPECT_EQ(form_->Run().Mode(), acquisition::RunMode::Auto);
}

TEST_F(MainWindowTest, AutoFromTheToolBarDrawsLiveTracesAndStopEndsIt) {
    StartUnits();
    Open();
    EXPECT_TRUE(form_->ShownMessages().isEmpty());
    Action("&Auto")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Run().State().RecordCount >= 3; }, 5000));
    // Both traces run across the waveform area, each in its own colour: at 200 us/div the record
    // spans the whole width, so each colour takes at least a pixel in most columns.
    const QImage &wave = form_->Renderer().WaveBitmap();
    const display::DisplayPalette &palette = form_->Renderer().Palette();
    for (const auto &[trace, slot] : {std::pair{"CH1", display::SlotCh1}, std::pair{"CH2", display::SlotCh2}})
        EXPECT_GT(CountPixels(wave, palette.Rgb(slot)), wave.width() * 3 / 4) << trace;
    QTest::keyClick(form_.get(), Qt::Key_F6);
    EXPECT_EQ(form_->Run().Mode(), acquisition::RunMode::Stopped);
    EXPECT_FALSE(sim_->Sampling(0));
    Shot("auto");
}

TEST_F(MainWindowTest, RunActionsWorkFromToolBarMenuAndKeys) {
    StartUnits();
    Open();
    using acquisition::RunMode;
    auto *exec = form_->findChild<QToolBar *>(QStringLiteral("ToolBarExec"));
    ASSERT_NE(exec, nullptr);
    const auto button = [&](const char *text) {
        return qobject_cast<QToolButton *>(exec->widgetForAction(Action(text)));
    };
    struct Case {
        const char *how;
        std::function<void()> run;
        RunMode mode;
    };
    const std::vector<Case> cases{
        {"tool button Normal", [&] { QTest::mouseClick(button("&Normal"), Qt::LeftButton); },
         RunMode::Normal},
        {"tool button Stop", [&] { QTest::mouseClick(button("S&top"), Qt::LeftButton); }, RunMode::Stopped},
        {"menu Auto",
         [&] {
             MenuItem({"実行(&X)", "&Auto"})->trigger();
         },
         RunMode::Auto},
        {"menu Stop",
         [&] {
             MenuItem({"実行(&X)", "S&top"})->trigger();
         },
         RunMode::Stopped},
        {"F7", [&] { QTest::keyClick(form_.get(), Qt::Key_F7); }, RunMode::Single},
        {"F6", [&] { QTest::keyClick(form_.get(), Qt::Key_F6); }, RunMode::Stopped},
        {"F8", [&] { QTest::keyClick(form_.get(), Qt::Key_F8); }, RunMode::Normal},
        {"F5", [&] { QTest::keyClick(form_.get(), Qt::Key_F5); }, RunMode::Auto},
        {"F6 again", [&] { QTest::keyClick(form_.get(), Qt::Key_F6); }, RunMode::Stopped},
    };
    for (const Case &c : cases) {
        c.run();
        EXPECT_EQ(form_->Run().Mode(), c.mode) << c.how;
        // The action of the running mode is the one that is disabled; Stop only while stopped.
        EXPECT_EQ(Action("S&top")->isEnabled(), c.mode != RunMode::Stopped) << c.how;
        EXPECT_EQ(Action("&Auto")->isEnabled(), c.mode != RunMode::Auto) << c.how;
        EXPECT_EQ(Action("&Normal")->isEnabled(), c.mode != RunMode::Normal) << c.how;
        // Hints show only while stopped; the memory size can be changed only then.
        EXPECT_EQ(form_->HintsShown(), c.mode == RunMode::Stopped) << c.how;
        EXPECT_EQ(Control<QComboBox>("ComboBoxMemSize")->isEnabled(), c.mode == RunMode::Stopped) << c.how;
        if (c.mode == RunMode::Stopped)
            EXPECT_FALSE(QTest::qWaitFor([&] { return sim_->Sampling(0); }, 50)) << c.how;
        else
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return sim_->Sampling(0) || form_->Run().State().RecordCount > 0; }, 3000))
                << c.how;
    }
    // Single stops by itself after its record.
    QTest::keyClick(form_.get(), Qt::Key_F7);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->Run().Mode() == RunMode::Stopped; }, 5000));
    EXPECT_GE(form_->Run().State().RecordCount, 1);
}

TEST_F(MainWindowTest, FrontPanelAndMenuChangesReachTheUnitAndStayInStep) {
    StartUnits();
    Open();
    // The menu's falling slope sets the list's second item and reaches the unit.
    auto *slope = Control<QComboBox>("ComboBoxTrigSp");
    QAction *falling = MenuItem({"設定(&S)", "&TRIGGER", "Slop&e", "↓(&D)"});
    QAction *rising = MenuItem({"設定(&S)", "&TRIGGER", "Slop&e", "↑(&U)"});
    falling->trigger();
    EXPECT_EQ(slope->currentIndex(), 1);
    EXPECT_TRUE(ModeReaches([](const auto &mode) { return mode[VRT4700_MODE_TRIG_SLOPE] == 1; }));
    // The list back to rising checks the menu's rising item.
    Choose(slope, 0);
    EXPECT_TRUE(rising->isChecked());
    EXPECT_FALSE(falling->isChecked());
    EXPECT_TRUE(ModeReaches([](const auto &mode) { return mode[VRT4700_MODE_TRIG_SLOPE] == 0; }));

    // CH1 volts/div from the list, and the menu item follows.
    Choose(Control<QComboBox>("ComboBoxVd1"), 5);
    EXPECT_TRUE(ModeReaches([](const auto &mode) { return mode[VRT4700_MODE_VOLT_DIV1] == 5; }));
    EXPECT_TRUE(MenuItem({"設定(&S)", "CH&1", "Volt/&div"})->menu()->actions()[5]->isChecked());
    // A probe change renames the volts/div items after the new list.
    Choose(Control<QComboBox>("ComboBoxPb1"), 0);
    EXPECT_EQ(MenuItem({"設定(&S)", "CH&1", "Volt/&div"})->menu()->actions()[0]->text(),
              QStringLiteral("10mV"));
    EXPECT_EQ(Control<QComboBox>("ComboBoxVd1")->itemText(0), QStringLiteral("10mV"));

    // Memory size from the menu: the time/div list grows with it.
    MenuItem({"設定(&S)", "&HORIZONTAL", "&MemorySize", "100&kPoint"})->trigger();
    EXPECT_EQ(Control<QComboBox>("ComboBoxMemSize")->currentIndex(), 1);
    EXPECT_EQ(Control<QComboBox>("ComboBoxTd")->count(), 34);
    EXPECT_TRUE(ModeReaches([](const auto &mode) { return mode[VRT4700_MODE_MEM_SIZE] == 1; }));

    // Bandwidth radio item checks the panel's button, takes the focus from the group's other
    // button, and reaches the unit.
    form_->activateWindow();
    Control<QRadioButton>("RdBtnFull2")->setFocus();
    MenuItem({"設定(&S)", "&BAND WIDTH", "CH&2", "20MH&z"})->trigger();
    EXPECT_TRUE(Control<QRadioButton>("RdBtn20MHz2")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>("RdBtn20MHz2")->hasFocus());
    EXPECT_TRUE(ModeReaches([](const auto &mode) { return mode[VRT4700_MODE_BANDWIDTH2] == 1; }));
    EXPECT_EQ(Control<QLabel>("LabelSIBw22")->text(), QStringLiteral(" 20MHz"));
}

TEST_F(MainWindowTest, EnableRulesFollowTheirToggles) {
    Open();
    // With CH1 hidden its controls and every CH1 menu item are disabled, x100 included.
    QAction *ch1 = MenuItem({"表示(&V)", "CH&1"});
    ch1->trigger();
    EXPECT_FALSE(Control<QToolButton>("SpeedButtonCh1")->isChecked());
    for (const char *name : {"ComboBoxVd1", "ComboBoxPb1", "ComboBoxCup1"})
        EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
    for (QAction *item : MenuItem({"設定(&S)", "CH&1", "Pro&be"})->menu()->actions())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    for (QAction *item : MenuItem({"設定(&S)", "CH&1", "Volt/&div"})->menu()->actions())
        EXPECT_FALSE(item->isEnabled());
    EXPECT_TRUE(Control<QWidget>("ComboBoxVd2")->isEnabled());
    QTest::mouseClick(Control<QToolButton>("SpeedButtonCh1"), Qt::LeftButton);
    EXPECT_TRUE(ch1->isChecked());
    EXPECT_TRUE(Control<QWidget>("ComboBoxVd1")->isEnabled());

    // Help hints follow their menu item.
    EXPECT_TRUE(form_->HintsShown());
    MenuItem({"表示(&V)", "ヘルプヒント(&H)"})->trigger();
    EXPECT_FALSE(form_->HintsShown());

    // Number is usable only in Average; the menu's "4" is the list's second item.
    auto *number = Control<QComboBox>("ComboBoxNumber");
    EXPECT_FALSE(number->isEnabled());
    Choose(Control<QComboBox>("ComboBoxWaveForm"), 1);
    EXPECT_TRUE(number->isEnabled());
    MenuItem({"設定(&S)", "&ACQUIRE", "&Number", "4"})->trigger();
    EXPECT_EQ(number->currentIndex(), 1);
    EXPECT_EQ(number->currentText(), QStringLiteral("4"));
    EXPECT_EQ(Control<QLabel>("LabelSIWf")->text(), QStringLiteral("    Average 4"));

    // The delay field follows its check box, from the panel and from the menu.
    auto *edit = Control<QLineEdit>("EditDelay");
    EXPECT_FALSE(edit->isEnabled());
    MenuItem({"設定(&S)", "&TRIGGER", "Del&ay"})->trigger();
    EXPECT_TRUE(Control<QCheckBox>("CheckBoxDelay")->isChecked());
    EXPECT_TRUE(edit->isEnabled());
    Control<QTabWidget>("PageControlBtn")->setCurrentIndex(1);
    Shot("function2");
}

TEST_F(MainWindowTest, RollAndEquivalentTimeSwitchTheControlsTheyExclude) {
    StartUnits();
    Open();
    auto *timebase = Control<QComboBox>("ComboBoxTd");
    // 200 ms/div with Roll checked: Auto becomes Run, the trigger controls and readouts go away.
    Choose(timebase, 25);
    EXPECT_EQ(Action("&Run")->iconText(), QStringLiteral("Run"));
    Action("&Run")->trigger();
    EXPECT_TRUE(ModeReaches(
        [](const auto &mode) { return mode[VRT4700_MODE_ROLL] == 1 && mode[VRT4700_MODE_TRIG_MODE] == 2; }));
    EXPECT_FALSE(Control<QComboBox>("ComboBoxTrigSrc")->isEnabled());
    EXPECT_FALSE(MenuItem({"設定(&S)", "&TRIGGER", "So&urce", "CH&2"})->isEnabled());
    EXPECT_FALSE(Control<QWidget>("LabelSITrigL")->isVisibleTo(form_.get()));
    EXPECT_FALSE(Action("&Single")->isEnabled());
    EXPECT_EQ(Control<QLabel>("PnlStsExec")->text(), QStringLiteral("Roll"));
    QTest::keyClick(form_.get(), Qt::Key_F6);
    EXPECT_TRUE(Control<QComboBox>("ComboBoxTrigSrc")->isEnabled());
    EXPECT_TRUE(Control<QWidget>("LabelSITrigL")->isVisibleTo(form_.get()));

    // 100 ns/div with Equivalence checked: the pulse trigger is not offered while sampling.
    Choose(timebase, 6);
    Control<QCheckBox>("CheckBoxPulse")->click();
    EXPECT_TRUE(Control<QLineEdit>("EditPulse")->isEnabled());
    Action("&Auto")->trigger();
    EXPECT_TRUE(ModeReaches([](const auto &mode) { return mode[VRT4700_MODE_EQUIVALENT] == 1; }));
    EXPECT_FALSE(Control<QCheckBox>("CheckBoxPulse")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("EditPulse")->isEnabled());
    EXPECT_EQ(Control<QLabel>("LabelSISmpTm")->text(), QStringLiteral("    100ps"));
    QTest::keyClick(form_.get(), Qt::Key_F6);
    EXPECT_TRUE(Control<QLineEdit>("EditPulse")->isEnabled());
}

TEST_F(MainWindowTest, DelayFieldDropsForeignKeysAndAppliesOnEnter) {
    Open();
    Control<QCheckBox>("CheckBoxDelay")->click();
    auto *edit = Control<QLineEdit>("EditDelay");
    form_->activateWindow();
    // Entering the field by Tab leaves its text unselected.
    edit->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(edit->hasSelectedText());
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("12x"));
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_TRUE(edit->font().underline());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->font().underline());
    // 12 ns at the 200 ns interval of 200 us/div is not a whole interval: the field shows what the
    // unit will use, and the model holds it.
    EXPECT_EQ(edit->text().toStdString(), form_->Settings().Values().delayText);
    // Up in the field steps by one interval.
    const int before = form_->Settings().Values().delayCount;
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(form_->Settings().Values().delayCount, before + 1);
}

// Until start-up has restored the stored settings, a change from the panel or the menu reaches
// neither the model nor run control: before run control exists, and while the splash is up.
TEST_F(MainWindowTest, ChangesBeforeStartUpReachNothing) {
    form_ = std::make_unique<TFormMain>();
    form_->SetQuietMessages(true);
    const acquisition::SettingsValues before = form_->Settings().Values();
    const auto change = [&] {
        Choose(Control<QComboBox>("ComboBoxVd1"), 5);
        Control<QAction>("M_TSp_Down")->trigger();
        Control<QAction>("M_MS_100k")->trigger();
        Control<QCheckBox>("CheckBoxDelay")->click();
        Control<UpDown>("UpDownTrigL")->Click(UpDown::Button::Next);
        Control<QLineEdit>("EditPulse")->setText(QStringLiteral("300"));
        emit Control<QLineEdit>("EditPulse")->returnPressed();
    };
    change();
    EXPECT_EQ(form_->Settings().Values(), before);

    // Without a unit, DeviceOk holds from the creation of run control until the unit fails to
    // open, all of it before the stored settings are applied.
    bool changedDuringStartUp = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (changedDuringStartUp || !form_->DeviceOk())
            return;
        changedDuringStartUp = true;
        change();
        EXPECT_EQ(form_->Settings().Values(), before);
    });
    poll.start();
    ASSERT_TRUE(form_->Create());
    poll.stop();
    EXPECT_TRUE(changedDuringStartUp);
}

TEST_F(MainWindowTest, ShiftF12SwitchesToTheDeviceLogAndBack) {
    Open();
    FormDrvLog *log = form_->DrvLog();
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->isVisible());
    QTest::keyClick(form_.get(), Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->windowTitle(), QStringLiteral("FormDrv"));
    QTest::keyClick(form_.get(), Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_FALSE(log->isVisible());
}

// The top strip shows the whole record across its span at every memory size: the trigger marker
// sits where the trigger point lies in the record, from the start and after every change.
TEST_F(MainWindowTest, TheTopStripScalesWithTheMemorySize) {
    const auto expectWholeRecord = [&](const char *when) {
        const display::ScreenGeometry &g = form_->Renderer().Geometry();
        EXPECT_EQ(g.trigStripScale,
                  static_cast<long double>(g.trigStripSpan) / form_->Settings().Values().recordLength)
            << when;
        EXPECT_EQ(TriggerMarkerX(), TriggerStripX()) << when;
    };
    // A memory size restored at start-up.
    StoreParameters([](files::ParameterRecord &, std::vector<files::ControlState> &states) {
        StateOf(states, "ComboBoxMemSize").index = 1;
    });
    Open();
    ASSERT_EQ(form_->Settings().Values().recordLength, 100000);
    expectWholeRecord("restored 100 kPoint");

    struct Case {
        int memSizeIndex;
        int recordLength;
    };
    for (const Case &c : {Case{2, 1000000}, Case{0, 10000}, Case{1, 100000}}) {
        Choose(Control<QComboBox>("ComboBoxMemSize"), c.memSizeIndex);
        ASSERT_EQ(form_->Settings().Values().recordLength, c.recordLength);
        expectWholeRecord(std::to_string(c.recordLength).c_str());
    }
    Shot("memsize100k");
}

// The start-up replay brings controls, menus and readouts into line with the restored settings:
// the time/div index the memory-size handler selects from, and the help-hint state.
TEST_F(MainWindowTest, StartUpShowsTheRestoredTimeDivAndHintState) {
    StoreParameters([](files::ParameterRecord &record, std::vector<files::ControlState> &states) {
        StateOf(states, "ComboBoxMemSize").index = 1; // 100 kPoint
        StateOf(states, "ComboBoxTd").index = 10;
        record.hint = false;
    });
    Open();
    const acquisition::SettingsValues &v = form_->Settings().Values();
    EXPECT_EQ(v.timebaseIndex, 10);
    EXPECT_EQ(v.timePerDivNs, 2000.0L);
    auto *timebase = Control<QComboBox>("ComboBoxTd");
    EXPECT_EQ(timebase->count(), 34); // the list of 100 kPoint
    EXPECT_EQ(timebase->currentText(), QStringLiteral("2us"));
    EXPECT_TRUE(Control<QAction>("M_Td_2us")->isChecked());
    EXPECT_EQ(Control<QLabel>("LabelSISmpTm")->text(), QStringLiteral("    10ns"));
    EXPECT_EQ(form_->Run().Scaling().ScreenPoints(), 2000);
    // Hints stay off, also over a control with a hint.
    EXPECT_FALSE(form_->HintsShown());
    auto *box = Control<QComboBox>("ComboBoxTd");
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &help);
    EXPECT_FALSE(QToolTip::isVisible());
}

// The captions of the trace buttons take the colours of their traces, and follow a colour change
// together with the traces' markers.
TEST_F(MainWindowTest, TraceButtonsShowTheColoursOfTheirTraces) {
    Open();
    auto *ch1 = Control<QToolButton>("SpeedButtonCh1");
    auto *ch2 = Control<QToolButton>("SpeedButtonCh2");
    const auto caption = [](QToolButton *button) {
        return button->palette().color(QPalette::Active, QPalette::ButtonText).rgb();
    };
    struct Case {
        const char *what;
        int kind;          // colour kind set, or -1 for the colours at start
        uint32_t colour;   // 0x00BBGGRR
        uint32_t ch1, ch2; // what the buttons show afterwards
    };
    const Case cases[] = {
        {"at start", -1, 0, 0x0000FF, 0xFF0000},
        {"CH1 green", 0, 0x008000, 0x008000, 0xFF0000},
        {"CH2 orange", 1, 0x00A5FF, 0x008000, 0x00A5FF},
        {"background black", 4, 0x000000, 0x008000, 0x00A5FF},
    };
    for (const Case &c : cases) {
        if (c.kind >= 0) {
            form_->SetDisplayColor(c.kind, c.colour);
            EXPECT_EQ(form_->GetDisplayColor(c.kind), c.colour) << c.what;
        }
        EXPECT_EQ(caption(ch1), display::ToRgb(c.ch1)) << c.what;
        EXPECT_EQ(caption(ch2), display::ToRgb(c.ch2)) << c.what;
        // The caption is drawn in it, and the trace's marker too.
        EXPECT_TRUE(Shows(ch1->grab().toImage(), display::ToRgb(c.ch1))) << c.what;
        EXPECT_TRUE(Shows(ch2->grab().toImage(), display::ToRgb(c.ch2))) << c.what;
        EXPECT_GT(CountPixels(form_->Renderer().VoltStripBitmap(), display::ToRgb(c.ch1)), 0) << c.what;
    }
    Shot("colours");
}

// A time/div change on a held record whose trigger point is off the screen scales the record's
// pixel shift with the points on screen, so that stepping the time/div keeps the trace where it
// belongs relative to the trigger point.
TEST_F(MainWindowTest, ATimeDivChangeOnAHeldRecordScalesItsTraceShift) {
    StartUnits();
    Open();
    // The smallest area, 450 pixels across, for the pixel arithmetic below.
    form_->resize(300, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Renderer().Geometry().waveAreaWidth == 450; }, 2000));
    auto *timebase = Control<QComboBox>("ComboBoxTd");
    const auto &view = form_->Renderer().ViewState();
    const auto points = [&] { return form_->Run().Scaling().ScreenPoints(); };
    Choose(timebase, 10); // 2 us/div: 2000 of the 10000 points on screen
    TakeAndHoldARecord();
    ASSERT_EQ(points(), 2000);

    // The trigger point 644 samples from the left edge lies at x 144.9, drawn at 145. At
    // 500 ns/div the trigger point would keep that x 161.1 samples from the left edge, but the
    // view starts on a whole sample: 162 samples put it at 145.8, so the trace is shifted back by
    // a pixel to keep the trigger point at 145.
    ScrollTo(5000 - 644);
    ASSERT_EQ(view.trigX, 145);
    Choose(timebase, 8);
    ASSERT_EQ(points(), 500);
    EXPECT_EQ(view.trigX, 145);
    const int shift = view.traceShiftX;
    ASSERT_EQ(shift, -1);

    // Scrolled away from the trigger point, the record keeps that shift ...
    ScrollTo(5400);
    ASSERT_EQ(view.trigFrac, -1) << "the trigger point is off the screen";
    EXPECT_EQ(view.traceShiftX, shift);
    // ... and scales it with the points on screen when the time/div changes: 500 -> 200 points.
    Choose(timebase, 7);
    ASSERT_EQ(points(), 200);
    EXPECT_EQ(view.traceShiftX, static_cast<int>(std::nearbyint(500.0L / 200 * shift)));
}

// Scrolling moves the record under the screen, trigger point and all.
TEST_F(MainWindowTest, ScrollingMovesTheRecordWithItsTriggerPoint) {
    Open();
    // The empty view of 200 us/div seen at 20 us/div: a tenth of it on screen. Each start lies a whole
    // number of pixels (0.45 per sample) from the one before.
    Choose(Control<QComboBox>("ComboBoxTd"), 13);
    const int points = form_->Run().Scaling().ScreenPoints();
    ASSERT_EQ(points, 1000);
    const auto &view = form_->Renderer().ViewState();
    const long double step = static_cast<long double>(form_->Renderer().Geometry().waveAreaWidth) / points;
    for (const int start : {4600, 4400, 4780, 4500}) {
        ScrollTo(start);
        ASSERT_EQ(form_->Display().viewStart, start);
        EXPECT_EQ(view.traceShiftX, 0) << start;
        EXPECT_EQ(view.trigX, static_cast<int>(std::nearbyint((5000 - start) * step))) << start;
    }
}

// The panels around the graticule and the top strip are white behind a lowered bevel.
TEST_F(MainWindowTest, TheWaveformAreaAndTheTopStripSitInWhiteLoweredPanels) {
    Open();
    auto *panel = form_->findChild<WavePanel *>(QStringLiteral("PanelWaveBase"));
    ASSERT_NE(panel, nullptr);
    const QImage image = panel->grab().toImage();
    const QRgb shadow = panel->palette().dark().color().rgb();
    const QRgb highlight = panel->palette().light().color().rgb();
    const QRgb white = qRgb(255, 255, 255);
    struct Case {
        const char *name;
        QRect rect;
        int bevel;
    };
    for (const Case &c :
         {Case{"PanelWave", panel->PanelWaveRect(), 3}, Case{"PanelTrigP", panel->PanelTrigPRect(), 2}}) {
        const QRect r = c.rect;
        for (int i = 0; i < c.bevel; ++i) {
            EXPECT_EQ(image.pixel(r.center().x(), r.top() + i), shadow) << c.name << " top " << i;
            EXPECT_EQ(image.pixel(r.left() + i, r.center().y()), shadow) << c.name << " left " << i;
            EXPECT_EQ(image.pixel(r.center().x(), r.bottom() - i), highlight) << c.name << " bottom " << i;
            EXPECT_EQ(image.pixel(r.right() - i, r.center().y()), highlight) << c.name << " right " << i;
        }
    }
    // Between PanelWave's bevel and the waveform area lies white, on all four sides.
    const QRect wave = panel->PanelWaveRect();
    const display::Size area = form_->Renderer().Geometry().WaveArea();
    const QRect paintBox(wave.left() + 5, wave.top() + 5, area.width, area.height);
    for (const QPoint &p :
         {QPoint(wave.left() + 3, wave.center().y()), QPoint(wave.center().x(), wave.top() + 4),
          QPoint(paintBox.right() + 1, wave.center().y()), QPoint(wave.center().x(), paintBox.bottom() + 2)})
        EXPECT_EQ(image.pixel(p), white) << p.x() << "," << p.y();
    Shot("panels");
}

// The trigger-level and trigger-position strips are paint boxes of their own with their hints,
// shown while help hints are on.
TEST_F(MainWindowTest, TheTriggerStripsShowTheirHints) {
    Open();
    auto *panel = form_->findChild<WavePanel *>(QStringLiteral("PanelWaveBase"));
    ASSERT_NE(panel, nullptr);
    const QRect wave = panel->PanelWaveRect();
    const QRect trigPanel = panel->PanelTrigPRect();
    struct Case {
        const char *name;
        const char *hint;
        QRect strip; // where the panel shows the strip
    };
    const Case cases[] = {
        {"PaintBoxTrigL", "トリガレベル設定 (Shift+Ctrl+↑/↓)",
         QRect(wave.right() + 1, wave.top(), 20, wave.height())},
        {"PaintBoxTrigP", "トリガポジション設定 (Shift+Ctrl+←/→)", trigPanel.adjusted(2, 2, -2, -2)},
    };
    QAction *hints = Control<QAction>("M_Hint");
    for (const bool hintsOn : {true, false}) {
        hints->setChecked(hintsOn);
        for (const Case &c : cases) {
            auto *box = Control<QWidget>(c.name);
            EXPECT_EQ(box->geometry(), c.strip) << c.name;
            EXPECT_EQ(panel->childAt(c.strip.center()), box) << c.name;
            QToolTip::hideText();
            ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
            const QPoint at = box->rect().center();
            QHelpEvent help(QEvent::ToolTip, at, box->mapToGlobal(at));
            QApplication::sendEvent(box, &help);
            EXPECT_EQ(QToolTip::isVisible(), hintsOn) << c.name;
            if (hintsOn) {
                EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.hint)) << c.name;
            }
        }
    }
}

TEST_F(MainWindowTest, ResizingSnapsTheWaveformAreaToWholeDivisions) {
    Open();
    const auto area = [&] { return form_->Renderer().Geometry().WaveArea(); };
    for (const QSize &size : {QSize(1100, 700), QSize(1180, 900), QSize(1000, 650)}) {
        form_->resize(size);
        QTest::qWait(50);
        const display::Size a = area();
        EXPECT_EQ((a.width - 1) % 50, 0) << a.width;
        EXPECT_EQ((a.width - 1) / 10 * 8, a.height - 1) << a.width << "x" << a.height;
        EXPECT_GE(a.width - 1, 450);
        // The window took the snapped size: the waveform panel fills its room exactly.
        auto *panel = form_->findChild<WavePanel *>(QStringLiteral("PanelWaveBase"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->PanelWaveRoom().width, panel->Layout().panelWave.width) << size.width();
    }
    // The window never gets an area below 450 x 360.
    form_->resize(300, 200);
    QTest::qWait(50);
    EXPECT_EQ(area(), (display::Size{451, 361}));
    form_->resize(1000, 650);
    QTest::qWait(50);
    // Widening by a few pixels snaps back; the area stays the same.
    const display::Size before = area();
    form_->resize(form_->width() + 5, form_->height());
    QTest::qWait(50);
    EXPECT_EQ(area(), before);
}

// The option and help menus and the file menu's exit, from their menu items and their keys. The
// dialogs show modally: a poll closes each once it is up and notes which it was.
TEST_F(MainWindowTest, OptionHelpAndExitItemsDoWhatTheySay) {
    StartUnits();
    Open();
    const auto dialogOf = [&](const std::function<void()> &open) {
        QString shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                shown = modal->objectName();
                modal->close();
            }
        });
        poll.start(10);
        open();
        // The window is active again for the keys that follow.
        form_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        return shown;
    };
    EXPECT_EQ(dialogOf([&] {
                  MenuItem({"オプション(&O)", "表示色の変更(&C)..."})->trigger();
              }),
              QStringLiteral("FormSetup"));
    EXPECT_EQ(dialogOf([&] { QTest::keyClick(form_.get(), Qt::Key_L, Qt::ControlModifier); }),
              QStringLiteral("FormSetup"));
    EXPECT_EQ(dialogOf([&] {
                  MenuItem({"ヘルプ(&H)", "バージョン情報(&V)..."})->trigger();
              }),
              QStringLiteral("FormVer"));

    // F1: the manual of the program's folder goes to the desktop; without it, the message.
    QList<QUrl> opened;
    const QString folder = QString::fromStdString(Folder());
    form_->SetManualAccess(folder, [&](const QUrl &url) {
        opened << url;
        return true;
    });
    QTest::keyClick(form_.get(), Qt::Key_F1);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(form_->ShownMessages().size(), 1);
    EXPECT_EQ(form_->ShownMessages()[0], QString(ManualMissingText()).replace(QStringLiteral("\r\n"), "\n"));
    QFile manual(ManualPath(folder));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.write("%PDF-1.4\n");
    manual.close();
    MenuItem({"ヘルプ(&H)", "ユーザーズマニュアル(&PDF)"})->trigger();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(ManualPath(folder))});
    EXPECT_EQ(form_->ShownMessages().size(), 1);

    MenuItem({"ファイル(&F)", "終了(&X)"})->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }));
}

} // namespace
} // namespace lumetrace
