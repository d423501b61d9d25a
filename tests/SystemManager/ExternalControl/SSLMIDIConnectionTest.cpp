// The editor's side of the unit's external-control security against the offline unit, over the
// program's own stack (Syscall thread, ticks, the unit in this process): the level the unit keeps
// is read back and a chosen one reaches it, another client's change comes back, the two
// credential files reach the unit and its answer ends the upload, a cancel and a second upload,
// the status and results the unit sends, the local files' checks, and no file byte in any trace.
#include "SystemManager/ExternalControl/SSLMIDIBackend.h"

#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ParamHubTestSupport.h"
#include "tests/support/FrameworkSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace SSLMIDIConnectionTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

// Bytes that stand for a private key: none of them may show in a trace or the event log.
const QByteArray kKeyMarker = "PRIVATE-KEY-BYTES-7f3a9c";
const QByteArray kCertificateMarker = "CERTIFICATE-BYTES-51e2d0";

bool BuilderIdle()
{
    cPollLockGuard lock;
    return !gSystemBuilder->IsBusy();
}

/// Reads the unit's identity under the poll lock.
template <typename tRead>
auto Identity(tRead read)
{
    cPollLockGuard lock;
    auto* unit = dynamic_cast<cZRIdentification*>(
        gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cZRIdentification::kObjectName)));
    return read(unit);
}

int UnitLevel()
{
    return Identity([](cZRIdentification* unit) { return unit ? unit->GetTCPMidiSecurityLevel() : -1; });
}

int Subscribers(const char* object, UWORD method)
{
    cPollLockGuard lock;
    cNetObject* found = gRegistryRouter->GetObject(gRegistryRouter->GetHandle(object));
    return found ? found->GetNumberOfInformListItems(method) : 0;
}

