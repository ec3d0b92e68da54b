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
// PanelWave's lowered bevel; PanelTrigP's is as wide as the margin of PaintBoxTrigP inside it.
constexpr int kPanelWaveBevel = 3;

// A paint box the panel paints under: it only takes the pointer and carries the hint.
QWidget *PaintBox(const QString &name, const QString &hint, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setToolTip(hint);
    return box;
}

// A panel with a lowered bevel of the given width around a white face: the shadow on the top and
// left edges, the highlight on the bottom and right ones.
void DrawLoweredPanel(QPainter &painter, const QRect &panel, int bevel, const QPalette &palette) {
    painter.fillRect(panel, Qt::white);
    QRect ring = panel;
    for (int i = 0; i < bevel; ++i) {
        painter.setPen(palette.dark().color());
        painter.drawLine(ring.topLeft(), ring.topRight() - QPoint(1, 0));
        painter.drawLine(ring.topLeft(), ring.bottomLeft());
        painter.setPen(palette.light().color());
        painter.drawLine(ring.topRight(), ring.bottomRight());
        painter.drawLine(ring.bottomLeft() + QPoint(1, 0), ring.bottomRight());
        ring.adjust(1, 1, -1, -1);
    }
}

} // namespace

WavePanel::WavePanel(const TraceRenderer &renderer, QWidget *parent)
    : QWidget(parent), renderer_(renderer), scrollBar_(new QScrollBar(Qt::Horizontal, this)),
      paintBoxTrigL_(PaintBox(QStringLiteral("PaintBoxTrigL"),
                              QStringLiteral("トリガレベル設定 (Shift+Ctrl+↑/↓)"), this)),
      paintBoxTrigP_(PaintBox(QStringLiteral("PaintBoxTrigP"),
                              QStringLiteral("トリガポジション設定 (Shift+Ctrl+←/→)"), this)) {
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

QRect WavePanel::PanelWaveRect() const {
    return {kSideStripWidth, layout_.trigPosBandHeight, layout_.panelWave.width, layout_.panelWave.height};
}

QRect WavePanel::PanelTrigPRect() const {
    return {kTrigPosPanelLeft, layout_.trigPosPanelTop, layout_.trigPosPanelWidth, kTrigPosPanelHeight};
}

void WavePanel::SetLayout(const WavePanelLayout &layout) {
    layout_ = layout;
    const int top = layout_.trigPosBandHeight + layout_.panelWave.height;
    scrollBar_->setGeometry(kScrollBarLeft, top + kScrollBarTop, layout_.scrollBarWidth, kScrollBarHeight);
    const QRect panelWave = PanelWaveRect();
    paintBoxTrigL_->setGeometry(panelWave.right() + 1, panelWave.top(), layout_.trigLevelStrip.width,
                                layout_.trigLevelStrip.height);
    const QRect trigPanel = PanelTrigPRect();
    paintBoxTrigP_->setGeometry(trigPanel.left() + kTrigPosBevel, trigPanel.top() + kTrigPosBevel,
                                layout_.trigPosStrip.width, layout_.trigPosStrip.height);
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
    // PanelTrigP with the top strip (PaintBoxTrigP) inside its bevel.
    const QRect trigPanel = PanelTrigPRect();
    DrawLoweredPanel(painter, trigPanel, kTrigPosBevel, palette());
    painter.drawImage(paintBoxTrigP_->pos(), renderer_.TrigPosStripBitmap());
    // The side strips, and PanelWave with the waveform area (PaintBoxWave) inside its bevel.
    const QRect panelWave = PanelWaveRect();
    painter.drawImage(0, panelWave.top(), renderer_.VoltStripBitmap());
    DrawLoweredPanel(painter, panelWave, kPanelWaveBevel, palette());
    painter.drawImage(panelWave.left() + kPaintBoxWaveLeft, panelWave.top() + layout_.paintBoxWaveTop,
                      renderer_.WaveBitmap());
    painter.drawImage(paintBoxTrigL_->pos(), renderer_.TrigLevelStripBitmap());
}

} // namespace lumetrace
