// The input strips against stand-ins of the unit objects they link to, on a framework the test
// thread dispatches: names, links of trim, polarity and direct out, the mic-pre target that
// follows the source, stereo pairs, fader and mute, labels, and the crosspoint refresh.
#include "tests/SystemManager/Channels/InputStripSupport.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <map>

namespace InputChannelBackendTest {
namespace {

using namespace vntest;

constexpr int kInputs = cInputStripFixture::kInputs;
constexpr int kMicPres = cInputStripFixture::kMicPres;

std::vector<UBYTE> Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value & 0xFF)};
}

/// A zone-input crosspoint as the strip sees it.
class cFakeCrosspoint : public cInputCrosspoint
{
public:
    cFakeCrosspoint(int zone, bool assigned, bool zoneRight)
        : mZone(zone)
        , mAssigned(assigned)
        , mZoneRight(zoneRight)
    {
    }
    bool IsAssigned() const override { return mAssigned; }
    int ZoneNumber() const override { return mZone; }
    bool IsZoneStereoRHS() const override { return mZoneRight; }
    void ConfirmAdditionalDrivers() override { ++mConfirmed; }
    void SetAssigned(bool assigned) override
    {
        mAssigned = assigned;
        emit assignStatusChanged();
    }

    int mZone;
    bool mAssigned;
    bool mZoneRight;
    int mConfirmed = 0;
};

class InputChannelBackend : public ::testing::Test, public cInputStripFixture
{
protected:
    void SetUp() override { MakeStrips(); }
    void TearDown() override { Release(); }
};

// Channel 5 (0-based): its objects are named with "06", the insert hubs with "6", and its
// post-fader meter is fed by repeater parameter 4685.
TEST_F(InputChannelBackend, StripsNameTheirObjectsAfterTheirChannel)
{
    ASSERT_EQ(mManager->inputChannelBackends()->count(), kInputs);
    for (const char* name :
         {"SM Input MicPreHub 06", "SM Input SRCBypass 06", "SM Input Polarity 06", "SM Input Trim 06",
          "SM Input Delay Bypass 06", "SM Input Delay Value 06", "SM Input Meter PostPEQ 06",
          "SM Input Meter PostDigAtt 06", "SM Input Meter PostComp 06", "SM Input Meter PostDelay 06",
          "SM Input Meter PostFader 06", "SM Input StereoImage Width 06", "SM Input StereoImage Mode 06",
          "SM Insert Intermediate Input A 6", "SM Insert Intermediate Input B 6", "SM Input 06 Direct Out Level",
          "SM PEQ HUB IP 06"})
        EXPECT_TRUE(Registered(name)) << name;
    // The property's type is known to the meta-object system once registered (QML does it at start).
    qRegisterMetaType<cQtSignalSlotMeterDriver*>();
    EXPECT_EQ(Strip(5).meterDriver(), Strip(5).property("meterPostFaderDriver").value<cQtSignalSlotMeterDriver*>());
    // The five meters are linked to the repeater only while something shows them.
    const std::vector<cQtSignalSlotMeterDriver*> meters = {
        Strip(5).meterPostDigitalAttenDriver(), Strip(5).meterPostPEQDriver(), Strip(5).meterPostCompDriver(),
        Strip(5).meterPostDelayDriver(), Strip(5).meterDriver()};
    const UWORD bases[] = {4104, 4168, 4232, 4296, 4680};
    const auto subscribers = [&](size_t meter) {
        cPollLockGuard lock;
        return Unit("SM Meter Repeater").GetNumberOfInformListItems(UWORD(bases[meter] + 5));
    };
    Settle();
    for (size_t i = 0; i < meters.size(); ++i)
        EXPECT_EQ(subscribers(i), 0) << bases[i] << " while hidden";
    for (cQtSignalSlotMeterDriver* meter : meters)
        meter->AddViewer();
    Settle();
    for (size_t i = 0; i < meters.size(); ++i)
        EXPECT_EQ(subscribers(i), 1) << bases[i] << " while shown";
    for (cQtSignalSlotMeterDriver* meter : meters)
        meter->RemoveViewer();
    Settle();
    for (size_t i = 0; i < meters.size(); ++i)
        EXPECT_EQ(subscribers(i), 0) << bases[i] << " hidden again";
}

