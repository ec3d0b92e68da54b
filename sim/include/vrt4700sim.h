// The simulated VR-T4700 unit and its driver.
//
// SimulatedUnits serves the driver interface directory: one interface entry per
// simulated unit, each with its control socket and its two pipes, and answers every
// frame, command and page of the unit protocol as a unit would. It runs its own
// threads from construction to destruction and removes its entries when destroyed.
// The program vrt4700-sim wraps it for the command line; tests use it in-process.
#pragma once

#include "vrt4700.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vrt4700::sim {

enum class Waveform { Sine, Square, Triangle, Pulse, Noise, Dc };

// One input signal, as it arrives at the unit's input connector.
struct SignalSource {
    Waveform shape = Waveform::Sine;
    double frequencyHz = 1000.0;
    double amplitudeMv = 100.0; // peak amplitude (Noise: standard deviation)
    double offsetMv = 0.0;
    double pulseWidthNs = 100000.0; // high time of each period (Pulse)
};

enum class Input { Ch1 = 0, Ch2 = 1, Ext = 2 };

struct UnitOptions {
    SignalSource ch1{Waveform::Sine, 1000.0, 100.0, 0.0, 100000.0};
    SignalSource ch2{Waveform::Square, 1000.0, 60.0, 0.0, 100000.0};
    SignalSource ext{Waveform::Square, 1000.0, 1000.0, 0.0, 100000.0};
    bool noise = true;                   // small added noise on CH1 and CH2
    double noiseMv = 0.8;                // standard deviation of that noise at the input
    uint64_t seed = 1;                   // makes noise repeatable
    uint8_t memoryType = 1;              // 0: records up to 100,000 samples; 1: up to 1,000,000
    uint32_t driverVersion = 0x00010100; // reads 1.10
    uint8_t firmwareVersion = 110;
    uint8_t fpgaVersion = 105;
    int16_t equOffset = 300;      // equivalent-time calibration sent in the inquiry
    uint32_t equScale = 50;       // (raw - offset) x scale / 10000 reaches every slot 0..99
    uint32_t autoTimeoutMs = 100; // auto trigger mode: untriggered record after this wait
};

enum class Fault {
    None,
    NoReply,        // the command is read but never answered (the transfer stays pending)
    WrongTag,       // the status wrapper carries another tag
    WrongSignature, // the status wrapper carries another signature
    ErrorStatus,    // the status wrapper carries a nonzero error status
    DropConnection, // both pipe connections are closed instead of an answer
    RefuseOpen,     // the interface refuses every new connection to its sockets
    LateReply,      // the command takes effect, but its answer stops after `lateFromByte`
                    // bytes until SendLateReply; the unit takes no other command meanwhile
};

// A fault is applied to the first command whose code matches (any code when
// anyCommand is set), after `skip` matching commands have been answered normally.
// It stays in force until cleared when `once` is false.
struct FaultPlan {
    Fault fault = Fault::None;
    bool anyCommand = true;
    uint8_t command = 0;
    uint32_t skip = 0;
    bool once = true;
    uint8_t errorStatus = 3;
    uint32_t lateFromByte = 0; // LateReply: bytes of the answer (data stage, then status) sent at once
    bool whileStopped = false; // only commands that arrive while the unit is not sampling count
};

struct UnitCounters {
    uint64_t commands = 0; // command wrappers received
    uint64_t statusCommands = 0;
    uint64_t readCommands = 0;
    uint64_t modeSelects = 0;
    uint64_t starts = 0;
    uint64_t stops = 0;
    uint64_t wordsSent = 0; // sample words sent by CMD_READ
    uint64_t records = 0;   // records completed since the first start
};

struct SelfTestArgs {
    uint8_t v1 = 0, v2 = 0;
    uint16_t v3 = 0;
    uint32_t v4 = 0;
    uint8_t v5 = 0;
    uint64_t count = 0;
};

// Whether a unit with this memory type (as in UnitOptions) accepts a mode record; the unit
// answers a mode select with any other record with an error status and keeps its mode.
bool ModeRecordAccepted(const std::array<uint32_t, VRT4700_MODE_FIELDS> &mode, uint8_t memoryType);

class SimulatedUnits {
public:
    // Creates `dir` (mode 0700) when missing and one entry "unitNN" per unit.
    SimulatedUnits(std::string dir, int units, UnitOptions options = {});
    ~SimulatedUnits();
    SimulatedUnits(const SimulatedUnits &) = delete;
    SimulatedUnits &operator=(const SimulatedUnits &) = delete;

    bool Ok() const;                  // false when the entries could not be created
    const std::string &Error() const; // why not
    int Units() const;
    std::string InterfacePath(int unit) const;

    void InjectFault(int unit, const FaultPlan &plan);
    void ClearFault(int unit); // a command already held by NoReply or LateReply stays so
    // Sends the rest of the answer that LateReply holds back (of the next one it holds
    // back, when it holds none yet).
    void SendLateReply(int unit);
    bool ReplyHeldBack(int unit) const; // LateReply stopped an answer, which waits for SendLateReply
    void SetSignal(int unit, Input input, const SignalSource &source);

    // What the unit received and holds.
    bool HasModeRecord(int unit) const;
    std::array<uint32_t, VRT4700_MODE_FIELDS> LastModeRecord(int unit) const;
    UnitCounters Counters(int unit) const;
    uint16_t Eeprom(int unit, uint32_t address) const;
    uint32_t Register(int unit, uint32_t address) const;
    uint16_t DaValue(int unit, uint32_t channel) const;
    SelfTestArgs LastSelfTest(int unit) const;
    bool PipesHeld(int unit) const; // a host holds both pipes
    bool Sampling(int unit) const;
    uint8_t LastStartArgument(int unit) const; // byte 3 of the last start command
    uint16_t UnitStatus(int unit) const;       // the status word a CMD_STATUS would report now

    // Called on a unit's thread for every mode record the unit accepts.
    using ModeListener = std::function<void(int unit, const std::array<uint32_t, VRT4700_MODE_FIELDS> &mode)>;
    void SetModeListener(ModeListener listener);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vrt4700::sim
