#include "files/WaveformFiles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "acquisition/RecordBuffers.h"
#include "acquisition/ScaleTables.h"
#include "files/TextCodec.h"

namespace lumetrace::files {

namespace acq = acquisition;

namespace {

// ---- Texts of the files and of the messages -----------------------------------------------------

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kNull = "NULL";
constexpr std::string_view kNullField = "NULL,";
// The volts column of a missing CH1 sample when CH2 has one: blanks as wide as "%8.2f".
constexpr std::string_view kBlankVoltsField = "        ,";
constexpr std::string_view kAdTitle = "\"** A/D Data **\"";
constexpr std::string_view kVoltsTitle = "\"** Volt Value **\"";
constexpr std::string_view kCh1Title = "\"<CH1>\"";
constexpr std::string_view kCh2Title = "\"<CH2>\"";

constexpr std::string_view kIndexTitle = "≪ VR-T4700 CSV Files ≫  ";
constexpr std::string_view kModelName = "VR-T4700";
constexpr std::string_view kIndexExtension = ".vr";
constexpr std::string_view kFolderPrefix = "vr_";
constexpr std::string_view kChunkExtension = ".csv";

constexpr std::string_view kSaveCaption = "ファイル保存";
constexpr std::string_view kCannotCreate = "\r\nファイルを作成できません。";
constexpr std::string_view kWriteProtected = "(ﾗｲﾄﾌﾟﾛﾃｸﾄ)";
constexpr std::string_view kSomeError = "(Some error)";
constexpr std::string_view kWriteFailed = "ファイル書き込み中にエラーが発生しました。";

constexpr std::string_view kWrongExtension = "拡張子がVRのファイルを指定してください。";
constexpr std::string_view kCannotOpen = "\r\nファイルを開けません。";
constexpr std::string_view kIndexMalformed =
    "\r\nファイル形式が合いません。\r\n指定したファイルの内容を確認してください。";
constexpr std::string_view kChunkMissing =
    "\r\nファイルを開けません。\r\nCSVファイルが削除されていないか確認してください。";
constexpr std::string_view kChunkMalformed =
    "\r\nファイル形式が合いません。\r\nCSVファイルの内容を確認してください。";

constexpr int kCodeCount = acq::kHighestCode + 1;
// The title lines in front of the sample lines: the empty line and the two title lines.
constexpr int kDataTitleLines = 3;
// The highest first sample an index line may give: the chunk must end inside the record buffer.
constexpr long long kHighestChunkFirst =
    static_cast<long long>(acq::kRecordBufferWords) - 1 - static_cast<long long>(kChunkSamples);

std::string Concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts)
        size += part.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view part : parts)
        text += part;
    return text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// ---- Data block: writing -------------------------------------------------------------------------

// A text of up to kSlotRoom bytes in a fixed slot, so that the common short ones are copied as one
// fixed-size block and the line goes on behind the text's own length.
constexpr std::size_t kSlotRoom = 64;
// The fixed copy of a short text: a slot's first kShortCopy bytes.
constexpr std::size_t kShortCopy = 16;

struct Slot {
    std::array<char, kSlotRoom> text{};
    std::size_t length = 0;
};

// "%4d," of every code: the codes are 0 .. 1023, so each is exactly five characters.
struct CodeSlots {
    static constexpr std::size_t kLength = 5;
    std::array<std::array<char, 8>, kCodeCount> text{};

    constexpr CodeSlots() {
        for (int code = 0; code < kCodeCount; ++code) {
            int rest = code;
            for (int pos = 3; pos >= 0; --pos) {
                text[code][pos] = (pos == 3 || rest != 0) ? static_cast<char>('0' + rest % 10) : ' ';
                rest /= 10;
            }
            text[code][4] = ',';
        }
    }
};
constexpr CodeSlots kCodeSlots;

