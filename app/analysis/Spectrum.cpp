/*
 * Turns one channel of a record into a power spectrum and works out where its bins lie on the
 * screen. Record words are copied into input_, transformed into work_, swapped into out_ and, by
 * TakeOutput, into shown_, so a finished spectrum changes hands without being copied.
 * libraryMutex_ covers the transform size and the work buffers, outputMutex_ covers out_ and its
 * generation, and where both are held libraryMutex_ is taken first. InitFft comes before Compute,
 * and SelectSpanList sets the bin width that ApplySpan divides by, whose span the scroll bar and
 * the view placement then use.
 */
#include "analysis/Spectrum.h"

#include "acquisition/RecordBuffers.h"
#include "binding/mld6600fftw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lumetrace::analysis {

namespace {

// The record is handed to the library by address, so a change of its layout has to stop the build.
static_assert(sizeof(Mld6600FftParams) == 24, "the library's parameter record is 24 bytes");

constexpr long double kCodesPerPosition = 2.048L; // 1,024 codes over 500 position units

// The sign is kept: -2.25 gives -0.25.
long double Frac(long double v) {
    return v - std::trunc(v);
}

} // namespace

// A window lowers a tone's amplitude by its mean value, and this factor undoes that: Hann averages
// 0.5, hence 2. An unlisted code counts as no window.
long double WindowCorrection(int windowCode) {
    switch (windowCode) {
    case kFftWindowHamming:
        return 1.8518518518518518518L; // 1 / 0.54
    case kFftWindowHann:
        return 2.0L;
    case kFftWindowBlackmanHarris:
        return 2.787456445993031359L; // 1 / 0.35875
    default:
        return 1.0L;
    }
}

// k is not checked here. SpanListIndex returns 0 to 19, so each list needs 20 entries.
TextList SpanList(int memSizeIndex, int k) {
    const auto i = static_cast<std::size_t>(k);
    switch (memSizeIndex) {
    case 1:
        return acquisition::FftHScaleListsB[i];
    case 2:
        return acquisition::FftHScaleListsC[i];
    default:
        return acquisition::FftHScaleListsA[i];
    }
}

int FftSizeFor(int memSizeIndex) {
    switch (memSizeIndex) {
    case 1:
        return 65536;
    case 2:
        return kFftMaxSize;
    default:
        return 8192;
    }
}

// Example in volts: power 2 in bin 5 without a window gives a = sqrt(2 / 2) = 1. With a height of
// 360, 500 mV/div and position 250, y = 180 - 360 / 4000 x 1000 = 90. Bin 0 is the constant part
// and is not divided by 2, so it cannot share a pixel rule with the other bins.
int BinToY(int bin, double power, const ValueScale &s) {
    long double a = 0;
    if (!s.sourceGrounded) {
        const long double p = power;
        a = (bin == 0 ? std::sqrt(p) : std::sqrt(p / 2)) * WindowCorrection(s.windowCode);
    }
    long double c = a;
    if (s.dBV) {
        // log10(0) is minus infinity, so an exact 0, a grounded source included, is drawn at -200
        // dB. Smaller non-zero values are not raised and can lie below that.
        if (a == 0)
            a = 1e-10L;
        // In dB mode the factor of 1000 below still applies, which fits VScaleMv returning 10000
        // for "10dB".
        c = 10 * std::log10(a * a);
    }
    const long double h = s.waveAreaHeight;
    const long double y =
        h / 2 + (h / -(8.0L * s.voltPerDivMv)) * (c * 1000) - (250 - s.position) * s.posScaleY;
    // Far outside the area the value only has to stay a valid int.
    return static_cast<int>(std::clamp(y, -1e9L, 1e9L));
}

// ---- Buffers and the transform ---------------------------------------------------------------

Spectrum::Pair Spectrum::MakePair() {
    Pair pair{std::make_unique<double[]>(kFftMaxSize), std::make_unique<double[]>(kFftMaxSize),
              std::make_unique<double[]>(kPowers), std::make_unique<PowerRange[]>(kPowerBlocks),
              std::make_unique<ColumnPowers[]>(kMaxRequestedColumns)};
    // The default PowerRange has its lowest at infinity, while a block of zero powers has 0, so
    // the blocks need this even though the arrays start zeroed.
    Clear(pair);
    return pair;
}

void Spectrum::Clear(Pair &pair) {
    std::fill_n(pair.re.get(), kFftMaxSize, 0.0);
    std::fill_n(pair.im.get(), kFftMaxSize, 0.0);
    std::fill_n(pair.power.get(), kPowers, 0.0);
    // Reads the powers just zeroed, so it has to follow their fill.
    std::fill_n(pair.blocks.get(), kPowerBlocks, RangeOfBins(pair.power.get(), 0, kPowerBlockBins));
    // An id of 0 marks the column ranges as not valid, so their old contents can stay.
    pair.rangesId = 0;
}

