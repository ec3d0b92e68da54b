/*
 * Shows the version dialog and draws the program picture. ReadUnitVersions collects the numbers
 * from the driver object, VersionLines turns them into four texts, and the TFormVer constructor
 * lays these out once. The dialog does not read the driver itself, so the numbers must be fetched
 * before it is built. The dialog's picture and the icon share one painting routine that scales a
 * single set of coordinates.
 */
#include "window/UnitVer.h"

#include "driver/UnitDrv.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include <cmath>
#include <numbers>

namespace lumetrace {

namespace {

constexpr QSize kClientSize{369, 213};
constexpr QRect kIconRect{20, 16, 64, 64};
constexpr QRect kAppNameRect{104, 12, 250, 32};
constexpr QRect kProductNameRect{106, 44, 250, 24};
constexpr QRect kVersionRect{108, 72, 200, 18};
// Centred in the client width like the OK button below: (369 - 329) / 2 = 20 here, and (369 - 75)
// / 2 = 147 there.
constexpr QRect kPanelVerRect{20, 96, 329, 76};
constexpr QRect kOkRect{147, 180, 75, 25};
constexpr int kLineTop = 5; // first version line, in PanelVer
// The fourth line starts at 5 + 3 * 17 = 56, still within the panel's height of 76.
constexpr int kLinePitch = 17;

constexpr std::size_t kFirmwareByte = 24; // of the unit information
constexpr std::size_t kFpgaByte = 25;

// The order must match the names below and the values put together in VersionLines. Each format
// has to take exactly one double, because a format picked from an array at run time is not checked
// by the compiler.
const char *const kLineFormats[kVersionLineCount] = {
    "  Drv Version\t:   %5.2f",
    "  DLL Version\t:   %5.2f",
    "  Firm Version\t:   %5.2f",
    "  FPGA Version\t:   %5.2f",
};
const char *const kLineNames[kVersionLineCount] = {"LabelDrvVer", "LabelDllVer", "LabelFrmVer",
                                                   "LabelFpgaVer"};

QFont TitleFont(const QFont &base, int pixels) {
    QFont face = base;
    face.setFamily(QStringLiteral("Tahoma"));
    face.setStyleHint(QFont::SansSerif); // Tahoma is rarely installed here; take the system's sans
    face.setPixelSize(pixels);
    face.setBold(true);
    face.setItalic(true);
    return face;
}

QLabel *MakeLabel(const char *name, const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The picture in the version dialog: paints the program picture over its whole area.
class ProgramPictureView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        PaintProgramPicture(painter, rect());
    }
};

// The picture's colours, as in ProgramPicture.svg.
const QColor kBodyTop{0x1d, 0x26, 0x33};
const QColor kBodyBottom{0x0c, 0x10, 0x16};
const QColor kEdge{0x3c, 0x4b, 0x5e};
const QColor kScreen{0x05, 0x0a, 0x0c};
const QColor kGrid{0x2a, 0x3d, 0x38};
const QColor kAxis{0x3f, 0x5e, 0x55};
const QColor kTrace{0xf5, 0xd5, 0x47};
const QColor kAccent{0x4f, 0xc3, 0xf7};
const QColor kKnob{0x2a, 0x34, 0x40};

} // namespace

// Reads one decimal digit from each byte, the highest byte being the tens: 0x01020304 gives 10 + 2
// + 0.3 + 0.04 = 12.34. The bytes are not limited to 9, so a larger one runs into the next place:
// 0x0000000C gives 0.12.
double PackedVersionValue(std::uint32_t packed) {
    const auto digit = [packed](int byte) { return static_cast<double>((packed >> (8 * byte)) & 0xFF); };
    return digit(3) * 10 + digit(2) + digit(1) * 0.1 + digit(0) * 0.01;
}

// The first division is an integer one and drops the remainder, which the second term adds back as
// hundredths: 123 gives 1 + 23 * 0.01 = 1.23. The largest byte, 255, gives 2.55.
double ByteVersionValue(std::uint8_t version) {
    return version / 100 + (version % 100) * 0.01;
}

std::array<QString, kVersionLineCount> VersionLines(const std::optional<VersionNumbers> &numbers) {
    // Starts with zeros, so without numbers all four lines still appear and read 0.00.
    std::array<double, kVersionLineCount> values{};
    if (numbers) {
        values = {PackedVersionValue(numbers->DriverVersion), PackedVersionValue(numbers->LibraryVersion),
                  ByteVersionValue(numbers->FirmwareVersion), ByteVersionValue(numbers->FpgaVersion)};
    }
    std::array<QString, kVersionLineCount> lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = QString::asprintf(kLineFormats[i], values[i]);
    return lines;
}

// The tests run from left to right and stop at the first failure, so the driver is not called at
// all when the device is not ready. The fields are read only after both calls have succeeded; if
// either fails there is no partial result.
std::optional<VersionNumbers> ReadUnitVersions(TFormDrv &drv, bool deviceOk) {
    if (!deviceOk || !drv.ReadDevInfo() || !drv.ReadVersions())
        return std::nullopt;
    return VersionNumbers{drv.DriverVersion, drv.LibraryVersion, drv.DevInfo[kFirmwareByte],
                          drv.DevInfo[kFpgaByte]};
}

QString ProgramVersionText() {
    return QStringLiteral("Version 1.01");
}

