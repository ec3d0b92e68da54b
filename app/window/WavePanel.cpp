#include "window/WavePanel.h"

#include "display/TraceRenderer.h"

#include <QPainter>
#include <QScrollBar>

namespace lumetrace {

using namespace display;

namespace {

// Width of the two side strips together, and the bands' minimum heights together.
constexpr int kStripsWidth = 2 * kSideStripWidth;
constexpr int kBandsHeight = kTrigPosBandMinHeight + kScrollBandMinHeight;

} // namespace

WavePanel::WavePanel(const TraceRenderer &renderer, QWidget *parent)
    : QWidget(parent), renderer_(renderer), scrollBar_(new QScrollBar(Qt::Horizontal, this)) {
    setObjectName(QStringLiteral("PanelWaveBase"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    scrollBar_->setObjectName(QStringLiteral("ScrollBar1"));
    scrollBar_->setRange(0, 1000000);
    scrollBar_->setPageStep(0);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    SetLayout(
        LayOutWavePanel({kDefaultWaveAreaWidth + kBevelAllowance, kDefaultWaveAreaHeight + kBevelAllowance}));
}

Size WavePanel::PanelWaveRoom() const {
    return {width() - kStripsWidth, height() - kBandsHeight};
}

void WavePanel::SetLayout(const WavePanelLayout &layout) {
    layout_ = layout;
    const int top = layout_.trigPosBandHeight + layout_.panelWave.height;
    scrollBar_->setGeometry(kScrollBarLeft, top + kScrollBarTop, layout_.scrollBarWidth, kScrollBarHeight);
    update();
}

QSize WavePanel::sizeHint() const {
    return {layout_.panelWave.width + kStripsWidth,
            layout_.panelWave.height + layout_.trigPosBandHeight + layout_.scrollBandHeight};
}

QSize WavePanel::minimumSizeHint() const {
    return {kDefaultWaveAreaWidth + kBevelAllowance + kStripsWidth,
            kDefaultWaveAreaHeight + kBevelAllowance + kBandsHeight};
}

void WavePanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    emit Resized();
}

void WavePanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const int waveTop = layout_.trigPosBandHeight;
    // PanelTrigP with its bevel, the strip inside.
    const QRect trigPanel(kTrigPosPanelLeft, layout_.trigPosPanelTop, layout_.trigPosPanelWidth,
                          kTrigPosPanelHeight);
    painter.setPen(palette().dark().color());
    painter.drawRect(trigPanel.adjusted(0, 0, -1, -1));
    painter.drawImage(kTrigPosPanelLeft + kTrigPosBevel, layout_.trigPosPanelTop + kTrigPosBevel,
                      renderer_.TrigPosStripBitmap());
    painter.drawImage(0, waveTop, renderer_.VoltStripBitmap());
    // PanelWave: a lowered bevel around the waveform area.
    const QRect panelWave(kSideStripWidth, waveTop, layout_.panelWave.width, layout_.panelWave.height);
    painter.setPen(palette().dark().color());
    painter.drawLine(panelWave.topLeft(), panelWave.topRight());
    painter.drawLine(panelWave.topLeft(), panelWave.bottomLeft());
    painter.setPen(palette().light().color());
    painter.drawLine(panelWave.bottomLeft(), panelWave.bottomRight());
    painter.drawLine(panelWave.topRight(), panelWave.bottomRight());
    painter.drawImage(kSideStripWidth + kPaintBoxWaveLeft, waveTop + layout_.paintBoxWaveTop,
                      renderer_.WaveBitmap());
    painter.drawImage(kSideStripWidth + layout_.panelWave.width, waveTop, renderer_.TrigLevelStripBitmap());
}

} // namespace lumetrace