// The spans are copied, so the caller's array need not outlive the call. A count out of range
// withdraws the request by setting the id to 0.
void Spectrum::RequestColumnRanges(const BinSpan *spans, int count, std::uint64_t id) {
    std::lock_guard request(requestMutex_);
    if (count > kMaxRequestedColumns || count < 0) {
        requestedId_ = 0;
        return;
    }
    std::copy_n(spans, count, requested_.get());
    requestedCount_ = count;
    requestedId_ = id;
}

// Needs the powers and blocks of StorePowers. The request is copied to taken_ so that
// requestMutex_ is not held while the ranges are computed, and a new request can come in
// meanwhile.
void Spectrum::TakeColumnRanges(Pair &pair) {
    int count = 0;
    {
        std::lock_guard request(requestMutex_);
        pair.rangesId = requestedId_;
        count = requestedCount_;
        std::copy_n(requested_.get(), count, taken_.get());
    }
    if (pair.rangesId == 0)
        return;
    const double *power = pair.power.get();
    for (int k = 0; k < count; ++k) {
        const BinSpan span = taken_[static_cast<std::size_t>(k)];
        // Spans outside this transform's bins (a request of another memory size): none.
        if (span.begin < 0 || span.end > bins || span.begin >= span.end) {
            pair.rangesId = 0;
            return;
        }
        ColumnPowers &c = pair.ranges[static_cast<std::size_t>(k)];
        // Bin 0 is left out of the range because BinToY scales it differently; its power is still
        // available through first. A span of bin 0 alone gives an empty range: highest 0, lowest
        // infinity.
        c.range = RangeOfBins(power, pair.blocks.get(), span.begin == 0 ? 1 : span.begin, span.end);
        c.first = power[span.begin];
    }
}

void Spectrum::StorePowers(Pair &pair, int bins) {
    const double *re = pair.re.get();
    const double *im = pair.im.get();
    double *power = pair.power.get();
    // A block at a time, its range taken while its powers are in the cache.
    for (int begin = 0; begin < bins; begin += kPowerBlockBins) {
        const int end = std::min(begin + kPowerBlockBins, bins);
        for (int i = begin; i < end; ++i)
            power[i] = re[i] * re[i] + im[i] * im[i];
        pair.blocks[static_cast<std::size_t>(begin / kPowerBlockBins)] = RangeOfBins(power, begin, end);
    }
}

Spectrum::Spectrum()
    : input_(std::make_unique<std::uint32_t[]>(kFftInputWords)), work_(MakePair()), out_(MakePair()),
      requested_(std::make_unique<BinSpan[]>(kMaxRequestedColumns)),
      taken_(std::make_unique<BinSpan[]>(kMaxRequestedColumns)), shown_(MakePair()) {}

bool Spectrum::InitFft(int memSizeIndex, bool spectrumShown) {
    if (spectrumShown)
        pending = true;
    // Waits for a running Compute, which holds this lock throughout the transform and relies on
    // size and bins staying the same.
    std::lock_guard library(libraryMutex_);
    size = FftSizeFor(memSizeIndex);
    bins = size / 2;
    {
        std::lock_guard output(outputMutex_);
        Clear(out_);
        // Makes the next TakeOutput hand over the cleared spectrum.
        ++outGeneration_;
    }
    std::fill_n(input_.get(), kFftInputWords, 0u);
    // The base-2 logarithm of the size: 8192 has a bit width of 14, hence 13 stages.
    const int stages = std::bit_width(static_cast<unsigned>(size)) - 1;
    return mld6600fftw::Vrt4700InitFft(size, stages, size / 2) != 0;
}

