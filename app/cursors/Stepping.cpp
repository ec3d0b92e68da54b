/*
 * Turns arrow presses into clamped new values of an int setting. A Step method first calls Press,
 * which may grow the step size shared by all items, and then Up or Down, which read that size and
 * the item's flag. The order matters because Press sets the flag that puts the trigger position on
 * its grid of 100. Release ends a hold; without it the next press would count as a repeat and
 * start from the grown size.
 */
#include "cursors/Stepping.h"

#include <algorithm>

namespace lumetrace::cursors {

namespace {

constexpr int kPositionMin = 1;
constexpr int kPositionMax = 500;
constexpr int kTrigPositionMin = 10;
constexpr int kTrigPositionTail = 100;
constexpr int kTrigPositionGrid = 100;

} // namespace

int MaxStepSize(Stepped item, int recordLength) {
    if (item != Stepped::TrigPosition)
        return 5;
    if (recordLength >= 1000000)
        return 100;
    if (recordLength >= 100000)
        return 10;
    return 1;
}

// The size grows only when the flag was already set, so a hold steps by 1, 2, 3 and so on up to
// maxStep. After AtLimit the next repeat brings 0 back to 1.
void Stepping::Press(Stepped item, int maxStep) {
    bool &flag = stepping_[Index(item)];
    if (flag)
        stepSize_ = std::min(stepSize_ + 1, maxStep);
    flag = true;
}

int Stepping::Up(Stepped item, int value, int max) const {
    int next = value + stepSize_;
    // Integer division drops the remainder: 1234 with size 1 gives (1234 + 100) / 100 * 100 =
    // 1300.
    if (item == Stepped::TrigPosition && IsStepping(item))
        next = (value + stepSize_ * kTrigPositionGrid) / kTrigPositionGrid * kTrigPositionGrid;
    return next < max ? next : max;
}

int Stepping::Down(Stepped item, int value, int min) const {
    int next = value - stepSize_;
    if (item == Stepped::TrigPosition && IsStepping(item))
        next = (value - stepSize_ * kTrigPositionGrid) / kTrigPositionGrid * kTrigPositionGrid;
    return next > min ? next : min;
}

void Stepping::AtLimit() {
    stepSize_ = 0;
}

void Stepping::Release(Stepped item) {
    stepSize_ = 1;
    stepping_[Index(item)] = false;
}

bool Stepping::IsStepping(Stepped item) const {
    return stepping_[Index(item)];
}

bool Stepping::AnyStepping() const {
    return std::ranges::any_of(stepping_, [](bool b) { return b; });
}

int Stepping::StepPosition(Stepped trace, Arrow arrow, int position) {
    // The record length matters only for the trigger position, so 0 is enough here.
    Press(trace, MaxStepSize(trace, 0));
    const bool down = arrow == Arrow::Previous; // the trace moves down the screen
    const int next = down ? Up(trace, position, kPositionMax) : Down(trace, position, kPositionMin);
    const bool channel = trace == Stepped::Ch1 || trace == Stepped::Ch2;
    if (channel && next == (down ? kPositionMax : kPositionMin))
        AtLimit();
    return next;
}

int Stepping::StepTrigLevel(Arrow arrow, int level) {
    Press(Stepped::TrigLevel, MaxStepSize(Stepped::TrigLevel, 0));
    return arrow == Arrow::Previous ? Up(Stepped::TrigLevel, level, kPositionMax)
                                    : Down(Stepped::TrigLevel, level, kPositionMin);
}

int Stepping::StepTrigPosition(Arrow arrow, int trigPosition, int recordLength) {
    Press(Stepped::TrigPosition, MaxStepSize(Stepped::TrigPosition, recordLength));
    return arrow == Arrow::Previous
               ? Down(Stepped::TrigPosition, trigPosition, kTrigPositionMin)
               : Up(Stepped::TrigPosition, trigPosition, recordLength - kTrigPositionTail);
}

} // namespace lumetrace::cursors
