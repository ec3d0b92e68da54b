// The main window's cursors, readouts, pointer and keyboard, driven as a user drives them: pointer
// presses and moves on the paint boxes and key events through the application.
#include "window/WavePanel.h"
#include "window/tests/MainWindowFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace lumetrace {
namespace {

using acquisition::TraceCh1;
using acquisition::TraceCh2;

class CursorWindowTest : public MainWindowTest {
protected:
    QWidget *Box(const char *name) { return Control<QWidget>(name); }
    // A pointer event on a paint box, at a point of its surface.
    void Mouse(QWidget *box, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                      : type == QEvent::MouseMove        ? heldButtons_
                                                                         : Qt::MouseButtons(button);
        QMouseEvent event(type, at, box->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
        heldButtons_ = held;
    }
    void Drag(QWidget *box, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        Mouse(box, QEvent::MouseMove, from);
        Mouse(box, QEvent::MouseButtonPress, from, button);
        Mouse(box, QEvent::MouseMove, to);
        Mouse(box, QEvent::MouseButtonRelease, to, button);
    }
    // A key as the user types it, to the control with the focus (the window when none has it).
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : form_.get(), key, modifiers);
        // The posted events a key leaves behind run before the next key, as between two keys typed.
        QCoreApplication::processEvents();
    }
    int DtPixel(int k) const {
        return static_cast<int>(std::nearbyint(form_->Cursors().State().dt[static_cast<std::size_t>(k)] *
                                               form_->Renderer().Geometry().posScaleX));
    }
    QString LabelText(const char *name) { return Control<QLabel>(name)->text(); }
    const display::ScreenGeometry &Geometry() const { return form_->Renderer().Geometry(); }
    // The strip y of a channel's marker.
    int MarkerStripY(int trace) const {
        return form_->Renderer().Markers().markerY[static_cast<std::size_t>(trace)] - Geometry().stripOffsetY;
    }

    Qt::MouseButtons heldButtons_ = Qt::NoButton;
};

TEST_F(CursorWindowTest, TheDeltaTReadoutFollowsADraggedCursor) {
    Open();
    // A first start shows both cursor pairs.
    ASSERT_TRUE(form_->Cursors().State().showDt);
    ASSERT_TRUE(Control<QWidget>("PanelSIDt")->isVisible());
    // 150 and 350 at 200 us/div: 800 us apart, 1250 Hz.
    EXPECT_EQ(LabelText("LabelSIDt1"), QStringLiteral("Δ :\n\n＠:"));
    EXPECT_TRUE(LabelText("LabelSIDt2").contains(QStringLiteral("800.0000us")))
        << LabelText("LabelSIDt2").toStdString();
    EXPECT_TRUE(LabelText("LabelSIDt2").contains(QStringLiteral("(1.250000KHz)")));

    // Cursor 1 dragged 50 units (one division) to the right: 600 us.
    const int x = DtPixel(0);
    const int to = static_cast<int>(std::nearbyint(200 * Geometry().posScaleX));
    Drag(Box("PaintBoxWave"), {x, 100}, {to, 120});
    EXPECT_EQ(form_->Cursors().State().dt[0], 200);
    EXPECT_EQ(form_->Cursors().State().dt[1], 350);
    EXPECT_TRUE(LabelText("LabelSIDt2").contains(QStringLiteral("600.0000us")))
        << LabelText("LabelSIDt2").toStdString();
    EXPECT_TRUE(form_->Kept().DtText.contains(QStringLiteral("600.0000us")));
    Shot("cursor-dt-dragged");

    // Shift+T again hides the pair and its panel.
    Key(Qt::Key_T, Qt::ShiftModifier);
    EXPECT_FALSE(form_->Cursors().State().showDt);
    EXPECT_FALSE(Control<QWidget>("PanelSIDt")->isVisible());
}

