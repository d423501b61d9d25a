#include "tests/support/PrivateHome.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/OffscreenLeaks.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Compiled in, so that every run has them, the test listing at build time included.
extern "C" const char* __lsan_default_suppressions()
{
    return vntest::kOffscreenLeakSuppressions;
}
#endif

// One QApplication per GUI test process: widgets, fonts, images and QML need it.
int main(int argc, char** argv)
{
    vntest::SetTestEnvironment();
    const vntest::cPrivateProcessHome home;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
