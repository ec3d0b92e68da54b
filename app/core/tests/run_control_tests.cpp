// The acquisition core end to end: run control and the driver façade against the
// simulated unit, through the device library loaded by the binding.
#include "acquisition/Averager.h"
#include "acquisition/ModeRecordFill.h"
#include "acquisition/RecordBuffers.h"
#include "acquisition/ScopeSettings.h"
#include "binding/mld6600w.h"
#include "core/AcquisitionView.h"
#include "core/RunControl.h"
#include "driver/UnitDrv.h"
#include "tests/TestFolders.h"
#include "vrt4700sim.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace lumetrace {
namespace {

using namespace acquisition;
using vrt4700::sim::FaultPlan;
using vrt4700::sim::UnitOptions;

// Records what the core shows.
class RecordingView : public AcquisitionView {
public:
    void ShowExecState(const QString &text) override { exec = text; }
    void ShowTrigState(const QString &text) override {
        trig = text;
        if (!text.isEmpty())
            trigSeen.push_back(text);
    }
    void ShowErrorText(const QString &text) override { error = text; }
    void ShowSamplingTime(const QString &text) override { samplingTime = text; }
    void SetActionEnabled(RunAction action, bool on) override { enabled[action] = on; }
    void SetAutoCaption(const QString &caption, const QString &, const QString &) override {
        autoCaption = caption;
    }
    void SetStoppedOnlyControls(bool on, bool) override { stoppedOnly = on; }
    void SetTriggerControlsEnabled(bool on) override { triggerControls = on; }
    void SetPulseControlsEnabled(bool on) override { pulseControls = on; }
    bool TriggerControlsEnabled() const override { return triggerControls; }
    bool PulseControlsEnabled() const override { return pulseControls; }
    void ShowMessage(const QString &, const QString &text, MessageIcon) override { messages.push_back(text); }
    void RepaintDisplay() override { ++repaints; }
    void LogDevice(const QString &line) override { log.push_back(line); }

    QString exec, trig, error, samplingTime, autoCaption = "Auto";
    std::vector<QString> trigSeen, messages, log;
    std::map<RunAction, bool> enabled;
    bool stoppedOnly = true, triggerControls = true, pulseControls = true;
    int repaints = 0;
};

class CoreTest : public testing::UnitTest {
protected:
    void TearDown() override {
        if (run_) {
            if (run_->Mode() != RunMode::Stopped)
                run_->A_StopExecute();
            drv_->CloseUnit();
        }
        run_.reset();
        if (drv_)
            drv_->Unload();
        drv_.reset();
        UnitTest::TearDown();
    }

    // Starts the program's side as start-up does: libraries, unit, first layout.
    void StartUp(bool withUnit = true, UnitOptions options = Quiet()) {
        if (withUnit)
            StartUnits(1, options);
        drv_ = std::make_unique<TFormDrv>();
        ASSERT_TRUE(drv_->Initialize());
        run_ = std::make_unique<RunControl>(settings_, *drv_, view_);
        run_->BeginStartup();
        run_->SetDeviceOk(run_->OpenUnit().isEmpty());
        ASSERT_EQ(run_->State().DeviceOk, withUnit);
        run_->FinishStartup();
        run_->SetFormReady(true);
        settings_.OnFirstLayout();
        run_->SetLayoutReady();
        run_->A_StopExecute();
        run_->ApplySettings();
    }
    static UnitOptions Quiet() {
        UnitOptions options;
        options.noise = false;
        return options;
    }
    // The CH1 code at position i of the view record.
    int Ch1(int i) const { return Ch1Code(run_->Records().View()[i]); }
    bool WaitRecords(int n, int ms = 5000) {
        return WaitFor([&] { return run_->State().RecordCount >= n; }, ms);
    }
    // Records of the acquisition that a restart began: the first one clears the count.
    bool WaitFreshRecords(int n, int ms = 5000) {
        return WaitFor([&] { return !settings_.Flags().clearPending && run_->State().RecordCount >= n; }, ms);
    }
    int IndexOf(TextList list, std::string_view text) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == text)
                return static_cast<int>(i);
        ADD_FAILURE() << "no item " << text;
        return 0;
    }
    QString ErrorMessage(const char *operation) {
        return QStringLiteral("[ ") + QString::fromUtf8(operation) + QStringLiteral("エラー ]\r\n") +
               QStringLiteral("サンプリングを停止します。");
    }

    ScopeSettings settings_;
    RecordingView view_;
    std::unique_ptr<TFormDrv> drv_;
    std::unique_ptr<RunControl> run_;
};

