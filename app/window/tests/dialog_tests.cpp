// The colour setup dialog and the version dialog, offscreen, against a display of their own.
#include "driver/UnitDrv.h"
#include "tests/TestFolders.h"
#include "window/UnitSetup.h"
#include "window/UnitVer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace lumetrace {
namespace {

using display::ColorRef;
// Sizes the colour tables and bounds the loops below. It is an int because the dialog takes kinds
// as int, hence the casts to std::size_t where a kind indexes a std::array.
constexpr int kKinds = display::kColorKindCount;

// The defaults of the reset button, kind 0 to 9, written out rather than taken from the palette.
constexpr std::array<ColorRef, kKinds> kResetColors{0x0000FF, 0xFF0000, 0x008000, 0x800080, 0xFFFFFF,
                                                    0xC0C0C0, 0x00FF00, 0x808000, 0xFF00FF, 0xFFFF00};

// A display's colours as the main window keeps them, none of them a default.
constexpr std::array<ColorRef, kKinds> kUserColors{0x102030, 0x203040, 0x304050, 0x405060, 0x506070,
                                                   0x607080, 0x708090, 0x8090A0, 0x90A0B0, 0xA0B0C0};

const char *const kPanelNames[kKinds] = {"PanelCh1",   "PanelCh2",   "PanelMath", "PanelFft", "PanelBack",
                                         "PanelScale", "PanelLevel", "PanelPos",  "PanelDt",  "PanelDv"};

// Saves a grabbed picture into `folder`, and a copy into $LUMETRACE_SHOTS_DIR when that is set.
QString SaveShot(const QPixmap &shot, const std::string &folder, const QString &name) {
    // The returned path lets a caller load the file again and compare sizes. That also catches a
    // failed save, since a QImage that cannot be read has an empty size.
    const QString path = QDir(QString::fromStdString(folder)).filePath(name);
    shot.save(path);
    const QString copies = qEnvironmentVariable("LUMETRACE_SHOTS_DIR");
    // The copy is optional: an unset or empty variable skips it, and its save result does not
    // affect the returned path.
    if (!copies.isEmpty())
        shot.save(QDir(copies).filePath(name));
    return path;
}

// Runs the dialog with two substitutes: colours_ plays the display, and answers_ plays the user in
// the colour picker. A test queues answers, clicks, then compares three places: the dialog's
// working colours, the pixels it draws, and what reached colours_ through applied_.
class FormSetupTest : public testing::UnitTest {
protected:
    // Record of the picker calls in one test: how often it opened, and the colour it was given the
    // last time.
    struct Picked {
        int calls = 0;
        ColorRef preset = 0;
    };

