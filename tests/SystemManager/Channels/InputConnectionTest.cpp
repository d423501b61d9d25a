// Running a unit of each size offline up to "Connection successful", which the input strips
// bring once every one has linked, then disconnecting and connecting again; and the strips'
// controls reaching the offline unit's objects over the program's own threads.
#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ParamHubTestSupport.h"

#include "AES-Standards/Convert.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Processing/Dynamics/LimiterBackend.h"
#include "SystemManager/Processing/EQ/GEQFormBackend.h"
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Scenes/SafesFilterGrid.h"
#include "SystemManager/Scenes/SafesFilterScreens.h"
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "UnitFirmware/Core/Audio/Inputs/AnalogueInput.h"
#include "UnitFirmware/Core/Audio/Inputs/DigitalAttenuator.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "UnitFirmware/Core/Features/MultiPriorityDucker.h"

#include <QtCore/QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace InputConnectionTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

constexpr int kConnectionTimeLimitMs = 180000;
// Generous: the sanitizer builds on a loaded machine are slow.
constexpr int kWaitMs = 30000;

class OfflineInputs : public ::testing::TestWithParam<sUnitSize>, public cConnectionFixture
{
protected:
    ~OfflineInputs() override
    {
        cPollLockGuard lock;
        mProbes.clear();
        mClient.reset();
    }

