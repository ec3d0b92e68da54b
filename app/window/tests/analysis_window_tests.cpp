// The math trace and the spectrum in the main window, offscreen, with and without the simulated
// unit: their controls and menus, the trace on the screen, the spectrum of the unit's 1 kHz sine,
// the scales kept per vertical type and the spectrum worker in roll mode at 1 MPoint.
#include "window/tests/MainWindowFixture.h"

#include "acquisition/RecordBuffers.h"
#include "display/ScreenGeometry.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

namespace lumetrace {
namespace {

using acquisition::TraceFft;
using acquisition::TraceMath;

class AnalysisWindowTest : public MainWindowTest {
protected:
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : form_.get(), key, modifiers);
        QCoreApplication::processEvents();
    }
    const acquisition::SettingsValues &Values() const { return form_->Settings().Values(); }
    // Pixels of the waveform area in a display colour.
    int PixelsOf(int slot) {
        return CountPixels(form_->Renderer().WaveBitmap(), form_->Renderer().Palette().Rgb(slot));
    }
};

TEST_F(AnalysisWindowTest, TheMathTraceFollowsItsControlsAndMenus) {
    StartUnits();
    Open();
    TakeAndHoldARecord();
    ASSERT_EQ(PixelsOf(display::SlotMath), 0);
    Key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(Values().showMath);
    EXPECT_TRUE(Control<QToolButton>("SpeedButtonMath")->isChecked());
    EXPECT_TRUE(MenuItem({"表示(&V)", "M&ATH"})->isChecked());
    EXPECT_EQ(form_->Display().traceLayer[TraceMath], 1);
    EXPECT_GT(PixelsOf(display::SlotMath), 100);
    EXPECT_TRUE(Control<QWidget>("PanelSIMath")->isVisible());
    EXPECT_EQ(Control<QLabel>("LblSIMathOpe")->text(), QStringLiteral("   CH1＋CH2"));

    // The menu's items act as the panel's controls.
    MenuItem({"設定(&S)", "&MATHEMATICS", "Oper&ator", "÷"})->trigger();
    EXPECT_TRUE(Control<QRadioButton>("RdBtnDiv")->isChecked());
    MenuItem({"設定(&S)", "&MATHEMATICS", "&1st", "CH&2"})->trigger();
    MenuItem({"設定(&S)", "&MATHEMATICS", "&2nd", "CH&1"})->trigger();
    EXPECT_EQ(Control<QLabel>("LblSIMathOpe")->text(), QStringLiteral("   CH2÷CH1"));
    MenuItem({"設定(&S)", "&MATHEMATICS", "S&cale", "1V"})->trigger();
    EXPECT_EQ(Control<QComboBox>("ComboBoxMath")->currentText(), QStringLiteral("1V"));
    EXPECT_EQ(Values().voltPerDivMv[TraceMath], 1000);
    Choose(Control<QComboBox>("ComboBoxMath"), 8);
    EXPECT_TRUE(MenuItem({"設定(&S)", "&MATHEMATICS", "S&cale", "500mV"})->isChecked());

    // The spectrum hides the math trace and disables its controls; the settings stay.
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Values().showFft);
    EXPECT_FALSE(Control<QToolButton>("SpeedButtonMath")->isEnabled());
    EXPECT_FALSE(Control<QComboBox>("ComboBoxMath")->isEnabled());
    EXPECT_FALSE(MenuItem({"表示(&V)", "M&ATH"})->isEnabled());
    EXPECT_EQ(PixelsOf(display::SlotMath), 0);
    EXPECT_EQ(Control<QLabel>("LblSIMath")->text(), QStringLiteral(" FFT"));
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Control<QComboBox>("ComboBoxMath")->isEnabled());
    EXPECT_EQ(Values().mathOperator, acquisition::kMathDiv);
    EXPECT_EQ(Control<QLabel>("LblSIMath")->text(), QStringLiteral(" MATH"));
}

TEST_F(AnalysisWindowTest, TheSpectrumOfTheUnitsSinePeaksAtOneKilohertz) {
    StartUnits();
    Open();
    Key(Qt::Key_F, Qt::ControlModifier);
    auto *span = Control<QComboBox>("ComboBoxFftHScale");
    Choose(span, span->count() - 1); // the finest span of the list
    Key(Qt::Key_Insert, Qt::ControlModifier);
    TakeAndHoldARecord();
    form_->RepaintDisplay();
    const analysis::Spectrum &spectrum = form_->Spectrum();
    int peak = 1;
    double peakPower = 0;
    for (int bin = 1; bin < spectrum.bins; ++bin) {
        const double power = spectrum.ShownRe()[bin] * spectrum.ShownRe()[bin] +
                             spectrum.ShownIm()[bin] * spectrum.ShownIm()[bin];
        if (power > peakPower) {
            peakPower = power;
            peak = bin;
        }
    }
    EXPECT_NEAR(static_cast<double>(peak * spectrum.binHz), 1000.0, static_cast<double>(spectrum.binHz));
    // The frequency readout of the spectrum view.
    Key(Qt::Key_T, Qt::ShiftModifier);
    EXPECT_EQ(Control<QLabel>("LblSIDt")->text(), QStringLiteral(" Time ( FFT )"));
    EXPECT_TRUE(form_->Kept().DtText.contains(QStringLiteral("Hz"))) << form_->Kept().DtText.toStdString();
    Shot("spectrum");
}

