#include "tests/support/PrivateHome.h"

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
    // Qt's own event dispatcher rather than GLib's: GLib is not built with ThreadSanitizer
    // either, and one dispatcher everywhere keeps the threaded tests alike.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // A unit built by a test serves external control on a free port, never the program's.
    if (qEnvironmentVariableIsEmpty("VN_TCP_MIDI_PORT"))
        qputenv("VN_TCP_MIDI_PORT", "0");
    if (qEnvironmentVariableIsEmpty("VN_TCP_MIDI_TLS_PORT"))
        qputenv("VN_TCP_MIDI_TLS_PORT", "0");
    const vntest::cPrivateProcessHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
