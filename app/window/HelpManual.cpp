#include "window/HelpManual.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace lumetrace {

namespace {

QString FirstLine() {
    return QStringLiteral("ユーザーズマニュアル vrt4700_man.pdf を開けません。\r\n");
}

} // namespace

QString ManualMessageCaption() {
    return QStringLiteral("Lumetrace");
}

QString ManualMissingText() {
    return FirstLine() + QStringLiteral("ファイルが移動または削除されていないか確認してください。");
}

QString ManualNoViewerText() {
    return FirstLine() + QStringLiteral("PDFファイル閲覧ソフトがインストールされているか確認してください。");
}

QString ManualPath(const QString &programFolder) {
    return QDir(programFolder).filePath(QString::fromLatin1(kManualFileName));
}

ManualOpenResult OpenUserManual(const QString &programFolder, const ManualUrlOpener &openUrl,
                                const ManualMessage &showError) {
    // The file's absence is told apart from a desktop that cannot show it: the first asks the user
    // to look for the file, the second for a PDF viewer.
    const QFileInfo manual(ManualPath(programFolder));
    if (!manual.isFile()) {
        showError(ManualMessageCaption(), ManualMissingText());
        return ManualOpenResult::Missing;
    }
    if (!openUrl(QUrl::fromLocalFile(manual.absoluteFilePath()))) {
        showError(ManualMessageCaption(), ManualNoViewerText());
        return ManualOpenResult::NoViewer;
    }
    return ManualOpenResult::Opened;
}

ManualOpenResult OpenUserManual(QWidget *owner) {
    return OpenUserManual(
        QCoreApplication::applicationDirPath(),
        [](const QUrl &url) { return QDesktopServices::openUrl(url); },
        [owner](const QString &caption, const QString &text) {
            QString shown = text;
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QMessageBox box(QMessageBox::Critical, caption, shown, QMessageBox::Ok, owner);
            box.exec();
        });
}

} // namespace lumetrace
