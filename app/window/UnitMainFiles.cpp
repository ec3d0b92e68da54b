// The main window's waveform files and screen pictures: the open and save actions with their
// dialogs, opening a file (from the dialog, the command line, a later start or a drop) and taking
// it over into the settings, the controls and the view record, and saving the record on screen
// or a picture of the screen.
//
// A save or an open of a long record runs its file work on a thread of its own while this thread
// goes on repainting; user input waits until it is done, so that nothing changes the settings or
// the record meanwhile and a second save or open cannot start. When the work takes longer than
// half a second its progress (chunks done of the total) is shown.
#include "window/ActionList.h"
#include "window/FileDialogs.h"
#include "window/UnitMain.h"

#include "files/ScreenImage.h"
#include "files/SettingsBlock.h"
#include "files/WaveformFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace lumetrace {

using acquisition::kRecordBufferWords;
using acquisition::RunMode;
using acquisition::SettingsValues;

namespace {

const QString kSaveCaption = QStringLiteral("ファイル保存");

std::filesystem::path FsPath(const QString &path) {
    return std::filesystem::path(path.toStdString());
}

files::CursorBlockState CursorBlockOf(const display::CursorState &c) {
    files::CursorBlockState block;
    block.showDt = c.showDt;
    block.dt = c.dt;
    block.showDv = c.showDv;
    block.dv = c.dv;
    return block;
}

} // namespace

// ---- Running file work ---------------------------------------------------------------------------

