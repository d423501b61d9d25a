// The real program, started headless in a process of its own (a temporary home): it comes up,
// shows its root document and goes down in order with exit code 0 when asked to end; a build
// whose root document does not load ends with -1 and every thread stopped. A copy of the program
// with a driver that plays the user runs offline units: each size up to its connection's
// progress, one process per size at a time, and reachable by other clients on the unit port; one
// connects to such a unit over the network and disconnects from it first when it quits. The script a newcomer starts the program with builds as the test script does and starts it
// under Xvfb when there is no display.
#include "Common/Misc/FileLocations.h"

#include "tests/SystemManager/App/StallingUnitClient.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/OffscreenLeaks.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

namespace {

using vntest::WaitUntil;

// Generous: the sanitizer builds start the QML engine slowly on a loaded machine.
constexpr int kStartMs = 120000;
constexpr int kEndMs = 60000;

/// One run of a program build, its output merged and kept.
class cProgramRun
{
public:
    explicit cProgramRun(const char* path, const std::vector<std::pair<QString, QString>>& variables = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
        // The caller's own settings win (a run on a display of its own).
        for (const auto& variable : variables)
            environment.insert(variable.first, variable.second);
        // A sanitizer build of the program runs offscreen like the GUI tests, with their leak
        // suppressions (it has no test main to compile them in).
        if (mSuppressions.open()) {
            mSuppressions.write(vntest::kOffscreenLeakSuppressions);
            mSuppressions.flush();
            QString options = environment.value(QStringLiteral("LSAN_OPTIONS"));
            if (!options.isEmpty())
                options += QLatin1Char(':');
            environment.insert(QStringLiteral("LSAN_OPTIONS"),
                               options + QStringLiteral("suppressions=") + mSuppressions.fileName());
        }
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&mProcess, &QProcess::readyRead, [this] { mOutput += mProcess.readAll(); });
        mProcess.start(QString::fromUtf8(path), QStringList());
    }
    ~cProgramRun()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(kEndMs);
        }
    }

    /// False when the output does not come in time or the program ends first.
    bool WaitForOutput(const QRegularExpression& pattern, int timeoutMs)
    {
        const auto seen = [&] { return pattern.match(QString::fromUtf8(mOutput)).hasMatch(); };
        WaitUntil([&] { return seen() || mProcess.state() == QProcess::NotRunning; }, timeoutMs);
        mOutput += mProcess.readAll();
        return seen();
    }
    bool WaitForEnd()
    {
        const bool ended = WaitUntil([&] { return mProcess.state() == QProcess::NotRunning; }, kEndMs);
        mOutput += mProcess.readAll();
        return ended;
    }
    /// False when the program has already ended. A process that has ended has id 0, and a signal
    /// to 0 goes to this whole process group: the test runner and every test beside it.
    [[nodiscard]] bool Terminate() { return Signal(SIGTERM); }
    [[nodiscard]] bool Kill() { return Signal(SIGKILL); }
    [[nodiscard]] bool Interrupt() { return Signal(SIGINT); }

    QProcess& Process() { return mProcess; }
    QString Output() const { return QString::fromUtf8(mOutput); }

private:
    bool Signal(int signal)
    {
        const qint64 pid = mProcess.processId();
        return mProcess.state() == QProcess::Running && pid > 0 && ::kill(pid_t(pid), signal) == 0;
    }

    QTemporaryFile mSuppressions;
    QProcess mProcess;
    QByteArray mOutput;
};

/// Whether an event-log file of the program holds text.
bool EventLogHolds(const QString& text)
{
    const QDir folder(cFileLocations::EventLogDirectory());
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text))
            return true;
    }
    return false;
}

/// Whether any event-log file under the temporary home holds text: an offline unit moves the data
/// folders to its size's. The rotated files count ("EventLog.log.1" and on): the suite's runs share
/// the home, and a main file that outgrew its limit during a run (more so under load, which adds
/// reports) has moved that run's first records into them.
bool AnyEventLogHolds(const QString& text)
{
    static const QRegularExpression kLogFile(QStringLiteral("EventLog\\.log(\\.\\d+)?$"));
    QDirIterator files(vntest::cTemporaryHome::Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!kLogFile.match(file.fileName()).hasMatch())
            continue;
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text))
            return true;
    }
    return false;
}

TEST(SystemManagerProgram, StartsAndEndsInOrderWhenAskedToEnd)
{
    cProgramRun run(VN_SYSTEM_MANAGER_PROGRAM);
    ASSERT_TRUE(run.Process().waitForStarted(kStartMs)) << run.Process().errorString().toStdString();
    ASSERT_TRUE(run.WaitForOutput(QRegularExpression(QStringLiteral("Booted in: \\d+ms")), kStartMs))
        << run.Output().toStdString();
    // The organisation and application names choose the program's own cache folder. The QML cache
    // in it is written as the main window's documents load, after the splash screen's first frame
    // and so after the boot line.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Vandrel/VDX V1.41 - Rev. 78129");
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(cache); }, kStartMs)) << run.Output().toStdString();

    ASSERT_TRUE(run.Terminate()) << run.Output().toStdString();
    ASSERT_TRUE(run.WaitForEnd()) << run.Output().toStdString();
    EXPECT_EQ(run.Process().exitStatus(), QProcess::NormalExit) << run.Output().toStdString();
    EXPECT_EQ(run.Process().exitCode(), 0) << run.Output().toStdString();
    EXPECT_FALSE(run.Output().contains(QLatin1String("QThread: Destroyed while thread is still running")));
    EXPECT_TRUE(EventLogHolds(QStringLiteral("VDX SystemManager launched - V1.41 - Rev. 78129")));
}

// The root document is the last step of the start-up: when it does not load, everything started
// before it is stopped again, so the process ends with -1 rather than an abort.
TEST(SystemManagerProgram, RootDocumentThatDoesNotLoadEndsWithMinusOne)
{
    cProgramRun run(VN_BROKEN_ROOT_PROGRAM);
    ASSERT_TRUE(run.Process().waitForStarted(kStartMs)) << run.Process().errorString().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return run.Process().state() == QProcess::NotRunning; }, kStartMs))
        << run.Output().toStdString();
    run.WaitForEnd();
    EXPECT_EQ(run.Process().exitStatus(), QProcess::NormalExit) << run.Output().toStdString();
    EXPECT_EQ(run.Process().exitCode(), 255) << run.Output().toStdString();
    EXPECT_FALSE(run.Output().contains(QLatin1String("Booted in")));
    EXPECT_TRUE(run.Output().contains(QLatin1String("main.qml"))) << "the engine names the document";
}

// ---------------------------------------------------------------------------------------------
// Offline units, driven as a user would

// The shared-memory locks are named below the temporary folder: these runs share one of their
// own, so that nothing else on the machine takes part.
QString LockFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

using tVariables = std::vector<std::pair<QString, QString>>;

