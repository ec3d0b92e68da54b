// The sample records of the main program, owned by run control for the whole run of the window and
// handed by reference to whoever reads or writes them.
//
// Four buffers of 1,000,001 words (one more than the longest record): RawRecord receives what the
// unit delivered, EquRecord (held by the equivalent-time builder, Equ()) gathers the phases of the
// 100 ps record, ViewRecord is the record every reader uses (positions 0 .. RecordLength - 1), and
// RollScratch is spare room for the roll shift. All four start out as empty words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "acquisition/EquViewBuilder.h"
#include "acquisition/RecordBuffers.h"

namespace lumetrace::acquisition {

class RecordStore {
public:
    RecordStore() = default;
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    std::uint32_t *Raw() { return raw_.Data(); }
    const std::uint32_t *Raw() const { return raw_.Data(); }
    // Every mutable access to ViewRecord counts as a change of its words (see ViewGeneration), so
    // a writer takes it at the time it writes; readers use the const accessors.
    std::uint32_t *View() {
        ++viewGeneration_;
        return view_.Data();
    }
    const std::uint32_t *View() const { return view_.Data(); }
    std::uint32_t *Scratch() { return scratch_.Data(); }
    const std::uint32_t *Scratch() const { return scratch_.Data(); }

    RecordWords RawWords() { return raw_.Words(); }
    ConstRecordWords RawWords() const { return raw_.Words(); }
    RecordWords ViewWords() {
        ++viewGeneration_;
        return view_.Words();
    }
    ConstRecordWords ViewWords() const { return view_.Words(); }
    // Changes with every mutable access to ViewRecord (never 0): equal numbers mean its words have
    // not been handed out for writing in between, so the display may keep what it worked out
    // from them.
    std::uint64_t ViewGeneration() const { return viewGeneration_; }
    RecordWords ScratchWords() { return scratch_.Words(); }
    ConstRecordWords ScratchWords() const { return scratch_.Words(); }

    // Held by whoever writes the view record while the spectrum worker may copy it (the roll
    // display) and by the worker's copy, so that a copy never sees a half-written record.
    std::mutex &ViewLock() const { return viewLock_; }

    // EquRecord and the view built from it.
    EquViewBuilder &Equ() { return equ_; }
    const EquViewBuilder &Equ() const { return equ_; }

    // A read into RawRecord delivered its first count words (0 when it failed). RawRecord then reads
    // as all empty words but those, as if it had been cleared before the read; only the positions
    // that may still hold words of an earlier read are cleared again. Whoever writes RawRecord
    // besides a read keeps to the words the read delivered.
    void RawDelivered(std::size_t count);

private:
    RecordBuffer raw_;
    RecordBuffer view_;
    RecordBuffer scratch_;
    EquViewBuilder equ_;
    mutable std::mutex viewLock_;
    std::size_t rawEmptyFrom_ = 0; // RawRecord positions from this one on are known to be empty
    std::uint64_t viewGeneration_ = 1;
};

} // namespace lumetrace::acquisition
