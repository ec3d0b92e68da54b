// ScopeSettings: every setting the user controls on the front panel, held in one object that the
// front panel mirrors. Combo-box indexes, check and toggle states are fields here, not of
// widgets; the front panel shows them and calls the handlers below when the user changes one.
//
// A handler changes the model, sets the coupling flags that tell run control what the unit
// needs (ModeDirty: send the mode record again; RestartPending: stop and restart sampling;
// ClearPending, AveResetPending), and returns a SettingsEffect naming the follow-ups that
// belong to others (SettingsChanged, readouts, the FFT span list, the view record ...). The
// model itself never draws, never talks to the unit and never touches a widget.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "acquisition/ScaleTables.h"
#include "acquisition/SettingsRules.h"

namespace lumetrace::acquisition {

enum class RunMode : std::uint8_t { Stopped = 0, Auto = 1, Single = 2, Normal = 3 };

// Trigger mode of the mode record.
inline constexpr int kTrigModeAuto = 0;
inline constexpr int kTrigModeNormal = 1;
inline constexpr int kTrigModeRoll = 2;

// TrigLevelOffset before the waveform area has been laid out: the offset is not yet known.
inline constexpr long double kTrigLevelOffsetUnset = 500.0L;

// Math operators.
inline constexpr int kMathAdd = 0;
inline constexpr int kMathSub = 1;
inline constexpr int kMathMul = 2;
inline constexpr int kMathDiv = 3;

inline constexpr int kTrigPositionMin = 10;
inline constexpr int kTrigPositionTail = 100; // the trigger point stays this far from the end

// Flags through which settings changes reach run control, which reads and clears them.
struct CouplingFlags {
    bool modeDirty = false;       // the mode record must be filled and sent again
    bool restartPending = false;  // sampling must be stopped and started again
    bool clearPending = false;    // the view record is cleared when the next data arrive
    bool aveResetPending = false; // the averaging history must be created anew
};

// Follow-ups of a handler that the model leaves to its caller.
struct SettingsEffect {
    bool settingsChanged = false;     // run SettingsChanged (stop if a restart is due, apply, redraw)
    bool trigLevelReadout = false;    // the trigger level moved or sits at a clamp: ShowTrigLevel
    bool trigPositionReadout = false; // ShowTrigPosition
    bool updateScreenPoints = false;  // re-scale the held record to the new points per screen
    bool fftSpanList = false;         // choose the FFT span list again
    bool fftResize = false;           // size the FFT for the new memory size
    bool dropRecord = false;          // the view record no longer holds a record (HasRecord 0)
    bool clearViewRecord = false;     // fill the view record with empty words
    bool clearFftBuffers = false;     // clear the FFT results when the spectrum is shown
    bool prepareAveraging = false;    // run PrepareAveraging for the new Number
    bool stopStatusTimer = false;     // roll is in force: the status poll stops
    bool stopRollTimer = false;       // roll is not in force: the roll timer stops
    bool rollCaptions = false;        // refresh the roll captions of the run actions
    bool equChanged = false;          // EquActive changed (EquChanged)
    bool rollChanged = false;         // RollActive changed (RollChanged)
    bool delayUnitFlash = false;      // the delay unit label changed: flash it, then show the new unit
    bool pulseUnitFlash = false;      // the same for the pulse unit label

    SettingsEffect &operator|=(const SettingsEffect &other);
};

// The values of the settings model. Defaults are the settings of a first start: the factory
// defaults of the parameter store after the start-up replay of the handlers.
struct SettingsValues {
    // Vertical, per channel (0 CH1, 1 CH2).
    std::array<int, kChannelCount> vdivIndex{2, 2};     // ComboBoxVd1/Vd2, 0..7
    std::array<int, kChannelCount> probeIndex{1, 1};    // ComboBoxPb1/Pb2: x1, x10, x100
    std::array<int, kChannelCount> couplingSel{0, 0};   // ComboBoxCup1/Cup2: DC, AC, GND
    std::array<int, kChannelCount> devCoupling{0, 0};   // coupling sent to the unit: DC or AC
    std::array<int, kChannelCount> bandwidth{0, 0};     // 0 FULL, 1 20 MHz
    std::array<bool, kChannelCount> showCh{true, true}; // SpeedButtonCh1/Ch2 down
    // Per trace (CH1, CH2, EXT, MATH, FFT).
    std::array<int, kTraceCount> voltPerDivMv{50, 50, 500, 10, 10}; // at the unit input
    std::array<int, kTraceCount> probeFactor{10, 10, 1, 1, 1};
    std::array<int, kTraceCount> position{250, 250, 250, 250, 100};

