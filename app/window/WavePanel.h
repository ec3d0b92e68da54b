// The waveform panel: shows the display's off-screen images where the layout puts them: the
// position strip on the left, the waveform area in its lowered bevel, the trigger-level strip on
// the right, the trigger-position strip above and the scroll bar below. Each drawing surface has a
// paint box of its own (PaintBoxWave, PaintBoxVolt, PaintBoxTrigL, PaintBoxTrigP) that takes the
// pointer, carries the hint and reports presses, moves and releases in the surface's own
// coordinates; the panel paints the images under them.
#pragma once

#include "display/ScreenGeometry.h"

#include <QEvent>
#include <QWidget>
#include <array>
#include <cstdint>

class QScrollBar;

namespace lumetrace::display {
class TraceRenderer;
}

namespace lumetrace {

class WavePanel : public QWidget {
    Q_OBJECT
public:
    enum class Box : std::uint8_t { Wave, Volt, TrigL, TrigP };
    Q_ENUM(Box)

    WavePanel(const display::TraceRenderer &renderer, QWidget *parent = nullptr);

    // The room PanelWave has inside this widget with both bands at their minimum heights.
    display::Size PanelWaveRoom() const;
    void SetLayout(const display::WavePanelLayout &layout);
    const display::WavePanelLayout &Layout() const { return layout_; }
    QScrollBar *ScrollBar1() const { return scrollBar_; }
    QWidget *PaintBox(Box box) const { return boxes_[static_cast<std::size_t>(box)]; }
    QWidget *PaintBoxTrigL() const { return PaintBox(Box::TrigL); }
    QWidget *PaintBoxTrigP() const { return PaintBox(Box::TrigP); }
    // Where PanelWave and PanelTrigP lie in this widget (bevels included).
    QRect PanelWaveRect() const;
    QRect PanelTrigPRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The panel got a new size: the window snaps and lays the waveform area out again.
    void Resized();
    // The pointer on a paint box: a press (MouseButtonPress), a move (MouseMove, also without a
    // button held) or a release (MouseButtonRelease), at a point of the box.
    void Pointer(lumetrace::WavePanel::Box box, QEvent::Type type, QPoint at, Qt::MouseButton button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const display::TraceRenderer &renderer_;
    display::WavePanelLayout layout_;
    QScrollBar *scrollBar_;
    std::array<QWidget *, 4> boxes_{};
};

} // namespace lumetrace