/// A driven run of the program, steered by the driver's variables (see ProgramDriver.cpp).
std::unique_ptr<cProgramRun> StartDrivenWith(tVariables variables)
{
    variables.emplace_back(QStringLiteral("TMPDIR"), LockFolder());
    auto run = std::make_unique<cProgramRun>(VN_DRIVEN_PROGRAM, variables);
    EXPECT_TRUE(run->Process().waitForStarted(kStartMs)) << run->Process().errorString().toStdString();
    return run;
}

/// A driven run of the program: presses "Run Offline VDX-<size>" and reports what it sees.
std::unique_ptr<cProgramRun> StartDriven(const QString& size, bool hold, const QString& screenshot = QString(),
                                         bool untilConnected = false)
{
    tVariables variables{{QStringLiteral("VN_DRIVE_OFFLINE"), size}};
    if (hold)
        variables.emplace_back(QStringLiteral("VN_DRIVE_HOLD"), QStringLiteral("1"));
    if (untilConnected)
        variables.emplace_back(QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("connected"));
    if (!screenshot.isEmpty())
        variables.emplace_back(QStringLiteral("VN_DRIVE_SCREENSHOT"), screenshot);
    return StartDrivenWith(variables);
}

// What the program prints when a QML document, binding or image goes wrong.
const QRegularExpression kQmlTrouble(QStringLiteral("\\.qml:\\d+|Failed to get image|Cannot open: qrc:|"
                                                    "is not a type|ReferenceError|TypeError"));

const QRegularExpression kGoal(QStringLiteral("DRIVER GOAL: "));

/// The run reached its goal, ended by itself with 0 and printed no QML trouble.
void ExpectGoalAndCleanEnd(cProgramRun& run)
{
    ASSERT_TRUE(run.WaitForOutput(kGoal, kStartMs)) << run.Output().toStdString();
    ASSERT_TRUE(run.WaitForEnd()) << run.Output().toStdString();
    EXPECT_EQ(run.Process().exitStatus(), QProcess::NormalExit) << run.Output().toStdString();
    EXPECT_EQ(run.Process().exitCode(), 0) << run.Output().toStdString();
    EXPECT_FALSE(kQmlTrouble.match(run.Output()).hasMatch()) << run.Output().toStdString();
}

/// The connection under way, or already made when the driver looked.
bool ReachedConnecting(const cProgramRun& run, const char* model)
{
    return QRegularExpression(QStringLiteral("DRIVER GOAL: (Connecting to Offline %1\\|\\(|Connected to Offline %1)")
                                  .arg(QLatin1String(model)))
        .match(run.Output())
        .hasMatch();
}

