// The system manager's facts about the connected unit and the changes it sends: validators,
// the name and network settings sent through the unit's enquiry to a real "Box Identification",
// the clock rule, object paths, monitor points, power supplies and the channel look-ups.
#include "SystemManager/App/SystemManager.h"

#include "Common/Discovery/DiscoveryObjectBase.h"
#include "SystemManager/App/UnitDateTimeInterface.h"
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Metering/MonitoringPointInterface.h"
#include "UnitFirmware/Core/System/LinuxGPIO.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"

#include "tests/SystemManager/Core/MixerConfigurationSupport.h"

#include <QtCore/QDateTime>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vntest::cFrameworkScope;
using vntest::cSendRecorder;
using vntest::cTraceCapture;

// ---------------------------------------------------------------------------------------------
// Validators

struct sTextCase
{
    const char* mText;
    bool mValid;
};

TEST(UnitValidators, AddressesMatchWholeWithTheLastNumberBelow255)
{
    const sTextCase cases[] = {
        {"192.168.1.1", true},
        {"255.255.255.0", true},
        {"0.0.0.0", true},
        {"192.168.1.254", true},
        {"10.0.0.0", true},
        {"192.168.1.255", false},
        {"192.168.1.1 ", false},
        {" 192.168.1.1", false},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"", false},
        {"a.b.c.d", false},
        {"192.168.1.1;reb", false},
        {"1000.1.1.1", false},
        {"\n10.0.0.2", false},
        {"0x1.2.3.4", false},
        {"+1.2.3.4", false},
        {"192.168.100.2001", false},
        {"1.2.3.-4", false},
        {"10..0.2", false},
        // The unit's start-up script hands these texts to tools that read a leading zero as
        // octal ("010" as 8): the unit refuses them, so the dialog does too.
        {"10.0.0.01", false},
        {"010.0.0.2", false},
        {"10.00.0.2", false},
    };
    // All rows run through one expectation, so the text is streamed out to tell which row failed.
    for (const sTextCase& c : cases)
        EXPECT_EQ(cSystemManager::isIPAddressValid(QString::fromLatin1(c.mText)), c.mValid) << c.mText;
}

// The boundary rows are exact: "Sixteen chars ok" has 16 characters and passes, "Seventeen
// chars!!" has 17 and fails. Blanks inside a name are allowed, both kinds of slash are not.
TEST(UnitValidators, NamesHaveOneTo16CharactersAndNoSlashes)
{
    const sTextCase cases[] = {
        {"", false},       {"A", true},        {"Sixteen chars ok", true}, {"Seventeen chars!!", false},
        {"Hall/1", false}, {"Hall\\1", false}, {"Main Hall", true},
    };
    // Both validators get the same table, so a change to the rule for units that is not made for
    // IP controllers, or the reverse, fails here.
    for (const sTextCase& c : cases) {
        EXPECT_EQ(cSystemManager::isUnitNameValid(QString::fromLatin1(c.mText)), c.mValid) << c.mText;
        EXPECT_EQ(cSystemManager::isIPControllerNameValid(QString::fromLatin1(c.mText)), c.mValid) << c.mText;
    }
    // Sixteen copies of U+263A would take 48 bytes in UTF-8, so the limit counts characters, not
    // bytes. The validator also accepts characters outside Latin-1; what becomes of them is
    // settled when the name is sent.
    EXPECT_TRUE(cSystemManager::isUnitNameValid(QString(16, QChar(0x263A))));
}

// ---------------------------------------------------------------------------------------------
// The facts on their own

