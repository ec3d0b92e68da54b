// Runs the shell's test classes in one process. Started with "--crashing-instance DIR" it
// instead becomes the running instance in DIR and ends at once without any clean-up, as a
// crashed program would, leaving its lock and socket behind.
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <cstring>

int RunUpDownTests(int argc, char **argv);
int RunSingleInstanceTests(int argc, char **argv);

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--crashing-instance") == 0) {
        QCoreApplication app(argc, argv);
        lumetrace::SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        const auto outcome = instance.Start(lumetrace::MakeForwardedCommandLine({"crashing"}));
        std::_Exit(outcome == lumetrace::SingleInstance::Outcome::First ? 0 : 1);
    }
    QApplication app(argc, argv);
    int status = 0;
    status |= RunUpDownTests(argc, argv);
    status |= RunSingleInstanceTests(argc, argv);
    return status;
}
