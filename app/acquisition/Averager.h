// Average waveform mode: the history of the last AcqCount records and the moving average that
// replaces the view record.
//
// For every record position the history keeps the last AcqCount CH1 and CH2 codes; the averaged
// word is (sum of the CH2 codes) div divisor << 16 + (sum of the CH1 codes) div divisor, where the
// divisor is AcqCount once every slot has been written and the number of records folded in
// before that. A position that is empty in a record is left empty and its history slot is not
// written, so it keeps what that slot held (0 after a clear).
//
// The history is stored compactly: both 10-bit codes of a position share one 32-bit entry (CH1 in
// bits 0-9, CH2 in bits 16-25), slot by slot, so one record touches one contiguous row. Beside
// it a running sum per position and channel (32 bits each) is kept up to date by adding the new
// entry and taking away the one it replaces, so a record is folded in with one pass over
// RecordLength positions whatever AcqCount is. The required memory is therefore
// RecordLength x AcqCount x 4 bytes of history, RecordLength x 8 bytes of sums and a byte per slot.
//
// AcqCount -1 ("∞", offered by no list in Average, but a stored file may carry it) averages every
// record since the history was cleared: a cumulative average with the number of records so far as
// the divisor, kept as 64-bit sums per channel and position (RecordLength x 16 bytes), no history.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumetrace::acquisition {

// The message box shown when the history does not fit into memory.
inline constexpr char kAveragingErrorCaption[] = "Lumetrace";
inline constexpr char kAveragingErrorText[] =
    "[ アベレージ演算エラー ]\r\n波形取り込み回数を変更してください。";

// What PrepareAveraging depends on, taken from the settings and run state.
struct AveragingConditions {
    bool sampling = false;            // RunMode is not stopped
    bool average = false;             // WaveFormMode is Average
    bool equShowingEquRecord = false; // equivalent time in force and not showing a real-time record
    bool roll = false;                // roll in force
    int recordLength = 0;
    int acqCount = 0; // records to average; -1 for "∞"; 0 counts as 1; above 2^20 counts as short memory
};

enum class PrepareResult {
    Ready,       // go on
    MemoryShort, // execute Stop and show kAveragingErrorText; AveResetPending has been cleared
};

// Available physical memory in bytes (MemAvailable of /proc/meminfo); nothing when unknown.
std::optional<std::uint64_t> ReadAvailableMemory();

class Averager {
public:
    using MemoryProbe = std::function<std::optional<std::uint64_t>()>;

    // The probe reports the available physical memory; when it reports nothing, only an
    // allocation failure counts as a shortage.
    explicit Averager(MemoryProbe availableMemory = ReadAvailableMemory);
    ~Averager();
    Averager(Averager &&) noexcept;
    Averager &operator=(Averager &&) noexcept;

    // Create, clear or free the history (PrepareAveraging):
    // 1. an existing history is freed when aveResetPending, otherwise cleared;
    // 2. nothing more when not sampling, not Average, in equivalent time showing an
    //    equivalent-time record, or in roll;
    // 3. AveSlot 1, ring not full;
    // 4. a history is created when aveResetPending or when none exists (also when the existing
    //    one was made for another record length or AcqCount): if the memory it needs is not below
    //    the available physical memory, or the allocation fails, aveResetPending is cleared and
    //    MemoryShort returned;
    // 5. aveResetPending is cleared.
    // Keeping an existing history needs no new memory, so no check is made then.
    PrepareResult Prepare(const AveragingConditions &conditions, bool &aveResetPending);

    // The hourglass rule for creating and freeing a history: RecordLength 100000 with AcqCount
    // 512, or 1000000 with AcqCount >= 64. (Here creating reserves the rows without touching
    // them, so it is quick; the rows are written as the first records arrive.)
    static bool HourglassDue(int recordLength, int acqCount);
    bool CreationIsSlow(const AveragingConditions &conditions) const {
        return HourglassDue(conditions.recordLength, conditions.acqCount);
    }

    // Bytes a history for these settings occupies.
    static std::uint64_t RequiredBytes(int recordLength, int acqCount);

    // Releases the history (at Stop).
    void Free();
    bool Exists() const;

    // AverageStep: folds view[0 .. recordLength - 1] into the history and replaces every non-empty
    // word by the average. False (and the record untouched) when there is no history or it was
    // made for another record length.
    bool Step(std::uint32_t *view, int recordLength);

    // AveSlot (1-based slot of the next record), AveRingFull, and for "∞" the records so far.
    int AveSlot() const { return aveSlot_; }
    bool AveRingFull() const { return ringFull_; }
    std::uint64_t RecordsFolded() const { return folded_; }

private:
    struct History;

    bool Create(int recordLength, int acqCount);
    void Clear();

    MemoryProbe availableMemory_;
    std::unique_ptr<History> history_;
    int aveSlot_ = 1;
    bool ringFull_ = false;
    std::uint64_t folded_ = 0;
};

} // namespace lumetrace::acquisition
