/*
 * Paints a fixed 400 by 220 pixel start-up panel, centred on the primary screen. The geometry is
 * fixed at compile time: the graticule is placed from the right edge and the text boxes take what
 * is left, so a change to the panel, margin or division size moves both. ShowAndPaint forces a
 * first picture, and paintEvent then draws in layers: background and frame, graticule with its
 * trace, texts. The two helpers share one painter, so pen, clip and render hints left by one step
 * carry into the next.
 */
#include "window/Splash.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>
#include <numbers>

namespace lumetrace {

namespace {

constexpr QSize kPanelSize{400, 220};
constexpr int kMargin = 24;

// Graticule: 8 × 6 divisions of 20 pixels, on the right of the panel.
constexpr int kDivision = 20;
// Whole-number division: 20 / 5 gives a tick every 4 pixels, and ticks meet the division lines
// only while kDivision is a multiple of 5.
constexpr int kMinorTick = kDivision / 5;
constexpr int kDivisionsX = 8;
constexpr int kDivisionsY = 6;
constexpr QRect kGraticule{kPanelSize.width() - kMargin - kDivisionsX * kDivision, 50, kDivisionsX *kDivision,
                           kDivisionsY *kDivision};

// Texts on the left, up to a gap before the graticule.
constexpr int kTextRight = kGraticule.left() - 18;
constexpr QRect kTitle{kMargin, 58, kTextRight - kMargin, 40};
constexpr QRect kUnit{kMargin, 106, kTextRight - kMargin, 28};
constexpr QRect kKind{kMargin, 136, kTextRight - kMargin, 22};

const QColor kPanelTop{0x1d, 0x26, 0x33};
const QColor kPanelBottom{0x0c, 0x10, 0x16};
const QColor kFrame{0x3c, 0x4b, 0x5e};
const QColor kAccent{0x4f, 0xc3, 0xf7};
const QColor kScreen{0x05, 0x0a, 0x0c};
const QColor kGrid{0x2a, 0x3d, 0x38};
const QColor kGridAxis{0x3f, 0x5e, 0x55};
const QColor kTrace{0xf5, 0xd5, 0x47};
const QColor kTitleText{0xf2, 0xf5, 0xf8};
const QColor kUnitText{0x7f, 0xd0, 0xff};
const QColor kKindText{0x9a, 0xa7, 0xb4};

// The system's own face at the largest pixel size up to `pixels` that keeps `text` inside `width`.
QFont FittingFont(const QFont &base, int pixels, bool bold, const QString &text, int width) {
    QFont font = base;
    font.setBold(bold);
    // Tries sizes downwards and stops at the first that fits. The last size set is 9, so a text
    // too wide even then keeps 9 pixels and may overrun the width.
    for (; pixels > 8; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

void DrawLine(QPainter &painter, const QFont &font, const QColor &colour, const QRect &box,
              const QString &text) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

TFormSplash::TFormSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormSplash"));
    // Qt then skips erasing the background, so paintEvent has to cover every pixel itself; its
    // gradient fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kPanelSize);
    // Without a primary screen the position is left to the window system.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect placed(QPoint(0, 0), kPanelSize);
        placed.moveCenter(screen->geometry().center());
        move(placed.topLeft());
    }
}

QRect TFormSplash::TitleRect() {
    return kTitle;
}

QRect TFormSplash::GraticuleRect() {
    return kGraticule;
}

void TFormSplash::ShowAndPaint() {
    show();
    raise();
    // show() only schedules painting, while repaint() calls paintEvent before returning; it needs
    // the window to be visible already.
    repaint();
    // Handles events already pending, which can also run handlers of other objects.
    QApplication::processEvents();
}

void TFormSplash::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, kPanelTop);
    shade.setColorAt(1, kPanelBottom);
    painter.fillRect(rect(), shade);
    painter.fillRect(QRect(0, 0, width(), 3), kAccent);
    painter.setPen(kFrame);
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel pen on pixel centres, so antialiasing does not smear
    // the frame over two rows.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    PaintGraticule(painter);
    PaintTexts(painter);
}

