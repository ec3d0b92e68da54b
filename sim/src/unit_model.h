// One simulated unit behind its pipes: it executes the framed commands, keeps the mode
// record, registers, EEPROM, D/A values and self-test results, applies injected faults,
// and runs the acquisition. The socket side (UnitServer) hands it parsed frames and sends
// what it answers. Thread-safe: the socket thread and the inspection calls share it.
#pragma once

#include "acquisition.h"
#include "mode_record.h"
#include "vrt4700_protocol.h"
#include "vrt4700sim.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vrt4700::sim {

// Error status bytes the unit answers with.
inline constexpr uint8_t kUnitErrInvalidField = 0x05;   // page, length, value or data phase wrong
inline constexpr uint8_t kUnitErrInvalidCommand = 0x20; // bad wrapper or unknown command code

// Data a host may send with one command that the unit keeps; the rest is read and dropped.
inline constexpr std::size_t kMaxDataOut = 64 * 1024;

struct CommandFrame {
    bool signatureOk = true;
    uint32_t tag = 0;
    uint32_t dataLength = 0;
    bool dataIn = false; // the data phase runs from the unit to the host
    uint8_t blockLength = 0;
    std::array<uint8_t, proto::kMaxBlockLength> block{};
    std::vector<uint8_t> dataOut; // the data phase from the host, when there is one
};

CommandFrame ParseCommandWrapper(const uint8_t *wrapper);

// Whether the host sends a data phase after this wrapper.
inline bool HasDataOut(const CommandFrame &f) {
    return f.signatureOk && !f.dataIn && f.dataLength > 0;
}

struct Reply {
    enum class Kind {
        Answer, // data phase (if any) and status wrapper
        Hold,   // never answered
        Drop,   // the unit lets go of both pipe connections
    };
    Kind kind = Kind::Answer;
    // The data phase from the unit, exactly the wrapper's data length: `data`, then `zeroBytes`
    // zero bytes. The zeros are sent in pieces rather than held, since a host's wrapper may ask
    // for a data phase of up to 4 GiB, which the unit answers with zeros when it refuses it.
    std::vector<uint8_t> data;
    uint64_t zeroBytes = 0;
    uint64_t streamWords = 0; // CMD_READ: sample words to send instead of `data`
    uint8_t errorStatus = 0;
    bool wrongTag = false;
    bool wrongSignature = false;
    bool late = false; // the answer stops after `lateFrom` bytes until it is let go
    uint64_t lateFrom = 0;
    std::optional<ModeFields> acceptedMode;
};

class UnitModel {
public:
    using Clock = std::function<uint64_t()>; // ns on a steady clock

    UnitModel(const UnitOptions &options, Clock clock);

    Reply Execute(const CommandFrame &frame);
    // The sample words of a CMD_READ, in pieces as the pipe takes them.
    void TakeWords(uint32_t *dst, std::size_t n);
    std::array<uint8_t, proto::kStatusWrapperSize> StatusWrapper(uint32_t tag, const Reply &reply);
    // The host let go of the pipes: the acquisition stops and the unit holds nothing.
    void ReleasedByHost();

    uint32_t DriverVersion() const { return options_.driverVersion; }

    void InjectFault(const FaultPlan &plan);
    void ClearFault();
    bool RefusingOpen() const;
    void SetSignal(Input input, const SignalSource &source);

    bool HasModeRecord() const;
    ModeFields LastModeRecord() const;
    UnitCounters Counters() const;
    uint16_t Eeprom(uint32_t address) const;
    uint32_t Register(uint32_t address) const;
    uint16_t DaValue(uint32_t channel) const;
    SelfTestArgs LastSelfTest() const;
    uint8_t LastStartArgument() const;
    bool Sampling() const;
    uint16_t UnitStatus() const;

private:
    FaultPlan TakeFault(uint8_t code); // the plan when this command is hit, else none
    void ExecuteNormally(const CommandFrame &frame, Reply &reply);
    void ModeSelect(const CommandFrame &frame, Reply &reply);
    std::array<uint8_t, proto::kVendorReadSize> VendorPage(uint8_t page, uint32_t address, bool &ok) const;
    std::array<uint8_t, proto::kInquirySize> Inquiry() const;
    std::array<uint32_t, 3> SelfTestStatus() const;

    const UnitOptions options_;
    Clock clock_;
    mutable std::mutex mu_;
    mutable Acquisition acq_;
    ModeFields mode_;
    bool hasMode_ = false;
    std::array<uint16_t, proto::kEepromWords> eeprom_{};
    std::map<uint32_t, uint32_t> registers_;
    std::array<uint16_t, 8> da_{};
    SelfTestArgs selfTest_;
    uint8_t startArgument_ = 0;
    mutable UnitCounters counters_;
    FaultPlan plan_;
    uint32_t skipLeft_ = 0;
};

} // namespace vrt4700::sim
