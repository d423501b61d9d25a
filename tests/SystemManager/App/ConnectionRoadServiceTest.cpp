// The connection road on its own, with a host that records what it is asked, the unit's facts,
// the event-log view and the offline runner, against a unit of a few objects reached by address
// over the program's own stack: the state through a connection and its ends, the failures, and
// what the road asks of the system manager around it at each step.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "SystemManager/App/ConnectionRoad.h"
#include "SystemManager/App/EventLogView.h"
#include "SystemManager/App/OfflineRunner.h"
#include "SystemManager/App/UIUserProfileManager.h"
#include "SystemManager/App/UnitFacts.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace ConnectionRoadServiceTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// The system manager around the road, as a list of what it was asked, in order.
class cRecordingRoadHost : public cConnectionRoadHost
{
public:
    void ShowMainDialog(const QString& message, bool jumpToUnitTab) override
    {
        mCalls << QStringLiteral("dialog ") + message + (jumpToUnitTab ? "|page" : "|stay");
    }
    void SetIsBusy(bool busy) override { mCalls << (busy ? "busy" : "not busy"); }
    void CreateMixerConfigurationDiscovery() override { mCalls << "mixer made"; }
    void ReleaseMixerConfigurationDiscovery() override { mCalls << "mixer released"; }
    void CreateStripsAndBanks() override { mCalls << "graph built"; }
    void ClearModels() override { mCalls << "graph cleared"; }
    bool AllInputChannelsLinked() const override { return mLinked; }
    void WhenSystemBuilderIdle(std::function<void()> step) override
    {
        mCalls << "builder awaited";
        step();
    }
    void ClearMonitoringPoint() override { mCalls << "monitor cleared"; }
    void RememberConnectedUnit(const QString& name) override { mCalls << QStringLiteral("remember '%1'").arg(name); }
    void StartMetering() override { mCalls << "metering"; }

    /// What was asked since the last look.
    QStringList Take()
    {
        const QStringList calls = mCalls;
        mCalls.clear();
        return calls;
    }

    bool mLinked = false;

private:
    QStringList mCalls;
};

// Public: the table rows below act on it.
class ConnectionRoadService : public ::testing::Test
{
public:
    ~ConnectionRoadService() override
    {
        mRoad.reset();
        cConnectionFixture::DeliverDeletes();
        cPollLockGuard lock;
        mProfiles.reset();
        mIdentification.reset();
    }

    /// A unit of a few objects: its identification (a 16-input unit named "Fake Unit") and its
    /// user table, the administrator without a password.
    void MakeUnit(eHardwareFailure failure = HW_FAILURE_NONE)
    {
        cPollLockGuard lock;
        mIdentification.reset();
        mIdentification.reset(
            new cZRIdentification(&mSwitches, failure, nVDXUnitType::VDX_T_TAVISH, "VDX-T-Unit", "Fake Unit"));
        if (!mProfiles)
            mProfiles.reset(new cUserProfileManager(true));
    }

    void Connect(const QString& password = QString())
    {
        mRoad->SetAddressCheckTarget(mStack.ServerPort(), 2000);
        mRoad->Connect(QString::fromLatin1(cLoopbackStack::kHost), QStringLiteral("Admin"), password);
    }

    bool WaitForCall(const QString& call, QStringList& seen)
    {
        return WaitUntil(
            [&] {
                seen += mHost.Take();
                return seen.contains(call) || mRoad->ConnectionState() == eConnectionState::NotConnected;
            },
            30000);
    }

    UWORD UnitConnection() const
    {
        cPollLockGuard lock;
        return mRoad->DiscoveryObject()->GetUnitConnectionId();
    }

    /// Nothing of an attempt is left once the road is back at its start.
    void ExpectNothingLeft(const char* label)
    {
        EXPECT_EQ(mRoad->ConnectionState(), eConnectionState::NotConnected) << label;
        EXPECT_EQ(mRoad->DiscoveryObject(), nullptr) << label;
        EXPECT_EQ(mFacts.Enquiry(), nullptr) << label;
        EXPECT_EQ(mRoad->UserProfileManager(), nullptr) << label;
        EXPECT_EQ(mEventLog.UnitClient(), nullptr) << label;
        EXPECT_EQ(mRoad->connectedUnitName(), QString()) << label;
        EXPECT_TRUE(mRoad->IsIdle()) << label;
    }