    void SetUp() override {
        UnitTest::SetUp();
        // Filled before the dialog is built, so the dialog finds these colours whenever it first
        // reads the display.
        colours_ = kUserColors;
        // The dialog gets its display as two functions, one reading and one writing a colour by
        // kind. Both use at(), so a kind outside 0 to 9 throws instead of touching other memory.
        form_ = std::make_unique<TFormSetup>(
            DisplayColorAccess{[this](int kind) { return colours_.at(static_cast<std::size_t>(kind)); },
                               [this](int kind, ColorRef colour) {
                                   colours_.at(static_cast<std::size_t>(kind)) = colour;
                                   // Keeps the kinds in the order they were written. The tests use
                                   // it to prove both the order of a transfer and that no transfer
                                   // took place.
                                   applied_.push_back(kind);
                               }});
        // Answers at once in place of a picker that would wait for a user. The call is counted and
        // its preset kept before the answer is chosen, so cancelled calls are recorded too.
        form_->SetColorPicker([this](QWidget *, ColorRef preset) -> std::optional<ColorRef> {
            ++picked_.calls;
            picked_.preset = preset;
            // With nothing queued the picker counts as cancelled, the same as a queued
            // std::nullopt. Tests that look only at whether the picker opened need no answer.
            if (answers_.empty())
                return std::nullopt;
            const std::optional<ColorRef> answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }

    void TearDown() override {
        // The dialog holds functions that capture this fixture, so it is destroyed while the
        // members they use still exist, and ahead of the base class's own clean-up.
        form_.reset();
        UnitTest::TearDown();
    }

    // Shows the dialog (not modally, so the test keeps running) and makes it the active window,
    // which shortcuts and focus changes need.
    void ShowActive() {
        form_->show();
        form_->activateWindow();
        // ASSERT_TRUE needs a function that returns void, and when it fails it leaves this helper,
        // not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }

    // The colour inside a panel as drawn.
    ColorRef DrawnColor(int kind) {
        // The panel's centre, relative to its parent, is used directly as a pixel of the grabbed
        // picture. This holds while the panel is a direct child of the dialog and the device pixel
        // ratio is 1. FromRgb turns the pixel into a ColorRef, so it compares directly with the
        // tables.
        const ColorPanel *panel = form_->Panel(kind);
        const QImage shot = form_->grab().toImage();
        return display::FromRgb(shot.pixel(panel->geometry().center()));
    }

    // The list 0, 1, ... 9, which is what applied_ must hold after one complete transfer.
    static std::vector<int> KindOrder() {
        std::vector<int> order(kKinds);
        for (int kind = 0; kind < kKinds; ++kind)
            order[static_cast<std::size_t>(kind)] = kind;
        return order;
    }

    std::array<ColorRef, kKinds> colours_{};
    // Kinds written to the display since the test began or last cleared the list, oldest first.
    std::vector<int> applied_;
    Picked picked_;
    // Picker answers still to be given, taken from the front; std::nullopt stands for a cancelled
    // picker.
    std::deque<std::optional<ColorRef>> answers_;
    // Declared last, so it would be destroyed before the members its functions refer to even
    // without the reset in TearDown.
    std::unique_ptr<TFormSetup> form_;
};

TEST_F(FormSetupTest, FixedWindowWithTenRowsInKindOrder) {
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("表示色の変更"));
    EXPECT_EQ(form_->size(), QSize(254, 254));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form_->minimumSize(), form_->maximumSize());

    // Indexed by kind, so the order of the rows is itself under test. The texts keep their
    // ampersands, because QLabel::text() returns the mnemonic marker along with the text.
    const struct {
        const char *label;
        const char *panel;
        const char *bevel;
    } rows[kKinds] = {
        {"グラフの線 (CH&1)", "PanelCh1", "BevelCh1"},    {"グラフの線 (CH&2)", "PanelCh2", "BevelCh2"},
        {"グラフの線 (&MATH)", "PanelMath", "BevelMath"}, {"グラフの線 (&FFT)", "PanelFft", "BevelFft"},
        {"グラフの背景(&B)", "PanelBack", "BevelBack"},   {"グラフの目盛り(&S)", "PanelScale", "BevelScale"},
        {"トリガレベル(&L)", "PanelLevel", "BevelLevel"}, {"トリガポジション(&P)", "PanelPos", "BevelPos"},
        {"Δ &T カーソル", "PanelDt", "BevelDt"},          {"Δ &V カーソル", "PanelDv", "BevelDv"},
    };
    // Starts below any valid position, so a first panel at y = 0 would still pass the strict
    // comparison.
    int previousTop = -1;
    for (int kind = 0; kind < kKinds; ++kind) {
        const auto &row = rows[kind];
        auto *panel = form_->findChild<ColorPanel *>(QString::fromLatin1(row.panel));
        auto *bevel = form_->findChild<QFrame *>(QString::fromLatin1(row.bevel));
        ASSERT_NE(panel, nullptr) << row.panel;
        ASSERT_NE(bevel, nullptr) << row.bevel;
        // The child found by object name and the one returned by kind must be the same widget,
        // which ties the names to the kind numbers.
        EXPECT_EQ(panel, form_->Panel(kind));
        EXPECT_EQ(panel->Kind(), kind) << row.panel;
        EXPECT_EQ(panel->size(), QSize(47, 17)) << row.panel;
        EXPECT_EQ(panel->frameShape(), QFrame::Panel);
        EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
        EXPECT_EQ(panel->lineWidth(), 2);
        EXPECT_NE(panel->focusPolicy() & Qt::TabFocus, 0) << row.panel;
        // The frame lies one pixel outside the panel on all four sides, so a 47 by 17 panel has a
        // 49 by 19 bevel.
        EXPECT_EQ(bevel->geometry(), panel->geometry().adjusted(-1, -1, 1, 1)) << row.bevel;
        EXPECT_TRUE(form_->rect().contains(bevel->geometry())) << row.bevel;
        EXPECT_GT(panel->y(), previousTop) << row.panel;
        previousTop = panel->y();

        // The label in the panel's row reads the row's text and points at the panel.
        const QLabel *label = nullptr;
        // Finds the label through its buddy, not its position, since the buddy link is what sends
        // the label's Alt key to the panel.
        for (const QLabel *candidate : form_->findChildren<QLabel *>())
            if (candidate->buddy() == panel)
                label = candidate;
        ASSERT_NE(label, nullptr) << row.panel;
        EXPECT_EQ(label->text(), QString::fromUtf8(row.label));
        // Compares with a strip as wide as the dialog and as high as the panel. The label may sit
        // a few pixels higher or lower but must overlap its own row.
        EXPECT_TRUE(label->geometry().intersects(QRect(0, panel->y(), form_->width(), panel->height())));
    }

    const struct {
        const char *name;
        const char *text;
    } buttons[] = {{"ButtonOk", "&OK"},
                   {"ButtonCancel", "&Cancel"},
                   {"ButtonApply", "適用(&A)"},
                   {"ButtonReset", "デフォルトの色に戻す(&R)"}};
    for (const auto &button : buttons) {
        auto *widget = form_->findChild<QPushButton *>(QString::fromLatin1(button.name));
        ASSERT_NE(widget, nullptr) << button.name;
        EXPECT_EQ(widget->text(), QString::fromUtf8(button.text));
        EXPECT_TRUE(form_->rect().contains(widget->geometry())) << button.name;
        // Checks both directions at once: OK must be the default button, and the other three must
        // not be.
        EXPECT_EQ(widget->isDefault(), widget == form_->ButtonOk()) << button.name;
    }
}

TEST_F(FormSetupTest, ShowingTakesTheDisplaysColoursAndFocusesOk) {
    ShowActive();
    EXPECT_EQ(form_->WorkingColors(), kUserColors);
    for (int kind = 0; kind < kKinds; ++kind)
        EXPECT_EQ(DrawnColor(kind), kUserColors[static_cast<std::size_t>(kind)]) << kind;
    EXPECT_EQ(QApplication::focusWidget(), form_->ButtonOk());
    // A bevel is visible only while its panel has the focus, and here OK has it.
    for (int kind = 0; kind < kKinds; ++kind)
        EXPECT_FALSE(form_->Bevel(kind)->isVisible()) << kind;
    // Opening the dialog may read the display but must not write to it.
    EXPECT_TRUE(applied_.empty());

    // Shown again, it starts over from the display, not from what was picked last time.
    answers_.push_back(0x00ABCDEF);
    QTest::mouseClick(form_->Panel(3), Qt::LeftButton);
    EXPECT_EQ(form_->WorkingColors()[3], 0x00ABCDEFu);
    // Rejecting drops the picked colour. Showing the same dialog object again has to read the
    // display afresh, or kind 3 would still be 0x00ABCDEF.
    form_->reject();
    ShowActive();
    EXPECT_EQ(form_->WorkingColors(), kUserColors);
    EXPECT_EQ(DrawnColor(3), kUserColors[3]);
}

TEST_F(FormSetupTest, PickerOpensWithThePanelsColourAndItsAnswerRecoloursThePanelOnly) {
    ShowActive();
    for (int kind = 0; kind < kKinds; ++kind) {
        // Gives each kind its own grey: kind 0 gets 0x010101 and kind 9 gets 0x0A0A0A. None of
        // them occurs in kUserColors, so a colour landing on the wrong panel is noticed.
        const ColorRef chosen = 0x00010101u * static_cast<ColorRef>(kind + 1);
        answers_.push_back(chosen);
        const int before = picked_.calls;
        QTest::mouseClick(form_->Panel(kind), Qt::LeftButton);
        EXPECT_EQ(picked_.calls, before + 1) << kind;
        // The preset is still the display's colour because each panel is clicked once, before its
        // own working colour has changed.
        EXPECT_EQ(picked_.preset, kUserColors[static_cast<std::size_t>(kind)]) << kind;
        EXPECT_EQ(form_->WorkingColors()[static_cast<std::size_t>(kind)], chosen) << kind;
        EXPECT_EQ(DrawnColor(kind), chosen) << kind;
        // The next panel has not been clicked yet, so it must still show the user colour. The
        // condition keeps the index inside the table at kind 9.
        if (kind + 1 < kKinds) {
            EXPECT_EQ(DrawnColor(kind + 1), kUserColors[static_cast<std::size_t>(kind + 1)]) << kind;
        }
    }
    // Nothing reaches the display before OK or Apply.
    EXPECT_EQ(colours_, kUserColors);
    EXPECT_TRUE(applied_.empty());

    // A cancelled picker changes nothing.
    const auto working = form_->WorkingColors();
    // By now kind 5 holds 0x060606 from the loop, so falling back to the display's colour on a
    // cancel would also fail the comparison.
    answers_.push_back(std::nullopt);
    QTest::mouseClick(form_->Panel(5), Qt::LeftButton);
    EXPECT_EQ(form_->WorkingColors(), working);
}

TEST_F(FormSetupTest, ApplyThenCancelKeepsTheNewColour) {
    ShowActive();
    answers_.push_back(0x00123456);
    QTest::mouseClick(form_->Panel(1), Qt::LeftButton);
    QTest::mouseClick(form_->ButtonApply(), Qt::LeftButton);
    // Apply sends the unchanged kinds too, not just the one that was picked.
    EXPECT_EQ(applied_, KindOrder()); // all ten, in kind order
    EXPECT_EQ(colours_[1], 0x00123456u);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(DrawnColor(1), 0x00123456u);

    // Cleared so that a write made by Cancel, even one restoring old values, would show up below.
    applied_.clear();
    QTest::mouseClick(form_->ButtonCancel(), Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(form_->result(), QDialog::Rejected);
    EXPECT_TRUE(applied_.empty());
    auto expected = kUserColors;
    expected[1] = 0x00123456;
    EXPECT_EQ(colours_, expected);
}

TEST_F(FormSetupTest, ResetFillsTheDefaultsAndCancelLeavesTheDisplayAlone) {
    ShowActive();
    QTest::mouseClick(form_->ButtonReset(), Qt::LeftButton);
    EXPECT_EQ(form_->WorkingColors(), kResetColors);
    for (int kind = 0; kind < kKinds; ++kind)
        EXPECT_EQ(DrawnColor(kind), kResetColors[static_cast<std::size_t>(kind)]) << kind;
    EXPECT_TRUE(applied_.empty());

    // The key goes to the widget that has the focus, as real typing would, and must travel from
    // there to the dialog to close it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(applied_.empty());
    EXPECT_EQ(colours_, kUserColors);
}

TEST_F(FormSetupTest, OkAppliesAllTenInKindOrderAndCloses) {
    ShowActive();
    // Reset comes first because it fills all ten kinds and would overwrite a colour picked
    // earlier. The pick then replaces the default of kind 9, giving nine defaults and one chosen
    // colour.
    QTest::mouseClick(form_->ButtonReset(), Qt::LeftButton);
    answers_.push_back(0x00000001);
    QTest::mouseClick(form_->Panel(9), Qt::LeftButton);
    QTest::mouseClick(form_->ButtonOk(), Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(form_->result(), QDialog::Accepted);
    EXPECT_EQ(applied_, KindOrder());
    auto expected = kResetColors;
    expected[9] = 0x00000001;
    EXPECT_EQ(colours_, expected);
}

TEST_F(FormSetupTest, TabOntoEachPanelShowsItsFrameOnlyAndSpaceOpensThePicker) {
    ShowActive();
    // The panels follow the last button in the tab order, in kind order.
    form_->ButtonReset()->setFocus(Qt::TabFocusReason);
    for (int kind = 0; kind < kKinds; ++kind) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), form_->Panel(kind)) << kind;
        // Looks at all ten frames after each step, so a frame left visible on the panel just left
        // is caught as well.
        for (int other = 0; other < kKinds; ++other)
            EXPECT_EQ(form_->Bevel(other)->isVisible(), other == kind) << kind << " " << other;
    }
    // After panel 9 the tab order wraps round to OK, and no frame may stay behind.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form_->ButtonOk());
    for (int kind = 0; kind < kKinds; ++kind)
        EXPECT_FALSE(form_->Bevel(kind)->isVisible()) << kind;

