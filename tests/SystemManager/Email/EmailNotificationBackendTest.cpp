// The editor's e-mail settings against the offline unit's "Email Notification Manager", over the
// program's own stack (Syscall thread, the unit in this process, a wire client over loopback
// TCP): the unit's settings shown on connecting, applied to the unit and its other editors, kept
// over a new run, tested with a sender and the loopback SMTP server; damaged settings from the
// unit ignored; the password in no trace and no event-log record.
#include "SystemManager/Email/EmailNotificationBackend.h"

#include "UnitFirmware/Core/Email/Blowfish.h"
#include "UnitFirmware/Core/Email/EmailConnectionProfile.h"
#include "UnitFirmware/Core/Email/EmailNotificationManager.h"
#include "UnitFirmware/Core/Email/EmailNotificationSender.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/SyscallSend.h"

#include "tests/SmtpClient/SmtpTestServer.h"
#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ParamHubTestSupport.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

namespace EmailNotificationBackendTest {
namespace {

using namespace vntest;
using B = cEmailNotificationBackend;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

const char* const kWireClient = "Email Wire Client";
// Stands for a real password: it may show in no trace and no event-log record.
const QString kPassword = QStringLiteral("pässwörd-5c1e7");

/// A 4096 payload as the unit packs it: profile with password, level, receiver's address and name.
std::vector<UBYTE> ConfigPayload(const cEmailConnectionProfile& profile, UBYTE level, const QByteArray& address,
                                 const QByteArray& name)
{
    cVNNetMessage message;
    message.SetLength(UWORD(profile.GetConnectionProfileMessageSize() + address.size() + name.size() + 3));
    int position = 0;
    profile.PackConnectionProfileMessage(message, position);
    message.SetDataBufferUBYTE(level, position++);
    std::memcpy(message.GetDataBuffer() + position, address.constData(), std::size_t(address.size()) + 1);
    position += address.size() + 1;
    std::memcpy(message.GetDataBuffer() + position, name.constData(), std::size_t(name.size()) + 1);
    return std::vector<UBYTE>(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

/// What a 4096 or 4097 payload holds.
struct sUnpacked
{
    bool ok = false;
    cEmailConnectionProfile profile;
    int level = -1;
    QByteArray address;
    QByteArray name;
};

sUnpacked Unpack(const std::vector<UBYTE>& payload, bool withLevel)
{
    sUnpacked unpacked;
    cVNNetMessage message;
    message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    int position = 0;
    if (!unpacked.profile.UnPackConnectionProfileMessage(message, position))
        return unpacked;
    if (withLevel)
        unpacked.level = payload.at(size_t(position++));
    const char* rest = reinterpret_cast<const char*>(payload.data()) + position;
    unpacked.address = QByteArray(rest);
    unpacked.name = QByteArray(rest + unpacked.address.size() + 1);
    unpacked.ok = size_t(position) + size_t(unpacked.address.size() + unpacked.name.size() + 2) == payload.size();
    return unpacked;
}

std::vector<UBYTE> LastPayload(const cRecordingNetObject& client, UWORD method, sSeenMessage* seen = nullptr)
{
    std::vector<UBYTE> payload;
    for (const sSeenMessage& message : client.Received())
        if (message.method == method) {
            payload = message.payload;
            if (seen)
                *seen = message;
        }
    return payload;
}

class EmailBackendFixture : public cConnectionFixture
{
protected:
    EmailBackendFixture()
    {
        // Each test starts from the units' defaults: the offline units keep their cells in files.
        for (auto type : {nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE, nVDXUnitType::VDX_T_TAVISH}) {
            cFileLocations::ConfigureForUnitType(type);
            QFile::remove(cFileLocations::NonVolatileFilePath());
        }
    }

    void RunAndConnect(void (cSystemManager::*run)())
    {
        ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(run));
        mBackend = qobject_cast<B*>(mManager->emailNotificationBackend());
        ASSERT_NE(mBackend, nullptr);
        EXPECT_EQ(mBackend->parent(), mManager.get());
        // The unit's stored settings replace the page's own defaults (SSL): its default is TCP.
        ASSERT_TRUE(WaitUntil([&] { return mBackend->connectionType() == 0; }));
        mConfigs = 0;
        // Counted on this thread, where the hand-over ends.
        QObject::connect(
            mBackend, &B::ServerConfigChanged, mBackend, [this] { ++mConfigs; }, Qt::QueuedConnection);
    }
    void Disconnect()
    {
        {
            cPollLockGuard lock;
            mWire.reset();
        }
        DisconnectFromUnit(*mManager);
        EXPECT_EQ(mManager->emailNotificationBackend(), nullptr);
        DeliverDeletes();
        mBackend = nullptr;
    }
    cEmailNotificationManager* UnitManager() const { return mManager->OfflineUnitRoot()->EmailNotificationManager(); }
    cEmailConnectionProfile StoredProfile() const
    {
        cPollLockGuard lock;
        return UnitManager()->StoredProfile();
    }
    /// Another editor over loopback TCP, following the unit's 4096 with a sync.
    void LinkWireClient()
    {
        cPollLockGuard lock;
        mWire = MakeNetObject<cRecordingNetObject>(kWireClient, 8);
        sParameterLinkingCommand link;
        link.SetSourcePath(cLoopbackStack::PathOf(B::kUnitObject).c_str());
        link.SourceParam = B::kServerConfigMethod;
        link.SetDestinationPath(kWireClient);
        link.DestParam = B::kServerConfigMethod;
        link.Sync = 1;
        gSystemBuilder->AddLinkCommandToList(link, false);
    }
    /// The wire client sends payload to the unit's manager over its connection.
    void WireSends(UWORD method, const std::vector<UBYTE>& payload)
    {
        sSeenMessage seen;
        LastPayload(*mWire, B::kServerConfigMethod, &seen);
        cPollLockGuard lock;
        cVNNetMessage message;
        message.SetConnectionId(seen.connectionId);
        message.SetDestination(seen.source);
        message.SetSource(mWire->GetHandle());
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
    }
    void Edit(const char* server, int port, int connection, const char* login, const QString& password,
              const char* senderEmail, const QString& senderName, int auth, const char* receiverEmail,
              const QString& receiverName, int level)
    {
        mBackend->setSmtpAddressString(QString::fromUtf8(server));
        mBackend->setSmtpPort(port);
        mBackend->setConnectionType(connection);
        mBackend->setLoginName(QString::fromUtf8(login));
        mBackend->setPassword(password);
        mBackend->setSenderEmail(QString::fromUtf8(senderEmail));
        mBackend->setSenderName(senderName);
        mBackend->setAuthType(auth);
        mBackend->setReceiverEmail(QString::fromUtf8(receiverEmail));
        mBackend->setReceiverName(receiverName);
        mBackend->setLoggingLevel(level);
    }

    B* mBackend = nullptr;
    int mConfigs = 0;
    tNetObjectPtr<cRecordingNetObject> mWire;
};

struct sRunCase
{
    const char* mLabel;
    void (cSystemManager::*mRun)();
};

class EmailBackendEachSize : public EmailBackendFixture, public ::testing::TestWithParam<sRunCase>
{
};

// Connected, the page shows the unit's settings with nothing to apply; applying sends one 4096
// that the unit stores and passes to another editor but not back; the other editor's change
// reaches the page; all of it is still there after a new run of the offline unit. Non-ASCII
// text travels as UTF-8 both ways.
TEST_P(EmailBackendEachSize, SettingsShownAppliedPassedOnAndKept)
{
    ASSERT_NO_FATAL_FAILURE(RunAndConnect(GetParam().mRun));
    EXPECT_EQ(mBackend->smtpPort(), 465);
    EXPECT_EQ(mBackend->authType(), 0);
    EXPECT_EQ(mBackend->loggingLevel(), 0);
    EXPECT_TRUE(mBackend->smtpAddressString().isEmpty());
    EXPECT_TRUE(mBackend->password().isEmpty());
    EXPECT_FALSE(mBackend->settingsChanged());

    LinkWireClient();
    ASSERT_TRUE(WaitUntil([&] { return mWire->CountReceived(B::kServerConfigMethod) == 1; }));

    cRecordingEventLogger log;
    cTraceCapture traces;
    QSignalSpy serverChanged(mBackend, &B::smtpAddressStringChanged);
    Edit("smtp.example.org", 587, 2, "operator", kPassword, "unit@example.org", QStringLiteral("Ünit Öne"), 1,
         "ops@example.org", QStringLiteral("Öps Désk"), 1);
    EXPECT_EQ(serverChanged.count(), 1);
    mBackend->setSmtpAddressString(QStringLiteral("smtp.example.org"));
    EXPECT_EQ(serverChanged.count(), 1) << "the same value announces nothing";
    EXPECT_TRUE(mBackend->settingsChanged());
    mBackend->applyUnitSettings();
    EXPECT_FALSE(mBackend->settingsChanged());

    ASSERT_TRUE(WaitUntil([&] { return mWire->CountReceived(B::kServerConfigMethod) == 2; }));
    const sUnpacked sent = Unpack(LastPayload(*mWire, B::kServerConfigMethod), true);
    ASSERT_TRUE(sent.ok);
    EXPECT_STREQ(sent.profile.GetSMTPServer(), "smtp.example.org");
    EXPECT_EQ(sent.profile.GetPort(), 587);
    EXPECT_EQ(sent.profile.GetConnectionType(), 2);
    EXPECT_EQ(sent.profile.GetAuthMethod(), 1);
    EXPECT_STREQ(sent.profile.GetLoginName(), "operator");
    EXPECT_EQ(QString::fromUtf8(sent.profile.GetSenderName()), QStringLiteral("Ünit Öne"));
    EXPECT_EQ(DecipherSmtpPassword(sent.profile.GetPasswordBlock()), kPassword);
    EXPECT_EQ(sent.level, 1);
    EXPECT_EQ(sent.address, QByteArray("ops@example.org"));
    EXPECT_EQ(QString::fromUtf8(sent.name), QStringLiteral("Öps Désk"));
    const cEmailConnectionProfile stored = StoredProfile();
    EXPECT_STREQ(stored.GetSMTPServer(), "smtp.example.org");
    EXPECT_EQ(DecipherSmtpPassword(stored.GetPasswordBlock()), kPassword);

    // The other editor's change comes to the page; had the unit sent this page's own change
    // back, it would have come first, on the same way.
    const auto wireBlock = EncipherSmtpPassword(kPassword);
    const cEmailConnectionProfile other("mail.example.net", 2525, "operator", wireBlock.data(), "unit@example.org",
                                        "Ünit Öne", 0, 1);
    WireSends(B::kServerConfigMethod, ConfigPayload(other, 3, "night@example.org", "Night Desk"));
    ASSERT_TRUE(
        WaitUntil([&] { return mBackend->smtpAddressString() == QLatin1String("mail.example.net") && mConfigs >= 1; }));
    EXPECT_EQ(mConfigs, 1) << "only the other editor's settings came to this page";
    EXPECT_EQ(mBackend->smtpPort(), 2525);
    EXPECT_EQ(mBackend->connectionType(), 0);
    EXPECT_EQ(mBackend->loggingLevel(), 3);
    EXPECT_EQ(mBackend->receiverName(), QStringLiteral("Night Desk"));
    EXPECT_EQ(mBackend->password(), kPassword);
    EXPECT_FALSE(mBackend->settingsChanged());

    const QString written = traces.Stop() + traces.DebugMessages().join('\n');
    EXPECT_FALSE(written.contains(kPassword));
    EXPECT_FALSE(log.Contains(kPassword));

    // A new run of the offline unit reads its non-volatile cells.
    Disconnect();
    ASSERT_NO_FATAL_FAILURE(RunAndConnect(GetParam().mRun));
    ASSERT_TRUE(WaitUntil([&] { return mBackend->smtpAddressString() == QLatin1String("mail.example.net"); }));
    EXPECT_EQ(mBackend->smtpPort(), 2525);
    EXPECT_EQ(mBackend->authType(), 1);
    EXPECT_EQ(mBackend->loginName(), QStringLiteral("operator"));
    EXPECT_EQ(mBackend->password(), kPassword);
    EXPECT_EQ(mBackend->senderEmail(), QStringLiteral("unit@example.org"));
    EXPECT_EQ(mBackend->senderName(), QStringLiteral("Ünit Öne"));
    EXPECT_EQ(mBackend->receiverEmail(), QStringLiteral("night@example.org"));
    EXPECT_EQ(mBackend->loggingLevel(), 3);
    EXPECT_FALSE(mBackend->settingsChanged());
    Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EmailBackendEachSize,
                         ::testing::Values(sRunCase{"VDXL", &cSystemManager::runOfflineOrvel},
                                           sRunCase{"VDXM", &cSystemManager::runOfflinePemble},
                                           sRunCase{"VDXT", &cSystemManager::runOfflineTavish}),
                         [](const ::testing::TestParamInfo<sRunCase>& info) { return std::string(info.param.mLabel); });

class EmailBackend : public EmailBackendFixture, public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(RunAndConnect(&cSystemManager::runOfflineTavish)); }
    void TearDown() override
    {
        if (mManager->OfflineUnitRoot())
            mManager->OfflineUnitRoot()->DestroyEmailNotificationManagerThread();
        Disconnect();
    }
};

// An emptied password goes as a block that deciphers to the empty password, replacing the one
// the unit kept; revert gives every field its applied value back.
TEST_F(EmailBackend, AnEmptyPasswordReplacesTheKeptOneAndRevertRestoresEveryField)
{
    mBackend->setPassword(kPassword);
    mBackend->applyUnitSettings();
    ASSERT_TRUE(WaitUntil([&] { return DecipherSmtpPassword(StoredProfile().GetPasswordBlock()) == kPassword; }));
    mBackend->setPassword(QString());
    mBackend->setSmtpAddressString(QStringLiteral("x"));
    mBackend->applyUnitSettings();
    ASSERT_TRUE(WaitUntil([&] { return QByteArray(StoredProfile().GetSMTPServer()) == "x"; }));
    EXPECT_EQ(DecipherSmtpPassword(StoredProfile().GetPasswordBlock()), QString());

    const B::sSettings applied = mBackend->AppliedSettings();
    Edit("changed", 70000, 2, "l", QStringLiteral("p"), "s", QStringLiteral("n"), 1, "r", QStringLiteral("rn"), 2);
    EXPECT_TRUE(mBackend->settingsChanged());
    mBackend->revertSettings();
    EXPECT_FALSE(mBackend->settingsChanged());
    EXPECT_TRUE(mBackend->AppliedSettings() == applied);
    EXPECT_EQ(mBackend->smtpAddressString(), QStringLiteral("x"));
    EXPECT_EQ(mBackend->smtpPort(), 465);
    EXPECT_TRUE(mBackend->password().isEmpty());
    EXPECT_TRUE(mBackend->receiverName().isEmpty());
}

// 4096 from the unit is outside input: a short or malformed one is reported and ignored, and the
// page keeps what it shows; a sound one behind them is taken.
TEST_F(EmailBackend, DamagedSettingsFromTheUnitAreReportedAndIgnored)
{
    mBackend->setSmtpAddressString(QStringLiteral("kept.example.org"));
    const auto block = EncipherSmtpPassword(QStringLiteral("pw"));
    const cEmailConnectionProfile profile("unit.example.org", 25, "login", block.data(), "a@b", "A B", 0, 0);
    const std::vector<UBYTE> sound = ConfigPayload(profile, 2, "c@d", "C D");
    std::vector<UBYTE> noNames = sound;
    noNames.resize(noNames.size() - 4); // "C D" and its NUL gone, "c@d" unterminated
    std::vector<UBYTE> noLevel(sound.begin(), sound.begin() + profile.GetConnectionProfileMessageSize());
    std::vector<UBYTE> unterminatedServer(300, 'x');
    struct sCase
    {
        const char* what;
        std::vector<UBYTE> payload;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0}},
        {"a server without its NUL", unterminatedServer},
        {"no level", noLevel},
        {"receiver's texts cut", noNames},
        {"a password block cut short", std::vector<UBYTE>(sound.begin(), sound.begin() + 200)},
    };
    std::unique_ptr<cUnitStandIn> peer;
    {
        cExpectErrorTraces damaged("(?s).*damaged e-mail settings.*", int(std::size(cases)));
        cExpectErrorTraces profile("(?s).*Damaged e-mail profile.*", 0);
        for (const sCase& c : cases)
            SendAsAnotherClient(peer, "Email Damage Peer", B::kName, B::kServerConfigMethod, c.payload);
        SendAsAnotherClient(peer, "Email Damage Peer", B::kName, B::kServerConfigMethod, sound);
        ASSERT_TRUE(WaitUntil(
            [&] { return mBackend->smtpAddressString() == QLatin1String("unit.example.org") && mConfigs >= 1; }));
        EXPECT_EQ(damaged.Seen(), int(std::size(cases)));
    }
    EXPECT_EQ(mConfigs, 1) << "only the sound one was handed over";
    EXPECT_EQ(mBackend->password(), QStringLiteral("pw"));
    EXPECT_EQ(mBackend->receiverName(), QStringLiteral("C D"));
    EXPECT_EQ(mBackend->loggingLevel(), 2);
    cPollLockGuard lock;
    peer.reset();
}

