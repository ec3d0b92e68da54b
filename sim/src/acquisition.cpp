/*
 * Works out what the unit would have sampled by the time a caller passes in. BuildSetup turns mode
 * fields and signals into a snapshot, and each record keeps the one it began with. Advance
 * converts time to a sample count and drives the last record of the queue through Determine, Fix
 * and Complete, which appends the next one; Read takes words from the front and has them generated
 * then. Roll mode keeps no records, only a count of words taken. Start builds the setup that the
 * other steps rely on, and Read sees time only as far as the last Advance.
 */
#include "acquisition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrt4700::sim {
namespace {

// Sizes the three stack arrays in Words, 48 KB together: two of 8 KB for codes and one of 32 KB
// for scratch.
constexpr std::size_t kBatch = 4096;
// Trigger samples one command may look at; a search that needs more goes on at the
// next command.
constexpr uint64_t kScanBudget = 4u << 20;
// Words of a record the unit has sampled before the record that follows completes.
constexpr uint64_t kLeadWords = 16;
// Longest records the unit keeps unread before it holds back new ones.
constexpr uint64_t kRecordsHeld = 4;

} // namespace

void AcqSetup::Words(long double t0Ns, uint64_t first, uint64_t noiseBase, std::size_t n,
                     uint32_t *out) const {
    uint16_t c1[kBatch], c2[kBatch];
    double scratch[kBatch];
    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(kBatch, n - done);
        channels[0].Codes(t0Ns, intervalNs, first + done, noiseBase, m, c1, scratch);
        channels[1].Codes(t0Ns, intervalNs, first + done, noiseBase, m, c2, scratch);
        uint32_t *o = out + done;
        // CH1 code 512 and CH2 code 3 give 0x00030200.
        for (std::size_t i = 0; i < m; ++i)
            o[i] = uint32_t(c1[i]) | (uint32_t(c2[i]) << 16);
        done += m;
    }
}

std::shared_ptr<const AcqSetup> BuildSetup(const ModeFields &mode, const std::array<SignalSource, 3> &sources,
                                           const UnitOptions &options) {
    auto s = std::make_shared<AcqSetup>();
    s->mode = mode;
    // An interval of 0 becomes 10, so that SamplesAt and the timeout in Begin never divide by
    // zero.
    s->intervalNs = mode[VRT4700_MODE_SAMPLE_INTERVAL] > 0 ? mode[VRT4700_MODE_SAMPLE_INTERVAL] : 10;
    s->recordLength = RecordLengthOf(mode[VRT4700_MODE_MEM_SIZE]);
    s->roll = mode[VRT4700_MODE_ROLL] == 1 || mode[VRT4700_MODE_TRIG_MODE] == 2;
    // Roll wins over equivalent time when the mode asks for both.
    s->equivalent = mode[VRT4700_MODE_EQUIVALENT] == 1 && !s->roll;
    s->normal = mode[VRT4700_MODE_TRIG_MODE] == 1;
    // Capped so that, without delay, the trigger sample still falls inside the record, at the last
    // word at the latest.
    s->pretrigger = std::min(mode[VRT4700_MODE_TRIG_POSITION], s->recordLength - 1);
    s->delay = mode[VRT4700_MODE_TRIG_DELAY];
    const double added = options.noise ? options.noiseMv : 0.0;
    for (int c = 0; c < 2; ++c)
        s->channels[c] = InputPath(sources[c], ChannelFrontEnd(mode, c), added, NoiseKey(options.seed, c));
    s->trigger = BuildTriggerPath(mode, sources, added, options.seed, false);
    s->clean = BuildTriggerPath(mode, sources, added, options.seed, true);
    // Needs the trigger path built above, whose noise level goes into the condition; the clean
    // path carries none, hence the 0 below.
    s->condition = BuildTriggerCondition(mode, s->trigger.NoiseSigma());
    s->cleanCondition = BuildTriggerCondition(mode, 0);
    return s;
}

int SlotForRawPhase(uint16_t raw, int16_t equOffset, uint32_t equScale) {
    // The subtraction wraps at 16 bits before it is read as signed. With offset 300 and scale 50,
    // raw 10300 gives 10000 and slot 50; raw 200 gives -100, which counts as 0.
    const int16_t diff = static_cast<int16_t>(static_cast<uint16_t>(raw - static_cast<uint16_t>(equOffset)));
    const int64_t d = diff < 0 ? 0 : diff;
    return static_cast<int>(d * static_cast<int64_t>(equScale) / 10000);
}