// The volts column of one channel for every code followed by what comes behind it on the line
// (a comma or the line end), formatted once per save. Widths above eight characters (a span of
// more than 10,000 V at the probe tip) stay whole, as "%8.2f" writes them.
class VoltsColumn {
public:
    VoltsColumn(const acq::SettingsValues &values, int channel, std::string_view suffix) {
        // S: volts/div at the probe tip in mV; F: the 10-division span, in V from 1 V/div up.
        const double s = static_cast<double>(values.voltPerDivMv[channel]) *
                         static_cast<double>(values.probeFactor[channel]);
        double span = 10.0 * s;
        if (s >= 1000.0)
            span /= 1000.0;
        const double offset =
            static_cast<double>(acq::kPositionMax - static_cast<long long>(values.position[channel])) * span /
            500.0;
        const bool ground = values.couplingSel[channel] == acq::kCouplingGnd;
        for (int code = 0; code < kCodeCount; ++code) {
            const double volts = ground ? 0.0 : static_cast<double>(code) * span / 1024.0 - offset;
            Format(slots_[code], volts, suffix);
            maxLength_ = std::max(maxLength_, slots_[code].length);
        }
    }

    const Slot &operator[](std::uint32_t code) const { return slots_[code]; }
    std::size_t MaxLength() const { return maxLength_; }

private:
    static constexpr std::size_t kWidth = 8;

    static void Format(Slot &slot, double volts, std::string_view suffix) {
        // The locale never enters: to_chars writes the full stop, as the files must hold it.
        std::array<char, 400> digits{};
        const auto result =
            std::to_chars(digits.data(), digits.data() + digits.size(), volts, std::chars_format::fixed, 2);
        std::size_t length = static_cast<std::size_t>(result.ptr - digits.data());
        const std::size_t pad = length < kWidth ? kWidth - length : 0;
        // Int settings give fewer than 35 digits; the cut only keeps the slot whole.
        length = std::min(length, kSlotRoom - pad - suffix.size());
        char *p = std::fill_n(slot.text.data(), pad, ' ');
        p = std::copy_n(digits.data(), length, p);
        p = std::copy(suffix.begin(), suffix.end(), p);
        slot.length = static_cast<std::size_t>(p - slot.text.data());
    }

    std::array<Slot, kCodeCount> slots_;
    std::size_t maxLength_ = 0;
};

// Builds the data blocks of one save: the volts of both channels are formatted once, every
// sample line is then put together from the ready texts.
class DataBlockWriter {
public:
    explicit DataBlockWriter(const acq::SettingsValues &values)
        : ch1_(values.showCh[acq::TraceCh1]), ch2_(values.showCh[acq::TraceCh2]),
          volts1_(values, acq::TraceCh1, ch2_ ? "," : kCrLf), volts2_(values, acq::TraceCh2, kCrLf) {
        if (!ch1_ && !ch2_)
            return;
        titles_ = Concat({kCrLf, kAdTitle, ch1_ && ch2_ ? "," : "", ",", kVoltsTitle, kCrLf});
        const std::string channels =
            Concat({ch1_ ? kCh1Title : "", ch1_ && ch2_ ? "," : "", ch2_ ? kCh2Title : ""});
        titles_ += Concat({channels, ",", channels, kCrLf});
        // At least the longest line: it holds no more than two codes, the blank volts field and the
        // volts of both channels.
        lineBound_ =
            2 * CodeSlots::kLength + kBlankVoltsField.size() + volts1_.MaxLength() + volts2_.MaxLength();
        shortSlots_ = volts1_.MaxLength() <= kShortCopy && volts2_.MaxLength() <= kShortCopy;
    }

    // The bytes Write() may touch at most: the titles and the lines, and room for the fixed-size
    // copies behind the last one.
    std::size_t Bound() const { return titles_.size() + lineBound_ * kChunkSamples + kShortCopy; }

    // Writes the block of samples first .. first + 9999 at `out`, which has Bound() bytes; returns
    // the end of the block.
    char *Write(char *out, const std::uint32_t *record, int first) const {
        if (!ch1_ && !ch2_)
            return out;
        char *p = Put(out, titles_);
        const std::uint32_t *const words = record + first;
        if (shortSlots_)
            return Lines<true>(p, words);
        return Lines<false>(p, words);
    }

    void Append(std::string &out, const std::uint32_t *record, int first) const {
        const std::size_t start = out.size();
        out.resize(start + Bound());
        char *const end = Write(out.data() + start, record, first);
        out.resize(static_cast<std::size_t>(end - out.data()));
    }

private:
    static char *Put(char *p, std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }
    static char *PutCode(char *p, std::uint32_t half) {
        std::memcpy(p, kCodeSlots.text[half & acq::kCodeMask].data(), 8);
        return p + CodeSlots::kLength;
    }
    template <bool kShort> static char *PutSlot(char *p, const Slot &slot) {
        std::memcpy(p, slot.text.data(), kShort ? kShortCopy : slot.length);
        return p + slot.length;
    }