void PaintProgramPicture(QPainter &painter, const QRectF &box) {
    // Drawn in the 64 × 64 units of the SVG's view box.
    const double side = std::min(box.width(), box.height());
    // The scale, pens and brushes set below are undone by the restore at the end, so the caller
    // can go on using its painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the square picture in the box: in a box of 100 x 64 the side is 64 and the picture
    // starts at x 50 - 32 = 18. The shift must come before the scale, which would otherwise
    // multiply it.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 64, side / 64);

    QLinearGradient shade(0, 2, 0, 62);
    shade.setColorAt(0, kBodyTop);
    shade.setColorAt(1, kBodyBottom);
    painter.setPen(QPen(kEdge, 1.5));
    painter.setBrush(shade);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // Covers x 8 to 56 and y 10 to 46. The axes cross at its centre (32, 28), and the grid lines
    // at x 20 and 44 and y 19 and 37 lie at its quarters.
    const QRectF screen(8, 10, 48, 36);
    painter.setPen(QPen(kEdge, 1));
    painter.setBrush(kScreen);
    painter.drawRoundedRect(screen, 3, 3);
    painter.setPen(QPen(kGrid, 0.75));
    for (const double x : {20.0, 44.0})
        painter.drawLine(QPointF(x, screen.top()), QPointF(x, screen.bottom()));
    for (const double y : {19.0, 37.0})
        painter.drawLine(QPointF(screen.left(), y), QPointF(screen.right(), y));
    painter.setPen(QPen(kAxis, 0.75));
    painter.drawLine(QPointF(32, screen.top()), QPointF(32, screen.bottom()));
    painter.drawLine(QPointF(screen.left(), 28), QPointF(screen.right(), 28));

    // One and a half periods of a sine across the screen, with a faint glow underneath.
    constexpr int kSteps = 46;
    QPainterPath trace;
    for (int i = 0; i <= kSteps; ++i) {
        // As i goes from 0 to 46, x goes from 9 to 55, one unit inside the screen on each side,
        // and the angle from 0 to 3 pi. Since y grows downwards, the minus sign makes the curve
        // rise first; it swings between 17 and 39. The product with pi comes before the division,
        // so that this is not an integer division.
        const QPointF point(9 + i, 28 - 11 * std::sin(3 * std::numbers::pi * i / kSteps));
        if (i == 0)
            trace.moveTo(point);
        else
            trace.lineTo(point);
    }
    painter.setBrush(Qt::NoBrush);
    QColor glow = kTrace;
    glow.setAlphaF(0.25);
    painter.strokePath(trace, QPen(glow, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(trace, QPen(kTrace, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // The two channels' knobs and a button between them.
    painter.setBrush(kKnob);
    painter.setPen(QPen(kTrace, 1.5));
    painter.drawEllipse(QPointF(20, 54), 3.5, 3.5);
    painter.setPen(QPen(kAccent, 1.5));
    painter.drawEllipse(QPointF(44, 54), 3.5, 3.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawRoundedRect(QRectF(28, 52.5, 8, 3), 1.5, 1.5);
    painter.restore();
}

// Paints each size anew from the same coordinates, which keeps small icons sharper than shrinking
// a large one. QPixmap needs the application object, so this can be called only once that exists.
QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(size, size);
        // A new pixmap has undefined contents, and the picture's rounded corners leave parts of it
        // unpainted.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        PaintProgramPicture(painter, QRectF(0, 0, size, size));
        // Painting has to be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

TFormVer::TFormVer(const std::optional<VersionNumbers> &numbers, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormVer"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFixedSize(kClientSize);
    QFont face = font();
    face.setPixelSize(12);
    // Set before the children are made, which inherit it; the two titles get larger fonts derived
    // from the same face.
    setFont(face);

    auto *picture = new ProgramPictureView(this);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->setGeometry(kIconRect);

    QLabel *appName = MakeLabel("AppName", QStringLiteral("Lumetrace"), this);
    appName->setFont(TitleFont(face, 23));
    appName->setGeometry(kAppNameRect);
    QLabel *productName = MakeLabel("ProductName", QStringLiteral("for VR-T4700"), this);
    productName->setFont(TitleFont(face, 17));
    productName->setGeometry(kProductNameRect);
    QLabel *version = MakeLabel("Version", QStringLiteral("Version 0.00"), this);
    version->setGeometry(kVersionRect);
    version->setText(ProgramVersionText());

    panelVer_ = new QFrame(this);
    panelVer_->setObjectName(QStringLiteral("PanelVer"));
    panelVer_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panelVer_->setGeometry(kPanelVerRect);

    const std::array<QString, kVersionLineCount> texts = VersionLines(numbers);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        QLabel *line = MakeLabel(kLineNames[i], texts[i], panelVer_);
        // Without a layout a label keeps a default size, so it is fitted to its text here. The
        // centring below depends on that width.
        line->adjustSize();
        lines_[i] = line;
    }
    // All four lines start where the first one is centred in the panel.
    const int left = (panelVer_->width() - lines_[0]->width() - 4) / 2;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        lines_[i]->move(left, kLineTop + static_cast<int>(i) * kLinePitch);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setGeometry(kOkRect);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    // With the focus on the button from the start, Space closes the dialog as well as Enter.
    okButton_->setFocus();
}

} // namespace lumetrace
