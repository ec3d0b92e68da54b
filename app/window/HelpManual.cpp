#include "window/HelpManual.h"

#include <QDir>
#include <QFileInfo>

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

QString InstalledManualFolder(const QString &programFolder) {
    return QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral("../share/doc/lumetrace")));
}

QString FindManualFolder(const QString &programFolder) {
    // The program's own folder comes first, so a build or a copied program opens its own manual
    // even when a package is installed as well.
    if (QFileInfo(ManualPath(programFolder)).isFile())
        return programFolder;
    const QString installed = InstalledManualFolder(programFolder);
    if (QFileInfo(ManualPath(installed)).isFile())
        return installed;
    return programFolder;
}

ManualOpenResult OpenUserManual(const QString &programFolder, const ManualUrlOpener &openUrl,
                                const ManualMessage &showError) {
    // The file's absence is told apart from a desktop that cannot show it: the first asks the user
    // to look for the file, the second for a PDF viewer.
    const QFileInfo manual(ManualPath(FindManualFolder(programFolder)));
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

} // namespace lumetrace