// The splash screen is the program's first picture: it is drawn before the main window is made
// (it used to be declared visible under an item in no window, and was never shown at all).
TEST(SystemManagerProgram, TheSplashScreenIsDrawnBeforeTheMainWindow)
{
    cProgramRun run(VN_DRIVEN_PROGRAM, {{QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("firstframe")}});
    ASSERT_TRUE(run.Process().waitForStarted(kStartMs)) << run.Process().errorString().toStdString();
    ASSERT_TRUE(run.WaitForOutput(QRegularExpression(QStringLiteral("DRIVER MAIN FRAME: mainWindow")), kStartMs))
        << run.Output().toStdString();
    ASSERT_TRUE(run.WaitForEnd()) << run.Output().toStdString();
    const QString output = run.Output();
    const int splash = output.indexOf(QLatin1String("DRIVER FIRST FRAME: splashScreen"));
    EXPECT_GE(splash, 0) << output.toStdString();
    EXPECT_LT(splash, output.indexOf(QLatin1String("DRIVER MAIN FRAME"))) << output.toStdString();
    EXPECT_EQ(run.Process().exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(kQmlTrouble.match(output).hasMatch()) << output.toStdString();
}

struct sOfflineSize
{
    const char* mButton;
    const char* mModel;
    int mType;
};

class OfflineProgram : public ::testing::TestWithParam<sOfflineSize>
{
};

// A new user's first try: the program starts headless, a size runs offline and connects, the
// Channels page shows its strips, and closing the window takes it all down with exit code 0.
TEST_P(OfflineProgram, RunsTheSizeUntilConnectedAndQuitsWithZero)
{
    const sOfflineSize size = GetParam();
    QString screenshot;
    if (size.mType == 1) {
        QDir().mkpath(QStringLiteral(VN_SCREENSHOT_DIR));
        screenshot = QStringLiteral(VN_SCREENSHOT_DIR "/main-window-channels.png");
        QFile::remove(screenshot);
    }
    auto run = StartDriven(QLatin1String(size.mButton), false, screenshot, true);
    ExpectGoalAndCleanEnd(*run);
    EXPECT_TRUE(
        run->Output().contains(QStringLiteral("DRIVER GOAL: Connected to Offline %1").arg(QLatin1String(size.mModel))))
        << run->Output().toStdString();
    EXPECT_FALSE(run->Output().contains(QLatin1String("Can't find"))) << run->Output().toStdString();
    EXPECT_TRUE(run->Output().contains(QStringLiteral("DRIVER STATUS: Not Connected"))) << run->Output().toStdString();
    EXPECT_FALSE(run->Output().contains(QLatin1String("DRIVER DIALOG"))) << run->Output().toStdString();
    EXPECT_TRUE(AnyEventLogHolds(QStringLiteral("Running Offline... %1").arg(size.mType)));
    EXPECT_TRUE(AnyEventLogHolds(QStringLiteral("Connecting to Offline %1...").arg(QLatin1String(size.mModel))));
    if (!screenshot.isEmpty()) {
        QFile file(screenshot);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << run->Output().toStdString();
        EXPECT_TRUE(file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineProgram,
                         ::testing::Values(sOfflineSize{"L", "VDX-L", 1}, sOfflineSize{"M", "VDX-M", 2},
                                           sOfflineSize{"T", "VDX-T", 3}),
                         [](const ::testing::TestParamInfo<sOfflineSize>& info) {
                             return std::string(info.param.mButton);
                         });

// The program's data folder on a full disk (a 30 MB tmpfs filled up): Run Offline shows that the
// disk is full and the program goes on, and ends with 0 when its window is closed; once there is
// room the same press runs the unit. The unit's non-volatile file used to be grown without its
// space and zeroed through its mapping, which ended the program with SIGBUS.
TEST(OfflineProgramFullDisk, RunOfflineSaysTheDiskIsFullAndTheProgramGoesOn)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    vntest::cFullFilesystem disk(data.path());
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why().toStdString();
    ASSERT_EQ(disk.FreeBytes(), 0u) << disk.Why().toStdString();
    const std::pair<QString, QString> dataHome{QStringLiteral("XDG_DATA_HOME"), data.path()};

    auto full = StartDrivenWith({{QStringLiteral("VN_DRIVE_OFFLINE"), QStringLiteral("T")}, dataHome});
    ExpectGoalAndCleanEnd(*full);
    EXPECT_TRUE(
        full->Output().contains(QStringLiteral("DRIVER DIALOG: Unable to run offline unit of type VDX-T|"
                                               "The disk is full: there is no room for the unit's settings in|") +
                                data.path()))
        << full->Output().toStdString();
    EXPECT_FALSE(full->Output().contains(QLatin1String("Connecting to Offline"))) << full->Output().toStdString();

    disk.Free();
    auto roomy = StartDrivenWith({{QStringLiteral("VN_DRIVE_OFFLINE"), QStringLiteral("T")},
                                  {QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("connected")},
                                  dataHome});
    ExpectGoalAndCleanEnd(*roomy);
    EXPECT_TRUE(roomy->Output().contains(QLatin1String("DRIVER GOAL: Connected to Offline VDX-T")))
        << roomy->Output().toStdString();
    EXPECT_FALSE(roomy->Output().contains(QLatin1String("DRIVER DIALOG"))) << roomy->Output().toStdString();
}

// ---------------------------------------------------------------------------------------------
// The program always ends: on a display of its own, as a user's desktop session runs it

/// A private X server on a free display number (the server picks it and tells it), ended by the
/// test or at the fixture's end.
class cPrivateDisplay
{
public:
    explicit cPrivateDisplay(const QString& screen = QStringLiteral("1024x768x24"))
    {
        mServer.setProcessChannelMode(QProcess::SeparateChannels);
        mServer.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!mServer.waitForStarted(kStartMs))
            return;
        QByteArray number;
        WaitUntil(
            [&] {
                number += mServer.readAllStandardOutput();
                return number.contains('\n') || mServer.state() == QProcess::NotRunning;
            },
            kStartMs);
        number = number.trimmed();
        if (!number.isEmpty())
            mName = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~cPrivateDisplay() { End(); }

    /// ":N", or empty when the server did not come up.
    const QString& Name() const { return mName; }
    /// Ends the server and waits for it; true once it is gone.
    bool End()
    {
        if (mServer.state() == QProcess::NotRunning)
            return true;
        mServer.terminate();
        if (!mServer.waitForFinished(kEndMs)) {
            mServer.kill();
            mServer.waitForFinished(kEndMs);
        }
        return mServer.state() == QProcess::NotRunning;
    }

private:
    QProcess mServer;
    QString mName;
};

enum class eEnd
{
    DisplayGoes, // the X server ends under the program: Qt gives up with exit(1)
    Terminate,   // SIGTERM
    Interrupt,   // SIGINT, as Ctrl+C in the terminal that started it
};

struct sEndCase
{
    const char* mName;
    eEnd mEnd;
    bool mConnected; // connected to an offline VDX-T first, or left at the System page
};

void PrintTo(const sEndCase& end, std::ostream* os)
{
    *os << end.mName;
}

class ProgramOnADisplay : public ::testing::TestWithParam<sEndCase>
{
};

// Every way the process is told to end ends it, quickly, also with its threads running; a lost
// display used to leave it waiting for ever while the process's exit destroyed what the tick
// thread was waiting on.
TEST_P(ProgramOnADisplay, EndsWithinTwoSecondsHoweverItIsEnded)
{
    const sEndCase& end = GetParam();
    cPrivateDisplay display;
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
    std::vector<std::pair<QString, QString>> onTheDisplay{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                                          {QStringLiteral("DISPLAY"), display.Name()},
                                                          {QStringLiteral("QT_NO_GLIB"), QString()}};
#if defined(__SANITIZE_THREAD__)
    // Ended by a signal, the program exits while the X client libraries' reader thread may hold
    // one of their own locks; the exit handlers then destroy it. Those libraries are not ours.
    QString tsanOptions = qEnvironmentVariable("TSAN_OPTIONS");
    if (!tsanOptions.isEmpty())
        tsanOptions += QLatin1Char(':');
    onTheDisplay.emplace_back(QStringLiteral("TSAN_OPTIONS"), tsanOptions + QStringLiteral("report_destroy_locked=0"));
#endif
#if defined(__SANITIZE_ADDRESS__)
    // On a display the program ends through exit() (Qt's own when the display goes, the shut-down
    // of a signal), which leaves main()'s engine and windows and the X, GLib and D-Bus clients'
    // state to the system: what this test checks is that it ends, not what it still holds.
    QString asanOptions = qEnvironmentVariable("ASAN_OPTIONS");
    if (!asanOptions.isEmpty())
        asanOptions += QLatin1Char(':');
    onTheDisplay.emplace_back(QStringLiteral("ASAN_OPTIONS"), asanOptions + QStringLiteral("detect_leaks=0"));
#endif
    std::unique_ptr<cProgramRun> run;
    if (end.mConnected) {
        tVariables variables = onTheDisplay;
        variables.emplace_back(QStringLiteral("VN_DRIVE_OFFLINE"), QStringLiteral("T"));
        variables.emplace_back(QStringLiteral("VN_DRIVE_HOLD"), QStringLiteral("1"));
        variables.emplace_back(QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("connected"));
        run = StartDrivenWith(variables);
        ASSERT_TRUE(
            run->WaitForOutput(QRegularExpression(QStringLiteral("DRIVER GOAL: Connected to Offline VDX-T")), kStartMs))
            << run->Output().toStdString();
    } else {
        run = std::make_unique<cProgramRun>(VN_SYSTEM_MANAGER_PROGRAM, onTheDisplay);
        ASSERT_TRUE(run->Process().waitForStarted(kStartMs)) << run->Process().errorString().toStdString();
        ASSERT_TRUE(run->WaitForOutput(QRegularExpression(QStringLiteral("Booted in: \\d+ms")), kStartMs))
            << run->Output().toStdString();
    }

    QElapsedTimer sinceTheEnd;
    switch (end.mEnd) {
    case eEnd::DisplayGoes: ASSERT_TRUE(display.End()); break;
    case eEnd::Terminate: ASSERT_TRUE(run->Terminate()) << run->Output().toStdString(); break;
    case eEnd::Interrupt: ASSERT_TRUE(run->Interrupt()) << run->Output().toStdString(); break;
    }
    sinceTheEnd.start();
    ASSERT_TRUE(run->WaitForEnd()) << "still running a minute later\n" << run->Output().toStdString();
    const qint64 endedMs = sinceTheEnd.elapsed();
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // A sanitized program runs several times slower: there only its ending is the point.
    EXPECT_LT(endedMs, 2000) << run->Output().toStdString();
#else
    Q_UNUSED(endedMs)
#endif
    EXPECT_EQ(run->Process().exitStatus(), QProcess::NormalExit) << run->Output().toStdString();
    // Qt ends a program that lost its display with 1; a signal runs the shut-down, which ends with 0.
    EXPECT_EQ(run->Process().exitCode(), end.mEnd == eEnd::DisplayGoes ? 1 : 0) << run->Output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramOnADisplay,
                         ::testing::Values(sEndCase{"display_goes", eEnd::DisplayGoes, false},
                                           sEndCase{"display_goes_while_connected", eEnd::DisplayGoes, true},
                                           sEndCase{"SIGTERM", eEnd::Terminate, false},
                                           sEndCase{"SIGTERM_while_connected", eEnd::Terminate, true},
                                           sEndCase{"SIGINT", eEnd::Interrupt, false},
                                           sEndCase{"SIGINT_while_connected", eEnd::Interrupt, true}),
                         [](const ::testing::TestParamInfo<sEndCase>& info) { return std::string(info.param.mName); });

// ---------------------------------------------------------------------------------------------
// The windows on a screen whose window manager keeps a panel's room free

/// A window manager (openbox) on a display, its configuration keeping the top rows free as a
/// panel would; up once it has started managing.
class cWindowManager
{
public:
    cWindowManager(const QString& display, int panelRows)
    {
        if (!mFolder.isValid())
            return;
        const QString config = mFolder.filePath(QStringLiteral("rc.xml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<?xml version=\"1.0\"?>\n"
                                  "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                  "  <margins><top>%1</top><bottom>0</bottom><left>0</left><right>0</right></margins>\n"
                                  "</openbox_config>\n")
                       .arg(panelRows)
                       .toUtf8());
        file.close();
        const QString ready = mFolder.filePath(QStringLiteral("ready"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::MergedChannels);
        mProcess.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), config, QStringLiteral("--startup"),
                                                   QStringLiteral("touch ") + ready});
        mUp = mProcess.waitForStarted(kStartMs) &&
              WaitUntil([&] { return QFile::exists(ready) || mProcess.state() == QProcess::NotRunning; }, kStartMs) &&
              QFile::exists(ready);
    }
    ~cWindowManager()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        mProcess.terminate();
        if (!mProcess.waitForFinished(kEndMs)) {
            mProcess.kill();
            mProcess.waitForFinished(kEndMs);
        }
    }
    bool Up() const { return mUp; }

