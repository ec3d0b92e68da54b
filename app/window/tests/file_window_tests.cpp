// Waveform files and screen pictures through the main window, offscreen: a record taken from the
// simulated unit saved and opened again at 10 kPoint and 1 MPoint, an overwrite by a shorter
// record, a save that cannot complete, the open paths of the command line and of a drop while
// sampling, the dialogs' path rules and questions, and the pictures against the screen's surfaces.
#include "window/tests/MainWindowFixture.h"

#include "acquisition/RecordBuffers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTextStream>
#include <QUrl>

#include <vector>

namespace lumetrace {
namespace {

using acquisition::kRecordBufferWords;

// The tests share one window, form_, from the base fixture, and every file they name through
// PathOf() lies below the fixture's Folder(). The helpers read the window's state at the moment of
// the call, so a test that wants to compare across an open has to keep what they returned earlier.
class FileWindowTest : public MainWindowTest {
protected:
    QString PathOf(const char *name) const {
        return QString::fromStdString(Folder()) + QLatin1Char('/') + name;
    }
    const acquisition::SettingsValues &Values() const { return form_->Settings().Values(); }
    // Copies the first recordLength words out of the record view. The copy matters: the view shows
    // whatever record is current, while the vector still holds the old words once another record
    // has been opened. The length comes from the settings, so they must still belong to the record
    // on view.
    std::vector<std::uint32_t> Words() const {
        const std::uint32_t *view = form_->Run().Records().View();
        return {view, view + Values().recordLength};
    }
    // The index file's lines, code page 932 read as Latin-1 (the chunk lines are plain ASCII).
    QStringList IndexLines(const QString &path) const {
        // A failed open is reported with EXPECT, because ASSERT cannot be used in a function that
        // returns a value. The result is then an empty list, so callers check the size before they
        // use first() or last().
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops the blank second line and the empty piece after the last line end.
        // What remains is the heading plus one line per chunk: 101 entries for 100 chunks.
        return QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

TEST_F(FileWindowTest, ASavedRecordOpensAgainWithItsSettings) {
    StartUnits();
    Open();
    struct Case {
        int memSizeIndex;
        int chunks;
        const char *lastLine;
    };
    // The order of the cases is part of the test. Both save to the same path, the long record
    // first, so the second pass is a real overwrite and the folder still holds 100 files. A chunk
    // holds 10,000 points, so chunk 99 of 1 MPoint starts at 99 * 10,000 = 990000.
    for (const Case c : {Case{2, 100, "vr_w\\w_99.csv,990000"}, Case{0, 1, "vr_w\\w_0.csv,0"}}) {
        Choose(Control<QComboBox>("ComboBoxMemSize"), c.memSizeIndex);
        Choose(Control<QComboBox>("ComboBoxVd1"), 4);
        TakeAndHoldARecord();
        // Words and settings are kept before anything on screen changes; they are what the opened
        // file is compared with.
        const std::vector<std::uint32_t> words = Words();
        const acquisition::SettingsValues saved = Values();
        const QString path = PathOf("w.vr");
        form_->SaveChosenPath(path, SaveType::Waveform);
        EXPECT_TRUE(form_->ShownMessages().isEmpty()) << form_->ShownMessages().join('|').toStdString();
        const QStringList lines = IndexLines(path);
        ASSERT_EQ(lines.size(), c.chunks + 1) << c.memSizeIndex; // line 2 is empty
        EXPECT_TRUE(lines.first().contains(QStringLiteral("VR-T4700")));
        EXPECT_EQ(lines.last(), QString::fromLatin1(c.lastLine));
        // The overwrite of the 1 MPoint save by the 10 kPoint one leaves its other chunks unlisted.
        EXPECT_EQ(QDir(PathOf("vr_w")).entryList(QDir::Files).size(), 100);

        // Something else on screen, then the file again.
        Choose(Control<QComboBox>("ComboBoxVd1"), 6);
        // Picks a memory size other than the saved one: index 2 goes to 0 and index 0 goes to 1.
        // With the scale moved from 4 to 6 as well, matching values after the open can only have
        // come from the file.
        Choose(Control<QComboBox>("ComboBoxMemSize"), c.memSizeIndex == 0 ? 1 : 0);
        ASSERT_TRUE(form_->OpenWaveformFile(path));
        EXPECT_EQ(form_->windowTitle(), QStringLiteral("Lumetrace - ") + path);
        EXPECT_EQ(Values().recordLength, saved.recordLength);
        EXPECT_EQ(Values().vdivIndex, saved.vdivIndex);
        EXPECT_EQ(Values().timebaseIndex, saved.timebaseIndex);
        EXPECT_EQ(Values().trigPosition, saved.trigPosition);
        EXPECT_EQ(Values().position, saved.position);
        EXPECT_EQ(Control<QComboBox>("ComboBoxVd1")->currentIndex(), 4);
        // Compared inside EXPECT_TRUE so that a mismatch prints only the case and not the contents
        // of two long vectors.
        EXPECT_TRUE(Words() == words) << c.memSizeIndex;
        EXPECT_TRUE(form_->Run().State().HasRecord);
        EXPECT_TRUE(form_->Run().State().KeepShift);
        EXPECT_FALSE(form_->Run().State().FileLoading);
    }
}

TEST_F(FileWindowTest, AnOpenedRecordShowsItsWholeSpectrum) {
    StartUnits();
    Open();
    Choose(Control<QComboBox>("ComboBoxMemSize"), 1);
    QTest::keyClick(form_.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Values().showFft);
    TakeAndHoldARecord();
    form_->SaveChosenPath(PathOf("w.vr"), SaveType::Waveform);
    Choose(Control<QComboBox>("ComboBoxMemSize"), 0);
    // Pins the smaller spectrum before the open, so that the 32768 bins below cannot be left over
    // from the record that was saved. As arithmetic, 4096 is half of 8192, the largest power of
    // two within 10,000, and 32768 is half of 65536, the largest within 100,000.
    ASSERT_EQ(form_->Spectrum().bins, 4096);

    // The spectrum takes the opened record's size, and all its bins are drawn.
    ASSERT_TRUE(form_->OpenWaveformFile(PathOf("w.vr")));
    EXPECT_EQ(form_->Spectrum().bins, 32768);
    EXPECT_EQ(form_->Spectrum().binsAcq, 32768);
}

TEST_F(FileWindowTest, ASaveThatCannotCreateItsChunksLeavesNoIndex) {
    StartUnits();
    Open();
    // Where the chunk folder belongs there is a file.
    QFile blocker(PathOf("vr_w"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    form_->SaveChosenPath(PathOf("w.vr"), SaveType::Waveform);
    // ASSERT, since first() below needs a message to exist. Exactly one is expected: a failed save
    // must not report the same trouble twice.
    ASSERT_EQ(form_->ShownMessages().size(), 1) << form_->ShownMessages().join('|').toStdString();
    EXPECT_TRUE(form_->ShownMessages().first().contains(QStringLiteral("ファイルを作成できません。")))
        << form_->ShownMessages().first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(PathOf("w.vr")));
}

TEST_F(FileWindowTest, ASaveStoppedMidwayListsExactlyTheCompletedChunks) {
    StartUnits();
    Open();
    Choose(Control<QComboBox>("ComboBoxMemSize"), 1); // 100 kPoint: 10 chunks
    TakeAndHoldARecord();
    // A folder where chunk 3 belongs: the save stops there.
    ASSERT_TRUE(QDir().mkpath(PathOf("vr_w/w_3.csv")));
    // A directory cannot be opened for writing as a file, whatever rights the test runs with, so
    // the save stops at the same chunk on each run.
    form_->SaveChosenPath(PathOf("w.vr"), SaveType::Waveform);
    ASSERT_EQ(form_->ShownMessages().size(), 1);
    EXPECT_TRUE(form_->ShownMessages().first().startsWith(PathOf("vr_w/w_3.csv") + QLatin1Char('\n')))
        << form_->ShownMessages().first().toStdString();
    const QStringList lines = IndexLines(PathOf("w.vr"));
    // The heading and chunks 0, 1 and 2 make four lines. Chunk 2 starts at point 2 * 10,000 =
    // 20000, the number its line ends with.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.last(), QStringLiteral("vr_w\\w_2.csv,20000"));
    // What was completed opens.
    ASSERT_TRUE(form_->OpenWaveformFile(PathOf("w.vr")));
}

TEST_F(FileWindowTest, OpenFailuresAreReportedAndLeaveTheWindowUsable) {
    Open();
    struct Case {
        const char *name;
        const char *content; // nullptr: no file
        const char *message;
    };
    // Each row fails at a different point: the wrong extension on a file that does exist, a file
    // that is not there, a foreign first line, and a usual heading followed by a chunk path that
    // leads out of the index file's folder. The last two share one message.
    for (const Case c : {Case{"w.txt", "", "拡張子がVRのファイルを指定してください。"},
                         Case{"missing.vr", nullptr, "ファイルを開けません。"},
                         Case{"other.vr", "something else\r\n\r\n", "ファイル形式が合いません。"},
                         Case{"escape.vr",
                              "\x81\xe1 VR-T4700 CSV Files \x81\xe2  2026/12/16 10:00:00\r\n\r\n"
                              "..\\..\\etc\\w_0.csv,0\r\n",
                              "ファイル形式が合いません。"}}) {
        if (c.content) {
            // The file object lives only in this block. Its destructor closes the file, so the
            // content is on disk before the window opens it.
            QFile file(PathOf(c.name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        // Messages pile up over the cases, so each one is checked against the count before it: one
        // more, and the last is its own.
        const int before = static_cast<int>(form_->ShownMessages().size());
        form_->OpenPassedFile(PathOf(c.name));
        ASSERT_EQ(form_->ShownMessages().size(), before + 1) << c.name;
        EXPECT_TRUE(form_->ShownMessages().last().contains(QString::fromUtf8(c.message)))
            << c.name << ": " << form_->ShownMessages().last().toStdString();
        EXPECT_FALSE(form_->Run().State().FileLoading);
        EXPECT_EQ(form_->windowTitle(), QStringLiteral("Lumetrace"));
    }
}

TEST_F(FileWindowTest, TheCommandLineFileOpensAtStartAndADropWaitsForStop) {
    StartUnits();
    Open();
    TakeAndHoldARecord();
    const QString path = PathOf("w.vr");
    form_->SaveChosenPath(path, SaveType::Waveform);
    form_->close();
    // The first window is destroyed before the second is built, so what the new one shows comes
    // from the file and not from a record still in memory.
    form_.reset();

    form_ = std::make_unique<TFormMain>();
    form_->SetQuietMessages(true);
    // The path is set before Create() so that start-up already knows it. The open itself may come
    // later from the event loop, which is why the title is waited for.
    form_->SetCommandLinePath(path);
    ASSERT_TRUE(form_->Create());
    form_->show();
    ASSERT_TRUE(WaitFor([&] { return form_->windowTitle().endsWith(path); }));
    EXPECT_TRUE(form_->Run().State().HasRecord);

    // A file dropped on the window, or passed by a later start, opens only while sampling is
    // stopped.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(path)});
    // Sends the enter event and then the drop, the order in which Qt delivers them. sendEvent()
    // returns only after the handler has run, so the title can be checked straight after the call.
    auto drop = [&] {
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.get(), &enter);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.get(), &event);
    };
    Action("&Auto")->trigger();
    // The title still names the file from the start. Resetting it turns it into a marker: an open
    // would write the path into it again.
    form_->setWindowTitle(QStringLiteral("Lumetrace"));
    form_->OpenPassedFile(path);
    drop();
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Lumetrace"));
    QTest::keyClick(form_.get(), Qt::Key_F6);
    // Sampling need not have ended when the key press returns, and a drop made too early would be
    // ignored, so the test waits for the run to end.
    ASSERT_TRUE(WaitFor([&] { return !form_->Settings().Running(); }));
    drop();
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Lumetrace - ") + path);
}

TEST(FileDialogPaths, ExtensionRules) {
    struct Case {
        const char *name;
        SaveType type;
        const char *open;
        const char *save;
    };
    // Opening appends .vr unless the name already ends in it, in either case, so w.csv becomes
    // w.csv.vr. Saving replaces the extension by that of the chosen type, so the same name becomes
    // w.vr. The dot in /d.x/w belongs to the folder and does not count as an extension.
    for (const Case c : {
             Case{"/d/w.vr", SaveType::Waveform, "/d/w.vr", "/d/w.vr"},
             Case{"/d/w.VR", SaveType::Waveform, "/d/w.VR", "/d/w.VR"},
             Case{"/d/w.csv", SaveType::Waveform, "/d/w.csv.vr", "/d/w.vr"},
             Case{"/d/w.vr", SaveType::Bitmap, "/d/w.vr", "/d/w.bmp"},
             Case{"/d/w", SaveType::Jpeg, "/d/w.vr", "/d/w.jpg"},
             Case{"/d.x/w", SaveType::Jpeg, "/d.x/w.vr", "/d.x/w.jpg"},
         }) {
        EXPECT_EQ(OpenDialogPath(QString::fromUtf8(c.name)), QString::fromUtf8(c.open)) << c.name;
        EXPECT_EQ(SaveDialogPath(QString::fromUtf8(c.name), c.type), QString::fromUtf8(c.save)) << c.name;
    }
}

TEST_F(FileWindowTest, TheDialogsCheckTheChosenPath) {
    QStringList warnings;
    QStringList questions;
    bool answer = false;
    // The callbacks capture by reference. Changing answer later therefore changes the reply to the
    // next question without building a new dialog.
    const DialogMessages messages{[&](const QString &, const QString &text) { warnings << text; },
                                  [&](const QString &, const QString &text) {
                                      questions << text;
                                      return answer;
                                  }};
    OpenDialog open(nullptr, messages);
    EXPECT_FALSE(open.TryAccept(PathOf("none.txt")));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(PathOf("none.txt.vr") +
                                            QStringLiteral("\r\nファイルが見つかりません。")));

    QFile existing(PathOf("w.bmp"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    SaveDialog save(nullptr, messages);
    // The type decides the extension before the existence check: w.vr as a bitmap becomes w.bmp,
    // which exists, so the question names w.bmp.
    EXPECT_FALSE(save.TryAccept(PathOf("w.vr"), SaveType::Bitmap)); // "No" keeps the dialog open
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), PathOf("w.bmp") + QStringLiteral(" は既に存在します。\r\n上書きしますか？"));
    answer = true;
    EXPECT_TRUE(save.TryAccept(PathOf("w.vr"), SaveType::Bitmap));
    EXPECT_EQ(save.ChosenPath(), PathOf("w.bmp"));
    EXPECT_TRUE(save.TryAccept(PathOf("new"), SaveType::Waveform));
    EXPECT_EQ(save.ChosenPath(), PathOf("new.vr"));
}

TEST_F(FileWindowTest, PicturesShowTheWaveformAreaAsOnTheScreen) {
    StartUnits();
    Open();
    TakeAndHoldARecord();
    const QImage &wave = form_->Renderer().WaveBitmap();
    // The waveform's origin in the picture: past the volt strip and a margin of 20 across, past
    // the trigger position strip and 30 down. The width check below adds 40, which is that 20 on
    // both sides.
    const int x0 = form_->Renderer().VoltStripBitmap().width() + 20;
    const int y0 = form_->Renderer().TrigPosStripBitmap().height() + 30;
    struct Case {
        const char *name;
        SaveType type;
        const char *magic;
        int tolerance;
    };
    for (const Case c :
         {Case{"p.bmp", SaveType::Bitmap, "BM", 0}, Case{"p.jpg", SaveType::Jpeg, "\xff\xd8", 40}}) {
        form_->SaveChosenPath(PathOf(c.name), c.type);
        QFile file(PathOf(c.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_TRUE(file.read(2) == QByteArray(c.magic)) << c.name;
        const QImage picture(PathOf(c.name));
        ASSERT_FALSE(picture.isNull()) << c.name;
        EXPECT_EQ(picture.width(), form_->Renderer().VoltStripBitmap().width() + wave.width() +
                                       form_->Renderer().TrigLevelStripBitmap().width() + 40);
        // Inside the frame, pixel for pixel (within the JPEG's loss).
        long worst = 0;
        double sum = 0;
        // Leaves out the outermost row and column on each side, so (width - 2) * (height - 2)
        // pixels are compared, the same product that divides the sum below.
        for (int y = 1; y < wave.height() - 1; ++y)
            for (int x = 1; x < wave.width() - 1; ++x) {
                const QRgb a = wave.pixel(x, y);
                const QRgb b = picture.pixel(x0 + x, y0 + y);
                const long d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                               std::abs(qBlue(a) - qBlue(b));
                worst = std::max(worst, d);
                sum += static_cast<double>(d);
            }
        // The bitmap must match exactly, so its largest difference is checked. JPEG may be far off
        // at single pixels, so its mean is checked instead: below 40 / 5 = 8, summed over red,
        // green and blue.
        if (c.tolerance == 0)
            EXPECT_EQ(worst, 0) << c.name;
        else
            EXPECT_LT(sum / ((wave.width() - 2) * (wave.height() - 2)), c.tolerance / 5.0) << c.name;
    }
    EXPECT_TRUE(form_->ShownMessages().isEmpty());
}

} // namespace
} // namespace lumetrace
