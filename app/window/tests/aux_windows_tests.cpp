// The driver window's device log and the splash window, offscreen.
#include "driver/DrvLog.h"
#include "window/Splash.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace lumetrace {
namespace {

// Both the hint check and the font check use this text, so the font is tested against what the
// window really shows.
QString Hint() {
    return QStringLiteral("デバッグ画面表示切替(Shift+F12)");
}

// Pixels of `image` inside `area` for which `match` holds.
template <typename Match> int CountPixels(const QImage &image, const QRect &area, Match match) {
    // QRect::bottom() and right() are the last row and column inside, hence <= in both loops. The
    // area is in image pixels and has to lie within the image.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += match(QColor(image.pixel(x, y))) ? 1 : 0;
    return count;
}

// Checks the window as constructed, without showing it: the geometry has to be set by the
// constructor already.
TEST(FormDrvLogTest, WindowAndControlsSitWhereTheDriverWindowPutsThem) {
    FormDrvLog form;
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.objectName(), QStringLiteral("FormDrv"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("FormDrv"));
    EXPECT_EQ(form.toolTip(), Hint());
    EXPECT_EQ(form.font().pixelSize(), 11);
    // A fixed client area: the user cannot resize the dialog.
    EXPECT_EQ(form.size(), QSize(394, 418));
    // Equal minimum and maximum sizes are what makes the client area fixed.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The available geometry leaves out task bars and docks, so the offset of 10 counts from the
    // usable corner.
    EXPECT_EQ(form.pos(), work.topLeft() + QPoint(10, 10));

    const struct {
        const char *name;
        QRect geometry;
    } controls[] = {
        {"MemoDLog", QRect(9, 8, 375, 370)},
        {"ButtonClr", QRect(304, 385, 75, 25)},
    };
    // The controls are looked up by object name, so a renamed one stops the test here before its
    // geometry is read. The expected places do not overlap: the memo's 370 rows from 8 end before
    // 378, and the button starts at 385.
    for (const auto &control : controls) {
        const QWidget *widget = form.findChild<QWidget *>(QString::fromLatin1(control.name));
        ASSERT_NE(widget, nullptr) << control.name;
        EXPECT_EQ(widget->geometry(), control.geometry) << control.name;
        EXPECT_TRUE(form.rect().contains(widget->geometry())) << control.name;
    }
    // The accessors have to return the same widgets that the names find.
    EXPECT_EQ(form.findChild<QWidget *>(QStringLiteral("MemoDLog")), form.MemoDLog());
    EXPECT_EQ(form.findChild<QWidget *>(QStringLiteral("ButtonClr")), form.ButtonClr());
    EXPECT_EQ(form.ButtonClr()->text(), QStringLiteral("Log Clear"));
}

TEST(FormDrvLogTest, MemoShowsWhiteTextOnBlackWithBothScrollBars) {
    FormDrvLog form;
    // A child counts as visible only when its window is shown, so the scroll bar checks need this
    // first.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QPlainTextEdit *memo = form.MemoDLog();
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // Both bars stay up even with nothing to scroll.
    EXPECT_TRUE(memo->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(memo->verticalScrollBar()->isVisible());

    for (int i = 0; i < 5; ++i)
        form.AppendLine(QStringLiteral("NotifyDataReady %1").arg(i));
    // Grabbing the viewport alone keeps the frame and the scroll bars out of the pixel counts.
    const QImage shot = memo->viewport()->grab().toImage();
    const QRect all = shot.rect();
    const int black = CountPixels(shot, all, [](const QColor &c) { return c.lightness() < 20; });
    const int light = CountPixels(shot, all, [](const QColor &c) { return c.lightness() > 200; });
    // At least eight tenths of the area must be nearly black: a viewport of 300 × 300 needs more
    // than 72000 such pixels. The blended edges of letters, with a lightness from 20 to 200, count
    // on neither side.
    EXPECT_GT(black, all.width() * all.height() * 8 / 10);
    EXPECT_GT(light, 50);
}

TEST(FormDrvLogTest, MemoIgnoresTypingAndLogClearEmptiesIt) {
    FormDrvLog form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QPlainTextEdit *memo = form.MemoDLog();
    EXPECT_TRUE(memo->isReadOnly());
    form.AppendLine(QStringLiteral("first"));
    form.AppendLine(QStringLiteral("second"));
    QTest::keyClicks(memo, QStringLiteral("typed"));
    QTest::keyClick(memo, Qt::Key_Backspace);
    // Read-only stops the keys but not AppendLine. The comparison also shows that lines are joined
    // by one line break, with none after the last.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first\nsecond"));

    // A real click tests the button's connection as well as the clearing; the log must empty
    // without closing the window.
    QTest::mouseClick(form.ButtonClr(), Qt::LeftButton);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_TRUE(form.isVisible());
}

TEST(FormDrvLogTest, OnlyShiftAloneWithF12AsksForTheMainWindow) {
    FormDrvLog form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool requests;
    } cases[] = {
        {Qt::Key_F12, Qt::ShiftModifier, true},
        {Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier, false},
        {Qt::Key_F12, Qt::ShiftModifier | Qt::AltModifier, false},
        {Qt::Key_F12, Qt::NoModifier, false},
        {Qt::Key_F12, Qt::ControlModifier, false},
        {Qt::Key_F11, Qt::ShiftModifier, false},
    };
    // The window previews keys: it does not matter which control has them.
    QWidget *targets[] = {&form, form.MemoDLog(), form.ButtonClr()};
    // Three targets with six cases each make 18 key clicks. A new spy for each starts the count at
    // zero, and the exact count of 1 also catches a key that is handled twice, once by the control
    // and once by the window.
    for (QWidget *target : targets) {
        for (const auto &c : cases) {
            QSignalSpy spy(&form, &FormDrvLog::ShowMainRequested);
            QTest::keyClick(target, c.key, c.modifiers);
            EXPECT_EQ(spy.count(), c.requests ? 1 : 0) << target->metaObject()->className() << " key "
                                                       << c.key << " modifiers " << c.modifiers.toInt();
        }
    }
    // The shortcut only emits the request; the log window does not hide itself.
    EXPECT_TRUE(form.isVisible());
}

// The first call shows the window because a new one starts hidden; the third proves that hiding
// leaves it usable.
TEST(FormDrvLogTest, ToggleShownAlternatesBetweenShownAndHidden) {
    FormDrvLog form;
    form.ToggleShown();
    EXPECT_TRUE(form.isVisible());
    form.ToggleShown();
    EXPECT_FALSE(form.isVisible());
    form.ToggleShown();
    EXPECT_TRUE(form.isVisible());
}

TEST(SplashTest, PaintsNameAndTraceCentredOnTheScreen) {
    TFormSplash splash;
    splash.ShowAndPaint();
    EXPECT_TRUE(splash.isVisible());
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    // Centres are whole pixels, so rounding may shift them slightly; the distance allowed is 2 in
    // x and y together.
    EXPECT_LE((splash.geometry().center() - centre).manhattanLength(), 2);

    const QImage shot = splash.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            colours.insert(shot.pixel(x, y));
    // A blank picture has a single colour, so this fails early when nothing was painted at all.
    EXPECT_GE(colours.size(), 2u);

    // Light lettering on the dark panel where the name goes.
    const int lettering =
        CountPixels(shot, TFormSplash::TitleRect(), [](const QColor &c) { return c.lightness() > 180; });
    EXPECT_GT(lettering, 100);
    // A yellow trace across the graticule.
    const int traced = CountPixels(shot, TFormSplash::GraticuleRect(), [](const QColor &c) {
        // The limit on blue separates yellow from white and grey, which are as strong in red and
        // green.
        return c.red() > 180 && c.green() > 150 && c.blue() < 120;
    });
    // More yellow pixels than the area has columns, so on average over one in each column; a short
    // stub of a trace would not reach that.
    EXPECT_GT(traced, TFormSplash::GraticuleRect().width());
    // Saves the picture for looking at only when the variable is set; the result of the test does
    // not depend on it.
    if (const char *path = std::getenv("LUMETRACE_SPLASH_SHOT"))
        shot.save(QString::fromUtf8(path));
}

// Hints and messages are Japanese: an installed font must carry their characters, otherwise
// they come out as boxes (which pixel checks alone would not notice).
TEST(FontTest, AJapaneseFontCoversTheHintTexts) {
    const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
    ASSERT_FALSE(families.isEmpty()) << "no Japanese font installed (fonts-ipaexfont-gothic)";
    // The sample joins the hint with part of a message, so kana, kanji, Latin letters and
    // full-width punctuation are all covered.
    const QString texts = Hint() + QStringLiteral("使用可能なデバイスがありません。開");
    bool covered = false;
    for (const QString &family : families) {
        const QRawFont raw = QRawFont::fromFont(QFont(family));
        bool all = raw.isValid();
        // One missing character rules the family out. toUcs4 gives whole code points, so a
        // character stored as a surrogate pair would be asked for once and not as two halves.
        for (const char32_t ch : texts.toUcs4())
            all = all && raw.supportsCharacter(ch);
        if (all) {
            covered = true;
            // One family has to carry the whole text by itself; two that only cover it together do
            // not pass.
            break;
        }
    }
    // On failure the message lists the families that were tried.
    EXPECT_TRUE(covered) << families.join(u',').toStdString();
}

} // namespace
} // namespace lumetrace
