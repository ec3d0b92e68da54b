// Program entry: one running instance, which takes the command lines of later starts.
#include "shell/SingleInstance.h"
#include "window/UnitMain.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetrace"));
    lumetrace::SingleInstance instance;
    if (instance.Start(lumetrace::MakeForwardedCommandLine(app.arguments())) ==
        lumetrace::SingleInstance::Outcome::AlreadyRunning)
        return 0;
    lumetrace::TFormMain form;
    if (!form.Create())
        return 1;
    // A later start comes to this window; the waveform file it may name is not opened here,
    // as a dropped file is not.
    QObject::connect(&instance, &lumetrace::SingleInstance::ActivationRequested, &form,
                     [&form] { form.BringToFront(); });
    instance.StartReceiving();
    form.show();
    return app.exec();
}
