// TFormVer: the version dialog. It shows the program picture, the program's name and version,
// and the versions of the driver, the device library, the unit's firmware and its FPGA. The
// version texts are computed once, when the dialog is created, from the numbers it is given.
#pragma once

#include <QDialog>
#include <QIcon>

#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QPainter;
class QPushButton;
class QFrame;

namespace lumetrace {

class TFormDrv;

// The version numbers as the unit and its libraries report them, before decoding.
struct VersionNumbers {
    std::uint32_t DriverVersion = 0;  // packed: four byte digits
    std::uint32_t LibraryVersion = 0; // packed
    std::uint8_t FirmwareVersion = 0; // byte 24 of the unit information
    std::uint8_t FpgaVersion = 0;     // byte 25 of the unit information
};

// A packed version b3 b2 b1 b0 (b3 the most significant byte) reads b3 × 10 + b2 + b1 × 0.1 + b0 × 0.01.
double PackedVersionValue(std::uint32_t packed);
// A one-byte version x reads x / 100.
double ByteVersionValue(std::uint8_t version);

inline constexpr int kVersionLineCount = 4;
// The four lines of PanelVer: driver, device library, firmware, FPGA. Without numbers (no usable
// unit, or a failed read) every line shows 0.00.
std::array<QString, kVersionLineCount> VersionLines(const std::optional<VersionNumbers> &numbers);

// The numbers of the opened unit: when the unit is usable and both the unit information and the
// versions can be read; nothing otherwise.
std::optional<VersionNumbers> ReadUnitVersions(TFormDrv &drv, bool deviceOk);

// The program's version as the dialog shows it.
QString ProgramVersionText();

// The program picture, drawn into `box` (it keeps its square shape, centred). The same drawing as
// ProgramPicture.svg.
void PaintProgramPicture(QPainter &painter, const QRectF &box);
// The program picture at the usual icon sizes, for the main window's icon.
QIcon ProgramIcon();

class TFormVer : public QDialog {
    Q_OBJECT
public:
    explicit TFormVer(const std::optional<VersionNumbers> &numbers, QWidget *parent = nullptr);

    // What M_VersionClick does: shows the dialog modally, centred on its parent.
    int Execute() { return exec(); }

    QLabel *VersionLabel(int line) const { return lines_[static_cast<std::size_t>(line)]; }
    QFrame *PanelVer() const { return panelVer_; }
    QPushButton *OKButton() const { return okButton_; }

private:
    QFrame *panelVer_;
    std::array<QLabel *, kVersionLineCount> lines_{};
    QPushButton *okButton_;
};

} // namespace lumetrace