    // Space goes down and up as the mouse button does: the picker opens on the way up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ColorPanel *panel = form_->Panel(9);
    ASSERT_EQ(QApplication::focusWidget(), panel);
    EXPECT_TRUE(form_->Bevel(9)->isVisible());
    answers_.push_back(0x00FEDCBA);
    QTest::keyPress(panel, Qt::Key_Space);
    EXPECT_TRUE(panel->IsPressed());
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    // Pressing only sinks the panel; the picker must still be closed until the key is released.
    EXPECT_EQ(picked_.calls, 0);
    QTest::keyRelease(panel, Qt::Key_Space);
    EXPECT_FALSE(panel->IsPressed());
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
    EXPECT_EQ(picked_.calls, 1);
    EXPECT_EQ(picked_.preset, kUserColors[9]);
    EXPECT_EQ(form_->WorkingColors()[9], 0x00FEDCBAu);
}

TEST_F(FormSetupTest, LeftButtonPressesAndFocusesAPanelOtherButtonsDoNot) {
    ShowActive();
    ColorPanel *panel = form_->Panel(4);
    QTest::mousePress(panel, Qt::RightButton);
    EXPECT_FALSE(panel->IsPressed());
    // OK received the focus when the dialog was shown, so finding it there proves the right button
    // did not move it.
    EXPECT_EQ(QApplication::focusWidget(), form_->ButtonOk());

    QTest::mousePress(panel, Qt::LeftButton);
    EXPECT_TRUE(panel->IsPressed());
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(QApplication::focusWidget(), panel);
    EXPECT_TRUE(form_->Bevel(4)->isVisible());
    // The left press already takes the focus and shows the frame, yet the picker waits for the
    // release. No answer is queued, so that call then ends as a cancel.
    EXPECT_EQ(picked_.calls, 0);
    QTest::mouseRelease(panel, Qt::LeftButton);
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
    EXPECT_EQ(picked_.calls, 1);
    EXPECT_EQ(picked_.preset, kUserColors[4]);
}

TEST_F(FormSetupTest, AltWithALetterOrDigitOnlyMovesTheFocus) {
    ShowActive();
    // One changed colour makes the working set differ from both the display and the defaults, so
    // an unwanted reset would be visible in it.
    answers_.push_back(0x00777777);
    QTest::mouseClick(form_->Panel(0), Qt::LeftButton);
    const auto working = form_->WorkingColors();

    // The letters are the mnemonics in the dialog's texts. Those of the panels belong to their
    // labels and reach the panel through the buddy link; A and R belong to the buttons themselves.
    const struct {
        Qt::Key key;
        const char *control;
    } keys[] = {
        {Qt::Key_1, "PanelCh1"},   {Qt::Key_2, "PanelCh2"},    {Qt::Key_M, "PanelMath"},
        {Qt::Key_F, "PanelFft"},   {Qt::Key_B, "PanelBack"},   {Qt::Key_S, "PanelScale"},
        {Qt::Key_L, "PanelLevel"}, {Qt::Key_P, "PanelPos"},    {Qt::Key_T, "PanelDt"},
        {Qt::Key_V, "PanelDv"},    {Qt::Key_A, "ButtonApply"}, {Qt::Key_R, "ButtonReset"},
    };
    for (const auto &entry : keys) {
        // Going back to OK before each key makes every entry a real change of focus, independent
        // of the entry before it.
        form_->ButtonOk()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), entry.key, Qt::AltModifier);
        const QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << entry.control;
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(entry.control));
        // Alt+A and Alt+R neither apply nor reset.
        EXPECT_TRUE(applied_.empty()) << entry.control;
        EXPECT_EQ(form_->WorkingColors(), working) << entry.control;
        EXPECT_TRUE(form_->isVisible()) << entry.control;
    }
    EXPECT_EQ(picked_.calls, 1); // focusing a panel does not open the picker

    // The closing buttons keep their own accelerators.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([this] { return !form_->isVisible(); })); // a shortcut clicks with a short animation
    EXPECT_EQ(form_->result(), QDialog::Accepted);
    // Alt+O does a full OK, so the colour picked at the start has now reached the display.
    EXPECT_EQ(colours_, working);
}