    /// Runs the unit offline until the connection succeeds or fails; what the traces said.
    QString RunOffline(const sUnitSize& size)
    {
        mManager->AdoptOfflineUnit(BuildUnit(size));
        cRecordingEventLogger log;
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        WaitUntil([&] { return mManager->ConnectionState() != eConnectionState::Connecting; }, kConnectionTimeLimitMs);
        // Reports made while the road ran: events (the diagnostics) and errors alike.
        QString reports;
        for (const cRecordingEventLogger::sReport& report : log.Reports())
            reports += report.text + QLatin1Char('\n');
        return reports;
    }
    /// The offline unit's trim of an input (0-based), in 1/256 dB.
    static SWORD Trim(int input)
    {
        cPollLockGuard lock;
        const std::string name = QString::asprintf("Digital Attenuator Input Channel %02d", input + 1).toStdString();
        const auto* attenuator = dynamic_cast<const cDigitalAttenuator*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle(name.c_str())));
        return attenuator ? attenuator->GetTrim() : SWORD(-1);
    }
    /// The threshold the offline unit's ducker keeps for input (0-based).
    static SWORD DuckerThreshold(int input)
    {
        cPollLockGuard lock;
        const auto* ducker = dynamic_cast<const cMultiPriorityDucker*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cMultiPriorityDucker::kName)));
        return ducker ? ducker->Settings(UBYTE(input)).mThreshold : SWORD(0);
    }
    /// Whether the offline unit's analogue input (0-based) has its pad on.
    bool PadOn(int input)
    {
        cPollLockGuard lock;
        return mManager->OfflineUnitRoot()->MicPreDriver()->GetAnalogueInput(UWORD(input))->Pad();
    }

    /// A stand-in subscribed to one parameter of a unit object: it records what the unit object
    /// passes on, as any other client of the unit would see it.
    cUnitStandIn& Probe(const std::string& object, UWORD method)
    {
        const std::string name = "Probe " + std::to_string(mProbes.size());
        {
            cPollLockGuard lock;
            mProbes.push_back(std::make_unique<cUnitStandIn>(name.c_str(), UWORD(method - PARAMETER_BASE + 1)));
        }
        sParameterLinkingCommand command;
        command.SourceParam = method;
        command.DestParam = method;
        command.SetSourcePath(object.c_str());
        command.SetDestinationPath(name.c_str());
        gSystemBuilder->AddLinkCommandToList(command, false);
        return *mProbes.back();
    }
    static std::vector<UBYTE> LastOf(const cUnitStandIn& probe, UWORD method)
    {
        std::vector<UBYTE> last;
        for (const cUnitStandIn::sReceived& seen : probe.Received())
            if (seen.mMethod == method && !seen.mPayload.empty())
                last = seen.mPayload;
        return last;
    }
    static bool Settled() { return !gSystemBuilder->IsBusy(); }
    /// The recall-scope screens built from the connected unit take its counts, names and stereo
    /// pairs from the editor's backends: inputs 3-4 made a pair show one row, and applying gives
    /// input 4 the flags of input 3.
    void CheckRecallScopeScreens(const sUnitSize& size)
    {
        QList<bool> pairs = mManager->inputsStereoConfig();
        ASSERT_EQ(pairs.size(), size.mInputs / 2);
        pairs[1] = true;
        mManager->setInputsStereoConfig(pairs);
        ASSERT_TRUE(WaitUntil([&] { return mManager->InputChannelBackend(3)->isStereoRHS(); }, kWaitMs));
        int inputRHS = 0;
        for (int n = 0; n < size.mInputs; ++n)
            inputRHS += mManager->InputChannelBackend(n)->isStereoRHS() ? 1 : 0;
        QObject parent;
        cSafesFilterScreens screens(*mManager, &parent);
        cUnitSceneSafesOrRecallFilter block;
        block.mInputFilters[2].mTrim = false;
        QList<cSafesFilterBackend*> grids = screens.CreateAll(block);
        QStringList titles;
        for (const cSafesFilterBackend* grid : grids)
            titles << grid->label();
        EXPECT_EQ(titles.contains(QStringLiteral("Tether Preamps")), size.mType == nVDXUnitType::VDX_L_ORVEL);
        const bool frontPanel = size.mType != nVDXUnitType::VDX_L_ORVEL;
        EXPECT_EQ(titles.contains(QStringLiteral("Front Panel Controls")), frontPanel);
        ASSERT_EQ(titles.first(), QStringLiteral("Input Processing"));
        QStringList rows;
        int leaves = 0;
        for (QObject* node : grids[0]->yAxisNodes()->objects()) {
            rows << static_cast<cCheckBoxGridAxisNode*>(node)->label();
            leaves += static_cast<cCheckBoxGridAxisNode*>(node)->isLeaf() ? 1 : 0;
        }
        EXPECT_EQ(leaves, size.mInputs - inputRHS);
        EXPECT_EQ(rows.at(2), QStringLiteral("1: ") + mManager->InputChannelBackend(0)->name());
        EXPECT_TRUE(rows.contains(QStringLiteral("3: ") + mManager->InputChannelBackend(2)->name()));
        EXPECT_FALSE(rows.contains(QStringLiteral("4: ") + mManager->InputChannelBackend(3)->name()));
        int preamps = 0;
        for (QObject* node : grids[5]->yAxisNodes()->objects())
            preamps += static_cast<cCheckBoxGridAxisNode*>(node)->isLeaf() ? 1 : 0;
        EXPECT_EQ(preamps, std::min(size.mMicPres, 12));
        cCombinedSafesFiltersBackend combined(&parent, grids);
        cUnitSceneSafesOrRecallFilter applied;
        ASSERT_TRUE(screens.ApplyAllFilters(applied, &combined));
        EXPECT_FALSE(applied.mInputFilters[2].mTrim);
        EXPECT_FALSE(applied.mInputFilters[3].mTrim) << "the right half takes its partner's flags";
        EXPECT_TRUE(applied.mInputFilters[4].mTrim);
        pairs[1] = false;
        mManager->setInputsStereoConfig(pairs);
        EXPECT_TRUE(WaitUntil([&] { return !mManager->InputChannelBackend(3)->isStereoRHS(); }, kWaitMs));
    }
    /// Another client of the unit sets a parameter of one of its objects, as a second editor on the
    /// network would: the object applies it and passes it on to everyone else.
    void AsAnotherClient(const char* object, UWORD method, const std::vector<UBYTE>& payload)
    {
        SendAsAnotherClient(mClient, "Another Client", object, method, payload);
    }
    /// How many subscribers a unit object's parameter has.
    static int Subscribers(const char* object, UWORD method)
    {
        cPollLockGuard lock;
        cNetObject* found = gRegistryRouter->GetObject(gRegistryRouter->GetHandle(object));
        return found ? found->GetNumberOfInformListItems(method) : -1;
    }

    std::vector<std::unique_ptr<cUnitStandIn>> mProbes;
    std::unique_ptr<cUnitStandIn> mClient;
};

