#include "display/Readouts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace lumetrace::display {

namespace {

// The readout markers: Δ (U+0394) and the full-width ＠ (U+FF20).
constexpr QChar kDelta(u'\u0394');
constexpr QChar kAt(u'\uFF20');

// A readout text built in place: numbers, units and captions go into a fixed buffer and the
// string is made once at the end, so a readout that follows a drag allocates only the text it
// shows. A text longer than the buffer (never expected) is cut.
class TextBuilder {
public:
    TextBuilder &Add(QStringView text) {
        for (const QChar c : text)
            Add(c);
        return *this;
    }
    TextBuilder &Add(QChar c) {
        if (size_ < buffer_.size())
            buffer_[size_++] = c;
        return *this;
    }
    TextBuilder &Add(const char *latin1) {
        while (*latin1)
            Add(QChar::fromLatin1(*latin1++));
        return *this;
    }
    // "%.*Lf" in the C locale. std::to_chars prints exactly as printf does there, without looking
    // at the process locale (the application object switches LC_NUMERIC to the user's locale on
    // Unix). An exact zero prints without a sign, so a level computed from a zero offset never
    // reads "-0.00".
    TextBuilder &AddFixed(long double value, int decimals) {
        if (value == 0)
            value = 0;
        // Room for the integer digits of the largest long double and the decimals.
        std::array<char, std::numeric_limits<long double>::max_exponent10 + 64> text;
        const std::to_chars_result r =
            std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
        for (const char *c = text.data(); c != r.ptr; ++c)
            Add(QChar::fromLatin1(*c));
        return *this;
    }
    QString Take() const { return QString(buffer_.data(), static_cast<qsizetype>(size_)); }

private:
    std::array<QChar, 160> buffer_{};
    std::size_t size_ = 0;
};

// The number of decimals by the scaled value's magnitude: `least` from 100 up, one more from 10,
// two more below.
int DecimalsByMagnitude(long double scaled, int least) {
    const long double magnitude = std::fabs(scaled);
    return magnitude >= 100 ? least : magnitude >= 10 ? least + 1 : least + 2;
}

// Longer records show one more decimal per factor of ten: `base` at 10 kPoint.
int DecimalsByRecord(int recordLength, int base) {
    return recordLength <= 10000 ? base : recordLength <= 100000 ? base + 1 : base + 2;
}

// The number in its unit with the decimals its magnitude and the record length call for.
void AddReadoutNumber(TextBuilder &text, long double scaled, int recordLength, int base,
                      const QString &unit) {
    text.AddFixed(scaled, DecimalsByMagnitude(scaled, DecimalsByRecord(recordLength, base))).Add(unit);
}

// A voltage in mV (or a level in mdB) scaled to its prefix: "K" from 1,000,000, none from 1000,
// "m" below. The sign stays.
struct Prefixed {
    long double value;
    const char *prefix;
};

Prefixed VoltPrefix(long double mv) {
    const long double magnitude = std::fabs(mv);
    if (magnitude >= 1000000)
        return {mv / 1000000, "K"};
    if (magnitude >= 1000)
        return {mv / 1000, ""};
    return {mv, "m"};
}

// A delta-v value: prefix and base unit after the number, three decimals below 10, two below 100,
// one above.
void AddVoltNumber(TextBuilder &text, long double mv, const QString &baseUnit) {
    const Prefixed p = VoltPrefix(mv);
    text.AddFixed(p.value, DecimalsByMagnitude(p.value, 1)).Add(p.prefix).Add(baseUnit);
}

// The cursor selected by the select flag: cursor 1 when set, cursor 2 otherwise.
int Selected(const std::array<int, 2> &cursors, bool firstSelected) {
    return firstSelected ? cursors[0] : cursors[1];
}

long double RoundHalfEven(long double value) {
    return std::nearbyint(value);
}

// The captions of a delta readout's two parts: "  Δ: " before the distance, "  ＠: " before the
// selected cursor's value.
void AddDelta(TextBuilder &text) {
    text.Add("  ").Add(kDelta).Add(": ");
}
void AddAt(TextBuilder &text) {
    text.Add("  ").Add(kAt).Add(": ");
}

// The trimmed text split at "＠": `before` is the part in front of it, `after` starts two characters
// behind it (the blank and the value). A text without "＠" is all `before`.
struct AtParts {
    QString before;
    QString after;
};

AtParts SplitAt(const QString &text) {
    const QString trimmed = text.trimmed();
    const qsizetype at = trimmed.indexOf(kAt);
    if (at < 0)
        return {trimmed, QString()};
    return {trimmed.left(at), trimmed.mid(at + 2)};
}

// The part from the first blank on (the caption "Δ:" in front of it dropped); empty without one.
QString FromFirstBlank(const QString &text) {
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? QString() : text.mid(blank);
}

} // namespace

long double Normalise(long double value) {
    char text[64];
    const std::to_chars_result printed =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    long double result = value;
    std::from_chars(text, printed.ptr, result);
    return result;
}

UnitScale TimeUnit(long double ns, long double step) {
    if (ns >= 1000000000 / step)
        return {QStringLiteral("s"), 1000000000 / step};
    if (ns >= 1000000 / step)
        return {QStringLiteral("ms"), 1000000 / step};
    if (ns >= 1000 / step)
        return {QStringLiteral("us"), 1000 / step};
    return {QStringLiteral("ns"), 1 / step};
}