// Ties the function to the handwritten table, which the reset button is also checked against, so
// the two cannot drift apart unnoticed.
TEST_F(FormSetupTest, DefaultColourOfEachKindIsTheResetColour) {
    for (int kind = 0; kind < kKinds; ++kind)
        EXPECT_EQ(DefaultColorOfKind(kind), kResetColors[static_cast<std::size_t>(kind)]) << kind;
}

TEST_F(FormSetupTest, Screenshot) {
    ShowActive();
    QTest::mouseClick(form_->ButtonReset(), Qt::LeftButton);
    // Focus makes the bevel of this panel visible, so the saved picture shows the focus frame too.
    form_->Panel(2)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(form_->Bevel(2)->isVisible());
    const QPixmap shot = form_->grab();
    // A grabbed pixmap is measured in device pixels, so the expected size is scaled by the ratio.
    EXPECT_EQ(shot.size(), QSize(254, 254) * shot.devicePixelRatio());
    const QString path = SaveShot(shot, Folder(), QStringLiteral("FormSetup.png"));
    EXPECT_EQ(QImage(path).size(), shot.size());
    // The labels need a face that has their Japanese characters.
    EXPECT_TRUE(QFontMetrics(form_->font()).inFont(QChar(u'グ')));
}

// Version numbers.

