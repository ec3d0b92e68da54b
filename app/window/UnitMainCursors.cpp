// TFormMain: the readouts of the information column, the cursor pairs, the up-down stepping of
// positions, trigger level, trigger position and cursors, the trace stacking, the pointer on the
// paint boxes and the scroll bar of the time view.
#include "window/UnitMain.h"

#include "cursors/ScrollCarry.h"
#include "cursors/TraceStack.h"
#include "display/Readouts.h"
#include "window/ActionList.h"
#include "window/FrontPanel.h"
#include "window/InfoColumn.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace lumetrace {

using namespace acquisition;
using cursors::Arrow;
using cursors::Stepped;

namespace {

// The move shapes of the markers, drawn here: a double arrow across a bar, horizontal (HMove) or
// vertical (VMove).
QCursor MoveShape(bool horizontal) {
    // The side of 21 gives the picture a true middle pixel, (10, 10), which is also the hot spot
    // handed to QCursor below.
    QPixmap picture(21, 21);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    const QPolygon arrows[2] = {QPolygon({QPoint(0, 10), QPoint(5, 5), QPoint(5, 15)}),
                                QPolygon({QPoint(20, 10), QPoint(15, 5), QPoint(15, 15)})};
    // Only the horizontal shape is laid out in numbers; the vertical one is the same drawing
    // turned. The turn maps (x, y) to (20 - y, x), so the left arrow tip (0, 10) lands on (10, 0),
    // the top edge. Without the translation the turned picture would fall to the left of the
    // pixmap.
    if (!horizontal)
        p.rotate(90), p.translate(0, -20);
    // White goes first with a 3-pixel pen, then black with a 1-pixel pen on top. The white left
    // standing around the black keeps the shape visible on dark and light ground alike; the other
    // order would cover the black.
    for (const QColor &colour : {QColor(Qt::white), QColor(Qt::black)}) {
        const int grow = colour == Qt::white ? 1 : 0;
        p.setPen(QPen(colour, 1 + 2 * grow));
        p.setBrush(colour);
        for (const QPolygon &arrow : arrows)
            p.drawPolygon(arrow);
        p.drawLine(5, 10, 15, 10);
        p.drawLine(10, 4 - grow, 10, 16 + grow);
    }
    // The painter must let go of the pixmap before QCursor copies it; left to the destructor, that
    // would come after the copy.
    p.end();
    return QCursor(picture, 10, 10);
}

// The cursors are built at the first call and not at load time, because pixmaps need a running
// application object. They are static, so the returned reference stays valid.
const QCursor &Shape(cursors::PointerShape shape) {
    static const QCursor arrow(Qt::ArrowCursor);
    static const QCursor splitH(Qt::SplitHCursor);
    static const QCursor splitV(Qt::SplitVCursor);
    static const QCursor hMove = MoveShape(true);
    static const QCursor vMove = MoveShape(false);
    switch (shape) {
    case cursors::PointerShape::SplitH:
        return splitH;
    case cursors::PointerShape::SplitV:
        return splitV;
    case cursors::PointerShape::HMove:
        return hMove;
    case cursors::PointerShape::VMove:
        return vMove;
    case cursors::PointerShape::Default:
        break;
    }
    return arrow;
}

// The up-down control whose hint a paint box borrows.
const char *HintControl(cursors::HintItem hint) {
    switch (hint) {
    case cursors::HintItem::UpDownDt:
        return "UpDownDt";
    case cursors::HintItem::UpDownDv:
        return "UpDownDv";
    case cursors::HintItem::UpDownCh1:
        return "UpDownCh1";
    case cursors::HintItem::UpDownCh2:
        return "UpDownCh2";
    case cursors::HintItem::UpDownMath:
        return "UpDownMath";
    case cursors::HintItem::UpDownFft:
        return "UpDownFft";
    // ShowHover deals with Hidden before it asks here, so in practice the null result stands for
    // Own: the box borrows no hint.
    case cursors::HintItem::Own:
    case cursors::HintItem::Hidden:
        break;
    }
    return nullptr;
}

} // namespace

// ---- Readouts ------------------------------------------------------------------------------------