    std::unique_ptr<cEventLoggerController> mLogger{cEventLoggerController::InitEventLogger(new cBaseEventLogger())};
    cLoopbackStack mStack;
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    cRecordingRoadHost mHost;
    cUnitFacts mFacts;
    cEventLogView mEventLog;
    cOfflineRunner mOffline;
    std::unique_ptr<cConnectionRoad> mRoad = std::make_unique<cConnectionRoad>(mHost, mFacts, mEventLog, mOffline);
    cLinuxGPIO mSwitches;
    tNetObjectPtr<cZRIdentification> mIdentification;
    tNetObjectPtr<cUserProfileManager> mProfiles;
};

// Through a whole connection the state moves not connected, connecting, connected and back, and
// the host is asked in the road's order: busy, the mixer configuration once the enquiry accepts
// the unit, the graph once the login succeeds, the recent units, the end of busy and metering
// once every strip has linked; then, however the connection ends, a dialog, the graph and the
// mixer configuration taken down and busy cleared.
TEST_F(ConnectionRoadService, TheStateFollowsAConnectionAndItsEnd)
{
    struct sEnd
    {
        const char* mLabel;
        std::function<void(ConnectionRoadService&)> mEnd;
        QStringList mCalls;
        int mUnitTypeAfter; // only a closed link forgets the unit's type
    };
    // The link closed by the user goes first: lost communications are played here on a link that
    // stays open (the unit keeps the old connection's subscriptions), so no connection may follow.
    const sEnd ends[] = {
        {"the link closed by the user",
         [](ConnectionRoadService& test) {
             test.mRoad->Disconnect();
             EXPECT_EQ(test.mRoad->ConnectionState(), eConnectionState::Connected) << "until the table reports it";
             ASSERT_TRUE(WaitUntil([&] { return test.mRoad->ConnectionState() == eConnectionState::NotConnected; }));
         },
         {"monitor cleared", "builder awaited", "dialog Disconnected from Fake Unit|page", "graph cleared",
          "mixer released", "not busy"},
         cUnitFacts::kNoUnitType},
        {"communications lost",
         [](ConnectionRoadService& test) { test.mRoad->HostLostComms(test.UnitConnection()); },
         {"dialog Lost connection to Fake Unit|page", "graph cleared", "mixer released", "not busy"},
         int(nVDXUnitType::VDX_T_TAVISH)},
    };
    MakeUnit();
    for (const sEnd& end : ends) {
        QSignalSpy status(mRoad.get(), &cConnectionRoad::connectionStatusChanged);
        EXPECT_EQ(mRoad->ConnectionState(), eConnectionState::NotConnected) << end.mLabel;
        Connect();
        EXPECT_EQ(mRoad->ConnectionState(), eConnectionState::Connecting) << end.mLabel;
        EXPECT_EQ(mRoad->DiscoveryObject(), nullptr) << "the address is checked first";
        EXPECT_EQ(mHost.Take(), QStringList{"busy"}) << end.mLabel;

        QStringList seen;
        ASSERT_TRUE(WaitForCall(QStringLiteral("graph built"), seen)) << end.mLabel << seen.join(',').toStdString();
        EXPECT_EQ(seen, (QStringList{"mixer made", "graph built"})) << end.mLabel;
        EXPECT_EQ(mRoad->ConnectionState(), eConnectionState::Connecting) << end.mLabel;
        EXPECT_EQ(mRoad->connectedUnitName(), QStringLiteral("Fake Unit")) << "the unit's own name";
        EXPECT_EQ(mRoad->connectedUnitNameOrAddress(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(mFacts.NumberOfInputs(), 16);
        EXPECT_EQ(mFacts.ConnectedUnitPath("Mixer"), "127.0.0.1/Mixer");
        ASSERT_NE(mRoad->UserProfileManager(), nullptr);
        EXPECT_EQ(mRoad->UserProfileManager()->currentUserProfile()->userName(), QStringLiteral("Admin"));

        // A strip reports while others still link: progress, but no connection yet.
        mRoad->InputChannelLinkCompleted(7, 16);
        EXPECT_EQ(mRoad->connectionCompletionPercent(), 68 + 32 * 7 / 16);
        EXPECT_EQ(mRoad->ConnectionState(), eConnectionState::Connecting);
        EXPECT_TRUE(mHost.Take().isEmpty());
        mHost.mLinked = true;
        mRoad->InputChannelLinkCompleted(15, 16);
        EXPECT_EQ(mRoad->ConnectionState(), eConnectionState::Connected) << end.mLabel;
        EXPECT_EQ(mRoad->connectionCompletionPercent(), 100);
        // Reached by address: not a unit the user chose by name.
        EXPECT_EQ(mHost.Take(), (QStringList{"remember ''", "not busy", "metering"})) << end.mLabel;

        end.mEnd(*this);
        EXPECT_EQ(mHost.Take(), end.mCalls) << end.mLabel;
        ExpectNothingLeft(end.mLabel);
        EXPECT_EQ(mFacts.UnitType(), end.mUnitTypeAfter) << end.mLabel;
        EXPECT_GE(status.count(), 3) << end.mLabel;
        mHost.mLinked = false;
        cConnectionFixture::DeliverDeletes();
    }
}

// Each failure ends in its dialog with the unit page, takes down what the attempt made and leaves
// the road ready for the next one; the graph is never built.
TEST_F(ConnectionRoadService, FailuresEndInTheirDialogAndLeaveNothingBehind)
{
    struct sFailure
    {
        const char* mLabel;
        std::function<void(ConnectionRoadService&)> mUnit;
        QString mPassword;
        int mEnquiryAttempts; // below 1: the enquiry's own number
        const char* mDialog;
        bool mEnquiryAccepted;
    };
    // The login goes first: a failed attempt leaves its link to the unit open, and a login over
    // that link has been seen to wait for the unit's profiles in vain, now and then.
    const sFailure failures[] = {
        {"a wrong password", [](ConnectionRoadService& test) { test.MakeUnit(); }, QStringLiteral("secret"), 0,
         "Unable to connect to 127.0.0.1 (invalid Admin password)", true},
        {"a hardware failure", [](ConnectionRoadService& test) { test.MakeUnit(eHardwareFailure(3)); }, QString(), 0,
         "Error connecting to 127.0.0.1...\nHardware failure: Failed to program Tether FPGA", false},
        {"no unit answers", [](ConnectionRoadService&) {}, QString(), 1, "Unable to connect to 127.0.0.1 (Timed out)",
         false},
    };
    // The failing unit's own log is awaited, as in the program: a client dropped while its link
    // is still queued would leave the builder seeking it for good, and the next attempt waiting.
    for (const sFailure& failure : failures) {
        failure.mUnit(*this);
        mRoad->SetDiscoveryRetryLimit(failure.mEnquiryAttempts);
        Connect(failure.mPassword);
        QStringList seen;
        ASSERT_TRUE(WaitForCall(QStringLiteral("not busy"), seen)) << failure.mLabel;
        seen += mHost.Take();
        QStringList expected{"busy"};
        if (failure.mEnquiryAccepted)
            expected << "mixer made";
        expected << QStringLiteral("dialog ") + failure.mDialog + "|page"
                 << "mixer released"
                 << "not busy";
        EXPECT_EQ(seen, expected) << failure.mLabel;
        ExpectNothingLeft(failure.mLabel);
        cConnectionFixture::DeliverDeletes();
        cPollLockGuard lock;
        mIdentification.reset();
    }
}

// While a connection is under way the road takes no second one, and an offline unit is refused
// with a dialog naming the unit; changing the user needs the unit's profiles.
TEST_F(ConnectionRoadService, WhatIsAskedWhileAConnectionIsUnderWay)
{
    MakeUnit();
    mRoad->ChangeUser(QStringLiteral("Admin"), QString());
    EXPECT_TRUE(mHost.Take().isEmpty()) << "no profiles, no login";

    Connect();
    ASSERT_EQ(mHost.Take(), QStringList{"busy"});
    mRoad->Connect(QStringLiteral("Elsewhere"), QStringLiteral("Other"), QString());
    EXPECT_EQ(mRoad->connectedUnitNameOrAddress(), QStringLiteral("127.0.0.1"));
    mRoad->RunOffline(nVDXUnitType::VDX_T_TAVISH);
    EXPECT_EQ(mHost.Take(),
              QStringList{"dialog Unable to run offline unit of type VDX-T\nDisconnect from 127.0.0.1 first.|stay"});
    EXPECT_FALSE(mOffline.IsRunning());

    QStringList seen;
    ASSERT_TRUE(WaitForCall(QStringLiteral("graph built"), seen));
    QSignalSpy permissions(mRoad.get(), &cConnectionRoad::currentUserPermissionsChanged);
    mRoad->ChangeUser(QStringLiteral("Admin"), QStringLiteral("wrong"));
    EXPECT_EQ(mHost.Take(), QStringList{"dialog Invalid user/password|stay"});
    EXPECT_EQ(permissions.count(), 0);
    mRoad->ChangeUser(QStringLiteral("Admin"), QString());
    EXPECT_EQ(permissions.count(), 1);
    EXPECT_EQ(mRoad->PasswordHash(), cConnectionRoad::EncryptPassword(QString()));

    mRoad->CleanupAfterConnectionFailed();
    ExpectNothingLeft("cleaned up");
}

} // namespace

} // namespace ConnectionRoadServiceTest
