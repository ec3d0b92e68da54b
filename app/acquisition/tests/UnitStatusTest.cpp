/*
 * Checks a table of status words against the state each maps to, and that the two yes/no helpers
 * agree with that state on every row.
 */
#include "acquisition/UnitStatus.h"

#include <gtest/gtest.h>

namespace lumetrace::acquisition {
namespace {

TEST(UnitStatus, TheStatesOfTheStatusWords) {
    struct Case {
        std::int32_t status;
        UnitState state;
    };
    // The whole word counts, not its low half: 0x10006 has 6 in its low 16 bits yet is Other,
    // while 6 itself is Triggered.
    const Case cases[] = {
        {0, UnitState::Other},
        {1, UnitState::PreTrigger},
        {2, UnitState::WaitingForTrigger},
        {3, UnitState::WaitingForTrigger},
        {4, UnitState::Other},
        {5, UnitState::Other},
        {6, UnitState::Triggered},
        {7, UnitState::Triggered},
        {8, UnitState::Other},
        {9, UnitState::Other},
        {10, UnitState::TakenWithoutTrigger},
        {11, UnitState::TakenWithoutTrigger},
        {12, UnitState::Other},
        {-1, UnitState::Other}, // a failed status read
        {0x10006, UnitState::Other},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StateOfStatus(c.status), c.state) << c.status;
        // Rows of other states check that the helper returns false.
        EXPECT_EQ(IsTriggeredStatus(c.status), c.state == UnitState::Triggered) << c.status;
        EXPECT_EQ(IsAutoStatus(c.status), c.state == UnitState::TakenWithoutTrigger) << c.status;
    }
}

} // namespace
} // namespace lumetrace::acquisition