TEST_F(AnalysisWindowTest, ASineOfOneVoltReadsMinusThreeDbvAtItsPeak) {
    StartUnits();
    Open();
    // The probe first: the volts/div list follows it.
    auto *probe = Control<QComboBox>("ComboBoxPb1");
    auto *vd = Control<QComboBox>("ComboBoxVd1");
    Choose(probe, probe->findText(QStringLiteral("x1")));
    Choose(vd, vd->findText(QStringLiteral("1V")));
    ASSERT_EQ(Values().voltPerDivMv[0] * Values().probeFactor[0], 1000);
    TakeAndHoldARecord();
    // At 1 V/div 102 codes are 0.996 V: a sine at a quarter of the sample rate lies exactly on bin
    // 2048 of the 10 kPoint spectrum and reads -3.04 dBV (RMS) with the rectangular window.
    std::uint32_t *view = form_->Run().Records().View();
    static constexpr int kPattern[4] = {0, 102, 0, -102};
    for (int i = 0; i < 8192; ++i)
        view[i] = acquisition::MakeSampleWord(512 + kPattern[i % 4], 512);
    Key(Qt::Key_F, Qt::ControlModifier);
    Control<QRadioButton>("RdBtnFftVstdBV")->click();
    auto *span = Control<QComboBox>("ComboBoxFftHScale");
    Choose(span, 0); // the whole spectrum
    form_->RepaintDisplay();

    // The peak is the top of the bar the spectrum draws up from the floor in the column with the
    // most spectrum pixels; the first delta-v cursor put on that row reads the peak's level within
    // one cursor step (0.4 dB at 20 dB/div).
    const QImage &wave = form_->Renderer().WaveBitmap();
    const QRgb fft = form_->Renderer().Palette().Rgb(display::SlotFft);
    auto spectrumPixels = [&](int x) {
        int n = 0;
        for (int y = 0; y < wave.height(); ++y)
            n += wave.pixel(x, y) == fft;
        return n;
    };
    int column = 1;
    for (int x = 1; x < wave.width() - 1; ++x)
        if (spectrumPixels(x) > spectrumPixels(column))
            column = x;
    int peakRow = wave.height() - 2;
    while (peakRow > 0 && wave.pixel(column, peakRow - 1) == fft)
        --peakRow;
    ASSERT_LT(peakRow, wave.height() / 2);
    const long double scale = form_->Renderer().Geometry().posScaleY;
    int dv = 0;
    while (dv < 400 && display::RoundInt(dv * scale) < peakRow)
        ++dv;
    ASSERT_TRUE(form_->Cursors().State().showDv);
    form_->Cursors().State().dv = {dv, 300};
    form_->Cursors().State().dvSelect = true;
    form_->ShowCursors();
    const QString text = form_->Kept().FftDvText;
    const qsizetype at = text.indexOf(QStringLiteral("＠:"));
    ASSERT_GE(at, 0) << text.toStdString();
    const QString level = text.mid(at + 2).trimmed();
    ASSERT_TRUE(level.endsWith(QStringLiteral("dBV"))) << text.toStdString();
    EXPECT_NEAR(level.chopped(3).toDouble(), -3.04, 0.41) << text.toStdString();
}

TEST_F(AnalysisWindowTest, EachVerticalTypeKeepsItsScaleAndPosition) {
    Open();
    Key(Qt::Key_F, Qt::ControlModifier);
    auto *scale = Control<QComboBox>("ComboBoxFftVScale");
    ASSERT_EQ(scale->currentText(), QStringLiteral("500mV"));
    ASSERT_EQ(Values().position[TraceFft], 400);
    Choose(scale, 10);
    EXPECT_EQ(Values().voltPerDivMv[TraceFft], 2000);
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_PageUp, Qt::ShiftModifier);
    const int linearPosition = Values().position[TraceFft];
    EXPECT_LT(linearPosition, 400);

    Control<QRadioButton>("RdBtnFftVstdBV")->click();
    EXPECT_EQ(scale->currentText(), QStringLiteral("20dB"));
    EXPECT_EQ(Values().voltPerDivMv[TraceFft], 20000);
    EXPECT_EQ(Values().position[TraceFft], 100);
    Choose(scale, 3);
    Key(Qt::Key_PageDown, Qt::ShiftModifier);

    MenuItem({"設定(&S)", "&FFT", "&VScale Type", "lin&ear RMS"})->trigger();
    EXPECT_EQ(scale->currentIndex(), 10);
    EXPECT_EQ(Values().position[TraceFft], linearPosition);
    Control<QRadioButton>("RdBtnFftVstdBV")->click();
    EXPECT_EQ(scale->currentIndex(), 3);
    EXPECT_EQ(Values().position[TraceFft], 101);
}

TEST_F(AnalysisWindowTest, TheWorkerRunsInRollModeAtOneMegWhileTheSpectrumIsShown) {
    StartUnits();
    Open();
    Choose(Control<QComboBox>("ComboBoxMemSize"), 2);
    ASSERT_EQ(Values().recordLength, 1000000);
    auto *timebase = Control<QComboBox>("ComboBoxTd");
    Choose(timebase, timebase->findText(QStringLiteral("1s"))); // roll at 1 MPoint
    ASSERT_TRUE(Values().rollActive);
    Key(Qt::Key_F, Qt::ControlModifier);
    Action("&Run")->trigger();
    ASSERT_TRUE(WaitFor([&] { return form_->FftWorkerRunning(); }));
    // The window goes on taking roll updates while the worker computes.
    ASSERT_TRUE(WaitFor([&] { return form_->Run().State().HasRecord; }));
    // After a change that restarts sampling (the record starts anew) a worker computes again.
    Choose(timebase, timebase->findText(QStringLiteral("2s")));
    EXPECT_TRUE(form_->FftWorkerRunning());
    // Switching the spectrum off ends it; on again starts it.
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(form_->FftWorkerRunning());
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(form_->FftWorkerRunning());
    QTest::keyClick(form_.get(), Qt::Key_F6);
    EXPECT_FALSE(form_->FftWorkerRunning());
}

} // namespace
} // namespace lumetrace
