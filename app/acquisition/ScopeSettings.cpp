/*
 * Turns one front-panel change at a time into a consistent set of values: the input is limited to
 * its range, dependent values are worked out again, and the return value tells the caller what is
 * left to do. Larger changes run through smaller ones: a new memory size re-applies the waveform
 * mode, the averaging number and the time base, and the time base in turn re-evaluates equivalent
 * time, roll and the delay. The steps share one value record, so each input must be stored before
 * the step that reads it. Trigger voltage is held through an offset from the source trace, which
 * is rescaled only after OnFirstLayout has run.
 */
#include "acquisition/ScopeSettings.h"

#include <algorithm>
#include <stdexcept>

namespace lumetrace::acquisition {

namespace {

// The range check comes before the cast because a negative trace would turn into a huge unsigned
// index.
std::size_t TraceIndex(int trace) {
    if (trace < 0 || trace >= kTraceCount)
        throw std::out_of_range("trace index out of range");
    return static_cast<std::size_t>(trace);
}

std::size_t ChannelIndex(int channel) {
    if (channel < 0 || channel >= kChannelCount)
        throw std::out_of_range("channel index out of range");
    return static_cast<std::size_t>(channel);
}

// The list must not be empty: its upper bound would be -1, below the lower bound 0, which
// std::clamp does not allow.
int ClampIndex(int index, TextList list) {
    return std::clamp(index, 0, static_cast<int>(list.size()) - 1);
}

int ClampIndex(int index, std::size_t size) {
    return std::clamp(index, 0, static_cast<int>(size) - 1);
}

} // namespace

// Merging can only set follow-ups, never clear them. A field added to the struct needs a line here
// too, or the request is lost whenever ChangeTimebase or ChangeMemSize merges the results of its
// steps.
SettingsEffect &SettingsEffect::operator|=(const SettingsEffect &o) {
    settingsChanged |= o.settingsChanged;
    trigLevelReadout |= o.trigLevelReadout;
    trigPositionReadout |= o.trigPositionReadout;
    updateScreenPoints |= o.updateScreenPoints;
    fftSpanList |= o.fftSpanList;
    fftResize |= o.fftResize;
    dropRecord |= o.dropRecord;
    clearViewRecord |= o.clearViewRecord;
    clearFftBuffers |= o.clearFftBuffers;
    prepareAveraging |= o.prepareAveraging;
    stopStatusTimer |= o.stopStatusTimer;
    stopRollTimer |= o.stopRollTimer;
    rollCaptions |= o.rollCaptions;
    equChanged |= o.equChanged;
    rollChanged |= o.rollChanged;
    delayUnitFlash |= o.delayUnitFlash;
    pulseUnitFlash |= o.pulseUnitFlash;
    return *this;
}

// ---- Accessors ----------------------------------------------------------------------------------

int ScopeSettings::VoltPerDivMv(int trace) const {
    return v_.voltPerDivMv[TraceIndex(trace)];
}
void ScopeSettings::SetVoltPerDivMv(int trace, int mv) {
    v_.voltPerDivMv[TraceIndex(trace)] = mv;
}
int ScopeSettings::Position(int trace) const {
    return v_.position[TraceIndex(trace)];
}
// Unlike ChangePosition, this neither limits the value nor moves the trigger level with the trace.
void ScopeSettings::SetPosition(int trace, int position) {
    v_.position[TraceIndex(trace)] = position;
}
int ScopeSettings::ProbeFactor(int trace) const {
    return v_.probeFactor[TraceIndex(trace)];
}
void ScopeSettings::SetProbeFactor(int trace, int factor) {
    v_.probeFactor[TraceIndex(trace)] = factor;
}
int ScopeSettings::TrigCouplingSel(int channel) const {
    return v_.trigCouplingSel[ChannelIndex(channel)];
}
void ScopeSettings::SetTrigCouplingSel(int channel, int index) {
    v_.trigCouplingSel[ChannelIndex(channel)] = index;
}
int ScopeSettings::Bandwidth(int channel) const {
    return v_.bandwidth[ChannelIndex(channel)];
}

// ---- Derived ------------------------------------------------------------------------------------

int ScopeSettings::RealScreenPoints() const {
    return RealScreenPointsFor(v_.timePerDivNs, v_.recordLength);
}

int ScopeSettings::EquScreenPoints() const {
    return EquScreenPointsFor(v_.timePerDivNs);
}

long double ScopeSettings::TrigLevelMv() const {
    const std::size_t s = TraceIndex(v_.trigSource);
    // The namespace qualifier is needed: inside the class the plain name finds this member, which
    // takes no arguments, and hides the free function.
    return acquisition::TrigLevelMv(v_.position[s], v_.trigLevel, v_.voltPerDivMv[s], v_.probeFactor[s]);
}

std::string ScopeSettings::SamplingTimeLabel() const {
    // In equivalent time the fixed text replaces the interval, except after an untriggered record,
    // which was sampled in real time.
    if (v_.equActive && !v_.equShowsRealTime)
        return std::string(kEquSamplingTimeText);
    return "    " + v_.sampleIntervalText;
}

std::string ScopeSettings::WaveFormLabel() const {
    // The mode, and below it the number index, are used without clamping, so both must already be
    // in range for the current lists.
    std::string label = "    " + std::string(WaveFormItems[static_cast<std::size_t>(v_.waveFormMode)]);
    if (v_.waveFormMode == kWaveFormAverage)
        label += " " + std::string(NumberList()[static_cast<std::size_t>(v_.numberIndex)]);
    return label;
}

TextList ScopeSettings::VdivList(int channel) const {
    return VdivLists[static_cast<std::size_t>(
        ClampIndex(v_.probeIndex[ChannelIndex(channel)], VdivLists.size()))];
}

TextList ScopeSettings::TrigCupList() const {
    return TrigCupLists[v_.trigSource == kTrigSourceExt ? 1 : 0];
}

// The list depends on the memory size, so memSizeIndex must be up to date before a time/div index
// is checked against it.
TextList ScopeSettings::TdivList() const {
    return TdivLists[static_cast<std::size_t>(ClampIndex(v_.memSizeIndex, TdivLists.size()))];
}

TextList ScopeSettings::MemSizeList() const {
    return MemSizeLists[v_.memSizeListIndex == 0 ? 0 : 1];
}

TextList ScopeSettings::NumberList() const {
    return NumberLists[v_.memSizeIndex == kMemSize1M ? 1 : 0];
}

// Millivolts per division at the probe tip: 50 mV at the unit input with a x10 probe gives 500.
// The cast comes before the multiplication, so the product is not formed in int.
long double ScopeSettings::ScaleOf(int trace) const {
    const std::size_t t = TraceIndex(trace);
    return static_cast<long double>(v_.voltPerDivMv[t]) * v_.probeFactor[t];
}

void ScopeSettings::MarkModeAndRestart() {
    flags_.modeDirty = true;
    flags_.restartPending = true;
}

// ---- Vertical -----------------------------------------------------------------------------------

SettingsEffect ScopeSettings::ChangeVoltDiv(int channel, int index) {
    // The old scale is taken here, while the previous volts/div is still stored; ApplyVoltDiv
    // needs it to rescale the trigger offset.
    return ApplyVoltDiv(channel, index, ScaleOf(channel), false);
}

// The unit only ever receives the volts/div index; VoltPerDivMv is what that index means at the
// unit input, so the probe is divided out of the selected text. When the channel is the trigger
// source, the offset in position units is rescaled so that the trigger stays at the same voltage.
SettingsEffect ScopeSettings::ApplyVoltDiv(int channel, int index, long double oldScale, bool probeChanging) {
    const std::size_t ch = ChannelIndex(channel);
    SettingsEffect e;
    // Clamped to the number of steps and not to the list size, so each volts/div list must hold at
    // least kVdivSteps items.
    v_.vdivIndex[ch] = std::clamp(index, 0, kVdivSteps - 1);
    const std::string_view text = VdivList(channel)[static_cast<std::size_t>(v_.vdivIndex[ch])];
    v_.voltPerDivMv[ch] = ParseVoltDivMv(text) / v_.probeFactor[ch];

    const long double newScale = ScaleOf(channel);
    bool levelMoved = false;
    // Before the first layout the offset may still be the unset marker. Scaling it would change
    // the marker, and OnFirstLayout would no longer recognise it.
    if (channel == v_.trigSource && layoutReady_ && newScale != 0.0L) {
        const int level = v_.trigLevel;
        // Offset times scale is the trigger voltage relative to the trace, so an offset of 40 at
        // 500 mV/div becomes 20 at 1000 mV/div. The offset is scaled rather than derived again
        // from the integer level, so rounding of the level does not build up over several changes.
        v_.trigLevelOffset = v_.trigLevelOffset * oldScale / newScale;
        v_.trigLevel = TrigLevelFromOffset(v_.position[ch], v_.trigLevelOffset);
        levelMoved = v_.trigLevel != level;
        e.trigLevelReadout = true;
    }
    // A probe change only changes what the display shows; the unit keeps its index. The trigger
    // level that keeps the trigger voltage is a new level for the unit all the same, sent as a
    // level change is: without a restart.
    if (!probeChanging)
        MarkModeAndRestart();
    else if (levelMoved)
        flags_.modeDirty = true;
    e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeProbe(int channel, int index) {
    const std::size_t ch = ChannelIndex(channel);
    // Must be read before the factor is replaced, since ScaleOf multiplies by it. The unchanged
    // volts/div index is then applied again, this time to the list of the new probe.
    const long double oldScale = ScaleOf(channel);
    v_.probeIndex[ch] = ClampIndex(index, kProbeFactors.size());
    v_.probeFactor[ch] = kProbeFactors[static_cast<std::size_t>(v_.probeIndex[ch])];
    return ApplyVoltDiv(channel, v_.vdivIndex[ch], oldScale, true);
}

SettingsEffect ScopeSettings::ChangeCoupling(int channel, int index) {
    const std::size_t ch = ChannelIndex(channel);
    SettingsEffect e;
    v_.couplingSel[ch] = ClampIndex(index, CouplingItems.size());
    // Set for GND as well, where it is the only request made: no mode record, no restart and an
    // empty effect.
    flags_.clearPending = true;
    // GND is not a coupling of the unit: it keeps its last DC/AC setting and the record
    // processing substitutes the zero-volt code.
    if (v_.couplingSel[ch] != kCouplingGnd) {
        v_.devCoupling[ch] = v_.couplingSel[ch];
        MarkModeAndRestart();
        e.settingsChanged = true;
    }
    return e;
}

SettingsEffect ScopeSettings::ChangePosition(int trace, int position) {
    const std::size_t t = TraceIndex(trace);
    SettingsEffect e;
    if (trace == TraceExt) // the external trigger reference has no control
        return e;
    position = std::clamp(position, kPositionMin, kPositionMax);
    if (position == v_.position[t])
        return e;
    v_.position[t] = position;
    // MATH and FFT positions are only stored; the unit knows nothing of them, so no flag is set.
    if (trace != TraceCh1 && trace != TraceCh2)
        return e;

    // The offset stays fixed and the level follows the trace: with an offset of 50, moving the
    // trace from 250 to 300 takes the level from 200 to 250.
    if (trace == v_.trigSource) {
        const int level = TrigLevelFromOffset(position, v_.trigLevelOffset);
        // At either limit the readout is requested even if the level did not move, because the
        // trace did.
        e.trigLevelReadout = level != v_.trigLevel || level == kPositionMin || level == kPositionMax;
        v_.trigLevel = level;
    }
    // The unit takes the new offsets with the next mode record; sampling runs on.
    flags_.modeDirty = true;
    // Assigned and not just left alone, so a restart still pending from an earlier change is
    // withdrawn too.
    flags_.restartPending = false;
    e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeBandwidth(int channel, int bandwidth) {
    SettingsEffect e;
    // Any value other than kBandwidthFull is stored as the 20 MHz limit.
    v_.bandwidth[ChannelIndex(channel)] = bandwidth == kBandwidthFull ? kBandwidthFull : kBandwidth20MHz;
    flags_.modeDirty = true;
    flags_.restartPending = false;
    e.settingsChanged = true;
    return e;
}

// Sets no flag and returns no effect, so neither the mode record nor sampling is touched.
void ScopeSettings::ChangeChannelShown(int channel, bool shown) {
    v_.showCh[ChannelIndex(channel)] = shown;
}

// ---- Trigger ------------------------------------------------------------------------------------

SettingsEffect ScopeSettings::ChangeTrigSource(int source) {
    SettingsEffect e;
    source = ClampIndex(source, TrigSrcItems.size());
    const int old = v_.trigSource;
    if (layoutReady_) {
        // The offset is converted from the old source's scale to the new one's, so it stands for
        // the same voltage. With the default settings CH1 is 50 mV x 10 and EXT 500 mV x 1, both
        // 500, and the offset stays as it is.
        const long double newScale = ScaleOf(source);
        if (newScale != 0.0L)
            v_.trigLevelOffset = v_.trigLevelOffset * ScaleOf(old) / newScale;
        v_.trigLevel = TrigLevelFromOffset(v_.position[static_cast<std::size_t>(source)], v_.trigLevelOffset);
        e.trigLevelReadout = true;
    }
    v_.trigSource = source;
    // The external input has DC coupling only; a channel source gets back the coupling last
    // chosen for it.
    v_.trigCupIndex = source == kTrigSourceExt
                          ? 0
                          : ClampIndex(v_.trigCouplingSel[static_cast<std::size_t>(source)], TrigCupLists[0]);
    MarkModeAndRestart();
    e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeTrigCoupling(int index) {
    SettingsEffect e;
    // The valid range depends on the current source, as EXT has a list of its own. The choice is
    // remembered for channels only, because trigCouplingSel has no slot for EXT.
    v_.trigCupIndex = ClampIndex(index, TrigCupList());
    if (v_.trigSource != kTrigSourceExt)
        v_.trigCouplingSel[ChannelIndex(v_.trigSource)] = v_.trigCupIndex;
    MarkModeAndRestart();
    e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeTrigSlope(int index) {
    SettingsEffect e;
    v_.trigSlope = ClampIndex(index, TrigSlopeItems.size());
    MarkModeAndRestart();
    e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeTrigLevel(int level) {
    SettingsEffect e;
    level = std::clamp(level, kPositionMin, kPositionMax);
    // Returning early also keeps the exact offset: after a rescale it may hold a fraction that the
    // integer level cannot give back.
    if (level == v_.trigLevel)
        return e;
    v_.trigLevel = level;
    // Keeps the offset in step with a level set by hand, so later position and scale changes start
    // from it. Position 250 and level 200 give 50.
    v_.trigLevelOffset = static_cast<long double>(v_.position[TraceIndex(v_.trigSource)] - level);
    flags_.modeDirty = true;
    flags_.restartPending = false;
    e.settingsChanged = true;
    e.trigLevelReadout = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeTrigPosition(int samples) {
    SettingsEffect e;
    // With 10000 samples the range is 10 to 9900. The record must hold at least 110 samples, or
    // the bounds would cross.
    samples = std::clamp(samples, kTrigPositionMin, v_.recordLength - kTrigPositionTail);
    if (samples == v_.trigPosition)
        return e;
    v_.trigPosition = samples;
    MarkModeAndRestart();
    e.settingsChanged = true;
    e.trigPositionReadout = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeDelayOn(bool on) {
    SettingsEffect e;
    v_.delayOn = on;
    // A zero delay means the same to the unit whether it is on or off.
    if (v_.delayCount != 0) {
        MarkModeAndRestart();
        e.settingsChanged = true;
    }
    return e;
}

// Common end of the delay changes. It does not limit the count, so callers must pass one in range.
// It also leaves settingsChanged to them, because ChangeTimebase calls it merely to format the
// same count for a new interval.
SettingsEffect ScopeSettings::ShowDelay(int count) {
    SettingsEffect e;
    const bool changed = count != v_.delayCount;
    v_.delayCount = count;
    EntryDisplay shown = FormatDelay(count, v_.sampleIntervalNs);
    // Compared before the new unit is stored and moved from, or the change could not be seen.
    e.delayUnitFlash = shown.unit != v_.delayUnit;
    v_.delayText = std::move(shown.text);
    v_.delayUnit = std::move(shown.unit);
    if (changed)
        MarkModeAndRestart();
    return e;
}

SettingsEffect ScopeSettings::ApplyDelayText(std::string_view text) {
    // The text is read in the unit shown so far; ShowDelay may replace that unit only after the
    // count is known.
    SettingsEffect e = ShowDelay(DelayCountFromText(text, v_.delayUnit, v_.sampleIntervalNs));
    e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::StepDelay(int intervals) {
    // Added in long long so that a large step cannot overflow; after the clamp the result fits an
    // int again.
    const long long count = static_cast<long long>(v_.delayCount) + intervals;
    SettingsEffect e =
        ShowDelay(static_cast<int>(std::clamp<long long>(count, 0, DelayCountLimit(v_.sampleIntervalNs))));
    e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ChangePulseOn(bool on) {
    SettingsEffect e;
    v_.pulseOn = on;
    MarkModeAndRestart();
    e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ShowPulse(int widthNs, bool conditionChanged) {
    SettingsEffect e;
    // A new condition must reach the unit even when the width stays the same.
    const bool changed = widthNs != v_.pulseWidthNs || conditionChanged;
    v_.pulseWidthNs = widthNs;
    EntryDisplay shown = FormatPulseWidth(widthNs);
    e.pulseUnitFlash = shown.unit != v_.pulseUnit;
    v_.pulseText = std::move(shown.text);
    v_.pulseUnit = std::move(shown.unit);
    if (changed)
        MarkModeAndRestart();
    e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ChangePulseCondition(int pulseCond, std::string_view editText) {
    pulseCond = pulseCond == kPulseAbove ? kPulseAbove : kPulseUnder;
    const bool conditionChanged = pulseCond != v_.pulseCond;
    // Stored only after the comparison above. The edit text is then converted under the new
    // condition, which may limit the width differently.
    v_.pulseCond = pulseCond;
    return ShowPulse(PulseWidthFromText(editText, v_.pulseUnit, pulseCond), conditionChanged);
}

SettingsEffect ScopeSettings::ApplyPulseText(std::string_view text) {
    return ShowPulse(PulseWidthFromText(text, v_.pulseUnit, v_.pulseCond), false);
}

SettingsEffect ScopeSettings::StepPulse(int tensOfNs) {
    // Each step is 10 ns: from 10 ns, 3 steps give 40 and -5 steps give -40, which becomes 0. The
    // first clamp makes the cast to int possible, and ClampPulseWidth then applies the limits of
    // the condition.
    const long long width = static_cast<long long>(v_.pulseWidthNs) + 10LL * tensOfNs;
    const long long limited = std::clamp<long long>(width, 0, kMaxPulseWidthNs);
    return ShowPulse(ClampPulseWidth(static_cast<int>(limited), v_.pulseCond), false);
}

// ---- Horizontal and acquire ---------------------------------------------------------------------

SettingsEffect ScopeSettings::EvaluateEquivalence() {
    SettingsEffect e;
    const bool was = v_.equActive;
    // Reads timebaseIndex, so a caller that changes the time base must store the new index first.
    v_.equActive = EquivalenceInForce(v_.equChecked, v_.timebaseIndex);
    // Every equivalent-time accumulation starts afresh after a change while sampling.
    if (v_.equActive && Running())
        flags_.clearPending = true;
    if (v_.equActive != was) {
        e.fftSpanList = true;
        e.equChanged = true;
        MarkModeAndRestart();
    }
    return e;
}

SettingsEffect ScopeSettings::EvaluateRoll() {
    SettingsEffect e;
    const bool was = v_.rollActive;
    v_.rollActive = RollInForce(v_.rollChecked, v_.memSizeIndex, v_.timebaseIndex);
    // The timer requests and the trigger mode are set on every call, not only when roll switches
    // on or off; the restart and the captions below wait for a real change.
    if (v_.rollActive) {
        e.stopStatusTimer = true;
        v_.trigMode = kTrigModeRoll;
        if (Running()) {
            e.clearViewRecord = true;
            e.clearFftBuffers = true;
        }
    } else {
        e.stopRollTimer = true;
        // Leaving roll derives the trigger mode from the run mode again: Auto gives auto, while
        // Stopped, Single and Normal all give normal.
        v_.trigMode = v_.runMode == RunMode::Auto ? kTrigModeAuto : kTrigModeNormal;
    }
    if (v_.rollActive != was) {
        e.rollChanged = true;
        MarkModeAndRestart();
        flags_.aveResetPending = true;
        e.rollCaptions = true;
    }
    return e;
}

SettingsEffect ScopeSettings::ChangeTimebase(int index) {
    SettingsEffect e;
    const TextList list = TdivList();
    index = ClampIndex(index, list);
    const long double timePerDivNs = ParseTimeDivNs(list[static_cast<std::size_t>(index)]);

    // The interval follows from both time/div and record length. The defaults show the relation:
    // 10000 samples at 200 ns span 2 ms, ten divisions of 200 us.
    const int interval = SampleIntervalNsFor(timePerDivNs, v_.recordLength);
    const bool intervalChanged = interval != v_.sampleIntervalNs;
    v_.sampleIntervalNs = interval;
    v_.sampleIntervalText = FormatSampleInterval(interval);
    // The span list depends on the memory size too, so a new size asks for it even if the interval
    // comes out the same.
    if (intervalChanged || memSizeChanging_)
        e.fftSpanList = true;
    if (intervalChanged)
        MarkModeAndRestart();

    // Must be stored before the two evaluations, which read it to decide whether equivalent time
    // and roll are in force.
    v_.timebaseIndex = index;
    e |= EvaluateEquivalence();
    e |= EvaluateRoll();
    v_.timePerDivNs = timePerDivNs;
    e.updateScreenPoints = true;

    // The delay is kept in sample intervals; a slower interval may leave it beyond its limit.
    e |= ShowDelay(std::min(v_.delayCount, DelayCountLimit(interval)));
    if (!memSizeChanging_)
        e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeMemSize(int index) {
    SettingsEffect e;
    index = ClampIndex(index, MemSizeList());
    // Size and record length are stored first because the time/div list, the Number list and the
    // sample interval below all depend on them.
    v_.memSizeIndex = index;
    v_.recordLength = kRecordLengths[static_cast<std::size_t>(index)];
    // The time/div list of the new size keeps the index, or ends on its last item.
    v_.timebaseIndex = ClampIndex(v_.timebaseIndex, TdivList());
    e.dropRecord = true;
    e.clearViewRecord = true;

    e |= ChangeWaveForm(v_.waveFormMode); // the Number list depends on the memory size
    e.fftResize = true;

    // Tells ChangeTimebase that it runs as part of a size change: it then always asks for the FFT
    // span list and leaves settingsChanged to this method. It must be reset before returning, or
    // later time base changes would not report settingsChanged.
    memSizeChanging_ = true;
    // A shorter record may end before the old trigger point: at 10000 samples a position of 500000
    // becomes 9900.
    v_.trigPosition = std::min(v_.trigPosition, v_.recordLength - kTrigPositionTail);
    e |= ChangeTimebase(v_.timebaseIndex);
    memSizeChanging_ = false;

    e.settingsChanged = true;
    e.trigPositionReadout = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeEquivalence(bool checked) {
    v_.equChecked = checked;
    SettingsEffect e = EvaluateEquivalence();
    // While stopped, the caller still learns of the switch through equChanged, but no rescaling or
    // apply is requested.
    if (Running() && e.equChanged) {
        e.updateScreenPoints = true;
        e.settingsChanged = true;
    }
    return e;
}

SettingsEffect ScopeSettings::ChangeRoll(bool checked) {
    v_.rollChecked = checked;
    SettingsEffect e = EvaluateRoll();
    if (Running() && e.rollChanged)
        e.settingsChanged = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeWaveForm(int mode) {
    flags_.aveResetPending = true;
    // The mode is stored before ChangeNumber runs, because the record count depends on it: the
    // same Number item counts as 1 in Envelope.
    v_.waveFormMode = ClampIndex(mode, WaveFormItems.size());
    SettingsEffect e = ChangeNumber(v_.numberIndex);
    flags_.clearPending = true;
    return e;
}

SettingsEffect ScopeSettings::ChangeNumber(int index) {
    SettingsEffect e;
    const TextList list = NumberList();
    index = ClampIndex(index, list);
    const int count = AcqCountFor(list[static_cast<std::size_t>(index)], v_.waveFormMode);
    // An unchanged count keeps the averaging history, unless ChangeWaveForm has already asked for
    // a reset.
    if (count != v_.acqCount)
        flags_.aveResetPending = true;
    v_.acqCount = count;
    v_.numberIndex = index;
    e.prepareAveraging = true;
    return e;
}

bool ScopeSettings::SetUnitMemoryType(int memoryType) {
    // Any value but 0, including -1 for no unit, selects the full list.
    v_.memSizeListIndex = memoryType == 0 ? 0 : 1;
    if (v_.memSizeListIndex == 0 && v_.memSizeIndex == kMemSize1M) {
        // Only the index falls back here; recordLength and the values derived from it keep their
        // old state until ChangeMemSize runs. The return value tells the caller that this
        // happened.
        v_.memSizeIndex = 0;
        return true;
    }
    return false;
}

void ScopeSettings::OnFirstLayout() {
    layoutReady_ = true;
    // Two positions within 1..500 differ by 499 at most, so an offset taken from them cannot be
    // mistaken for the marker 500. An offset that was already stored is kept.
    if (v_.trigLevelOffset == kTrigLevelOffsetUnset)
        v_.trigLevelOffset = static_cast<long double>(v_.position[TraceIndex(v_.trigSource)] - v_.trigLevel);
    // Stored() lets values in without any handler, so the trigger position is brought into the
    // range of the current record here.
    v_.trigPosition = std::clamp(v_.trigPosition, kTrigPositionMin, v_.recordLength - kTrigPositionTail);
}

} // namespace lumetrace::acquisition
