// The main window brought up as the program does, offscreen, with and without a unit.
#include "acquisition/RecordBuffers.h"
#include "driver/DrvLog.h"
#include "vrt4700sim.h"
#include "window/UnitMain.h"
#include "window/WavePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace lumetrace {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumetrace-window-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("VRT4700_DEVICE_DIR", (root_ + "/dev").c_str(), 1);
    }
    void TearDown() override {
        if (form_)
            form_->close();
        form_.reset();
        sim_.reset();
        std::filesystem::remove_all(root_);
    }
    void Open() {
        form_ = std::make_unique<TFormMain>();
        form_->SetQuietMessages(true);
        ASSERT_TRUE(form_->Create());
        form_->resize(900, 600);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        ASSERT_TRUE(form_->Run().State().LayoutReady);
    }
    QAction *Action(const char *text) {
        for (QAction *action : form_->findChildren<QAction *>())
            if (action->text() == QString::fromUtf8(text))
                return action;
        ADD_FAILURE() << "no action " << text;
        return nullptr;
    }
    // A menu item by its path of captions from the menu bar, e.g. {"設定(&S)", "&TRIGGER", "Slop&e",
    // "↓(&D)"}.
    QAction *MenuItem(std::initializer_list<const char *> path) {
        QList<QAction *> items = form_->menuBar()->actions();
        QAction *found = nullptr;
        for (const char *caption : path) {
            found = nullptr;
            for (QAction *item : items)
                if (item->text() == QString::fromUtf8(caption))
                    found = item;
            if (!found) {
                ADD_FAILURE() << "no menu item " << caption;
                return nullptr;
            }
            if (found->menu())
                items = found->menu()->actions();
        }
        return found;
    }
    // Saves a picture of the window when LUMETRACE_SCREENSHOTS names a folder (for looking at it).
    void Shot(const char *name) {
        if (const char *folder = std::getenv("LUMETRACE_SCREENSHOTS"))
            form_->grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name) +
                               ".png");
    }
    template <typename T> T *Control(const char *name) {
        T *control = form_->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // Chooses an item of a drop-down list as the user does.
    void Choose(QComboBox *box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Waits for the unit to receive a mode record that satisfies the test.
    bool ModeReaches(const std::function<bool(const std::array<uint32_t, VRT4700_MODE_FIELDS> &)> &test) {
        return QTest::qWaitFor([&] { return sim_->HasModeRecord(0) && test(sim_->LastModeRecord(0)); }, 3000);
    }

    std::string root_;
    std::unique_ptr<vrt4700::sim::SimulatedUnits> sim_;
    std::unique_ptr<TFormMain> form_;
};

TEST_F(MainWindowTest, WithoutAUnitTheProgramRunsOnWithTheRunActionsDisabled) {
    Open();
    ASSERT_EQ(form_->ShownMessages().size(), 1);
    EXPECT_EQ(form_->ShownMessages().front(),
              QStringLiteral("使用可能なデバイスがありません。\n[ VRT4700_ERR_NO_DEVICE ]"));
    for (const char *name : {"&Auto", "S&top", "&Single", "&Normal"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
}

TEST_F(MainWindowTest, AutoFromTheToolBarDrawsLiveTracesAndStopEndsIt) {
    sim_ = std::make_unique<vrt4700::sim::SimulatedUnits>(root_ + "/dev", 1);
    Open();
    EXPECT_TRUE(form_->ShownMessages().isEmpty());
    Action("&Auto")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Run().State().RecordCount >= 3; }, 5000));
    const QImage &wave = form_->Renderer().WaveBitmap();
    // The CH1 trace crosses the centre line somewhere in the area, drawn in its own colour.
    int traced = 0;
    for (int y = 0; y < wave.height(); ++y)
        for (int x = 0; x < wave.width(); ++x)
            traced += wave.pixel(x, y) == wave.pixel(0, 0) ? 0 : 1;
    EXPECT_GT(traced, 1000);
    QTest::keyClick(form_.get(), Qt::Key_F6);
    EXPECT_EQ(form_->Run().Mode(), acquisition::RunMode::Stopped);
    EXPECT_FALSE(sim_->Sampling(0));
    Shot("auto");
}

TEST_F(MainWindowTest, RunActionsWorkFromToolBarMenuAndKeys) {
    sim_ = std::make_unique<vrt4700::sim::SimulatedUnits>(root_ + "/dev", 1);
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
    sim_ = std::make_unique<vrt4700::sim::SimulatedUnits>(root_ + "/dev", 1);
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
    sim_ = std::make_unique<vrt4700::sim::SimulatedUnits>(root_ + "/dev", 1);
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

} // namespace
} // namespace lumetrace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