    // Trigger.
    int trigSource = 0;                                   // ComboBoxTrigSrc: CH1, CH2, EXT
    int trigCupIndex = 0;                                 // ComboBoxTrigCup
    std::array<int, kChannelCount> trigCouplingSel{0, 0}; // coupling remembered per channel source
    int trigSlope = 0;                                    // ComboBoxTrigSp: rising, falling
    int trigLevel = 250;                                  // position units
    long double trigLevelOffset = kTrigLevelOffsetUnset;  // Position[source] - TrigLevel
    int trigPosition = 5000;                              // sample index of the trigger point
    bool delayOn = false;                                 // CheckBoxDelay
    int delayCount = 0;                                   // sample intervals
    std::string delayText = "0";                          // EditDelay
    std::string delayUnit = "ns";                         // LabelDelayUt
    bool pulseOn = false;                                 // CheckBoxPulse
    int pulseCond = kPulseUnder;                          // 1 under (RdBtnUnder), 2 above (RdBtnAbove)
    int pulseWidthNs = 10;                                // a multiple of 10
    std::string pulseText = "10";                         // EditPulse
    std::string pulseUnit = "ns";                         // LabelPulseUt

    // Horizontal.
    int timebaseIndex = 16;                   // ComboBoxTd ("200us")
    int memSizeIndex = 0;                     // ComboBoxMemSize
    int memSizeListIndex = 1;                 // which MemSizeLists entry the combo box shows
    int recordLength = 10000;                 // samples per record
    long double timePerDivNs = 200000.0L;     // time/div of the selected item
    int sampleIntervalNs = 200;               // real-time sample interval
    std::string sampleIntervalText = "200ns"; // SamplingTime panel text

    // Acquire.
    bool equChecked = true;             // CheckBoxEqu
    bool equActive = false;             // equivalent time in force
    bool equShowsRealTime = false;      // the last record in equivalent time was an untriggered one
    bool rollChecked = true;            // CheckBoxRoll
    bool rollActive = false;            // roll in force
    int waveFormMode = kWaveFormSample; // ComboBoxWaveForm: Sample, Average, Envelope
    int numberIndex = 0;                // ComboBoxNumber
    int acqCount = 2;                   // records to average; -1 for "∞"; 1 in Envelope
    int numberExtra = 0;                // carried through files and the parameter store unchanged

    // Math trace (MATHEMATICS): shown (SpeedButtonMath down), the operands (0 CH1, 1 CH2), the
    // operator (kMathAdd ..) and the scale (ComboBoxMath index; VoltPerDivMv[MATH] follows it).
    bool showMath = false;
    int mathOperand1 = 0;
    int mathOperand2 = 1;
    int mathOperator = 0;
    int mathScaleIndex = 8;

    // Spectrum (FFT): shown (SpeedButtonFft down), source channel, vertical type (0 linear RMS,
    // 1 dBV RMS), window (0 rectangular, 1 Hamming, 2 Hann, 3 Blackman-Harris), the vertical scale
    // index and position kept per type, and the selected index of the span list (the list follows
    // the memory size and the sample interval).
    bool showFft = false;
    int fftSource = 0;
    int fftVsType = 0;
    int fftWindow = 0;
    std::array<int, 2> fftVScaleByType{8, 7};
    std::array<int, 2> fftPositionByType{400, 100};
    int fftHScaleIndex = 0;

    // Run state, written by run control.
    int trigMode = kTrigModeNormal;     // 0 auto, 1 normal, 2 roll
    RunMode runMode = RunMode::Stopped; // stopped, Auto, Single, Normal

    bool operator==(const SettingsValues &) const = default;
};

class ScopeSettings {
public:
    ScopeSettings() = default;

    const SettingsValues &Values() const { return v_; }
    // For the parameter store and the settings-block reader, which set control states and stored
    // values without running handlers; the start-up replay of the handlers derives the rest.
    SettingsValues &Stored() { return v_; }

    CouplingFlags &Flags() { return flags_; }
    const CouplingFlags &Flags() const { return flags_; }

