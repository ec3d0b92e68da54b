#include "WavePanel.h"

#include "TraceRenderer.h"

#include <QPainter>

namespace lumetrace {

namespace {

// Fixed parts of the panel around the waveform area.
constexpr int kStripWidth = 20;  // position strip on the left, trigger-level strip on the right
constexpr int kTrigPosBand = 38; // trigger-position strip above
constexpr int kScrollBand = 18;  // scroll bar below
constexpr int kTrigPosInset = 5; // the strip's top inside its band

} // namespace

WavePanel::WavePanel(const display::TraceRenderer &renderer, QWidget *parent)
    : QWidget(parent), renderer_(renderer) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize WavePanel::sizeHint() const {
    const QSize wave = renderer_.WaveBitmap().size();
    return {wave.width() + 2 * kStripWidth, wave.height() + kTrigPosBand + kScrollBand};
}

void WavePanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.drawImage(kStripWidth, kTrigPosInset, renderer_.TrigPosStripBitmap());
    painter.drawImage(0, kTrigPosBand, renderer_.VoltStripBitmap());
    painter.drawImage(kStripWidth, kTrigPosBand, renderer_.WaveBitmap());
    painter.drawImage(kStripWidth + renderer_.WaveBitmap().width(), kTrigPosBand,
                      renderer_.TrigLevelStripBitmap());
}

} // namespace lumetrace