TEST(VersionDecodingTest, PackedAndByteVersionsReadAsTheirDigits) {
    // Each byte counts as one decimal place, from tens down to hundredths: 0x01020304 gives 10 + 2
    // + 0.3 + 0.04 = 12.34. A byte above 9 carries over, so 0x0A in the tenths place gives 1.00.
    const struct {
        std::uint32_t packed;
        double value;
    } packed[] = {
        {0x00010100, 1.10}, {0x01020304, 12.34}, {0x00010200, 1.20},  {0x00000000, 0.00},
        {0x00000009, 0.09}, {0x00000A00, 1.00},  {0x09090909, 99.99},
    };
    for (const auto &entry : packed)
        EXPECT_NEAR(PackedVersionValue(entry.packed), entry.value, 1e-9) << std::hex << entry.packed;

    // A single byte counts hundredths, so 123 reads 1.23 and the largest value, 255, reads 2.55.
    const struct {
        std::uint8_t version;
        double value;
    } bytes[] = {{123, 1.23}, {7, 0.07}, {0, 0.00}, {100, 1.00}, {110, 1.10}, {255, 2.55}};
    for (const auto &entry : bytes)
        EXPECT_NEAR(ByteVersionValue(entry.version), entry.value, 1e-9) << int(entry.version);
}