void TFormMain::ShowTrigLevel() {
    // Unlike the time and voltage readouts, this one also waits for LayoutReady, since the text is
    // worked out from the height and the vertical scale of the wave area.
    if (!run_ || !run_->State().FormReady || !run_->State().LayoutReady)
        return;
    const SettingsValues &v = settings_.Values();
    // The trigger source serves as an index into position, voltPerDivMv and probeFactor, so it
    // must be valid in all three. The level is expressed in the scale of that source and has to be
    // shown again when one of these values changes.
    const auto s = static_cast<std::size_t>(v.trigSource);
    const display::ScreenGeometry &g = renderer_.Geometry();
    Panel().Info().SetTrigLevel(
        display::TrigLevelText({v.trigLevel, v.position[s], v.trigLevelOffset, v.voltPerDivMv[s],
                                v.probeFactor[s], g.waveAreaHeight, g.posScaleY}));
}

// The delta-t readout is refreshed along with the trigger position, because it is computed from
// the record length and the trigger's place on the screen. ShowTimeReadouts relies on this by
// simply forwarding here.
void TFormMain::ShowTrigPosition() {
    if (!run_ || !run_->State().FormReady)
        return;
    const SettingsValues &v = settings_.Values();
    Panel().Info().SetTrigPosition(display::TrigPositionText(v.trigPosition, v.recordLength));
    ShowTimeCursors();
}

void TFormMain::ShowTimeCursors() {
    if (!run_ || !run_->State().FormReady)
        return;
    const display::CursorState &c = cursors_.State();
    // With the pair off the column is emptied but kept_.DtText still holds the last text, so
    // showDt and not an empty string tells whether the readout is up.
    if (!c.showDt) {
        Panel().Info().ShowTimeCursors(false, {}, {}, {});
        return;
    }
    const SettingsValues &v = settings_.Values();
    const display::ScreenGeometry &g = renderer_.Geometry();
    if (state_.SpectrumOnTop()) {
        // The spectrum view measures frequencies.
        kept_.DtText = display::DeltaFreqText(
            {spectrum_.hzPerDiv, c.dt, c.dtSelect, spectrum_.originX, g.posScaleX, v.recordLength});
        Panel().Info().ShowTimeCursors(true, QStringLiteral(" Time ( FFT )"), display::DeltaAtCaptions(),
                                       display::SplitDeltaAt(kept_.DtText));
        return;
    }
    // The one-line text is built first and kept for the picture export; the column shows that same
    // text cut into lines, so the two cannot differ.
    kept_.DtText = display::DeltaTimeText(
        {v.timePerDivNs, c.dt, c.dtSelect, renderer_.ViewState().trigX, g.posScaleX, v.recordLength});
    Panel().Info().ShowTimeCursors(true, QStringLiteral(" Time"), display::DeltaTimeCaptions(),
                                   display::SplitDeltaTimeLines(kept_.DtText));
}

void TFormMain::ShowVoltCursors() {
    ShowChannelCursors(0);
    ShowChannelCursors(1);
    ShowMathFftCursors();
}

void TFormMain::ShowChannelCursors(int channel) {
    if (!run_ || !run_->State().FormReady)
        return;
    const SettingsValues &v = settings_.Values();
    const auto c = static_cast<std::size_t>(channel);
    InfoColumn &info = Panel().Info();
    // The panel belongs to the trace, not to the cursors: a hidden trace takes its panel away,
    // while a shown trace with the cursors off keeps the panel and only loses the readout lines.
    info.ShowTracePanel(channel, v.showCh[c]);
    if (!v.showCh[c])
        return;
    const display::CursorState &cursor = cursors_.State();
    if (!cursor.showDv) {
        info.SetTraceCursors(channel, {}, {});
        return;
    }
    kept_.DvText[c] = display::DeltaVoltText({static_cast<long double>(v.voltPerDivMv[c]), v.probeFactor[c],
                                              cursor.dv, cursor.dvSelect, v.position[c], false});
    info.SetTraceCursors(channel, display::DeltaAtCaptions(), display::SplitDeltaAt(kept_.DvText[c]));
}

