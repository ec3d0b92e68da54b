/*
 * Builds the FFT group of the front panel and keeps it in step with the settings. Control runs two
 * ways: the constructor wires the widgets to the host, which receives a Handler code with a value,
 * and Mirror writes the model's state back into the widgets. The other methods use the widget
 * pointers that the constructor fills. Both combo boxes have lists that depend on further
 * settings, so their entries are refreshed together with the selection. MirrorEnables is separate
 * from Mirror, and a caller that needs both has to call both.
 */
#include "window/Function3Sheet.h"

#include "analysis/Spectrum.h"
#include "shell/UpDown.h"
#include "window/PanelParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include <vector>

namespace lumetrace {

using namespace acquisition;

// MainMenu::Mirror fills its HScale submenu from this function too, so the menu and the combo box
// offer the same spans in the same order and one index fits both.
TextList FftSpanItems(const SettingsValues &v) {
    // Equivalent time counts only while it is active and the picture is not real time: with both
    // flags true the result is false, and the list follows the sample interval.
    const bool equivalent = v.equActive && !v.equShowsRealTime;
    return analysis::SpanList(v.memSizeIndex,
                              analysis::Spectrum::SpanListIndex(v.sampleIntervalNs, equivalent));
}

// Builds the widgets, lays them out and connects them last, so nothing done during set-up reaches
// the host through these connections. The host is kept by reference and has to outlive the sheet.
Function3Sheet::Function3Sheet(PanelHost &host, QWidget *parent) : QWidget(parent), host_(host) {
    QVBoxLayout *layout = SheetLayout(this);
    QGroupBox *panel =
        Group(QStringLiteral("FFT"), QStringLiteral("PanelFft"), QStringLiteral("FFT演算設定"), this);
    QGridLayout *grid = GroupGrid(panel);
    grid->setHorizontalSpacing(3);
    SpeedButtonFft = ToggleButton(QStringLiteral("FFT"), QStringLiteral("SpeedButtonFft"),
                                  QStringLiteral("FFT波形表示 (Ctrl+F)"), panel);
    UpDownFft = Arrows(Qt::Vertical, QStringLiteral("UpDownFft"),
                       QStringLiteral("FFT波形垂直軸ポジション設定 (Shift+PageUp/PageDown)"), panel);
    UpDownFft->SetRange(kPositionMin, kPositionMax);
    ComboBoxFftVScale =
        ListBox(QStringLiteral("ComboBoxFftVScale"), QStringLiteral("FFT波形垂直軸スケール設定"), panel);
    ComboBoxFftHScale =
        ListBox(QStringLiteral("ComboBoxFftHScale"), QStringLiteral("FFT波形水平軸スケール設定"), panel);
    LabelFftVScale = BuddyLabel(QStringLiteral("VS&cale"), ComboBoxFftVScale, panel);
    LabelFftVScale->setObjectName(QStringLiteral("LabelFftVScale"));
    LabelFftHScale = BuddyLabel(QStringLiteral("HSc&ale"), ComboBoxFftHScale, panel);
    LabelFftHScale->setObjectName(QStringLiteral("LabelFftHScale"));

    // Each set of radio buttons is handed a box of its own. Qt makes radio buttons with a common
    // parent exclusive, so putting two sets in one box would let a source choice clear the scale
    // type.
    LabelFftSrc = ButtonBox(QStringLiteral(" Source "), QStringLiteral("LabelFftSrc"), panel);
    RdBtnFftSrc[0] = RadioButton(QStringLiteral("CH&1"), QStringLiteral("RdBtnFftSrc1"),
                                 QStringLiteral("FFT演算チャンネルCH1設定"), LabelFftSrc);
    RdBtnFftSrc[1] = RadioButton(QStringLiteral("CH&2"), QStringLiteral("RdBtnFftSrc2"),
                                 QStringLiteral("FFT演算チャンネルCH2設定"), LabelFftSrc);
    LabelFftVsTyp = ButtonBox(QStringLiteral(" VScale Type "), QStringLiteral("LabelFftVsTyp"), panel);
    RdBtnFftVst[0] = RadioButton(QStringLiteral("lin&ear RMS"), QStringLiteral("RdBtnFftVstV"),
                                 QStringLiteral("FFT垂直軸スケール表示タイプリニアRMS設定"), LabelFftVsTyp);
    RdBtnFftVst[1] = RadioButton(QStringLiteral("&dBV RMS"), QStringLiteral("RdBtnFftVstdBV"),
                                 QStringLiteral("FFT垂直軸スケール表示タイプdBV RMS設定"), LabelFftVsTyp);
    LabelFftWnd = ButtonBox(QStringLiteral(" Window "), QStringLiteral("LabelFftWnd"), panel);
    // The three arrays run in parallel, and the position is also the value sent and mirrored:
    // index 2 is Hanning in captions, names and hints alike. The hints hold Japanese text and are
    // therefore read as UTF-8, while Latin-1 is enough for the others.
    const char *windowCaptions[] = {"&Rectangular", "Ha&mming", "Ha&nning", "&Blackman-Harris"};
    const char *windowNames[] = {"RdBtnFftWndRc", "RdBtnFftWndHm", "RdBtnFftWndHn", "RdBtnFftWndBh"};
    const char *windowHints[] = {"FFT窓関数方形窓設定", "FFT窓関数ハミング窓設定", "FFT窓関数ハニング窓設定",
                                 "FFT窓関数ブラックマン-ハリス窓設定"};
    for (std::size_t w = 0; w < RdBtnFftWnd.size(); ++w)
        RdBtnFftWnd[w] =
            RadioButton(QString::fromLatin1(windowCaptions[w]), QString::fromLatin1(windowNames[w]),
                        QString::fromUtf8(windowHints[w]), LabelFftWnd);

    grid->addWidget(SpeedButtonFft, 0, 0);
    grid->addWidget(UpDownFft, 0, 1);
    grid->addWidget(LabelFftVScale, 0, 2, Qt::AlignRight);
    grid->addWidget(ComboBoxFftVScale, 0, 3);
    grid->addWidget(LabelFftHScale, 1, 2, Qt::AlignRight);
    grid->addWidget(ComboBoxFftHScale, 1, 3);
    auto *groups = new QHBoxLayout;
    groups->addWidget(LabelFftSrc);
    groups->addWidget(LabelFftVsTyp);
    grid->addLayout(groups, 2, 0, 1, 4);
    grid->addWidget(LabelFftWnd, 3, 0, 1, 4);
    layout->addWidget(panel);
    layout->addStretch();

    SendChecked(SpeedButtonFft, host_, Handler::FftShown);
    // The position handler is told which trace moves, here TraceFft.
    SendArrows(UpDownFft, host_, Handler::PositionArrow, TraceFft);
    SendIndex(ComboBoxFftVScale, host_, Handler::FftVScale);
    SendIndex(ComboBoxFftHScale, host_, Handler::FftHScale);
    // The loop index becomes the value of the setting: the CH2 button sends 1 for FftSource, and
    // Mirror compares fftSource with the same index.
    for (int i = 0; i < 2; ++i) {
        SendValue(RdBtnFftSrc[static_cast<std::size_t>(i)], host_, Handler::FftSource, 0, i);
        SendValue(RdBtnFftVst[static_cast<std::size_t>(i)], host_, Handler::FftVsType, 0, i);
    }
    for (int w = 0; w < 4; ++w)
        SendValue(RdBtnFftWnd[static_cast<std::size_t>(w)], host_, Handler::FftWindow, 0, w);
}

void Function3Sheet::Mirror(const ScopeSettings &settings) {
    const SettingsValues &v = settings.Values();
    SpeedButtonFft->setChecked(v.showFft);
    // The type selects both the list of vertical scales and the index remembered for that type, so
    // switching from linear to dBV and back returns to the earlier linear scale.
    const auto type = static_cast<std::size_t>(v.fftVsType);
    ShowList(ComboBoxFftVScale, FftVScaleLists[type]);
    ShowIndex(ComboBoxFftVScale, v.fftVScaleByType[type]);
    // The list goes in before the index, because the index is a position in the list now valid;
    // selecting first would refer to the old entries.
    ShowList(ComboBoxFftHScale, FftSpanItems(v));
    ShowIndex(ComboBoxFftHScale, v.fftHScaleIndex);
    // Qt ignores setChecked(false) on the checked button of an exclusive set. Going from source 0
    // to 1, the call on CH1 changes nothing, and the following setChecked(true) on CH2 clears CH1.
    for (std::size_t i = 0; i < 2; ++i) {
        RdBtnFftSrc[i]->setChecked(v.fftSource == static_cast<int>(i));
        RdBtnFftVst[i]->setChecked(v.fftVsType == static_cast<int>(i));
    }
    for (std::size_t w = 0; w < RdBtnFftWnd.size(); ++w)
        RdBtnFftWnd[w]->setChecked(v.fftWindow == static_cast<int>(w));
}

// SpeedButtonFft is left out, since it is the control that turns the spectrum back on. Disabling
// the three boxes also disables the radio buttons inside them.
void Function3Sheet::MirrorEnables(const ScopeSettings &settings) {
    const bool shown = settings.Values().showFft;
    // The element type is spelled out because the widgets have different pointer types, from which
    // no common type could be deduced.
    for (QWidget *control :
         std::initializer_list<QWidget *>{UpDownFft, LabelFftVScale, ComboBoxFftVScale, LabelFftHScale,
                                          ComboBoxFftHScale, LabelFftSrc, LabelFftVsTyp, LabelFftWnd})
        control->setEnabled(shown);
}

// Looks for the checked button, so the change has to be mirrored before this is called. Handlers
// of controls without radio buttons leave the focus alone.
void Function3Sheet::FocusCheckedButton(const UserChange &change) {
    switch (change.handler) {
    case Handler::FftSource:
        MoveFocusToChecked({RdBtnFftSrc.begin(), RdBtnFftSrc.end()});
        break;
    case Handler::FftVsType:
        MoveFocusToChecked({RdBtnFftVst.begin(), RdBtnFftVst.end()});
        break;
    case Handler::FftWindow:
        MoveFocusToChecked({RdBtnFftWnd.begin(), RdBtnFftWnd.end()});
        break;
    default:
        break;
    }
}

void Function3Sheet::SetFftColor(const QColor &colour) {
    ShowCaptionColor(SpeedButtonFft, colour);
}

} // namespace lumetrace