TEST(VersionDecodingTest, LinesWithAndWithoutAUnit) {
    // The numbers stand in the order driver, DLL, firmware, FPGA; the first two are packed and the
    // last two are bytes. After the colon the value is right-aligned in eight characters: four
    // spaces before 0.00, three before 12.34. Without numbers all four lines read zero.
    const struct {
        std::optional<VersionNumbers> numbers;
        std::array<const char *, kVersionLineCount> lines;
    } cases[] = {
        {std::nullopt,
         {"  Drv Version\t:    0.00", "  DLL Version\t:    0.00", "  Firm Version\t:    0.00",
          "  FPGA Version\t:    0.00"}},
        {VersionNumbers{0x01020304, 0x00010100, 7, 123},
         {"  Drv Version\t:   12.34", "  DLL Version\t:    1.10", "  Firm Version\t:    0.07",
          "  FPGA Version\t:    1.23"}},
        {VersionNumbers{0x00010100, 0x00000001, 0, 255},
         {"  Drv Version\t:    1.10", "  DLL Version\t:    0.01", "  Firm Version\t:    0.00",
          "  FPGA Version\t:    2.55"}},
    };
    for (const auto &entry : cases) {
        const std::array<QString, kVersionLineCount> lines = VersionLines(entry.numbers);
        for (int i = 0; i < kVersionLineCount; ++i)
            EXPECT_EQ(lines[static_cast<std::size_t>(i)],
                      QString::fromLatin1(entry.lines[static_cast<std::size_t>(i)]))
                << i;
    }
}

// Owns a driver object and remembers how far a test got with it, so that TearDown undoes just the
// steps that succeeded, even when a fatal assertion ended the test early.
class UnitVersionsTest : public testing::UnitTest {
protected:
    void TearDown() override {
        // The unit is closed before the driver is unloaded, the reverse of the order in which the
        // tests bring them up.
        if (opened_)
            drv_.CloseUnit();
        if (loaded_)
            drv_.Unload();
        UnitTest::TearDown();
    }

