// Program entry: --help and --version on the console, else one running instance, which takes the
// command lines of later starts.
#include "shell/SingleInstance.h"
#include "window/UnitMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace {

// Answers --help (-h) and --version (-v) on standard output and ends the program. This runs before
// QApplication, the running-instance check and any window, so the answer needs no display and
// never goes to a program already running. Every other argument is left as it was: a waveform
// file's path, and Qt's own options such as -platform, which QApplication takes.
void AnswerConsoleOptions(int argc, char **argv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The desktop program for the VR-T4700 two-channel USB oscilloscope unit."));
    // "-reverse" and "-style" stay whole words (Qt's options) rather than rows of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its --help-all lists Qt's options of a QApplication, which is not made here.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("A waveform file (.vr) to open; when the program runs already, the running window "
                       "opens it."),
        QStringLiteral("[file]"));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    parser.parse(arguments); // unknown options are no error here: they belong to QApplication
    if (!parser.isSet(help) && !parser.isSet(version))
        return;
    // The console application gives the help text the program's name; it needs no display.
    QCoreApplication console(argc, argv);
    if (parser.isSet(help))
        parser.showHelp(0);
    parser.showVersion();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Lumetrace"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMETRACE_VERSION));
    AnswerConsoleOptions(argc, argv);
    QApplication app(argc, argv);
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
