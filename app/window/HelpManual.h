// The user's manual: the PDF file "vrt4700_man.pdf" in the program's own folder, or for an installed
// program in the package's documentation folder "../share/doc/lumetrace" from there, opened with the
// desktop's PDF viewer from the help menu (M_Help, F1). A missing file and a desktop that cannot
// open it are reported in the program's two messages; the opener and the message box are handed
// in, so the rule runs without a desktop.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace lumetrace {

inline constexpr char kManualFileName[] = "vrt4700_man.pdf";

enum class ManualOpenResult {
    Opened,   // the viewer was asked to show the manual
    Missing,  // no file "vrt4700_man.pdf" in the program's folder nor in its documentation folder
    NoViewer, // the desktop could not open it (no PDF viewer)
};

// Caption and texts of the two messages (error icon); the line break is CR LF.
QString ManualMessageCaption();
QString ManualMissingText();
QString ManualNoViewerText();

// The manual's path in `programFolder`.
QString ManualPath(const QString &programFolder);

// The documentation folder of a program installed in `programFolder` (PREFIX/bin):
// PREFIX/share/doc/lumetrace.
QString InstalledManualFolder(const QString &programFolder);

// The folder that holds the manual: `programFolder` when the manual lies there (a build, or a copy
// of the program with its files), else the installed documentation folder when it lies there, else
// `programFolder`, where the missing file is then reported.
QString FindManualFolder(const QString &programFolder);

using ManualUrlOpener = std::function<bool(const QUrl &)>;
using ManualMessage = std::function<void(const QString &caption, const QString &text)>;

// Opens the manual found for `programFolder` (FindManualFolder) with `openUrl`; on a failure shows the
// matching message through `showError` (caption "Lumetrace", error icon).
ManualOpenResult OpenUserManual(const QString &programFolder, const ManualUrlOpener &openUrl,
                                const ManualMessage &showError);

} // namespace lumetrace