private:
    QTemporaryDir mFolder;
    QProcess mProcess;
    bool mUp = false;
};

struct sScreenCase
{
    const char* mName;
    const char* mScreen;
};

class WindowsOnAScreen : public ::testing::TestWithParam<sScreenCase>
{
};

/// A window's frame and its screen's free area as the driver printed them ("main" or "child").
bool WindowFrame(const QString& output, const QString& which, QRect& frame, QRect& area)
{
    const QRegularExpression line(QStringLiteral("DRIVER WINDOW: %1 (-?\\d+) (-?\\d+) (\\d+) (\\d+) area (-?\\d+) "
                                                 "(-?\\d+) (\\d+) (\\d+)")
                                      .arg(which));
    const QRegularExpressionMatch match = line.match(output);
    if (!match.hasMatch())
        return false;
    const auto at = [&](int i) { return match.captured(i).toInt(); };
    frame = QRect(at(1), at(2), at(3), at(4));
    area = QRect(at(5), at(6), at(7), at(8));
    return true;
}

// With a window manager whose panel takes the top rows, the main window (its title bar and status
// bar too) and a "New Window" open inside the screen's free area: the main window used to open
// 768 rows high below the panel, its status bar off the screen, and the second window lower still.
TEST_P(WindowsOnAScreen, EveryWindowOpensInsideTheFreeArea)
{
    cPrivateDisplay display(QLatin1String(GetParam().mScreen));
    ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
    cWindowManager manager(display.Name(), 30);
    ASSERT_TRUE(manager.Up()) << "openbox did not start";
    QDir().mkpath(QStringLiteral(VN_SCREENSHOT_DIR));
    auto run =
        StartDrivenWith({{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                         {QStringLiteral("DISPLAY"), display.Name()},
                         {QStringLiteral("QT_NO_GLIB"), QString()},
                         {QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("windows")},
                         {QStringLiteral("VN_DRIVE_SCREENSHOT"),
                          QStringLiteral(VN_SCREENSHOT_DIR "/windows-%1.png").arg(QLatin1String(GetParam().mName))}});
    ExpectGoalAndCleanEnd(*run);
    for (const char* which : {"main", "child"}) {
        QRect frame;
        QRect area;
        ASSERT_TRUE(WindowFrame(run->Output(), QLatin1String(which), frame, area)) << run->Output().toStdString();
        EXPECT_EQ(area.top(), 30) << "the panel's rows are not free";
        EXPECT_TRUE(area.contains(frame)) << which << " window's frame " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height() << " outside the free area "
                                          << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowsOnAScreen,
                         ::testing::Values(sScreenCase{"1024x768", "1024x768x24"},
                                           sScreenCase{"1280x800", "1280x800x24"}),
                         [](const ::testing::TestParamInfo<sScreenCase>& info) {
                             return std::string(info.param.mName);
                         });

// ---------------------------------------------------------------------------------------------
// The program rests after a file dialog

// Once "Save Config" has saved through its file dialog, nothing of the dialog is left and the GUI
// thread sleeps while the folder it browsed changes (as another program's files come and go): the
// closed dialog used to live as long as the page, watching that folder and its parents, and woke
// the GUI thread for every change, 20 to 33 times a second in a busy folder.
TEST(OfflineProgramRest, NothingOfTheSaveDialogIsLeftAndTheGuiThreadSleeps)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("show1.cfg"));
    auto run = StartDrivenWith({{QStringLiteral("VN_DRIVE_OFFLINE"), QStringLiteral("T")},
                                {QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("savedconfig")},
                                {QStringLiteral("VN_DRIVE_CONFIG_FILE"), file}});
    ASSERT_TRUE(run->WaitForOutput(QRegularExpression(QStringLiteral("DRIVER MEASURING")), kStartMs))
        << run->Output().toStdString();
    // Files come and go in the folder while the program is measured, one every tenth of a second.
    const QRegularExpression measured(QStringLiteral("DRIVER GUI WAKE-UPS"));
    for (int n = 0; n < 100 && !run->WaitForOutput(measured, 100); ++n) {
        QFile other(folder.filePath(QStringLiteral("other%1.tmp").arg(n)));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("x");
        other.close();
        if (n >= 2)
            QFile::remove(folder.filePath(QStringLiteral("other%1.tmp").arg(n - 2)));
    }
    ExpectGoalAndCleanEnd(*run);
    const QString output = run->Output();
    EXPECT_TRUE(output.contains(QStringLiteral("DRIVER SAVED: ") + file)) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("DRIVER FILE DIALOGS: 0 0")))
        << "a dialog or its completion list is left\n"
        << output.toStdString();
    const QRegularExpressionMatch wakeUps =
        QRegularExpression(QStringLiteral("DRIVER GUI WAKE-UPS: (\\d+) in (\\d+) ms")).match(output);
    ASSERT_TRUE(wakeUps.hasMatch()) << output.toStdString();
    // The driver's own end of the five seconds is one; a resting program adds a few at most (the
    // dialog's watching added a hundred and more).
    EXPECT_LE(wakeUps.captured(1).toInt(), 15) << output.toStdString();
}

