// Spectrum: the state of the spectrum view (FFT) and its buffers, the preparation and the call of
// the FFT library, the span and vertical scales, the value-to-pixel rule and the placement of the
// view that the scroll bar and the re-alignment move.
//
// The transform runs either on the window thread (inside the repaint) or on the spectrum worker
// (roll mode at 1 MPoint). The library's state is process-wide, so a library call (preparation or
// transform) holds one lock for its whole duration. The results are written into a private pair
// of buffers and then published by swapping it with the output pair under a second lock; the
// drawing takes the newest output by swapping it with its own pair under the same lock. So the
// window thread never waits for a transform, only for a pointer swap, and the drawing always reads
// one whole spectrum.
//
// Everything but the compute path, the output hand-over and `pending` belongs to the window
// thread.
#pragma once

#include "acquisition/ScaleTables.h"
#include "analysis/PowerRange.h"
#include "cursors/ScrollCarry.h"
#include "display/DisplayState.h"
#include "display/ScreenGeometry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace lumetrace::analysis {

using acquisition::TextList;

// The record copy handed to the library: the largest view record plus the one extra word.
inline constexpr int kFftInputWords = 1000001;
// The largest transform (1 MPoint): its output has this many doubles per part.
inline constexpr int kFftMaxSize = 524288;

inline constexpr int kFftWindowRectangular = 0;
inline constexpr int kFftWindowHamming = 1;
inline constexpr int kFftWindowHann = 2;
inline constexpr int kFftWindowBlackmanHarris = 3;

inline constexpr int kFftLinear = 0; // vertical type: RMS volts
inline constexpr int kFftDbv = 1;    // vertical type: dBV RMS

// Transform length for a memory size index: 8192 (10 kPoint), 65536 (100 kPoint), 524288 (1 MPoint).
int FftSizeFor(int memSizeIndex);
// Span list k of the set for a memory size (FftHScaleListsA, B or C).
TextList SpanList(int memSizeIndex, int k);

// What the value-to-pixel rule needs besides the bin and its power.
struct ValueScale {
    int waveAreaHeight = display::kDefaultWaveAreaHeight; // H
    int voltPerDivMv = 500;      // VoltPerDivMv[FFT]: mV (linear) or mdB (dBV) per division
    int position = 400;          // Position[FFT]: the 0 V (or 0 dBV) line
    long double posScaleY = 0;   // PosScaleY
    int windowCode = 0;          // the window selected now: its amplitude correction
    bool dBV = false;            // vertical type dBV
    bool sourceGrounded = false; // the source channel is coupled to GND: every value is 0
};

// The waveform-area y of a bin of the given power (re^2 + im^2 of the library's result): the RMS
// amplitude of a sine component (the mean for bin 0) corrected for the window's gain, in volts or
// in dBV (0 lifted to 1e-10 V, so -200 dBV), against the FFT position line, one division being
// voltPerDivMv mV or mdB.
int BinToY(int bin, double power, const ValueScale &scale);

// The window's amplitude correction (1 / coherent gain), which BinToY applies so that a sine shows
// its RMS value whatever the window.
long double WindowCorrection(int windowCode);

// What the scroll bar takes in the spectrum view: the bar position stands for the centre bin.
struct SpectrumScrollBar {
    long double unit = 0; // FftScrollUnit: bar units per bin
    int pageSize = 0;
    int position = 0;
    display::ScrollSteps steps;
};

class Spectrum {
public:
    // The record and the settings of one transform. vdivAcq and posAcq are the source channel's
    // volts/div and position when the view record was taken, probeFactor its probe now.
    struct ComputeInput {
        std::span<const std::uint32_t> record;
        int source = 0; // 0 CH1, 1 CH2
        int window = 0; // window code 0..3
        int vdivAcq = 50;
        int posAcq = 250;
        int probeFactor = 10;
        bool hasRecord = true; // HasRecord: nothing is computed without a record
        // Held while the record is copied, when the record's owner may change words meanwhile.
        std::mutex *recordLock = nullptr;
    };

    Spectrum(); // allocates every buffer once
    Spectrum(const Spectrum &) = delete;
    Spectrum &operator=(const Spectrum &) = delete;

