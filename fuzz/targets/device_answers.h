// The device target's pieces that the seed maker shares: how an input scripts the stand-in unit's
// answers, and the fixed series of library calls each input runs.
#pragma once

#include "fake_unit.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace lumetrace::fuzz {

// One answer in an input: a head of kAnswerHead bytes, then `data length` bytes of data phase.
//   0      flags: bit 0 the status wrapper has another tag, bit 1 another signature
//   1      error status
//   2..5   unit words (LE)     6..7 unit status (LE)     8..9 phase (LE)
//   10..13 data length (LE); the data phase to the host is cut or padded (0xFF) to what was asked
// An input that is used up answers every further command with a head of zeros and no data.
inline constexpr std::size_t kAnswerHead = 14;

void AppendAnswer(std::string &out, const vrt4700::test::FakeReply &reply);

// Takes answers off an input, one per command, from whichever thread the stand-in unit runs on.
class AnswerScript {
public:
    AnswerScript(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    vrt4700::test::FakeReply Next();
    bool UsedUp() const;
    int Answered() const;

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    int answered_ = 0;
    mutable std::mutex lock_;
};

// The fixed series of library calls against a unit served at `interfacePath` that answers through
// `script`: open, the unit's pages and registers, the mode record, a short acquisition (which runs
// until `settled` says so, or for a bounded time), close. `settled` is asked from the calling thread.
void RunDeviceCalls(const std::string &interfacePath, vrt4700::test::FakeUnit::Script script,
                    const std::function<bool()> &settled);

// The driver interface directory the library looks in; made in the private folder when the
// environment names none.
std::string DeviceDirectory();

} // namespace lumetrace::fuzz