using vntest::cRawUnitClient;
using vntest::sWireFrame;
using vntest::TakeWireFrame;
using vntest::Word;

/// The text of a reply up to its NUL.
QString Text(const QByteArray& payload)
{
    return QString::fromLatin1(payload.left(payload.indexOf('\0') < 0 ? payload.size() : payload.indexOf('\0')));
}

// One process per size: a second process gets the dialog for the size another one runs, and may
// run another size; a lock left by a process that died is cleared by the next one. While the
// first runs, an outside client reads the offline unit's identity on the unit port.
TEST(OfflineProgramLock, OneProcessPerSizeAndAnOutsideClientReadsTheUnit)
{
    QDir().mkpath(QStringLiteral(VN_SCREENSHOT_DIR));
    const QString screenshot = QStringLiteral(VN_SCREENSHOT_DIR "/main-window.png");
    QFile::remove(screenshot);
    auto holder = StartDriven(QStringLiteral("L"), true, screenshot);
    ASSERT_TRUE(holder->WaitForOutput(kGoal, kStartMs)) << holder->Output().toStdString();
    ASSERT_TRUE(ReachedConnecting(*holder, "VDX-L")) << holder->Output().toStdString();
    EXPECT_TRUE(QFileInfo(screenshot).size() > 0) << holder->Output().toStdString();

    {
        cRawUnitClient client;
        ASSERT_TRUE(client.IsConnected());
        ASSERT_TRUE(client.Hello());
        const auto found = client.Ask(0, 4 /* find object */, QByteArray("Box Identification", 19));
        ASSERT_TRUE(found.mReceived);
        EXPECT_EQ(found.mDestination, 1);
        ASSERT_EQ(found.mMethod, 2 /* reply ok */);
        ASSERT_EQ(found.mPayload.size(), 2);
        const uint16_t identification = uint16_t(uchar(found.mPayload[0]) << 8 | uchar(found.mPayload[1]));
        const auto type = client.Ask(identification, 256, QByteArray());
        ASSERT_EQ(type.mMethod, 2);
        EXPECT_TRUE(Text(type.mPayload).startsWith(QLatin1String("VDX-L-Unit "))) << Text(type.mPayload).toStdString();
        const auto name = client.Ask(identification, 259, QByteArray());
        ASSERT_EQ(name.mMethod, 2);
        EXPECT_EQ(Text(name.mPayload), QStringLiteral("Offline VDX-L"));
        const auto missing = client.Ask(0, 4, QByteArray("No Such Object", 15));
        EXPECT_EQ(missing.mMethod, 3 /* reply fail */);
    }

    auto second = StartDriven(QStringLiteral("L"), false);
    ExpectGoalAndCleanEnd(*second);
    EXPECT_TRUE(
        second->Output().contains(QStringLiteral("DRIVER DIALOG: Unable to run offline unit of type VDX-L|"
                                                 "Another instance of that offline unit type is already running.")))
        << second->Output().toStdString();
    EXPECT_FALSE(second->Output().contains(QLatin1String("Connecting to Offline"))) << second->Output().toStdString();

    auto other = StartDriven(QStringLiteral("M"), false);
    ExpectGoalAndCleanEnd(*other);
    EXPECT_TRUE(ReachedConnecting(*other, "VDX-M")) << other->Output().toStdString();

    // The holder dies without cleaning up; its lock is stale.
    ASSERT_TRUE(holder->Kill()) << holder->Output().toStdString();
    ASSERT_TRUE(holder->WaitForEnd());
    auto after = StartDriven(QStringLiteral("L"), false);
    ExpectGoalAndCleanEnd(*after);
    EXPECT_TRUE(ReachedConnecting(*after, "VDX-L")) << after->Output().toStdString();
}

// A client of the offline unit's port that asks and never reads leaves the program owing it
// replies that no buffer on the way takes any more; told to end, the program still ends at once.
// It used to wait the bye's whole wait (30 s) for that client first.
TEST(OfflineProgramEnd, EndsAtOnceThoughAClientReadsNothing)
{
    auto run = StartDriven(QStringLiteral("T"), true, QString(), true);
    ASSERT_TRUE(
        run->WaitForOutput(QRegularExpression(QStringLiteral("DRIVER GOAL: Connected to Offline VDX-T")), kStartMs))
        << run->Output().toStdString();
    vntest::cStallingUnitClient client(51321);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(client.AskUntilStalled()) << "the program's end still sends: " << client.Queued() << " bytes queued";

    ASSERT_TRUE(run->Terminate()) << run->Output().toStdString();
    QElapsedTimer sinceTheEnd;
    sinceTheEnd.start();
    ASSERT_TRUE(run->WaitForEnd()) << "still running a minute later\n" << run->Output().toStdString();
    // The wait that used to run out reports so before the program ends, whatever the build's pace.
    EXPECT_FALSE(run->Output().contains(QLatin1String("peer took nothing within the bye's wait")))
        << run->Output().toStdString();
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // Far below the bye's wait. A sanitized program on a busy machine may take longer than this
    // to end at all (16 s seen): there the report above is the check.
    EXPECT_LT(sinceTheEnd.elapsed(), 10000) << run->Output().toStdString();
#endif
    EXPECT_EQ(run->Process().exitStatus(), QProcess::NormalExit) << run->Output().toStdString();
    EXPECT_EQ(run->Process().exitCode(), 0) << run->Output().toStdString();
}

// ---------------------------------------------------------------------------------------------
// A unit on the network

/// A relay from a free loopback port to the unit port that keeps, per connection, the frames each
/// side sent. Main thread; it works while the test thread runs the event loop.
class cRecordingRelay
{
public:
    cRecordingRelay()
    {
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] { Accept(); });
        mServer.listen(QHostAddress::LocalHost, 0);
    }
    bool IsListening() const { return mServer.isListening(); }
    quint16 Port() const { return mServer.serverPort(); }

    /// Whether every connection made through the relay has been closed by its client.
    bool AllClosedByClients() const
    {
        return std::all_of(mLinks.begin(), mLinks.end(), [](const auto& link) { return link->mClosedByClient; });
    }
    int Connections() const { return int(mLinks.size()); }

    /// Whether a client asked the unit's identification object (the handle the unit gave it for
    /// "Box Identification") to flush the unit's file system.
    bool FileSystemFlushAsked() const
    {
        for (const auto& link : mLinks) {
            // The search for the object, then the unit's answer to the one who searched.
            for (const sWireFrame& search : link->mFromClient) {
                if (!search.mNet || search.mMethod != 4 /* find object */ ||
                    search.mPayload != QByteArray("Box Identification", 19))
                    continue;
                for (const sWireFrame& answer : link->mFromUnit) {
                    if (!answer.mNet || answer.mDestination != search.mSource || answer.mMethod != 2 /* reply ok */ ||
                        answer.mPayload.size() != 2)
                        continue;
                    const uint16_t identification = Word(answer.mPayload, 0);
                    for (const sWireFrame& request : link->mFromClient)
                        if (request.mNet && request.mDestination == identification && request.mMethod == 264)
                            return true;
                }
            }
        }
        return false;
    }