uint16_t RawPhaseForSlot(int slot, int16_t equOffset, uint32_t equScale) {
    // The middle of the raw values that read back as this slot.
    int64_t x = 0;
    if (equScale > 0) {
        // Both bounds round up, so lo to hi are exactly the differences that divide back to this
        // slot. Slot 50 at scale 50 gives 10000 to 10199, x = 10100 and, with offset 300, raw
        // 10400.
        const int64_t lo = (int64_t(slot) * 10000 + equScale - 1) / equScale;
        const int64_t hi = (int64_t(slot + 1) * 10000 + equScale - 1) / equScale - 1;
        x = lo + (hi - lo + 1) / 2;
        // Differences above 32767 would read back as negative, so the middle is taken of the part
        // below that. If lo itself is above it, no value fits; the constructor's round trip then
        // leaves the slot out.
        if (x > 32767)
            x = lo + (std::min<int64_t>(hi, 32767) - lo + 1) / 2;
    }
    return static_cast<uint16_t>(static_cast<uint16_t>(equOffset) + static_cast<uint16_t>(x));
}

Acquisition::Acquisition(const UnitOptions &options)
    : options_(options), sources_{options.ch1, options.ch2, options.ext}, mode_(DefaultModeFields()) {
    // 4,000,000 words for memory type 1, otherwise 400,000.
    capacity_ = kRecordsHeld * (options.memoryType == 1 ? 1000000u : 100000u);
    // With a 16-bit signed phase difference a large scale cannot express every slot.
    for (int s = 0; s < 100; ++s)
        if (SlotForRawPhase(RawPhaseForSlot(s, options.equOffset, options.equScale), options.equOffset,
                            options.equScale) == s)
            slots_.push_back(s);
    if (slots_.empty())
        slots_.push_back(0);
    rng_ = MixBits(options.seed ^ 0xE7037ED1A0B428DBull);
}

// Only marks the setup as stale; CurrentSetup rebuilds it when next asked, so several changes in a
// row cost one build. Records already begun keep their own setup.
void Acquisition::SetMode(const ModeFields &mode) {
    mode_ = mode;
    dirty_ = true;
}

void Acquisition::SetSignal(Input input, const SignalSource &source) {
    sources_[static_cast<int>(input)] = source;
    dirty_ = true;
}

// Counts whole intervals only: 999 ns after the start at 200 ns gives 4 samples.
uint64_t Acquisition::SamplesAt(uint64_t nowNs) const {
    const uint64_t interval = static_cast<uint64_t>(structural_->intervalNs);
    return nowNs > startNs_ ? (nowNs - startNs_) / interval : 0;
}

const std::shared_ptr<const AcqSetup> &Acquisition::CurrentSetup() {
    if (dirty_) {
        // The fields fixed at the start are copied back from the running setup, because record
        // lengths and sample times are computed from structural_ and must not shift during a run.
        ModeFields m = mode_;
        for (int f : {VRT4700_MODE_MEM_SIZE, VRT4700_MODE_SAMPLE_INTERVAL, VRT4700_MODE_EQUIVALENT,
                      VRT4700_MODE_ROLL, VRT4700_MODE_TRIG_MODE})
            m[f] = structural_->mode[f];
        current_ = BuildSetup(m, sources_, options_);
        dirty_ = false;
    }
    return current_;
}

void Acquisition::Start(uint64_t nowNs) {
    structural_ = BuildSetup(mode_, sources_, options_);
    current_ = structural_;
    dirty_ = false;
    started_ = sampling_ = true;
    startNs_ = nowNs;
    now_ = 0;
    // The signal runs on regardless of the unit: sample 0 sees it at the start's time.
    epoch_ = static_cast<long double>(nowNs);
    ++serial_;
    // Gives each start its own range of 2^40 noise positions, so a restart does not repeat the
    // noise of the run before.
    noiseBase_ = serial_ << 40;
    etRecords_ = 0;
    records_.clear();
    rollTaken_ = 0;
    firstDone_ = firstTriggered_ = false;
    firstPhase_ = 0;
    if (!structural_->roll) {
        Record r;
        r.first = true;
        Begin(r, 0);
        records_.push_back(std::move(r));
    }
}

void Acquisition::Stop(uint64_t nowNs) {
    // Samples up to the stop still count. After it now_ stands still, but started_ stays set, so
    // held words remain readable and later Advance calls can finish a search.
    Advance(nowNs);
    sampling_ = false;
}

void Acquisition::Reset() {
    started_ = sampling_ = false;
    records_.clear();
    rollTaken_ = 0;
    now_ = 0;
    firstDone_ = firstTriggered_ = false;
    firstPhase_ = 0;
}

