/*
 * Creates a directory, starts one UnitServer per unit inside it and passes calls on to the server
 * or its model, picked by unit number. A failed start leaves an error text and no units, so
 * callers check Ok() before relying on a unit. For an unknown unit number, commands change nothing
 * and queries return an empty, false or zero value. The servers share one time origin and one mode
 * callback, which reads a listener guarded by a mutex.
 */
#include "mode_record.h"
#include "unit_server.h"
#include "vrt4700sim.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vrt4700::sim {

struct SimulatedUnits::Impl {
    std::string dir;
    bool createdDir = false;
    bool ok = false;
    std::string error;
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<UnitServer>> units;
    std::mutex listenerMu;
    ModeListener listener;

    // Null for a negative number or one past the end. After a failed construction the list is
    // empty, so no number finds a unit.
    UnitServer *Unit(int unit) const {
        return unit >= 0 && unit < static_cast<int>(units.size()) ? units[unit].get() : nullptr;
    }
};

SimulatedUnits::SimulatedUnits(std::string dir, int units, UnitOptions options)
    : impl_(std::make_unique<Impl>()) {
    Impl &m = *impl_;
    m.dir = std::move(dir);
    if (units < 1 || units > 100) {
        m.error = "the number of units must be 1..100";
        return;
    }
    // Only a directory made here is marked for removal later; one that already existed is used but
    // left in place. EEXIST alone is not enough, because the path may name a plain file.
    if (::mkdir(m.dir.c_str(), 0700) == 0) {
        m.createdDir = true;
    } else {
        struct stat st {};
        if (errno != EEXIST || ::stat(m.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            m.error = m.dir + ": " + std::strerror(errno);
            return;
        }
    }
    // Copied by value so the clock does not depend on this object. All units count nanoseconds
    // from the same moment, which makes their times comparable.
    const auto epoch = m.epoch;
    auto clock = [epoch] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - epoch)
                .count());
    };
    // The listener runs with listenerMu held, so calls for different units never overlap. For the
    // same reason a listener must not call SetModeListener, which takes that lock again.
    auto onMode = [&m](int unit, const ModeFields &mode) {
        std::lock_guard lock(m.listenerMu);
        if (m.listener)
            m.listener(unit, mode);
    };
    for (int i = 0; i < units; ++i) {
        // With at most 100 units the number stays at two digits: unit 7 gives "/unit07", seven
        // characters and a terminator.
        char name[16];
        std::snprintf(name, sizeof(name), "/unit%02d", i);
        m.units.push_back(std::make_unique<UnitServer>(i, m.dir + name, options, clock, onMode));
        // One failure undoes the whole set. The servers go first so that their entries are gone
        // before rmdir, which removes only an empty directory, and clearing createdDir keeps the
        // destructor from trying again.
        if (!m.units.back()->Start(m.error)) {
            m.units.clear();
            if (m.createdDir)
                ::rmdir(m.dir.c_str());
            m.createdDir = false;
            return;
        }
    }
    m.ok = true;
}

SimulatedUnits::~SimulatedUnits() {
    // Has to happen here and not in member destruction: the mutex and listener are declared after
    // units and would be destroyed before the servers whose callback uses them.
    impl_->units.clear(); // each stops its thread and removes its entry
    if (impl_->createdDir)
        ::rmdir(impl_->dir.c_str()); // only when nothing else was put there
}

bool SimulatedUnits::Ok() const {
    return impl_->ok;
}
const std::string &SimulatedUnits::Error() const {
    return impl_->error;
}
int SimulatedUnits::Units() const {
    return static_cast<int>(impl_->units.size());
}

std::string SimulatedUnits::InterfacePath(int unit) const {
    const UnitServer *u = impl_->Unit(unit);
    return u ? u->Path() : std::string();
}

void SimulatedUnits::InjectFault(int unit, const FaultPlan &plan) {
    if (UnitServer *u = impl_->Unit(unit)) {
        u->Model().InjectFault(plan);
        u->ApplyFaultPlan();
    }
}

void SimulatedUnits::ClearFault(int unit) {
    if (UnitServer *u = impl_->Unit(unit)) {
        u->Model().ClearFault();
        u->ApplyFaultPlan();
    }
}

void SimulatedUnits::SendLateReply(int unit) {
    if (UnitServer *u = impl_->Unit(unit))
        u->SendLateReply();
}

bool SimulatedUnits::ReplyHeldBack(int unit) const {
    const UnitServer *u = impl_->Unit(unit);
    return u && u->ReplyHeldBack();
}

void SimulatedUnits::SetSignal(int unit, Input input, const SignalSource &source) {
    if (UnitServer *u = impl_->Unit(unit))
        u->Model().SetSignal(input, source);
}

// The same check the model makes on a mode page, so a caller can learn the verdict without sending
// the record.
bool ModeRecordAccepted(const std::array<uint32_t, VRT4700_MODE_FIELDS> &mode, uint8_t memoryType) {
    return ModeFieldsValid(mode, memoryType);
}

bool SimulatedUnits::HasModeRecord(int unit) const {
    UnitServer *u = impl_->Unit(unit);
    return u && u->Model().HasModeRecord();
}

// Before a record has been accepted this gives the model's default fields, so HasModeRecord is
// what tells the two cases apart.
std::array<uint32_t, VRT4700_MODE_FIELDS> SimulatedUnits::LastModeRecord(int unit) const {
    UnitServer *u = impl_->Unit(unit);
    return u ? u->Model().LastModeRecord() : std::array<uint32_t, VRT4700_MODE_FIELDS>{};
}

UnitCounters SimulatedUnits::Counters(int unit) const {
    UnitServer *u = impl_->Unit(unit);
    return u ? u->Model().Counters() : UnitCounters{};
}

uint16_t SimulatedUnits::Eeprom(int unit, uint32_t address) const {
    UnitServer *u = impl_->Unit(unit);
    return u ? u->Model().Eeprom(address) : 0;
}

uint32_t SimulatedUnits::Register(int unit, uint32_t address) const {
    UnitServer *u = impl_->Unit(unit);
    return u ? u->Model().Register(address) : 0;
}

uint16_t SimulatedUnits::DaValue(int unit, uint32_t channel) const {
    UnitServer *u = impl_->Unit(unit);
    return u ? u->Model().DaValue(channel) : 0;
}

SelfTestArgs SimulatedUnits::LastSelfTest(int unit) const {
    UnitServer *u = impl_->Unit(unit);
    return u ? u->Model().LastSelfTest() : SelfTestArgs{};
}

bool SimulatedUnits::PipesHeld(int unit) const {
    const UnitServer *u = impl_->Unit(unit);
    return u && u->PipesHeld();
}

bool SimulatedUnits::Sampling(int unit) const {
    UnitServer *u = impl_->Unit(unit);
    return u && u->Model().Sampling();
}

uint8_t SimulatedUnits::LastStartArgument(int unit) const {
    UnitServer *u = impl_->Unit(unit);
    return u ? u->Model().LastStartArgument() : 0;
}

uint16_t SimulatedUnits::UnitStatus(int unit) const {
    UnitServer *u = impl_->Unit(unit);
    return u ? u->Model().UnitStatus() : 0;
}

void SimulatedUnits::SetModeListener(ModeListener listener) {
    // Waits for a running callback, so after this returns the previous listener is no longer
    // called.
    std::lock_guard lock(impl_->listenerMu);
    impl_->listener = std::move(listener);
}

} // namespace vrt4700::sim