TEST_F(CoreTest, FirstLayoutSendsTheModeRecordOfTheSettings) {
    StartUp();
    ASSERT_TRUE(sim_->HasModeRecord(0));
    const ModeRecordFields expected = FillModeRecord(settings_);
    const auto sent = sim_->LastModeRecord(0);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sent[i], expected[i]) << "field " << i;
    EXPECT_EQ(view_.exec, "Stop");
    EXPECT_FALSE(view_.enabled[RunAction::Stop]);
    EXPECT_TRUE(view_.enabled[RunAction::Auto]);
}

TEST_F(CoreTest, AutoRecordsCrossTheLevelWithTheSlopeAtTheTriggerPosition) {
    StartUp();
    run_->A_AutoExecute();
    EXPECT_EQ(view_.exec, "Real");
    EXPECT_FALSE(view_.enabled[RunAction::Auto]);
    EXPECT_TRUE(view_.enabled[RunAction::Stop]);
    ASSERT_TRUE(WaitRecords(3));
    const int p = settings_.Values().trigPosition;
    EXPECT_LT(Ch1(p - 1), 512);
    EXPECT_GE(Ch1(p), 512);
    EXPECT_TRUE(run_->State().HasRecord);
    // The triggered status lasts only until the record is taken; the poll catches it sooner or later.
    EXPECT_TRUE(WaitFor([&] { return view_.trig == "Trig'd"; }, 30000));
    EXPECT_EQ(drv_->StartArg, 1u);

    // A slope change restarts sampling; the records that follow fall through the level.
    run_->Apply(settings_.ChangeTrigSlope(1));
    ASSERT_TRUE(settings_.Flags().clearPending);
    ASSERT_TRUE(WaitFreshRecords(2));
    EXPECT_GT(Ch1(p - 1), 512);
    EXPECT_LE(Ch1(p), 512);
    run_->A_StopExecute();
    EXPECT_EQ(view_.exec, "Stop");
    EXPECT_FALSE(run_->TimerStatus().isActive());
    EXPECT_FALSE(run_->TimerRoll().isActive());
    EXPECT_FALSE(sim_->Sampling(0));
}

TEST_F(CoreTest, NormalWaitsForTheTriggerWhileAutoTakesUntriggeredRecords) {
    StartUp();
    run_->Apply(settings_.ChangeTrigLevel(5)); // far above the signal
    run_->A_NormalExecute();
    ASSERT_TRUE(WaitFor([&] { return view_.trig == "Wait for Trig"; }));
    QTest::qWait(300);
    EXPECT_EQ(run_->State().RecordCount, 0);
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitRecords(2));
    // The status poll sees an untriggered record's status only while the record waits to be
    // taken; it catches one sooner or later, and then the next start takes no trigger.
    ASSERT_TRUE(WaitFor([&] { return view_.trig == "Auto"; }, 30000));
    EXPECT_EQ(drv_->StartArg, 0u);
}

