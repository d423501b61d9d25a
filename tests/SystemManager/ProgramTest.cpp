// The real program, started headless in a process of its own (a temporary home): it comes up,
// shows its root document and goes down in order with exit code 0 when asked to end; a build
// whose root document does not load ends with -1 and every thread stopped.
#include "Common/Misc/FileLocations.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/OffscreenLeaks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryFile>

#include <gtest/gtest.h>

#include <signal.h>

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
    explicit cProgramRun(const char* path)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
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
    void Terminate() { ::kill(pid_t(mProcess.processId()), SIGTERM); }

    QProcess& Process() { return mProcess; }
    QString Output() const { return QString::fromUtf8(mOutput); }

private:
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

TEST(SystemManagerProgram, StartsAndEndsInOrderWhenAskedToEnd)
{
    cProgramRun run(VN_SYSTEM_MANAGER_PROGRAM);
    ASSERT_TRUE(run.Process().waitForStarted(kStartMs)) << run.Process().errorString().toStdString();
    ASSERT_TRUE(run.WaitForOutput(QRegularExpression(QStringLiteral("Booted in: \\d+ms")), kStartMs))
        << run.Output().toStdString();

    run.Terminate();
    ASSERT_TRUE(run.WaitForEnd()) << run.Output().toStdString();
    EXPECT_EQ(run.Process().exitStatus(), QProcess::NormalExit) << run.Output().toStdString();
    EXPECT_EQ(run.Process().exitCode(), 0) << run.Output().toStdString();
    EXPECT_FALSE(run.Output().contains(QLatin1String("QThread: Destroyed while thread is still running")));
    EXPECT_TRUE(EventLogHolds(QStringLiteral("VDX SystemManager launched - V1.41 - Rev. 78129")));
    // The organisation and application names choose the program's own cache folder.
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Vandrel/VDX V1.41 - Rev. 78129"))
                    .exists());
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

} // namespace
