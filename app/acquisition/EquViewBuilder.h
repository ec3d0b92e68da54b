// The equivalent-time record (EquRecord), which gathers the phases of the 100 ps record, and its
// gap-filled view, kept up to date record by record.
#pragma once

#include <cstdint>
#include <memory>

#include "acquisition/GapFilling.h"
#include "acquisition/RecordBuffers.h"
#include "acquisition/RecordProcessing.h"

namespace lumetrace::acquisition {

// Owns EquRecord: nothing but Merge and Clear writes it.
//
// Building the view anew for every triggered record (BuildEquViewRecord) costs a pass over the
// whole record, while a record writes only one word in 100 of EquRecord. The gap filling of a gap
// depends on its two end words and its length only, so only the gaps that end at or contain a
// word the record changed (with the stretches before the first and after the last filled word)
// differ from the previous result. The builder keeps the gap-filled record in a buffer of its own
// and refills just those stretches from EquRecord. The view record is written whole in the same
// walk over the record: the refilled stretches as they are filled, the words between them copied,
// so whatever else wrote it in between (clearing, averaging, roll, a real-time record, the ground
// substitution) does not matter. While every record merged was whole, EquRecord's filled words are
// whole phase columns and the stretches follow from the columns beside the record's phase;
// otherwise the builder keeps one bit per position to find them. After a Clear it starts from
// nothing; when the record length changes it reads the whole record again. The result is always,
// word for word, BuildEquViewRecord over EquRecord followed by ApplyGround.
class EquViewBuilder {
public:
    // With the widest vectors the processor has, or narrower ones when asked for.
    explicit EquViewBuilder(VectorWidth width = WidestVectors());
    ~EquViewBuilder();
    EquViewBuilder(const EquViewBuilder &) = delete;
    EquViewBuilder &operator=(const EquViewBuilder &) = delete;

    // Every word of EquRecord empty, as at a restart of sampling: the next Merge starts from nothing.
    void Clear();

    // MergeEquRecord(raw -> EquRecord) with the same arguments; then brings the gap-filled record
    // of positions 0 .. recordLength - 1 up to date and writes it to view[0 .. recordLength - 1]
    // with the ground substitution.
    void Merge(const std::uint32_t *raw, int trigPosition, int recordLength, int phase, std::uint32_t *view,
               const GroundCodes &ground);

    // EquRecord, all kRecordBufferWords words.
    ConstRecordWords Record() const;
    // The gap-filled record of the last Merge, positions 0 .. RecordLength() - 1.
    const std::uint32_t *Filled() const;
    int RecordLength() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace lumetrace::acquisition