    template <bool kShort> char *Lines(char *p, const std::uint32_t *words) const {
        if (ch1_ && ch2_) {
            for (int k = 0; k < kChunkSamples; ++k)
                p = BothChannels<kShort>(p, words[k]);
        } else {
            const VoltsColumn &volts = ch1_ ? volts1_ : volts2_;
            const int shift = ch1_ ? 0 : 16;
            for (int k = 0; k < kChunkSamples; ++k)
                p = OneChannel<kShort>(p, (words[k] >> shift) & acq::kNoSampleHalf, volts);
        }
        return p;
    }

    // "%4d,%8.2f" or "NULL".
    template <bool kShort> static char *OneChannel(char *p, std::uint32_t half, const VoltsColumn &volts) {
        if (half == acq::kNoSampleHalf)
            return Put(p, "NULL\r\n");
        return PutSlot<kShort>(PutCode(p, half), volts[half & acq::kCodeMask]);
    }

    // "%4d,%4d,%8.2f,%8.2f", "%4d,NULL,%8.2f,", "NULL,%4d,        ,%8.2f" or "NULL,NULL"; the CH1
    // volts come with their comma, the CH2 volts with the line end.
    template <bool kShort> char *BothChannels(char *p, std::uint32_t word) const {
        const std::uint32_t half1 = word & acq::kNoSampleHalf;
        const std::uint32_t half2 = word >> 16;
        const bool has1 = half1 != acq::kNoSampleHalf;
        const bool has2 = half2 != acq::kNoSampleHalf;
        p = has1 ? PutCode(p, half1) : Put(p, kNullField);
        if (has2)
            p = PutCode(p, half2);
        else
            p = Put(p, has1 ? kNullField : kNull);
        if (has1)
            p = PutSlot<kShort>(p, volts1_[half1 & acq::kCodeMask]);
        else if (has2)
            p = Put(p, kBlankVoltsField);
        return has2 ? PutSlot<kShort>(p, volts2_[half2 & acq::kCodeMask]) : Put(p, kCrLf);
    }

    bool ch1_;
    bool ch2_;
    VoltsColumn volts1_;
    VoltsColumn volts2_;
    std::string titles_;
    std::size_t lineBound_ = 0;
    bool shortSlots_ = true;
};

// ---- Data block: reading -------------------------------------------------------------------------

[[noreturn]] void NotACode(std::string_view line, int sample) {
    throw WaveformFormatError("sample line " + std::to_string(sample + 1) + " \"" + std::string(line) +
                              "\" does not hold the codes of the shown channels");
}

// Code fields as the writer makes them ("%4d": four characters, blanks then digits) are read a
// word at a time, without a branch per character; any other field takes the general way. A word
// holds one field per group of four bytes, the bytes in file order from the lowest up.
template <class Word> constexpr Word EveryByte(unsigned char byte) {
    return static_cast<Word>(0x0101010101010101ull * byte);
}

// 0x80 in every byte of x that is zero, 0 in the others.
template <class Word> constexpr Word ZeroBytes(Word x) {
    constexpr Word kLow7 = EveryByte<Word>(0x7F);
    return static_cast<Word>(~(((x & kLow7) + kLow7) | x | kLow7));
}

