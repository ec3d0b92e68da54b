// The help menu's user's manual: where it is looked for, which message a missing manual or a
// desktop without a PDF viewer brings, and that the manual's keyboard map names every short-cut of
// the action list.
#include "window/ActionList.h"
#include "window/HelpManual.h"

#include "tests/TestFolders.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace lumetrace {
namespace {

// Runs OpenUserManual against a temporary folder, with recording callbacks in place of the desktop
// and the message display, so a test can check the returned result together with what was asked
// and what was shown. Desktop keeps the URLs and the fixture keeps each message as a caption and
// text pair. Both callbacks write into members of their owner, which the test reads after the
// call. The ManualSourceTest cases need no fixture: they turn the manual's source text into a set
// of key sequences and look the shortcuts up in it.
struct Shown {
    QString caption;
    QString text;
};

// A stand-in for the desktop: records the URLs it was asked to open and answers `opens`.
struct Desktop {
    // Read when the opener is called, not when it is made, so a test may change it after taking
    // the opener.
    bool opens = true;
    QList<QUrl> asked;
    // The returned function holds a pointer to this object, so it must not be called once the
    // Desktop is gone.
    ManualUrlOpener Opener() {
        return [this](const QUrl &url) {
            asked.append(url);
            return opens;
        };
    }
};

class HelpManualTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(folder_.Ok()); }

    QString Folder() const { return QString::fromStdString(folder_.Path()); }
    // The assertion leaves only this helper: if the file cannot be opened, the failure is recorded
    // but the calling test goes on. The file is closed on return, so it is complete on disk before
    // the manual is looked for.
    void PutManual() {
        QFile file(QDir(Folder()).filePath(QStringLiteral("vrt4700_man.pdf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n%%EOF\n");
    }
    // Messages pile up in call order until shown_ is cleared, which lets a test check that exactly
    // one appeared.
    ManualMessage Messages() {
        return [this](const QString &caption, const QString &text) { shown_.push_back({caption, text}); };
    }

    testing::TemporaryFolder folder_{"help"};
    std::vector<Shown> shown_;
    Desktop desktop_;
};

const QString kFirstLine = QStringLiteral("ユーザーズマニュアル vrt4700_man.pdf を開けません。\r\n");

TEST_F(HelpManualTest, TheTwoMessagesReadAsTheProgramShowsThem) {
    EXPECT_EQ(ManualMessageCaption(), QStringLiteral("Lumetrace"));
    EXPECT_EQ(ManualMissingText(),
              kFirstLine + QStringLiteral("ファイルが移動または削除されていないか確認してください。"));
    EXPECT_EQ(ManualNoViewerText(),
              kFirstLine +
                  QStringLiteral("PDFファイル閲覧ソフトがインストールされているか確認してください。"));
}

// The desktop would answer true here, so the Missing result cannot come from a refused open.
TEST_F(HelpManualTest, AMissingManualSaysSoAndAsksTheDesktopForNothing) {
    EXPECT_EQ(OpenUserManual(Folder(), desktop_.Opener(), Messages()), ManualOpenResult::Missing);
    EXPECT_TRUE(desktop_.asked.isEmpty());
    // Must be fatal, because the lines below index the first element.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].caption, QStringLiteral("Lumetrace"));
    EXPECT_EQ(shown_[0].text, ManualMissingText());
}

TEST_F(HelpManualTest, AFolderInTheManualsPlaceIsNoManual) {
    // A folder of this name satisfies a bare existence check, so the case passes only if folders
    // are ruled out.
    ASSERT_TRUE(QDir(Folder()).mkdir(QStringLiteral("vrt4700_man.pdf")));
    EXPECT_EQ(OpenUserManual(Folder(), desktop_.Opener(), Messages()), ManualOpenResult::Missing);
    EXPECT_TRUE(desktop_.asked.isEmpty());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, ManualMissingText());
}

