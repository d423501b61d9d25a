// The editor's patch tables against a stand-in of the unit's "Channel Mapper" on a framework the
// test thread dispatches: what one patch sends, the limits and refusals, stereo pairs, the
// unit's own patches arriving, and the coalesced announcement.
#include "tests/SystemManager/Core/MixerConfigurationSupport.h"

#include "SystemManager/Channels/ChannelMapperManager.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace ChannelMapperManagerTest {
namespace {

using namespace vntest;

constexpr int kInputs = 16;
constexpr int kMicPres = 12;
constexpr int kLocalOutputs = 12;

using ePatch = cChannelMapperDiscovery::ePatchType;

std::vector<UBYTE> Wire(const sAudioSource& source)
{
    return {UBYTE(source.mSourceType), UBYTE(source.mSourceNumber >> 8), UBYTE(source.mSourceNumber & 0xFF)};
}

class ChannelMapperManager : public ::testing::Test, public cMixerConfigurationFixture
{
protected:
    void SetUp() override
    {
        MakeUnit(kInputs, kInputs);
        cSystemManagerTestPeer::SetMicPresAndOutputs(*mManager, kMicPres, kLocalOutputs);
        mUnitMapper = MakeNetObject<cRecordingNetObject>("Channel Mapper", 9);
        cSystemManagerTestPeer::MakePatchesAndStripHubs(*mManager);
        Settle();
        mSeen = mUnitMapper->Received().size();
    }
    void TearDown() override
    {
        mManager->ClearModels();
        Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mUnitMapper.reset();
    }

    cChannelMapperManager& Patches() { return *mManager->ChannelMapperManager(); }

    /// The patch messages the unit received since the last call.
    std::vector<sSeenMessage> Sent()
    {
        const std::vector<sSeenMessage> all = mUnitMapper->Received();
        std::vector<sSeenMessage> sent;
        for (size_t i = mSeen; i < all.size(); ++i)
            if (all[i].method >= PARAMETER_BASE && all[i].method < PARAMETER_BASE + 9)
                sent.push_back(all[i]);
        mSeen = all.size();
        return sent;
    }

    /// Patches and lets the queued signals run.
    void Patch(ePatch type, int index, sAudioSource source)
    {
        Patches().SetSourceForPatch(type, UWORD(index), source);
        Settle();
    }