TEST_F(CoreTest, TriggerPanelWaitsFiftyMillisecondsBeforeShowingTheWait) {
    StartUp();
    run_->Apply(settings_.ChangeTrigLevel(5));
    run_->A_NormalExecute();
    run_->TimerStatus().stop();
    ASSERT_TRUE(WaitFor([&] { return sim_->UnitStatus(0) == 2; }));
    view_.trig.clear();
    drv_->ArmTick = TickCount() - 30;
    run_->TimerStatusTimer();
    EXPECT_EQ(view_.trig, "");
    drv_->ArmTick = TickCount() - 60;
    run_->TimerStatusTimer();
    EXPECT_EQ(view_.trig, "Wait for Trig");
}

TEST_F(CoreTest, SingleStopsByItsRule) {
    struct Case {
        const char *what;
        std::function<void()> arrange;
        int records;
    } cases[] = {
        {"sample", [] {}, 1},
        {"average of 16",
         [this] {
             run_->ChangeWaveForm(kWaveFormAverage);
             run_->ChangeNumber(IndexOf(settings_.NumberList(), "16"));
         },
         16},
        {"equivalent time", [this] { run_->ChangeTimebase(6); }, 200},
    };
    for (auto &c : cases) {
        StartUp();
        c.arrange();
        run_->A_SingleExecute();
        ASSERT_TRUE(WaitFor([&] { return run_->Mode() == RunMode::Stopped; }, 30000)) << c.what;
        EXPECT_EQ(run_->State().RecordCount, c.records) << c.what;
        EXPECT_TRUE(view_.messages.empty()) << c.what;
        TearDown();
        SetUp();
        settings_ = ScopeSettings();
    }
}

TEST_F(CoreTest, AnEquivalentTimeRecordWithoutItsPhaseIsDropped) {
    StartUp();
    run_->ChangeTimebase(6); // 100 ns/div
    ASSERT_TRUE(settings_.Values().equActive);
    // One phase read fails: the only status read made while the unit is stopped is the one for
    // the phase of the record just taken.
    FaultPlan plan;
    plan.fault = vrt4700::sim::Fault::ErrorStatus;
    plan.anyCommand = false;
    plan.command = 0x00;
    plan.whileStopped = true;
    run_->A_SingleExecute();
    ASSERT_TRUE(WaitRecords(5, 30000));
    sim_->InjectFault(0, plan);
    const auto startsBefore = sim_->Counters(0).starts;
    const int taken = run_->State().RecordCount;
    ASSERT_TRUE(WaitFor([&] { return run_->Mode() == RunMode::Stopped; }, 30000));
    EXPECT_TRUE(view_.messages.empty());
    // Every record but the last one is followed by a start: one record more than the 200 the
    // accumulation took came in.
    EXPECT_EQ(run_->State().RecordCount, 200);
    EXPECT_EQ(sim_->Counters(0).starts - startsBefore, static_cast<uint64_t>(200 - taken + 1 - 1));
}

TEST_F(CoreTest, EquivalentTimeFillsTheHundredPicosecondGridWithTheSignal) {
    UnitOptions options = Quiet();
    const double f = 5e6;
    options.ch1 = {vrt4700::sim::Waveform::Sine, f, 100.0, 0.0, 0.0};
    StartUp(true, options);
    run_->ChangeTimebase(6); // 100 ns/div
    ASSERT_TRUE(settings_.Values().equActive);
    run_->A_SingleExecute();
    ASSERT_TRUE(WaitFor([&] { return run_->Mode() == RunMode::Stopped; }, 30000));
    EXPECT_EQ(view_.samplingTime, "    100ps");
    const int p = settings_.Values().trigPosition;
    const int length = settings_.Values().recordLength;
    int worst = 0;
    for (int j = 0; j < length; ++j) {
        const double expected = 512 + 204.8 * std::sin(2 * std::numbers::pi * f * (j - p) * 1e-10);
        worst = std::max(worst, static_cast<int>(std::lround(std::abs(Ch1(j) - expected))));
    }
    EXPECT_LE(worst, 4);
}

