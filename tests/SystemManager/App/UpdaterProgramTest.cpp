// The editor's updater against the offline unit of each size run by another process of the
// program, over the unit port on 127.0.0.1, as a user updates a unit from a second instance:
// the typed address is checked, the package goes out, and the unit's reason comes back. The
// program's offline unit never unpacks a package; a wrong password is refused; and whatever the
// ending, the unit keeps no part of the package.
#include "SystemManager/App/UpdaterBackend.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/FrameworkLifecycle.h"

#include "tests/SystemManager/App/FakeUpdaterHost.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace UpdaterProgramTest {
namespace {

using vntest::WaitUntil;
using B = cUpdaterBackend;

// Generous: a sanitizer build starts the QML engine slowly on a loaded machine.
constexpr int kStartMs = 120000;
constexpr int kAnswerMs = 60000;

const QString kOfflineText = QStringLiteral(
    "Unable to update (Error: Could not extract firmware 1 RunShellCommand only supported on LinuxCould not "
    "extract firmware)");

/// The program built with its user driver, running one offline unit until it is ended. Its
/// home is this process's (the test's private one), its offline-unit locks below a folder of
/// its own.
class cOfflineProgram
{
public:
    explicit cOfflineProgram(const char* size)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("TMPDIR"), mLocks.path());
        environment.insert(QStringLiteral("VN_DRIVE_OFFLINE"), QString::fromLatin1(size));
        environment.insert(QStringLiteral("VN_DRIVE_HOLD"), QStringLiteral("1"));
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&mProcess, &QProcess::readyRead, [this] { mOutput += mProcess.readAll(); });
        mProcess.start(QStringLiteral(VN_DRIVEN_PROGRAM), QStringList());
    }
    ~cOfflineProgram()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.terminate();
            if (!mProcess.waitForFinished(kStartMs)) {
                mProcess.kill();
                mProcess.waitForFinished(kStartMs);
            }
        }
    }
    /// The offline unit is built and its own program connects to it.
    bool WaitUntilRunning()
    {
        const QRegularExpression goal(QStringLiteral("DRIVER GOAL: "));
        WaitUntil([&] { return goal.match(Output()).hasMatch() || mProcess.state() == QProcess::NotRunning; },
                  kStartMs);
        return goal.match(Output()).hasMatch() && mProcess.state() == QProcess::Running;
    }
    QString Output() const { return QString::fromUtf8(mOutput); }

private:
    QTemporaryDir mLocks;
    QProcess mProcess;
    QByteArray mOutput;
};

/// Any package file (or file a user picked) left below the home the program and this test share.
QStringList PackagesLeft()
{
    QStringList left;
    QDirIterator files(QDir::homePath(), {QStringLiteral("Firmware.tar.xz"), QStringLiteral("notes.txt")},
                       QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        left.append(files.next());
    return left;
}

class UpdaterProgram : public ::testing::TestWithParam<const char*>
{
};

TEST_P(UpdaterProgram, AnUpdateFromASecondInstanceEndsWithTheUnitsReason)
{
    cOfflineProgram program(GetParam());
    ASSERT_TRUE(program.WaitUntilRunning()) << program.Output().toStdString();

    // This process is the second instance: its own stack, a client of the unit port.
    sFrameworkSettings settings;
    settings.mTCPServer = false;
    cFrameworkLifecycle framework(settings);
    framework.Start();
    vntest::cFakeUpdaterHost host;
    auto backend = MakeNetObject<B>(host);

    EXPECT_TRUE(backend->checkDottedAddress(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(host.mDialogs.isEmpty()) << host.mDialogs.join('|').toStdString();

    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const struct
    {
        const char* label;
        const char* file; // any file a user picks: the editor sends it under the package's name
        int bytes;
        const char* password;
        QString status;
    } cases[] = {
        {"AnyFile", "notes.txt", 100000, "", kOfflineText},
        {"OneChunk", "Firmware.tar.xz", 100, "", kOfflineText},
        {"WrongPassword", "Firmware.tar.xz", 100000, "not the admin's",
         QStringLiteral("Unable to update (Incorrect Admin password)")},
    };
    for (const auto& c : cases) {
        const QString path = files.path() + "/" + c.label + "/" + c.file;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(c.bytes, 'p'));
        }
        backend->uploadFirmware(QStringLiteral("127.0.0.1"), QUrl::fromLocalFile(path),
                                QString::fromLatin1(c.password));
        ASSERT_TRUE(WaitUntil([&] { return backend->finishedUpload(); }, kAnswerMs))
            << c.label << " " << backend->updateStatus().toStdString() << "\n"
            << program.Output().toStdString();
        EXPECT_EQ(backend->updateStatus(), c.status) << c.label;
        EXPECT_TRUE(backend->updateFailed()) << c.label;
        EXPECT_FALSE(backend->readyToUpdate()) << c.label;
        // The refusal cancels: the unit drops what it received.
        EXPECT_TRUE(WaitUntil([&] { return PackagesLeft().isEmpty(); }, kAnswerMs))
            << c.label << " " << PackagesLeft().join('|').toStdString();
    }

    backend.reset();
}

// A cancel in the middle of an upload clears the unit's files too. (A run of its own: the unit
// answers a transfer cut short with a late refusal, which must not meet another attempt.)
TEST_P(UpdaterProgram, ACancelDuringTheUploadClearsTheUnitsFiles)
{
    cOfflineProgram program(GetParam());
    ASSERT_TRUE(program.WaitUntilRunning()) << program.Output().toStdString();
    sFrameworkSettings settings;
    settings.mTCPServer = false;
    cFrameworkLifecycle framework(settings);
    framework.Start();
    vntest::cFakeUpdaterHost host;
    auto backend = MakeNetObject<B>(host);
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());

    const QString path = files.path() + "/Firmware.tar.xz";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4 * 1024 * 1024, 'p'));
    file.close();
    backend->uploadFirmware(QStringLiteral("127.0.0.1"), QUrl::fromLocalFile(path), QString());
    ASSERT_TRUE(WaitUntil([&] { return backend->HasFileSender(); }, kAnswerMs))
        << backend->updateStatus().toStdString() << "\n"
        << program.Output().toStdString();
    backend->cancelUpdate();
    EXPECT_TRUE(backend->updateFailed());
    EXPECT_FALSE(backend->HasFileSender());
    EXPECT_TRUE(WaitUntil([&] { return PackagesLeft().isEmpty(); }, kAnswerMs))
        << PackagesLeft().join('|').toStdString();
    backend.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, UpdaterProgram, ::testing::Values("L", "M", "T"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("VDX") + info.param;
                         });

} // namespace
} // namespace UpdaterProgramTest
