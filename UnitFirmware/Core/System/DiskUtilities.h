#pragma once

#include <QtCore/QtGlobal>

class QString;

// Folder and volume helpers of the unit's data folders. Any thread; they touch only the file
// system.

/// Deletes the folder at path with everything in it, then every parent folder that this leaves
/// empty. A symbolic link inside (or at path) is removed as a link: its target is never touched.
/// Failures are traced and the walk goes on; a path that does not exist changes nothing.
void RecursivelyRemoveDirectory(const QString& path);

/// Bytes available to the user on the volume that holds path; -1 when the volume cannot be read.
qint64 DetermineFreeDiskSpace(const QString& path);

/// Flushes file-system buffers to storage. The unit's flash needs it before power can go; here
/// the operating system owns write-back, so nothing is done.
void SyncFS();