TEST_F(HelpManualTest, APresentManualIsHandedToTheDesktopByItsPathInTheProgramsFolder) {
    PutManual();
    EXPECT_EQ(OpenUserManual(Folder(), desktop_.Opener(), Messages()), ManualOpenResult::Opened);
    ASSERT_EQ(desktop_.asked.size(), 1);
    const QUrl url = desktop_.asked[0];
    // Fails for a URL built from the bare path without the file scheme.
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), QDir(Folder()).absoluteFilePath(QStringLiteral("vrt4700_man.pdf")));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(HelpManualTest, ADesktopThatCannotOpenItAsksForAPdfViewer) {
    PutManual();
    desktop_.opens = false;
    EXPECT_EQ(OpenUserManual(Folder(), desktop_.Opener(), Messages()), ManualOpenResult::NoViewer);
    // The refusal comes after a single request; the open is not tried again.
    EXPECT_EQ(desktop_.asked.size(), 1);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].caption, QStringLiteral("Lumetrace"));
    EXPECT_EQ(shown_[0].text, ManualNoViewerText());
}

TEST_F(HelpManualTest, TheManualOfAnotherFolderIsNotTaken) {
    // The manual lies beside the program, not in the working folder or elsewhere.
    PutManual();
    // The manual lies one level above this folder, so a search that climbed to the parent would
    // wrongly find it.
    const QString other = QDir(Folder()).filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(other));
    EXPECT_EQ(OpenUserManual(other, desktop_.Opener(), Messages()), ManualOpenResult::Missing);
    EXPECT_TRUE(desktop_.asked.isEmpty());
}

// An installed program: PREFIX/bin/lumetrace with its manual in PREFIX/share/doc/lumetrace. Which
// manual opens for each place the file (or a folder of its name) lies in.
TEST_F(HelpManualTest, AnInstalledProgramFindsItsManualInItsDocumentationFolder) {
    enum class Entry { None, File, Folder };
    enum class Opens { ProgramFolders, DocumentationFolders, Nothing };
    struct Case {
        const char *name;
        Entry inProgramFolder;
        Entry inDocumentationFolder;
        Opens opens;
    };
    const Case cases[] = {
        {"only beside the program", Entry::File, Entry::None, Opens::ProgramFolders},
        {"only in the documentation folder", Entry::None, Entry::File, Opens::DocumentationFolders},
        {"in both: the program's own comes first", Entry::File, Entry::File, Opens::ProgramFolders},
        {"a folder beside the program, the file installed", Entry::Folder, Entry::File,
         Opens::DocumentationFolders},
        {"a folder in the documentation folder", Entry::None, Entry::Folder, Opens::Nothing},
        {"in neither", Entry::None, Entry::None, Opens::Nothing},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own tree, prefix0 to prefix5, so a file left by an earlier case
        // cannot satisfy a later one.
        const QDir prefix(QDir(Folder()).filePath(QStringLiteral("prefix%1").arg(n++)));
        const QString program = prefix.filePath(QStringLiteral("bin"));
        const QString documentation = prefix.filePath(QStringLiteral("share/doc/lumetrace"));
        ASSERT_TRUE(QDir().mkpath(program));
        // Both folders exist in every case; only what lies in them under the manual's name
        // differs.
        ASSERT_TRUE(QDir().mkpath(documentation));
        for (const auto &[folder, entry] :
             {std::pair{program, c.inProgramFolder}, std::pair{documentation, c.inDocumentationFolder}}) {
            const QString path = QDir(folder).filePath(QStringLiteral("vrt4700_man.pdf"));
            if (entry == Entry::Folder) {
                ASSERT_TRUE(QDir().mkdir(path));
            }
            if (entry == Entry::File) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("%PDF-1.4\n%%EOF\n");
            }
        }
        // The cases share one fixture, so the records of the previous case must go before the
        // counts below mean anything.
        desktop_.asked.clear();
        shown_.clear();

        const ManualOpenResult result = OpenUserManual(program, desktop_.Opener(), Messages());
        if (c.opens == Opens::Nothing) {
            EXPECT_EQ(result, ManualOpenResult::Missing);
            EXPECT_TRUE(desktop_.asked.isEmpty());
            ASSERT_EQ(shown_.size(), 1u);
            EXPECT_EQ(shown_[0].text, ManualMissingText());
            continue;
        }
        const QString expected = c.opens == Opens::ProgramFolders ? program : documentation;
        EXPECT_EQ(result, ManualOpenResult::Opened);
        ASSERT_EQ(desktop_.asked.size(), 1);
        // Compares canonical paths, so a route such as bin/../share/doc/lumetrace or a symbolic
        // link in the temporary path still counts as the same file.
        EXPECT_EQ(QFileInfo(desktop_.asked[0].toLocalFile()).canonicalFilePath(),
                  QFileInfo(QDir(expected).filePath(QStringLiteral("vrt4700_man.pdf"))).canonicalFilePath());
        EXPECT_TRUE(shown_.empty());
    }
}

