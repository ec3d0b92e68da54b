// The open and save dialogs of waveform files and screen pictures (OpenDialog1, SaveDialog1),
// with the program's path rules: the open dialog looks for a name with ".vr" appended when the
// name has another extension, and keeps itself open with a message when the file is missing; the
// save dialog gives the name the extension of the chosen type, refuses a read-only file and asks
// before it overwrites one. Both are Qt's own (not the desktop's) dialogs, so that these checks
// run before the dialog closes.
#pragma once

#include <QFileDialog>

#include <functional>

namespace lumetrace {

// The file types of the save dialog, in the order of its filters.
enum class SaveType { Waveform = 1, Bitmap = 2, Jpeg = 3 };

// The caption of the open dialog's message and of the messages of opening a waveform file.
QString OpenFileCaption();

// ".vr", ".bmp" or ".jpg".
QString SaveTypeExtension(SaveType type);
// The path the open dialog takes for a chosen name: the name itself when its extension is ".vr"
// in any letter case, otherwise the name with ".vr" appended ("w.csv" → "w.csv.vr").
QString OpenDialogPath(const QString &name);
// The path the save dialog takes for a chosen name: its extension (from the last "." of the file
// name on) replaced by the type's, or the type's extension added when it has none.
QString SaveDialogPath(const QString &name, SaveType type);

// How the dialogs report: the window's message boxes (caption, text, warning icon) and its
// Yes/No question (true for Yes).
struct DialogMessages {
    std::function<void(const QString &caption, const QString &text)> warn;
    std::function<bool(const QString &caption, const QString &text)> askYesNo;
};

class OpenDialog : public QFileDialog {
    Q_OBJECT
public:
    OpenDialog(QWidget *parent, DialogMessages messages);
    // The path chosen by the last accepted run of the dialog.
    QString ChosenPath() const { return chosen_; }

    // The check of the Open button: true (and the chosen path kept) when the file exists.
    bool TryAccept(const QString &name);

protected:
    void accept() override;

private:
    DialogMessages messages_;
    QString chosen_;
};

class SaveDialog : public QFileDialog {
    Q_OBJECT
public:
    SaveDialog(QWidget *parent, DialogMessages messages);
    QString ChosenPath() const { return chosen_; }
    SaveType ChosenType() const { return chosenType_; }
    SaveType CurrentType() const;

    // The check of the Save button for a name and type: true (and the choice kept) when the path
    // may be written.
    bool TryAccept(const QString &name, SaveType type);

protected:
    void accept() override;

private:
    void TypeSelected(const QString &filter);

    DialogMessages messages_;
    QString chosen_;
    SaveType chosenType_ = SaveType::Waveform;
};

} // namespace lumetrace
