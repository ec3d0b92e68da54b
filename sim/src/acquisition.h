// The unit's acquisition: records (or the roll stream) as they are sampled, triggered
// and read out, computed lazily from the time of each command.
//
// Time counts in samples of the running interval since the start. A record begins, fills
// its pre-trigger part, waits for the trigger (searched on the simulated signal from then
// on), and fills its post-trigger part; its words become readable from the moment of the
// trigger, the post-trigger ones one per interval. Records follow back to back. Sample
// words are generated when they are read, from the times the record fixed.
#pragma once

#include "mode_record.h"
#include "signal_model.h"
#include "trigger.h"
#include "vrt4700sim.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace vrt4700::sim {

// Everything a record needs from the mode record and the input signals.
struct AcqSetup {
    ModeFields mode{};
    double intervalNs = 200;
    uint32_t recordLength = 10000;
    bool equivalent = false;
    bool roll = false;
    bool normal = false; // waits for the trigger without limit
    uint32_t pretrigger = 5000;
    uint32_t delay = 0;
    std::array<NoisyShape, 2> channels;
    TriggerPath trigger;        // real time: what the comparator sees at each sample
    TriggerPath clean;          // equivalent time: the continuous signal
    TriggerCondition condition; // for `trigger`
    TriggerCondition cleanCondition;

    // Sample words for grid samples first .. first + n − 1 (sample k at t0 + k × interval):
    // CH1 code in bits 0-9, CH2 code in bits 16-25.
    void Words(long double t0Ns, uint64_t first, uint64_t noiseBase, std::size_t n, uint32_t *out) const;
};

std::shared_ptr<const AcqSetup> BuildSetup(const ModeFields &mode, const std::array<SignalSource, 3> &sources,
                                           const UnitOptions &options);

// The raw equivalent-time phase the unit reports for sub-interval slot `slot` (0..99),
// and the slot a host computes back from a raw phase with the unit's calibration: the
// difference to the offset as a signed 16-bit value, negative taken as 0, times the scale,
// divided by 10,000.
uint16_t RawPhaseForSlot(int slot, int16_t equOffset, uint32_t equScale);
int SlotForRawPhase(uint16_t raw, int16_t equOffset, uint32_t equScale);

class Acquisition {
public:
    explicit Acquisition(const UnitOptions &options);

    // Front-end and trigger settings take effect with the next record that begins; record
    // length, interval, equivalent time, roll and trigger mode with the next start.
    void SetMode(const ModeFields &mode);
    void SetSignal(Input input, const SignalSource &source);

    void Start(uint64_t nowNs);
    void Stop(uint64_t nowNs);
    void Reset(); // stopped, nothing held, as after power-up
    // Brings the unit up to `nowNs` (ns on the caller's steady clock).
    void Advance(uint64_t nowNs);

    uint16_t Status() const;
    uint32_t WordsReady() const;
    uint16_t RawPhase() const;
    bool Sampling() const { return sampling_; }
    uint64_t RecordsCompleted() const { return recordsCompleted_; }
    // Takes n words from what the unit holds; positions beyond it read as 0xFFFFFFFF.
    void Read(uint32_t *dst, std::size_t n);
    // Sub-interval slots the unit's calibration can report.
    const std::vector<int> &ReachableSlots() const { return slots_; }

private:
    struct Record {
        std::shared_ptr<const AcqSetup> setup;
        bool first = false;           // the first record since the start
        bool begun = false;           // false while the unit waits for room
        bool followsComplete = false; // its first 16 words count as held at once
        uint64_t begin = 0, searchFrom = 0, deadline = 0, scanned = 0;
        bool determined = false, triggered = false, complete = false;
        uint64_t firstSample = 0; // sample clock position of word 0
        uint64_t readyAt = 0;     // words are readable once this many samples are taken
        long double gridT0 = 0;   // word w is grid sample gridFirst + w
        uint64_t gridFirst = 0;
        uint64_t noiseBase = 0;
        uint16_t phase = 0;
        uint64_t taken = 0; // words read
    };

    uint64_t SamplesAt(uint64_t nowNs) const;
    const std::shared_ptr<const AcqSetup> &CurrentSetup();
    void Begin(Record &r, uint64_t at);
    bool Determine(Record &r, uint64_t &budget);
    void Fix(Record &r, uint64_t triggerSample, bool triggered);
    void Complete(Record &r);
    uint64_t Readable(const Record &r) const;
    uint64_t RealReadable(const Record &r) const;
    uint64_t UnreadReal() const;
    void Generate(const Record &r, uint64_t offset, std::size_t n, uint32_t *dst);
    int PickSlot();

    UnitOptions options_;
    std::array<SignalSource, 3> sources_;
    ModeFields mode_;
    uint64_t capacity_;
    std::vector<int> slots_;

    std::shared_ptr<const AcqSetup> structural_; // set at the start
    std::shared_ptr<const AcqSetup> current_;
    bool dirty_ = true;

    bool started_ = false, sampling_ = false;
    uint64_t startNs_ = 0;
    uint64_t now_ = 0; // samples taken since the start
    long double epoch_ = 0;
    uint64_t serial_ = 0, noiseBase_ = 0, etRecords_ = 0;
    uint64_t rng_ = 0;
    std::deque<Record> records_;
    EdgeDetector detector_;
    uint64_t rollTaken_ = 0;

    bool firstDone_ = false, firstTriggered_ = false;
    uint16_t firstPhase_ = 0;
    uint64_t recordsCompleted_ = 0;
};

} // namespace vrt4700::sim
