// The waveform panel: shows the display's off-screen images where the layout puts them: the
// position strip on the left, the waveform area in its lowered bevel, the trigger-level strip on
// the right, the trigger-position strip above and the scroll bar below. The two strips that the
// user can grab are paint boxes of their own (PaintBoxTrigL, PaintBoxTrigP) that carry their
// hints; the panel paints the images under them.
#pragma once

#include "display/ScreenGeometry.h"

#include <QWidget>

class QScrollBar;

namespace lumetrace::display {
class TraceRenderer;
}

namespace lumetrace {

class WavePanel : public QWidget {
    Q_OBJECT
public:
    WavePanel(const display::TraceRenderer &renderer, QWidget *parent = nullptr);

    // The room PanelWave has inside this widget with both bands at their minimum heights.
    display::Size PanelWaveRoom() const;
    void SetLayout(const display::WavePanelLayout &layout);
    const display::WavePanelLayout &Layout() const { return layout_; }
    QScrollBar *ScrollBar1() const { return scrollBar_; }
    QWidget *PaintBoxTrigL() const { return paintBoxTrigL_; }
    QWidget *PaintBoxTrigP() const { return paintBoxTrigP_; }
    // Where PanelWave and PanelTrigP lie in this widget (bevels included).
    QRect PanelWaveRect() const;
    QRect PanelTrigPRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The panel got a new size: the window snaps and lays the waveform area out again.
    void Resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const display::TraceRenderer &renderer_;
    display::WavePanelLayout layout_;
    QScrollBar *scrollBar_;
    QWidget *paintBoxTrigL_;
    QWidget *paintBoxTrigP_;
};

} // namespace lumetrace
