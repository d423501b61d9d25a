#include "tests/support/PrivateHome.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

// One QCoreApplication per test process, so that timers, queued signals and sockets work.
int main(int argc, char** argv)
{
    vntest::SetTestEnvironment();
    const vntest::cPrivateProcessHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
