#pragma once

/// Makes the system's own types known to Qt's meta-type system and to the QML engine: the value
/// types and object pointers that cross queued connections or appear as QML properties, the QML
/// types and singletons, and the enumerations QML reads by name. Once, on the GUI thread, after
/// the application object exists and before any QML engine is made.
void RegisterMetaTypes();
