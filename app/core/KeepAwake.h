// Keeps the system from going idle while sampling runs: an idle inhibit through the
// desktop's screen-saver service where the desktop offers one, otherwise nothing.
#pragma once

#include <cstdint>

namespace lumetrace {

class KeepAwake {
public:
    KeepAwake() = default;
    ~KeepAwake() { Release(); }
    KeepAwake(const KeepAwake &) = delete;
    KeepAwake &operator=(const KeepAwake &) = delete;

    void Acquire(); // does nothing while held
    void Release(); // does nothing while not held
    bool Held() const { return held_; }

private:
    bool held_ = false;
    uint32_t cookie_ = 0;
    bool viaDesktop_ = false;
};

} // namespace lumetrace