// Every size: "Connection successful" once every strip has linked, with no link to an object the
// unit lacks; disconnecting takes every strip and the patch tables away, and a second run starts
// clean. ThreadSanitizer watches the Syscall and tick threads meanwhile.
TEST_P(OfflineInputs, RunOfflineReachesConnectionSuccessfulAndAgain)
{
    const sUnitSize& size = GetParam();
    const std::vector<std::string> before = EditorObjectNames();
    for (int run = 0; run < 2; ++run) {
        QSignalSpy percent(mManager.get(), &cSystemManager::connectionCompletionPercentChanged);
        const QString output = RunOffline(size);
        ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connected) << run << output.right(3000).toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("Connection successful"))) << run;
        EXPECT_FALSE(output.contains(QLatin1String("Can't find"))) << run << output.right(3000).toStdString();
        EXPECT_EQ(mManager->connectionCompletionPercent(), 100);
        EXPECT_FALSE(mManager->isBusy());
        ASSERT_EQ(mManager->inputChannelBackends()->count(), size.mInputs);
        for (int input = 0; input < size.mInputs; ++input) {
            EXPECT_TRUE(mManager->InputChannelBackend(input)->channelConnectionCompleted()) << input;
            EXPECT_TRUE(mManager->InputChannelBackend(input)->LinksCreated()) << input;
        }
        EXPECT_GE(percent.count(), 2);
        ASSERT_NE(mManager->ChannelMapperManager(), nullptr);
        // A strip's priority threshold reaches the unit's ducker (-30 dB on the wire, kept 18 dB
        // lower).
        cParamHubCCDriver* threshold = mManager->InputChannelBackend(1)->priorityThresholdDriver();
        ASSERT_NE(threshold, nullptr);
        threshold->setValueUWORD(GainToUWORD(SWORD(-7680 - 256 * run)));
        EXPECT_TRUE(WaitUntil([&] { return DuckerThreshold(1) == -12288 - 256 * run; }, kWaitMs))
            << run << " " << DuckerThreshold(1);
        if (run == 1)
            CheckRecallScopeScreens(size);

        DisconnectFromUnit(*mManager);
        EXPECT_EQ(mManager->ConnectionState(), eConnectionState::NotConnected);
        EXPECT_EQ(mManager->inputChannelBackends()->count(), 0);
        EXPECT_EQ(mManager->ChannelMapperManager(), nullptr);
        DeliverDeletes();
        EXPECT_EQ(EditorObjectNames(), before) << "nothing of run " << run << " stays registered";
    }
}

INSTANTIATE_TEST_SUITE_P(EachSize, OfflineInputs, ::testing::Values(kUnit64, kUnit32, kUnit16));

class OfflineStrips : public OfflineInputs
{
};

