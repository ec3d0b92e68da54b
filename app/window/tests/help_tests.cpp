// The help menu's user's manual: which message a missing manual or a desktop without a PDF viewer
// brings, and that the manual's keyboard map names every short-cut of the action list.
#include "window/ActionList.h"
#include "window/HelpManual.h"

#include "tests/TestFolders.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace lumetrace {
namespace {

struct Shown {
    QString caption;
    QString text;
};

// A stand-in for the desktop: records the URLs it was asked to open and answers `opens`.
struct Desktop {
    bool opens = true;
    QList<QUrl> asked;
    ManualUrlOpener Opener() {
        return [this](const QUrl &url) {
            asked.append(url);
            return opens;
        };
    }
};

class HelpManualTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.Ok()); }

    QString Folder() const { return QString::fromStdString(folder_.Path()); }
    void PutManual() {
        QFile file(QDir(Folder()).filePath(QStringLiteral("vrt4700_man.pdf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n%%EOF\n");
    }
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

TEST_F(HelpManualTest, AMissingManualSaysSoAndAsksTheDesktopForNothing) {
    EXPECT_EQ(OpenUserManual(Folder(), desktop_.Opener(), Messages()), ManualOpenResult::Missing);
    EXPECT_TRUE(desktop_.asked.isEmpty());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].caption, QStringLiteral("Lumetrace"));
    EXPECT_EQ(shown_[0].text, ManualMissingText());
}

TEST_F(HelpManualTest, AFolderInTheManualsPlaceIsNoManual) {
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
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), QDir(Folder()).absoluteFilePath(QStringLiteral("vrt4700_man.pdf")));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(HelpManualTest, ADesktopThatCannotOpenItAsksForAPdfViewer) {
    PutManual();
    desktop_.opens = false;
    EXPECT_EQ(OpenUserManual(Folder(), desktop_.Opener(), Messages()), ManualOpenResult::NoViewer);
    EXPECT_EQ(desktop_.asked.size(), 1);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].caption, QStringLiteral("Lumetrace"));
    EXPECT_EQ(shown_[0].text, ManualNoViewerText());
}

TEST_F(HelpManualTest, TheManualOfAnotherFolderIsNotTaken) {
    // The manual lies beside the program, not in the working folder or elsewhere.
    PutManual();
    const QString other = QDir(Folder()).filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(other));
    EXPECT_EQ(OpenUserManual(other, desktop_.Opener(), Messages()), ManualOpenResult::Missing);
    EXPECT_TRUE(desktop_.asked.isEmpty());
}

// The key combinations the manual writes as `Key` spans, read as the key sequences they name
// (so "Shift+Alt+T" and "Alt+Shift+T" are one key).
std::set<QKeySequence> KeysOfManual() {
    QFile source(QStringLiteral(LUMETRACE_MANUAL_SOURCE));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QString manual = QString::fromUtf8(source.readAll());
    std::set<QKeySequence> keys;
    static const QRegularExpression span(QStringLiteral("`([^`]+)`"));
    for (const QRegularExpressionMatch &match : span.globalMatch(manual)) {
        const QKeySequence key(match.captured(1), QKeySequence::PortableText);
        if (key.count() == 1)
            keys.insert(key);
    }
    return keys;
}

TEST(ManualSourceTest, TheKeyboardMapNamesEveryShortcutOfTheActionList) {
    const std::set<QKeySequence> written = KeysOfManual();
    ASSERT_FALSE(written.empty());
    ActionList actions(nullptr);
    int checked = 0;
    for (const QAction *action : actions.findChildren<QAction *>()) {
        const QKeySequence key = action->shortcut();
        if (key.isEmpty())
            continue;
        EXPECT_TRUE(written.contains(key)) << action->objectName().toStdString() << " "
                                           << key.toString(QKeySequence::PortableText).toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 13); // open, save, four run actions, five display actions, two cursor switches
}

TEST(ManualSourceTest, TheKeyboardMapNamesTheMenuShortcutsAndTheManualsOwnKey) {
    // The main menu's own items and the help key, as the menus carry them.
    const std::set<QKeySequence> written = KeysOfManual();
    for (const QKeySequence &key : {QKeySequence(Qt::CTRL | Qt::Key_1), QKeySequence(Qt::CTRL | Qt::Key_2),
                                    QKeySequence(Qt::SHIFT | Qt::Key_T), QKeySequence(Qt::SHIFT | Qt::Key_V),
                                    QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_H),
                                    QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F1),
                                    QKeySequence(Qt::SHIFT | Qt::Key_F12)})
        EXPECT_TRUE(written.contains(key)) << key.toString(QKeySequence::PortableText).toStdString();
}

} // namespace
} // namespace lumetrace