// Without a record, pending stays set for a later call. Otherwise it is cleared before the record
// is read, so a request made during the transform leads to another one. A failed transform leaves
// out_ as it was and is not tried again until pending is set anew.
Spectrum::ComputeResult Spectrum::Compute(const ComputeInput &in) {
    if (!in.hasRecord || !pending.exchange(false))
        return ComputeResult::NotPending;
    std::lock_guard library(libraryMutex_);

    // The library reads the first `size` words only; a shorter record ends in empty words.
    const std::size_t n = static_cast<std::size_t>(size);
    const std::size_t count = std::min(in.record.size(), n);
    {
        // The record's lock is held for the copy only, not for the much longer transform.
        std::unique_lock<std::mutex> recordLock;
        if (in.recordLock)
            recordLock = std::unique_lock(*in.recordLock);
        if (count > 0)
            std::memcpy(input_.get(), in.record.data(), count * sizeof(std::uint32_t));
    }
    std::fill(input_.get() + count, input_.get() + n, acquisition::kEmptyWord);

    Mld6600FftParams params{};
    params.Shift = in.source == 1 ? 16 : 0;
    params.Window = in.window;
    // Ten divisions of volts/div at the probe tip: 50 mV with a factor of 1 gives 500 mV.
    params.FullScaleMv = static_cast<double>(static_cast<long double>(in.vdivAcq) * in.probeFactor * 10);
    // Position 250 is the centre and gives 0; position 200 gives 50 x 2.048 = 102.4 codes.
    params.CodeOffset = static_cast<double>((250 - in.posAcq) * kCodesPerPosition);
    if (mld6600fftw::Vrt4700CalcFft(&params, input_.get(), work_.re.get(), work_.im.get()) == 0)
        return ComputeResult::Failed;
    StorePowers(work_, bins);
    TakeColumnRanges(work_);

    std::lock_guard output(outputMutex_);
    // work_ gets the previous output back as its next buffer. If that was never taken, it is
    // dropped and only the newest spectrum reaches TakeOutput.
    std::swap(work_, out_);
    ++outGeneration_;
    return ComputeResult::Computed;
}

Spectrum::ComputeInput Spectrum::InputFor(const display::DisplayState &state,
                                          std::array<int, 2> probeFactor) const {
    const auto s = static_cast<std::size_t>(source == 1 ? 1 : 0);
    ComputeInput in;
    in.record = state.record;
    in.source = source;
    in.window = windowCode;
    in.vdivAcq = state.vdivAcq[s];
    in.posAcq = state.posAcq[s];
    in.probeFactor = probeFactor[s];
    in.hasRecord = state.hasRecord;
    return in;
}

void Spectrum::ClearOutput() {
    std::lock_guard output(outputMutex_);
    Clear(out_);
    ++outGeneration_;
}

// After the swap out_ holds the formerly shown spectrum; the equal generations keep it from being
// taken back before new output arrives.
bool Spectrum::TakeOutput() {
    std::lock_guard output(outputMutex_);
    if (outGeneration_ == shownGeneration_)
        return false;
    std::swap(out_, shown_);
    shownGeneration_ = outGeneration_;
    return true;
}

// ---- Scales ----------------------------------------------------------------------------------

int Spectrum::SpanListIndex(int sampleIntervalNs, bool equivalentTime) {
    // Index 0 is equivalent-time sampling, 1 an interval not in the table, and the table's entries
    // follow from 2: 20 ns gives 2, 10000000 ns gives 19.
    if (equivalentTime)
        return 0;
    static constexpr std::array<int, 18> kIntervals{20,     50,     100,     200,     500,     1000,
                                                    2000,   5000,   10000,   20000,   50000,   100000,
                                                    200000, 500000, 1000000, 2000000, 5000000, 10000000};
    const auto *it = std::find(kIntervals.begin(), kIntervals.end(), sampleIntervalNs);
    return it == kIntervals.end() ? 1 : static_cast<int>(it - kIntervals.begin()) + 2;
}

int Spectrum::SpanIndexInList(int index, TextList list) {
    const int last = static_cast<int>(list.size()) - 1;
    // The inner max keeps the upper bound from falling below 0 for an empty list, which std::clamp
    // does not allow. The result is then 0, though no such entry exists.
    return std::clamp(index, 0, std::max(last, 0));
}

TextList Spectrum::SelectSpanList(int sampleIntervalNs, bool equivalentTime, int memSizeIndex) {
    const long double interval = equivalentTime ? 1e-10L : sampleIntervalNs / 1e9L;
    // 1000 ns and 8192 points give 1000000 / 8192, about 122.07 Hz per bin.
    binHz = 1 / (interval * FftSizeFor(memSizeIndex));
    return SpanList(memSizeIndex, SpanListIndex(sampleIntervalNs, equivalentTime));
}

long double Spectrum::SpanHzPerDiv(std::string_view text) {
    // A string_view need not end in a zero byte, which strtold relies on. The last byte of the
    // buffer stays 0, so longer text is cut at 31 characters.
    char buffer[32] = {};
    const std::size_t length = std::min(text.size(), sizeof buffer - 1);
    std::memcpy(buffer, text.data(), length);
    char *end = buffer;
    const long double number = std::strtold(buffer, &end);
    // The case matters: "M" is mega and "m" is milli. Text without a leading number gives 0.
    switch (*end) {
    case 'K':
        return number * 1000;
    case 'M':
        return number * 1000000;
    case 'm':
        return number * 0.001L;
    case 'u':
        return number * 1e-6L;
    default:
        return number;
    }
}