void TFormMain::RunFileJob(const QString &label, const std::function<void(files::Progress &)> &job) {
    fileBusy_ = true;
    const QString statusBefore = ErrorText(); // the progress borrows the error panel
    files::Progress progress;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::jthread worker([&] {
        job(progress);
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QProgressDialog dialog(label, QString(), 0, 0, this);
    dialog.setObjectName(QStringLiteral("FileProgress"));
    dialog.setWindowTitle(QStringLiteral("Lumetrace"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setCancelButton(nullptr);
    dialog.setMinimumDuration(0);
    dialog.reset(); // shown only when the timer below finds the work still running
    QTimer tick;
    int elapsedMs = 0;
    connect(&tick, &QTimer::timeout, this, [&] {
        elapsedMs += 100;
        const int total = progress.total.load();
        const QString text = label + QStringLiteral(" (%1 / %2)").arg(progress.done.load()).arg(total);
        SetErrorText(text);
        if (elapsedMs >= 500 && total > 0) {
            dialog.setMaximum(total);
            dialog.setValue(std::min(progress.done.load(), total));
            dialog.setLabelText(text);
            if (!dialog.isVisible())
                dialog.show();
        }
    });
    tick.start(100);
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    tick.stop();
    dialog.hide();
    SetErrorText(statusBefore);
    fileBusy_ = false;
}

// ---- Saving --------------------------------------------------------------------------------------

void TFormMain::A_SaveExecute() {
    if (fileBusy_)
        return;
    SaveDialog dialog(this, DialogMessages{[this](const QString &caption, const QString &text) {
                                               ShowMessage(caption, text, MessageIcon::Warning);
                                           },
                                           [this](const QString &caption, const QString &text) {
                                               return AskYesNo(caption, text);
                                           }});
    if (!fileDialogPath_.isEmpty())
        dialog.selectFile(fileDialogPath_);
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenPath().isEmpty())
        return;
    QCoreApplication::processEvents();
    SaveChosenPath(dialog.ChosenPath(), dialog.ChosenType());
}

void TFormMain::SaveChosenPath(const QString &path, SaveType type) {
    SetBusyCursor(true);
    if (type == SaveType::Waveform)
        SaveWaveformFiles(path);
    else
        SaveScreenImage(path, SaveTypeExtension(type));
    fileDialogPath_ = path;
    SetBusyCursor(false);
}

void TFormMain::SaveWaveformFiles(const QString &indexPath) {
    files::SaveRequest request;
    request.indexPath = FsPath(indexPath);
    request.settingsBlock = files::WriteSettingsBlock(settings_, CursorBlockOf(cursors_.State()));
    request.values = settings_.Values();
    const std::uint32_t *view = run_->Records().View();
    std::vector<std::uint32_t> record(view, view + kRecordBufferWords);
    request.record = record.data();
    request.recordLength = settings_.Values().recordLength;
    files::SaveResult result;
    RunFileJob(QStringLiteral("保存"),
               [&](files::Progress &progress) { result = files::SaveWaveformFiles(request, &progress); });
    if (result.error)
        ShowMessage(QString::fromStdString(result.error->caption), QString::fromStdString(result.error->text),
                    result.error->warning ? MessageIcon::Warning : MessageIcon::Error);
}

files::ScreenImageTexts TFormMain::ImageTexts() const {
    auto box = [this](const QString &name) { return findChild<QComboBox *>(name); };
    auto text = [&](const QString &name) {
        const QComboBox *b = box(name);
        return b ? b->currentText().toStdString() : std::string();
    };
    auto caption = [this](const QString &name) {
        const QLabel *label = findChild<QLabel *>(name);
        return label ? label->text().toStdString() : std::string();
    };
    files::ScreenImageTexts t;
    t.tdText = text(QStringLiteral("ComboBoxTd"));
    t.memSizeText = text(QStringLiteral("ComboBoxMemSize"));
    t.numberText = text(QStringLiteral("ComboBoxNumber"));
    for (int c = 0; c < 2; ++c) {
        const QString n = QString::number(c + 1);
        t.vdText[c] = text(QStringLiteral("ComboBoxVd") + n);
        t.probeText[c] = text(QStringLiteral("ComboBoxPb") + n);
        // The coupling as chosen (GND included), not as sent to the unit.
        if (const QComboBox *cup = box(QStringLiteral("ComboBoxCup") + n))
            t.cupText[c] = cup->itemText(settings_.Values().couplingSel[c]).toStdString();
        t.dvText[c] = kept_.DvText[c].toStdString();
    }
    t.trigSrcText = text(QStringLiteral("ComboBoxTrigSrc"));
    t.trigCupText = text(QStringLiteral("ComboBoxTrigCup"));
    t.trigSlopeText = text(QStringLiteral("ComboBoxTrigSp"));
    t.mathScaleText = text(QStringLiteral("ComboBoxMath"));
    t.fftVScaleText = text(QStringLiteral("ComboBoxFftVScale"));
    t.fftHScaleText = text(QStringLiteral("ComboBoxFftHScale"));
    t.trigLevelLabel = caption(QStringLiteral("LabelSITrigL"));
    t.trigPosLabel = caption(QStringLiteral("LabelSITrigP"));
    t.xyPlot = Actions().A_XY->isChecked();
    t.showDt = cursors_.State().showDt;
    t.showDv = cursors_.State().showDv;
    t.dtText = kept_.DtText.toStdString();
    t.mathDvText = kept_.MathDvText.toStdString();
    t.fftDvText = kept_.FftDvText.toStdString();
    t.dateTime = files::LocalDateTimeText();
    return t;
}

void TFormMain::SaveScreenImage(const QString &path, const QString &extension) {
    const files::ScreenImageLines lines = files::BuildScreenImageLines(settings_.Values(), ImageTexts());
    const std::optional<std::string> error = files::SaveScreenImage(
        FsPath(path), extension.toStdString(), renderer_.WaveBitmap(), renderer_.VoltStripBitmap(),
        renderer_.TrigPosStripBitmap(), renderer_.TrigLevelStripBitmap(), lines);
    if (error)
        ShowMessage(kSaveCaption, QString::fromStdString(*error), MessageIcon::Error);
}

// ---- Opening -------------------------------------------------------------------------------------

void TFormMain::A_OpenExecute() {
    if (fileBusy_)
        return;
    OpenDialog dialog(this, DialogMessages{[this](const QString &caption, const QString &text) {
                                               ShowMessage(caption, text, MessageIcon::Warning);
                                           },
                                           {}});
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenPath().isEmpty())
        return;
    QCoreApplication::processEvents();
    OpenWaveformFile(dialog.ChosenPath());
}

void TFormMain::OpenPassedFile(const QString &path) {
    if (path.isEmpty() || settings_.Values().runMode != RunMode::Stopped || fileBusy_)
        return;
    OpenWaveformFile(path);
}

bool TFormMain::OpenWaveformFile(const QString &path) {
    if (fileBusy_)
        return false;
    run_->SetFileLoading(true);
    SetBusyCursor(true);

    // The file is read into copies of the settings, the cursors and the view record; they are
    // taken over here once the reading is done. The record copy starts as the view record is,
    // so that a file that fails before its first data block leaves the view record as it was.
    SettingsValues values = settings_.Values();
    files::CursorBlockState cursorBlock = CursorBlockOf(cursors_.State());
    const std::uint32_t *view = run_->Records().View();
    std::vector<std::uint32_t> record(view, view + kRecordBufferWords);
    files::LoadResult result;
    RunFileJob(QStringLiteral("読み込み"), [&](files::Progress &progress) {
        const files::BlockReader reader = [&](files::LineCursor &lines) {
            files::ReadSettingsBlock(lines, values, cursorBlock);
            return std::array<bool, 2>{values.showCh[0], values.showCh[1]};
        };
        result = files::LoadWaveformFiles(FsPath(path), reader, record.data(), &progress);
    });

    // What was read stays, also after a failure.
    const RunMode runMode = settings_.Values().runMode;
    settings_.Stored() = values;
    settings_.SetRunMode(runMode);
    std::copy(record.begin(), record.end(), run_->Records().View());
    display::CursorState &c = cursors_.State();
    c.dt = cursorBlock.dt;
    c.dv = cursorBlock.dv;

    if (result.ok)
        setWindowTitle(QStringLiteral("Lumetrace - ") + path);
    // The controls, lists and derived settings follow what was read (also the part of a file
    // that failed, so that the controls and the settings agree).
    ReplaySettingsHandlers();
    ShowCursorPair(true, cursorBlock.showDt);
    ShowCursorPair(false, cursorBlock.showDv);
    if (result.ok) {
        if (auto *pages = findChild<QTabWidget *>(QStringLiteral("PageControlBtn")))
            pages->setFocus();
        run_->AfterRecord();
        run_->SetHasRecord(true);
        if (settings_.Values().showFft)
            SpectrumPending();
        run_->SetFileLoading(false);
        run_->SetKeepShift(true);
        RealignView();
        RepaintDisplay();
        ShowTrigLevel();
        ShowTrigPosition();
        ShowTimeCursors();
        ShowVoltCursors();
        SetBusyCursor(false);
        return true;
    }
    SetBusyCursor(false);
    if (!isActiveWindow())
        BringToFront();
    run_->SetFileLoading(false);
    ShowMessage(OpenFileCaption(), QString::fromStdString(result.message), MessageIcon::Error);
    RepaintDisplay();
    return false;
}

// ---- Dropped files -------------------------------------------------------------------------------

void TFormMain::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        OpenPassedFile(urls.first().toLocalFile());
    BringToFront();
}

bool TFormMain::AskYesNo(const QString &caption, const QString &text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shownMessages_.append(shown);
    if (quietMessages_)
        return quietAnswer_;
    QMessageBox box(QMessageBox::Warning, caption, shown, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace lumetrace