// PanelSIMath: the spectrum's readout while it is shown, else the math trace's.
void TFormMain::ShowMathFftCursors() {
    if (!run_ || !run_->State().FormReady)
        return;
    const SettingsValues &v = settings_.Values();
    const bool fft = v.showFft;
    InfoColumn &info = Panel().Info();
    info.ShowTracePanel(2, fft || v.showMath);
    if (!fft && !v.showMath)
        return;
    info.SetMathCaption(fft ? QStringLiteral(" FFT") : QStringLiteral(" MATH"));
    info.SetMathOperation(fft ? FftSettingsLine(v) : analysis::MathOpLine(MathSettings()));
    const display::CursorState &cursor = cursors_.State();
    if (!cursor.showDv) {
        info.SetTraceCursors(2, {}, {});
        return;
    }
    const int trace = fft ? TraceFft : TraceMath;
    const auto t = static_cast<std::size_t>(trace);
    // MATH and FFT share panel 2 but keep separate texts, so switching between them does not
    // overwrite the text of the other.
    QString &kept = fft ? kept_.FftDvText : kept_.MathDvText;
    // The probe factor is fixed at 1, as neither trace is an input of its own. The last argument
    // is true only for the spectrum with vertical type 1.
    kept = display::DeltaVoltText({static_cast<long double>(v.voltPerDivMv[t]), 1, cursor.dv, cursor.dvSelect,
                                   v.position[t], fft && v.fftVsType == 1});
    info.SetTraceCursors(2, display::DeltaAtCaptions(), display::SplitDeltaAt(kept));
}

// The spectrum's settings line: the source and the window.
QString TFormMain::FftSettingsLine(const SettingsValues &v) {
    // The clamp below keeps the index within these four names whatever the setting holds: 7 would
    // show "Black." and -1 would show "Rect.".
    static const char *const windows[] = {"Rect.", "Hamm.", "Hann.", "Black."};
    return QStringLiteral("   ") + (v.fftSource == 0 ? QStringLiteral("CH1") : QStringLiteral("CH2")) +
           QStringLiteral(" , ") + QString::fromLatin1(windows[std::clamp(v.fftWindow, 0, 3)]);
}

// ---- Cursor pairs --------------------------------------------------------------------------------

void TFormMain::ShowCursors() {
    // Everything here is derived from the cursor model, which stays untouched, so the call can be
    // repeated after a change made elsewhere.
    MirrorCursors(cursors_.State().showDt, cursors_.State().showDv);
    Actions().A_Dtc->setIcon(CursorGlyph(cursors_.DtGlyph()));
    Actions().A_Dvc->setIcon(CursorGlyph(cursors_.DvGlyph()));
    RepaintDisplay();
    ShowTimeCursors();
    ShowVoltCursors();
}

void TFormMain::ShowCursorPair(bool dt, bool shown) {
    display::CursorState &c = cursors_.State();
    (dt ? c.showDt : c.showDv) = shown;
    // The pair switched last goes on top, even when it was switched off.
    c.dtOnTop = dt;
    MirrorCursors(c.showDt, c.showDv);
    RepaintDisplay();
    if (dt)
        ShowTimeCursors();
    else
        ShowVoltCursors();
}

// The readout has to be rebuilt although no cursor has moved, because its text also depends on
// which cursor is selected.
void TFormMain::SwitchCursor(bool dt) {
    if (dt) {
        cursors_.SwitchDt();
        Actions().A_Dtc->setIcon(CursorGlyph(cursors_.DtGlyph()));
    } else {
        cursors_.SwitchDv();
        Actions().A_Dvc->setIcon(CursorGlyph(cursors_.DvGlyph()));
    }
    RepaintDisplay();
    if (dt)
        ShowTimeCursors();
    else
        ShowVoltCursors();
}

// ---- Up-down stepping ----------------------------------------------------------------------------