UnitScale FreqUnit(long double hz) {
    if (hz >= 1000000000)
        return {QStringLiteral("GHz"), 1000000000};
    if (hz >= 1000000)
        return {QStringLiteral("MHz"), 1000000};
    if (hz >= 1000)
        return {QStringLiteral("KHz"), 1000};
    if (hz > 0 && hz < 0.001L)
        return {QStringLiteral("uHz"), 0.000001L};
    if (hz >= 0.001L && hz < 1)
        return {QStringLiteral("mHz"), 0.001L};
    return {QStringLiteral("Hz"), 1};
}

QString TrigLevelText(const TrigLevelInput &in) {
    constexpr int kLevelMin = 1;
    constexpr int kLevelMax = 500;
    const long double d = in.trigLevel == kLevelMax || in.trigLevel == kLevelMin
                              ? static_cast<long double>(in.sourcePosition - in.trigLevel)
                              : in.trigLevelOffset;
    const long double mvPerPixel =
        static_cast<long double>(in.voltPerDivMv) * in.probeFactor * 8 / in.waveAreaHeight;
    const Prefixed level = VoltPrefix(Normalise(d * mvPerPixel * in.posScaleY));
    // The level writes its unit as one word: "KV", "V", "mV".
    TextBuilder text;
    text.Add("    ").AddFixed(level.value, DecimalsByMagnitude(level.value, 0)).Add(level.prefix).Add(u'V');
    return text.Take();
}

QString TrigPositionText(int trigPosition, int recordLength) {
    const long double percent = static_cast<long double>(trigPosition) / recordLength * 100;
    TextBuilder text;
    text.Add("    ").AddFixed(percent, DecimalsByRecord(recordLength, 1)).Add(u'%');
    return text.Take();
}

QString DeltaTimeText(const DeltaTimeInput &in) {
    const long double nsPerUnit = in.timePerDivNs / 50;
    // The distance between the cursors.
    const long double dt = Normalise(nsPerUnit * std::abs(in.dt[0] - in.dt[1]));
    const UnitScale dtUnit = TimeUnit(dt, 1);
    // Its frequency; two cursors on the same unit read 0 Hz.
    const long double f = Normalise(dt != 0 ? 1000000000 / dt : 0);
    const UnitScale fUnit = FreqUnit(f);
    // The selected cursor's time from the trigger point, signed.
    const long double trigUnit = RoundHalfEven(in.trigX / in.posScaleX);
    const long double t = Normalise(nsPerUnit * (Selected(in.dt, in.dtSelect) - trigUnit));
    const UnitScale tUnit = TimeUnit(std::fabs(t), 1);

    TextBuilder text;
    AddDelta(text);
    AddReadoutNumber(text, dt / dtUnit.divisor, in.recordLength, 4, dtUnit.unit);
    text.Add(" (");
    AddReadoutNumber(text, f / fUnit.divisor, in.recordLength, 4, fUnit.unit);
    AddAt(text.Add(u')'));
    AddReadoutNumber(text, t / tUnit.divisor, in.recordLength, 4, tUnit.unit);
    return text.Take();
}

QString DeltaFreqText(const DeltaFreqInput &in) {
    const long double hzPerUnit = in.fftHzPerDiv / 50;
    const long double df = Normalise(hzPerUnit * std::abs(in.dt[0] - in.dt[1]));
    const UnitScale dfUnit = FreqUnit(df);
    // The selected cursor's frequency: its distance from bin 0 in whole cursor units.
    const long double binZeroUnit = in.fftOriginX / in.posScaleX;
    const long double units = RoundHalfEven(Selected(in.dt, in.dtSelect) - binZeroUnit);
    const long double freq = Normalise(hzPerUnit * units);
    const UnitScale freqUnit = FreqUnit(std::fabs(freq));

    TextBuilder text;
    AddDelta(text);
    AddReadoutNumber(text, df / dfUnit.divisor, in.recordLength, 3, dfUnit.unit);
    AddAt(text);
    AddReadoutNumber(text, freq / freqUnit.divisor, in.recordLength, 3, freqUnit.unit);
    return text.Take();
}

QString DeltaVoltText(const DeltaVoltInput &in) {
    const QString baseUnit = in.dBV ? QStringLiteral("dBV") : QStringLiteral("V");
    // One cursor unit is 1/50 division.
    const long double mvPerUnit = in.voltPerDivMv * in.probeFactor * 8 / 400;
    const long double dv = Normalise(mvPerUnit * std::abs(in.dv[0] - in.dv[1]));
    // Cursor units count from the top grid line, positions from the top of the A/D span, one
    // division (50 units) higher.
    const long double level = Normalise(mvPerUnit * (in.position - Selected(in.dv, in.dvSelect) - 50));
    TextBuilder text;
    AddDelta(text);
    AddVoltNumber(text, dv, baseUnit);
    AddAt(text);
    AddVoltNumber(text, level, baseUnit);
    return text.Take();
}

QString SplitDeltaAt(const QString &text) {
    const AtParts parts = SplitAt(text);
    return FromFirstBlank(parts.before) + QStringLiteral("\r\n") + parts.after;
}

QString SplitDeltaTimeLines(const QString &text) {
    const AtParts parts = SplitAt(text);
    // The parenthesised frequency up to "＠" is the middle line.
    const qsizetype paren = parts.before.indexOf(u'(');
    const QString distance = paren < 0 ? parts.before : parts.before.left(paren);
    const QString frequency = paren < 0 ? QString() : parts.before.mid(paren);
    return FromFirstBlank(distance) + QStringLiteral("\r\n") + frequency + QStringLiteral("\r\n") +
           parts.after;
}

} // namespace lumetrace::display