TEST_F(CursorWindowTest, TheReadoutsFollowTheScalesTheyMeasureIn) {
    Open();
    ASSERT_TRUE(LabelText("LabelSICh12").startsWith(QStringLiteral(" 2.000V")));
    // 1 V/div at the probe: the 4 divisions between the delta-v cursors read 4 V.
    Choose(Control<QComboBox>("ComboBoxVd1"), 3);
    EXPECT_TRUE(LabelText("LabelSICh12").startsWith(QStringLiteral(" 4.000V")))
        << LabelText("LabelSICh12").toStdString();
    // 1 ms/div: the 4 divisions between the delta-t cursors read 4 ms.
    auto *td = Control<QComboBox>("ComboBoxTd");
    Choose(td, td->findText(QStringLiteral("1ms")));
    EXPECT_TRUE(LabelText("LabelSIDt2").contains(QStringLiteral("4.000000ms")))
        << LabelText("LabelSIDt2").toStdString();

    // 1 MPoint at 200 us/div: ten digits a value, and the whole readout fits in its column.
    Choose(Control<QComboBox>("ComboBoxMemSize"), 2);
    Choose(td, td->findText(QStringLiteral("200us")));
    QLabel *values = Control<QLabel>("LabelSIDt2");
    ASSERT_TRUE(values->text().contains(QStringLiteral("(1.25000000KHz)"))) << values->text().toStdString();
    EXPECT_GE(values->width(), values->sizeHint().width()) << values->text().toStdString();
    EXPECT_LE(values->mapTo(form_.get(), QPoint(values->sizeHint().width(), 0)).x(),
              Control<QWidget>("PanelSetInfo")->geometry().right());
}