void TFormMain::StepPosition(int trace, Arrow arrow) {
    // The trace number is cast straight to Stepped, here and in EndStepping, so the trace entries
    // of that enum must keep the numbers of the traces.
    const auto item = static_cast<Stepped>(trace);
    const SettingsValues &values = settings_.Values();
    const bool shown = trace == TraceCh1 || trace == TraceCh2 ? values.showCh[static_cast<std::size_t>(trace)]
                       : trace == TraceMath                   ? values.showMath
                                                              : values.showFft;
    // RaiseTrace stacks its trace as a shown one, so a hidden trace must not get there. Its
    // position is still stepped.
    if (shown)
        RaiseTrace(trace);
    const int v = settings_.Values().position[static_cast<std::size_t>(trace)];
    const int next = stepping_.StepPosition(item, arrow, v);
    // Even when the position stays the same the display is redrawn, because RaiseTrace may have
    // changed the stacking.
    if (next == v) {
        RepaintDisplay();
        return;
    }
    MovePosition(trace, next);
    if (pointer_.MarkerHover()[static_cast<std::size_t>(trace)])
        ResetPointer(WavePanel::Box::Volt);
}

// Arrows and drags both end here, so the effect on the unit and the readouts is the same for
// either. Callers pass only a position that differs from the current one, which spares the unit
// needless changes.
void TFormMain::MovePosition(int trace, int position) {
    Handle(settings_.ChangePosition(trace, position));
    if (trace == TraceCh1 || trace == TraceCh2) {
        ShowChannelCursors(trace);
    } else {
        // The spectrum keeps a position per vertical type.
        if (trace == TraceFft) {
            SettingsValues &v = settings_.Stored();
            // ChangeFftSetting reloads position[TraceFft] from this array when the vertical type
            // changes. Without this write, moving the spectrum to 120 under type 0, going to type
            // 1 and back would bring back the position from before the move.
            v.fftPositionByType[static_cast<std::size_t>(v.fftVsType)] = position;
        }
        RepaintDisplay();
        ShowMathFftCursors();
    }
    // The settings handlers redraw only while sampling is stopped or through the next record.
    RepaintDisplay();
}

void TFormMain::StepTrigLevel(Arrow arrow) {
    const int v = settings_.Values().trigLevel;
    const int next = stepping_.StepTrigLevel(arrow, v);
    if (next == v) {
        RepaintDisplay();
        return;
    }
    MoveTrigLevel(next);
    if (pointer_.TrigLevelHovered())
        ResetPointer(WavePanel::Box::TrigL);
}

void TFormMain::MoveTrigLevel(int level) {
    Handle(settings_.ChangeTrigLevel(level));
    RepaintDisplay();
}

void TFormMain::StepTrigPosition(Arrow arrow) {
    // In the spectrum view the horizontal axis is frequency, so there is no trigger point to move.
    // SetTraceLayer clears enables_.trigPosition under the same condition.
    if (state_.SpectrumOnTop())
        return;
    const SettingsValues &v = settings_.Values();
    const int next = stepping_.StepTrigPosition(arrow, v.trigPosition, v.recordLength);
    if (next == v.trigPosition) {
        RepaintDisplay();
        return;
    }
    MoveTrigPosition(next);
    if (pointer_.TrigPosHovered())
        ResetPointer(WavePanel::Box::TrigP);
}

// The trace keeps its place on the screen while the trigger point moves.
void TFormMain::MoveTrigPosition(int position) {
    // While the flag is set, RealignView skips the start it would compute from the trigger.
    // Otherwise, with 1000 points on the screen and the trigger at half width, moving the trigger
    // from 5000 to 5100 would move the view from 4500 to 4600. The flag must be cleared
    // afterwards, or later records would no longer be aligned to the trigger.
    run_->SetKeepShift(true);
    Handle(settings_.ChangeTrigPosition(position));
    run_->SetKeepShift(false);
    RepaintDisplay();
}

void TFormMain::StepCursors(bool dt, Arrow arrow) {
    // Press comes before StepSize is read, since it is what makes the step grow while an arrow is
    // held. The upper limit depends on the record length, and EndStepping brings the step back to
    // 1.
    stepping_.Press(Stepped::Cursor, cursors::MaxStepSize(Stepped::Cursor, settings_.Values().recordLength));
    const int moved =
        dt ? cursors_.StepDt(arrow, stepping_.StepSize()) : cursors_.StepDv(arrow, stepping_.StepSize());
    RepaintDisplay();
    if (dt)
        ShowTimeCursors();
    else
        ShowVoltCursors();
    // Bit 0 of moved stands for the first cursor of the pair and bit 1 for the second. A result of
    // 2 for the dv pair therefore checks hover[kDvCursor1 + 1]; the pointer is reset only if a
    // cursor that moved was the one under it.
    const std::array<bool, 4> &hover = pointer_.CursorHover();
    const int first = dt ? cursors::kDtCursor1 : cursors::kDvCursor1;
    if (((moved & 1) && hover[static_cast<std::size_t>(first)]) ||
        ((moved & 2) && hover[static_cast<std::size_t>(first + 1)]))
        ResetPointer(WavePanel::Box::Wave);
}