template <class Word> Word LoadFieldBytes(const char *p) {
    Word text = 0;
    std::memcpy(&text, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        text = static_cast<Word>(__builtin_bswap32(static_cast<std::uint32_t>(text)) & 0xFFFFFFFFu);
    return text;
}

// Whether every group of `text` is blanks and then at least one digit; if so, `numbers` gets the
// value of group g in bits 32g to 32g + 15.
template <class Word> [[gnu::always_inline]] inline bool ReadFourWideGroups(Word text, Word &numbers) {
    // A digit has the high nibble 3 and a low nibble below 10.
    const Word highNibble3 = ZeroBytes<Word>((text & EveryByte<Word>(0xF0)) ^ EveryByte<Word>(0x30));
    const Word lowAbove9 =
        static_cast<Word>(((text & EveryByte<Word>(0x0F)) + EveryByte<Word>(0x06)) & EveryByte<Word>(0x10))
        << 3;
    const Word digits = highNibble3 & static_cast<Word>(~lowAbove9);
    const Word blanks = ZeroBytes<Word>(text ^ EveryByte<Word>(0x20));
    constexpr Word kLastOfGroup = static_cast<Word>(0x8000000080000000ull);
    constexpr Word kInsideGroup = static_cast<Word>(0x0080808000808080ull);
    // Every byte a blank or a digit, each group ending in a digit, and no blank behind a digit.
    if ((digits | blanks) != EveryByte<Word>(0x80) || (digits & kLastOfGroup) != kLastOfGroup ||
        ((blanks >> 8) & static_cast<Word>(~blanks) & kInsideGroup) != 0)
        return false;
    // Blanks have the low nibble 0, so the leading ones add nothing.
    Word number = text & EveryByte<Word>(0x0F);
    number = (number * 10 + (number >> 8)) & static_cast<Word>(0x00FF00FF00FF00FFull);
    numbers = (number * 100 + (number >> 16)) & static_cast<Word>(0x0000FFFF0000FFFFull);
    return true;
}

// The four-wide code field at p, followed by a comma or the line end.
[[gnu::always_inline]] inline bool ReadFourWide(const char *p, const char *end, std::uint32_t &value) {
    if (end - p < 4 || (end - p > 4 && p[4] != ','))
        return false;
    return ReadFourWideGroups(LoadFieldBytes<std::uint32_t>(p), value);
}

// Both code fields of a line as the writer makes it with both channels: "%4d,%4d" followed by a
// comma or the line end; the word of the two halves.
[[gnu::always_inline]] inline bool ReadFourWidePair(std::string_view line, std::uint32_t &word) {
    const char *const p = line.data();
    if (line.size() < 9 || p[4] != ',' || (line.size() > 9 && p[9] != ','))
        return false;
    const std::uint64_t text = LoadFieldBytes<std::uint64_t>(p) | LoadFieldBytes<std::uint64_t>(p + 5) << 32;
    std::uint64_t numbers = 0;
    if (!ReadFourWideGroups(text, numbers))
        return false;
    word = static_cast<std::uint32_t>(numbers | numbers >> 16);
    return true;
}

// Any field but the writer's four-wide code; kept out of line so that the common case stays tight.
[[gnu::noinline]] std::uint32_t ReadOtherHalf(const char *&p, const char *end, std::string_view line,
                                              int sample) {
    if (end - p >= 4 && std::memcmp(p, kNull.data(), 4) == 0 && (end - p == 4 || p[4] == ',')) {
        p += 4;
        return acq::kNoSampleHalf;
    }
    while (p != end && IsBlank(*p))
        ++p;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    const char *const digits = p;
    std::uint64_t number = 0;
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
        number = number * 10 + static_cast<unsigned char>(*p - '0');
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            NotACode(line, sample);
    }
    if (p == digits || (negative && number != 0))
        NotACode(line, sample);
    while (p != end && IsBlank(*p))
        ++p;
    if (p != end && *p != ',')
        NotACode(line, sample);
    return static_cast<std::uint32_t>(number) & acq::kNoSampleHalf;
}

// One code field of a sample line, from `p` up to the next comma or the end of the line, where `p`
// is left: "NULL" for no sample, else a decimal number with blanks (space, tab) around it; the
// half keeps the number's low 16 bits. A negative number (other than -0), anything else, and a
// number beyond int throw.
[[gnu::always_inline]] inline std::uint32_t ReadHalf(const char *&p, const char *end, std::string_view line,
                                                     int sample) {
    std::uint32_t value = 0;
    if (ReadFourWide(p, end, value)) {
        p += 4;
        return value;
    }
    return ReadOtherHalf(p, end, line, sample);
}

// The lines of a text as LineCursor gives them (a line ends at LF, a CR before it is dropped, the
// last line may lack its end), for the loader's walk over a whole data block: the line ends of
// 64 bytes at a time are found at once, so finding a line costs no search of its own.
class BlockLines {
public:
    explicit BlockLines(std::string_view text)
        : line_(text.data()), block_(text.data()), end_(text.data() + text.size()) {
        FindLineEnds();
    }