// Trim and polarity reach the channel's digital attenuator; a stereo-left strip's direct out
// reaches its own and its partner's direct output, a right strip has no link of its own.
TEST_F(InputChannelBackend, TrimPolarityAndDirectOutReachTheUnit)
{
    auto* trim = qobject_cast<cQtSignalSlotContinuousControllerDriver*>(Strip(2).trimDriver());
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(trim->GetMinimum(), 0x6800);
    EXPECT_EQ(trim->GetMaximum(), 0x9800);
    trim->SetNetworkValue(0x8400);
    qobject_cast<cQtSignalSlotSwitchDriver*>(Strip(2).polarityDriver())->setValue(true);
    Settle();
    EXPECT_EQ(Last("Digital Attenuator Input Channel 03", PARAMETER_BASE), Word(0x8400));
    EXPECT_EQ(Last("Digital Attenuator Input Channel 03", PARAMETER_BASE + 1), std::vector<UBYTE>{1});
    EXPECT_TRUE(Last("Digital Attenuator Input Channel 04", PARAMETER_BASE).empty());

    auto* direct = qobject_cast<cQtSignalSlotContinuousControllerDriver*>(Strip(0).directOutLevelDriver());
    direct->SetNetworkValue(0x7000);
    Settle();
    EXPECT_EQ(Last("Direct Output, Input Channel 01", PARAMETER_BASE + 1), Word(0x7000));
    EXPECT_EQ(Last("Direct Output, Input Channel 02", PARAMETER_BASE + 1), Word(0x7000));
    cPollLockGuard lock;
    EXPECT_EQ(Unit("Direct Output, Input Channel 02").GetNumberOfInformListItems(PARAMETER_BASE + 1), 0)
        << "the right strip links nothing to its own direct output";
    EXPECT_EQ(Unit("Direct Output, Input Channel 03").GetNumberOfInformListItems(PARAMETER_BASE + 1), 1);
}

// The mic pre follows the source: a local input below the unit's mic pres targets that analogue
// input; one beyond them, or a source without a preamplifier, leaves the hub without a target.
TEST_F(InputChannelBackend, TheMicPreFollowsTheSource)
{
    cInputChannelBackend& strip = Strip(4);
    QSignalSpy active(&strip, &cInputChannelBackend::micPreActiveChanged);
    strip.SetSource({AUDIO_SOURCE_LOCAL_INPUT, 6});
    Settle();
    EXPECT_TRUE(strip.micPreActive());
    EXPECT_FALSE(strip.isAES());
    EXPECT_EQ(strip.sourceString(), QStringLiteral("Local Input 7"));
    EXPECT_GE(active.count(), 1);
    EXPECT_TRUE(strip.MicPreHub()->HasTarget());
    strip.micPreGainDriver()->setNetworkValue(0x9000);
    strip.micPre48VDriver()->setValue(true);
    Settle();
    EXPECT_EQ(Last("Unit Analogue Input, Number 07", 4097), Word(0x9000));
    EXPECT_EQ(Last("Unit Analogue Input, Number 07", 4099), std::vector<UBYTE>{1});
    EXPECT_EQ(mManager->ChannelMapperManager()->GetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 4),
              (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 6}));

    struct sCase
    {
        sAudioSource mSource;
        const char* mReport;
    };
    const sCase untargeted[] = {
        {{AUDIO_SOURCE_LOCAL_INPUT, kMicPres}, "Invalid channel source requesting mic pre links 0"},
        {{AUDIO_SOURCE_PLAYBACK, 1}, nullptr},
        {{AUDIO_SOURCE_TETHER_INPUT, 3}, nullptr},
        {kNoAudioSource, nullptr},
    };
    for (const sCase& c : untargeted) {
        strip.SetSource({AUDIO_SOURCE_LOCAL_INPUT, 0});
        ASSERT_TRUE(strip.MicPreHub()->HasTarget());
        cTraceCapture trace;
        strip.SetSourceShared(c.mSource);
        const QString output = trace.Stop();
        EXPECT_FALSE(strip.MicPreHub()->HasTarget()) << c.mSource.mSourceType;
        EXPECT_EQ(output.contains(QLatin1String("mic pre links")), c.mReport != nullptr) << output.toStdString();
        if (c.mReport) {
            EXPECT_TRUE(output.contains(QLatin1String(c.mReport))) << output.toStdString();
        }
    }
}

