// The simulated unit's reading of what a host writes to its command pipe: the bytes go through the
// unit's wrapper parser and its model as the unit's server hands them over (a wrapper, then the
// data phase it announces, of which the unit keeps at most kMaxDataOut bytes), and every answer is
// taken off the unit as the server sends it: the data phase, the streamed sample words, the
// status wrapper.
#include "fuzz_entries.h"

#include "unit_model.h"
#include "vrt4700_protocol.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace lumetrace::fuzz {

int FuzzSimFrames(const std::uint8_t *data, std::size_t size) {
    using namespace vrt4700::proto;
    namespace sim = vrt4700::sim;
    // A clock that moves 1 ms each time the unit looks at it: the same input runs the same way.
    std::uint64_t now = 0;
    sim::UnitModel unit(sim::UnitOptions{}, [&now] { return now += 1000000; });
    std::vector<std::uint32_t> words(16384);
    std::size_t pos = 0;
    while (size - pos >= kCommandWrapperSize) {
        sim::CommandFrame frame = sim::ParseCommandWrapper(data + pos);
        pos += kCommandWrapperSize;
        if (sim::HasDataOut(frame)) {
            if (frame.dataLength > size - pos)
                break; // the unit waits for the rest of the data phase
            const std::size_t keep = std::min<std::size_t>(frame.dataLength, sim::kMaxDataOut);
            frame.dataOut.assign(data + pos, data + pos + keep);
            pos += frame.dataLength;
        }
        sim::Reply reply = unit.Execute(frame);
        if (reply.kind == sim::Reply::Kind::Hold)
            continue;
        if (reply.kind == sim::Reply::Kind::Drop) {
            unit.ReleasedByHost();
            continue;
        }
        // The host reads exactly the data phase its wrapper asked for: an answer of any other
        // length leaves the host and the unit out of step.
        const std::uint64_t sent = reply.data.size() + reply.zeroBytes + reply.streamWords * 4;
        const std::uint64_t asked = frame.signatureOk && frame.dataIn ? frame.dataLength : 0;
        if (sent != asked)
            std::abort();
        for (std::uint64_t left = reply.streamWords; left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, words.size()));
            unit.TakeWords(words.data(), n);
            left -= n;
        }
        const std::array<std::uint8_t, kStatusWrapperSize> status = unit.StatusWrapper(frame.tag, reply);
        if (GetLe32(status.data() + kSwTag) != frame.tag)
            std::abort();
    }
    return 0;
}

} // namespace lumetrace::fuzz