void Acquisition::Begin(Record &r, uint64_t at) {
    r.setup = CurrentSetup();
    const AcqSetup &s = *r.setup;
    r.begun = true;
    r.begin = at;
    // Searching only once the pre-trigger part is filled keeps firstSample at or after `at`, so
    // records do not overlap. With pretrigger 5000 and delay 0 the search starts at at + 5000; a
    // delay of at least the pretrigger starts it at once.
    r.searchFrom = at + (s.pretrigger > s.delay ? s.pretrigger - s.delay : 0);
    r.scanned = r.searchFrom;
    if (s.normal) {
        r.deadline = std::numeric_limits<uint64_t>::max();
    } else {
        // 100 ms at 200 ns is 500,000 samples; the wait is never shorter than one record length.
        const double timeout = options_.autoTimeoutMs * 1e6 / s.intervalNs;
        r.deadline = r.searchFrom + std::max<uint64_t>(static_cast<uint64_t>(timeout), s.recordLength);
    }
    // One detector serves all records, which works because only the last one in the queue can
    // still be searching.
    detector_ = EdgeDetector(s.equivalent ? s.cleanCondition : s.condition, s.intervalNs);
}

void Acquisition::Fix(Record &r, uint64_t k, bool triggered) {
    const AcqSetup &s = *r.setup;
    r.determined = true;
    r.triggered = triggered;
    // A trigger at sample 7000 with pretrigger 5000 and no delay puts word 0 at sample 2000, so
    // word 5000 is the trigger sample.
    r.firstSample = k + s.delay - s.pretrigger;
    r.readyAt = k + 1;
    if (triggered && s.equivalent) {
        // The sampling clock runs free of the signal: the trigger falls at a random
        // sub-interval slot, and the samples sit where the host's merge will put them.
        const long double T = s.intervalNs;
        const long double tAt = epoch_ + static_cast<long double>(k) * T;
        const long double tc = LocateCrossing(s.clean, s.cleanCondition, tAt - T, tAt);
        const int slot = PickSlot();
        const long double p = s.pretrigger;
        const long double start = p - static_cast<long double>(s.pretrigger / 100);
        // Word p lands (slot - p mod 100) hundredths of an interval from the delayed crossing.
        // With p = 5000, slot 30 and T = 200 ns, that is 60 ns after it.
        r.gridT0 = tc + s.delay * T + (-start * 100 + slot - p) * T / 100;
        r.gridFirst = 0;
        // Equivalent-time records draw noise from the upper half of the start's range, 2^21
        // positions apart, which is more than the longest record of 1,000,000 samples.
        r.noiseBase = noiseBase_ + (uint64_t(1) << 39) + (etRecords_++ << 21);
        r.phase = RawPhaseForSlot(slot, options_.equOffset, options_.equScale);
    } else {
        // Same time origin and noise base as the trigger scan, so the words read later match the
        // signal that was searched. Untriggered equivalent-time records also come here and keep
        // phase 0.
        r.gridT0 = epoch_;
        r.gridFirst = r.firstSample;
        r.noiseBase = noiseBase_;
    }
    if (r.first)
        firstPhase_ = r.phase;
}

// Returns true once the record's position is fixed. When the budget runs out first, `scanned` and
// the detector hold the place for the next call.
bool Acquisition::Determine(Record &r, uint64_t &budget) {
    if (now_ <= r.searchFrom)
        return false;
    const AcqSetup &s = *r.setup;
    const uint64_t to = std::min(now_, r.deadline);
    if (r.scanned < to) {
        const ScanResult res = ScanForTrigger(s.equivalent ? s.clean : s.trigger, detector_, epoch_,
                                              s.intervalNs, noiseBase_, r.scanned, to, budget);
        r.scanned = res.next;
        if (res.found) {
            Fix(r, res.sample, true);
            return true;
        }
    }
    // Reached only in auto mode, as the deadline in normal mode is the largest 64-bit value.
    if (r.scanned >= r.deadline) {
        Fix(r, r.deadline, false);
        return true;
    }
    return false;
}

void Acquisition::Complete(Record &r) {
    r.complete = true;
    ++recordsCompleted_;
    if (r.first) {
        firstDone_ = true;
        firstTriggered_ = r.triggered;
    }
    const uint64_t end = r.firstSample + structural_->recordLength;
    Record next;
    next.followsComplete = true;
    next.begin = end;
    // Without room the next record is queued but not begun; Advance stops at it until Read has
    // made room.
    const bool room = UnreadReal() <= capacity_;
    if (room)
        Begin(next, end);
    records_.push_back(std::move(next));
}

void Acquisition::Advance(uint64_t nowNs) {
    if (!started_)
        return;
    if (sampling_)
        now_ = std::max(now_, SamplesAt(nowNs));
    if (structural_->roll) {
        if (now_ - rollTaken_ > capacity_)
            rollTaken_ = now_ - capacity_; // the oldest words are overwritten
        return;
    }
    // One budget covers all records handled in this call. The loop ends at the first record that
    // waits for room, for its trigger or for its remaining samples.
    uint64_t budget = kScanBudget;
    while (!records_.empty()) {
        Record &r = records_.back();
        if (!r.begun)
            break;
        if (!r.determined && !Determine(r, budget))
            break;
        if (now_ < r.firstSample + structural_->recordLength)
            break;
        Complete(r);
    }
}