// The mic pre's pad and phantom power show each change of their hub drivers once, from the unit
// or an edit, and nothing for a value the driver holds already; an adapter's own write shows as
// the driver's change and its own signal. Each adapter holds its driver's watcher place; once the
// strip lets its hubs go and they are deleted, the adapters read off and later go without
// touching the drivers (AddressSanitizer watches).
TEST_F(InputChannelBackend, MicPreSwitchesShowEachChangeOnce)
{
    struct cCounting : cParamHubBoolWatcher
    {
        void BoolParamChanged(const cParamHub&, int) override { }
    };
    cInputChannelBackend& strip = Strip(4);
    ASSERT_FALSE(strip.isStereoLHS());
    struct sCase
    {
        const char* what;
        cAdaptingBoolDriver* adapter;
        cParamHubBoolDriver* driver;
    };
    const sCase cases[] = {{"pad", strip.micPrePadDriver(), strip.MicPrePadHubDriver()},
                           {"phantom power", strip.micPre48VDriver(), strip.MicPre48VHubDriver()}};
    for (const sCase& c : cases) {
        ASSERT_TRUE(c.adapter && c.driver) << c.what;
        QSignalSpy changed(c.adapter, &cAdaptingBoolDriver::valueChanged);
        c.driver->setValueFromHub(true);
        EXPECT_EQ(changed.count(), 1) << c.what << ": the unit's value";
        EXPECT_TRUE(c.adapter->value()) << c.what;
        c.driver->setValueFromHub(true);
        EXPECT_EQ(changed.count(), 1) << c.what << ": held already";
        c.driver->setValue(false);
        EXPECT_EQ(changed.count(), 2) << c.what << ": an edit of the driver";
        EXPECT_FALSE(c.adapter->value()) << c.what;
        c.adapter->setValue(true);
        EXPECT_EQ(changed.count(), 4) << c.what << ": the adapter's write";
        EXPECT_TRUE(c.driver->value()) << c.what;
        cCounting probe;
        EXPECT_FALSE(c.driver->SetWatcher(&probe)) << c.what << ": the adapter holds the place";
    }

    QPointer<cParamHub> hub(strip.MicPreHub());
    strip.ReleaseNetObjects();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hub.isNull()) << "the hub and its drivers went before the adapters";
    for (const sCase& c : cases)
        EXPECT_FALSE(c.adapter->value()) << c.what << ": no driver any more";
}