    tNetObjectPtr<cRecordingNetObject> mUnitMapper;
    size_t mSeen = 0;
};

// Each patch type sends its whole table, three bytes an entry, under its own parameter: the
// I/O port and Tether tables in the other order of the parameters.
TEST_F(ChannelMapperManager, APatchSendsTheWholeTableOfItsType)
{
    struct sCase
    {
        ePatch mType;
        int mIndex;
        sAudioSource mSource;
        UWORD mMethod;
        int mEntries;
    };
    const sCase cases[] = {
        {cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 3, {AUDIO_SOURCE_LOCAL_INPUT, 7}, 4096, kInputs},
        {cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_A, 15, {AUDIO_SOURCE_PLAYBACK, 2}, 4097, kInputs},
        {cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B, 0, {AUDIO_SOURCE_INPUT_INSERT_B_SEND, 4}, 4098, kInputs},
        {cChannelMapperDiscovery::PATCH_TYPE_ZONE_INSERT_RETURN, 5, {AUDIO_SOURCE_ZONE_OUTPUT, 9}, 4099, kInputs},
        {cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 11, {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0302}, 4100, 12},
        {cChannelMapperDiscovery::PATCH_TYPE_IMX6_INPUT, 3, {AUDIO_SOURCE_MONITOR_OUTPUT, 1}, 4101, 4},
        {cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT, 127, {AUDIO_SOURCE_TETHER_INPUT, 127}, 4103, 128},
        {cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT, 64, {AUDIO_SOURCE_IO_PORT_INPUT, 300 % 128}, 4102, 128},
        {cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT, 255, {AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 255}, 4104, 256},
    };
    for (const sCase& c : cases) {
        QSignalSpy changed(&Patches(), &cChannelMapperManager::SourceChangedSignal);
        QSignalSpy patched(&Patches(), &cChannelMapperManager::PatchSourceChanged);
        Patch(c.mType, c.mIndex, c.mSource);
        const std::vector<sSeenMessage> sent = Sent();
        ASSERT_EQ(sent.size(), 1u) << c.mType;
        EXPECT_EQ(sent[0].method, c.mMethod) << c.mType;
        ASSERT_EQ(sent[0].payload.size(), size_t(3 * c.mEntries)) << c.mType;
        for (int entry = 0; entry < c.mEntries; ++entry) {
            const std::vector<UBYTE> bytes(sent[0].payload.begin() + 3 * entry,
                                           sent[0].payload.begin() + 3 * entry + 3);
            EXPECT_EQ(bytes, Wire(entry == c.mIndex ? c.mSource : kNoAudioSource)) << c.mType << " " << entry;
        }
        EXPECT_EQ(Patches().GetSourceForPatch(c.mType, UWORD(c.mIndex)), c.mSource) << c.mType;
        ASSERT_EQ(changed.count(), 1) << c.mType;
        EXPECT_EQ(changed.at(0), (QList<QVariant>{int(c.mType), c.mIndex, int(c.mSource.mSourceType),
                                                  int(c.mSource.mSourceNumber), int(AUDIO_SOURCE_NONE), 0}));
        ASSERT_EQ(patched.count(), 1) << "the announcement follows on the GUI thread";
        EXPECT_EQ(patched.at(0), changed.at(0));
    }
}

// A source number must stay below its type's limit; a refused patch changes, sends and
// announces nothing.
TEST_F(ChannelMapperManager, SourcesOutsideTheirLimitsAreRefused)
{
    struct sCase
    {
        sAudioSource mSource;
        bool mAccepted;
        const char* mReport;
    };
    const sCase cases[] = {
        {{AUDIO_SOURCE_LOCAL_INPUT, kMicPres - 1}, true, nullptr},
        {{AUDIO_SOURCE_LOCAL_INPUT, kMicPres}, false, "SourceNumber out-of-bounds (max 12, value 12, type 0)"},
        {{AUDIO_SOURCE_PLAYBACK, 3}, true, nullptr},
        {{AUDIO_SOURCE_PLAYBACK, 4}, false, "SourceNumber out-of-bounds (max 4, value 4, type 4)"},
        {{AUDIO_SOURCE_NONE, 1}, false, "SourceNumber out-of-bounds (max 1, value 1, type 1)"},
        {{AUDIO_SOURCE_SIGNAL_GENERATOR, 7}, true, nullptr},
        {{AUDIO_SOURCE_SIGNAL_GENERATOR, 8}, false, "(max 8, value 8, type 5)"},
        {{AUDIO_SOURCE_INPUT_DIRECT_OUT, kInputs}, false, "(max 16, value 16, type 3)"},
        {{AUDIO_SOURCE_MONITOR_OUTPUT, 2}, false, "(max 2, value 2, type 11)"},
        {{AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0xFFFF}, true, nullptr},
        {{AUDIO_SOURCE_ROUTER_SIGNAL_GENERATOR, 0}, false, "Unknown SourceType"},
    };
    for (const sCase& c : cases) {
        Patch(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 0, kNoAudioSource);
        Sent();
        QSignalSpy changed(&Patches(), &cChannelMapperManager::SourceChangedSignal);
        cTraceCapture trace;
        Patch(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 0, c.mSource);
        const QString output = trace.Stop();
        const sAudioSource stored = Patches().GetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 0);
        EXPECT_EQ(stored, c.mAccepted ? c.mSource : kNoAudioSource) << c.mSource.mSourceType;
        EXPECT_EQ(Sent().size(), c.mAccepted ? 1u : 0u) << c.mSource.mSourceType;
        EXPECT_EQ(changed.count(), c.mAccepted ? 1 : 0) << c.mSource.mSourceType;
        if (c.mReport) {
            EXPECT_TRUE(output.contains(QLatin1String(c.mReport))) << output.toStdString();
        }
    }
}

