/*
 * Converts A/D codes and trace positions into pixel rows. MappingFor gathers the settings of one
 * channel into a comparable value, and CodeToY and FillCodeRows then need nothing else, so equal
 * mappings give equal rows.
 */
#include "display/TraceMapping.h"

#include <cmath>

namespace lumetrace::display {

int CodeToY(int code, const CodeMapping &m) {
    const long double h = m.waveAreaHeight;
    // With a height of 360, code 512 gives 180 and code 0 gives 405, below the graticule; rows are
    // not clipped here.
    long double y = h / 2 - (10 * h / 8) * (static_cast<long double>(code) / 1024 - 0.5L);
    if (m.heldCorrection) {
        y += static_cast<long double>(m.position - m.posAcq) * m.posScaleY;
        // The shift comes first, as groundY already belongs to the new position. Going from 50 to
        // 100 mV halves the distance to it; a setting of 0 skips the division.
        if (m.voltPerDivMv != 0)
            y = (y - m.groundY) * (static_cast<long double>(m.vdivAcq) / m.voltPerDivMv) + m.groundY;
    }
    return static_cast<int>(y);
}

bool HeldCorrectionApplies(const DisplayState &state) {
    return !state.running || (!state.newRecord && !state.rollActive);
}

int PositionY(int position, const ScreenGeometry &geometry) {
    return static_cast<int>(std::nearbyint(static_cast<long double>(position) * geometry.posScaleY));
}

CodeMapping MappingFor(int channel, const DisplayState &state, const ScreenGeometry &geometry) {
    const auto c = static_cast<std::size_t>(channel);
    CodeMapping m;
    m.waveAreaHeight = geometry.waveAreaHeight;
    m.voltPerDivMv = state.voltPerDivMv[c];
    m.heldCorrection = HeldCorrectionApplies(state);
    m.position = state.position[c];
    m.posAcq = state.posAcq[c];
    m.vdivAcq = state.vdivAcq[c];
    m.groundY = PositionY(state.position[c], geometry) - geometry.gridTopPos;
    m.posScaleY = geometry.posScaleY;
    return m;
}

void FillCodeRows(const CodeMapping &mapping, CodeRowTable &rows) {
    for (int code = 0; code < 1024; ++code)
        rows[static_cast<std::size_t>(code)] = CodeToY(code, mapping);
}

} // namespace lumetrace::display
