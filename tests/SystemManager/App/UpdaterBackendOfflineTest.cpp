// The editor's updater against the offline unit of each size over loopback TCP, the way a user
// runs it: found by address, linked, the password hash and the package sent, and the unit's
// reason shown; when the dialog closes, neither the unit nor the editor keeps a copy of the
// package. A package of one chunk is answered like any other (the hash goes before it); a file
// of any name goes as the package.
#include "SystemManager/App/UpdaterBackend.h"

#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/App/FakeUpdaterHost.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

namespace UpdaterBackendOfflineTest {
namespace {

using vntest::cLoopbackStack;
using vntest::WaitUntil;
using B = cUpdaterBackend;

const QString kOfflineText = QStringLiteral(
    "Unable to update (Error: Could not extract firmware 1 RunShellCommand only supported on LinuxCould not "
    "extract firmware)");

class UpdaterBackendOffline : public ::testing::TestWithParam<nVDXUnitType::eVDXUnitType>
{
};

TEST_P(UpdaterBackendOffline, TheConversationEndsWithTheUnitsReason)
{
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const struct
    {
        const char* label;
        const char* file;
        int bytes;
        const char* password;
        QString status;
    } cases[] = {
        {"ManyChunks", "Firmware.tar.xz", 100000, "", kOfflineText},
        // One chunk: the hash must already be there when the unit unpacks.
        {"OneChunk", "Firmware.tar.xz", 100, "", kOfflineText},
        // The unit takes no other name: the editor sends a copy under the package's. It used to
        // send the file under its own name, which the unit kept after the dialog closed.
        {"AnyFile", "notes.txt", 100000, "", kOfflineText},
        {"WrongPassword", "Firmware.tar.xz", 100000, "not the admin's",
         QStringLiteral("Unable to update (Incorrect Admin password)")},
    };

    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(GetParam(), true);
    {
        cPollLockGuard lock;
        // The offline unit's administrator has the empty password.
        ASSERT_EQ(root->UserProfileManager()->GetUserProfile(0).GetPasswordHash(),
                  cEncryption::EncryptPasswordText(""));
    }
    const QString base = cFileLocations::FirmwareUpdateBase();
    vntest::cExpectErrorTraces unitReports("(.*)(Firmware upload|Admin password|Firmware update)(.*)");
    // A wrong password is answered at the hash; the chunk already on its way may then begin a
    // transfer that the sender's own cancel behind it aborts (and the sender reports).
    vntest::cExpectErrorTraces strayChunk("(.*)(Bad file header|Failure during file transfer)(.*)", 0);
    vntest::cFakeUpdaterHost host;
    auto backend = MakeNetObject<B>(host);
    const char* const types[] = {"Error", "VDX-L", "VDX-M", "VDX-T"};

    for (const auto& c : cases) {
        const QString package = sandbox.path() + "/" + c.label + "/" + c.file;
        QDir().mkpath(QFileInfo(package).path());
        {
            QFile file(package);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(c.bytes, 'p'));
        }
        backend->uploadFirmware(QString::fromLatin1(cLoopbackStack::kHost), QUrl::fromLocalFile(package),
                                QString::fromLatin1(c.password));
        EXPECT_EQ(backend->updateStatus(), "Connecting to Unit...") << c.label;
        EXPECT_EQ(backend->unitName(), "127.0.0.1");
        ASSERT_TRUE(WaitUntil([&] { return backend->finishedUpload(); }, 60000)) << c.label;
        EXPECT_EQ(backend->updateStatus(), c.status) << c.label;
        EXPECT_FALSE(backend->readyToUpdate()) << c.label;
        EXPECT_TRUE(backend->updateFailed()) << c.label;
        EXPECT_EQ(backend->unitBeingUpdatedType(), int(GetParam())) << c.label;
        EXPECT_EQ(backend->unitTypeString(), types[GetParam()]) << c.label;
        EXPECT_EQ(backend->FirmwarePath(), package) << c.label;
        // The reason cancels the conversation: links and sender go, and the unit drops the package.
        EXPECT_FALSE(backend->IsLinked()) << c.label;
        EXPECT_FALSE(backend->HasFileSender()) << c.label;
        // The dialog closes: nothing of the package is left, but the file the user chose.
        backend->cancelUpdate();
        const auto unitFiles = [&] {
            return QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        EXPECT_TRUE(WaitUntil([&] { return unitFiles().isEmpty(); }, 60000))
            << c.label << ": " << unitFiles().join(' ').toStdString();
        EXPECT_FALSE(backend->SentPackagePath().isEmpty()) << c.label;
        if (backend->SentPackagePath() != package) {
            EXPECT_FALSE(QFileInfo::exists(backend->SentPackagePath())) << c.label;
        }
        EXPECT_TRUE(QFileInfo(package).isFile()) << c.label;
    }

    // After a confirmation the unit is found again at 30 ticks and asked for its report, which
    // the uploader sends on the new link at once: the outcome is the unit's, not the 5 s rule's.
    // The 30 ticks run in milliseconds; from the 30th on a tick is far away, so the 5-tick rule
    // cannot end the wait before the unit's report arrives, however loaded the machine is.
    backend->SetProgressTickInterval(1);
    const QMetaObject::Connection slowDown =
        QObject::connect(backend.get(), &B::updateProgressElapsedChanged, [&backend] {
            if (backend->updateProgressElapsed() == B::kReconnectAfterTicks)
                backend->SetProgressTickInterval(600000);
        });
    backend->ReadyToBeginSlot("V1.41 - Rev. 78129", "", "V1.41 - Rev. 78129", "");
    backend->confirmUpdate();
    ASSERT_TRUE(backend->IsAwaitingRestart());
    ASSERT_TRUE(WaitUntil([&] { return !backend->IsAwaitingRestart(); }, 60000));
    EXPECT_NE(backend->updateStatus(), "Failed to reconnect to unit (timed out)");
    EXPECT_EQ(backend->currentUnitFirmwareVersion(), "V1.41 - Rev. 78129");
    EXPECT_EQ(backend->updateSuccessful(), backend->currentM4FirmwareVersion().isEmpty())
        << backend->updateStatus().toStdString();
    EXPECT_NE(backend->updateSuccessful(), backend->updateFailed());
    QObject::disconnect(slowDown);

    // The links' removal is queued in the builder; the backend leaves once it is done.
    ASSERT_TRUE(WaitUntil(
        [] { return gSystemBuilder->GetState() == cSystemBuilder::eIdle && !gSystemBuilder->IsBusy(); }, 60000));
    backend.reset();
    root->DestroyTCPMIDIServerThread();
    {
        cPollLockGuard lock;
        root.reset();
    }
}

// The system builder can take longer than the start's first second to make the update's links (a
// loaded machine, or a link ahead of them whose object is not there yet). The hash and the package
// wait for the links: sent before them, the hash was lost, the unit refused the package as sent
// with a wrong password, and its answer found no link back, so the conversation never ended.
TEST(UpdaterBackendOfflineLinks, TheUploadWaitsForItsLinksHoweverLongTheBuilderTakes)
{
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
    const QString base = cFileLocations::FirmwareUpdateBase();
    vntest::cExpectErrorTraces unitReports("(.*)(Firmware upload|Firmware update)(.*)");
    vntest::cExpectErrorTraces lateObject("(.*)(Update Test Late Source|SourceParam: 4096,)(.*)");
    auto listener = MakeNetObject<vntest::cRecordingNetObject>("Update Test Listener", 1);
    {
        // Held at the head of the builder's queue until its source appears.
        sParameterLinkingCommand late;
        late.SetSourcePath("Update Test Late Source");
        late.SourceParam = 4096;
        late.SetDestinationPath("Update Test Listener");
        late.DestParam = 4096;
        cPollLockGuard lock;
        gSystemBuilder->AddLinkCommandToList(late, false);
    }
    vntest::cFakeUpdaterHost host;
    auto backend = MakeNetObject<B>(host);
    const QString package = sandbox.path() + "/Firmware.tar.xz";
    {
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'p'));
    }
    backend->uploadFirmware(QString::fromLatin1(cLoopbackStack::kHost), QUrl::fromLocalFile(package), QString());
    // The unit is found and the links are queued; the late source holds the builder busy.
    ASSERT_TRUE(WaitUntil([&] { return backend->IsLinked(); }, 60000));
    EXPECT_TRUE(gSystemBuilder->IsBusy());
    EXPECT_FALSE(backend->HasFileSender());
    EXPECT_FALSE(backend->finishedUpload());
    EXPECT_TRUE(backend->HasTimerDue());
    // The builder has looked for the late source and not found it: the upload still waits.
    ASSERT_TRUE(WaitUntil([&] { return lateObject.Seen() > 0; }, 60000));
    EXPECT_FALSE(backend->HasFileSender());

    auto lateSource = MakeNetObject<vntest::cRecordingNetObject>("Update Test Late Source", 1);
    ASSERT_TRUE(WaitUntil([&] { return backend->finishedUpload(); }, 60000));
    EXPECT_EQ(backend->updateStatus(), kOfflineText);
    EXPECT_TRUE(WaitUntil([&] { return !QFileInfo::exists(base + "Firmware.tar.xz"); }, 60000));

    ASSERT_TRUE(WaitUntil(
        [] { return gSystemBuilder->GetState() == cSystemBuilder::eIdle && !gSystemBuilder->IsBusy(); }, 60000));
    backend.reset();
    root->DestroyTCPMIDIServerThread();
    cPollLockGuard lock;
    lateSource.reset();
    listener.reset();
    root.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, UpdaterBackendOffline,
                         ::testing::Values(nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE,
                                           nVDXUnitType::VDX_T_TAVISH),
                         [](const ::testing::TestParamInfo<nVDXUnitType::eVDXUnitType>& info) {
                             return std::string(cZRBox::ModelName(info.param)).replace(3, 1, "");
                         });

} // namespace
} // namespace UpdaterBackendOfflineTest