// A stereo-left input patches its partner to the next number in the same message (no source and
// signal generators stay the same), then announces both in order.
TEST_F(ChannelMapperManager, AStereoLeftInputPatchesItsPartnerInOneMessage)
{
    mManager->setInputsStereoConfig({true});
    Settle();
    ASSERT_TRUE(Discovery().IsInputStereoLeft(0));
    struct sCase
    {
        sAudioSource mSource;
        sAudioSource mPartner;
    };
    const sCase cases[] = {
        {{AUDIO_SOURCE_LOCAL_INPUT, 4}, {AUDIO_SOURCE_LOCAL_INPUT, 5}},
        {{AUDIO_SOURCE_SIGNAL_GENERATOR, 3}, {AUDIO_SOURCE_SIGNAL_GENERATOR, 3}},
        {{AUDIO_SOURCE_PLAYBACK, 2}, {AUDIO_SOURCE_PLAYBACK, 3}},
        {kNoAudioSource, kNoAudioSource},
    };
    for (const sCase& c : cases) {
        const sAudioSource priorPartner =
            Patches().GetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 1);
        QSignalSpy changed(&Patches(), &cChannelMapperManager::SourceChangedSignal);
        Patch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 0, c.mSource);
        const std::vector<sSeenMessage> sent = Sent();
        ASSERT_EQ(sent.size(), 1u) << "one message for the pair";
        EXPECT_EQ(std::vector<UBYTE>(sent[0].payload.begin(), sent[0].payload.begin() + 3), Wire(c.mSource));
        EXPECT_EQ(std::vector<UBYTE>(sent[0].payload.begin() + 3, sent[0].payload.begin() + 6), Wire(c.mPartner));
        ASSERT_EQ(changed.count(), 2);
        EXPECT_EQ(changed.at(0).at(1).toInt(), 0);
        EXPECT_EQ(changed.at(1), (QList<QVariant>{0, 1, int(c.mPartner.mSourceType), int(c.mPartner.mSourceNumber),
                                                  int(priorPartner.mSourceType), int(priorPartner.mSourceNumber)}));
    }

    // The last mic pre has no partner after it: the pair is refused whole rather than left half
    // patched to a source that does not exist.
    cTraceCapture trace;
    Patch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 0, {AUDIO_SOURCE_LOCAL_INPUT, kMicPres - 1});
    EXPECT_TRUE(trace.Stop().contains(QLatin1String("SourceNumber out-of-bounds (max 12, value 12, type 0)")));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Patches().GetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 0), kNoAudioSource);
    // A mono input takes the same source.
    Patch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 2, {AUDIO_SOURCE_LOCAL_INPUT, kMicPres - 1});
    EXPECT_EQ(Sent().size(), 1u);
}

// A destination outside its table is refused rather than written past the table's end; an unknown
// patch type sends nothing but is still announced, with no source as the prior one.
TEST_F(ChannelMapperManager, DestinationsOutsideTheTablesAreRefused)
{
    const struct
    {
        ePatch mType;
        int mIndex;
    } outside[] = {{cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, kInputs},
                   {cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 12},
                   {cChannelMapperDiscovery::PATCH_TYPE_IMX6_INPUT, 4},
                   {cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT, 0xFFFF}};
    for (const auto& c : outside) {
        QSignalSpy changed(&Patches(), &cChannelMapperManager::SourceChangedSignal);
        cTraceCapture trace;
        Patch(c.mType, c.mIndex, {AUDIO_SOURCE_PLAYBACK, 0});
        EXPECT_TRUE(trace.Stop().contains(QLatin1String("not patched"))) << c.mType;
        EXPECT_TRUE(Sent().empty()) << c.mType;
        EXPECT_EQ(changed.count(), 0) << c.mType;
    }

    QSignalSpy changed(&Patches(), &cChannelMapperManager::SourceChangedSignal);
    cTraceCapture trace;
    Patch(ePatch(9), 0, {AUDIO_SOURCE_PLAYBACK, 1});
    EXPECT_TRUE(trace.Stop().contains(QLatin1String("Unknown Patch Type 9")));
    EXPECT_TRUE(Sent().empty());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{9, 0, int(AUDIO_SOURCE_PLAYBACK), 1, int(AUDIO_SOURCE_NONE), 0}));
}