// The strips against the offline unit's own objects: trim, fader and the mic pre reach them and
// the unit's other clients, what another client sets reaches the strip, the mic pre follows a new
// source, a stereo pair moves together and shares one name.
TEST_F(OfflineStrips, ControlsReachTheUnitsObjects)
{
    RunOffline(kUnit16);
    ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    cInputChannelBackend& strip = *mManager->InputChannelBackend(2);
    auto* trim = qobject_cast<cQtSignalSlotContinuousControllerDriver*>(strip.trimDriver());

    cUnitStandIn& mixer = Probe("Mixer", UWORD(0x7000 + 2));
    cUnitStandIn& attenuator = Probe("Digital Attenuator Input Channel 03", PARAMETER_BASE);
    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    // The strip shows the unit's trim, not the bottom of its range where the driver starts.
    EXPECT_TRUE(WaitUntil([&] { return trim->answered(); }, kWaitMs));
    EXPECT_EQ(trim->GetNetworkValue(), 0x8000);

    // Edited right after the unit's answer (the controller's first tick may come after it, under
    // load), the trim must still leave: the driver shows it, so the unit must hold it.
    trim->SetNetworkValue(0x8800);
    qobject_cast<cParamHubCCDriver*>(strip.faderDriver())->setValueUWORD(0x7A00);
    EXPECT_TRUE(WaitUntil([&] { return Trim(2) == 0x0800; }, kWaitMs)) << "the trim reaches the unit: " << Trim(2);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return LastOf(attenuator, PARAMETER_BASE) == std::vector<UBYTE>{0x88, 0x00};
        },
        kWaitMs))
        << "and the attenuator's other clients";
    EXPECT_TRUE(WaitUntil(
        [&] {
            return LastOf(mixer, 0x7002) == std::vector<UBYTE>{0x7A, 0x00};
        },
        kWaitMs))
        << "the fader reaches the unit's mixer and its other clients";

    // What another client sets reaches the strip and the unit's other clients.
    AsAnotherClient("Digital Attenuator Input Channel 03", PARAMETER_BASE, {0x78, 0x00});
    EXPECT_TRUE(WaitUntil([&] { return trim->GetNetworkValue() == 0x7800; }, kWaitMs));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return LastOf(attenuator, PARAMETER_BASE) == std::vector<UBYTE>{0x78, 0x00};
        },
        kWaitMs));
    EXPECT_EQ(Trim(2), -0x0800);

    // Input 3's mic pre is the unit's third preamplifier; patched to local input 6 it is the sixth.
    ASSERT_EQ(strip.Source(), (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 2}));
    EXPECT_EQ(strip.sourceString(), QStringLiteral("Local Input 3"));
    ASSERT_FALSE(PadOn(2));
    strip.micPrePadDriver()->setValue(true);
    EXPECT_TRUE(WaitUntil([&] { return PadOn(2); }, kWaitMs));
    const int sixthBefore = Subscribers("Unit Analogue Input, Number 06", 4100);
    const int thirdBefore = Subscribers("Unit Analogue Input, Number 03", 4100);
    strip.SetSource({AUDIO_SOURCE_LOCAL_INPUT, 5});
    EXPECT_EQ(strip.sourceString(), QStringLiteral("Local Input 6"));
    EXPECT_TRUE(strip.micPreActive());
    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    EXPECT_EQ(Subscribers("Unit Analogue Input, Number 06", 4100), sixthBefore + 1);
    EXPECT_EQ(Subscribers("Unit Analogue Input, Number 03", 4100), thirdBefore - 1);
    EXPECT_EQ(mManager->ChannelMapperManager()->GetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 2),
              (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 5}));

    // A source this size of unit has no port for (it has no Tether port): the unit keeps no source,
    // and the strip that asked for it shows what the unit keeps.
    strip.SetSource({AUDIO_SOURCE_TETHER_INPUT, 3});
    EXPECT_TRUE(WaitUntil([&] { return strip.Source() == kNoAudioSource; }, kWaitMs))
        << strip.sourceString().toStdString();
    EXPECT_EQ(strip.sourceString(), QStringLiteral("Unassigned"));
    EXPECT_EQ(mManager->ChannelMapperManager()->GetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 2),
              kNoAudioSource);

    // Pair 0 becomes stereo on the unit: the strips follow, the right one named after the left.
    mManager->setInputsStereoConfig({true});
    ASSERT_TRUE(WaitUntil([&] { return mManager->InputChannelBackend(1)->isStereoRHS(); }, kWaitMs));
    cInputChannelBackend& left = *mManager->InputChannelBackend(0);
    EXPECT_TRUE(left.isStereoLHS());
    left.setName(QStringLiteral("Choir Microphones"));
    EXPECT_TRUE(WaitUntil([&] { return left.name() == QStringLiteral("Choir Mi"); }, kWaitMs));
    EXPECT_EQ(mManager->InputChannelBackend(1)->numberedName(), QStringLiteral("1/2: Choir Mi"));
    EXPECT_EQ(mManager->inputChannelBackendsNoRHS().size(), kUnit16.mInputs - 1);

    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    {
        cPollLockGuard lock;
        mProbes.clear();
        mClient.reset();
    }
    DisconnectFromUnit(*mManager);
    DeliverDeletes();
}

/// What the offline unit keeps of a zone's controls, read from its own objects under the poll lock.
struct sZoneOnUnit
{
    SWORD bandGain = -1; // band 3 of the zone's EQ, 1/256 dB
    int slope = -1;      // way 2's lower slope code
    int wayDelay = -1;   // way 2's delay
};

sZoneOnUnit ZoneOnUnit(const cZoneChannelBackend& zone)
{
    sZoneOnUnit kept;
    cPollLockGuard lock;
    const auto find = [](const std::string& name) {
        return gRegistryRouter->GetObject(gRegistryRouter->GetHandle(name.c_str()));
    };
    const int number = zone.channelNumber() + 1;
    if (const auto* eq = dynamic_cast<const cParametricEqIntermediate*>(
            find(qobject_cast<cPEQBandDriverInterface*>(zone.bandDriverInterface())->IntermediateName())))
        kept.bandGain = eq->GetBandCopy(2).mGain;
    if (const auto* xover = dynamic_cast<const cXOverIntermediate*>(find(nXOverNames::Intermediate(number))))
        kept.slope = xover->GetSlope(2);
    if (const auto* delay = dynamic_cast<const cDelayIntermediate*>(
            find(QString::asprintf("Delay, XOver %02d Way 02 - Intermediate", number).toStdString())))
        kept.wayDelay = delay->GetCopy(PARAMETER_BASE);
    return kept;
}

