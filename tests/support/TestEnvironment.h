#pragma once

#include <QtCore/QtGlobal>

namespace vntest {

/// The environment every test process runs in, each setting kept when it is given already: set
/// before the application object is made.
inline void SetTestEnvironment()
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
}

} // namespace vntest
