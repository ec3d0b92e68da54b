// The unit's status word (TFormDrv::UnitStatus, as Vrt4700GetStatus hands it on) and the states of
// an acquisition that the program tells apart in it. Every state but the pre-trigger filling comes
// as two words that differ in the lowest bit only; the program treats both alike. Other words show
// no state.
#pragma once

#include <cstdint>

namespace lumetrace::acquisition {

inline constexpr std::int32_t kStatusPreTrigger = 1;           // the pre-trigger part is being filled
inline constexpr std::int32_t kStatusWaitingForTrigger = 2;    // and 3: armed, no trigger yet
inline constexpr std::int32_t kStatusTriggered = 6;            // and 7
inline constexpr std::int32_t kStatusTakenWithoutTrigger = 10; // and 11: the record was taken in Auto

enum class UnitState { Other, PreTrigger, WaitingForTrigger, Triggered, TakenWithoutTrigger };

constexpr UnitState StateOfStatus(std::int32_t status) {
    switch (status) {
    case kStatusPreTrigger:
        return UnitState::PreTrigger;
    case kStatusWaitingForTrigger:
    case kStatusWaitingForTrigger + 1:
        return UnitState::WaitingForTrigger;
    case kStatusTriggered:
    case kStatusTriggered + 1:
        return UnitState::Triggered;
    case kStatusTakenWithoutTrigger:
    case kStatusTakenWithoutTrigger + 1:
        return UnitState::TakenWithoutTrigger;
    default:
        return UnitState::Other;
    }
}

constexpr bool IsTriggeredStatus(std::int32_t status) {
    return StateOfStatus(status) == UnitState::Triggered;
}

// A record taken without a trigger (Auto) has no trigger to place it on the 100 ps grid.
constexpr bool IsAutoStatus(std::int32_t status) {
    return StateOfStatus(status) == UnitState::TakenWithoutTrigger;
}

} // namespace lumetrace::acquisition