// A zone strip's fader, an EQ band, a crossover slope and a way's delay reach the offline unit's
// own objects (its mixer passes the fader on to its other clients).
TEST_F(OfflineStrips, ZoneControlsReachTheUnitsObjects)
{
    RunOffline(kUnit32);
    ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    // Eight zones, the first with two crossover ways.
    QList<int> ways;
    QList<bool> pairs;
    for (int z = 0; z < kUnit32.mInputs; ++z) {
        ways.append(z == 0 ? 2 : 0);
        if (z % 2)
            pairs.append(false);
    }
    mManager->setZonesConfig(8, pairs, ways);
    auto& zone = *qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(0));
    ASSERT_TRUE(WaitUntil([&] { return zone.numberOfXOvers() == 2 && zone.xover1DelayValueDriver(); }, kWaitMs));
    ASSERT_TRUE(WaitUntil([&] { return zone.channelConnectionCompleted(); }, kWaitMs));
    cUnitStandIn& mixer = Probe("Mixer", UWORD(cZoneChannelBackend::kFaderBase));
    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    auto* delay = qobject_cast<cQtSignalSlotContinuousControllerDriver*>(zone.xover1DelayValueDriver());
    ASSERT_NE(delay, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return delay->answered() && zone.faderDriver()->answered(); }, kWaitMs))
        << "the unit's values come first";

    struct sCase
    {
        const char* mWhat;
        std::function<void()> mSet;
        std::function<bool()> mReached;
    };
    const sCase cases[] = {
        {"fader", [&] { zone.faderDriver()->setValueUWORD(0x7A00); },
         [&] {
             return LastOf(mixer, cZoneChannelBackend::kFaderBase) == std::vector<UBYTE>{0x7A, 0x00};
         }},
        {"EQ band 3 gain",
         [&] {
             auto* eq = qobject_cast<cPEQBandDriverInterface*>(zone.bandDriverInterface());
             eq->Band(2)->gainDriver()->setDB(6.0);
         },
         [&] { return ZoneOnUnit(zone).bandGain == 6 * 256; }},
        {"way 2 lower slope L-R 24", [&] { zone.setWay1LowerSlope(5); }, [&] { return ZoneOnUnit(zone).slope == 14; }},
        {"way 2 delay", [&] { delay->SetNetworkValue(960); }, [&] { return ZoneOnUnit(zone).wayDelay == 960; }},
    };
    for (const sCase& c : cases) {
        c.mSet();
        EXPECT_TRUE(WaitUntil(c.mReached, kWaitMs)) << c.mWhat;
    }
    EXPECT_EQ(zone.way1LowerSlope(), 5);

    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    {
        cPollLockGuard lock;
        mProbes.clear();
    }
    DisconnectFromUnit(*mManager);
    DeliverDeletes();
}

// A zone's GEQ forms and limiters are made when first asked for (the page that shows them), not
// with the connection: none is registered before, and one asked for after the zone has linked
// links at once and takes the unit's values; a crossover way the zone lacks links to nothing.
TEST_F(OfflineStrips, AZonesGEQAndLimiterAskedForLaterAreLinked)
{
    RunOffline(kUnit16);
    ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    auto& zone = *qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(2));
    ASSERT_TRUE(WaitUntil([&] { return zone.channelConnectionCompleted(); }, kWaitMs));
    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    const auto registered = [](const char* name) {
        const std::vector<std::string> names = EditorObjectNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_FALSE(registered("SM GEQ Hub Zone 03")) << "no GEQ form before it is asked for";

    cGEQFormBackend* form = zone.geqFormBackend();
    cLimiterBackend* limiter = zone.limiterBackend();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(zone.geqFormBackend(), form) << "made once";
    EXPECT_EQ(zone.limiterBackend(), limiter) << "made once";
    EXPECT_TRUE(registered("SM GEQ Hub Zone 03"));
    cParamHubUBYTEDriver* mode = form->ModeDriver();
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return mode->answered() && limiter->thresholdDriver()->answered(); }, kWaitMs))
        << "linked to the unit's GEQ and limiter, whose values came back";

    // Zone 3 has no crossover ways: its way 1 limiter and GEQ exist but link to nothing.
    cLimiterBackend* wayLimiter = zone.xover0LimiterBackend();
    ASSERT_NE(wayLimiter, nullptr);
    ASSERT_NE(zone.xover0GEQFormBackend(), nullptr);
    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    EXPECT_FALSE(wayLimiter->thresholdDriver()->answered());

    DisconnectFromUnit(*mManager);
    EXPECT_FALSE(registered("SM GEQ Hub Zone 03")) << "gone with the connection";
    DeliverDeletes();
}