    // ---- Accessors by trace index (0 CH1, 1 CH2, 2 EXT, 3 MATH, 4 FFT) -----------------------
    // Plain stores for files, the parameter store and the math and FFT scales: no coupling.
    // An index out of range throws std::out_of_range.
    int VoltPerDivMv(int trace) const;
    void SetVoltPerDivMv(int trace, int mv);
    int Position(int trace) const;
    void SetPosition(int trace, int position);
    int ProbeFactor(int trace) const;
    void SetProbeFactor(int trace, int factor);
    int TrigCouplingSel(int channel) const;
    void SetTrigCouplingSel(int channel, int index);
    int Bandwidth(int channel) const;

    // ---- Derived ----------------------------------------------------------------------------
    bool Running() const { return v_.runMode != RunMode::Stopped; }
    bool LayoutReady() const { return layoutReady_; }
    int RealScreenPoints() const;
    int EquScreenPoints() const;
    long double TrigLevelMv() const;       // trigger level at the probe tip
    std::string SamplingTimeLabel() const; // SamplingTime info panel
    std::string WaveFormLabel() const;     // WaveForm info panel: "    Average 16"
    bool NumberEnabled() const { return v_.waveFormMode == kWaveFormAverage; }

    // The list each combo box currently shows.
    TextList VdivList(int channel) const;
    TextList TrigCupList() const;
    TextList TdivList() const;
    TextList MemSizeList() const;
    TextList NumberList() const;

    // ---- Handlers: vertical -----------------------------------------------------------------
    SettingsEffect ChangeVoltDiv(int channel, int index);
    SettingsEffect ChangeProbe(int channel, int index);
    SettingsEffect ChangeCoupling(int channel, int index);
    // CH1, CH2, MATH or FFT position, limited to 1..500; nothing happens when it stays the same.
    SettingsEffect ChangePosition(int trace, int position);
    SettingsEffect ChangeBandwidth(int channel, int bandwidth);
    void ChangeChannelShown(int channel, bool shown);

    // ---- Handlers: trigger ------------------------------------------------------------------
    SettingsEffect ChangeTrigSource(int source);
    SettingsEffect ChangeTrigCoupling(int index);
    SettingsEffect ChangeTrigSlope(int index);
    SettingsEffect ChangeTrigLevel(int level);
    SettingsEffect ChangeTrigPosition(int samples);
    SettingsEffect ChangeDelayOn(bool on);
    SettingsEffect ApplyDelayText(std::string_view text);
    SettingsEffect StepDelay(int intervals);
    SettingsEffect ChangePulseOn(bool on);
    // The edit's current text is applied again under the new condition.
    SettingsEffect ChangePulseCondition(int pulseCond, std::string_view editText);
    SettingsEffect ApplyPulseText(std::string_view text);
    SettingsEffect StepPulse(int tensOfNs);

    // ---- Handlers: horizontal and acquire ---------------------------------------------------
    SettingsEffect ChangeTimebase(int index);
    SettingsEffect ChangeMemSize(int index);
    SettingsEffect ChangeEquivalence(bool checked);
    SettingsEffect ChangeRoll(bool checked);
    SettingsEffect ChangeWaveForm(int mode);
    SettingsEffect ChangeNumber(int index);

    // The memory sizes the unit offers: MemoryType 0 holds records up to 100 kPoint, 1 up to
    // 1 MPoint; -1 means no unit (all sizes are offered). Returns true when a selected 1 MPoint
    // had to fall back to 10 kPoint.
    bool SetUnitMemoryType(int memoryType);

    // First layout of the waveform area: from now on volts/div and source changes keep the
    // trigger at its voltage, and an unset trigger offset is taken from the source trace.
    void OnFirstLayout();

    void SetRunMode(RunMode mode) { v_.runMode = mode; }
    void SetTrigMode(int mode) { v_.trigMode = mode; }

private:
    long double ScaleOf(int trace) const;
    SettingsEffect ApplyVoltDiv(int channel, int index, long double oldScale, bool probeChanging);
    SettingsEffect ShowDelay(int count);
    SettingsEffect ShowPulse(int widthNs, bool conditionChanged);
    SettingsEffect EvaluateEquivalence();
    SettingsEffect EvaluateRoll();
    void MarkModeAndRestart();

    SettingsValues v_;
    CouplingFlags flags_;
    bool layoutReady_ = false;
    bool memSizeChanging_ = false;
};

} // namespace lumetrace::acquisition