// The mouse-up of an up-down: the step returns to 1, the guide line goes.
void TFormMain::EndStepping(Handler arrows, int channel) {
    switch (arrows) {
    case Handler::PositionArrow:
        stepping_.Release(static_cast<Stepped>(channel));
        break;
    case Handler::TrigLevelArrow:
        stepping_.Release(Stepped::TrigLevel);
        break;
    case Handler::TrigPositionArrow:
        stepping_.Release(Stepped::TrigPosition);
        break;
    // Both cursor pairs step through the one Cursor entry, as in StepCursors, so one release
    // serves either.
    case Handler::DtArrow:
    case Handler::DvArrow:
        stepping_.Release(Stepped::Cursor);
        break;
    // Other handlers hold no step here, so there is no guide line to take away and no need to
    // redraw.
    default:
        return;
    }
    RepaintDisplay();
}

// ---- Trace stacking -------------------------------------------------------------------------------

void TFormMain::SetTraceLayer(int trace, int other1, bool shown, int other2) {
    // The layers change first, because all that follows depends on whether the spectrum is now on
    // top: run control, the hint and page of the scroll bar, the trigger position control and the
    // unit of the delta-t readout. wavePanel_ is used without a test, so the panel must exist
    // before the first call.
    cursors::SetTraceLayer(state_.traceLayer, trace, other1, shown, other2);
    const bool spectrum = state_.SpectrumOnTop();
    if (run_)
        run_->SetFftTopLayer(spectrum);
    QScrollBar *bar = wavePanel_->ScrollBar1();
    bar->setToolTip(spectrum ? QStringLiteral("波形表示位置移動(Ctrl+←/→/PageUp/PageDown/Insert/Home/End)")
                             : QStringLiteral("波形表示位置移動(Ctrl+←/→/PageUp/PageDown/Home/End)"));
    UpdateScrollPage();
    // This must be set before MirrorEnables, which carries enables_ over to the controls.
    enables_.trigPosition = !spectrum;
    MirrorEnables();
    ShowTimeCursors();
}

// A trace stepped or grabbed comes to the top of its triple: CH1, CH2 and MATH or FFT.
void TFormMain::RaiseTrace(int trace) {
    // The other two members of the triple have to be named. For a channel these are the other
    // channel and whichever of MATH and FFT holds the third place; for MATH or FFT they are CH1
    // and CH2.
    if (trace == TraceCh1 || trace == TraceCh2)
        SetTraceLayer(trace, trace == TraceCh1 ? TraceCh2 : TraceCh1, true,
                      cursors::ThirdTrace(settings_.Values().showFft));
    else
        SetTraceLayer(trace, TraceCh1, true, TraceCh2);
}

// ---- Pointer ---------------------------------------------------------------------------------------

cursors::PointerScene TFormMain::Scene() const {
    cursors::PointerScene scene;
    const SettingsValues &v = settings_.Values();
    scene.geometry = renderer_.Geometry();
    scene.cursors = cursors_.State();
    // Line and marker places come from the renderer in pixels, so the pointer is tested against
    // what the renderer worked out and not against a second calculation.
    scene.dtX = renderer_.CursorLines().dtX;
    scene.dvY = renderer_.CursorLines().dvY;
    scene.markerY = renderer_.Markers().markerY;
    scene.markerShown[TraceCh1] = v.showCh[0];
    scene.markerShown[TraceCh2] = v.showCh[1];
    // MATH and FFT share one place in the stack, so the math marker cannot be grabbed while the
    // spectrum is shown.
    scene.markerShown[TraceMath] = state_.showMath && !state_.showFft;
    scene.markerShown[TraceFft] = state_.showFft;
    scene.traceLayer = state_.traceLayer;
    scene.showFft = state_.showFft;
    scene.trigLevelMarkerY = renderer_.Markers().trigLevelMarkerY;
    scene.trigPosition = v.trigPosition;
    scene.recordLength = v.recordLength;
    scene.rollRunning = v.rollActive && run_ && run_->Mode() != RunMode::Stopped;
    scene.spectrumOnTop = state_.SpectrumOnTop();
    return scene;
}

