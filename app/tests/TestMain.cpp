// The one main of the program's Qt test programs. Before anything else runs (and so before any
// library is loaded), the environment sends every runtime, configuration and driver folder into
// a private folder of mode 0700 made for this run; the folder is removed at the end. Then the
// application object the windows need, then the tests.
#include "tests/TestFolders.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const lumetrace::testing::RunFolder folder;
    if (!folder.Ok())
        return 1;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
