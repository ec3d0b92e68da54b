/*
 * Two file dialogs that decide for themselves whether a name will do. In both, accept() takes the
 * first selected path, leaves a folder to Qt and gives anything else to TryAccept. That completes
 * the extension, checks the disk, talks to the user through messages_ and stores the choice only
 * on success. Qt's own accept() runs after that, so a refused name leaves the dialog open for
 * another try.
 */
#include "window/FileDialogs.h"

#include <QFileInfo>
#include <QLineEdit>

namespace lumetrace {

namespace {

const QString kSaveAsCaption = QStringLiteral("名前を付けて保存");

// The order is tied to SaveType: CurrentType adds 1 to the position in this list and casts the sum
// to the enumeration.
const QStringList &SaveFilters() {
    static const QStringList filters{QStringLiteral("VR-T4700 files (*.vr)"),
                                     QStringLiteral("BMP files (*.bmp)"),
                                     QStringLiteral("JPG files (*.jpg)")};
    return filters;
}

// The position of the file name's extension (its last "."), or -1 when the name has none.
qsizetype ExtensionStart(const QString &path) {
    // A point in a folder's name must not count. In "/a.b/wave" the last point is at 2 and the
    // last slash at 4, so the result is -1. With neither in the name, both are -1 and so is the
    // result.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? dot : -1;
}

// The name typed into the dialog's name box, so that a changed extension shows there.
void ShowName(QFileDialog &dialog, const QString &path) {
    // The box is found by the object name Qt's widget dialog gives it; if there is none, nothing
    // happens.
    if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(QFileInfo(path).fileName());
}

} // namespace

QString OpenFileCaption() {
    return QStringLiteral("ファイルを開く");
}

// The results are lower case and include the point, as the comparison in SaveDialogPath needs.
QString SaveTypeExtension(SaveType type) {
    switch (type) {
    case SaveType::Bitmap:
        return QStringLiteral(".bmp");
    case SaveType::Jpeg:
        return QStringLiteral(".jpg");
    case SaveType::Waveform:
        break;
    }
    return QStringLiteral(".vr");
}

// Adds the extension and never replaces one: "scan.bmp" becomes "scan.bmp.vr", while "SCAN.VR"
// stays as typed.
QString OpenDialogPath(const QString &name) {
    const qsizetype dot = ExtensionStart(name);
    if (dot >= 0 && name.mid(dot).toLower() == QStringLiteral(".vr"))
        return name;
    return name + QStringLiteral(".vr");
}

// Unlike OpenDialogPath, this replaces a different extension: "scan.vr" saved as Jpeg becomes
// "scan.jpg". "SHOT.BMP" saved as Bitmap keeps its capitals.
QString SaveDialogPath(const QString &name, SaveType type) {
    const QString extension = SaveTypeExtension(type);
    const qsizetype dot = ExtensionStart(name);
    if (dot < 0)
        return name + extension;
    if (name.mid(dot).toLower() == extension)
        return name;
    return name.left(dot) + extension;
}

// ---- OpenDialog1 ---------------------------------------------------------------------------------

OpenDialog::OpenDialog(QWidget *parent, DialogMessages messages)
    : QFileDialog(parent), messages_(std::move(messages)) {
    setObjectName(QStringLiteral("OpenDialog1"));
    setWindowTitle(QStringLiteral("開く"));
    // The name box can be looked up only in Qt's widget dialog, not in the platform's.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    // The typed name may lack its extension. With ExistingFile, Qt's accept() would refuse "scan"
    // even after TryAccept had found scan.vr.
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(QString());
    setNameFilter(QStringLiteral("VR-T4700 files (*.vr)"));
}

bool OpenDialog::TryAccept(const QString &name) {
    const QString path = OpenDialogPath(name);
    if (QFileInfo(path).isFile()) {
        chosen_ = path;
        return true;
    }
    messages_.warn(OpenFileCaption(),
                   path + QStringLiteral("\r\n") + QStringLiteral("ファイルが見つかりません。\r\n") +
                       QStringLiteral("指定したファイル名が正しいかどうか確認してください。"));
    // An empty path empties the name box, ready for a new name.
    ShowName(*this, QString());
    return false;
}

void OpenDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    // This test comes first, since TryAccept would add ".vr" to the folder's name and report it as
    // not found.
    if (QFileInfo(files.first()).isDir()) {
        QFileDialog::accept(); // the dialog enters the folder
        return;
    }
    if (TryAccept(files.first()))
        QFileDialog::accept();
}

// ---- SaveDialog1 ---------------------------------------------------------------------------------

SaveDialog::SaveDialog(QWidget *parent, DialogMessages messages)
    : QFileDialog(parent), messages_(std::move(messages)) {
    setObjectName(QStringLiteral("SaveDialog1"));
    setWindowTitle(kSaveAsCaption);
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite); // asked below, with the program's own question
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(SaveFilters());
    selectFile(QStringLiteral("file1.vr"));
    connect(this, &QFileDialog::filterSelected, this, &SaveDialog::TypeSelected);
}

SaveType SaveDialog::CurrentType() const {
    const qsizetype index = SaveFilters().indexOf(selectedNameFilter());
    // The first filter has position 0 and gives 1; a filter not in the list counts as the first.
    return static_cast<SaveType>(index < 0 ? 1 : index + 1);
}

void SaveDialog::TypeSelected(const QString &) {
    auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // An empty box stays empty; otherwise it would be filled with a bare extension such as ".bmp".
    if (!edit || edit->text().isEmpty())
        return;
    edit->setText(QFileInfo(SaveDialogPath(edit->text(), CurrentType())).fileName());
}

bool SaveDialog::TryAccept(const QString &name, SaveType type) {
    const QString path = SaveDialogPath(name, type);
    // The box shows the completed name before any question is asked, and keeps it if the user then
    // declines.
    if (path != name)
        ShowName(*this, path);
    const QFileInfo info(path);
    if (info.exists()) {
        // Checked before the overwrite question, so the user isn't asked to confirm something that
        // would be refused anyway.
        if (!info.isWritable()) {
            messages_.warn(kSaveAsCaption,
                           path + QStringLiteral("\r\n") +
                               QStringLiteral("このファイルは読み取り専用属性が設定されています。\r\n") +
                               QStringLiteral("別のファイル名を使用してください。"));
            return false;
        }
        if (!messages_.askYesNo(kSaveAsCaption, path + QStringLiteral(" は既に存在します。\r\n") +
                                                    QStringLiteral("上書きしますか？")))
            return false;
    }
    // Reached only when each check has passed, so a refused name leaves the earlier choice and
    // type untouched.
    chosen_ = path;
    chosenType_ = type;
    return true;
}

void SaveDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    if (QFileInfo(files.first()).isDir()) {
        QFileDialog::accept();
        return;
    }
    // The type is read at this moment, so the filter showing when the user confirms decides the
    // extension.
    if (TryAccept(files.first(), CurrentType()))
        QFileDialog::accept();
}

} // namespace lumetrace
