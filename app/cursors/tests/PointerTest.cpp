#include "cursors/Pointer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumetrace::cursors {
namespace {

using display::TraceCh1;
using display::TraceCh2;
using display::TraceFft;
using display::TraceMath;

// The default 450 x 360 area with every marker at position 250 (strip y of the centre line).
PointerScene Scene() {
    PointerScene scene;
    scene.geometry = display::DefaultGeometry(10000);
    const int centre = static_cast<int>(std::nearbyint(250 * scene.geometry.posScaleY));
    scene.markerY = {centre, centre, 0, centre, centre};
    scene.markerShown = {true, true, false, false, false};
    scene.trigLevelMarkerY = centre;
    scene.cursors.showDt = scene.cursors.showDv = true;
    for (int k = 0; k < 2; ++k) {
        scene.dtX[static_cast<std::size_t>(k)] = static_cast<int>(
            std::nearbyint(scene.cursors.dt[static_cast<std::size_t>(k)] * scene.geometry.posScaleX));
        scene.dvY[static_cast<std::size_t>(k)] = static_cast<int>(
            std::nearbyint(scene.cursors.dv[static_cast<std::size_t>(k)] * scene.geometry.posScaleY));
    }
    return scene;
}

int StripY(const PointerScene &scene, int trace) {
    return scene.markerY[static_cast<std::size_t>(trace)] - scene.geometry.stripOffsetY;
}

TEST(PointerTest, StackedMarkersArePickedByRankAndRotateWithTheRightButton) {
    PointerScene scene = Scene();
    scene.markerShown[TraceMath] = true;
    const int y = StripY(scene, TraceCh1);
    Pointer pointer;
    const Hover hover = pointer.VoltHover(10, y + 3, scene);
    EXPECT_EQ(hover, (Hover{PointerShape::VMove, HintItem::UpDownCh1}));
    EXPECT_EQ(pointer.PickedMarker(scene), TraceCh1);

    // Three markers on each other: each right press sends the top one to the bottom.
    std::array<std::uint8_t, display::kTraceCount> layer = scene.traceLayer;
    const int expected[] = {TraceCh2, TraceMath, TraceCh1};
    for (const int top : expected) {
        pointer.Release();
        EXPECT_EQ(pointer.VoltPress(y, true, layer, scene), top);
        EXPECT_EQ(layer[static_cast<std::size_t>(top)], 1);
    }
    // Outside the marker column nothing is hovered and the hint is hidden.
    EXPECT_EQ(pointer.VoltHover(1, y, scene), (Hover{PointerShape::Default, HintItem::Hidden}));
    EXPECT_EQ(pointer.VoltPress(y, true, layer, scene), -1);
}

TEST(PointerTest, ADraggedMarkerStaysWithinTheGraticule) {
    const PointerScene scene = Scene();
    Pointer pointer;
    const int y = StripY(scene, TraceCh2);
    pointer.VoltHover(10, y, scene);
    std::array<std::uint8_t, display::kTraceCount> layer = scene.traceLayer;
    ASSERT_EQ(pointer.VoltPress(y + 2, false, layer, scene), TraceCh1);
    EXPECT_EQ(pointer.PositionDragValue(TraceCh1, y + 2, scene), 250);
    EXPECT_EQ(pointer.PositionDragValue(TraceCh1, -1000, scene), 50);
    EXPECT_EQ(pointer.PositionDragValue(TraceCh1, 1000, scene), 450);
    EXPECT_EQ(pointer.PositionDragValue(TraceCh2, y, scene), -1);
    pointer.Release();
    EXPECT_EQ(pointer.PositionDragValue(TraceCh1, y, scene), -1);
}

TEST(PointerTest, TheTriggerMarkerDragsToWholeHundredsWithinItsLimits) {
    struct Case {
        int recordLength;
        int x; // offset from the strip's left edge of the record
        int expected;
    };
    for (const Case &c : {Case{10000, -50, 10}, Case{10000, 0, 10}, Case{10000, 1000, 9900},
                          Case{1000000, 1000, 999900}, Case{10000, 112, 2500}}) {
        PointerScene scene = Scene();
        scene.recordLength = c.recordLength;
        display::SetStripScales(scene.geometry, c.recordLength, 0);
        scene.trigPosition = c.recordLength / 2;
        Pointer pointer;
        const int xt = Pointer::TrigStripX(scene);
        ASSERT_EQ(pointer.TrigPosHover(xt + 4, 5, scene).shape, PointerShape::HMove);
        ASSERT_TRUE(pointer.TrigPosPress(xt + 4, scene));
        // Keeping the distance to the marker moves nothing.
        EXPECT_EQ(pointer.TrigPosDragValue(xt + 4, scene), -1);
        EXPECT_EQ(pointer.TrigPosDragValue(scene.geometry.trigStripLeft + c.x + 4, scene), c.expected)
            << c.recordLength << " " << c.x;
    }
    // Not while the unit samples in roll mode.
    PointerScene roll = Scene();
    roll.rollRunning = true;
    Pointer pointer;
    EXPECT_EQ(pointer.TrigPosHover(Pointer::TrigStripX(roll), 5, roll).shape, PointerShape::Default);
    EXPECT_FALSE(pointer.TrigPosPress(Pointer::TrigStripX(roll), roll));
}

TEST(PointerTest, APressGrabsTheSelectedCursorOfAPairUnderThePointer) {
    PointerScene scene = Scene();
    scene.dtX = {200, 202};
    for (const bool select1 : {true, false}) {
        scene.cursors.dtSelect = select1;
        Pointer pointer;
        const int grabbed = pointer.WavePress(201, 5, scene);
        EXPECT_EQ(grabbed, select1 ? 1 << kDtCursor1 : 1 << kDtCursor2);
        // The line follows the pointer with its grab offset and stays inside the area.
        const int cursor = select1 ? kDtCursor1 : kDtCursor2;
        EXPECT_EQ(pointer.CursorDragValue(cursor, -100, 5, scene), 1);
        EXPECT_EQ(pointer.CursorDragValue(cursor, 10000, 5, scene), 499);
    }
    // A crossing of a delta-t and a delta-v line grabs one of each pair.
    scene = Scene();
    Pointer pointer;
    EXPECT_EQ(pointer.WavePress(scene.dtX[0], scene.dvY[1], scene), (1 << kDtCursor1) | (1 << kDvCursor2));
    EXPECT_EQ(pointer.WaveHover(scene.dtX[0], scene.dvY[1], scene).shape, PointerShape::SplitV);
    EXPECT_EQ(pointer.WaveHover(scene.dtX[0] + 5, 200, scene).shape, PointerShape::Default);
}

} // namespace
} // namespace lumetrace::cursors