    // ---- Settings (window thread) ------------------------------------------------------------
    int windowCode = kFftWindowRectangular; // FftWindowCode
    int source = 0;                         // 0 CH1, 1 CH2 (RdBtnFftSrc1/2)
    int verticalType = kFftLinear;
    long double hzPerDiv = 0; // FftHzPerDiv
    int size = 8192;          // FftSize
    int bins = 4096;          // FftBins = FftSize / 2
    long double binHz = 0;    // FftBinHz
    int screenBins = 8192;    // FftScreenBins: bins across the 10 divisions, even
    int halfSpan = 4096;      // FftHalfSpan
    int binsAcq = 4096;       // FftBinsAcq: FftBins when the view record was taken

    // ---- View (window thread; the drawing sets centreBin and originX) ------------------------
    int viewStart = 0;          // FftViewStart: first bin at the left edge
    int leftPad = 0;            // FftLeftPad: blank bin widths left of bin 0
    int centreBin = 0;          // FftCentreBin
    long double originX = 1.0L; // FftOriginX: x of bin 0 (the frequency readout's origin)
    long double carry = 0;      // FftCarry: fractional pixel at which the first bin starts
    long double scrollUnit = 0; // FftScrollUnit

    // FftPending: the spectrum must be computed from the view record before it is next drawn. Set
    // by the window thread, taken by whoever computes.
    std::atomic<bool> pending{false};

    // ---- Transform ---------------------------------------------------------------------------

    // Sizes the transform for a memory size, clears the record copy and the output, and prepares
    // the library. Sets `pending` first when the spectrum is shown. False when the library refuses
    // (the window stops sampling and shows the message). Never while a worker computes: it waits
    // for the library lock.
    bool InitFft(int memSizeIndex, bool spectrumShown);

    // The transform of the first `size` words of the record, when `pending` is set and there is a
    // record; `pending` is cleared whatever the outcome. False only when the library failed (the
    // output keeps the last spectrum). Callable from any thread.
    bool ComputeSpectrum(const ComputeInput &input) { return Compute(input) != ComputeResult::Failed; }
    // The same, telling whether a spectrum was computed.
    enum class ComputeResult : std::uint8_t { NotPending, Computed, Failed };
    ComputeResult Compute(const ComputeInput &input);

    // A compute input from the display state, with this spectrum's source and window.
    ComputeInput InputFor(const display::DisplayState &state, std::array<int, 2> probeFactor) const;

    // Clears the output (a ClearPending request while shown, the spectrum switched off in roll
    // mode at 1 MPoint): the next frame shows a spectrum of zeros.
    void ClearOutput();

    // Drawing side (window thread): takes the newest published output if there is one; true when
    // the shown spectrum changed. ShownRe/ShownIm then hold it until the next call.
    bool TakeOutput();
    const double *ShownRe() const { return shown_.re.get(); }
    const double *ShownIm() const { return shown_.im.get(); }
    const double *ShownPower() const { return shown_.power.get(); }
    // The ranges of the shown powers' blocks of kPowerBlockBins bins.
    const PowerRange *ShownPowerBlocks() const { return shown_.blocks.get(); }
    // Changes whenever the shown spectrum changes.
    std::uint64_t ShownGeneration() const { return shownGeneration_; }

    // ---- Column ranges -----------------------------------------------------------------------

    // The bins of the spectrum trace's pixel columns (begin .. end - 1 each), as its walk over
    // the view last settled them, under an id of the trace's choosing (not 0). Whoever computes
    // a spectrum then also takes each column's power range, while the powers are fresh in its
    // caches: a frame with a new spectrum in the same view reads those instead of the powers.
    // Window thread; at most kMaxRequestedColumns columns (more: no request).
    struct BinSpan {
        int begin;
        int end;
    };
    static constexpr int kMaxRequestedColumns = 8192;
    void RequestColumnRanges(const BinSpan *spans, int count, std::uint64_t id);
    // What the computation took for column k of a request: the range of its bins (bin 0 left
    // out) and the power of its first bin.
    struct ColumnPowers {
        PowerRange range;
        double first = 0;
    };
    // The shown spectrum's column ranges when they were taken for request `id`, else null.
    const ColumnPowers *ShownColumnRanges(std::uint64_t id) const {
        return id != 0 && shown_.rangesId == id ? shown_.ranges.get() : nullptr;
    }