// A crosspoint switched at the unit by another client, for the two kinds an offline unit has:
// the crosspoint hears it from its assign driver, enters and leaves its zone's active list (and
// an input's its input's too), and the assignments hub signals it; after the disconnect the
// crosspoints and their drivers are gone and nothing is told any more.
TEST_F(OfflineStrips, CrosspointSwitchesAtTheUnitReachTheActiveListsAndTheAssignmentsHub)
{
    RunOffline(kUnit16);
    ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    auto* zone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(2));
    cInputChannelBackend* input = mManager->InputChannelBackend(6);
    auto* fromInput = qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(2, 6));
    auto* fromZone = qobject_cast<cZoneZoneCrossBackend*>(mManager->zoneZoneCrossBackend(2, 0));
    cAssignsHub* hub = mManager->AssignsHub();
    ASSERT_TRUE(zone && input && fromInput && fromZone && hub);
    ASSERT_TRUE(WaitUntil([&] { return zone->channelConnectionCompleted(); }, kWaitMs));
    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    struct sCase
    {
        const char* mLabel;
        QObject* mCrosspoint;
        const char* mObject;
        UWORD mAssign;
        const char* mHubSignal;
        QList<QVariant> mHubArguments;
        std::function<bool()> mAssigned;
        cInputChannelBackend* mInput;
    };
    const sCase cases[] = {
        {"input 7 into zone 3",
         fromInput,
         "Mixer",
         UWORD(0x5000 + 64 * 6 + 2),
         SIGNAL(inputToZoneChanged(int, int)),
         {6, 2},
         [&] { return fromInput->IsAssigned(); },
         input},
        {"zone 1 into zone 3",
         fromZone,
         "Mix Mixer",
         UWORD(0x5000 + 64 * 0 + 2),
         SIGNAL(zoneToZoneChanged(int, int)),
         {0, 2},
         [&] { return fromZone->IsAssigned(); },
         nullptr},
    };
    for (const sCase& c : cases) {
        QSignalSpy switched(c.mCrosspoint, SIGNAL(assignStatusChanged()));
        QSignalSpy told(hub, c.mHubSignal);
        for (bool on : {true, false}) {
            AsAnotherClient(c.mObject, c.mAssign, {UBYTE(on ? 1 : 0)});
            EXPECT_TRUE(WaitUntil([&] { return c.mAssigned() == on; }, kWaitMs)) << c.mLabel << " on " << on;
            EXPECT_TRUE(WaitUntil([&] { return zone->activeCrosspoints().contains(c.mCrosspoint) == on; }, kWaitMs))
                << c.mLabel << " in its zone's list: " << on;
            if (c.mInput) {
                EXPECT_TRUE(
                    WaitUntil([&] { return c.mInput->activeCrosspoints().contains(c.mCrosspoint) == on; }, kWaitMs))
                    << c.mLabel << " in its input's list: " << on;
            }
        }
        EXPECT_EQ(switched.count(), 2) << c.mLabel;
        ASSERT_EQ(told.count(), 2) << c.mLabel;
        EXPECT_EQ(told.at(0), c.mHubArguments) << c.mLabel;
    }

    QPointer<QObject> gone(fromInput);
    DisconnectFromUnit(*mManager);
    DeliverDeletes();
    EXPECT_TRUE(gone.isNull()) << "the crosspoints go with the connection";
}