    void Load() {
        loaded_ = drv_.Initialize();
        ASSERT_TRUE(loaded_);
    }

    TFormDrv drv_;
    bool loaded_ = false;
    bool opened_ = false;
};

TEST_F(UnitVersionsTest, SimulatedUnitsNumbersReachTheLines) {
    vrt4700::sim::UnitOptions options; // the simulated driver's own version: 1.10
    // Different values for firmware and FPGA, so swapping the two bytes on their way to the lines
    // would fail.
    options.firmwareVersion = 123;
    options.fpgaVersion = 7;
    // The simulated unit has to be there before OpenUnit, which fails when there is none, as the
    // next test shows.
    StartUnits(1, options);
    Load();
    opened_ = drv_.OpenUnit();
    ASSERT_TRUE(opened_) << drv_.ErrorText().toStdString();

    const std::optional<VersionNumbers> numbers = ReadUnitVersions(drv_, true);
    ASSERT_TRUE(numbers.has_value());
    const std::array<QString, kVersionLineCount> lines = VersionLines(numbers);
    EXPECT_EQ(lines[0], QStringLiteral("  Drv Version\t:    1.10"));
    EXPECT_EQ(lines[1], QStringLiteral("  DLL Version\t:    1.10"));
    EXPECT_EQ(lines[2], QStringLiteral("  Firm Version\t:    1.23"));
    EXPECT_EQ(lines[3], QStringLiteral("  FPGA Version\t:    0.07"));

    // A unit that is not usable is not asked.
    EXPECT_FALSE(ReadUnitVersions(drv_, false).has_value());
}

TEST_F(UnitVersionsTest, WithoutAUnitEveryLineReadsZero) {
    Load();
    // No unit was started, so opening fails. opened_ stays false and TearDown skips CloseUnit.
    EXPECT_FALSE(drv_.OpenUnit());
    // Passes true so that the flag cannot be the reason for the empty result; it has to come from
    // the driver having no open unit.
    const std::optional<VersionNumbers> numbers = ReadUnitVersions(drv_, true);
    EXPECT_FALSE(numbers.has_value());
    // The space in front of 0.00 matters: a value such as 10.00 also ends in 0.00 but would not
    // match.
    for (const QString &line : VersionLines(numbers))
        EXPECT_TRUE(line.endsWith(QStringLiteral(" 0.00"))) << line.toStdString();
}

// The version dialog.

class FormVerTest : public testing::UnitTest {};

