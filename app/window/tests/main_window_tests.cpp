// The main window brought up as the program does, offscreen, with and without a unit.
#include "RecordBuffers.h"
#include "UnitMain.h"
#include "vrt4700sim.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace lumetrace {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumetrace-window-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("VRT4700_DEVICE_DIR", (root_ + "/dev").c_str(), 1);
    }
    void TearDown() override {
        if (form_)
            form_->close();
        form_.reset();
        sim_.reset();
        std::filesystem::remove_all(root_);
    }
    void Open() {
        form_ = std::make_unique<TFormMain>();
        form_->SetQuietMessages(true);
        ASSERT_TRUE(form_->Create());
        form_->resize(900, 600);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        ASSERT_TRUE(form_->Run().LayoutReady);
    }
    QAction *Action(const char *text) {
        for (QAction *action : form_->findChildren<QAction *>())
            if (action->text() == QString::fromUtf8(text))
                return action;
        ADD_FAILURE() << "no action " << text;
        return nullptr;
    }

    std::string root_;
    std::unique_ptr<vrt4700::sim::SimulatedUnits> sim_;
    std::unique_ptr<TFormMain> form_;
};

TEST_F(MainWindowTest, WithoutAUnitTheProgramRunsOnWithTheRunActionsDisabled) {
    Open();
    ASSERT_EQ(form_->ShownMessages().size(), 1);
    EXPECT_EQ(form_->ShownMessages().front(),
              QStringLiteral("使用可能なデバイスがありません。\n[ VRT4700_ERR_NO_DEVICE ]"));
    for (const char *name : {"&Auto", "S&top", "&Single", "&Normal"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
}

TEST_F(MainWindowTest, AutoFromTheToolBarDrawsLiveTracesAndStopEndsIt) {
    sim_ = std::make_unique<vrt4700::sim::SimulatedUnits>(root_ + "/dev", 1);
    Open();
    EXPECT_TRUE(form_->ShownMessages().isEmpty());
    Action("&Auto")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Run().RecordCount >= 3; }, 5000));
    const QImage &wave = form_->Renderer().WaveBitmap();
    // The CH1 trace crosses the centre line somewhere in the area, drawn in its own colour.
    int traced = 0;
    for (int y = 0; y < wave.height(); ++y)
        for (int x = 0; x < wave.width(); ++x)
            traced += wave.pixel(x, y) == wave.pixel(0, 0) ? 0 : 1;
    EXPECT_GT(traced, 1000);
    QTest::keyClick(form_.get(), Qt::Key_F6);
    EXPECT_EQ(form_->Run().Mode(), acquisition::RunMode::Stopped);
    EXPECT_FALSE(sim_->Sampling(0));
    if (const char *shot = std::getenv("LUMETRACE_SCREENSHOT"))
        form_->grab().save(QString::fromUtf8(shot));
}

} // namespace
} // namespace lumetrace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
