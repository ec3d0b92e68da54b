/*
 * Shows the renderer's finished images around a scroll bar and turns mouse events on four
 * transparent child widgets into one signal. SetLayout stores the layout and places the children
 * from it; painting then draws each image at the place of its child, so a pointer position is also
 * a pixel of the image. A resize moves nothing here: it emits Resized, and the old layout stays in
 * force until SetLayout is called again.
 */
#include "window/WavePanel.h"

#include "display/TraceRenderer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace lumetrace {

using namespace display;

namespace {

// Width of the two side strips together, and the bands' minimum heights together.
constexpr int kStripsWidth = 2 * kSideStripWidth;
// The layout may make the bands taller than this; sizes that depend on the current layout use its
// own band heights instead.
constexpr int kBandsHeight = kTrigPosBandMinHeight + kScrollBandMinHeight;
// PanelWave's lowered bevel; PanelTrigP's is as wide as the margin of PaintBoxTrigP inside it.
constexpr int kPanelWaveBevel = 3;

// A paint box the panel paints under: it only takes the pointer and carries the hint.
QWidget *NewPaintBox(const QString &name, const QString &hint, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setToolTip(hint);
    // Without tracking, Qt reports moves only while a button is held, and Pointer also promises
    // the others.
    box->setMouseTracking(true);
    return box;
}

// A panel with a lowered bevel of the given width around a white face: the shadow on the top and
// left edges, the highlight on the bottom and right ones.
void DrawLoweredPanel(QPainter &painter, const QRect &panel, int bevel, const QPalette &palette) {
    painter.fillRect(panel, Qt::white);
    // Each pass draws a ring one pixel wide and then shrinks the rectangle, so a bevel of 3 on a
    // 100 × 50 panel leaves a white face of 94 × 44. The top line stops one pixel short and the
    // bottom line starts one pixel in, which gives the top right corner to the highlight and the
    // bottom left one to the shadow.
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

// The boxes must be created in the order of the Box enum: PaintBox indexes the array by it and
// eventFilter turns the index back into a Box.
WavePanel::WavePanel(const TraceRenderer &renderer, QWidget *parent)
    : QWidget(parent), renderer_(renderer), scrollBar_(new QScrollBar(Qt::Horizontal, this)),
      boxes_{NewPaintBox(QStringLiteral("PaintBoxWave"), QString(), this),
             NewPaintBox(QStringLiteral("PaintBoxVolt"), QString(), this),
             NewPaintBox(QStringLiteral("PaintBoxTrigL"), QStringLiteral("トリガレベル設定 (Shift+Ctrl+↑/↓)"),
                         this),
             NewPaintBox(QStringLiteral("PaintBoxTrigP"),
                         QStringLiteral("トリガポジション設定 (Shift+Ctrl+←/→)"), this)} {
    for (QWidget *box : boxes_)
        box->installEventFilter(this);
    setObjectName(QStringLiteral("PanelWaveBase"));
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    scrollBar_->setObjectName(QStringLiteral("ScrollBar1"));
    // The range is fixed and does not follow the record length, so positions are fractions of a
    // million, not samples.
    scrollBar_->setRange(0, 1000000);
    scrollBar_->setPageStep(0);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    // Gives layout_ usable values before the first paint or size hint, without relying on the
    // widget's own size.
    SetLayout(
        LayOutWavePanel({kDefaultWaveAreaWidth + kBevelAllowance, kDefaultWaveAreaHeight + kBevelAllowance}));
}

// Nothing is clamped: a widget narrower than the strips or lower than the bands gives a negative
// size.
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
    PaintBox(Box::Wave)->setGeometry(panelWave.left() + kPaintBoxWaveLeft,
                                     panelWave.top() + layout_.paintBoxWaveTop, layout_.paintBoxWave.width,
                                     layout_.paintBoxWave.height);
    PaintBox(Box::Volt)->setGeometry(0, panelWave.top(), layout_.voltStrip.width, layout_.voltStrip.height);
    // QRect::right() is the last column inside, hence the + 1: a panel at 50 that is 100 wide ends
    // at 149 and the strip starts at 150.
    PaintBox(Box::TrigL)
        ->setGeometry(panelWave.right() + 1, panelWave.top(), layout_.trigLevelStrip.width,
                      layout_.trigLevelStrip.height);
    const QRect trigPanel = PanelTrigPRect();
    PaintBox(Box::TrigP)
        ->setGeometry(trigPanel.left() + kTrigPosBevel, trigPanel.top() + kTrigPosBevel,
                      layout_.trigPosStrip.width, layout_.trigPosStrip.height);
    // The images are painted by the panel and not by the boxes, so the panel itself has to be
    // repainted.
    update();
}

QSize WavePanel::sizeHint() const {
    return {layout_.panelWave.width + kStripsWidth,
            layout_.panelWave.height + layout_.trigPosBandHeight + layout_.scrollBandHeight};
}

// Built from the default sizes, not from layout_, so the minimum does not grow with the current
// layout.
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
    // Drawn after the panel, whose white face would otherwise cover the image.
    painter.drawImage(PaintBox(Box::TrigP)->pos(), renderer_.TrigPosStripBitmap());
    // The side strips, and PanelWave with the waveform area (PaintBoxWave) inside its bevel.
    const QRect panelWave = PanelWaveRect();
    painter.drawImage(0, panelWave.top(), renderer_.VoltStripBitmap());
    DrawLoweredPanel(painter, panelWave, kPanelWaveBevel, palette());
    painter.drawImage(PaintBox(Box::Wave)->pos(), renderer_.WaveBitmap());
    painter.drawImage(PaintBox(Box::TrigL)->pos(), renderer_.TrigLevelStripBitmap());
}

bool WavePanel::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
        // Qt sends a double click in place of the second press, so passing it on as a press keeps
        // each release paired with one. For a move, button() is Qt::NoButton.
        for (std::size_t b = 0; b < boxes_.size(); ++b)
            if (watched == boxes_[b]) {
                const auto *mouse = static_cast<QMouseEvent *>(event);
                // A double click is a second press.
                emit Pointer(static_cast<Box>(b),
                             type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : type,
                             mouse->position().toPoint(), mouse->button());
                // Ends the event here, so it does not travel on to the box or its parents. Other
                // events, such as the one for the hint, take the normal way.
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumetrace
