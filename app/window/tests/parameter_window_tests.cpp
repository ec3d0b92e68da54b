// The parameter store on the real main window: the controls of every kind go to the file and come
// back, the factory defaults land on the controls, and a damaged file gives the defaults.
#include "MainWindowFixture.h"

#include "window/PanelParts.h"
#include "window/UnitPrm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>

#include <fstream>
#include <ostream>

namespace lumetrace {

namespace files {
void PrintTo(const ControlState &s, std::ostream *os) {
    *os << s.name << " kind " << static_cast<int>(s.kind) << " items " << s.items.size() << " index "
        << s.index << " down " << s.down << " colour " << std::hex << s.captionColour << std::dec
        << " checked " << s.checked;
}
} // namespace files

namespace {

// The model fields the stored controls show.
struct ShownFields {
    std::array<int, 2> vdiv, probe, coupling, bandwidth;
    std::array<bool, 2> showCh;
    int trigSource, trigCup, trigSlope, pulseCond, timebase, memSize, memSizeList, waveForm, number;
    bool showMath, showFft, delayOn, pulseOn, equ, roll;
    int mathScale, operand1, operand2, op, fftSource, fftVsType, fftWindow, fftHScale;
    bool operator==(const ShownFields &) const = default;
};

ShownFields Shown(const acquisition::SettingsValues &v) {
    return {v.vdivIndex,      v.probeIndex,       v.couplingSel,   v.bandwidth,    v.showCh,
            v.trigSource,     v.trigCupIndex,     v.trigSlope,     v.pulseCond,    v.timebaseIndex,
            v.memSizeIndex,   v.memSizeListIndex, v.waveFormMode,  v.numberIndex,  v.showMath,
            v.showFft,        v.delayOn,          v.pulseOn,       v.equChecked,   v.rollChecked,
            v.mathScaleIndex, v.mathOperand1,     v.mathOperand2,  v.mathOperator, v.fftSource,
            v.fftVsType,      v.fftWindow,        v.fftHScaleIndex};
}

class ParameterWindowTest : public MainWindowTest {
protected:
    void OpenWithStore() {
        StartUnits();
        Open();
    }
    TFormPrm &Prm() { return form_->Prm(); }
    std::vector<files::ControlState> Controls() {
        std::vector<files::ControlState> states;
        EXPECT_TRUE(Prm().CollectControlStates(states));
        return states;
    }
    void Click(const char *name) { Control<QAbstractButton>(name)->click(); }
};

// The program closed and started again: every control, the model values they show, the colours
// with the trace buttons' captions, the marker positions and the view options are as they were.
TEST_F(ParameterWindowTest, EverythingComesBackAfterARestart) {
    OpenWithStore();
    // Changes as the user makes them, one or more of every kind of control.
    Choose(Control<QComboBox>("ComboBoxMemSize"), 1); // the time/div list of 100 kPoint, up to "100s"
    Choose(Control<QComboBox>("ComboBoxTd"), 33);
    Choose(Control<QComboBox>("ComboBoxVd1"), 5);
    Choose(Control<QComboBox>("ComboBoxPb2"), 2);
    Choose(Control<QComboBox>("ComboBoxTrigSrc"), 1);
    Choose(Control<QComboBox>("ComboBoxWaveForm"), 1);
    Choose(Control<QComboBox>("ComboBoxNumber"), 3);
    Click("RdBtn20MHz1");
    Click("RdBtnAbove");
    Click("SpeedButtonCh2");
    Click("SpeedButtonMath");
    Click("RdBtnSub");
    Click("RdBtnMath21");
    Click("RdBtnFftWndHn");
    Click("RdBtnFftVstdBV");
    Click("SpeedButtonDv");
    Action("グリッド(&G)")->trigger();
    form_->SetDisplayColor(1, 0x123456);
    form_->SetDisplayColor(2, 0x00A0FF);
    for (int i = 0; i < 3; ++i) { // CH1's marker 3 up
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : form_.get(), Qt::Key_Up, Qt::ShiftModifier);
        QCoreApplication::processEvents(); // as between two keys typed
    }
    form_->UserChanged(UserChange(Handler::PulseStep, 0, 3)); // 40 ns

    const std::vector<files::ControlState> saved = Controls();
    const ShownFields savedFields = Shown(form_->Settings().Values());
    ASSERT_EQ(saved.size(), files::kParameterControlCount);
    ASSERT_EQ(saved[13].items.back(), "100s");
    ASSERT_FALSE(form_->Cursors().State().showDv);
    ASSERT_EQ(form_->Settings().Values().position[acquisition::TraceCh1], 247);

    form_->close();
    form_.reset();
    ASSERT_TRUE(std::filesystem::exists(TFormPrm::DefaultFolder() + "Vrt4700.prm"));
    Open();

    const std::vector<files::ControlState> restored = Controls();
    ASSERT_EQ(restored.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(restored[i], saved[i]);
    EXPECT_TRUE(Shown(form_->Settings().Values()) == savedFields);
    auto *td = Control<QComboBox>("ComboBoxTd");
    EXPECT_EQ(td->itemText(td->count() - 1), QStringLiteral("100s"));
    EXPECT_EQ(form_->Settings().Values().recordLength, 100000);
    EXPECT_EQ(form_->GetDisplayColor(1), 0x123456U);
    EXPECT_EQ(form_->GetDisplayColor(2), 0x00A0FFU);
    EXPECT_EQ(Control<QToolButton>("SpeedButtonCh2")->palette().color(QPalette::Active, QPalette::ButtonText),
              QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(form_->Settings().Values().position[acquisition::TraceCh1], 247);
    EXPECT_FALSE(Action("グリッド(&G)")->isChecked());
    EXPECT_TRUE(form_->Cursors().State().showDt);
    EXPECT_FALSE(form_->Cursors().State().showDv);
    EXPECT_TRUE(Control<QWidget>("PanelSIDt")->isVisible());
    EXPECT_TRUE(Control<QLabel>("LabelSICh12")->text().isEmpty());
    // The pulse entry shows the stored width, which the start-up replay reads back from it.
    EXPECT_EQ(form_->Settings().Values().pulseWidthNs, 40);
    EXPECT_EQ(form_->Settings().Values().pulseText, "40");
    EXPECT_TRUE(form_->ShownMessages().isEmpty()) << form_->ShownMessages().join('|').toStdString();
}

// A damaged file found at start-up: the program comes up with the factory settings and says so
// once start-up is over.
TEST_F(ParameterWindowTest, ADamagedFileAtStartUpGivesTheDefaultsAndTheMessage) {
    StoreParameters([](files::ParameterRecord &, std::vector<files::ControlState> &states) {
        StateOf(states, "ComboBoxMemSize").index = 1;
    });
    const std::string path = TFormPrm::DefaultFolder() + "Vrt4700.prm";
    std::filesystem::resize_file(path, 100);
    OpenWithStore();
    ASSERT_EQ(form_->ShownMessages().size(), 1);
    EXPECT_EQ(form_->ShownMessages()[0], QString(TFormPrm::kReadErrorText).replace("\r\n", "\n"));
    EXPECT_EQ(Control<QComboBox>("ComboBoxMemSize")->currentIndex(), 0);
    EXPECT_EQ(Control<QComboBox>("ComboBoxTd")->currentText(), QStringLiteral("200us"));
    EXPECT_EQ(form_->Settings().Values().recordLength, 10000);
    // At close the defaults are written over the deleted file.
    form_->close();
    EXPECT_EQ(files::ReadParameterFile(path).status, files::ParameterFileRead::Status::Ok);
}

// Where the window opens at start-up for the placement the file holds, on this screen (the work
// area's product as stored) or on another one.
TEST_F(ParameterWindowTest, TheWindowOpensWhereItsScreenAllows) {
    StartUnits();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const int product = work.width() * work.height();
    struct Case {
        const char *what;
        int workAreaProduct;
        std::uint8_t state;
        QRect stored;
        bool maximised;
        QRect expected; // the normal geometry; an empty rectangle: the default size, centred
    };
    const QRect fits(work.x() + 20, work.y() + 10, 880, 560);
    const Case cases[] = {
        {"first start", 0, files::kWindowNormal, {}, false, {}},
        {"same screen", product, files::kWindowNormal, fits, false, fits},
        {"maximised", product, files::kWindowMaximised, fits, true, {}},
        {"another screen", product + 1, files::kWindowNormal, fits, false, {}},
        {"width 300", product, files::kWindowNormal, QRect(fits.topLeft(), QSize(300, 560)), false,
         QRect(fits.topLeft(), QSize())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.workAreaProduct == 0)
            std::filesystem::remove(TFormPrm::DefaultFolder() + "Vrt4700.prm");
        else
            StoreParameters([&](files::ParameterRecord &record, std::vector<files::ControlState> &) {
                record.workAreaProduct = c.workAreaProduct;
                record.windowState = c.state;
                record.left = c.stored.x();
                record.top = c.stored.y();
                record.width = c.stored.width();
                record.height = c.stored.height();
            });
        form_ = std::make_unique<TFormMain>();
        form_->SetQuietMessages(true);
        ASSERT_TRUE(form_->Create());
        const QSize defaultSize = form_->frameGeometry().size() - form_->size() + QSize(870, 521);
        QRect expected = c.expected;
        if (expected.size().isEmpty())
            expected.setSize(defaultSize);
        if (c.expected.isNull())
            expected.moveTopLeft({work.x() + (work.width() - defaultSize.width()) / 2,
                                  work.y() + (work.height() - defaultSize.height()) / 2});
        EXPECT_EQ(form_->isMaximized(), c.maximised);
        // (The normal geometry of a maximised window is the window system's to keep.)
        if (!c.maximised) {
            EXPECT_EQ(form_->geometry(), expected);
        }
        EXPECT_TRUE(form_->ShownMessages().isEmpty());
        form_->close();
        form_.reset();
    }
}

TEST_F(ParameterWindowTest, DefaultsLandOnTheControls) {
    OpenWithStore();
    Choose(Control<QComboBox>("ComboBoxMemSize"), 1);
    Choose(Control<QComboBox>("ComboBoxMath"), 2);
    Click("SpeedButtonFft");

    Prm().SetDefaultParameters();
    EXPECT_EQ(Controls(), files::DefaultControlStates());
    auto *td = Control<QComboBox>("ComboBoxTd");
    EXPECT_EQ(td->count(), 37);
    EXPECT_EQ(td->currentText(), QStringLiteral("200us"));
    EXPECT_EQ(Control<QComboBox>("ComboBoxMemSize")->count(), 3);
    EXPECT_EQ(Control<QComboBox>("ComboBoxMemSize")->currentIndex(), 0);
    EXPECT_EQ(Control<QComboBox>("ComboBoxMath")->currentIndex(), 8);
    EXPECT_FALSE(Control<QToolButton>("SpeedButtonFft")->isChecked());
    const acquisition::SettingsValues &v = form_->Settings().Values();
    EXPECT_EQ(v.timebaseIndex, 16);
    EXPECT_EQ(v.memSizeIndex, 0);
    EXPECT_EQ(v.mathScaleIndex, 8);
    EXPECT_FALSE(v.showFft);
    EXPECT_EQ(form_->GetDisplayColor(3), 0x800080U);
}

TEST_F(ParameterWindowTest, ADamagedFileGivesTheDefaultsAndIsDeleted) {
    OpenWithStore();
    ASSERT_TRUE(Prm().SaveParameters());
    std::filesystem::resize_file(Prm().FilePath(), 100);
    Choose(Control<QComboBox>("ComboBoxMemSize"), 1);

    const ParameterLoad load = Prm().LoadParameters();
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.message, TFormPrm::kReadErrorText);
    EXPECT_FALSE(std::filesystem::exists(Prm().FilePath()));
    EXPECT_EQ(Controls(), files::DefaultControlStates());
    // A missing file then gives the defaults without a message.
    EXPECT_TRUE(Prm().LoadParameters().ok);
}

// A state that has no control of its kind to go to is a read failure like a damaged file.
TEST_F(ParameterWindowTest, AStateWithoutItsControlFailsTheRead) {
    OpenWithStore();
    ASSERT_TRUE(Prm().SaveParameters());
    Control<QRadioButton>("RdBtnDiv")->setObjectName(QStringLiteral("RdBtnDivided"));

    const ParameterLoad load = Prm().LoadParameters();
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.message, TFormPrm::kReadErrorText);
    EXPECT_FALSE(std::filesystem::exists(Prm().FilePath()));
}

TEST_F(ParameterWindowTest, AFailedWriteIsReportedAndKeepsThePreviousFile) {
    OpenWithStore();
    ASSERT_TRUE(Prm().SaveParameters());
    std::ifstream before(Prm().FilePath(), std::ios::binary);
    const std::string previous{std::istreambuf_iterator<char>(before), std::istreambuf_iterator<char>()};
    std::filesystem::create_directory(files::ParameterTempPath(Prm().FilePath()));
    Choose(Control<QComboBox>("ComboBoxMemSize"), 1);

    EXPECT_FALSE(Prm().SaveParameters());
    ASSERT_EQ(form_->ShownMessages().size(), 1);
    EXPECT_EQ(form_->ShownMessages()[0], TFormPrm::kWriteErrorText);
    std::ifstream after(Prm().FilePath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), std::istreambuf_iterator<char>()), previous);
}

} // namespace
} // namespace lumetrace
