/*
 * Saves and restores the program's settings as one file: a fixed-size binary record followed by a
 * tagged list of control states. WriteParameterFile encodes both parts, writes them to a temporary
 * file and renames it over the target, while ReadParameterFile reads the whole file and decodes
 * the parts in the same order. The record's layout lives in the offset constants, which the
 * encoder and decoder share, so a change to one side has to be matched in the other. Separate
 * functions supply the defaults and decide whether a stored window position still fits the current
 * work area.
 */
#include "files/ParameterStore.h"

#include "acquisition/ScaleTables.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetrace::files {

namespace {

// ---- Little-endian fields -------------------------------------------------------------------

void PutU32(std::uint8_t *at, std::uint32_t value) {
    // Shifting puts the lowest byte first whatever the host's byte order: 0x11223344 is stored as
    // 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t *at) {
    std::uint32_t value = 0;
    // Each byte is widened to unsigned 32 bits before the shift, so that a top byte of 0x80 or
    // more does not run into the sign bit of an int.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

// The sign survives the trip through the unsigned form because the bits are kept as they are: -1
// is stored as FF FF FF FF and GetI32 returns -1 again.
void PutI32(std::uint8_t *at, std::int32_t value) {
    PutU32(at, static_cast<std::uint32_t>(value));
}
std::int32_t GetI32(const std::uint8_t *at) {
    return static_cast<std::int32_t>(GetU32(at));
}

// Record offsets.
constexpr std::size_t kOffFormatTag = 0;
// Fields start on multiples of four, which leaves gaps: the 10-byte float at 0 ends before 10, and
// the next field begins at 12. The colours take ten words from 16 to 55, the positions ten more
// from 56 to 95. Window state is a single byte at 96, the eight flags fill 116 to 123, and the
// last pair ends before 180. Moving an offset makes files already saved decode wrongly.
constexpr std::size_t kOffWorkArea = 12;
constexpr std::size_t kOffColours = 16;
constexpr std::size_t kOffPositions = 56;
constexpr std::size_t kOffWindowState = 96;
constexpr std::size_t kOffLeft = 100;
constexpr std::size_t kOffTop = 104;
constexpr std::size_t kOffWidth = 108;
constexpr std::size_t kOffHeight = 112;
constexpr std::size_t kOffFlags = 116;
constexpr std::size_t kOffTrigLevelOffset = 128;
constexpr std::size_t kOffTrigCoupling = 140;
constexpr std::size_t kOffDelayCount = 148;
constexpr std::size_t kOffPulseWidth = 152;
constexpr std::size_t kOffNumberIndex = 156;
constexpr std::size_t kOffNumberExtra = 160;
constexpr std::size_t kOffFftVScale = 164;
constexpr std::size_t kOffFftPosition = 172;

// The exponent field is 15 bits wide and stores the power of two plus this bias, so 2^0 is stored
// as 16383. The largest field value is reserved for infinities and NaN.
constexpr int kExtendedBias = 16383;
constexpr int kExtendedMaxExponent = 0x7FFF;

} // namespace

// ---- 80-bit extended floats -----------------------------------------------------------------

std::array<std::uint8_t, kExtendedSize> EncodeExtended(long double value) {
    // The bytes are computed from the value rather than copied from memory, so they do not depend
    // on how the platform lays out a long double. Both parts start at 0, which is already the
    // encoding of zero; the sign is kept apart, so -0.0 keeps its sign bit.
    std::uint64_t mantissa = 0;
    int exponent = 0;
    const bool negative = std::signbit(value);
    const long double magnitude = std::fabs(value);
    if (std::isnan(value)) {
        exponent = kExtendedMaxExponent;
        // This format stores the leading 1 of the mantissa explicitly in bit 63. Bit 62 below it
        // makes this a quiet NaN; an infinity has bit 63 alone.
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(value)) {
        exponent = kExtendedMaxExponent;
        mantissa = 0x8000000000000000ULL;
    } else if (magnitude != 0.0L) {
        int e = 0;
        const long double fraction =
            std::frexp(magnitude, &e); // magnitude = fraction x 2^e, fraction in [0.5, 1)
        // frexp yields a fraction below 1 while the format wants a leading 1, hence e - 1. For
        // 500, the fraction is 500/512 and e is 9: the exponent becomes 16391 (0x4007) and the
        // mantissa 0xFA00000000000000.
        exponent = e - 1 + kExtendedBias;
        if (exponent >= 1) {
            mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
        } else {
            // Below the normal range: the exponent field is 0 and the mantissa holds the value
            // in units of 2^(1 - bias - 63).
            mantissa = static_cast<std::uint64_t>(std::ldexp(magnitude, kExtendedBias - 1 + 63));
            exponent = 0;
        }
    }
    std::array<std::uint8_t, kExtendedSize> bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    // The sign shares the last two bytes with the exponent, as their top bit. The value 500 ends
    // in the bytes FA 07 40, and -500 in FA 07 C0.
    const unsigned top = static_cast<unsigned>(exponent) | (negative ? 0x8000U : 0U);
    bytes[8] = static_cast<std::uint8_t>(top & 0xFFU);
    bytes[9] = static_cast<std::uint8_t>(top >> 8);
    return bytes;
}

long double DecodeExtended(std::span<const std::uint8_t, kExtendedSize> bytes) {
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa |= static_cast<std::uint64_t>(bytes[static_cast<std::size_t>(i)]) << (8 * i);
    const unsigned top = static_cast<unsigned>(bytes[8]) | static_cast<unsigned>(bytes[9]) << 8;
    const bool negative = (top & 0x8000U) != 0;
    const int exponent = static_cast<int>(top & 0x7FFFU);
    long double value = 0.0L;
    if (exponent == kExtendedMaxExponent) {
        // The shift drops the explicit leading bit, so only the remaining 63 bits decide: all zero
        // means infinity, anything else NaN.
        value = (mantissa << 1) == 0 ? HUGE_VALL : std::nanl("");
    } else {
        // The mantissa is taken as a whole number, so its 63 places below the leading bit come off
        // the exponent. An exponent field of 16383 gives a scale of -63, and a mantissa of 2^63
        // then yields 1. Field 0 uses the scale of field 1, which matches the unit the encoder
        // uses for values below the normal range.
        const int scale = (exponent == 0 ? 1 : exponent) - kExtendedBias - 63;
        value = std::ldexp(static_cast<long double>(mantissa), scale);
    }
    return negative ? -value : value;
}

// ---- The record -----------------------------------------------------------------------------

std::array<std::uint8_t, kParameterRecordSize> EncodeParameterRecord(const ParameterRecord &r) {
    // Zero-filled at the start, so the gaps between fields are written as zeros and equal records
    // give equal bytes.
    std::array<std::uint8_t, kParameterRecordSize> bytes{};
    std::uint8_t *b = bytes.data();
    const auto tag = EncodeExtended(r.formatTag);
    std::memcpy(b + kOffFormatTag, tag.data(), tag.size());
    PutI32(b + kOffWorkArea, r.workAreaProduct);
    for (std::size_t k = 0; k < kColorKindCount; ++k) {
        // Both arrays are indexed by the same k but lie apart in the record: k = 9 puts a colour
        // at 52 and a position at 92.
        PutU32(b + kOffColours + 4 * k, r.colours[k]);
        PutI32(b + kOffPositions + 4 * k, r.positions[k]);
    }
    b[kOffWindowState] = r.windowState;
    PutI32(b + kOffLeft, r.left);
    PutI32(b + kOffTop, r.top);
    PutI32(b + kOffWidth, r.width);
    PutI32(b + kOffHeight, r.height);
    // The position in this list is the byte's offset from kOffFlags, scale at 116 up to roll at
    // 123. DecodeParameterRecord has its own list, which must keep the same order.
    const std::array<bool, 8> flags{r.scale, r.grid, r.xy, r.hint, r.delay, r.pulse, r.equ, r.roll};
    for (std::size_t i = 0; i < flags.size(); ++i)
        b[kOffFlags + i] = flags[i] ? 1 : 0;
    const auto offset = EncodeExtended(r.trigLevelOffset);
    std::memcpy(b + kOffTrigLevelOffset, offset.data(), offset.size());
    // Three separate pairs share this loop; for i = 1 they go to 144, 168 and 176.
    for (std::size_t i = 0; i < 2; ++i) {
        PutI32(b + kOffTrigCoupling + 4 * i, r.trigCouplingSel[i]);
        PutI32(b + kOffFftVScale + 4 * i, r.fftVScaleByType[i]);
        PutI32(b + kOffFftPosition + 4 * i, r.fftPositionByType[i]);
    }
    PutI32(b + kOffDelayCount, r.delayCount);
    PutI32(b + kOffPulseWidth, r.pulseWidthNs);
    PutI32(b + kOffNumberIndex, r.numberIndex);
    PutI32(b + kOffNumberExtra, r.numberExtra);
    return bytes;
}

ParameterRecord DecodeParameterRecord(std::span<const std::uint8_t, kParameterRecordSize> bytes) {
    const std::uint8_t *b = bytes.data();
    ParameterRecord r;
    // The span's fixed size lets the compiler reject an offset that would reach past the record.
    r.formatTag = DecodeExtended(bytes.subspan<kOffFormatTag, kExtendedSize>());
    // Numbers are taken as stored, without a range check, so a caller has to judge them before
    // use, as ChooseWindowPlacement does with the window fields.
    r.workAreaProduct = GetI32(b + kOffWorkArea);
    for (std::size_t k = 0; k < kColorKindCount; ++k) {
        r.colours[k] = GetU32(b + kOffColours + 4 * k);
        r.positions[k] = GetI32(b + kOffPositions + 4 * k);
    }
    r.windowState = b[kOffWindowState];
    r.left = GetI32(b + kOffLeft);
    r.top = GetI32(b + kOffTop);
    r.width = GetI32(b + kOffWidth);
    r.height = GetI32(b + kOffHeight);
    bool *const flags[] = {&r.scale, &r.grid, &r.xy, &r.hint, &r.delay, &r.pulse, &r.equ, &r.roll};
    // Any nonzero byte counts as true, although the encoder writes only 0 and 1.
    for (std::size_t i = 0; i < std::size(flags); ++i)
        *flags[i] = b[kOffFlags + i] != 0;
    r.trigLevelOffset = DecodeExtended(bytes.subspan<kOffTrigLevelOffset, kExtendedSize>());
    for (std::size_t i = 0; i < 2; ++i) {
        r.trigCouplingSel[i] = GetI32(b + kOffTrigCoupling + 4 * i);
        r.fftVScaleByType[i] = GetI32(b + kOffFftVScale + 4 * i);
        r.fftPositionByType[i] = GetI32(b + kOffFftPosition + 4 * i);
    }
    r.delayCount = GetI32(b + kOffDelayCount);
    r.pulseWidthNs = GetI32(b + kOffPulseWidth);
    r.numberIndex = GetI32(b + kOffNumberIndex);
    r.numberExtra = GetI32(b + kOffNumberExtra);
    return r;
}

ParameterRecord DefaultParameterRecord() {
    // Fields not assigned below, among them formatTag, workAreaProduct and the window's position
    // and size, keep what ParameterRecord itself gives them.
    ParameterRecord r;
    // Colour kinds: CH1 red, CH2 blue, MATH green, FFT purple, background white, scale and grid
    // silver, trigger level lime, trigger position teal, delta-T fuchsia, delta-V aqua.
    r.colours = {0x0000FF, 0xFF0000, 0x008000, 0x800080, 0xFFFFFF,
                 0xC0C0C0, 0x00FF00, 0x808000, 0xFF00FF, 0xFFFF00};
    // CH1, CH2, MATH, FFT positions, TrigLevel, TrigPosition, DtCursor[0..1], DvCursor[0..1].
    r.positions = {250, 250, 250, 100, 250, 5000, 150, 350, 100, 300};
    r.scale = true;
    r.grid = true;
    r.xy = false;
    r.hint = true;
    r.delay = false;
    r.pulse = false;
    r.equ = true;
    r.roll = true;
    r.trigLevelOffset = 500.0L;
    r.trigCouplingSel = {0, 0};
    r.delayCount = 0;
    r.pulseWidthNs = 10;
    r.numberIndex = 0;
    r.numberExtra = 0;
    r.fftVScaleByType = {8, 7};
    r.fftPositionByType = {400, 100};
    return r;
}

// ---- Control states -------------------------------------------------------------------------

ControlState ControlState::Combo(std::string name, std::vector<std::string> items, int index) {
    // Like its two siblings below, this sets the kind together with the fields that
    // EncodeControlStates writes for that kind; the rest keep their initial values and are not
    // saved.
    ControlState s;
    s.name = std::move(name);
    s.kind = ControlKind::ComboBox;
    s.items = std::move(items);
    s.index = index;
    return s;
}

ControlState ControlState::Speed(std::string name, bool down, std::uint32_t captionColour) {
    ControlState s;
    s.name = std::move(name);
    s.kind = ControlKind::SpeedButton;
    s.down = down;
    s.captionColour = captionColour;
    return s;
}

ControlState ControlState::Radio(std::string name, bool checked) {
    ControlState s;
    s.name = std::move(name);
    s.kind = ControlKind::RadioButton;
    s.checked = checked;
    return s;
}

namespace {

// Copies the entries into strings, so that a control state owns its list and does not depend on
// the table it came from.
std::vector<std::string> Items(acquisition::TextList list) {
    return {list.begin(), list.end()};
}

// The encoding: the tag "LTCS", a 16-bit version and a 16-bit count, then per state its kind
// (one byte), its name (length byte and bytes), and the kind's fields: a combo box's item count
// (16 bits), each item as a 16-bit length and its bytes, and its selected index (32 bits); a speed
// button's down byte and caption colour (32 bits); a radio button's checked byte.
constexpr std::array<std::uint8_t, 4> kStatesTag{'L', 'T', 'C', 'S'};
// DecodeControlStates accepts this number alone, so raising it makes it refuse the lists saved
// before.
constexpr std::uint16_t kStatesVersion = 1;

void PutU16(std::vector<std::uint8_t> &out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads the encoding front to back; every read checks that the bytes are there.
class StateReader {
public:
    // The reader keeps a view and copies nothing, so the bytes must outlive it.
    explicit StateReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool Byte(std::uint8_t &value) {
        // A read that finds too few bytes returns false without moving the position or touching
        // the output; U16, U32 and Text follow the same rule.
        if (pos_ + 1 > bytes_.size())
            return false;
        value = bytes_[pos_++];
        return true;
    }
    bool U16(std::uint16_t &value) {
        if (pos_ + 2 > bytes_.size())
            return false;
        // The low byte comes first: 2C 00 reads as 44.
        value = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool U32(std::uint32_t &value) {
        if (pos_ + 4 > bytes_.size())
            return false;
        value = GetU32(bytes_.data() + pos_);
        pos_ += 4;
        return true;
    }
    bool Text(std::size_t length, std::string &text) {
        // A length of zero succeeds and gives an empty text, even at the very end of the bytes.
        if (pos_ + length > bytes_.size())
            return false;
        text.assign(reinterpret_cast<const char *>(bytes_.data() + pos_), length);
        pos_ += length;
        return true;
    }
    bool Flag(bool &value) {
        std::uint8_t byte = 0;
        // Stricter than the record's flags: a byte other than 0 or 1 is an error. That byte has
        // been consumed by then, so reading cannot resume after a failure.
        if (!Byte(byte) || byte > 1)
            return false;
        value = byte == 1;
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Returns an empty list along with the message, so states decoded before the error are discarded.
// A non-empty error is how ReadParameterFile recognises failure.
ControlStatesRead Fail(std::string error) {
    return {{}, std::move(error)};
}

} // namespace

std::vector<ControlState> DefaultControlStates() {
    namespace a = acquisition;
    const ParameterRecord defaults = DefaultParameterRecord();
    // The channel, MATH and FFT buttons take their caption colours from the default record, kinds
    // 0 to 3, so the two sets of defaults agree.
    const auto colour = [&](int kind) { return defaults.colours[static_cast<std::size_t>(kind)]; };
    constexpr std::uint32_t kBlack = 0x000000;
    // The order matters once these states are saved: DecodeControlStates compares them by position
    // with kParameterControls and refuses a name in the wrong place. Each combo box's index counts
    // from zero and must lie inside its own list.
    return {
        ControlState::Speed("SpeedButtonCh1", true, colour(0)),
        ControlState::Speed("SpeedButtonCh2", true, colour(1)),
        ControlState::Combo("ComboBoxVd1", Items(a::VdivLists[0]), 2),
        ControlState::Combo("ComboBoxVd2", Items(a::VdivLists[0]), 2),
        ControlState::Combo("ComboBoxPb1", Items(a::ProbeItems), 1),
        ControlState::Combo("ComboBoxPb2", Items(a::ProbeItems), 1),
        ControlState::Combo("ComboBoxCup1", Items(a::CouplingItems), 0),
        ControlState::Combo("ComboBoxCup2", Items(a::CouplingItems), 0),
        ControlState::Combo("ComboBoxTrigSrc", Items(a::TrigSrcItems), 0),
        ControlState::Combo("ComboBoxTrigCup", Items(a::TrigCupLists[0]), 0),
        ControlState::Combo("ComboBoxTrigSp", Items(a::TrigSlopeItems), 0),
        ControlState::Radio("RdBtnUnder", true),
        ControlState::Radio("RdBtnAbove", false),
        ControlState::Combo("ComboBoxTd", Items(a::TdivLists[2]), 16),
        ControlState::Combo("ComboBoxMemSize", Items(a::MemSizeLists[1]), 0),
        ControlState::Speed("SpeedButtonDt", true, kBlack),
        ControlState::Speed("SpeedButtonDv", true, kBlack),
        ControlState::Radio("RdBtnFull1", true),
        ControlState::Radio("RdBtn20MHz1", false),
        ControlState::Radio("RdBtnFull2", true),
        ControlState::Radio("RdBtn20MHz2", false),
        ControlState::Combo("ComboBoxWaveForm", Items(a::WaveFormItems), 0),
        ControlState::Combo("ComboBoxNumber", Items(a::NumberLists[0]), 0),
        ControlState::Speed("SpeedButtonMath", false, colour(2)),
        ControlState::Combo("ComboBoxMath", Items(a::MathScaleItems), 8),
        ControlState::Radio("RdBtnMath11", true),
        ControlState::Radio("RdBtnMath12", false),
        ControlState::Radio("RdBtnMath21", false),
        ControlState::Radio("RdBtnMath22", true),
        ControlState::Radio("RdBtnAdd", true),
        ControlState::Radio("RdBtnSub", false),
        ControlState::Radio("RdBtnMul", false),
        ControlState::Radio("RdBtnDiv", false),
        ControlState::Speed("SpeedButtonFft", false, colour(3)),
        ControlState::Combo("ComboBoxFftVScale", Items(a::FftVScaleLists[0]), 8),
        ControlState::Combo("ComboBoxFftHScale", Items(a::FftHScaleListsA[5]), 0),
        ControlState::Radio("RdBtnFftSrc1", true),
        ControlState::Radio("RdBtnFftSrc2", false),
        ControlState::Radio("RdBtnFftVstV", true),
        ControlState::Radio("RdBtnFftVstdBV", false),
        ControlState::Radio("RdBtnFftWndRc", true),
        ControlState::Radio("RdBtnFftWndHm", false),
        ControlState::Radio("RdBtnFftWndHn", false),
        ControlState::Radio("RdBtnFftWndBh", false),
    };
}

std::vector<std::uint8_t> EncodeControlStates(const std::vector<ControlState> &states) {
    std::vector<std::uint8_t> out(kStatesTag.begin(), kStatesTag.end());
    PutU16(out, kStatesVersion);
    // States are written in the order given and without checks. The narrow length fields set the
    // limits: at most 65535 states, items per list and bytes per item, and 255 bytes per name.
    PutU16(out, static_cast<std::uint16_t>(states.size()));
    for (const ControlState &s : states) {
        out.push_back(static_cast<std::uint8_t>(s.kind));
        out.push_back(static_cast<std::uint8_t>(s.name.size()));
        out.insert(out.end(), s.name.begin(), s.name.end());
        // The kind written above tells which fields follow. A radio button named RdBtnAdd takes 11
        // bytes: kind, length, eight for the name and one for its state. SpeedButtonDt takes 20,
        // as its name has 13 bytes and five more hold the down byte and colour.
        switch (s.kind) {
        case ControlKind::ComboBox:
            PutU16(out, static_cast<std::uint16_t>(s.items.size()));
            for (const std::string &item : s.items) {
                PutU16(out, static_cast<std::uint16_t>(item.size()));
                out.insert(out.end(), item.begin(), item.end());
            }
            PutU32(out, static_cast<std::uint32_t>(s.index));
            break;
        case ControlKind::SpeedButton:
            out.push_back(s.down ? 1 : 0);
            PutU32(out, s.captionColour);
            break;
        case ControlKind::RadioButton:
            out.push_back(s.checked ? 1 : 0);
            break;
        }
    }
    return out;
}

ControlStatesRead DecodeControlStates(std::span<const std::uint8_t> bytes) {
    StateReader in(bytes);
    std::string tag;
    // Text is called first, so the comparison runs only when the full four bytes were read.
    if (!in.Text(kStatesTag.size(), tag) || !std::equal(tag.begin(), tag.end(), kStatesTag.begin()))
        return Fail("control states: no tag");
    std::uint16_t version = 0;
    std::uint16_t count = 0;
    if (!in.U16(version) || version != kStatesVersion)
        return Fail("control states: unknown version");
    // The loop below expects one state for each entry of kParameterControls, so a shorter or
    // longer list is refused before any state is read.
    if (!in.U16(count) || count != kParameterControlCount)
        return Fail("control states: wrong count");
    ControlStatesRead read;
    read.states.reserve(kParameterControlCount);
    for (const ParameterControl &expected : kParameterControls) {
        const std::string where = "control state " + std::string(expected.name) + ": ";
        std::uint8_t kind = 0;
        std::uint8_t nameLength = 0;
        ControlState s;
        if (!in.Byte(kind) || !in.Byte(nameLength) || !in.Text(nameLength, s.name))
            return Fail(where + "truncated");
        // Nothing is looked up by name: the states must come in table order. A control added,
        // removed or renamed in the table therefore makes older lists unreadable unless the
        // version is handled too.
        if (s.name != expected.name)
            return Fail(where + "found " + s.name);
        if (kind != static_cast<std::uint8_t>(expected.kind))
            return Fail(where + "wrong kind");
        s.kind = expected.kind;
        switch (expected.kind) {
        case ControlKind::ComboBox: {
            std::uint16_t items = 0;
            if (!in.U16(items))
                return Fail(where + "truncated");
            // An empty list is refused because no index could be valid in it.
            if (items == 0 || items > kMaxControlItems)
                return Fail(where + "list length " + std::to_string(items));
            for (std::uint16_t i = 0; i < items; ++i) {
                std::uint16_t length = 0;
                std::string item;
                if (!in.U16(length))
                    return Fail(where + "truncated");
                // Tested before the bytes are read, so an oversized item gets its own message
                // instead of being reported as truncated.
                if (length > kMaxItemBytes)
                    return Fail(where + "item too long");
                if (!in.Text(length, item))
                    return Fail(where + "truncated");
                s.items.push_back(std::move(item));
            }
            std::uint32_t index = 0;
            if (!in.U32(index))
                return Fail(where + "truncated");
            // The comparison is unsigned, so it also catches negative values: an index of -1 was
            // stored as 0xFFFFFFFF and lies outside any list.
            if (index >= items)
                return Fail(where + "index outside the list");
            s.index = static_cast<int>(index);
            break;
        }
        case ControlKind::SpeedButton:
            if (!in.Flag(s.down) || !in.U32(s.captionColour))
                return Fail(where + "truncated or not a flag");
            // A colour uses the low 24 bits; anything in the top byte means the value is not one.
            if (s.captionColour > 0xFFFFFFU)
                return Fail(where + "not a colour");
            break;
        case ControlKind::RadioButton:
            if (!in.Flag(s.checked))
                return Fail(where + "truncated or not a flag");
            break;
        }
        read.states.push_back(std::move(s));
    }
    // Leftover bytes mean the list was not what the table describes, so the whole result is
    // dropped even though each state decoded.
    if (!in.AtEnd())
        return Fail("control states: bytes after the last state");
    return read;
}

// ---- The file -------------------------------------------------------------------------------

std::string ParameterFolder(const char *configHome, const char *home) {
    std::string base;
    // An empty variable counts as unset, as in the XDG base directory convention. With no
    // configHome and a home of /home/user, the base is /home/user/.config; with neither, it is
    // /.config.
    if (configHome && *configHome)
        base = configHome;
    else
        base = std::string(home && *home ? home : "") + "/.config";
    return base + "/Brenx/VR-T4700/";
}

std::string ParameterFilePath(const std::string &folder) {
    // Plain joining, so the folder must end in a slash, as the one from ParameterFolder does.
    return folder + "Vrt4700.prm";
}

std::string ParameterTempPath(const std::string &path) {
    // The temporary file sits beside the target and so on the same file system, which rename needs
    // in order to replace the target in one step.
    return path + ".tmp";
}

namespace {

// The whole content of a regular file; false when it cannot be opened or read, or is no file.
bool ReadWholeFile(const std::string &path, std::vector<std::uint8_t> &bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // The check uses the opened descriptor, so it describes the very file that is read. A
    // directory can be opened read-only too and is turned away here.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::uint8_t chunk[4096];
    while (ok) {
        // A signal may interrupt the read before any data arrives; that is retried. Zero means the
        // end of the file and a negative result a failure, after which bytes may hold part of the
        // content.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return ok;
}

} // namespace

ParameterFileRead ReadParameterFile(const std::string &path) {
    ParameterFileRead read;
    struct stat info {};
    // Only a file that does not exist counts as Missing. Other stat errors, such as a folder
    // without access, go on to the read below, which reports them as Failed.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        read.status = ParameterFileRead::Status::Missing;
        return read;
    }
    // Set ahead of the checks, so that each early return below reports a failure; Ok is set only
    // after both parts have decoded.
    read.status = ParameterFileRead::Status::Failed;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        read.error = "cannot open or read the file";
        return read;
    }
    if (bytes.size() < kParameterRecordSize) {
        read.error = "shorter than the record";
        return read;
    }
    const std::span<const std::uint8_t> all(bytes);
    // Filled in before the control states are checked, so a Failed result can still carry a
    // decoded record. Callers must go by the status.
    read.record = DecodeParameterRecord(all.first<kParameterRecordSize>());
    // A file holding just the record leaves an empty span here, which fails with the missing tag
    // message.
    ControlStatesRead states = DecodeControlStates(all.subspan(kParameterRecordSize));
    if (!states.error.empty()) {
        read.error = std::move(states.error);
        return read;
    }
    read.states = std::move(states.states);
    read.status = ParameterFileRead::Status::Ok;
    return read;
}

namespace {

bool WriteAll(int fd, const std::vector<std::uint8_t> &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered. If 4096 of 10000 are accepted, the next round
        // offers the remaining 5904 from offset 4096.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is treated as a failure too, since repeating a write that makes no progress could
        // loop forever.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The rename is made durable by flushing the folder too; a folder that cannot be flushed does not
// make the write fail, the file itself is complete.
void SyncFolder(const std::filesystem::path &folder) {
    // An empty folder means the target was a bare file name, so the current directory is the one
    // to flush.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool WriteParameterFile(const std::string &path, const ParameterRecord &record,
                        const std::vector<ControlState> &states) {
    const std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        // A folder that already exists is no error here; ec is set only when the path cannot be
        // created.
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec)
            return false;
    }
    const auto head = EncodeParameterRecord(record);
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    const std::vector<std::uint8_t> tail = EncodeControlStates(states);
    bytes.insert(bytes.end(), tail.begin(), tail.end());

    const std::string temp = ParameterTempPath(path);
    // O_TRUNC discards what an interrupted earlier save left behind, and 0600 lets only the owner
    // read and write a newly created file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The data must be on the disk before the rename. Otherwise a crash could leave the new name
    // pointing at an incomplete file.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Closed outside the condition above, so the descriptor is released after a failed write as
    // well. An error reported by close also counts as a failed save.
    const bool closed = ::close(fd) == 0;
    // The target is untouched until the rename succeeds, so a failure at any step keeps the
    // previous settings and removes only the temporary file.
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(target.parent_path());
    return true;
}

// ---- Window placement -----------------------------------------------------------------------

WindowPlacement DefaultWindowPlacement(const WindowRect &workArea, int defaultWidth, int defaultHeight) {
    // Centres the window: in a 1920 x 1040 area starting at (0, 0), a 1000 x 700 window goes to
    // (460, 170). A window larger than the area gets a start left of or above it.
    return {{workArea.left + (workArea.width - defaultWidth) / 2,
             workArea.top + (workArea.height - defaultHeight) / 2, defaultWidth, defaultHeight},
            kWindowNormal};
}

WindowPlacement ChooseWindowPlacement(const ParameterRecord &stored, const WindowRect &workArea,
                                      int defaultWidth, int defaultHeight) {
    WindowPlacement placement = DefaultWindowPlacement(workArea, defaultWidth, defaultHeight);
    // Computed in 64 bits because the product of two ints can exceed an int. Only the product is
    // compared, 1996800 for 1920 x 1040, so areas of different shape but equal product count as
    // the same.
    const long long product = static_cast<long long>(workArea.width) * workArea.height;
    if (product != stored.workAreaProduct)
        return placement;
    // A state the window does not know is taken as normal.
    placement.state = stored.windowState <= kWindowMaximised ? stored.windowState : kWindowNormal;
    // A window in another state keeps the centred default rectangle; the stored one applies only
    // to the normal state.
    if (placement.state != kWindowNormal)
        return placement;
    // One dimension that is too small resets both: with a default of 1000 x 700, a stored 1200 x
    // 600 opens as 1000 x 700. The stored corner is kept in either case.
    if (stored.width < defaultWidth || stored.height < defaultHeight)
        placement.rect = {stored.left, stored.top, defaultWidth, defaultHeight};
    else
        placement.rect = {stored.left, stored.top, stored.width, stored.height};
    return placement;
}

} // namespace lumetrace::files
