// Build tool: writes each unit size's factory configuration, "Factory Default.cfg", as the save of
// a fresh offline unit of that size, into <resources>/FactoryConfigs, FactoryConfigs32 and
// FactoryConfigs16 (the folders the program lists as templates).
//   systemmanager_factoryconfigs <resources folder>
// It runs with a home and a temporary folder of its own, so that the units start fresh (no
// presets or settings of the person building) and nothing of the run is left behind.
#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/EventLoggerController.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Misc/PlatformFolders.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/App/SystemManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/FrameworkLifecycle.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QCoreApplication>

#include <cstdio>
#include <functional>

namespace {

bool Wait(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

bool MakeTemplate(cSystemManager& manager, nVDXUnitType::eVDXUnitType type)
{
    manager.RunOffline(type);
    if (!Wait([&] { return manager.ConnectionState() == eConnectionState::Connected && !manager.isBusy(); }, 60000)) {
        std::fprintf(stderr, "The offline unit of type %d did not connect (state %d, busy %d)\n", int(type),
                     int(manager.ConnectionState()), int(manager.isBusy()));
        return false;
    }
    const QString folder = cFileLocations::TemplateShowPath(type);
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("Factory Default.cfg");
    manager.setBusy(true);
    manager.writeConfig(QUrl::fromLocalFile(file), 0);
    const bool saved = Wait([&] { return !manager.writingConfig(); }, 300000) && QFile::exists(file);
    manager.DisconnectNow();
    // Outside an event loop nothing deletes what the graph let go of later: it goes now, before
    // the next unit builds objects of the same names.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!saved)
        std::fprintf(stderr, "Could not save %s\n", qPrintable(file));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QString resources = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    const QByteArray homePath = home.path().toLocal8Bit();
    qputenv("HOME", homePath);
    qputenv("XDG_DATA_HOME", homePath + "/.local/share");
    qputenv("XDG_CONFIG_HOME", homePath + "/.config");
    qputenv("XDG_CACHE_HOME", homePath + "/.cache");
    qputenv("TMPDIR", homePath);

    QCoreApplication app(argc, argv);
    // The template folders are found below the resources folder, as the program finds them.
    cPlatformFolders::SetResourcesDirectoryOverride(resources);
    QCoreApplication::setOrganizationName(QStringLiteral("Vandrel"));
    RegisterMetaTypes();
    cEventLoggerController* eventLogger = cEventLoggerController::InitEventLogger();
    sFrameworkSettings settings;
    settings.mHeartbeat = false;
    cFrameworkLifecycle framework(settings);
    framework.Initialise();
    tNetObjectPtr<cEventLogServer> eventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    auto manager = std::make_unique<cSystemManager>();
    // No unit port: a build must not take the port of a program running beside it.
    manager->Offline().SetServerPort(0);
    framework.Start();

    bool ok = true;
    for (auto type : {nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE, nVDXUnitType::VDX_T_TAVISH})
        ok = ok && MakeTemplate(*manager, type);

    manager.reset();
    {
        cPollLockGuard lock;
        eventLogServer.reset();
    }
    framework.Shutdown();
    delete eventLogger;
    return ok ? 0 : 1;
}