TEST_F(CoreTest, RollStreamsSamplesIntoTheRightEndOfTheView) {
    StartUp();
    run_->ChangeTimebase(IndexOf(settings_.TdivList(), "200ms"));
    ASSERT_TRUE(settings_.Values().rollActive);
    EXPECT_EQ(view_.autoCaption, "Run");
    EXPECT_FALSE(view_.enabled[RunAction::Single]);
    run_->A_AutoExecute();
    EXPECT_EQ(view_.exec, "Roll");
    EXPECT_TRUE(run_->TimerRoll().isActive());
    QTest::qWait(700);
    const int length = settings_.Values().recordLength;
    int firstFilled = length;
    for (int i = 0; i < length; ++i)
        if (!IsEmptyWord(run_->Records().View()[i])) {
            firstFilled = i;
            break;
        }
    const int filled = length - firstFilled;
    // 200 us a sample: about 3,500 samples in 0.7 s, whole pixels of 20 samples at a time.
    EXPECT_GT(filled, 1000);
    EXPECT_LT(filled, 5000);
    for (int i = firstFilled; i < length; ++i)
        ASSERT_FALSE(IsEmptyWord(run_->Records().View()[i])) << i;
    run_->A_StopExecute();
    EXPECT_FALSE(run_->TimerRoll().isActive());
}

TEST_F(CoreTest, ASettingRestartsSamplingOnlyWhenItAsksForIt) {
    StartUp();
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitRecords(2));
    auto before = sim_->Counters(0);
    // A position change is uploaded while sampling goes on.
    run_->Apply(settings_.ChangePosition(TraceCh1, 260));
    ASSERT_TRUE(WaitFor([&] { return sim_->LastModeRecord(0)[VRT4700_MODE_OFFSET1] == 240; }));
    QTest::qWait(50);
    auto after = sim_->Counters(0);
    EXPECT_EQ(after.modeSelects, before.modeSelects + 1);
    // The restarts counted are those of the record cycle only: one start per record.
    EXPECT_LE(after.starts - before.starts, after.records - before.records + 1);

    // A time base with another interval stops, uploads, clears and starts again.
    const int recordsBefore = run_->State().RecordCount;
    run_->ChangeTimebase(IndexOf(settings_.TdivList(), "100us"));
    EXPECT_TRUE(settings_.Flags().clearPending);
    EXPECT_EQ(sim_->LastModeRecord(0)[VRT4700_MODE_SAMPLE_INTERVAL], 100u);
    ASSERT_TRUE(WaitFreshRecords(1));
    EXPECT_LE(run_->State().RecordCount, recordsBefore);
}

TEST_F(CoreTest, DeviceFaultsStopTheProgramWithTheOperationName) {
    struct Case {
        const char *what;
        FaultPlan plan;
        bool whileRunning;
        std::vector<const char *> operations;
        QString errorText;
    };
    auto persistent = [](uint8_t command) {
        FaultPlan plan;
        plan.fault = vrt4700::sim::Fault::ErrorStatus;
        plan.anyCommand = false;
        plan.command = command;
        plan.once = false;
        return plan;
    };
    FaultPlan drop;
    drop.fault = vrt4700::sim::Fault::DropConnection;
    const Case cases[] = {
        {"mode refused",
         persistent(0x55),
         false,
         {"サンプリング動作モード設定"},
         "VRT4700_ERR_DEVICE (Minor Error code: 3)"},
        {"start refused",
         persistent(0x1B),
         true,
         {"サンプリング開始"},
         "VRT4700_ERR_DEVICE (Minor Error code: 3)"},
        {"read failed", persistent(0x08), true, {"データ取得"}, "VRT4700_ERR_DEVICE (Minor Error code: 3)"},
        {"status failed",
         persistent(0x00),
         true,
         {"ステータス取得", "データ取得"},
         "VRT4700_ERR_DEVICE (Minor Error code: 3)"},
        {"connection dropped",
         drop,
         true,
         {"ステータス取得", "データ取得", "サンプリング開始"},
         "VRT4700_ERR_TRANSFER_FAIL"},
    };
    for (const auto &c : cases) {
        StartUp();
        if (c.whileRunning) {
            run_->A_AutoExecute();
            ASSERT_TRUE(WaitRecords(1)) << c.what;
        } else {
            run_->A_StopExecute();
        }
        sim_->InjectFault(0, c.plan);
        if (!c.whileRunning)
            run_->A_AutoExecute();
        ASSERT_TRUE(WaitFor([&] { return !view_.messages.empty(); })) << c.what;
        EXPECT_EQ(run_->Mode(), RunMode::Stopped) << c.what;
        bool named = false;
        for (const char *operation : c.operations)
            named = named || view_.messages.front() == ErrorMessage(operation);
        EXPECT_TRUE(named) << c.what << ": " << view_.messages.front().toStdString();
        EXPECT_EQ(view_.error, c.errorText) << c.what;
        EXPECT_EQ(view_.exec, "Stop") << c.what;
        TearDown();
        SetUp();
        settings_ = ScopeSettings();
        view_ = RecordingView();
    }
}

