// A scripted stand-in for one unit's driver interface, for tests that need exact
// control over what the unit answers (word counts, tags, silence). It serves one
// interface entry with a control socket and the two pipes, and answers each command
// with what the test's script returns.
#pragma once

#include "vrt4700_protocol.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrt4700::test {

struct FakeCommand {
    std::vector<uint8_t> block; // the command block, block-length bytes
    uint32_t tag = 0;
    uint32_t dataLength = 0;
    bool fromUnit = false;
    std::vector<uint8_t> dataIn; // the data phase sent to the unit
};

struct FakeReply {
    uint32_t unitWords = 0;
    uint16_t unitStatus = 0;
    uint8_t errorStatus = 0;
    uint16_t phase = 0;
    std::vector<uint8_t> data; // data phase to the host; padded with 0xFF to the asked length
    bool wrongTag = false;
    bool wrongSignature = false;
    bool silent = false; // read the command, never answer
};

class FakeUnit {
public:
    using Script = std::function<FakeReply(const FakeCommand &)>;

    FakeUnit(const std::string &interfacePath, Script script, uint32_t driverVersion = 0x00010203);
    ~FakeUnit();

    std::vector<FakeCommand> Commands() const;
    void ClearCommands();

private:
    void Serve();
    bool ServeCommand(int in, int out);

    std::string path_;
    Script script_;
    uint32_t driverVersion_;
    int listeners_[3] = {-1, -1, -1};
    int stop_ = -1;
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<FakeCommand> commands_;
};

} // namespace vrt4700::test