    bool AtEnd() const { return line_ >= end_; }

    bool Next(std::string_view &line) {
        if (line_ >= end_)
            return false;
        while (lineEnds_ == 0) {
            block_ += kBlock;
            if (block_ >= end_) { // the last line, without a line end
                line = Line(end_);
                line_ = end_;
                return true;
            }
            FindLineEnds();
        }
        const char *const stop = block_ + std::countr_zero(lineEnds_);
        lineEnds_ &= lineEnds_ - 1;
        line = Line(stop);
        line_ = stop + 1;
        return true;
    }

private:
    static constexpr std::ptrdiff_t kBlock = 64;

    std::string_view Line(const char *stop) const {
        std::size_t length = static_cast<std::size_t>(stop - line_);
        if (length != 0 && line_[length - 1] == '\r')
            --length;
        return {line_, length};
    }

    // Bit i of lineEnds_ for an LF at block_[i].
    void FindLineEnds() {
        lineEnds_ = 0;
#if defined(__SSE2__)
        if (end_ - block_ >= kBlock) {
            const __m128i lf = _mm_set1_epi8('\n');
            for (int part = 0; part < 4; ++part) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block_ + 16 * part));
                const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
                lineEnds_ |= static_cast<std::uint64_t>(mask) << (16 * part);
            }
            return;
        }
#endif
        const std::ptrdiff_t size = std::min(kBlock, end_ - block_);
        for (std::ptrdiff_t i = 0; i < size; ++i)
            if (block_[i] == '\n')
                lineEnds_ |= std::uint64_t{1} << i;
    }

    const char *line_;  // start of the next line
    const char *block_; // start of the block lineEnds_ describes
    const char *end_;
    std::uint64_t lineEnds_ = 0;
};

// ReadDataBlock over any line source with LineCursor's Next and AtEnd.
template <class Lines> void ReadSamples(Lines &lines, std::uint32_t *record, int first, bool ch1, bool ch2) {
    if (first == 0)
        acq::FillEmpty(record, acq::kRecordBufferWords);
    // A chunk saved with no channel shown ends with its settings block.
    if (lines.AtEnd())
        return;
    std::string_view line;
    for (int i = 0; i < kDataTitleLines; ++i)
        if (!lines.Next(line))
            throw WaveformFormatError("the data block's title lines are incomplete");
    std::uint32_t *const words = record + first;
    for (int k = 0; k < kChunkSamples; ++k) {
        if (!lines.Next(line))
            throw WaveformFormatError("the data block ends after " + std::to_string(k) + " of " +
                                      std::to_string(kChunkSamples) + " sample lines");
        // Only the first one or two fields count: the volts and any further commas are ignored.
        if (ch1 && ch2 && ReadFourWidePair(line, words[k]))
            continue;
        const char *p = line.data();
        const char *const end = p + line.size();
        std::uint32_t half1 = acq::kNoSampleHalf;
        std::uint32_t half2 = acq::kNoSampleHalf;
        if (ch1 && ch2) {
            half1 = ReadHalf(p, end, line, k);
            if (p == end) // no second field
                NotACode(line, k);
            ++p;
            half2 = ReadHalf(p, end, line, k);
        } else if (ch1) {
            half1 = ReadHalf(p, end, line, k);
        } else {
            half2 = ReadHalf(p, end, line, k);
        }
        words[k] = half2 << 16 | half1;
    }
}

// ---- Files ---------------------------------------------------------------------------------------

// One open file descriptor, closed when it goes; Close() reports the close's own failure.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    bool Close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

