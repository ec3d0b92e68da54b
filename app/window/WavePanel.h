// The waveform panel: shows the display's off-screen images where the layout puts the
// waveform area, its two side strips and the trigger-position strip above it.
#pragma once

#include <QWidget>

namespace lumetrace::display {
class TraceRenderer;
}

namespace lumetrace {

class WavePanel : public QWidget {
    Q_OBJECT
public:
    WavePanel(const display::TraceRenderer &renderer, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const display::TraceRenderer &renderer_;
};

} // namespace lumetrace