// The unit's own patches arrive on the message thread: each changed entry is announced once on
// the GUI thread, and the system manager hands an input's new source on.
TEST_F(ChannelMapperManager, TheUnitsPatchesAreAnnouncedPerChangedEntry)
{
    QSignalSpy patched(&Patches(), &cChannelMapperManager::PatchSourceChanged);
    std::vector<UBYTE> table;
    for (int input = 0; input < kInputs; ++input) {
        const sAudioSource source =
            input == 2 || input == 9 ? sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, UWORD(input)} : kNoAudioSource;
        const std::vector<UBYTE> bytes = Wire(source);
        table.insert(table.end(), bytes.begin(), bytes.end());
    }
    {
        cPollLockGuard lock;
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetSource(mUnitMapper->GetHandle());
        message.SetDestination(Patches().GetHandle());
        message.SetMethod(PARAMETER_BASE);
        message.AppendDataBufferUBYTES(table.data(), UWORD(table.size()));
        gRegistryRouter->PostLocalMessage(message);
    }
    Settle();
    ASSERT_EQ(patched.count(), 2);
    EXPECT_EQ(patched.at(0), (QList<QVariant>{0, 2, 0, 2, 1, 0}));
    EXPECT_EQ(patched.at(1), (QList<QVariant>{0, 9, 0, 9, 1, 0}));
    EXPECT_EQ(Patches().assignmentForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 9),
              QStringLiteral("Local Input 10"));
    EXPECT_EQ(Patches().assignmentForPatch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 8), QString());
}

// A burst of changes gives one combinedChanged, from one 500 ms single-shot timer started by the
// first change; the next burst starts it again.
TEST_F(ChannelMapperManager, ChangesAreAnnouncedOncePerBurst)
{
    QSignalSpy combined(&Patches(), &cChannelMapperManager::combinedChanged);
    const QTimer* timer = Patches().CombinedChangeTimer();
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 500);
    EXPECT_FALSE(timer->isActive());

    for (int i = 0; i < 3; ++i)
        Patch(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, i, {AUDIO_SOURCE_PLAYBACK, UWORD(i)});
    EXPECT_TRUE(Patches().ChangePending());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(combined.count(), 0) << "not before the timer";
    // The timer's end, without waiting for it.
    Patches().anyChangesTimeoutSlot();
    EXPECT_EQ(combined.count(), 1);
    EXPECT_FALSE(Patches().ChangePending());
    EXPECT_FALSE(timer->isActive());

    // The next burst, this time to the timer's own end.
    Patch(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 4, {AUDIO_SOURCE_PLAYBACK, 1});
    Patch(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 5, {AUDIO_SOURCE_PLAYBACK, 2});
    EXPECT_EQ(combined.count(), 1);
    EXPECT_TRUE(WaitUntil([&] { return combined.count() == 2; }, 5000));
    Settle();
    EXPECT_EQ(combined.count(), 2);
}

TEST_F(ChannelMapperManager, AssignmentsOfASourceAreListedUpToTheMaximum)
{
    const sAudioSource source{AUDIO_SOURCE_LOCAL_INPUT, 0};
    Patch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 1, source);
    Patch(cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL, 4, source);
    Patch(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 0, source);
    Patch(cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT, 7, source);
    Patch(cChannelMapperDiscovery::PATCH_TYPE_IMX6_INPUT, 2, source);
    // Searched inputs, insert returns, zone inserts, local outputs, Tether, I/O port, then iMX6.
    EXPECT_EQ(Patches().assignmentsForSource(source, 2, QStringLiteral(", ")),
              QStringLiteral("I/P 2, I/P 5, + 3 more"));
    EXPECT_EQ(Patches().assignmentsForSource(source, 5, QStringLiteral("\n")),
              QStringLiteral("I/P 2\nI/P 5\nLocal Output 1\nTether Output 8\niMX6 I/P 3"));
    EXPECT_EQ(Patches().assignmentsForSource({AUDIO_SOURCE_LOCAL_INPUT, 1}, 2, QStringLiteral(", ")), QString());
}

