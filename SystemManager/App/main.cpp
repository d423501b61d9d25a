// The program: brings the system up in a fixed order, runs the Qt event loop and takes the system
// down again in the reverse order. It reads no options and no environment variables of its own.
#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/EventLoggerController.h"
#include "Common/Qt/UnixSignalManager.h"
#include "QtGUIComponents/BasicSwitchImageFactory/BasicSwitchImageFactory.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/Widgets/DrawingUtility.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "QtGUIComponents/Widgets/UISettings.h"
#include "SystemManager/App/ProgramVersion.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/App/SystemManager.h"
#include "SystemManager/App/WindowPlacement.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/ConnectionThreads.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtGui/QFont>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQuickControls2/QQuickStyle>
#include <QtWidgets/QApplication>

#include <memory>
#include <vector>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

#ifdef VN_PROGRAM_DRIVER
// Test builds of the program only: plays the user on the loaded interface, and watches the
// windows from before the interface loads (the start-up timing).
void DriveProgram(QQmlApplicationEngine& engine);
void WatchStartUp();
#endif

namespace {

constexpr const char* kApplicationName = "VDX";

/// The searches of the unit finder: the units of every size, the four network remote-controller
/// models and the GPIO interface.
constexpr const char* kFindStrings[] = {"Orvel Find", "RQ A Find", "RQ B Find",
                                        "RQ C Find",  "RQ D Find", "GPIO-E Find"};

/// Lets the GUI thread's heap grow in large steps backed by huge pages where the system offers
/// them: a connection builds tens of megabytes of small objects, and faulting them in one 4 kB page
/// at a time took about a third of the GUI thread's time during a connection. Pages are only
/// resident once used, as before.
void PrepareHeap()
{
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kStep = size_t(64) << 20;
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    constexpr size_t kProbe = 64 * 1024; // below the mapping threshold: taken from the heap's top
    mallopt(M_TOP_PAD, int(kStep));
    constexpr size_t kMaxProbes = 64; // the top of a heap this young holds far less than 4 MB
    const uintptr_t before = uintptr_t(sbrk(0));
    if (before == uintptr_t(-1))
        return;
    // Until the heap has grown once (by the step): then the step is advised as a whole.
    std::vector<void*> probes;
    while (uintptr_t(sbrk(0)) == before && probes.size() < kMaxProbes)
        probes.push_back(malloc(kProbe));
    const uintptr_t after = uintptr_t(sbrk(0));
    const uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
    if (after > from)
        madvise(reinterpret_cast<void*>(from), after - from, MADV_HUGEPAGE);
    for (void* probe : probes)
        free(probe);
#endif
}

/// Everything the program keeps for its run, taken down in the reverse order of start-up.
struct sProgram
{
    cEventLoggerController* eventLogger = nullptr;
    cFrameworkLifecycle framework;
    tNetObjectPtr<cEventLogServer> eventLogServer;
    std::unique_ptr<cSystemManager> systemManager;
    std::unique_ptr<QQmlApplicationEngine> engine;

    void ShutDown()
    {
        // A connected unit is let go first, as by the user: a unit on the network is asked to
        // flush its file system before its link closes, an offline unit goes down in order.
        if (systemManager)
            systemManager->DisconnectNow();
        cThemeColours::ReleaseInstance();
        // The connections stop resolving unit names through the finder before it goes.
        SetConnectionUnitFinder(nullptr);
        delete gMultiUnitFinder;
        gMultiUnitFinder = nullptr;
        engine.reset();
        systemManager.reset();
        {
            cPollLockGuard lock;
            eventLogServer.reset();
        }
        framework.Shutdown();
        delete eventLogger;
        eventLogger = nullptr;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const qint64 startTime = QDateTime::currentMSecsSinceEpoch();
    PrepareHeap();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QFont font(QStringLiteral("Arial"), 17);
    font.setCapitalization(QFont::MixedCase);
    QApplication::setFont(font);
    QCoreApplication::setOrganizationName(QStringLiteral("Vandrel"));
    const QString applicationName = QString::asprintf("%s %s", kApplicationName, nProgramVersion::kText);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections=false"));

    QApplication app(argc, argv);
    // A termination signal ends the event loop, so the shut-down below runs in order.
    cUnixSignalManager signalManager;
    cUnixSignalManager::SetUpUnixHandler();

    QQuickStyle::setStyle(QStringLiteral("Material"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    RegisterMetaTypes();
    cFontManager::Init(1.0f);

    sProgram program;
    program.eventLogger = cEventLoggerController::InitEventLogger();
    QCoreApplication::setApplicationName(applicationName);

    program.framework.Initialise();

    InstallBasicSwitchImageFactory();
    cUISettings::CreateInstance();
    cDrawingUtility::CreateInstance();
    cThemeColours::CreateInstance();
    gMultiUnitFinder = new cMultiUnitFinder(nullptr);
    SetConnectionUnitFinder(gMultiUnitFinder);
    for (const char* findString : kFindStrings)
        gMultiUnitFinder->StartFindingUnits(QLatin1String(findString), false);

    program.eventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    program.systemManager = std::make_unique<cSystemManager>();
    app.installEventFilter(program.systemManager.get());
    // Every window opens inside the free area of its screen. The headless platform's screen is a
    // stand-in nobody sees (800 x 600): there the windows keep the sizes the pages are made for.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        app.installEventFilter(new cWindowPlacement(&app));

    DEBUG_DIAGNOSTIC_TRACE("%s SystemManager launched - %s", kApplicationName, nProgramVersion::kText);
    program.framework.Start();

    program.engine = std::make_unique<QQmlApplicationEngine>();
    program.engine->addImportPath(QStringLiteral("qrc:/"));
    program.engine->addImportPath(QStringLiteral("qrc:/OrvelComponents"));
    program.engine->addImportPath(QStringLiteral("qrc:/qml/VNQml"));
    QQmlEngine::setObjectOwnership(program.systemManager.get(), QQmlEngine::CppOwnership);
    program.engine->rootContext()->setContextProperty(QStringLiteral("systemManager"), program.systemManager.get());
    AddGraphicsFactoryImageProvider(*program.engine);
#ifdef VN_PROGRAM_DRIVER
    WatchStartUp();
#endif
    program.engine->load(QUrl(QStringLiteral("qrc:/main.qml")));

    if (program.engine->rootObjects().isEmpty()) {
        // Every thread is ended before the process goes, so it ends with -1 rather than an abort.
        program.ShutDown();
        return -1;
    }

#ifdef VN_PROGRAM_DRIVER
    DriveProgram(*program.engine);
#endif
    qDebug().nospace().noquote() << "Booted in: " << (QDateTime::currentMSecsSinceEpoch() - startTime) << "ms";
    const int exitCode = app.exec();
    program.ShutDown();
    return exitCode;
}