// A stereo pair's mic pre moves together from the left strip; the right strip moves only its
// own. The right strip takes its name and its place from the left.
TEST_F(InputChannelBackend, AStereoPairMovesTogetherFromItsLeftStrip)
{
    cInputChannelBackend& left = Strip(0);
    cInputChannelBackend& right = Strip(1);
    ASSERT_TRUE(left.isStereoLHS());
    ASSERT_TRUE(right.isStereoRHS());
    left.SetSource({AUDIO_SOURCE_LOCAL_INPUT, 4});
    Settle();
    EXPECT_EQ(right.Source(), (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 5})) << "the partner's patch came back";
    EXPECT_EQ(left.sourceString(), QStringLiteral("Local Input 5/6"));

    left.micPrePadDriver()->setValue(true);
    left.micPreGainDriver()->setNetworkValue(0xA000);
    Settle();
    EXPECT_EQ(Last("Unit Analogue Input, Number 05", 4100), std::vector<UBYTE>{1});
    EXPECT_EQ(Last("Unit Analogue Input, Number 06", 4100), std::vector<UBYTE>{1});
    EXPECT_EQ(Last("Unit Analogue Input, Number 06", 4097), Word(0xA000));
    EXPECT_TRUE(right.micPrePadDriver()->value());

    right.micPrePadDriver()->setValue(false);
    Settle();
    EXPECT_EQ(Last("Unit Analogue Input, Number 06", 4100), std::vector<UBYTE>{0});
    EXPECT_EQ(Last("Unit Analogue Input, Number 05", 4100), std::vector<UBYTE>{1})
        << "a right strip moves only its own";

    left.setName(QStringLiteral("Microphone 1"));
    EXPECT_EQ(left.name(), QStringLiteral("Micropho"));
    EXPECT_EQ(left.numberedName(), QStringLiteral("1/2: Micropho"));
    EXPECT_EQ(right.numberedName(), left.numberedName());
    EXPECT_EQ(left.stereoRHSBackend(), &right);
    EXPECT_EQ(left.rhsMeterDriver(), right.meterDriver());
    EXPECT_EQ(right.stereoRHSBackend(), nullptr);
    EXPECT_EQ(Strip(2).stereoRHSBackend(), nullptr) << "a mono pair";
    EXPECT_EQ(Strip(3).StereoPartner(), &Strip(2)) << "partners whether stereo or not";
    EXPECT_EQ(Strip(3).numberedName(), QStringLiteral("4: "));

    // The unit makes pair 1 stereo: the strips follow.
    QSignalSpy leftChanged(&Strip(2), &cInputChannelBackend::isStereoLHSChanged);
    mManager->setInputsStereoConfig({true, true});
    Settle();
    EXPECT_EQ(leftChanged.count(), 1);
    EXPECT_TRUE(Strip(2).isStereoLHS());
    EXPECT_TRUE(Strip(3).isStereoRHS());
    EXPECT_EQ(Strip(3).numberedName(), QStringLiteral("3/4: "));
    const QList<QObject*> shown = mManager->inputChannelBackendsNoRHS();
    EXPECT_EQ(shown.size(), kInputs - 2);
    EXPECT_FALSE(shown.contains(&Strip(3)));

    // A right strip completes as soon as it is shown, and links nothing of its own.
    right.becameVisible(false);
    EXPECT_TRUE(right.channelConnectionCompleted());
    EXPECT_TRUE(right.LinksCreated());
}

// A stereo change can make a strip that has not linked yet a right half, which completes it at
// once: it still reports to the system manager, so the last strip to complete ends the connection.
TEST_F(InputChannelBackend, AStripMadeARightHalfBeforeItLinkedStillCompletesTheConnection)
{
    cSystemManagerTestPeer::SetConnectionState(*mManager, eConnectionState::Connecting);
    cInputChannelBackend& last = Strip(kInputs - 1);
    // Every strip but the last has linked: the right half of pair 0 as it is shown, the others as
    // their links report.
    Strip(1).becameVisible(false);
    for (int input = 0; input < kInputs - 1; ++input)
        if (!Strip(input).channelConnectionCompleted())
            Strip(input).initialLinksCompletedSlot();
    ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connecting);
    ASSERT_FALSE(last.LinksCreated());

    QSignalSpy completed(&last, &cInputChannelBackend::channelConnectionCompletedChanged);
    mManager->setInputsStereoConfig({true, false, false, true});
    Settle();
    ASSERT_TRUE(last.isStereoRHS());
    EXPECT_TRUE(last.channelConnectionCompleted());
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::Connected)
        << "the last strip's completion completes the connection";
    EXPECT_EQ(mManager->connectionCompletionPercent(), 100);
}