void TFormMain::OnPointer(WavePanel::Box box, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    using Box = WavePanel::Box;
    if (!run_ || !run_->State().LayoutReady)
        return;
    // The scene is a copy taken once per event. Changes made while the event is handled do not
    // show in it, so the tests below all see the state at its start.
    const cursors::PointerScene scene = Scene();
    const int x = at.x();
    const int y = at.y();
    // A release ends the drag whichever button or box it comes from.
    if (type == QEvent::MouseButtonRelease) {
        pointer_.Release();
        RepaintDisplay();
        return;
    }
    if (type == QEvent::MouseButtonPress) {
        switch (box) {
        case Box::Wave: {
            if (button != Qt::LeftButton)
                return;
            // Bit k of the result stands for cursor k. A true dtSelect means the first cursor is
            // selected, and A_Dtc only flips the selection, so it may fire only when the grabbed
            // cursor is not the selected one: grabbing cursor 1 flips it when dtSelect is false
            // and leaves it when true.
            const int grabbed = pointer_.WavePress(x, y, scene);
            // The grabbed cursor of a pair becomes its selected one.
            if ((grabbed & (1 << cursors::kDtCursor2))
                    ? scene.cursors.dtSelect
                    : (grabbed & (1 << cursors::kDtCursor1)) && !scene.cursors.dtSelect)
                Actions().A_Dtc->trigger();
            // The same rule for the dv pair. Should both cursors of a pair be grabbed at once, the
            // second one decides.
            if ((grabbed & (1 << cursors::kDvCursor2))
                    ? scene.cursors.dvSelect
                    : (grabbed & (1 << cursors::kDvCursor1)) && !scene.cursors.dvSelect)
                Actions().A_Dvc->trigger();
            return;
        }
        case Box::Volt: {
            QToolTip::hideText();
            const int trace = pointer_.VoltPress(y, button == Qt::RightButton, state_.traceLayer, scene);
            // A negative number means that no trace is to be raised; 0 is a valid trace.
            if (trace < 0) {
                if (button == Qt::RightButton)
                    RepaintDisplay();
                return;
            }
            RaiseTrace(trace);
            RepaintDisplay();
            return;
        }
        case Box::TrigL:
            if (button == Qt::LeftButton && pointer_.TrigLevelPress(y, scene))
                RepaintDisplay();
            return;
        case Box::TrigP:
            if (button == Qt::LeftButton && pointer_.TrigPosPress(x, scene))
                RepaintDisplay();
            return;
        }
        return;
    }

    // A move: a drag moves what was grabbed, otherwise the hover follows the pointer.
    switch (box) {
    case Box::Wave: {
        if (!pointer_.Dragging()) {
            ShowHover(box, pointer_.WaveHover(x, y, scene));
            return;
        }
        // One drag can move a cursor of each pair, so the changes are noted separately and each
        // readout is rebuilt only if its own pair moved.
        bool dtMoved = false;
        bool dvMoved = false;
        for (int k = 0; k < 4; ++k) {
            // A negative value means that cursor k is not being dragged. The dt cursors come first
            // in k, so k less kDvCursor1 gives the index within dv.
            const int value = pointer_.CursorDragValue(k, x, y, scene);
            if (value < 0)
                continue;
            const bool dt = k < cursors::kDvCursor1;
            int &cursor = dt ? cursors_.State().dt[static_cast<std::size_t>(k)]
                             : cursors_.State().dv[static_cast<std::size_t>(k - cursors::kDvCursor1)];
            // Many mouse moves end on the same value; skipping them avoids a redraw and a roll
            // refresh for nothing.
            if (cursor == value)
                continue;
            cursor = value;
            (dt ? dtMoved : dvMoved) = true;
        }
        if (!dtMoved && !dvMoved)
            return;
        RepaintDisplay();
        RollRefresh();
        if (dtMoved)
            ShowTimeCursors();
        if (dvMoved)
            ShowVoltCursors();
        return;
    }
    case Box::Volt: {
        QToolTip::hideText();
        if (!pointer_.Dragging()) {
            ShowHover(box, pointer_.VoltHover(x, y, scene));
            return;
        }
        // Each trace is asked in turn, and those not grabbed answer with a negative value. An
        // unchanged position is skipped as well, so the unit is not addressed for every mouse
        // move.
        for (int trace : {TraceCh1, TraceCh2, TraceMath, TraceFft}) {
            const int position = pointer_.PositionDragValue(trace, y, scene);
            if (position < 0 || position == settings_.Values().position[static_cast<std::size_t>(trace)])
                continue;
            MovePosition(trace, position);
            RollRefresh();
        }
        return;
    }
    case Box::TrigL: {
        if (!pointer_.Dragging()) {
            ShowHover(box, pointer_.TrigLevelHover(x, y, scene));
            return;
        }
        const int level = pointer_.TrigLevelDragValue(y, scene);
        // Level 0 is a real value, so only a negative one means that there is nothing to drag.
        if (level >= 0 && level != settings_.Values().trigLevel)
            MoveTrigLevel(level);
        return;
    }
    case Box::TrigP: {
        if (!pointer_.Dragging()) {
            ShowHover(box, pointer_.TrigPosHover(x, y, scene));
            return;
        }
        const int position = pointer_.TrigPosDragValue(x, scene);
        if (position >= 0 && position != settings_.Values().trigPosition)
            MoveTrigPosition(position);
        return;
    }
    }
}