// With a sender on the unit and the loopback SMTP server: the status reads "Sending test
// email..." until the unit's outcome replaces it; the test uses the unapplied edits and leaves
// the applied settings and the unit's stored ones alone; a refused login shows the sender's text.
TEST_F(EmailBackend, ATestMailUsesTheEditsAndShowsTheUnitsOutcome)
{
    cSmtpServer server(QStringLiteral("plain"));
    ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
    cZRBox* root = mManager->OfflineUnitRoot();
    auto* thread = new cEmailNotificationSenderThread(root->EmailNotificationManager());
    thread->start();
    root->SetEmailNotificationManagerThread(thread);
    ASSERT_TRUE(WaitUntil([&] { return root->EmailNotificationManager()->HasSender(); }));

    cRecordingEventLogger log;
    QSignalSpy status(mBackend, &B::testEmailStatusChanged);
    Edit("127.0.0.1", server.Port(), 0, "unit", QStringLiteral("secret"), "unit@example.com", QStringLiteral("Unit"), 0,
         "ops@example.com", QStringLiteral("Ops"), 1);
    const B::sSettings applied = mBackend->AppliedSettings();
    mBackend->sendTestEmail();
    EXPECT_EQ(mBackend->testEmailStatus(), QStringLiteral("Sending test email..."));
    ASSERT_TRUE(WaitUntil([&] { return mBackend->testEmailStatus() == QLatin1String("Message sent"); }, 60000));
    EXPECT_EQ(status.count(), 2);
    ASSERT_TRUE(WaitUntil([&] { return server.MailCount() == 1; }, 30000));
    EXPECT_EQ(server.Mail(1).value(QStringLiteral("mailFrom")).toString(), QStringLiteral("unit@example.com"));
    EXPECT_TRUE(mBackend->settingsChanged());
    EXPECT_TRUE(mBackend->AppliedSettings() == applied);
    EXPECT_STREQ(StoredProfile().GetSMTPServer(), "") << "a test stores nothing";

    mBackend->setPassword(QStringLiteral("wrong"));
    mBackend->sendTestEmail();
    EXPECT_EQ(mBackend->testEmailStatus(), QStringLiteral("Sending test email..."));
    ASSERT_TRUE(
        WaitUntil([&] { return mBackend->testEmailStatus().startsWith(QLatin1String("Login Failed... ")); }, 60000))
        << qPrintable(mBackend->testEmailStatus());
    EXPECT_EQ(server.MailCount(), 1);
    EXPECT_FALSE(log.Contains(QStringLiteral("secret")));
    EXPECT_FALSE(log.Contains(QStringLiteral("wrong")));
}