// Another client of the unit puts input 3 and zone 2 into group 5 and takes them out again: each
// change reaches that strip's summary signal once over the program's threads, and no other
// strip's.
TEST_F(OfflineStrips, GroupMembershipsSetAtTheUnitReachTheStripsSummaryOnce)
{
    RunOffline(kUnit16);
    ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    cInputChannelBackend* input = mManager->InputChannelBackend(2);
    auto* zone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(1));
    cInputChannelBackend* otherInput = mManager->InputChannelBackend(3);
    auto* otherZone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(2));
    ASSERT_TRUE(input && zone && otherInput && otherZone);
    ASSERT_TRUE(WaitUntil([&] { return zone->channelConnectionCompleted(); }, kWaitMs));
    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    QSignalSpy otherInputs(otherInput, &cInputChannelBackend::groupGainSummaryChanged);
    QSignalSpy otherZones(otherZone, &cZoneChannelBackend::groupGainSummaryChanged);
    struct sCase
    {
        const char* mLabel;
        QObject* mStrip;
        const char* mSignal;
        UWORD mMember;
        std::function<bool()> mIsMember;
    };
    const sCase cases[] = {
        {"input 3", input, SIGNAL(groupGainSummaryChanged()), UWORD(cInputChannelBackend::kGroupBase + 32 * 2 + 4),
         [&] { return input->GroupDriver(4)->value(); }},
        {"zone 2", zone, SIGNAL(groupGainSummaryChanged()), UWORD(cZoneChannelBackend::kGroupBase + 32 * 1 + 4),
         [&] { return zone->GroupDriver(4)->value(); }},
    };
    for (const sCase& c : cases) {
        QSignalSpy summary(c.mStrip, c.mSignal);
        int expected = 0;
        for (bool on : {true, false}) {
            AsAnotherClient("Mixer", c.mMember, {UBYTE(on ? 1 : 0)});
            ASSERT_TRUE(WaitUntil([&] { return c.mIsMember() == on; }, kWaitMs)) << c.mLabel << " " << on;
            ++expected;
            // The value and its signal came in one GUI-thread event; let any stray repeat arrive.
            ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
            QCoreApplication::processEvents();
            EXPECT_EQ(summary.count(), expected) << c.mLabel << " " << on;
        }
    }
    EXPECT_EQ(otherInputs.count(), 0);
    EXPECT_EQ(otherZones.count(), 0);

    // The strips go with the connection, after the mixer hub and its drivers (AddressSanitizer
    // watches that neither touches the other once gone).
    QPointer<QObject> gone(zone);
    DisconnectFromUnit(*mManager);
    DeliverDeletes();
    EXPECT_TRUE(gone.isNull());
}