// A patch whose change is still queued for the GUI thread when the tables are let go of (a
// disconnection, the program ending) is dropped there: the unit's backends and the system
// manager the handling reads may be gone before the event loop comes round (ThreadSanitizer saw
// the system manager read after it was deleted).
TEST_F(ChannelMapperManager, AChangeStillQueuedWhenThePatchesAreLetGoIsDropped)
{
    QPointer<cChannelMapperManager> patches = &Patches();
    QSignalSpy announced(patches.data(), &cChannelMapperManager::PatchSourceChanged);
    patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT, 3,
                               sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 2});
    mManager->ClearModels();
    QCoreApplication::processEvents();
    EXPECT_EQ(announced.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(patches.isNull());
}

TEST(ChannelMapperManagerRules, LimitsAndZonesToNotify)
{
    const struct
    {
        eAudioSourceType mType;
        int mLimit;
    } limits[] = {{AUDIO_SOURCE_LOCAL_INPUT, 8},
                  {AUDIO_SOURCE_NONE, 1},
                  {AUDIO_SOURCE_MIXER_OUTPUT, 32},
                  {AUDIO_SOURCE_INPUT_DIRECT_OUT, 16},
                  {AUDIO_SOURCE_PLAYBACK, 4},
                  {AUDIO_SOURCE_SIGNAL_GENERATOR, 8},
                  {AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 256},
                  {AUDIO_SOURCE_IO_PORT_INPUT, 128},
                  {AUDIO_SOURCE_TETHER_INPUT, 128},
                  {AUDIO_SOURCE_ZONE_OUTPUT, 32},
                  {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, cChannelMapperManager::kNoLimit},
                  {AUDIO_SOURCE_MONITOR_OUTPUT, 2},
                  {AUDIO_SOURCE_INPUT_INSERT_A_SEND, 16},
                  {AUDIO_SOURCE_INPUT_INSERT_B_SEND, 16},
                  {AUDIO_SOURCE_ZONE_INSERT_SEND, 32},
                  {AUDIO_SOURCE_ROUTER_SIGNAL_GENERATOR, 0}};
    for (const auto& c : limits)
        EXPECT_EQ(cChannelMapperManager::SourceNumberLimit(c.mType, 16, 32, 8), c.mLimit) << c.mType;

    // Zones 2 and 3 are a stereo pair: the right one is notified as the left.
    const auto isRight = [](int zone) { return zone == 3; };
    const struct
    {
        sAudioSource mSource;
        sAudioSource mPrior;
        QList<int> mZones;
    } zones[] = {
        {{AUDIO_SOURCE_ZONE_OUTPUT, 3}, kNoAudioSource, {2}},
        {{AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0301}, {AUDIO_SOURCE_ZONE_OUTPUT, 2}, {2}},
        {{AUDIO_SOURCE_ZONE_OUTPUT, 5}, {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0100}, {5, 1}},
        {{AUDIO_SOURCE_ZONE_OUTPUT, 8}, {AUDIO_SOURCE_LOCAL_INPUT, 2}, {}}, // no backend for zone 8
        {{AUDIO_SOURCE_PLAYBACK, 1}, kNoAudioSource, {}},
    };
    for (const auto& c : zones)
        EXPECT_EQ(cChannelMapperManager::ZonesToNotify(c.mSource, c.mPrior, 8, isRight), c.mZones);
}

} // namespace

} // namespace ChannelMapperManagerTest
