// The offline unit of each size as the editor's updater reaches it over loopback TCP: a wrong
// password is answered after its wait, a package sent by a file sender ends in the offline extraction
// text, nothing is written outside the update folder, a "tar" first on PATH never runs, and a
// cancel clears the received package.
#include "UnitFirmware/Core/System/UpdateUploader.h"

#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace UpdateUploaderOfflineTest {
namespace {

using vntest::cLoopbackStack;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using vntest::WaitUntil;

using U = cUpdateUploader;
// Serves as the object's name and also as its path in Link.
constexpr const char* kClient = "SM Updater Test Client";

// The parameter is the unit's size. The fixture holds nothing, so the test body builds and ends
// the whole unit itself.
class UpdateUploaderOffline : public ::testing::TestWithParam<nVDXUnitType::eVDXUnitType>
{
};

// Uses one method number at both ends, so a message arrives under the number it was sent with. The
// link need not exist yet on return: callers wait for its effect.
void Link(const std::string& source, const std::string& destination, UWORD method, bool sync = false)
{
    sParameterLinkingCommand link;
    link.SetSourcePath(source.c_str());
    link.SetDestinationPath(destination.c_str());
    link.SourceParam = method;
    link.DestParam = method;
    link.Sync = sync ? 1 : 0;
    cPollLockGuard lock;
    gSystemBuilder->AddLinkCommandToList(link, false);
}

// Keeps the order of arrival and repeated texts, so the size of the result is also the number of
// answers so far.
std::vector<std::string> CannotBeginTexts(const cRecordingNetObject& client)
{
    std::vector<std::string> texts;
    for (const sSeenMessage& seen : client.Received())
        if (seen.method == U::M_CANNOT_BEGIN)
            texts.push_back(seen.Text());
    return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_P(UpdateUploaderOffline, AnUploadEndsInTheOfflineTextAndRunsNothing)
{
    // A "tar" that would leave a mark, first on PATH, and a working directory to watch.
    QTemporaryDir sandbox;
    const QString mark = sandbox.path() + "/tar-ran";
    QDir().mkpath(sandbox.path() + "/bin");
    {
        QFile tar(sandbox.path() + "/bin/tar");
        ASSERT_TRUE(tar.open(QIODevice::WriteOnly));
        tar.write(("#!/bin/sh\ntouch '" + mark + "'\n").toUtf8());
        // Without the execute bit a PATH search would pass over the script, and the missing mark
        // would prove nothing.
        tar.setPermissions(tar.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", (sandbox.path() + "/bin:").toUtf8() + oldPath);
    QDir().mkpath(sandbox.path() + "/cwd");
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(sandbox.path() + "/cwd"));
    // The package: any bytes under the name the unit unpacks.
    QDir().mkpath(sandbox.path() + "/send");
    const QString package = sandbox.path() + "/send/Firmware.tar.xz";
    {
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Larger than one 40000-byte piece of the file transfer: with a header of 15 + 9 = 24
        // bytes, 100024 / 40000 rounds up to three messages.
        file.write(QByteArray(100000, 'p'));
    }

    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(GetParam(), true);
    ASSERT_NE(root->UpdateUploader(), nullptr);
    // Owned by root and valid only until root.reset() at the end.
    cUpdateUploader* uploader = root->UpdateUploader();
    const QString base = cFileLocations::FirmwareUpdateBase();
    ULONG adminHash = 0;
    {
        cPollLockGuard lock;
        // The hash of profile 0 is what the uploader accepts below. Reading it from the unit keeps
        // the test independent of how the hash is made.
        adminHash = root->UserProfileManager()->GetUserProfile(0).GetPasswordHash();
    }
    vntest::cExpectErrorTraces extractFailed(
        "(.*)Firmware upload - Extract failed 1 RunShellCommand only supported on Linux(.*)");

    auto client = MakeNetObject<cRecordingNetObject>(kClient, U::kNumberOfParameters);
    const std::string uploaderPath = cLoopbackStack::PathOf(U::kName);
    // M_READY_TO_BEGIN is linked so that its count of zero below means something; unlinked, it
    // could not arrive at all.
    for (UWORD method : {UWORD(U::M_READY_TO_BEGIN), UWORD(U::M_CANNOT_BEGIN)})
        Link(uploaderPath, kClient, method);
    for (UWORD method : {UWORD(U::M_CANCEL), UWORD(U::M_ADMIN_PASSWORD)})
        Link(kClient, uploaderPath, method);
    // Takes the lock afresh at each poll, not across the wait, so that other holders can get in
    // and make the links. A message informed before its link exists would reach nobody.
    const auto linked = [&] {
        cPollLockGuard lock;
        return uploader->GetNumberOfInformListItems(U::M_CANNOT_BEGIN) > 0 &&
               client->GetNumberOfInformListItems(U::M_ADMIN_PASSWORD) > 0 &&
               client->GetNumberOfInformListItems(U::M_CANCEL) > 0;
    };
    ASSERT_TRUE(WaitUntil(linked, 60000));
    const auto inform = [&](UWORD method, std::vector<UBYTE> payload) {
        cPollLockGuard lock;
        client->InformOtherObjects(method, payload.data(), UWORD(payload.size()));
    };
    // Highest byte first: 0x12345678 becomes 12 34 56 78. The wrong password flips the lowest bit
    // of the hash, so it differs from the right one whatever the hash is.
    const auto hashBytes = [](ULONG hash) {
        return std::vector<UBYTE>{UBYTE(hash >> 24), UBYTE(hash >> 16), UBYTE(hash >> 8), UBYTE(hash)};
    };

    // A wrong password is answered after its wait; the right one after the answer is taken at once.
    inform(U::M_ADMIN_PASSWORD, hashBytes(adminHash ^ 1u));
    ASSERT_TRUE(WaitUntil([&] { return Has(CannotBeginTexts(*client), "Incorrect Admin password"); }, 60000));
    // No message confirms the right password, so the count of authorised connections is polled.
    // The upload has to wait for it, or it would end in an authentication error instead of the
    // extraction text.
    inform(U::M_ADMIN_PASSWORD, hashBytes(adminHash));
    ASSERT_TRUE(WaitUntil(
        [&] {
            cPollLockGuard lock;
            return uploader->AuthorisedConnections() == 1;
        },
        60000));

    // Both handlers are connected without a receiver object and run in whichever thread emits,
    // hence atomics. They are declared outside the block because the sender's handlers refer to
    // them and must not outlive them.
    std::atomic<int> finished{0};
    std::atomic<int> errors{0};
    {
        auto sender = MakeNetObject<cVNNetFileSender>("SM UpdaterFile Sender", uploaderPath.c_str(), U::M_FILE_CHUNK);
        QObject::connect(sender.get(), &cVNNetFileSenderBase::Finished, [&] { ++finished; });
        QObject::connect(sender.get(), &cVNNetFileSenderBase::errorEncountered, [&] { ++errors; });
        sender->SendFiles({package});
        // The first text is the answer to the wrong password; the second ends the upload.
        ASSERT_TRUE(WaitUntil([&] { return CannotBeginTexts(*client).size() >= 2; }, 60000));
        EXPECT_EQ(errors.load(), 0);
    }
    // Comparing the whole list also rules out further answers.
    EXPECT_EQ(CannotBeginTexts(*client),
              (std::vector<std::string>{"Incorrect Admin password",
                                        "Error: Could not extract firmware 1 RunShellCommand only supported on "
                                        "LinuxCould not extract firmware"}));
    EXPECT_EQ(client->CountReceived(U::M_READY_TO_BEGIN), 0);
    // The failed extraction leaves the package in place, which gives the cancel below something to
    // clear.
    EXPECT_TRUE(QFileInfo(base + "Firmware.tar.xz").isFile());
    EXPECT_FALSE(QFileInfo::exists(mark)) << "a tar on PATH ran";
    // Hidden entries are included, so a dot file would count as well.
    QDirIterator cwd(sandbox.path() + "/cwd", QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_FALSE(cwd.hasNext()) << "written in the working directory";

    // The report a reconnecting editor reads: the 64-channel unit's LPC text is its USB
    // manager's ("Unknown" without the device), the 32/16-channel units' is empty.
    Link(uploaderPath, kClient, U::M_REPORT_AFTER_RESTART, true);
    // Nothing requests the report explicitly: making the link with Sync set is what brings it.
    ASSERT_TRUE(WaitUntil([&] { return client->CountReceived(U::M_REPORT_AFTER_RESTART) > 0; }, 60000));
    for (const sSeenMessage& seen : client->Received())
        if (seen.method == U::M_REPORT_AFTER_RESTART) {
            const std::string lpc = GetParam() == nVDXUnitType::VDX_L_ORVEL ? "Unknown" : "";
            // Two zero bytes, three texts each closed by a zero, and a last zero: 2 + 19 + 8 + 1 +
            // 1 = 31 bytes with "Unknown", 24 when that text is empty.
            std::vector<UBYTE> expected{0, 0};
            for (const std::string& text : {std::string("V1.41 - Rev. 78129"), lpc, std::string()}) {
                expected.insert(expected.end(), text.begin(), text.end());
                expected.push_back(0);
            }
            expected.push_back(0);
            EXPECT_EQ(seen.payload, expected);
        }

    // Cancel clears what the unit received.
    inform(U::M_CANCEL, {});
    EXPECT_TRUE(WaitUntil([&] { return !QFileInfo::exists(base + "Firmware.tar.xz"); }, 60000));

    client.reset();
    // The server thread is ended before the lock is taken, and only then is the unit destroyed
    // under it.
    root->DestroyTCPMIDIServerThread();
    {
        cPollLockGuard lock;
        root.reset();
    }
    // Left before the sandbox is deleted at the end of the scope, or the process would stay in a
    // folder that is gone.
    QDir::setCurrent(oldCwd);
    qputenv("PATH", oldPath);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UpdateUploaderOffline,
                         ::testing::Values(nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE,
                                           nVDXUnitType::VDX_T_TAVISH),
                         [](const ::testing::TestParamInfo<nVDXUnitType::eVDXUnitType>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // character at index 3 is dropped, as "ABC-1" would become "ABC1".
                             // The name must have at least three characters, or replace throws.
                             return std::string(cZRBox::ModelName(info.param)).replace(3, 1, "");
                         });

} // namespace
} // namespace UpdateUploaderOfflineTest