TEST_F(FormVerTest, FixedWindowWithItsTextsAndTheLinesItWasGiven) {
    // Four different values, so a line placed under the wrong label would show: 12.34, 1.10, 0.07
    // and 1.23.
    const VersionNumbers numbers{0x01020304, 0x00010100, 7, 123};
    TFormVer form(numbers);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_EQ(form.size(), QSize(369, 213));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());

    const struct {
        const char *name;
        const char *text;
        int pixels; // 0: the dialog's own face
    } labels[] = {
        {"AppName", "Lumetrace", 23},
        {"ProductName", "for VR-T4700", 17},
        {"Version", "Version 1.01", 0},
    };
    for (const auto &entry : labels) {
        auto *label = form.findChild<QLabel *>(QString::fromLatin1(entry.name));
        ASSERT_NE(label, nullptr) << entry.name;
        EXPECT_EQ(label->text(), QString::fromLatin1(entry.text));
        EXPECT_TRUE(form.rect().contains(label->geometry())) << entry.name;
        // Labels in the dialog's own face are checked for text and position only.
        if (entry.pixels == 0)
            continue;
        EXPECT_EQ(label->font().pixelSize(), entry.pixels) << entry.name;
        EXPECT_TRUE(label->font().bold()) << entry.name;
        EXPECT_TRUE(label->font().italic()) << entry.name;
        // QFont::family() returns the family that was asked for, so this does not depend on Tahoma
        // being installed.
        EXPECT_EQ(label->font().family(), QStringLiteral("Tahoma")) << entry.name;
    }
    auto *ok = form.findChild<QPushButton *>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    ASSERT_NE(form.findChild<QWidget *>(QStringLiteral("ProgramIcon")), nullptr);

    const QFrame *panel = form.findChild<QFrame *>(QStringLiteral("PanelVer"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    const std::array<QString, kVersionLineCount> lines = VersionLines(numbers);
    const char *const names[kVersionLineCount] = {"LabelDrvVer", "LabelDllVer", "LabelFrmVer",
                                                  "LabelFpgaVer"};
    const QLabel *first = panel->findChild<QLabel *>(QStringLiteral("LabelDrvVer"));
    ASSERT_NE(first, nullptr);
    // The left edge is worked out from the first line alone and then expected of all four, so
    // their starts line up whatever their widths. With a panel 200 wide and a first label 100 wide
    // it would be (200 - 100 - 4) / 2 = 48.
    const int left = (panel->width() - first->width() - 4) / 2;
    EXPECT_GT(left, 0);
    int previousTop = -1;
    for (int i = 0; i < kVersionLineCount; ++i) {
        const QLabel *line = panel->findChild<QLabel *>(QString::fromLatin1(names[i]));
        ASSERT_NE(line, nullptr) << names[i];
        EXPECT_EQ(line->text(), lines[static_cast<std::size_t>(i)]) << names[i];
        EXPECT_EQ(line->x(), left) << names[i];
        EXPECT_GT(line->y(), previousTop) << names[i];
        EXPECT_TRUE(panel->rect().contains(line->geometry())) << names[i];
        previousTop = line->y();
    }
}

TEST_F(FormVerTest, OkAndEscapeCloseTheDialog) {
    const struct { bool escape; } ways[] = {{false}, {true}};
    // A new dialog for each way of closing, so the second round does not start from one that was
    // already closed.
    for (const auto &way : ways) {
        TFormVer form(std::nullopt);
        form.show();
        form.activateWindow();
        // Escape is sent to the focused widget, and there is one only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        if (way.escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(form.OKButton(), Qt::LeftButton);
        EXPECT_FALSE(form.isVisible()) << way.escape;
    }
}

TEST_F(FormVerTest, ScreenshotShowsTheProgramPicture) {
    TFormVer form(VersionNumbers{0x00010100, 0x00010100, 110, 105});
    form.show();
    // Being exposed is enough here, as the test sends no keys and needs no focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QPixmap shot = form.grab();
    const QString path = SaveShot(shot, Folder(), QStringLiteral("FormVer.png"));
    const QImage image(path);
    ASSERT_EQ(image.size(), QSize(369, 213) * shot.devicePixelRatio());

    // The picture's trace: yellow pixels inside ProgramIcon, none outside it.
    const QRect icon = form.findChild<QWidget *>(QStringLiteral("ProgramIcon"))->geometry();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Bright red and green with little blue counts as yellow: (255, 220, 0) passes, while
            // white fails on its blue of 255. The whole dialog is scanned, so any text or button
            // drawn in such a colour would count as outside.
            if (c.red() > 200 && c.green() > 170 && c.blue() < 120)
                ++(icon.contains(x, y) ? inside : outside);
        }
    EXPECT_GT(inside, 30);
    EXPECT_EQ(outside, 0);
}

TEST(ProgramPictureTest, IconComesInTheUsualSizes) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : {16, 32, 48, 64})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    // Drawn, not empty: the corners stay clear, the middle is the picture's dark screen.
    const QImage small = icon.pixmap(QSize(32, 32)).toImage();
    // Only the alpha is compared: 0 is fully transparent, 255 fully opaque. The colours of the
    // picture may change without failing this.
    EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(small.pixel(16, 12)), 255);
}

TEST(ProgramPictureTest, SvgSourceIsAWellFormedSquarePicture) {
    // The macro is a string literal joined to the file name at compile time, so the picture is
    // read from that source folder when the test runs.
    QFile file(QStringLiteral(LUMETRACE_WINDOW_SOURCE_DIR "/ProgramPicture.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    bool root = false;
    int elements = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The counter is tested before it is raised, so this branch runs for the first element
        // alone, which is the root.
        if (elements++ == 0) {
            root = reader.name() == QStringLiteral("svg");
            EXPECT_EQ(reader.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 64 64"));
        }
    }
    // atEnd() also becomes true after a parse error, so the loop ends the same way for a broken
    // file as for a complete one. This check tells them apart.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_TRUE(root);
    EXPECT_GT(elements, 10);
}

} // namespace
} // namespace lumetrace