void TFormSplash::PaintGraticule(QPainter &painter) const {
    painter.fillRect(kGraticule, kScreen);

    // Without antialiasing, the one-pixel lines at whole coordinates stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen grid(kGrid, 1, Qt::DotLine);
    painter.setPen(grid);
    // Inner lines only, at x = 236 to 356; the frame drawn below covers the outer edges.
    for (int i = 1; i < kDivisionsX; ++i) {
        const int x = kGraticule.left() + i * kDivision;
        painter.drawLine(x, kGraticule.top(), x, kGraticule.bottom());
    }
    for (int i = 1; i < kDivisionsY; ++i) {
        const int y = kGraticule.top() + i * kDivision;
        painter.drawLine(kGraticule.left(), y, kGraticule.right(), y);
    }
    // Centre axes with minor ticks, as on the screen of a bench scope.
    const QPoint centre = kGraticule.center();
    painter.setPen(QPen(kGridAxis, 1));
    painter.drawLine(kGraticule.left(), centre.y(), kGraticule.right(), centre.y());
    painter.drawLine(centre.x(), kGraticule.top(), centre.x(), kGraticule.bottom());
    for (int x = kGraticule.left(); x <= kGraticule.right(); x += kMinorTick)
        painter.drawLine(x, centre.y() - 2, x, centre.y() + 2);
    for (int y = kGraticule.top(); y <= kGraticule.bottom(); y += kMinorTick)
        painter.drawLine(centre.x() - 2, y, centre.x() + 2, y);
    painter.setPen(QPen(kFrame, 1));
    // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's size, hence
    // the reduction.
    painter.drawRect(kGraticule.adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing, true);

    // One and a half periods of a sine, 2.2 divisions high, with a faint glow underneath.
    QPainterPath trace;
    const double amplitude = 2.2 * kDivision;
    const int samples = kGraticule.width();
    // Both ends count: 161 points, with phase running from 0 to 3 pi.
    for (int i = 0; i <= samples; ++i) {
        const double phase = 3.0 * std::numbers::pi * i / samples;
        // Screen y grows downwards, so the sine is subtracted to rise first. With an amplitude of
        // 44 pixels around 109.5 it spans 65.5 to 153.5, inside the graticule's 50 to 169.
        const QPointF point(kGraticule.left() + i, centre.y() + 0.5 - amplitude * std::sin(phase));
        if (i == 0)
            trace.moveTo(point);
        else
            trace.lineTo(point);
    }
    // The clip keeps the wide glow off the frame. It must be undone afterwards, or the texts,
    // which lie left of the graticule, would be cut away.
    painter.save();
    painter.setClipRect(kGraticule.adjusted(1, 1, -1, -1));
    QColor glow = kTrace;
    glow.setAlpha(60);
    painter.strokePath(trace, QPen(glow, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(trace, QPen(kTrace, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

void TFormSplash::PaintTexts(QPainter &painter) const {
    const QString title = QStringLiteral("Lumetrace");
    const QString unit = QStringLiteral("VR-T4700");
    const QString kind = QStringLiteral("USB Oscilloscope");
    const QFont base = font();
    DrawLine(painter, FittingFont(base, 34, true, title, kTitle.width()), kTitleText, kTitle, title);
    DrawLine(painter, FittingFont(base, 22, true, unit, kUnit.width()), kUnitText, kUnit, unit);
    DrawLine(painter, FittingFont(base, 14, false, kind, kKind.width()), kKindText, kKind, kind);

    // A rule under the name ties the texts together.
    painter.setPen(QPen(kAccent, 2));
    // Runs at y = 98, between the title box ending at 97 and the unit box starting at 106.
    painter.drawLine(kMargin, kTitle.bottom() + 1, kMargin + 36, kTitle.bottom() + 1);
}

} // namespace lumetrace