UniqueFd CreateFile(const std::filesystem::path &path) {
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

// All of `bytes`, through short writes; false on the first error (a full disk, a file size limit).
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The whole file into `bytes` (the buffer is reused from chunk to chunk); false when it cannot be
// opened or read.
bool ReadWholeFile(const std::filesystem::path &path, std::string &bytes) {
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    UniqueFd file(fd);
    struct stat status {};
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    // A regular file is read in one go at the size it has now; anything else up to its end.
    const bool sized = S_ISREG(status.st_mode) && status.st_size > 0;
    std::size_t size = 0;
    bytes.resize(sized ? static_cast<std::size_t>(status.st_size) : 4096);
    while (true) {
        if (size == bytes.size()) {
            if (sized)
                break;
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(file.Get(), bytes.data() + size, bytes.size() - size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    bytes.resize(size);
    return true;
}

// The file name without its extension: the text from the last "." on is removed.
std::string NameWithoutExtension(const std::string &fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// The extension from the last "." on, lower-cased; empty when the name has none.
std::string LowerExtension(const std::string &fileName) {
    const std::size_t dot = fileName.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// A failure to create the index file: write protection is named as such, anything else is not.
std::string CannotCreateIndex(const std::filesystem::path &indexPath, int error) {
    const bool writeProtected = error == EROFS || error == EACCES || error == EPERM;
    return Concat({indexPath.string(), kCannotCreate, writeProtected ? kWriteProtected : kSomeError});
}

struct IndexEntry {
    std::filesystem::path chunk; // relative to the index file's folder
    int first = 0;
};

// An index line "vr_N\N_i.csv,first". The path is decoded before its backslashes are turned
// into separators, since a code page 932 double-byte character may end in the byte of "\". A path
// that is absolute or climbs out of the index file's folder, and a number that is not a whole
// chunk inside the record buffer, make the line malformed.
std::optional<IndexEntry> ParseIndexLine(std::string_view line) {
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    std::string path;
    try {
        path = DecodeCp932(line.substr(0, comma));
    } catch (const TextCodecError &) {
        return std::nullopt;
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    IndexEntry entry;
    entry.chunk = std::filesystem::path(path);
    for (const std::filesystem::path &part : entry.chunk)
        if (part == "..")
            return std::nullopt;

    const std::string_view number = TrimBlanks(line.substr(comma + 1));
    long long first = -1;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), first);
    if (number.empty() || result.ec != std::errc{} || result.ptr != number.data() + number.size() ||
        first < 0 || first > kHighestChunkFirst)
        return std::nullopt;
    entry.first = static_cast<int>(first);
    return entry;
}

} // namespace

// ---- Data block ------------------------------------------------------------------------------------

void WriteDataBlock(std::string &out, const std::uint32_t *record, int first,
                    const acq::SettingsValues &values) {
    DataBlockWriter(values).Append(out, record, first);
}

void ReadDataBlock(LineCursor &lines, std::uint32_t *record, int first, bool ch1, bool ch2) {
    ReadSamples(lines, record, first, ch1, ch2);
}

// ---- Save ------------------------------------------------------------------------------------------

SaveResult SaveWaveformFiles(const SaveRequest &request, Progress *progress) {
    namespace fs = std::filesystem;
    SaveResult result;
    const auto fail = [&result](std::string text) {
        result.error = FileMessage{std::move(text), std::string(kSaveCaption), false};
    };

    const int chunkCount = request.record != nullptr ? std::max(request.recordLength / kChunkSamples, 0) : 0;
    if (progress != nullptr) {
        progress->total = chunkCount;
        progress->done = 0;
    }

    const std::string name = NameWithoutExtension(request.indexPath.filename().string());
    // The index lists the chunks in code page 932: a name without such a form cannot be listed,
    // and so the index file cannot be made.
    std::string title;
    std::string entryPrefix;
    try {
        title = EncodeCp932(kIndexTitle);
        entryPrefix = EncodeCp932(Concat({kFolderPrefix, name, "\\", name, "_"}));
    } catch (const TextCodecError &) {
        fail(CannotCreateIndex(request.indexPath, 0));
        return result;
    }

    UniqueFd index = CreateFile(request.indexPath);
    if (!index.Valid()) {
        fail(CannotCreateIndex(request.indexPath, errno));
        return result;
    }

    const fs::path folder = request.indexPath.parent_path() / Concat({kFolderPrefix, name});
    // A folder that cannot be made is reported as its first chunk file that cannot be created.
    std::error_code folderError;
    fs::create_directories(folder, folderError);

    const DataBlockWriter dataBlock(request.values);
    // Every chunk starts with the same settings block; the data block behind it is written anew.
    const std::size_t blockSize = request.settingsBlock.size();
    const std::unique_ptr<char[]> chunkText(new char[blockSize + dataBlock.Bound()]);
    std::memcpy(chunkText.get(), request.settingsBlock.data(), blockSize);
    char *const dataStart = chunkText.get() + blockSize;
    off_t listedBytes = 0;
    for (int i = 0; i < chunkCount; ++i) {
        const int first = i * kChunkSamples;
        const fs::path chunkPath = folder / Concat({name, "_", std::to_string(i), kChunkExtension});
        UniqueFd chunk = CreateFile(chunkPath);
        if (!chunk.Valid()) {
            fail(Concat({chunkPath.string(), kCannotCreate}));
            break;
        }
        const char *const end = dataBlock.Write(dataStart, request.record, first);
        const bool written = WriteAll(chunk.Get(), std::string_view(chunkText.get(), end - chunkText.get()));
        if (!chunk.Close() || !written) {
            ::unlink(chunkPath.c_str());
            fail(std::string(kWriteFailed));
            break;
        }

        // Listed only now that the chunk is complete; the first one brings the index's head.
        std::string entry;
        if (i == 0)
            entry = Concat({title, LocalDateTimeText(), kCrLf, kCrLf});
        entry += Concat({entryPrefix, std::to_string(i), kChunkExtension, ",", std::to_string(first), kCrLf});
        if (!WriteAll(index.Get(), entry)) {
            // The index keeps exactly the chunks listed before; this one is not listed, so it goes.
            [[maybe_unused]] const int ignored = ::ftruncate(index.Get(), listedBytes);
            ::unlink(chunkPath.c_str());
            fail(std::string(kWriteFailed));
            break;
        }
        listedBytes += static_cast<off_t>(entry.size());
        ++result.chunksCompleted;
        if (progress != nullptr)
            ++progress->done;
    }

    if (!index.Close() && result.chunksCompleted > 0 && !result.error)
        fail(std::string(kWriteFailed));
    if (result.chunksCompleted == 0) {
        ::unlink(request.indexPath.c_str());
        // Only an empty folder goes: chunk files of an earlier save under the same name stay.
        ::rmdir(folder.c_str());
    }
    return result;
}

// ---- Load ------------------------------------------------------------------------------------------

LoadResult LoadWaveformFiles(const std::filesystem::path &indexPath, const BlockReader &readBlock,
                             std::uint32_t *record, Progress *progress) {
    LoadResult result;
    const std::string indexText = indexPath.string();
    if (LowerExtension(indexPath.filename().string()) != kIndexExtension) {
        result.message = kWrongExtension;
        return result;
    }
    std::string indexBytes;
    if (!ReadWholeFile(indexPath, indexBytes)) {
        result.message = Concat({indexText, kCannotOpen});
        return result;
    }
    LineCursor index(indexBytes);
    std::string_view line;
    if (!index.Next(line) || line.find(kModelName) == std::string_view::npos) {
        result.message = Concat({indexText, kIndexMalformed});
        return result;
    }
    index.Next(line); // the empty line

    if (progress != nullptr) {
        LineCursor rest = index;
        int total = 0;
        while (rest.Next(line))
            ++total;
        progress->total = total;
        progress->done = 0;
    }

    const std::filesystem::path folder = indexPath.parent_path();
    std::string chunkBytes;
    while (index.Next(line)) {
        const std::optional<IndexEntry> entry = ParseIndexLine(line);
        if (!entry) {
            result.message = Concat({indexText, kIndexMalformed});
            return result;
        }
        const std::filesystem::path chunkPath = folder / entry->chunk;
        if (!ReadWholeFile(chunkPath, chunkBytes)) {
            result.message = Concat({chunkPath.string(), kChunkMissing});
            return result;
        }
        try {
            LineCursor lines(chunkBytes);
            const std::array<bool, 2> shown = readBlock(lines);
            // The data block is walked with the loader's own line finder, which gives the same lines.
            BlockLines data(std::string_view(chunkBytes).substr(lines.Offset()));
            ReadSamples(data, record, entry->first, shown[0], shown[1]);
        } catch (const std::exception &) {
            result.message = Concat({chunkPath.string(), kChunkMalformed});
            return result;
        }
        ++result.chunksLoaded;
        if (progress != nullptr)
            ++progress->done;
    }
    result.ok = true;
    return result;
}

std::string LocalDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y/%m/%d %H:%M:%S", &local);
    return std::string(text.data(), length);
}

} // namespace lumetrace::files