TEST_F(CursorWindowTest, WithBothDeltaTCursorsUnderThePointerTheSelectedOneIsGrabbed) {
    Open();
    display::CursorState &c = form_->Cursors().State();
    c.dt = {200, 201};
    form_->ShowCursors();
    // Cursor 2 selected (Shift+Alt+T): the press on both lines takes cursor 2.
    Key(Qt::Key_T, Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_FALSE(c.dtSelect);
    const int x = DtPixel(0);
    Drag(Box("PaintBoxWave"), {x, 50}, {x + 40, 50});
    EXPECT_EQ(c.dt[0], 200);
    EXPECT_NE(c.dt[1], 201);
    EXPECT_FALSE(c.dtSelect);
    // Cursor 1 selected: it is the one taken.
    Key(Qt::Key_T, Qt::ShiftModifier | Qt::AltModifier);
    c.dt = {200, 201};
    form_->ShowCursors();
    Drag(Box("PaintBoxWave"), {x, 50}, {x - 40, 50});
    EXPECT_NE(c.dt[0], 200);
    EXPECT_EQ(c.dt[1], 201);
    // Grabbing the unselected cursor alone makes it the selected one.
    c.dt = {150, 350};
    form_->ShowCursors();
    Drag(Box("PaintBoxWave"), {DtPixel(1), 50}, {DtPixel(1) + 10, 50});
    EXPECT_FALSE(c.dtSelect);
}

TEST_F(CursorWindowTest, ShiftCtrlAltRightMovesBothDeltaTCursorsUntilTheLeadingOneReachesTheEnd) {
    Open();
    display::CursorState &c = form_->Cursors().State();
    for (int i = 0; i < 200; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(c.dt[1], 499);
    EXPECT_EQ(c.dt[1] - c.dt[0], 200);
    // Without the pair lock only the selected cursor moves.
    Key(Qt::Key_Left, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(c.dt[0], 298);
    EXPECT_EQ(c.dt[1], 499);
}

TEST_F(CursorWindowTest, DraggingTheTriggerMarkerToTheStripsEndsReachesTheUnit) {
    StartUnits();
    Open();
    QWidget *strip = Box("PaintBoxTrigP");
    const auto markerX = [&] {
        const display::ScreenGeometry &g = Geometry();
        return static_cast<int>(
            std::nearbyint(form_->Settings().Values().trigPosition * g.trigStripScale + g.trigStripLeft));
    };
    Drag(strip, {markerX(), 5}, {0, 5});
    EXPECT_EQ(form_->Settings().Values().trigPosition, 10);
    EXPECT_TRUE(ModeReaches([](const auto &r) { return r[VRT4700_MODE_TRIG_POSITION] == 10; }));
    Drag(strip, {markerX(), 5}, {strip->width() - 1, 5});
    EXPECT_EQ(form_->Settings().Values().trigPosition, 9900);
    EXPECT_TRUE(ModeReaches([](const auto &r) { return r[VRT4700_MODE_TRIG_POSITION] == 9900; }));
    EXPECT_TRUE(LabelText("LabelSITrigP").contains(QStringLiteral("99.0%")));
}

TEST_F(CursorWindowTest, StackedMarkersTakeTheBetterRankAndARightPressSwapsThem) {
    Open();
    // Both channels at the same position: their markers lie on each other.
    const int y = MarkerStripY(TraceCh1);
    ASSERT_EQ(y, MarkerStripY(TraceCh2));
    QWidget *strip = Box("PaintBoxVolt");
    const auto &layer = form_->Display().traceLayer;
    ASSERT_EQ(layer[TraceCh1], 1);
    // A left drag takes CH1, the one on top.
    Drag(strip, {10, y}, {10, y + 25});
    EXPECT_NE(form_->Settings().Values().position[TraceCh1], 250);
    EXPECT_EQ(form_->Settings().Values().position[TraceCh2], 250);
    Drag(strip, {10, MarkerStripY(TraceCh1)}, {10, y});
    ASSERT_EQ(form_->Settings().Values().position[TraceCh1], 250);
    // A right press swaps the two and then drags the one now on top: CH2.
    Mouse(strip, QEvent::MouseMove, {10, y});
    Mouse(strip, QEvent::MouseButtonPress, {10, y}, Qt::RightButton);
    EXPECT_EQ(layer[TraceCh2], 1);
    EXPECT_EQ(layer[TraceCh1], 2);
    Mouse(strip, QEvent::MouseMove, {10, y - 25});
    Mouse(strip, QEvent::MouseButtonRelease, {10, y - 25}, Qt::RightButton);
    EXPECT_EQ(form_->Settings().Values().position[TraceCh1], 250);
    EXPECT_NE(form_->Settings().Values().position[TraceCh2], 250);
    // A right press over a single marker changes no rank and grabs nothing.
    const int ch2 = form_->Settings().Values().position[TraceCh2];
    Mouse(strip, QEvent::MouseMove, {10, MarkerStripY(TraceCh2)});
    Mouse(strip, QEvent::MouseButtonPress, {10, MarkerStripY(TraceCh2)}, Qt::RightButton);
    Mouse(strip, QEvent::MouseMove, {10, MarkerStripY(TraceCh2) + 30});
    Mouse(strip, QEvent::MouseButtonRelease, {10, MarkerStripY(TraceCh2) + 30}, Qt::RightButton);
    EXPECT_EQ(form_->Settings().Values().position[TraceCh2], ch2);
}

TEST_F(CursorWindowTest, HoverShapesAndHintsFollowTheItemUnderThePointer) {
    Open();
    QWidget *wave = Box("PaintBoxWave");
    Mouse(wave, QEvent::MouseMove, {DtPixel(0) + 3, 40});
    EXPECT_EQ(wave->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(wave->toolTip(), Control<QWidget>("UpDownDt")->toolTip());
    Mouse(wave, QEvent::MouseMove, {DtPixel(0) + 20, 40});
    EXPECT_EQ(wave->cursor().shape(), Qt::ArrowCursor);

    QWidget *volt = Box("PaintBoxVolt");
    Mouse(volt, QEvent::MouseMove, {10, MarkerStripY(TraceCh1) + 4});
    EXPECT_EQ(volt->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(volt->toolTip(), Control<QWidget>("UpDownCh1")->toolTip());
    Mouse(volt, QEvent::MouseMove, {10, MarkerStripY(TraceCh1) + 40});
    EXPECT_EQ(volt->cursor().shape(), Qt::ArrowCursor);
    Shot("cursor-hover");
}

TEST_F(CursorWindowTest, AHeldShiftUpStopsTheTraceAtOnceOnRelease) {
    Open();
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form_.get();
    // A burst of auto-repeated key-downs piled up in the queue, then the release.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier, QString(), i > 0));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Up, Qt::ShiftModifier));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Only the first key-down stepped; the release finished the adjustment.
    EXPECT_EQ(form_->Settings().Values().position[TraceCh1], 249);
    EXPECT_FALSE(form_->Display().positionMoving[TraceCh1]);
    // The next press steps again.
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(form_->Settings().Values().position[TraceCh1], 248);
}

TEST_F(CursorWindowTest, KeysFollowWhatIsShownAndTheFocusedControl) {
    Open();
    // Shift+T hides the delta-t cursors that a first start shows.
    Key(Qt::Key_T, Qt::ShiftModifier);
    ASSERT_FALSE(form_->Cursors().State().showDt);
    // CH1 hidden: Shift+Up moves nothing, Alt+D goes to CH2's volts/div.
    Key(Qt::Key_1, Qt::ControlModifier);
    ASSERT_FALSE(form_->Settings().Values().showCh[0]);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(form_->Settings().Values().position[TraceCh1], 250);
    Key(Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>("ComboBoxVd2"));
    // A plain T on a focused list does nothing; Alt+T goes to the time/div list; Shift+T shows the
    // delta-t cursors.
    auto *td = Control<QComboBox>("ComboBoxTd");
    const int index = td->currentIndex();
    Key(Qt::Key_T);
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>("ComboBoxVd2"));
    EXPECT_EQ(td->currentIndex(), index);
    Key(Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), td);
    Key(Qt::Key_T);
    EXPECT_EQ(td->currentIndex(), index);
    EXPECT_FALSE(form_->Cursors().State().showDt);
    Key(Qt::Key_T, Qt::ShiftModifier);
    EXPECT_TRUE(form_->Cursors().State().showDt);
    // Ctrl+C hides both pairs while one is shown, and shows both again.
    ASSERT_TRUE(Control<QToolButton>("SpeedButtonDtc")->isEnabled());
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(form_->Cursors().State().showDt || form_->Cursors().State().showDv);
    EXPECT_FALSE(Control<QToolButton>("SpeedButtonDtc")->isEnabled());
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(form_->Cursors().State().showDt && form_->Cursors().State().showDv);
    EXPECT_TRUE(Control<QWidget>("PanelSICh2")->isVisible());
    EXPECT_FALSE(Control<QWidget>("PanelSICh1")->isVisible());
    EXPECT_EQ(LabelText("LabelSICh21"), QStringLiteral("Δ :\n＠:"));
    // 100 and 300 are four divisions apart: 2 V at 500 mV/div.
    EXPECT_TRUE(LabelText("LabelSICh22").startsWith(QStringLiteral(" 2.000V")))
        << LabelText("LabelSICh22").toStdString();
}

TEST_F(CursorWindowTest, TheScrollBarMovesTheViewByWholePixels) {
    Open();
    Choose(Control<QComboBox>("ComboBoxMemSize"), 2);
    ASSERT_EQ(form_->Settings().Values().recordLength, 1000000);
    ASSERT_LT(form_->Run().Scaling().ScreenPoints(), 1000000);
    // A small step is the samples of one pixel column less the rest of the division: under a
    // pixel it moves nothing; the next one moves the view by whole pixels and carries the rest.
    ASSERT_EQ(form_->Display().viewStart, 0);
    const long double g =
        static_cast<long double>(Geometry().waveAreaWidth) / form_->Run().Scaling().ScreenPoints();
    Key(Qt::Key_Right, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) {
        Key(Qt::Key_Right, Qt::ControlModifier);
        const int start = form_->Display().viewStart;
        ASSERT_GT(start, 0);
        const long double pixels = g * start - form_->Run().State().RollPixelCarry;
        EXPECT_NEAR(static_cast<double>(pixels - std::nearbyint(pixels)), 0.0, 1e-9) << start;
    }
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(form_->Display().viewStart, 0);
}

} // namespace
} // namespace lumetrace
