#include "tests/support/PrivateHome.h"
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Qt's own event dispatcher: GLib is not built with ThreadSanitizer.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // A unit built by a test serves external control on a free port, never the program's.
    if (qEnvironmentVariableIsEmpty("VN_TCP_MIDI_PORT"))
        qputenv("VN_TCP_MIDI_PORT", "0");
    if (qEnvironmentVariableIsEmpty("VN_TCP_MIDI_TLS_PORT"))
        qputenv("VN_TCP_MIDI_TLS_PORT", "0");
    const vntest::cPrivateProcessHome home;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
