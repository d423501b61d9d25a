#include "Common/Misc/PlatformFolders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>

#include <mutex>

namespace {
std::mutex gOverrideMutex;
QString gResourcesOverride;
} // namespace

QString cPlatformFolders::HomeDirectory()
{
    return QDir::homePath();
}

QString cPlatformFolders::ApplicationSupportDirectory()
{
    // The generic location needs no application name, so the answer is the same before and
    // after the application object exists.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        folder = HomeDirectory() + QStringLiteral("/.local/share");
    return QDir::cleanPath(folder);
}

QString cPlatformFolders::ResourcesDirectory()
{
    {
        std::lock_guard<std::mutex> lock(gOverrideMutex);
        if (!gResourcesOverride.isEmpty())
            return QDir::cleanPath(gResourcesOverride);
    }
    // Without an application object there is no program folder to start from.
    const QString programFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
#if defined(Q_OS_MACOS)
    return QDir::cleanPath(programFolder + QStringLiteral("/../Resources"));
#else
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/vandrel-vdx"));
#endif
}

void cPlatformFolders::SetResourcesDirectoryOverride(const QString& directory)
{
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    gResourcesOverride = directory;
}