// The key combinations the manual writes as `Key` spans, read as the key sequences they name
// (so "Shift+Alt+T" and "Alt+Shift+T" are one key).
std::set<QKeySequence> KeysOfManual() {
    QFile source(QStringLiteral(LUMETRACE_MANUAL_SOURCE));
    // An unreadable source gives an empty set rather than a failure here; the callers' checks then
    // fail.
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QString manual = QString::fromUtf8(source.readAll());
    std::set<QKeySequence> keys;
    // Matches the shortest text between two backticks, at least one character long.
    static const QRegularExpression span(QStringLiteral("`([^`]+)`"));
    for (const QRegularExpressionMatch &match : span.globalMatch(manual)) {
        const QKeySequence key(match.captured(1), QKeySequence::PortableText);
        // Keeps single key combinations only: "Ctrl+A, Ctrl+B" counts two and is dropped.
        if (key.count() == 1)
            keys.insert(key);
    }
    return keys;
}

TEST(ManualSourceTest, TheKeyboardMapNamesEveryShortcutOfTheActionList) {
    const std::set<QKeySequence> written = KeysOfManual();
    // Stops early when the source could not be read, instead of reporting every shortcut as
    // missing.
    ASSERT_FALSE(written.empty());
    ActionList actions(nullptr);
    int checked = 0;
    for (const QAction *action : actions.findChildren<QAction *>()) {
        // This is the action's primary shortcut; further ones, if an action has them, are not
        // compared.
        const QKeySequence key = action->shortcut();
        if (key.isEmpty())
            continue;
        EXPECT_TRUE(written.contains(key)) << action->objectName().toStdString() << " "
                                           << key.toString(QKeySequence::PortableText).toStdString();
        ++checked;
    }
    // Keeps the loop from passing with little or nothing checked: 1 + 1 + 4 + 5 + 2 = 13. More
    // shortcuts are allowed, and the loop checks them too.
    EXPECT_GE(checked, 13); // open, save, four run actions, five display actions, two cursor switches
}

TEST(ManualSourceTest, TheKeyboardMapNamesTheMenuShortcutsAndTheManualsOwnKey) {
    // The main menu's own items and the help key, as the menus carry them.
    const std::set<QKeySequence> written = KeysOfManual();
    // These keys are listed by hand, so a changed menu key must be changed here as well. With an
    // empty set all nine lookups fail, so no separate check for emptiness is needed.
    for (const QKeySequence &key : {QKeySequence(Qt::CTRL | Qt::Key_1), QKeySequence(Qt::CTRL | Qt::Key_2),
                                    QKeySequence(Qt::SHIFT | Qt::Key_T), QKeySequence(Qt::SHIFT | Qt::Key_V),
                                    QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_H),
                                    QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F1),
                                    QKeySequence(Qt::SHIFT | Qt::Key_F12)})
        EXPECT_TRUE(written.contains(key)) << key.toString(QKeySequence::PortableText).toStdString();
}

} // namespace
} // namespace lumetrace