// Mutated settings straight into the Syscall side: each is taken or refused, none reads outside
// its payload (AddressSanitizer) and the page holds only what a sound one carried.
class EmailBackendPayloads : public ::testing::Test, public cConnectionFixture
{
};

TEST_F(EmailBackendPayloads, MutatedSettingsAreTakenOrRefusedWithinTheirBytes)
{
    cStubConnectedUnit unit;
    B* backend = nullptr;
    // The backend's links find a stand-in for the unit's manager.
    std::unique_ptr<cUnitStandIn> manager;
    {
        cPollLockGuard lock;
        manager = std::make_unique<cUnitStandIn>(B::kUnitObject, 3);
        backend = new B(unit);
    }
    ASSERT_TRUE(WaitUntil([] {
        cPollLockGuard lock;
        return !gSystemBuilder->IsBusy();
    }));
    const auto block = EncipherSmtpPassword(QStringLiteral("pw"));
    const cEmailConnectionProfile profile("unit.example.org", 25, "login", block.data(), "a@b", "A B", 1, 1);
    const std::vector<UBYTE> sound = ConfigPayload(profile, 2, "c@d", "C D");
    QRandomGenerator random(20261214);
    int taken = 0;
    cExpectErrorTraces damaged("(?s).*damaged e-mail settings.*", 0);
    cExpectErrorTraces profileDamaged("(?s).*Damaged e-mail profile.*", 0);
    QObject::connect(backend, &B::ServerConfigChanged, [&taken] { ++taken; });
    for (int round = 0; round < 3000; ++round) {
        std::vector<UBYTE> payload = sound;
        switch (random.bounded(3)) {
        case 0: payload.resize(random.bounded(int(payload.size()) + 1)); break;
        case 1:
            for (int flips = random.bounded(1, 40); flips > 0; --flips)
                payload[random.bounded(int(payload.size()))] = UBYTE(random.bounded(256));
            break;
        default:
            payload.resize(random.bounded(int(payload.size()) + 1));
            for (UBYTE& byte : payload)
                if (random.bounded(8) == 0)
                    byte = random.bounded(2) ? 0 : UBYTE(random.bounded(256));
            break;
        }
        cVNNetMessage message;
        message.SetMethod(B::kServerConfigMethod);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        cPollLockGuard lock;
        backend->EntrypointMessage(message);
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(damaged.Seen(), 0);
    EXPECT_LT(taken, 3000);
    backend->UnregisterAndDeleteLater();
    DeliverDeletes();
    cPollLockGuard lock;
    manager.reset();
}

} // namespace
} // namespace EmailNotificationBackendTest