// As the enquiry reports them: the echo-canceller module (type 1) brings 12 expander returns and
// 12 echo-canceller channels, no other module does, and every count is announced each time; the
// DIP-switch warning names the switches that are on, announced even when unchanged. A unit that
// goes leaves its counts and forgets only its type.
TEST(UnitFactsService, CapacitiesAndSwitchesAsTheEnquiryReportsThem)
{
    struct sCase
    {
        int mModule;
        int mEchoCancellerChannels;
        QStringList mSwitchesOn;
        const char* mWarning;
    };
    // The last two rows are the same on purpose: a setter that announced only changes would pass
    // the first four and fall one signal behind on the fifth.
    const sCase cases[] = {
        {63, 0, {}, ""},
        {1, 12, {"3"}, "DIP Switch 3 Set"},
        {0, 0, {"2", "5"}, "DIP Switches 2, 5 Set"},
        {1, 12, {"1", "2", "6"}, "DIP Switches 1, 2, 6 Set"},
        {1, 12, {"1", "2", "6"}, "DIP Switches 1, 2, 6 Set"},
    };
    cUnitFacts facts;
    QSignalSpy inputs(&facts, &cUnitFacts::unitNumberOfInputsChanged);
    QSignalSpy echoCanceller(&facts, &cUnitFacts::hasAECChanged);
    QSignalSpy warnings(&facts, &cUnitFacts::dIPSwitchWarningChanged);
    // This is the number of signals each spy must have seen so far. It grows by one per row, so a
    // missing signal and a doubled one both show up in the row where they happen.
    int reports = 0;
    for (const sCase& c : cases) {
        cUnitFacts::sCapacities capacities;
        capacities.mUnitType = nVDXUnitType::VDX_M_PEMBLE;
        capacities.mExpansionModuleType = c.mModule;
        capacities.mInputs = 32;
        capacities.mMixes = 32;
        facts.SetCapacities(capacities);
        // The text is built from the list: nothing on gives an empty text, one switch gives the
        // singular "DIP Switch 3 Set", and two or more give the plural with the numbers joined by
        // a comma and a blank.
        facts.SetDIPSwitchesOn(c.mSwitchesOn);
        ++reports;
        EXPECT_EQ(facts.NumberOfAECChannels(), c.mEchoCancellerChannels) << c.mModule;
        EXPECT_EQ(facts.NumberOfExpanderReturns(), c.mEchoCancellerChannels) << c.mModule;
        EXPECT_EQ(facts.HasAEC(), c.mEchoCancellerChannels > 0);
        EXPECT_EQ(facts.DIPSwitchWarning(), QString::fromLatin1(c.mWarning));
        // The number of inputs is 32 in every row, yet its signal is expected each time. Listeners
        // can therefore count on one announcement per report, whether or not the value moved.
        EXPECT_EQ(inputs.count(), reports);
        EXPECT_EQ(echoCanceller.count(), reports);
        EXPECT_EQ(warnings.count(), reports);
    }
    // The text equals the one already held after the last row, so the count must stay at five.
    // SetDIPSwitchesOn with an unchanged list did announce; the two setters differ in this.
    facts.SetDIPSwitchWarning(QStringLiteral("DIP Switches 1, 2, 6 Set"));
    EXPECT_EQ(warnings.count(), reports) << "the page's own write announces only a change";
    facts.ForgetUnitType();
    EXPECT_EQ(facts.UnitType(), cUnitFacts::kNoUnitType);
    // The 32 comes from the last report. Code that wants to know whether a unit is there has to
    // ask for the type, because the counts stay as they were.
    EXPECT_EQ(facts.NumberOfInputs(), 32);
}

// ---------------------------------------------------------------------------------------------
// Name and network settings through the enquiry of a unit in this process

class UnitSettings : public ::testing::Test, public vntest::cMixerConfigurationFixture
{
protected:
    // The identity is made before the enquiry because the enquiry finds it by the name "Box
    // Identification" and needs it there to answer. The manager gets the enquiry last, once the
    // answer is complete, so each test starts with the unit's facts already known.
    void SetUp() override
    {
        mSwitches.SetSwitch(0, true);
        // The identity is given the address of mSwitches, which is declared before it and so is
        // destroyed after it.
        mIdentity = MakeNetObject<cZRIdentification>(&mSwitches, HW_FAILURE_NONE, nVDXUnitType::VDX_T_TAVISH,
                                                     "VDX-T-Unit", "Lobby");
        MakeUnit(16, 16);
        mEnquiry = MakeNetObject<cDiscoveryObjectBase>("SM Discovery", "", "Box Identification", 0, UBYTE(12));
        // The answer arrives in the course of the framework's own turns, so the state is polled
        // between them. The limit of 200 turns makes a missing answer end in the assertion below
        // instead of a hang.
        for (int tick = 0; tick < 200 && mEnquiry->GetState() != cDiscoveryObjectBase::eComplete; ++tick)
            Settle();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a half-finished enquiry. TearDown still runs.
        ASSERT_EQ(mEnquiry->GetState(), cDiscoveryObjectBase::eComplete);
        mManager->SetDiscoveryObject(mEnquiry.get());
    }
    void TearDown() override
    {
        // The manager was given a plain pointer to the enquiry, so it has to let go before the
        // enquiry is destroyed on the next line. The identity goes last, after the objects that
        // talk to it.
        mManager->SetDiscoveryObject(nullptr);
        mEnquiry.reset();
        Release();
        mIdentity.reset();
    }