TEST_F(CoreTest, AFailedStatusReadOnARecordStopsWithTheStatusMessage) {
    StartUp();
    run_->Apply(settings_.ChangeTrigLevel(5)); // no trigger: no record of its own comes in
    run_->A_NormalExecute();
    run_->TimerStatus().stop();
    // The notification finds a unit that cannot be asked for its status.
    const uint16_t unit = drv_->DeviceNo;
    drv_->DeviceNo = 7;
    drv_->WMDataReady(0, VRT4700_NOTIFY_TAG);
    drv_->DeviceNo = unit;
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages.front(), ErrorMessage("ステータス取得"));
    EXPECT_EQ(view_.error, "VRT4700_ERR_INVALID_DEVICENO");
    EXPECT_EQ(run_->Mode(), RunMode::Stopped);
    EXPECT_EQ(view_.exec, "Stop");
}

TEST_F(CoreTest, SamplingTimeFollowsEveryTimebaseChange) {
    StartUp();
    const auto shown = [this] { return view_.samplingTime.toStdString(); };
    run_->ChangeTimebase(IndexOf(settings_.TdivList(), "100us"));
    EXPECT_EQ(shown(), "    " + settings_.Values().sampleIntervalText);
    const std::string interval100us = shown();
    run_->ChangeTimebase(IndexOf(settings_.TdivList(), "1ms"));
    EXPECT_NE(shown(), interval100us);
    EXPECT_EQ(shown(), "    " + settings_.Values().sampleIntervalText);
    // Into equivalent time and out of it again.
    run_->ChangeTimebase(IndexOf(settings_.TdivList(), "100ns"));
    ASSERT_TRUE(settings_.Values().equActive);
    EXPECT_EQ(shown(), "    100ps");
    run_->ChangeTimebase(IndexOf(settings_.TdivList(), "100us"));
    EXPECT_EQ(shown(), interval100us);
    // A memory-size change gives another interval at the same time/div.
    run_->ChangeMemSize(1); // 100 kPoint
    EXPECT_EQ(shown(), "    " + settings_.Values().sampleIntervalText);
    EXPECT_NE(shown(), interval100us);
}

