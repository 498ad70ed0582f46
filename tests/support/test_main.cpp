// Shared main of the test binaries: a QApplication exists for every test (GUI
// tests need it, the rest do not mind), on the offscreen platform unless the
// caller chose a display, with a runtime folder of the program's own unless
// the caller gave one, so that neither it nor the programs it starts leave
// Qt's shared fallback behind.
#include "tools/private_runtime.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateRuntimeFolder runtime(argv[0]);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
