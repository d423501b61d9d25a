// The editor's updater against the offline unit of each size over loopback TCP, the way a user
// runs it: found by address, linked, the password hash and the package sent, and the unit's
// reason shown. A package of one chunk is answered like any other (the hash goes before it).
#include "SystemManager/App/UpdaterBackend.h"

#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/App/FakeUpdaterHost.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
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
        int bytes;
        const char* password;
        QString status;
    } cases[] = {
        {"ManyChunks", 100000, "", kOfflineText},
        // One chunk: the hash must already be there when the unit unpacks.
        {"OneChunk", 100, "", kOfflineText},
        {"WrongPassword", 100000, "not the admin's", QStringLiteral("Unable to update (Incorrect Admin password)")},
    };

    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(GetParam(), true);
    {
        cPollLockGuard lock;
        // The offline unit's administrator has the empty password.
        ASSERT_EQ(root->UserProfileManager()->GetUserProfile(0).GetPasswordHash(), cEncryption::EncryptPasswordText(""));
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
        const QString package = sandbox.path() + "/" + c.label + "/Firmware.tar.xz";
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
        EXPECT_TRUE(WaitUntil([&] { return !QFileInfo::exists(base + "Firmware.tar.xz"); }, 60000)) << c.label;
    }

    // After a confirmation the unit is found again at 30 ticks and asked for its report, which
    // the uploader sends on the new link at once: the outcome is the unit's, not the 5 s rule's.
    backend->SetProgressTickInterval(1);
    backend->ReadyToBeginSlot("V1.41 - Rev. 78129", "", "V1.41 - Rev. 78129", "");
    backend->confirmUpdate();
    ASSERT_TRUE(backend->IsAwaitingRestart());
    ASSERT_TRUE(WaitUntil([&] { return !backend->IsAwaitingRestart(); }, 60000));
    EXPECT_NE(backend->updateStatus(), "Failed to reconnect to unit (timed out)");
    EXPECT_EQ(backend->currentUnitFirmwareVersion(), "V1.41 - Rev. 78129");
    EXPECT_EQ(backend->updateSuccessful(), backend->currentM4FirmwareVersion().isEmpty())
        << backend->updateStatus().toStdString();
    EXPECT_NE(backend->updateSuccessful(), backend->updateFailed());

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

INSTANTIATE_TEST_SUITE_P(Sizes, UpdaterBackendOffline,
                         ::testing::Values(nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE,
                                           nVDXUnitType::VDX_T_TAVISH),
                         [](const ::testing::TestParamInfo<nVDXUnitType::eVDXUnitType>& info) {
                             return std::string(cZRBox::ModelName(info.param)).replace(3, 1, "");
                         });

} // namespace
} // namespace UpdaterBackendOfflineTest