/// The level file as the unit writes it.
void WriteLevelFile(const QByteArray& content)
{
    QDir().mkpath(QFileInfo(cFileLocations::NetworkSecuritySettingsFilePath()).absolutePath());
    QFile file(cFileLocations::NetworkSecuritySettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray ReadLevelFile()
{
    QFile file(cFileLocations::NetworkSecuritySettingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SSLMIDIFixture : public cConnectionFixture
{
protected:
    /// A unit kept at level 2 (no server, so no port), connected with its graph made.
    void Connect(const sUnitSize& size)
    {
        ASSERT_NO_FATAL_FAILURE(WriteLevelFile("<Network Security>\n2\n"));
        mManager->AdoptOfflineUnit(BuildUnit(size));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitUntil(BuilderIdle));
        mBackend = qobject_cast<cSSLMIDIBackend*>(mManager->sslMIDIBackend());
        ASSERT_NE(mBackend, nullptr);
        ASSERT_TRUE(WaitUntil([] { return Subscribers(cSSLMIDIBackend::kName, cSSLMIDIBackend::kCancelMethod) == 1; }));
        ASSERT_TRUE(WaitUntil([] { return Subscribers(cZRIdentification::kObjectName, 4101) >= 1; }));
        ASSERT_TRUE(WaitUntil([&] { return mBackend->securityLevel() == 2; })) << "the unit's kept level";
    }
    /// Another client of the unit sends to one of this process's objects.
    void AsAnotherClient(const char* object, UWORD method, const std::vector<UBYTE>& payload)
    {
        SendAsAnotherClient(mClient, "Another SSL Client", object, method, payload);
    }
    /// A credential file of size bytes holding marker.
    QUrl File(const char* name, const QByteArray& marker, int size)
    {
        QByteArray content = marker;
        content += QByteArray(size - marker.size(), 'x');
        QFile file(mFiles.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return QUrl::fromLocalFile(file.fileName());
    }
    QUrl Certificate() { return File("key.pem", kCertificateMarker, 3000); }
    QUrl Key() { return File("key.key", kKeyMarker, 1700); }
    /// Until the upload's result has come (count results in all).
    bool WaitForResults(QSignalSpy& results, int count)
    {
        return WaitUntil([&] { return results.count() >= count && !mBackend->uploading(); }, 30000);
    }
    void TearDown()
    {
        {
            cPollLockGuard lock;
            mClient.reset();
            mProbe.reset();
        }
        QFile::remove(cFileLocations::NetworkSecuritySettingsFilePath());
    }

    QTemporaryDir mFiles;
    cSSLMIDIBackend* mBackend = nullptr;
    std::unique_ptr<cUnitStandIn> mClient;
    std::unique_ptr<cUnitStandIn> mProbe;
};

class SSLMIDIOnUnit : public ::testing::TestWithParam<sUnitSize>, public SSLMIDIFixture
{
protected:
    void TearDown() override { SSLMIDIFixture::TearDown(); }
};

TEST_P(SSLMIDIOnUnit, TheKeptLevelIsReadBackAndTheChosenOneReachesTheUnit)
{
    ASSERT_NO_FATAL_FAILURE(Connect(GetParam()));
    EXPECT_EQ(mBackend->activeSecurityLevel(), 0);
    EXPECT_FALSE(mBackend->hasActiveCredentials());
    EXPECT_FALSE(mBackend->hasPendingCredentials());
    // A probe hears what the editor's object sends on the level.
    {
        cPollLockGuard lock;
        mProbe = std::make_unique<cUnitStandIn>("SSL Level Probe", 8);
        sParameterLinkingCommand command;
        command.SourceParam = cSSLMIDIBackend::kSecurityLevelMethod;
        command.DestParam = cSSLMIDIBackend::kSecurityLevelMethod;
        command.SetSourcePath(cSSLMIDIBackend::kName);
        command.SetDestinationPath("SSL Level Probe");
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
    ASSERT_TRUE(
        WaitUntil([] { return Subscribers(cSSLMIDIBackend::kName, cSSLMIDIBackend::kSecurityLevelMethod) == 2; }));
    QSignalSpy changed(mBackend, &cSSLMIDIBackend::securityLevelChanged);

    // The unit takes the level and keeps it in its file for its next start.
    mBackend->setSecurityLevel(0);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(WaitUntil([] { return UnitLevel() == 0; }));
    EXPECT_EQ(ReadLevelFile(), QByteArray("<Network Security>\n0\n"));
    // The same level again sends nothing and announces nothing; the next change shows it.
    mBackend->setSecurityLevel(0);
    EXPECT_EQ(changed.count(), 1);
    mBackend->setSecurityLevel(1);
    ASSERT_TRUE(WaitUntil([] { return UnitLevel() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return mProbe->Received().size() >= 2; }));
    std::vector<std::vector<UBYTE>> sent;
    for (const cUnitStandIn::sReceived& received : mProbe->Received())
        sent.push_back(received.mPayload);
    EXPECT_EQ(sent, (std::vector<std::vector<UBYTE>>{{0}, {1}}));
    EXPECT_EQ(changed.count(), 2);
    // A level outside the three is refused.
    mBackend->setSecurityLevel(3);
    EXPECT_EQ(mBackend->securityLevel(), 1);
    EXPECT_EQ(changed.count(), 2);

    // Another client's choice comes back, to the page and on to the probe.
    mProbe->ClearReceived();
    AsAnotherClient(cZRIdentification::kObjectName, cSSLMIDIBackend::kSecurityLevelMethod, {2});
    ASSERT_TRUE(WaitUntil([&] { return mBackend->securityLevel() == 2; }));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(UnitLevel(), 2);
    ASSERT_TRUE(WaitUntil([&] { return !mProbe->Received().empty(); }));
    EXPECT_EQ(mProbe->Received().front().mPayload, std::vector<UBYTE>{2});
}

INSTANTIATE_TEST_SUITE_P(UnitSizes, SSLMIDIOnUnit, ::testing::Values(kUnit16, kUnit32, kUnit64), UnitSizeTestName);

class SSLMIDIUpload : public ::testing::Test, public SSLMIDIFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mFiles.isValid());
        ASSERT_NO_FATAL_FAILURE(Connect(kUnit16));
    }
    void TearDown() override { SSLMIDIFixture::TearDown(); }
};

TEST_F(SSLMIDIUpload, BothFilesReachTheUnitAndItsAnswerEndsTheUpload)
{
    QSignalSpy results(mBackend, &cSSLMIDIBackend::uploadResultSignal);
    QSignalSpy uploading(mBackend, &cSSLMIDIBackend::uploadingChanged);
    cRecordingEventLogger log;
    cTraceCapture traces;

    mBackend->uploadCertificate(Certificate(), Key());
    EXPECT_TRUE(mBackend->uploading());
    EXPECT_NE(mBackend->FileSender(), nullptr);
    ASSERT_TRUE(WaitForResults(results, 1));
    // The unit answers only once the key, the second file, is whole; it refuses every pair.
    EXPECT_EQ(results.takeFirst().at(0).toString(), QStringLiteral("Credentials invalid"));
    EXPECT_EQ(uploading.count(), 2);
    EXPECT_FALSE(mBackend->displayCancelUpload());
    EXPECT_EQ(mBackend->FileSender(), nullptr);
    EXPECT_EQ(mBackend->uploadProgress(), 0.0f);
    EXPECT_FALSE(QDir(cZRIdentification::TempSSLFolder()).exists()) << "the unit cleared its folder";

    // No byte of either file in a trace or the event log.
    const QString written = traces.Stop() + traces.DebugMessages().join('\n');
    for (const QByteArray& marker : {kKeyMarker, kCertificateMarker}) {
        EXPECT_FALSE(written.contains(QString::fromLatin1(marker))) << marker.constData();
        EXPECT_FALSE(log.Contains(QString::fromLatin1(marker))) << marker.constData();
    }

    // The cancel offer of an upload that ended never comes afterwards: a timer of the same length
    // started now runs after the upload's own.
    bool offerDue = false;
    QTimer::singleShot(cSSLMIDIBackend::kCancelOfferMs, mBackend, [&offerDue] { offerDue = true; });
    ASSERT_TRUE(WaitUntil([&] { return offerDue; }));
    EXPECT_FALSE(mBackend->displayCancelUpload());
}

TEST_F(SSLMIDIUpload, ACancelIsAnsweredByTheUnitAndAFreshUploadFollows)
{
    QSignalSpy results(mBackend, &cSSLMIDIBackend::uploadResultSignal);
    {
        // Held: nothing of the upload leaves before the cancel, and its offer comes meanwhile.
        cPollLockGuard lock;
        mBackend->uploadCertificate(Certificate(), Key());
        ASSERT_TRUE(WaitUntil([&] { return mBackend->displayCancelUpload(); }));
        mBackend->cancelUpload();
        EXPECT_EQ(mBackend->FileSender(), nullptr);
        EXPECT_TRUE(mBackend->uploading()) << "until the unit answers";
    }
    ASSERT_TRUE(WaitForResults(results, 1));
    EXPECT_EQ(results.takeFirst().at(0).toString(), QStringLiteral("Upload Cancelled"));
    EXPECT_FALSE(mBackend->displayCancelUpload());

    // The unit recorded no file, so the next pair is taken whole.
    mBackend->uploadCertificate(Certificate(), Key());
    ASSERT_TRUE(WaitForResults(results, 1));
    EXPECT_EQ(results.takeFirst().at(0).toString(), QStringLiteral("Credentials invalid"));
}

TEST_F(SSLMIDIUpload, ASecondUploadLetsTheFirstSenderGo)
{
    QSignalSpy results(mBackend, &cSSLMIDIBackend::uploadResultSignal);
    QPointer<cVNNetFileSender> first;
    {
        cPollLockGuard lock;
        mBackend->uploadCertificate(Certificate(), Key());
        first = mBackend->FileSender();
        ASSERT_FALSE(first.isNull());
        mBackend->uploadCertificate(Certificate(), Key());
        EXPECT_NE(mBackend->FileSender(), first.data());
        EXPECT_NE(mBackend->FileSender(), nullptr);
        EXPECT_FALSE(gRegistryRouter->GetObject(first->GetHandle())) << "the first left the registry at once";
    }
    DeliverDeletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(WaitForResults(results, 1));
    EXPECT_EQ(results.takeFirst().at(0).toString(), QStringLiteral("Credentials invalid"));
    EXPECT_TRUE(LetPendingLand());
    EXPECT_TRUE(results.isEmpty()) << "one pair reached the unit";
}

TEST_F(SSLMIDIUpload, LocalFilesAreCheckedBeforeAnythingIsSent)
{
    struct sCase
    {
        const char* mLabel;
        int mSize; // -1: no file
        bool mValid;
    };
    for (const sCase& c : {sCase{"missing", -1, false}, sCase{"empty", 0, false}, sCase{"one byte", 1, true},
                           sCase{"10000 bytes", 10000, true}, sCase{"10001 bytes", 10001, false}}) {
        const QString path = mFiles.filePath(QStringLiteral("case.pem"));
        QFile::remove(path);
        if (c.mSize >= 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(c.mSize, 'c'));
        }
        EXPECT_EQ(mBackend->validateCertificate(QUrl::fromLocalFile(path)), c.mValid) << c.mLabel;
        EXPECT_EQ(mBackend->validateKey(QUrl::fromLocalFile(path)), c.mValid) << c.mLabel;
    }
    // A pair that fails its checks says which file, and starts nothing.
    QSignalSpy results(mBackend, &cSSLMIDIBackend::uploadResultSignal);
    const QUrl tooLarge = File("large.key", kKeyMarker, 10001);
    mBackend->uploadCertificate(Certificate(), tooLarge);
    mBackend->uploadCertificate(tooLarge, Key());
    ASSERT_EQ(results.count(), 2);
    EXPECT_EQ(results.at(0).at(0).toString(), QStringLiteral("Invalid Key File"));
    EXPECT_EQ(results.at(1).at(0).toString(), QStringLiteral("Invalid Certificate File"));
    EXPECT_FALSE(mBackend->uploading());
    EXPECT_EQ(mBackend->FileSender(), nullptr);
}

TEST_F(SSLMIDIUpload, TheUnitsStatusIsFollowedOnlyWhereItChanges)
{
    QSignalSpy active(mBackend, &cSSLMIDIBackend::activeSecurityLevelChanged);
    QSignalSpy credentials(mBackend, &cSSLMIDIBackend::hasActiveCredentialsChanged);
    QSignalSpy pending(mBackend, &cSSLMIDIBackend::hasPendingCredentialsChanged);
    QSignalSpy results(mBackend, &cSSLMIDIBackend::uploadResultSignal);
    struct sStep
    {
        std::vector<std::vector<UBYTE>> mStatuses; // sent in turn; the last differs from before
        int mActive, mCredentials, mPending;       // signals so far
    };
    // The unit's messages arrive in order: once the last status shows, those before it were taken.
    for (const sStep& step :
         {sStep{{{2, 1, 0}}, 1, 1, 0}, sStep{{{2, 1, 0}, {2, 1, 1}}, 1, 1, 1}, sStep{{{1, 0, 1}}, 2, 2, 1}}) {
        // Another editor's result, with no upload running here, comes first and shows nothing.
        AsAnotherClient(cSSLMIDIBackend::kName, cSSLMIDIBackend::kUploadFailedMethod, {'X', 0});
        for (const std::vector<UBYTE>& status : step.mStatuses)
            AsAnotherClient(cSSLMIDIBackend::kName, cSSLMIDIBackend::kStatusMethod, status);
        const std::vector<UBYTE>& last = step.mStatuses.back();
        ASSERT_TRUE(WaitUntil([&] {
            return mBackend->activeSecurityLevel() == last[0] && mBackend->hasActiveCredentials() == (last[1] != 0) &&
                   mBackend->hasPendingCredentials() == (last[2] != 0);
        }));
        EXPECT_EQ(active.count(), step.mActive);
        EXPECT_EQ(credentials.count(), step.mCredentials);
        EXPECT_EQ(pending.count(), step.mPending);
    }
    // A short status is refused whole (read as far as it goes it would change all three).
    AsAnotherClient(cSSLMIDIBackend::kName, cSSLMIDIBackend::kStatusMethod, {2, 1});
    AsAnotherClient(cSSLMIDIBackend::kName, cSSLMIDIBackend::kStatusMethod, {1, 0, 0});
    ASSERT_TRUE(WaitUntil([&] { return !mBackend->hasPendingCredentials(); }));
    EXPECT_EQ(active.count(), 2);
    EXPECT_EQ(credentials.count(), 2);
    EXPECT_EQ(pending.count(), 2);
    EXPECT_EQ(mBackend->activeSecurityLevel(), 1);
    EXPECT_TRUE(results.isEmpty());
}

} // namespace

} // namespace SSLMIDIConnectionTest
