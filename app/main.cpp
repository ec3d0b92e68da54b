// Program entry: one running instance, which takes the command lines of later starts.
#include "shell/SingleInstance.h"
#include "window/UnitMain.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetrace"));
    QApplication::setWindowIcon(lumetrace::ProgramIcon());
    lumetrace::SingleInstance instance;
    // Paths are made absolute here, so that the running instance finds a file named relative to
    // the folder of this start.
    QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].isEmpty() && !arguments[i].startsWith(u'-'))
            arguments[i] = QFileInfo(arguments[i]).absoluteFilePath();
    const lumetrace::ForwardedCommandLine commandLine = lumetrace::MakeForwardedCommandLine(arguments);
    if (instance.Start(commandLine) == lumetrace::SingleInstance::Outcome::AlreadyRunning)
        return 0;
    lumetrace::TFormMain form;
    if (commandLine.parameterCount > 0)
        form.SetCommandLinePath(lumetrace::ExtractCommandLinePath(commandLine.commandLine));
    if (!form.Create())
        return 1;
    // A later start comes to this window, and the waveform file it names is opened while
    // sampling is stopped.
    QObject::connect(
        &instance, &lumetrace::SingleInstance::CommandLineReceived, &form,
        [&form](const QString &line) { form.OpenPassedFile(lumetrace::ExtractCommandLinePath(line)); });
    QObject::connect(&instance, &lumetrace::SingleInstance::ActivationRequested, &form,
                     [&form] { form.BringToFront(); });
    instance.StartReceiving();
    form.show();
    return app.exec();
}
