// The main window brought up as the program does, offscreen, with the helpers the window tests
// share: actions and menu items by caption, controls by name, pixels of the drawing surfaces and
// the mode record the simulated unit received.
#pragma once

#include "tests/TestFolders.h"
#include "vrt4700sim.h"
#include "window/UnitMain.h"
#include "window/UnitPrm.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace lumetrace {

class MainWindowTest : public testing::UnitTest {
protected:
    void TearDown() override {
        if (form_)
            form_->close();
        form_.reset();
        UnitTest::TearDown();
    }
    // Brings the program up; it reads the parameter file of this test's configuration folder.
    void Open() {
        form_ = std::make_unique<TFormMain>();
        form_->SetQuietMessages(true);
        ASSERT_TRUE(form_->Create());
        form_->resize(900, 600);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        ASSERT_TRUE(form_->Run().State().LayoutReady);
    }
    // Writes the parameter file that the next start reads: the factory parameters as `edit`
    // changes them.
    using ParameterEdit = std::function<void(files::ParameterRecord &, std::vector<files::ControlState> &)>;
    static void StoreParameters(const ParameterEdit &edit) {
        files::ParameterRecord record = files::DefaultParameterRecord();
        std::vector<files::ControlState> states = files::DefaultControlStates();
        edit(record, states);
        ASSERT_TRUE(
            files::WriteParameterFile(files::ParameterFilePath(TFormPrm::DefaultFolder()), record, states));
    }
    static files::ControlState &StateOf(std::vector<files::ControlState> &states, std::string_view name) {
        const auto it =
            std::find_if(states.begin(), states.end(), [&](const auto &s) { return s.name == name; });
        EXPECT_NE(it, states.end()) << name;
        return *it;
    }
    QAction *Action(const char *text) {
        for (QAction *action : form_->findChildren<QAction *>())
            if (action->text() == QString::fromUtf8(text))
                return action;
        ADD_FAILURE() << "no action " << text;
        return nullptr;
    }
    // A menu item by its path of captions from the menu bar, e.g. {"設定(&S)", "&TRIGGER", "Slop&e",
    // "↓(&D)"}.
    QAction *MenuItem(std::initializer_list<const char *> path) {
        QList<QAction *> items = form_->menuBar()->actions();
        QAction *found = nullptr;
        for (const char *caption : path) {
            found = nullptr;
            for (QAction *item : items)
                if (item->text() == QString::fromUtf8(caption))
                    found = item;
            if (!found) {
                ADD_FAILURE() << "no menu item " << caption;
                return nullptr;
            }
            if (found->menu())
                items = found->menu()->actions();
        }
        return found;
    }
    // Saves a picture of the window when LUMETRACE_SCREENSHOTS names a folder (for looking at it).
    void Shot(const char *name) {
        if (const char *folder = std::getenv("LUMETRACE_SCREENSHOTS"))
            form_->grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name) +
                               ".png");
    }
    template <typename T> T *Control(const char *name) {
        T *control = form_->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // Chooses an item of a drop-down list as the user does.
    void Choose(QComboBox *box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Moves the scroll bar to the given first sample as the user drags it.
    void ScrollTo(int viewStart) {
        auto *bar = Control<QScrollBar>("ScrollBar1");
        bar->setSliderPosition(viewStart * (1000000 / form_->Settings().Values().recordLength));
        emit bar->actionTriggered(QAbstractSlider::SliderMove);
    }
    // Takes records in Auto until one is on screen, then stops: the record is held.
    void TakeAndHoldARecord() {
        Action("&Auto")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Run().State().RecordCount >= 1; }, 5000));
        QTest::keyClick(form_.get(), Qt::Key_F6);
        ASSERT_EQ(form_->Run().Mode(), acquisition::RunMode::Stopped);
    }
    // Pixels of a colour in an image.
    static int CountPixels(const QImage &image, QRgb colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == colour ? 1 : 0;
        return count;
    }
    // An image shows a colour when one of its pixels has it, give or take the blending of smoothed
    // text with its background.
    static bool Shows(const QImage &image, QRgb colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                        std::abs(qBlue(p) - qBlue(colour)) <=
                    16)
                    return true;
            }
        return false;
    }
    // Where the top strip shows the trigger point: the middle of the trigger marker, the pixels of
    // its colour above the strip's centre line. -1 when it is not drawn.
    int TriggerMarkerX() {
        const QImage &strip = form_->Renderer().TrigPosStripBitmap();
        const QRgb colour = form_->Renderer().Palette().Rgb(display::SlotTrigPosition);
        int lowest = strip.width();
        int highest = -1;
        for (int y = 0; y < strip.height() / 2 - 1; ++y)
            for (int x = 0; x < strip.width(); ++x)
                if (strip.pixel(x, y) == colour) {
                    lowest = std::min(lowest, x);
                    highest = std::max(highest, x);
                }
        return highest < 0 ? -1 : (lowest + highest) / 2;
    }
    // Where the trigger point of the whole record belongs in the top strip.
    int TriggerStripX() {
        const display::ScreenGeometry &g = form_->Renderer().Geometry();
        const acquisition::SettingsValues &v = form_->Settings().Values();
        return static_cast<int>(std::nearbyint(
            static_cast<long double>(v.trigPosition) * g.trigStripSpan / v.recordLength + g.trigStripLeft));
    }

    // Waits for the unit to receive a mode record that satisfies the test.
    bool ModeReaches(const std::function<bool(const std::array<uint32_t, VRT4700_MODE_FIELDS> &)> &test) {
        return QTest::qWaitFor([&] { return sim_->HasModeRecord(0) && test(sim_->LastModeRecord(0)); }, 3000);
    }

    std::unique_ptr<TFormMain> form_;
};

} // namespace lumetrace