void TFormMain::ShowHover(WavePanel::Box box, const cursors::Hover &hover) {
    QWidget *paintBox = wavePanel_->PaintBox(box);
    SetPointerShape(box, hover.shape);
    if (hover.hint == cursors::HintItem::Hidden) {
        // Clearing the tool tip only prevents the next one; hideText is needed to remove one
        // already on the screen.
        paintBox->setToolTip(QString());
        QToolTip::hideText();
    } else if (const char *control = HintControl(hover.hint)) {
        // The control is found by its object name, so renaming an up-down means changing
        // HintControl too. If it is not found, the box keeps the hint it had.
        if (const QWidget *upDown = findChild<QWidget *>(QString::fromLatin1(control)))
            paintBox->setToolTip(upDown->toolTip());
    } else if (box == WavePanel::Box::Wave || box == WavePanel::Box::Volt) {
        // These two boxes may still carry a hint borrowed from an up-down, which must go once the
        // pointer leaves the marker or cursor. The trigger boxes keep their text.
        paintBox->setToolTip(QString());
    }
}

// A marker or cursor that moved away from under the pointer does not keep its hover shape.
void TFormMain::ResetPointer(WavePanel::Box box) {
    QWidget *paintBox = wavePanel_->PaintBox(box);
    // Only a grab held by this very box is released, so that of another widget is left alone. The
    // drag state in pointer_ is not touched.
    if (QWidget *grabber = QWidget::mouseGrabber(); grabber == paintBox)
        grabber->releaseMouse();
    SetPointerShape(box, cursors::PointerShape::Default);
}

// The box's pointer shape, set only when it changes (a move over the box asks for it every time).
void TFormMain::SetPointerShape(WavePanel::Box box, cursors::PointerShape shape) {
    // The array is indexed by the box number. It mirrors what was last set, so a cursor set on a
    // paint box by another route would go unnoticed here and the shape might not be restored.
    cursors::PointerShape &shown = pointerShapes_[static_cast<std::size_t>(box)];
    if (shown == shape)
        return;
    shown = shape;
    wavePanel_->PaintBox(box)->setCursor(Shape(shape));
}

void TFormMain::RollRefresh() {
    // Outside running roll mode this does nothing, so callers may use it after any move without
    // testing the mode themselves.
    const SettingsValues &v = settings_.Values();
    if (v.rollActive && run_->Mode() != RunMode::Stopped)
        run_->TimerRollTimer();
}

// ---- Scroll bar (time view) -------------------------------------------------------------------------