// Example: 1250 Hz/div with bins of 122.07 Hz gives 12500 / 122.07 = 102.4, so 102 bins and a half
// span of 51. An odd count is raised by one so that both halves are equal.
Spectrum::SpanResult Spectrum::ApplySpan(std::string_view text, int waveAreaWidth, bool topLayer) {
    hzPerDiv = SpanHzPerDiv(text);
    const long double exact = binHz > 0 ? hzPerDiv * 10 / binHz : 0;
    screenBins = static_cast<int>(std::clamp(std::trunc(exact), 0.0L, 1e9L));
    if (screenBins % 2 != 0)
        ++screenBins;
    screenBins = std::max(screenBins, 2); // a span narrower than a bin still shows two
    halfSpan = screenBins / 2;
    SpanResult r;
    if (topLayer) {
        r.scrollBarConfigured = true;
        r.scrollBar = ConfigureScrollBar(waveAreaWidth);
    }
    return r;
}

// "500mV" gives 500, "1V" 1000 and "1KV" 1000000; text without leading digits gives 0.
int Spectrum::VScaleMv(std::string_view text) {
    std::size_t i = 0;
    int number = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        number = number * 10 + (text[i++] - '0');
    const char next = i < text.size() ? text[i] : '\0';
    if (next == 'K')
        return number * 1000000;
    if (next == 'm')
        return number;
    return number * 1000;
}

ValueScale Spectrum::ScaleFor(const display::DisplayState &state, const display::ScreenGeometry &geometry,
                              bool sourceGrounded) const {
    ValueScale s;
    s.waveAreaHeight = geometry.waveAreaHeight;
    s.voltPerDivMv = state.voltPerDivMv[display::TraceFft];
    s.position = state.position[display::TraceFft];
    s.posScaleY = geometry.posScaleY;
    s.windowCode = windowCode;
    s.dBV = verticalType == kFftDbv;
    s.sourceGrounded = sourceGrounded;
    return s;
}

// ---- View placement --------------------------------------------------------------------------

SpectrumScrollBar Spectrum::ConfigureScrollBar(int waveAreaWidth) {
    // The bar's 1000000 units stand for all bins plus one screen width. With 4096 bins and 1024 on
    // screen a bin is 195.3125 units and the page 200000.
    scrollUnit = 1000000.0L / (bins + screenBins);
    SpectrumScrollBar bar;
    bar.unit = scrollUnit;
    bar.pageSize = static_cast<int>(std::trunc(screenBins * scrollUnit));
    // With the view at bin 0 and blank space to its left, the centre lies nearer the start than
    // half a span: a half span of 512 and a pad of 412 give bin 100.
    const int centre = viewStart == 0 && leftPad != 0 ? halfSpan - leftPad : viewStart + halfSpan;
    bar.position = static_cast<int>(std::trunc(centre * scrollUnit));
    bar.steps = display::SpectrumScrollSteps(screenBins, scrollUnit, waveAreaWidth);
    return bar;
}

// Places centreBin mid-screen. A centre of 100 with a half span of 512 gives a = -412, so 412 bins
// of blank space are kept in leftPad unless keepShift holds the old value. carry keeps the part of
// a pixel lost in whole-pixel placement, with the sign of a.
void Spectrum::RealignCentre(bool fileLoading, bool keepShift, int waveAreaWidth) {
    const int a = fileLoading ? 0 : centreBin - halfSpan;
    carry = fileLoading ? 0.0L : Frac(static_cast<long double>(waveAreaWidth) / screenBins * a);
    viewStart = cursors::SetFftViewStart(a, halfSpan, bins);
    if (!keepShift)
        leftPad = a < 0 ? -a : 0;
}

cursors::SpectrumScrollResult Spectrum::ScrollTo(int barPosition, int waveAreaWidth) {
    const cursors::SpectrumScrollResult r = cursors::SpectrumScroll(
        {barPosition, scrollUnit, bins, screenBins, halfSpan, waveAreaWidth, viewStart, leftPad, carry});
    using Kind = cursors::SpectrumScrollResult::Kind;
    // On PutBack the view stays as it was, and the caller learns of it from the returned kind.
    if (r.kind != Kind::PutBack) {
        viewStart = r.fftViewStart;
        leftPad = r.fftLeftPad;
        carry = r.fftCarry;
    }
    return r;
}

} // namespace lumetrace::analysis