// A group and a crosspoint against the offline unit's mixer, as a new user meets them on the
// Channels page: a crosspoint switched on through its assign driver reaches "Mixer" and makes
// its fader once; a group named, given inputs and a zone through its popups, muted and moved
// shows in the zone's summary and the members' summaries follow; the assignments hub's group sets
// reach the crosspoint's summary; a stereo change of an input pair and of a zone pair reaches
// every crosspoint of those channels.
TEST_F(OfflineStrips, CrosspointsAndGroupsReachTheUnitsMixer)
{
    RunOffline(kUnit16);
    ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
    auto* zone = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(1));
    auto* x = qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(1, 2));
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(mManager->zoneInputCrossBackend(16, 0), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return zone->channelConnectionCompleted(); }, kWaitMs));
    cUnitStandIn& mixer = Probe("Mixer", UWORD(0x5000 + 64 * 2 + 1));
    // Input 4's membership of group 1: subscribed before anything writes it.
    cUnitStandIn& groups = Probe("Mixer", UWORD(0x72E0 + 32 * 3 + 0));
    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    EXPECT_FALSE(x->IsAssigned());
    EXPECT_EQ(x->faderDriver(), nullptr) << "off: no fader yet";

    QSignalSpy created(x, &cZoneInputCrossBackend::additionalDriversCreated);
    x->assignSwitchDriver()->setValue(true);
    EXPECT_TRUE(WaitUntil([&] { return LastOf(mixer, UWORD(0x5000 + 129)) == std::vector<UBYTE>{1}; }, kWaitMs))
        << "the crosspoint is on in the unit's mixer";
    ASSERT_NE(x->faderDriver(), nullptr) << "its zone was shown: the fader comes with the switch";
    EXPECT_NE(x->muteSwitchDriver(), nullptr);
    EXPECT_NE(x->totalGainDriver(), nullptr);
    x->assignSwitchDriver()->setValue(false);
    x->assignSwitchDriver()->setValue(true);
    mManager->ConfirmAllZoneInputCrosspointAdditionalDrivers();
    EXPECT_EQ(created.count(), 1) << "made once";
    EXPECT_TRUE(WaitUntil([&] { return zone->activeCrosspoints().contains(x); }, kWaitMs));
    EXPECT_EQ(mManager->InputChannelBackend(2)->inputCrossBackends().at(1), x);

    // Group 1 "Stage" with inputs 1 to 4 and zone 2, chosen through its popups, muted.
    auto* group = qobject_cast<cGroupBackend*>(mManager->groupBackend(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(mManager->groupBackend(32), nullptr);
    group->setName(QStringLiteral("Stage"));
    std::unique_ptr<cGridSelectionTabsBackend> inputs(group->createInputAssignGrid());
    EXPECT_EQ(inputs->title(), QStringLiteral("Inputs assigned to Stage"));
    ASSERT_EQ(inputs->Grids().first()->Items().size(), kUnit16.mInputs);
    EXPECT_EQ(inputs->Grids().first()->Items().at(0)->text(),
              QStringLiteral("1: ") + mManager->InputChannelBackend(0)->name());
    group->gridItemsChosen(cGroupBackend::kInputGrid, {0, 1, 2, 3});
    std::unique_ptr<cGridSelectionTabsBackend> zones(group->createZoneAssignGrid());
    EXPECT_EQ(zones->Grids().first()->Items().size(), mManager->numberOfZones());
    group->gridItemsChosen(cGroupBackend::kZoneGrid, {1});
    QSignalSpy zoneSummary(zone, &cZoneChannelBackend::groupGainSummaryChanged);
    QSignalSpy inputSummary(mManager->InputChannelBackend(3), &cInputChannelBackend::groupGainSummaryChanged);
    QSignalSpy otherSummary(mManager->InputChannelBackend(4), &cInputChannelBackend::groupGainSummaryChanged);
    group->muteSwitchDriver()->setValue(true);
    EXPECT_EQ(zone->groupGainSummary(), QStringLiteral("Control Groups Assigned:\n\nStage: MUTED"));
    EXPECT_EQ(zoneSummary.count(), 1);
    EXPECT_EQ(inputSummary.count(), 1);
    EXPECT_EQ(otherSummary.count(), 0) << "not a member";
    group->faderDriver()->setValueUWORD(0x8380);
    group->muteSwitchDriver()->setValue(false);
    EXPECT_EQ(zone->groupGainSummary(), QStringLiteral("Control Groups Assigned:\n\nStage: +3.5 dB"));
    group->muteSwitchDriver()->setValue(true);
    EXPECT_TRUE(WaitUntil([&] { return LastOf(groups, UWORD(0x72E0 + 96)) == std::vector<UBYTE>{1}; }, kWaitMs))
        << "input 4 is in group 1 on the unit";

    // The assignments hub puts the crosspoint in the group: its summary names it.
    QSignalSpy crossSummary(x, &cZoneInputCrossBackend::groupGainSummaryChanged);
    ASSERT_NE(mManager->AssignsHub(), nullptr);
    mManager->AssignsHub()->setCrosspointToGroup(2, 1, 0, true);
    EXPECT_GE(crossSummary.count(), 1);
    EXPECT_EQ(x->groupGainSummary(), QStringLiteral("Control Groups Assigned to XPoint:  Stage: MUTED"));

    // Input pair 1 (inputs 3 and 4) turns stereo, then mono again: every zone's crosspoints of
    // the two inputs follow.
    mManager->setInputsStereoConfig({false, true});
    auto cross = [&](int z, int i) {
        return qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(z, i));
    };
    ASSERT_TRUE(WaitUntil([&] { return cross(15, 3)->isInputStereoRHS(); }, kWaitMs));
    for (int z = 0; z < kUnit16.mInputs; ++z) {
        EXPECT_TRUE(cross(z, 2)->isInputStereoLHS()) << z;
        EXPECT_TRUE(cross(z, 3)->isInputStereoRHS()) << z;
        EXPECT_FALSE(cross(z, 4)->isInputStereoLHS()) << z;
    }
    mManager->setInputsStereoConfig({false, false});
    ASSERT_TRUE(WaitUntil([&] { return !cross(15, 3)->isInputStereoRHS(); }, kWaitMs));
    EXPECT_FALSE(cross(0, 2)->isInputStereoLHS());

    ASSERT_TRUE(WaitUntil(Settled, kWaitMs));
    {
        cPollLockGuard lock;
        mProbes.clear();
        mClient.reset();
    }
    DisconnectFromUnit(*mManager);
    DeliverDeletes();
}

} // namespace

} // namespace InputConnectionTest