// KeepShift (set when a waveform file is opened) lasts until the next time/div change or start of
// sampling; other settings and a stop leave it.
TEST_F(CoreTest, KeepShiftLastsUntilATimeDivChangeOrARunStart) {
    StartUp();
    struct Case {
        const char *what;
        std::function<void()> act;
        bool kept;
    };
    const std::vector<Case> cases{
        {"volts/div", [&] { run_->Apply(settings_.ChangeVoltDiv(0, 4)); }, true},
        {"trigger position", [&] { run_->Apply(settings_.ChangeTrigPosition(4000)); }, true},
        {"roll", [&] { run_->ChangeRoll(false); }, true},
        {"time/div", [&] { run_->ChangeTimebase(IndexOf(settings_.TdivList(), "1ms")); }, false},
        {"memory size", [&] { run_->ChangeMemSize(1); }, false},
        {"Auto", [&] { run_->A_AutoExecute(); }, false},
        {"Stop", [&] { run_->A_StopExecute(); }, true},
        {"Normal", [&] { run_->A_NormalExecute(); }, false},
        {"Single", [&] { run_->A_SingleExecute(); }, false},
    };
    for (const Case &c : cases) {
        run_->SetKeepShift(true);
        c.act();
        EXPECT_EQ(run_->State().KeepShift, c.kept) << c.what;
    }
}

TEST_F(CoreTest, AverageThatDoesNotFitStopsTheUnitToo) {
    StartUp();
    // Equivalent time at 1 MPoint averaging 128 records: the history is made once an untriggered
    // record is shown in real time, and 520 MB do not fit into what the system offers.
    run_->SetMemoryProbe([] { return std::optional<std::uint64_t>(100'000'000); });
    run_->ChangeMemSize(kMemSize1M);
    run_->ChangeTimebase(IndexOf(settings_.TdivList(), "100ns"));
    ASSERT_TRUE(settings_.Values().equActive);
    run_->ChangeWaveForm(kWaveFormAverage);
    run_->ChangeNumber(IndexOf(settings_.NumberList(), "128"));
    run_->Apply(settings_.ChangeTrigLevel(5)); // records come untriggered
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitFor([&] { return !view_.messages.empty(); }, 30000));
    EXPECT_EQ(view_.messages.front(), QString::fromUtf8(kAveragingErrorText));
    EXPECT_EQ(run_->Mode(), RunMode::Stopped);
    EXPECT_EQ(view_.exec, "Stop");
    EXPECT_FALSE(sim_->Sampling(0));
    EXPECT_FALSE(run_->TimerStatus().isActive());
}

// A unit that goes away and comes back (unplugged and plugged in again, or the simulated unit
// ended and started anew) is used again without a restart of the program.
TEST_F(CoreTest, AUnitThatComesBackSamplesAgainOnTheNextRunAction) {
    StartUp();
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitRecords(1));
    EndUnits();
    ASSERT_TRUE(WaitFor([&] { return !view_.messages.empty(); }));
    EXPECT_EQ(run_->Mode(), RunMode::Stopped);
    StartUnits(1, Quiet());
    view_.messages.clear();
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitFreshRecords(2)) << (view_.messages.empty() ? "" : view_.messages.front().toStdString());
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(run_->Mode(), RunMode::Auto);
}

TEST_F(CoreTest, AUnitStillAwayIsWatchedForAndTakenIntoUseWhenItAppears) {
    StartUp();
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitRecords(1));
    EndUnits();
    ASSERT_TRUE(WaitFor([&] { return !view_.messages.empty(); }));
    view_.messages.clear();
    // The run action finds no unit: the no-device message, and the run actions go off.
    run_->A_AutoExecute();
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_TRUE(view_.messages.front().startsWith(QStringLiteral("使用可能なデバイスがありません。")));
    EXPECT_FALSE(run_->State().DeviceOk);
    EXPECT_FALSE(view_.enabled[RunAction::Auto]);
    EXPECT_EQ(run_->Mode(), RunMode::Stopped);
    // A unit that appears comes into use by itself.
    StartUnits(1, Quiet());
    ASSERT_TRUE(WaitFor([&] { return run_->State().DeviceOk && view_.enabled[RunAction::Auto]; }));
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitFreshRecords(2));
    EXPECT_EQ(view_.messages.size(), 1u);
}

