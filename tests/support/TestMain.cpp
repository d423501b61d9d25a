#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

// One QCoreApplication per test process, so that timers, queued signals and sockets work.
int main(int argc, char** argv)
{
    // Headless everywhere, also when a test binary is started by hand.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