private:
    struct sLink
    {
        QTcpSocket* mClient = nullptr;
        QTcpSocket mUnit;
        QByteArray mClientBytes;
        QByteArray mUnitBytes;
        std::vector<sWireFrame> mFromClient;
        std::vector<sWireFrame> mFromUnit;
        bool mClosedByClient = false;
    };

    static void Cut(QByteArray& bytes, std::vector<sWireFrame>& frames)
    {
        sWireFrame frame;
        while (TakeWireFrame(bytes, frame))
            frames.push_back(frame);
    }

    void Accept()
    {
        while (QTcpSocket* client = mServer.nextPendingConnection()) {
            mLinks.push_back(std::make_unique<sLink>());
            sLink* link = mLinks.back().get();
            link->mClient = client;
            link->mUnit.connectToHost(QHostAddress::LocalHost, 51321);
            link->mUnit.waitForConnected(kEndMs);
            QObject::connect(client, &QTcpSocket::readyRead, [link] {
                const QByteArray bytes = link->mClient->readAll();
                link->mClientBytes += bytes;
                Cut(link->mClientBytes, link->mFromClient);
                link->mUnit.write(bytes);
            });
            QObject::connect(&link->mUnit, &QTcpSocket::readyRead, [link] {
                const QByteArray bytes = link->mUnit.readAll();
                link->mUnitBytes += bytes;
                Cut(link->mUnitBytes, link->mFromUnit);
                link->mClient->write(bytes);
            });
            QObject::connect(client, &QTcpSocket::disconnected, [link] {
                link->mClosedByClient = true;
                link->mUnit.disconnectFromHost();
            });
            QObject::connect(&link->mUnit, &QTcpSocket::disconnected, [link] { link->mClient->disconnectFromHost(); });
        }
    }

    QTcpServer mServer;
    std::vector<std::unique_ptr<sLink>> mLinks;
};

// Quitting while connected to a unit on the network disconnects from it first, as the user's
// disconnection does: the unit is asked to flush its file system before the program goes. The
// unit is an offline unit of another run of the program, reached through a relay that reads what
// passes.
TEST(NetworkUnitProgram, QuittingWhileConnectedAsksTheUnitToFlushItsFileSystem)
{
    auto unit = StartDriven(QStringLiteral("T"), true, QString(), true);
    ASSERT_TRUE(
        unit->WaitForOutput(QRegularExpression(QStringLiteral("DRIVER GOAL: Connected to Offline VDX-T")), kStartMs))
        << unit->Output().toStdString();
    cRecordingRelay relay;
    ASSERT_TRUE(relay.IsListening());

    auto editor =
        StartDrivenWith({{QStringLiteral("VN_DRIVE_CONNECT"), QStringLiteral("127.0.0.1:%1").arg(relay.Port())},
                         {QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("connected")}});
    ExpectGoalAndCleanEnd(*editor);
    EXPECT_TRUE(editor->Output().contains(QLatin1String("DRIVER GOAL: Connected to Offline VDX-T")))
        << editor->Output().toStdString();
    ASSERT_GE(relay.Connections(), 1);
    ASSERT_TRUE(WaitUntil([&] { return relay.AllClosedByClients(); }, kEndMs));
    EXPECT_TRUE(relay.FileSystemFlushAsked()) << editor->Output().toStdString();

    ASSERT_TRUE(unit->Terminate()) << unit->Output().toStdString();
    ASSERT_TRUE(unit->WaitForEnd()) << unit->Output().toStdString();
    EXPECT_EQ(unit->Process().exitCode(), 0) << unit->Output().toStdString();
}

// ---------------------------------------------------------------------------------------------
// A stranger on the offline unit's port

/// Sockets connected to the unit port that say nothing.
class cSilentStrangers
{
public:
    explicit cSilentStrangers(int count)
    {
        for (int i = 0; i < count; ++i)
            mFds.push_back(vntest::ConnectToLoopback(51321));
    }
    ~cSilentStrangers()
    {
        for (int fd : mFds)
            if (fd >= 0)
                ::close(fd);
    }
    bool AllConnected() const
    {
        return std::all_of(mFds.begin(), mFds.end(), [](int fd) { return fd >= 0; });
    }

private:
    std::vector<int> mFds;
};

// More sockets that never say hello than the unit's table has slots, then the program's own
// client, a second run of the program connecting by address: it gets in and the connection is
// made. The silent sockets used to hold every slot for as long as they stayed, and every client
// was refused meanwhile.
TEST(OfflineProgramStrangers, TheClientGetsInThoughSilentSocketsFillTheTable)
{
    auto unit = StartDriven(QStringLiteral("T"), true, QString(), true);
    ASSERT_TRUE(
        unit->WaitForOutput(QRegularExpression(QStringLiteral("DRIVER GOAL: Connected to Offline VDX-T")), kStartMs))
        << unit->Output().toStdString();
    const cSilentStrangers strangers(110);
    ASSERT_TRUE(strangers.AllConnected());

    auto editor = StartDrivenWith({{QStringLiteral("VN_DRIVE_CONNECT"), QStringLiteral("127.0.0.1:51321")},
                                   {QStringLiteral("VN_DRIVE_UNTIL"), QStringLiteral("connected")}});
    ExpectGoalAndCleanEnd(*editor);
    EXPECT_TRUE(editor->Output().contains(QLatin1String("DRIVER GOAL: Connected to Offline VDX-T")))
        << editor->Output().toStdString();

    ASSERT_TRUE(unit->Terminate()) << unit->Output().toStdString();
    ASSERT_TRUE(unit->WaitForEnd()) << unit->Output().toStdString();
    EXPECT_EQ(unit->Process().exitCode(), 0) << unit->Output().toStdString();
}

/// How many times the event-log files of the program's start-up folder hold text.
int EventLogCount(const QString& text)
{
    const QDir folder(cFileLocations::EventLogDirectory());
    int count = 0;
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            count += QString::fromUtf8(file.readAll()).count(text);
    }
    return count;
}

/// Whether an event-log file of the program's start-up folder has a line that matches pattern.
bool EventLogMatches(const QRegularExpression& pattern)
{
    const QDir folder(cFileLocations::EventLogDirectory());
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly) && pattern.match(QString::fromUtf8(file.readAll())).hasMatch())
            return true;
    }
    return false;
}