// At the trigger the whole pre-trigger part becomes readable at once: with word 0 at sample 2000
// and the trigger at 7000, nothing is readable at now_ = 7000 and 5001 words are at 7001.
uint64_t Acquisition::RealReadable(const Record &r) const {
    if (!r.determined || now_ < r.readyAt || now_ <= r.firstSample)
        return 0;
    return std::min<uint64_t>(now_ - r.firstSample, structural_->recordLength);
}

uint64_t Acquisition::Readable(const Record &r) const {
    const uint64_t real = RealReadable(r);
    return r.followsComplete ? std::max(real, kLeadWords) : real;
}

uint64_t Acquisition::UnreadReal() const {
    uint64_t sum = 0;
    for (const Record &r : records_) {
        const uint64_t real = RealReadable(r);
        // `taken` can be ahead of `real`, since the lead words may be read before they are
        // sampled; without this test the unsigned difference would wrap.
        if (real > r.taken)
            sum += real - r.taken;
    }
    return sum;
}

// Lead words count here, unlike in UnreadReal: one unread record of 10,000 words, with the next
// just begun, reports 10,016.
uint32_t Acquisition::WordsReady() const {
    if (!started_)
        return 0;
    uint64_t sum = 0;
    if (structural_->roll) {
        sum = now_ - rollTaken_;
    } else {
        for (const Record &r : records_) {
            const uint64_t readable = Readable(r);
            if (readable > r.taken)
                sum += readable - r.taken;
        }
    }
    return static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFFu));
}

uint16_t Acquisition::Status() const {
    if (!started_)
        return 0;
    if (structural_->roll)
        return 6;
    // Once the first record is complete the status stays at 7 or 11 until the next start or reset,
    // whatever later records do. Until then that record is still at the front of the queue, so
    // front() below is valid.
    if (firstDone_)
        return firstTriggered_ ? 7 : 11;
    const Record &r = records_.front();
    if (!r.determined)
        return now_ < r.searchFrom ? 1 : 2;
    return r.triggered ? 6 : 10;
}

uint16_t Acquisition::RawPhase() const {
    return started_ ? firstPhase_ : 0;
}

void Acquisition::Generate(const Record &r, uint64_t offset, std::size_t n, uint32_t *dst) {
    if (r.determined) {
        r.setup->Words(r.gridT0, r.gridFirst + offset, r.noiseBase, n, dst);
        return;
    }
    // Only a host that reads into the last 16 words gets here: the record's trigger is
    // not known yet, so these words show the samples from where it began.
    const AcqSetup &s = r.setup ? *r.setup : *CurrentSetup();
    s.Words(epoch_, (r.begun ? r.begin : now_) + offset, noiseBase_, n, dst);
}

void Acquisition::Read(uint32_t *dst, std::size_t n) {
    std::size_t done = 0;
    if (started_ && structural_->roll) {
        // Each roll read uses the current setup, so a changed signal or front end shows from the
        // next word read.
        const uint64_t m = std::min<uint64_t>(now_ - rollTaken_, n);
        if (m > 0)
            CurrentSetup()->Words(epoch_, rollTaken_, noiseBase_, m, dst);
        rollTaken_ += m;
        done = m;
    } else if (started_) {
        const uint64_t length = structural_->recordLength;
        while (done < n && !records_.empty()) {
            Record &r = records_.front();
            const uint64_t readable = Readable(r);
            if (readable > r.taken) {
                const uint64_t m = std::min<uint64_t>(readable - r.taken, n - done);
                Generate(r, r.taken, m, dst + done);
                r.taken += m;
                done += m;
            }
            // Only a complete record that has been read to its end is dropped; an incomplete one
            // is the last in the queue, so the loop ends there.
            if (r.complete && r.taken >= length) {
                records_.pop_front();
                continue;
            }
            break;
        }
        // The record that waited for room begins at the present sample, not where the previous one
        // ended; the samples in between belong to no record.
        if (sampling_ && !records_.empty() && !records_.back().begun && UnreadReal() <= capacity_)
            Begin(records_.back(), now_);
    }
    std::fill(dst + done, dst + n, 0xFFFFFFFFu);
}

// The sequence depends only on the seed and the number of picks, and it carries on across starts.
// The modulo needs slots_ to be non-empty, which the constructor ensures.
int Acquisition::PickSlot() {
    rng_ = MixBits(rng_ + 0x9E3779B97F4A7C15ull);
    return slots_[(rng_ >> 11) % slots_.size()];
}

} // namespace vrt4700::sim