// Fader, mute, total gain and the group memberships are the shared mixer hub's drivers.
TEST_F(InputChannelBackend, FaderAndMuteAreTheMixerHubsDrivers)
{
    cParamHub& mixer = *mManager->MixerHub();
    auto* fader = qobject_cast<cParamHubCCDriver*>(Strip(6).faderDriver());
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader, mixer.GainDriverForParam(0x7006, 0x4400, 0x8A00, true)) << "one driver per parameter";
    EXPECT_EQ(fader->min(), 0x4400);
    EXPECT_EQ(fader->max(), 0x8A00);
    fader->setValueUWORD(0x4400);
    EXPECT_EQ(fader->valueUWORD(), 0) << "the bottom of the fader is off";
    EXPECT_EQ(Strip(6).muteSwitchDriver(), mixer.BoolDriverForParam(0x7086, false));
    EXPECT_EQ(mixer.TypeOfIndex(0x70C6 - PARAMETER_BASE), cParamHub::eCCDriver);
    EXPECT_EQ(Strip(6).GroupDriver(31), mixer.BoolDriverForParam(0x72E0 + 32 * 6 + 31, false));
    cParamHub& ducker = *mManager->PriorityDuckerHub();
    EXPECT_EQ(Strip(6).priorityThresholdDriver(), ducker.CCDriverForParam(4096 + 6, 0x5600, 0x9200, false, false));
    EXPECT_EQ(Strip(6).priorityDepthDriver(), ducker.CCDriverForParam(4160 + 6, 0x8000, 0xE400, false, false));
    EXPECT_EQ(Strip(6).priorityReleaseDriver(), ducker.CCDriverForParam(4224 + 6, 0x8100, 0xE400, false, false));
    ASSERT_NE(Strip(6).priorityThresholdDriver(), nullptr);
}

// A group membership the unit reports, or an edit, reaches the strip's summary signal once a
// change and nothing for a value the driver holds already; the strip holds its drivers' watcher
// place. A driver that goes before its strip is forgotten by it; when the graph goes, the hub's
// drivers go before the strips, which then go without touching them (AddressSanitizer watches).
TEST_F(InputChannelBackend, GroupMembershipReachesTheSummaryOnce)
{
    struct cCounting : cParamHubBoolWatcher
    {
        void BoolParamChanged(const cParamHub&, int) override { }
    };
    cParamHub& mixer = *mManager->MixerHub();
    const auto member = [&](int input, int group) {
        return mixer.BoolDriverForParam(UWORD(cInputChannelBackend::kGroupBase + 32 * input + group), false);
    };
    struct sCase
    {
        int input;
        int group;
    };
    const sCase cases[] = {{3, 0}, {3, 31}, {6, 12}};
    for (const sCase& c : cases) {
        cParamHubBoolDriver* driver = member(c.input, c.group);
        ASSERT_EQ(Strip(c.input).GroupDriver(c.group), driver) << c.input << " " << c.group;
        QSignalSpy summary(&Strip(c.input), &cInputChannelBackend::groupGainSummaryChanged);
        QSignalSpy neighbour(&Strip(c.input + 1), &cInputChannelBackend::groupGainSummaryChanged);
        driver->setValueFromHub(true);
        EXPECT_EQ(summary.count(), 1) << c.input << " " << c.group << ": the unit's value";
        driver->setValueFromHub(true);
        EXPECT_EQ(summary.count(), 1) << c.input << " " << c.group << ": held already";
        driver->setValue(false);
        EXPECT_EQ(summary.count(), 2) << c.input << " " << c.group << ": an edit";
        EXPECT_EQ(neighbour.count(), 0) << c.input << " " << c.group;
        cCounting probe;
        EXPECT_FALSE(driver->SetWatcher(&probe)) << c.input << " " << c.group << ": the strip holds the place";
    }

    QSignalSpy summary(&Strip(3), &cInputChannelBackend::groupGainSummaryChanged);
    mixer.ClearParam(UWORD(cInputChannelBackend::kGroupBase + 32 * 3 + 5));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Strip(3).GroupDriver(5), nullptr);
    member(3, 6)->setValueFromHub(true);
    EXPECT_EQ(summary.count(), 1) << "its other drivers still tell it";
    // TearDown's ClearModels takes the hub (and the drivers) away before the strips.
}