// A stranger connecting to the offline unit's port and leaving again as fast as it can, then
// asking its configuration service, without a login, for what it refuses (salts from ever new
// handles, past those a connection may hold pending, and request paths past those it may hold):
// the log keeps its history (every start-up line it held before), and the lines that stand for
// the rest carry their counts. Every connection used to write three lines and every refusal one,
// and the log's eleven files of 25 kB held nothing of the time before the stranger came.
TEST(OfflineProgramStrangers, AFloodOfConnectionsAndRefusedRequestsLeavesTheLogsHistory)
{
    const QString launched = QStringLiteral("VDX SystemManager launched - V1.41 - Rev. 78129");
    // The earlier cases' runs left their start-up lines in the same log: this run's is one more.
    const int before = EventLogCount(launched);
    auto unit = StartDriven(QStringLiteral("T"), true, QString(), true);
    ASSERT_TRUE(
        unit->WaitForOutput(QRegularExpression(QStringLiteral("DRIVER GOAL: Connected to Offline VDX-T")), kStartMs))
        << unit->Output().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount(launched) > before; }, kStartMs)) << "the start-up is in the log";
    const int startUps = EventLogCount(launched);

    constexpr int kConnections = 1500;
    for (int i = 0; i < kConnections; ++i) {
        const int fd = vntest::ConnectToLoopback(51321);
        ASSERT_GE(fd, 0) << i;
        ::close(fd);
    }

    constexpr int kSalts = 1500;
    constexpr int kPaths = 1500;
    cRawUnitClient client;
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(client.Hello());
    const auto service = client.Ask(0, 4 /* find object */, QByteArray("Custom Controller Config Manager", 33));
    ASSERT_EQ(service.mMethod, 2 /* reply ok */);
    const uint16_t handle = Word(service.mPayload, 0);
    QByteArray requests;
    for (int i = 0; i < kSalts; ++i)
        requests += vntest::UnitRequestFrame(handle, 260 /* salt */, QByteArray(), uint16_t(100 + i));
    for (int i = 0; i < kPaths; ++i)
        requests += vntest::UnitRequestFrame(handle, 259 /* request path */,
                                             QByteArray("\0\0\0\1", 4) + "Stranger " + QByteArray::number(i) + '\0',
                                             uint16_t(100 + kSalts));
    ASSERT_TRUE(client.SendAll(requests, kEndMs));
    // Answered in order: once this comes, every request before it has been handled (3,000 of
    // them, which an instrumented program on a busy machine takes more than seconds over).
    const auto last = client.Ask(0, 4, QByteArray("Custom Controller Config Manager", 33), kEndMs);
    ASSERT_EQ(last.mMethod, 2) << "the unit serves on";

    // The counts are written once their minute has passed, or as the program ends.
    ASSERT_TRUE(unit->Terminate()) << unit->Output().toStdString();
    ASSERT_TRUE(unit->WaitForEnd()) << unit->Output().toStdString();
    EXPECT_EQ(unit->Process().exitCode(), 0) << unit->Output().toStdString();
    EXPECT_EQ(EventLogCount(launched), startUps) << "the start-up lines are all still there";
    for (const char* folded : {"Connections: \\d+ more from 127\\.0\\.0\\.1 since ",
                               "Too many pending salts: \\d+ more from 127\\.0\\.0\\.1 since ",
                               "Request path refused: \\d+ more from 127\\.0\\.0\\.1 since "})
        EXPECT_TRUE(EventLogMatches(QRegularExpression(QLatin1String(folded)))) << folded;
}

// ---------------------------------------------------------------------------------------------
// scripts/run.sh, the newcomer's way in

/// A copy of the scripts in a folder of their own, run with stand-ins for the tools they call: each
/// stand-in writes its arguments and the build's environment to a log instead of working.
class cScriptSandbox
{
public:
    cScriptSandbox()
    {
        const QDir root(mDir.path());
        root.mkpath(QStringLiteral("repo/scripts"));
        root.mkpath(QStringLiteral("repo/build/SystemManager"));
        root.mkpath(QStringLiteral("bin"));
        for (const char* script : {"run.sh", "test.sh", "deps.sh", "ccache-env.sh"})
            QFile::copy(QStringLiteral(VN_SCRIPTS_DIR "/") + QLatin1String(script),
                        root.filePath(QStringLiteral("repo/scripts/")) + QLatin1String(script));
        const QString log = Log();
        const auto tool = [&](const QString& path, const QString& body) {
            QFile file(root.filePath(path));
            file.open(QIODevice::WriteOnly);
            file.write(("#!/usr/bin/env bash\n" + body).toUtf8());
            file.close();
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        };
        // cmake takes its jobs from --parallel N, from the environment without --parallel, and
        // from nothing ("default") with a bare --parallel, which overrides the environment.
        tool(QStringLiteral("bin/cmake"),
             QStringLiteral("jobs=\"${CMAKE_BUILD_PARALLEL_LEVEL:-default}\"\n"
                            "args=(\"$@\")\n"
                            "for ((i = 0; i < ${#args[@]}; ++i)); do\n"
                            "  case \"${args[i]}\" in\n"
                            "    --parallel|-j) next=\"${args[i+1]:-}\"\n"
                            "      if [[ \"$next\" =~ ^[0-9]+$ ]]; then jobs=$next; else jobs=default; fi ;;\n"
                            "  esac\n"
                            "done\n"
                            "echo \"CMAKE $* |cwd=$PWD|basedir=${CCACHE_BASEDIR:-}|nohashdir=${CCACHE_NOHASHDIR:-}"
                            "|sloppiness=${CCACHE_SLOPPINESS:-}|jobs=$jobs\" >> '%1'\n")
                 .arg(log));
        tool(QStringLiteral("bin/ctest"), QStringLiteral("exit 0\n"));
        tool(QStringLiteral("bin/dpkg-query"), QStringLiteral("printf 'install ok installed'\n"));
        tool(QStringLiteral("bin/xvfb-run"), QStringLiteral("echo \"XVFB $*\" >> '%1'\n").arg(log));
        tool(QStringLiteral("repo/build/SystemManager/SystemManager"),
             QStringLiteral("echo \"PROGRAM $*|display=${DISPLAY:-}\" >> '%1'\n").arg(log));
    }