    // The peer puts the manager straight into the connected state, without the steps of a real
    // connection.
    void Connect() { cSystemManagerTestPeer::SetConnected(*mManager, QStringLiteral("Lobby")); }
    // The recorder is not emptied during a test, so the numbers compared with this are totals
    // since the start of the test, not since the last call.
    int Sent(UWORD method) const { return int(mRecorder.WithMethod(method).size()); }

    cLinuxGPIO mSwitches;
    tNetObjectPtr<cZRIdentification> mIdentity;
    tNetObjectPtr<cDiscoveryObjectBase> mEnquiry;
    cSendRecorder mRecorder;
};

// SetUp has already handed over a completed enquiry, so the empty answers before Connect come from
// the missing connection and not from missing data.
TEST_F(UnitSettings, IdentityIsShownOnlyWhileConnected)
{
    // In Qt a null QString equals an empty one, so these comparisons ask for an empty text and do
    // not tell the two apart.
    EXPECT_EQ(mManager->connectedUnitIPAddress(), QString());
    EXPECT_FALSE(mManager->connectedUnitHasPlayback());
    EXPECT_EQ(mManager->connectedUnitFirmwareVersion(), QString());
    Connect();
    EXPECT_EQ(mManager->connectedUnitIPAddress(), QStringLiteral("192.168.1.90"));
    EXPECT_EQ(mManager->connectedUnitSubnet(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(mManager->connectedUnitGateway(), QStringLiteral("192.168.1.254"));
    EXPECT_EQ(mManager->connectedUnitDNS1(), QString());
    EXPECT_FALSE(mManager->connectedUnitDHCPEnabled());
    EXPECT_EQ(mManager->connectedUnitFirmwareVersion(), QStringLiteral("V1.41 - Rev. 78129"));
    EXPECT_EQ(mManager->connectedUnitM4Version(), QStringLiteral("Unknown"));
    EXPECT_TRUE(mManager->connectedUnitHasPlayback());
    EXPECT_EQ(mManager->version(), QStringLiteral("V1.41 - Rev. 78129"));
}

// The rows run against one unit and build on each other. A refused row must leave the name of the
// row before it: "Lobby" stays through the first five, then come "Foyer", the Latin-1 name and
// "Ab".
TEST_F(UnitSettings, UnitNameIsSentInLatin1OnlyWhenValidAndNew)
{
    struct sNameCase
    {
        QString mName;
        bool mConnected;
        const char* mExpected; // what the unit then holds
    };
    // The text is cut at the first character outside Latin-1, not filtered: U+263A followed by "x"
    // leaves nothing and is not sent, and "Ab", U+263A, "cd" leaves "Ab", not "Abcd". That last
    // literal is split in two because "c" and "d" are hex digits, which the compiler would
    // otherwise read as part of the escape before them.
    const sNameCase cases[] = {
        {QStringLiteral("Stage"), false, "Lobby"},            // not connected
        {QStringLiteral("Lobby"), true, "Lobby"},             // unchanged
        {QStringLiteral("Back/Stage"), true, "Lobby"},        // refused by the validator
        {QStringLiteral("Seventeen chars!!"), true, "Lobby"}, // too long
        {QString(QChar(0x263A)) + "x", true, "Lobby"},        // nothing left in Latin-1
        {QStringLiteral("Foyer"), true, "Foyer"},
        {QString::fromUtf8("S\xC3\xA4le"), true, "S\xE4le"}, // Latin-1 on the wire
        {QString::fromUtf8("Ab\xE2\x98\xBA"
                           "cd"),
         true, "Ab"}, // ends at the first other character
    };
    for (const sNameCase& c : cases) {
        cSystemManagerTestPeer::SetConnected(*mManager, QStringLiteral("Lobby"));
        if (!c.mConnected) {
            // The old manager is destroyed first. A plain assignment would build the new one while
            // the old one still existed.
            mManager.reset(); // a manager never connected
            mManager = std::make_unique<cSystemManager>();
            // The new manager gets the same completed enquiry, so the missing connection is the
            // one thing left that can hold the name back.
            mManager->SetDiscoveryObject(mEnquiry.get());
        }
        cTraceCapture quiet;
        mManager->changeUnitName(c.mName);
        Settle();
        quiet.Stop();
        // The name is read from the unit's own object as bytes, which is what shows the encoding:
        // the a with two dots must arrive as the single byte E4, not as its two UTF-8 bytes.
        EXPECT_STREQ(mIdentity->GetUnitName(), c.mExpected) << c.mName.toStdString();
    }
}

TEST_F(UnitSettings, NetworkSettingsAreSentWhenTheyDifferAndAreAddresses)
{
    // The three texts below are the settings the unit starts with, so the first call differs from
    // the unit in nothing and each later call differs in a known way.
    Connect();
    const QString ip = QStringLiteral("192.168.1.90");
    const QString mask = QStringLiteral("255.255.255.0");
    const QString gateway = QStringLiteral("192.168.1.254");

    // The present settings: nothing sent.
    mManager->changeNetworkConfig(false, ip, mask, gateway, QString(), QString());
    Settle();
    EXPECT_EQ(Sent(cDiscoveryObjectBase::M_SET_NETWORK_SETTINGS), 0);

    // Only the DHCP flag: all six values go.
    mManager->changeNetworkConfig(true, ip, mask, gateway, QString(), QString());
    Settle();
    // An assertion, not an expectation: the checks below read the unit after this message and mean
    // nothing if it was not sent.
    ASSERT_EQ(Sent(cDiscoveryObjectBase::M_SET_NETWORK_SETTINGS), 1);
    EXPECT_TRUE(mIdentity->NetworkSettings().mDHCP);
    EXPECT_STREQ(mIdentity->NetworkSettings().mIPAddress, "192.168.1.90");
    // The manager is asked as well as the unit: its answer must follow the change without a new
    // enquiry being started here.
    EXPECT_TRUE(mManager->connectedUnitDHCPEnabled());

    // Back to fixed addresses (a unit with DHCP on keeps its addresses).
    mManager->changeNetworkConfig(false, QStringLiteral("192.168.100.101"), mask, gateway, QStringLiteral("8.8.8.8"),
                                  QString());
    Settle();
    // The total is two: one message for the DHCP flag and one for this call, although the call
    // changes the flag, the address and the first DNS server together.
    ASSERT_EQ(Sent(cDiscoveryObjectBase::M_SET_NETWORK_SETTINGS), 2);
    EXPECT_STREQ(mIdentity->NetworkSettings().mIPAddress, "192.168.100.101");
    EXPECT_STREQ(mIdentity->NetworkSettings().mDNS1, "8.8.8.8");
    EXPECT_EQ(mManager->connectedUnitDNS1(), QStringLiteral("8.8.8.8"));
}

// The unit writes these into its start-up script: anything but an address is refused here, in
// any of the five fields, and judged as typed: a 15-character cut would make "192.168.100.2001"
// the address 192.168.100.200, which the user never typed.
TEST_F(UnitSettings, NetworkSettingsThatAreNotAddressesAreNotSent)
{
    Connect();
    // Each field has a good value to fall back on, so that one bad text at a time decides. The
    // second DNS server is empty: isIPAddressValid refuses an empty text, yet the last call of
    // this test is sent with it, so an empty server has to be let through apart from the
    // validator.
    const QString valid[5] = {QStringLiteral("192.168.100.101"), QStringLiteral("255.255.255.0"),
                              QStringLiteral("192.168.100.254"), QStringLiteral("8.8.8.8"), QString()};
    const QString refused[] = {
        QStringLiteral("192.168.100.2001"), QStringLiteral("10.0.0.0002"),   QStringLiteral("1.2.3.4;reboot"),
        QStringLiteral("$(halt)"),          QStringLiteral("192.168.1.255"), QStringLiteral("10.0.0.1\nx"),
        QStringLiteral("\n10.0.0.2"),       QStringLiteral(" 10.0.0.2"),     QStringLiteral("10.0.0.2 "),
        QStringLiteral("0x1.2.3.4"),        QStringLiteral("+10.0.0.2"),     QStringLiteral("10.2"),
        QStringLiteral("255.255.255.0000")};
    // Thirteen texts in five fields make 65 calls. The other four fields are good each time, so a
    // field that is not checked shows up under its own number.
    for (int field = 0; field < 5; ++field) {
        for (const QString& text : refused) {
            QString texts[5] = {valid[0], valid[1], valid[2], valid[3], valid[4]};
            texts[field] = text;
            cTraceCapture trace;
            mManager->changeNetworkConfig(false, texts[0], texts[1], texts[2], texts[3], texts[4]);
            Settle();
            // The trace text proves the reason. Without it, a call dropped for some other cause,
            // such as settings judged unchanged, would pass as a refusal.
            EXPECT_TRUE(trace.Stop().contains("is not an address")) << field << " " << text.toStdString();
            EXPECT_EQ(Sent(cDiscoveryObjectBase::M_SET_NETWORK_SETTINGS), 0) << field << " " << text.toStdString();
        }
    }
    // Neither the unit nor the manager's own copy may have moved: a refused text must not be shown
    // as if it had been accepted.
    EXPECT_STREQ(mIdentity->NetworkSettings().mIPAddress, "192.168.1.90");
    EXPECT_EQ(mManager->connectedUnitIPAddress(), QStringLiteral("192.168.1.90"));

    // The same fields, all addresses, are sent.
    mManager->changeNetworkConfig(false, valid[0], valid[1], valid[2], valid[3], valid[4]);
    Settle();
    // The total of one also shows that the zeros above came from the refusals and not from a
    // sending path that does not work in this test.
    EXPECT_EQ(Sent(cDiscoveryObjectBase::M_SET_NETWORK_SETTINGS), 1);
    EXPECT_STREQ(mIdentity->NetworkSettings().mIPAddress, "192.168.100.101");
}

TEST_F(UnitSettings, RestartAndSettingsNeedTheEnquiry)
{
    Connect();
    mManager->requestUnitRestart();
    Settle();
    EXPECT_EQ(Sent(cDiscoveryObjectBase::M_REBOOT), 1);

    // The manager stays connected but loses the object its messages go through. The three calls
    // below must then do nothing; "Foyer" and the DHCP flag both differ from what the unit holds,
    // so they are not dropped as unchanged.
    mManager->SetDiscoveryObject(nullptr);
    cTraceCapture quiet;
    mManager->requestUnitRestart();
    mManager->changeUnitName(QStringLiteral("Foyer"));
    mManager->changeNetworkConfig(true, QString(), QString(), QString(), QString(), QString());
    Settle();
    quiet.Stop();
    // Still the one restart from before the enquiry was taken away.
    EXPECT_EQ(Sent(cDiscoveryObjectBase::M_REBOOT), 1);
    EXPECT_EQ(Sent(cDiscoveryObjectBase::M_SET_UNIT_NAME), 0);
    EXPECT_EQ(Sent(cDiscoveryObjectBase::M_SET_NETWORK_SETTINGS), 0);
}

// ---------------------------------------------------------------------------------------------
// Clock

class cFakeUnitClock : public cUnitDateTimeInterface
{
public:
    // The test sets this time freely, so the difference from the local time is exact and does not
    // depend on how fast the test runs.
    QDateTime UnitDateTime() const override { return mUnitTime; }
    void setUnitDateTime(int year, int month, int day, int hour, int minute, int second) override
    {
        // Each call is kept as six numbers in the order of the parameters, year first. The test
        // builds a date and time from them again by position.
        mSet.push_back({year, month, day, hour, minute, second});
    }
    QDateTime mUnitTime;
    std::vector<std::vector<int>> mSet;
};

// The limit itself is allowed in both directions: 120 seconds off is quiet, 121 seconds asks for a
// sync.
TEST(UnitClock, MoreThan120SecondsOffAsksForASync)
{
    vntest::cMixerConfigurationFixture framework;
    framework.mManager = std::make_unique<cSystemManager>();
    cSystemManager& manager = *framework.mManager;
    cFakeUnitClock clock;
    // The 900 milliseconds test the rounding. At an offset of 121 the unit is 120.1 seconds ahead
    // of this time, which cut to whole seconds would be 120 and quiet, so the local fraction has
    // to be dropped before the two are compared. On this date clocks in Central Europe jump from
    // 02:00 to 03:00, where comparing clock faces instead of elapsed time would be an hour out.
    const QDateTime local(QDate(2026, 3, 29), QTime(1, 59, 30, 900));
    const QDateTime localWhole(QDate(2026, 3, 29), QTime(1, 59, 30));
    struct sClockCase
    {
        int mOffset;
        bool mSync;
    };
    const sClockCase cases[] = {{0, false},   {120, false}, {-120, false}, {121, true},
                                {-121, true}, {3600, true}, {-86400, true}};
    manager.SetDateTimeManager(&clock);
    for (const sClockCase& c : cases) {
        clock.mUnitTime = localWhole.addSecs(c.mOffset);
        // A new spy for each row starts at zero, so the expected count is one or none and not a
        // running total.
        QSignalSpy sync(&manager, &cSystemManager::unitTimeSyncNeededSignal);
        cTraceCapture trace;
        manager.CheckUnitTimeAutoSyncAt(local);
        const QString printed = trace.Stop();
        EXPECT_EQ(sync.count(), c.mSync ? 1 : 0) << c.mOffset;
        // The trace goes with the signal: a row that asks for a sync must print something, a row
        // within the limit must print nothing.
        EXPECT_EQ(printed.isEmpty(), !c.mSync) << printed.toStdString();
    }

    // Without a manager the local time stands in: never off.
    manager.SetDateTimeManager(nullptr);
    QSignalSpy sync(&manager, &cSystemManager::unitTimeSyncNeededSignal);
    manager.CheckUnitTimeAutoSync();
    EXPECT_EQ(sync.count(), 0);

    // Syncing sets the unit to the local time of now.
    manager.SetDateTimeManager(&clock);
    // Taken before the call, so that the time sent can be compared with a moment known to the
    // test.
    const QDateTime before = QDateTime::currentDateTime();
    manager.syncUnitToLocalTime();
    ASSERT_EQ(clock.mSet.size(), 1u);
    const std::vector<int>& set = clock.mSet[0];
    const QDateTime sent(QDate(set[0], set[1], set[2]), QTime(set[3], set[4], set[5]));
    // The time sent has whole seconds while this one has milliseconds, and the second may turn
    // over between the two, so the difference can have either sign. Two seconds leave room for
    // both.
    EXPECT_LE(std::abs(sent.secsTo(before)), 2);
}

// ---------------------------------------------------------------------------------------------
// Paths, look-ups, groups, power supplies

TEST(UnitPaths, ConnectedUnitPathFitsTheCallersBufferOrIsRefused)
{
    vntest::cMixerConfigurationFixture framework;
    framework.mManager = std::make_unique<cSystemManager>();
    cSystemManager& manager = *framework.mManager;
    struct sPathCase
    {
        const char* mUnit;
        size_t mSize;
        bool mFits;
        const char* mPath;
    };
    // "Mixer Configuration" has 19 characters and "Hall/" adds five, so with the terminating zero
    // the full path needs 25 bytes: 25 fits and 24 is refused. Without a unit name there is no
    // slash and 20 bytes are needed, so 19 is refused.
    const sPathCase cases[] = {
        {"", 128, true, "Mixer Configuration"},
        {"Hall", 128, true, "Hall/Mixer Configuration"},
        {"Hall", 25, true, "Hall/Mixer Configuration"},
        {"Hall", 24, false, ""},
        {"", 19, false, ""},
    };
    for (const sPathCase& c : cases) {
        cSystemManagerTestPeer::SetUnitPathName(manager, c.mUnit);
        // Eight marker bytes follow the part the manager is told about. They must still be 'x'
        // afterwards, in the refused rows too.
        std::vector<char> buffer(c.mSize + 8, 'x');
        cTraceCapture quiet;
        EXPECT_EQ(manager.SetConnectedUnitPath(buffer.data(), c.mSize, "Mixer Configuration"), c.mFits) << c.mSize;
        quiet.Stop();
        // For a refused row the expected text is empty, not cut short: the caller gets a
        // terminated string either way and cannot mistake half a path for a whole one.
        EXPECT_STREQ(buffer.data(), c.mPath) << c.mSize;
        for (size_t i = c.mSize; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 'x') << "written past the buffer at " << i;
    }
}

TEST(UnitLookUps, ChannelBackendsAnswerNullUntilBuiltAndOutOfRange)
{
    vntest::cMixerConfigurationFixture framework;
    framework.MakeUnit(16, 16);
    cSystemManager& manager = *framework.mManager;
    // The unit has 16 inputs and 16 mixes, but its strips have not been built here, so even 0 and
    // 15 answer null. The other numbers lie on both sides of 16 and 32 and far outside.
    for (int index : {-1, 0, 15, 16, 31, 32, 1000}) {
        EXPECT_EQ(manager.inputChannelBackend(index), nullptr);
        EXPECT_EQ(manager.zoneChannelBackend(index), nullptr);
        EXPECT_EQ(manager.zoneInputCrossBackend(index, 0), nullptr);
        EXPECT_EQ(manager.zoneZoneCrossBackend(0, index), nullptr);
        EXPECT_EQ(manager.groupBackend(index), nullptr);
    }

    QSignalSpy group(&manager, &cSystemManager::selectedGroupChanged);
    manager.groupSelected(3);
    // The second call selects what is already selected and must stay silent, hence one signal for
    // two calls.
    manager.groupSelected(3);
    EXPECT_EQ(manager.selectedGroup(), 3);
    EXPECT_EQ(group.count(), 1);
}

TEST(UnitChannels, BurstsOfNameOrStereoChangesGiveOneSignal)
{
    vntest::cMixerConfigurationFixture framework;
    framework.mManager = std::make_unique<cSystemManager>();
    cSystemManager& manager = *framework.mManager;
    QSignalSpy changed(&manager, &cSystemManager::anyChannelChangedNameOrStereoStatus);
    for (int i = 0; i < 5; ++i)
        manager.anyChannelChangedNameOrStereoStatusSlot();
    // The slot does not pass the signal on itself. It arrives later from the event loop, which has
    // not run yet at this point.
    EXPECT_EQ(changed.count(), 0) << "not before the burst has had its time";
    ASSERT_TRUE(changed.wait(2000));
    // One more turn of the event loop gives a second signal, if one were already waiting, the
    // chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    manager.anyChannelChangedNameOrStereoStatusSlot();
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(changed.count(), 2) << "a later change gives its own signal";
}

TEST(UnitPowerSupplies, FollowTheStatusHub)
{
    vntest::cMixerConfigurationFixture framework;
    framework.mManager = std::make_unique<cSystemManager>();
    cSystemManager& manager = *framework.mManager;
    EXPECT_FALSE(manager.psu1Good());
    EXPECT_FALSE(manager.psu2Good());

    // The poll lock is held just while the hub is made. The guard ends with the lambda, so the
    // manager is handed the hub with the lock released.
    auto* hub = [] {
        cPollLockGuard lock;
        return new cParamHub("SM PSUStatus Hub", nullptr, 2, false, false);
    }();
    manager.SetPSUStatusHub(hub);
    QSignalSpy first(&manager, &cSystemManager::psu1GoodChanged);
    QSignalSpy second(&manager, &cSystemManager::psu2GoodChanged);
    // Parameter 1 belongs to the second supply and parameter 0 to the first. They are set one at a
    // time, the second first, so that swapped supplies cannot pass.
    hub->BoolDriverForParam(PARAMETER_BASE + 1, false)->setValueFromHub(true);
    EXPECT_FALSE(manager.psu1Good());
    EXPECT_TRUE(manager.psu2Good());
    EXPECT_EQ(second.count(), 1);
    hub->BoolDriverForParam(PARAMETER_BASE, false)->setValueFromHub(true);
    EXPECT_TRUE(manager.psu1Good());
    EXPECT_EQ(first.count(), 1);

    // The hub goes with the unit's objects: the values go back to false.
    hub->UnregisterAndDeleteLater();
    // Deferred deletions are carried out by an event loop, and none is running here, so they are
    // sent by hand. After this the hub is gone and the manager must have stopped reading from it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(manager.psu1Good());
    EXPECT_FALSE(manager.psu2Good());
}

// ---------------------------------------------------------------------------------------------
// Monitor point

class cRecordingMonitor : public cMonitoringPointInterface
{
public:
    void SetMonitoringPoint(int point, int channelType, int firstChannel, int lastChannel) override
    {
        // Kept in the order of the parameters: point, channel type, first and last channel. A mono
        // channel has the same number twice.
        mPoints.push_back({point, channelType, firstChannel, lastChannel});
    }
    void ClearMonitoringPoint() override { ++mClears; }
    // A fixed text, so that the manager's answer shows whether it really came from this object.
    QString MonitorPointInfo() const override { return QStringLiteral("Input 1"); }
    std::vector<std::vector<int>> mPoints;
    int mClears = 0;
};

TEST(UnitMonitorPoint, NamesExistingChannelsAndIgnoresOthers)
{
    vntest::cMixerConfigurationFixture framework;
    framework.MakeUnit(16, 16);
    cSystemManager& manager = *framework.mManager;
    // The list has one entry per pair of inputs, so this links inputs 0 and 1 and leaves input 3
    // mono.
    manager.setInputsStereoConfig({true});
    // Four zones take mixes 0 to 3, with zones 2 and 3 as a stereo pair. The second list gives
    // each zone's crossover ways, which follow from mix 4: zone 0 has two ways (4 and 5), zone 1
    // has none, zones 2 and 3 have one each (6 and 7).
    manager.setZonesConfig(4, {false, true, false, false, false, false, false, false},
                           {2, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    framework.Settle();

    // Without a monitoring point nothing happens, and nothing breaks.
    manager.monitorInputPoint(0, 1);
    manager.monitorXOverPoint(0, 0, 1);
    EXPECT_EQ(manager.monitorPointInfo(), QString());

    cRecordingMonitor monitor;
    manager.SetMonitoringPoint(&monitor);
    EXPECT_EQ(manager.monitorPointInfo(), QStringLiteral("Input 1"));
    cTraceCapture quiet;
    manager.monitorInputPoint(0, 2); // left of a pair: both inputs
    manager.monitorInputPoint(3, 1); // mono
    manager.monitorZonePoint(2, 3);  // left of a pair
    manager.monitorXOverPoint(0, 1, 1);
    manager.monitorXOverPoint(2, 0, 1); // stereo left: its right zone's same way too
    // Channels that name nothing are ignored.
    manager.monitorInputPoint(16, 1);
    manager.monitorInputPoint(-1, 1);
    manager.monitorZonePoint(16, 1);
    // Zone 1 has no crossover ways, and in the next line zone 0 has ways 0 and 1 but no way 2. A
    // number below the unit's 16 mixes is not enough; the way has to exist in the present layout.
    manager.monitorXOverPoint(1, 0, 1);
    manager.monitorXOverPoint(0, 2, 1);
    manager.monitorXOverPoint(40, 0, 1);
    quiet.Stop();
    // Each entry is point, channel type (0 for inputs, 1 for mixes), first and last mix or input.
    // Way 1 of zone 0 is mix 5, and way 0 of the pair of zones 2 and 3 is mixes 6 to 7. The six
    // ignored calls must have left no entry.
    const std::vector<std::vector<int>> expected = {
        {2, 0, 0, 1}, {1, 0, 3, 3}, {3, 1, 2, 3}, {1, 1, 5, 5}, {1, 1, 6, 7}};
    EXPECT_EQ(monitor.mPoints, expected);

    // Point 0 takes the monitoring away instead of setting it, whatever the channel.
    manager.monitorZonePoint(0, 0);
    EXPECT_EQ(monitor.mClears, 1);
    // A new zone layout may move the mixes under the point: it is cleared.
    manager.setZonesConfig(6, {false, true, false, false, false, false, false, false},
                           {2, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    framework.Settle();
    // At least one more clear is asked for, not exactly one, because the new layout may clear the
    // point more than once.
    EXPECT_GE(monitor.mClears, 2);
    // The monitor is a local made after the framework and so is destroyed before the manager,
    // which must not keep its address.
    manager.SetMonitoringPoint(nullptr);
}

} // namespace