TEST(InputChannelBackendRules, SourceLabelsAndDigitalInputs)
{
    const struct
    {
        sAudioSource mSource;
        const char* mMono;
        const char* mStereo;
    } labels[] = {
        {{AUDIO_SOURCE_LOCAL_INPUT, 0}, "Local Input 1", "Local Input 1/2"},
        {kNoAudioSource, "Unassigned", "Unassigned"},
        {{AUDIO_SOURCE_PLAYBACK, 2}, "Playback 3", "Playback 3/4"},
        {{AUDIO_SOURCE_SIGNAL_GENERATOR, 7}, "Sig Gen 8", "Sig Gen 8"},
        {{AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 10}, "AEC 11", "AEC 11/12"},
        {{AUDIO_SOURCE_IO_PORT_INPUT, 4}, "I/O Port Input 5", "I/O Port Input 5/6"},
        {{AUDIO_SOURCE_TETHER_INPUT, 126}, "Tether Input 127", "Tether Input 127/128"},
        {{AUDIO_SOURCE_ZONE_OUTPUT, 1}, "", ""},
        {{AUDIO_SOURCE_MIXER_OUTPUT, 1}, "", ""},
    };
    for (const auto& c : labels) {
        EXPECT_EQ(cInputChannelBackend::SourceString(c.mSource, false), QString::fromLatin1(c.mMono));
        EXPECT_EQ(cInputChannelBackend::SourceString(c.mSource, true), QString::fromLatin1(c.mStereo));
    }

    // One digital input object serves a pair of channels.
    const struct
    {
        sAudioSource mSource;
        const char* mObject;
    } digital[] = {
        {{AUDIO_SOURCE_IO_PORT_INPUT, 5}, "Port B Digital Input, Number 03"},
        {{AUDIO_SOURCE_IO_PORT_INPUT, 0}, "Port B Digital Input, Number 01"},
        {{AUDIO_SOURCE_TETHER_INPUT, 127}, "Unit Tether Digital Input, Number 64"},
        {{AUDIO_SOURCE_LOCAL_INPUT, 3}, ""},
    };
    for (const auto& c : digital) {
        cTraceCapture trace;
        EXPECT_EQ(cInputChannelBackend::DigitalInputObjectName(c.mSource), QByteArray(c.mObject));
        EXPECT_EQ(trace.Stop().contains(QLatin1String("Invalid channel source requesting digital input links")),
                  *c.mObject == 0);
    }
}

// Any number of crosspoint changes within 20 ms rebuild the active list once: assigned
// crosspoints of zones in use that are not a stereo pair's right zone, in mix order.
TEST_F(InputChannelBackend, CrosspointChangesAreRefreshedOncePerBurst)
{
    ASSERT_EQ(mManager->numberOfZones(), 4);
    cFakeCrosspoint zone0(0, true, false), zone1(1, false, false), zone2(2, true, true), zone3(3, true, false),
        zone5(5, true, false);
    cInputChannelBackend& strip = Strip(3);
    QSignalSpy rebuilt(&strip, &cInputChannelBackend::activeCrosspointsChanged);
    strip.SetCrosspointBackends({&zone0, &zone1, &zone2, &zone3, &zone5});
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(strip.CrosspointTimer(), nullptr) << "made when a refresh is first due";
    EXPECT_EQ(strip.activeCrosspoints(), (QList<QObject*>{&zone0, &zone3}));
    EXPECT_EQ(strip.inputCrossBackends().size(), 5);

    for (int i = 0; i < 10; ++i)
        zone1.SetAssigned(i % 2 == 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilt.count(), 1) << "nothing before the timer";
    ASSERT_TRUE(strip.CrosspointTimer()->isActive());
    EXPECT_EQ(strip.CrosspointTimer()->interval(), 20);
    strip.activeCrosspointsChangedApply();
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_FALSE(strip.CrosspointTimer()->isActive());
    EXPECT_EQ(strip.activeCrosspoints(), (QList<QObject*>{&zone0, &zone3})) << "the last change unassigned zone 1";

    // The timer's own end.
    zone3.SetAssigned(false);
    EXPECT_TRUE(WaitUntil([&] { return rebuilt.count() == 3; }));
    EXPECT_EQ(strip.activeCrosspoints(), QList<QObject*>{&zone0});
    // The strip goes before the crosspoints do.
    mManager->ClearModels();
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

} // namespace InputChannelBackendTest