    /// Runs a script of the copy with these variables set (an empty value unsets one).
    bool Run(const char* script, const std::vector<std::pair<QString, QString>>& variables)
    {
        QFile::remove(Log());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), QDir(mDir.path()).filePath(QStringLiteral("bin")) +
                                                       QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        for (const char* variable : {"CCACHE_BASEDIR", "CCACHE_NOHASHDIR", "CCACHE_SLOPPINESS",
                                     "CMAKE_BUILD_PARALLEL_LEVEL", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QLatin1String(variable));
        for (const auto& variable : variables)
            if (!variable.second.isEmpty())
                environment.insert(variable.first, variable.second);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"), {Repo() + QStringLiteral("/scripts/") + QLatin1String(script)});
        const bool ended = process.waitForFinished(kEndMs);
        mOutput = QString::fromUtf8(process.readAll());
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    /// The lines the stand-ins logged that begin with kind.
    QStringList Logged(const QString& kind) const
    {
        QFile file(Log());
        QStringList lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
                if (line.startsWith(kind + QLatin1Char(' ')))
                    lines << line;
        return lines;
    }
    QString Repo() const { return QDir(mDir.path()).filePath(QStringLiteral("repo")); }
    QString Output() const { return mOutput; }

private:
    QString Log() const { return QDir(mDir.path()).filePath(QStringLiteral("log")); }

    QTemporaryDir mDir;
    QString mOutput;
};

/// A field of a logged cmake line ("jobs", "basedir", ...).
QString Field(const QString& line, const QString& name)
{
    for (const QString& part : line.split(QLatin1Char('|')))
        if (part.startsWith(name + QLatin1Char('=')))
            return part.mid(name.size() + 1);
    return QStringLiteral("<none>");
}

// run.sh configures build/ as test.sh does, with test.sh's compiler-cache settings (so that the
// compilations of a test run, or of another clone, are hits), lets CMAKE_BUILD_PARALLEL_LEVEL set
// the build's jobs, and starts the program directly on a display and under Xvfb without one.
TEST(RunScript, BuildsAsTheTestScriptDoesAndStartsTheProgram)
{
    cScriptSandbox sandbox;
    ASSERT_TRUE(sandbox.Run("test.sh", {})) << sandbox.Output().toStdString();
    const QStringList tested = sandbox.Logged(QStringLiteral("CMAKE"));
    ASSERT_EQ(tested.size(), 2) << tested.join('\n').toStdString();

    struct sCase
    {
        const char* mDisplay;
        const char* mJobs; // CMAKE_BUILD_PARALLEL_LEVEL; empty: unset
        const char* mExpectedJobs;
    };
    const sCase cases[] = {{"", "3", "3"}, {":42", "", "default"}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + c.mDisplay + " jobs=" + c.mJobs);
        ASSERT_TRUE(sandbox.Run("run.sh", {{QStringLiteral("DISPLAY"), QLatin1String(c.mDisplay)},
                                           {QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"), QLatin1String(c.mJobs)}}))
            << sandbox.Output().toStdString();
        const QStringList run = sandbox.Logged(QStringLiteral("CMAKE"));
        ASSERT_EQ(run.size(), 2) << run.join('\n').toStdString();
        // The same configuration of the same folder, with the same cache settings.
        EXPECT_EQ(run[0].section(QLatin1Char('|'), 0, 0), tested[0].section(QLatin1Char('|'), 0, 0));
        for (const char* field : {"cwd", "basedir", "nohashdir", "sloppiness"}) {
            EXPECT_EQ(Field(run[0], QLatin1String(field)), Field(tested[0], QLatin1String(field))) << field;
            EXPECT_EQ(Field(run[1], QLatin1String(field)), Field(tested[1], QLatin1String(field))) << field;
        }
        EXPECT_EQ(Field(run[0], QStringLiteral("basedir")), QFileInfo(sandbox.Repo()).absolutePath());
        EXPECT_TRUE(run[1].contains(QLatin1String("--target SystemManagerApp"))) << run[1].toStdString();
        EXPECT_EQ(Field(run[1], QStringLiteral("jobs")), QLatin1String(c.mExpectedJobs));

        const QStringList xvfb = sandbox.Logged(QStringLiteral("XVFB"));
        const QStringList program = sandbox.Logged(QStringLiteral("PROGRAM"));
        if (*c.mDisplay) {
            EXPECT_TRUE(xvfb.isEmpty());
            ASSERT_EQ(program.size(), 1);
            EXPECT_EQ(Field(program[0], QStringLiteral("display")), QLatin1String(c.mDisplay));
        } else {
            ASSERT_EQ(xvfb.size(), 1);
            EXPECT_TRUE(xvfb[0].startsWith(QLatin1String("XVFB -a "))) << xvfb[0].toStdString();
            EXPECT_TRUE(xvfb[0].endsWith(QLatin1String(" build/SystemManager/SystemManager"))) << xvfb[0].toStdString();
        }
    }
}

// In a git checkout, test.sh refuses a C/C++ file changed since .clang-format last changed (committed
// since, or untracked) that is not laid out as it says, names it and says how to lay it out; a file
// untouched since then is left alone.
TEST(TestScript, RefusesAChangedFileNotLaidOut)
{
    cScriptSandbox sandbox;
    const QDir repo(sandbox.Repo());
    const auto write = [&](const QString& name, const char* text) {
        repo.mkpath(QFileInfo(repo.filePath(name)).path());
        QFile file(repo.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(qstrlen(text));
    };
    const auto run = [&](const QString& program, QStringList arguments) {
        if (program == QLatin1String("git"))
            arguments =
                QStringList{"-c", "user.name=t", "-c", "user.email=t@t", "-c", "commit.gpgsign=false"} + arguments;
        QProcess process;
        process.setWorkingDirectory(repo.path());
        process.start(program, arguments);
        return process.waitForFinished(kEndMs) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    ASSERT_TRUE(QFile::copy(QStringLiteral(VN_SCRIPTS_DIR "/../.clang-format"), repo.filePath(".clang-format")));
    ASSERT_TRUE(write("Old.cpp", "int  old ( ) { return 1 ; }\n"));
    ASSERT_TRUE(run("git", {"init", "-q"}) && run("git", {"add", "."}) && run("git", {"commit", "-qm", "layout"}));
    ASSERT_TRUE(write("Laid.cpp", "int laid()\n{\n    return 1;\n}\n"));
    ASSERT_TRUE(sandbox.Run("test.sh", {})) << sandbox.Output().toStdString();

    for (const char* name : {"Core/Committed.cpp", "Core/Untracked.h"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(write(name, "int  changed ( ) ;\n"));
        if (QString(name).endsWith(".cpp")) {
            ASSERT_TRUE(run("git", {"add", name}) && run("git", {"commit", "-qm", "change"}));
        }
        ASSERT_FALSE(sandbox.Run("test.sh", {}));
        EXPECT_TRUE(sandbox.Logged(QStringLiteral("CMAKE")).isEmpty()) << "refused before building";
        EXPECT_TRUE(sandbox.Output().contains(QStringLiteral("clang-format -i ") + name))
            << sandbox.Output().toStdString();
        EXPECT_FALSE(sandbox.Output().contains("Old.cpp") || sandbox.Output().contains("Laid.cpp"));
        ASSERT_TRUE(run("clang-format", {"-i", name}));
        ASSERT_TRUE(sandbox.Run("test.sh", {})) << sandbox.Output().toStdString();
    }
}

} // namespace
