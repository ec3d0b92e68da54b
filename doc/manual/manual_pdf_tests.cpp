// The user's manual as the build leaves it in the program's folder, and its generator's failures.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The page objects of a PDF ("/Type /Page", not the "/Type /Pages" tree nodes).
int CountPages(const QByteArray &pdf) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(pdf).count(page));
}

// Runs the generator to its end (no time limit: the process ends by itself) and gives its exit code.
int RunGenerator(const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(LUMETRACE_MAKE_MANUAL), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// The manual where the help menu looks for it: beside the program.
QString BuiltManual() {
    return QString::fromUtf8(LUMETRACE_PROGRAM_FOLDER "/vrt4700_man.pdf");
}

bool WriteText(const QString &path, const QByteArray &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

TEST(ManualPdfTest, TheBuiltManualIsAPdfOfSeveralPagesInTheProgramsFolder) {
    const QByteArray pdf = ReadAll(BuiltManual());
    ASSERT_FALSE(pdf.isEmpty()) << BuiltManual().toStdString();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // A title page and one page or more for each chapter.
    EXPECT_GE(CountPages(pdf), 10);
}

TEST(ManualPdfTest, TheManualsJapaneseIsSetInAFontThatHasIt) {
    // Without a Japanese font the captions would come out as empty boxes; the embedded font
    // names the family the text was set in.
    const QByteArray pdf = ReadAll(BuiltManual());
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdf.contains("IPAexGothic"));
}

TEST(ManualPdfTest, TheTitleIsAPageOfItsOwnAndEveryChapterStartsAPage) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("short.md"));
    const QString output = folder.filePath(QStringLiteral("short.pdf"));
    ASSERT_TRUE(WriteText(source, "# Title\n\nfor VR-T4700\n\n# One\n\nText.\n\n# Two\n\nText.\n\n"
                                  "## Two a\n\nText.\n\n# Three\n\n| Key | Effect |\n|---|---|\n"
                                  "| F5 | Auto |\n"));
    ASSERT_EQ(RunGenerator({source, output}), 0);
    const QByteArray pdf = ReadAll(output);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(CountPages(pdf), 4);
    EXPECT_FALSE(QFile::exists(output + QStringLiteral(".part")));
}

TEST(ManualPdfTest, AMissingSourceFailsAndLeavesNoPdf) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString output = folder.filePath(QStringLiteral("vrt4700_man.pdf"));
    EXPECT_NE(RunGenerator({folder.filePath(QStringLiteral("absent.md")), output}), 0);
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

TEST(ManualPdfTest, AnEmptySourceOrAMissingArgumentFails) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("empty.md"));
    const QString output = folder.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(WriteText(source, "\n  \n"));
    EXPECT_NE(RunGenerator({source, output}), 0);
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_NE(RunGenerator({source}), 0);
}

TEST(ManualPdfTest, AnUnwritableOutputFails) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("short.md"));
    ASSERT_TRUE(WriteText(source, "# Title\n\n# One\n\nText.\n"));
    EXPECT_NE(RunGenerator({source, folder.filePath(QStringLiteral("no/such/folder/out.pdf"))}), 0);
}

} // namespace
