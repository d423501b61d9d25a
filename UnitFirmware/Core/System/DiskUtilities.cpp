#include "UnitFirmware/Core/System/DiskUtilities.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QString>

namespace {

/// Removes a file or a link; traces a failure.
void RemoveEntry(const QString& absolutePath)
{
    if (!QFile::remove(absolutePath))
        DEBUG_ERR_TRACE("Unable to remove file: %s", qPrintable(absolutePath));
}

/// Removes folder and then its parents while they are empty; traces a failure.
void RemovePath(const QString& folder)
{
    if (!QDir().rmpath(folder))
        DEBUG_ERR_TRACE("Unable to remove directory: %s", qPrintable(folder));
}

} // namespace

void RecursivelyRemoveDirectory(const QString& path)
{
    // Without its trailing separator, so that a link at path is seen as the link it is.
    const QString folder = QDir::cleanPath(path);
    if (folder.isEmpty())
        return;
    const QFileInfo self(folder);
    if (self.isSymLink()) {
        // Following the link would empty a folder that lies elsewhere.
        RemoveEntry(self.absoluteFilePath());
        const QString parent = self.absolutePath();
        if (QDir(parent).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            RemovePath(parent);
        return;
    }
    if (!self.exists())
        return;

    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllDirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            RecursivelyRemoveDirectory(entry.absoluteFilePath());
        else
            RemoveEntry(entry.absoluteFilePath());
    }
    if (QFileInfo::exists(folder))
        RemovePath(folder);
}

qint64 DetermineFreeDiskSpace(const QString& path)
{
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.bytesAvailable() : -1;
}

void SyncFS() { }