TEST_F(CoreTest, WithoutAUnitAtStartUpAUnitThatAppearsLaterIsUsed) {
    StartUp(false);
    run_->WatchForUnit();
    EXPECT_FALSE(view_.enabled[RunAction::Auto]);
    StartUnits(1, Quiet());
    ASSERT_TRUE(WaitFor([&] { return run_->State().DeviceOk && view_.enabled[RunAction::Auto]; }));
    // The unit has the settings before the first run action.
    ASSERT_TRUE(WaitFor([&] { return sim_->HasModeRecord(0); }));
    const ModeRecordFields expected = FillModeRecord(settings_);
    EXPECT_EQ(sim_->LastModeRecord(0), expected);
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitRecords(2));
}

TEST_F(CoreTest, AnUnansweredCommandEndsInAnErrorNotAHang) {
    StartUp();
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitRecords(1));
    FaultPlan plan;
    plan.fault = vrt4700::sim::Fault::NoReply;
    sim_->InjectFault(0, plan);
    ASSERT_TRUE(WaitFor([&] { return !view_.messages.empty(); }, 30000));
    EXPECT_EQ(run_->Mode(), RunMode::Stopped);
    EXPECT_EQ(view_.error, "VRT4700_ERR_TRANSFER_TIMEOUT");
}

TEST_F(CoreTest, WithoutAUnitNothingRunsAndTheTextNamesTheCause) {
    // An entry that is a file, not an interface folder: the device log says so.
    std::filesystem::create_directories(DeviceDir());
    std::ofstream(DeviceDir() + "/unit00") << "not a unit";
    StartUp(false);
    ASSERT_EQ(view_.log.size(), 1u);
    EXPECT_TRUE(view_.log.front().startsWith(QString::fromStdString(DeviceDir() + "/unit00: ")))
        << view_.log.front().toStdString();
    EXPECT_EQ(drv_->ErrorText(), "VRT4700_ERR_NO_DEVICE");
    EXPECT_FALSE(view_.enabled[RunAction::Auto]);
    run_->A_AutoExecute();
    EXPECT_TRUE(view_.messages.empty());
    run_->A_StopExecute();
}

TEST_F(CoreTest, NotificationsOutsideTheirStateChangeNothing) {
    StartUp();
    run_->A_AutoExecute();
    ASSERT_TRUE(WaitRecords(1));
    // Without the event loop the library's own notification stays in the pipe; wait until the
    // library holds a whole record and stop: a notification now finds a record it must not take.
    const auto length = static_cast<uint32_t>(settings_.Values().recordLength);
    const auto holdsRecord = [&] { return drv_->ReadStatus() && drv_->BufferedCount >= length; };
    for (int i = 0; i < 5000 && !holdsRecord(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(holdsRecord());
    run_->A_StopExecute();
    const int records = run_->State().RecordCount;
    drv_->WMDataReady(0, VRT4700_NOTIFY_TAG);
    EXPECT_EQ(run_->State().RecordCount, records);

    // A message that is not the library's changes nothing either, running or not.
    run_->A_AutoExecute();
    const auto started = sim_->Counters(0).starts;
    for (int i = 0; i < 5000 && !holdsRecord(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(holdsRecord());
    drv_->WMDataReady(0, 0x1234);
    drv_->WMAcqFailure(0, 0x1234);
    EXPECT_EQ(run_->State().RecordCount, records);
    EXPECT_EQ(sim_->Counters(0).starts, started);
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(run_->Mode(), RunMode::Auto);
    // The library's own notification is taken, and sampling starts again.
    drv_->WMDataReady(0, VRT4700_NOTIFY_TAG);
    EXPECT_GT(sim_->Counters(0).starts, started);
}

TEST(DriverFacade, ErrorTextWithoutTheLibrary) {
    TFormDrv drv;
    EXPECT_EQ(drv.ErrorText(), "VRT4700_ERR_WRAPDLL");
}

} // namespace
} // namespace lumetrace