    // ---- Scales ------------------------------------------------------------------------------

    // The span list for a sample interval and memory size (list 0 of the set in equivalent time);
    // sets binHz for the transform length of that memory size.
    TextList SelectSpanList(int sampleIntervalNs, bool equivalentTime, int memSizeIndex);
    // Which list of a set: 0 in equivalent time, else by the interval (10 ns and unknown: 1).
    static int SpanListIndex(int sampleIntervalNs, bool equivalentTime);
    // The list's index for a kept selection: the last item when it lies beyond the end.
    static int SpanIndexInList(int index, TextList list);

    // A span text ("2.5MHz"): hzPerDiv, screenBins (even) and halfSpan; when the spectrum is on
    // top the scroll bar is configured too (returned), else nothing is returned. The caller then
    // re-aligns the view (RealignCentre), repaints and refreshes the readouts.
    struct SpanResult {
        bool scrollBarConfigured = false;
        SpectrumScrollBar scrollBar;
    };
    SpanResult ApplySpan(std::string_view text, int waveAreaWidth, bool topLayer);
    static long double SpanHzPerDiv(std::string_view text);

    // Vertical scale text to mV (or mdB) per division: "500mV" 500, "1V" 1000, "20dB" 20000,
    // "1KdB" 1000000.
    static int VScaleMv(std::string_view text);

    ValueScale ScaleFor(const display::DisplayState &state, const display::ScreenGeometry &geometry,
                        bool sourceGrounded) const;

    // ---- View placement ----------------------------------------------------------------------

    // FftScrollUnit, page size, position and steps of the scroll bar in the spectrum view.
    SpectrumScrollBar ConfigureScrollBar(int waveAreaWidth);
    // The spectrum part of the view re-alignment: keeps the centre bin (the start while a file is
    // being opened), with the whole-pixel carry. keepShift leaves the left pad alone.
    void RealignCentre(bool fileLoading, bool keepShift, int waveAreaWidth);
    // The scroll bar moved to barPosition (the caller holds KeepShift): applies a move to the
    // view and returns what happened (put the bar back on PutBack; repaint on Moved).
    cursors::SpectrumScrollResult ScrollTo(int barPosition, int waveAreaWidth);
    // A new view record: bins beyond the transform of that record are not drawn.
    void NoteRecordTaken() { binsAcq = bins; }

private:
    // One transform's results (FftOutRe, FftOutIm), with each bin's power re^2 + im^2 and the
    // range of each block of powers worked out once by the transform's side, so that a walk over
    // the bins reads a fraction of the bytes.
    struct Pair {
        std::unique_ptr<double[]> re;
        std::unique_ptr<double[]> im;
        std::unique_ptr<double[]> power;        // kPowers
        std::unique_ptr<PowerRange[]> blocks;   // kPowerBlocks: always the ranges of the powers
        std::unique_ptr<ColumnPowers[]> ranges; // of request rangesId (0: none)
        std::uint64_t rangesId = 0;
    };
    // The column ranges of the last request for the powers of pair.
    void TakeColumnRanges(Pair &pair);
    static Pair MakePair();
    static void Clear(Pair &pair);
    static void StorePowers(Pair &pair, int bins);
    static constexpr int kPowers = kFftMaxSize / 2 + 1;
    static constexpr int kPowerBlocks = (kPowers + kPowerBlockBins - 1) / kPowerBlockBins;

    std::unique_ptr<std::uint32_t[]> input_; // FftInput

    // The library and the record copy (held by a transform and by InitFft).
    std::mutex libraryMutex_;
    Pair work_; // written by the transform; the compute side's own

    // The published output (FftOutRe/FftOutIm) and its generation.
    std::mutex outputMutex_;
    Pair out_;
    std::uint64_t outGeneration_ = 1;

    // The columns asked for, and the computation's copy of them.
    std::mutex requestMutex_;
    std::unique_ptr<BinSpan[]> requested_;
    int requestedCount_ = 0;
    std::uint64_t requestedId_ = 0;
    std::unique_ptr<BinSpan[]> taken_;

    // The drawing's copy (FftShownRe/FftShownIm).
    Pair shown_;
    std::uint64_t shownGeneration_ = 0;
};

} // namespace lumetrace::analysis