void TFormMain::ScrollBarScrolled(int position) {
    if (!run_ || !run_->State().LayoutReady)
        return;
    const SettingsValues &v = settings_.Values();
    // The user has chosen the view, so a realignment during the scroll must not pull it back to
    // the trigger. Each way out of this method has to clear the flag again.
    run_->SetKeepShift(true);
    if (state_.SpectrumOnTop()) {
        // The spectrum view: the bar stands for the bin at the centre.
        const cursors::SpectrumScrollResult result =
            spectrum_.ScrollTo(position, renderer_.Geometry().waveAreaWidth);
        if (result.kind == cursors::SpectrumScrollResult::Kind::PutBack) {
            // Setting the slider would otherwise signal a scroll and lead straight back into this
            // method.
            const QSignalBlocker block(wavePanel_->ScrollBar1());
            wavePanel_->ScrollBar1()->setSliderPosition(result.putBackPosition);
        } else {
            RepaintDisplay();
            ShowTimeCursors();
            RollRefresh();
        }
        run_->SetKeepShift(false);
        return;
    }
    // The pixel carry goes in and comes back out with a move, so what is left over from one scroll
    // counts in the next.
    const cursors::TimeScrollResult result = cursors::TimeScroll(
        {position, scrollUnit_, v.recordLength, run_->Scaling().ScreenPoints(),
         renderer_.Geometry().waveAreaWidth, state_.viewStart, run_->State().RollPixelCarry});
    switch (result.kind) {
    case cursors::TimeScrollResult::Kind::Ignored:
        break;
    case cursors::TimeScrollResult::Kind::PutBack: {
        const QSignalBlocker block(wavePanel_->ScrollBar1());
        wavePanel_->ScrollBar1()->setSliderPosition(result.putBackPosition);
        break;
    }
    case cursors::TimeScrollResult::Kind::Moved:
        run_->SetRollPixelCarry(result.carry);
        state_.viewStart = result.viewStart;
        RepaintDisplay();
        ShowTimeCursors();
        // The flag is cleared before the roll refresh, which therefore runs under the normal
        // alignment rule. The clearing after the switch serves the other two outcomes.
        run_->SetKeepShift(false);
        RollRefresh();
        break;
    }
    run_->SetKeepShift(false);
}

void TFormMain::SetViewStart(int index) {
    // The start worked out in RealignView can be negative: a trigger at 200 with 1000 points on
    // the screen and a fraction of 0.5 gives -300. That is why it passes through
    // display::SetViewStart, together with the screen points and the record length, and is not
    // stored as it is.
    state_.viewStart =
        display::SetViewStart(index, run_->Scaling().ScreenPoints(), settings_.Values().recordLength);
}

// Keeps the trigger point where it was on the screen when the points per screen change or a record
// arrives; a scroll or a stepped trigger position keeps the view where it is.
void TFormMain::RealignView() {
    if (!run_ || !run_->State().LayoutReady)
        return;
    const SettingsValues &v = settings_.Values();
    const int screenPoints = run_->Scaling().ScreenPoints();
    const long double trigFrac = renderer_.ViewState().trigFrac;
    // The bar counts scrollUnit_ steps per record point: with a unit of 100, slider position 1250
    // is point 12. It is read before anything below can move the bar.
    const int barIndex = wavePanel_->ScrollBar1()->sliderPosition() / scrollUnit_;
    int start = state_.viewStart;
    // A fraction of -1 means there is no trigger place to hold. Otherwise a trigger at 5000 with
    // 2000 points on the screen and a fraction of 0.25 gives 5000 - 500 = 4500. Failing that, the
    // bar decides if the timebase is changing or the view reaches the record's end, as 9000 + 2000
    // does in a record of 10000; in all other cases the old start stays.
    if (trigFrac != -1 && !run_->State().KeepShift)
        start = static_cast<int>(std::trunc(v.trigPosition - screenPoints * trigFrac));
    else if (run_->Scaling().TimebaseChanging(v.timePerDivNs) ||
             state_.viewStart + screenPoints >= v.recordLength)
        start = barIndex;
    SetViewStart(start);
    if (v.showFft)
        spectrum_.RealignCentre(run_->State().FileLoading, run_->State().KeepShift,
                                renderer_.Geometry().waveAreaWidth);
    // This comes last so that the scroll bar is updated from the new start and the new spectrum
    // centre.
    UpdateScrollPage();
}

} // namespace lumetrace
