// The input strip's popups against an offline unit of each size, run in this process: the source
// selector, the routing into the zones, the insert sends and returns with their labels, warnings
// and unassigning, the control-group summary and pasting names. Every patch is checked in the
// unit's own channel mapper, every routing change in the unit's mixer.
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ChannelStatus.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "tests/SystemManager/App/ConnectionSupport.h"

#include <gtest/gtest.h>

#include <vector>

#include <memory>

namespace InputStripPopupsTest {
namespace {

using namespace vntest;
using ePatch = cChannelMapperDiscovery::ePatchType;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

constexpr int kConnectionTimeLimitMs = 180000;
constexpr int kWaitMs = 30000;

/// The cells of one popup page as "text|dimmed|highlighted|hover".
QStringList Cells(const cGridSelectionTabsBackend& popup, int page)
{
    QStringList cells;
    for (cGridSelectionBackendItem* cell : popup.Grids().at(page)->Items())
        cells.append(QStringLiteral("%1|%2|%3|%4")
                         .arg(cell->text())
                         .arg(cell->dimmedText())
                         .arg(cell->highlighted())
                         .arg(cell->hoveredInfoString()));
    return cells;
}

/// The pages as "title columnsxwidthxheight".
QStringList Titles(const cGridSelectionTabsBackend& popup)
{
    QStringList titles;
    for (cGridSelectionBackend* page : popup.Grids())
        titles.append(QStringLiteral("%1 %2x%3x%4")
                          .arg(page->title())
                          .arg(page->columns())
                          .arg(page->itemWidth())
                          .arg(page->itemHeight()));
    return titles;
}

/// The texts of the highlighted cells of every page.
QStringList Highlighted(const cGridSelectionTabsBackend& popup)
{
    QStringList found;
    for (cGridSelectionBackend* page : popup.Grids())
        for (cGridSelectionBackendItem* cell : page->Items())
            if (cell->highlighted())
                found.append(page->title() + ":" + cell->text());
    return found;
}

class InputStripPopups : public ::testing::TestWithParam<sUnitSize>, public cConnectionFixture
{
protected:
    void RunOffline(const sUnitSize& size)
    {
        mManager->AdoptOfflineUnit(BuildUnit(size));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        WaitUntil([&] { return mManager->ConnectionState() != eConnectionState::Connecting; }, kConnectionTimeLimitMs);
        ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connected);
        mMapper = mManager->ChannelMapperManager();
        ASSERT_NE(mMapper, nullptr);
    }
    void TearDown() override
    {
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
    }
    cInputChannelBackend& Input(int channel) { return *mManager->InputChannelBackend(channel); }
    /// The source the unit's own channel mapper keeps for a destination.
    sAudioSource OnUnit(int patchType, int index) const
    {
        cPollLockGuard lock;
        const cChannelMapper* unit = mManager->OfflineUnitRoot()->AudioCore()->GetChannelMapper();
        return unit->GetPatchSource(cChannelMapperDiscovery::PatchTableOfType(ePatch(patchType)), UWORD(index));
    }
    /// Whether the unit and the editor both come to hold source for a destination.
    bool Holds(int patchType, int index, const sAudioSource& source)
    {
        return WaitUntil(
            [&] {
                return OnUnit(patchType, index) == source &&
                       mMapper->GetSourceForPatch(ePatch(patchType), UWORD(index)) == source;
            },
            kWaitMs);
    }
    /// Patches a destination and waits until the unit holds it.
    bool Patch(int patchType, int index, const sAudioSource& source)
    {
        mMapper->SetSourceForPatch(ePatch(patchType), UWORD(index), source);
        return Holds(patchType, index, source);
    }
    /// Whether the unit's mixer has input's crosspoint into zone on.
    bool CrosspointOn(int input, int zone) const
    {
        cPollLockGuard lock;
        return mManager->OfflineUnitRoot()->AudioCore()->GetMixer()->Input(UBYTE(input)).mXpointOn[zone] != 0;
    }

    cChannelMapperManager* mMapper = nullptr;
};

// The source selector on each size: the tab list follows playback and the Tether link (the
// 64-input unit), the popup opens on the current source's page with its cell highlighted, absent
// I/O port inputs are dimmed with their hover text, and a choice reaches the unit's channel mapper.
TEST_P(InputStripPopups, SourceSelector)
{
    const sUnitSize& size = GetParam();
    RunOffline(size);
    const bool tether = size.mInputs == 64;
    cInputChannelBackend& strip = Input(2);
    EXPECT_TRUE(mManager->connectedUnitHasPlayback());

    struct sCase
    {
        const char* label;
        sAudioSource current;
        int initialTab;
        bool topLevel;
        QStringList highlighted;
    };
    const int afterPlayback = 1 + (tether ? 1 : 0);
    const sCase cases[] = {
        {"no source", kNoAudioSource, 0, true, {}},
        {"I/O port input 13", {AUDIO_SOURCE_IO_PORT_INPUT, 12}, afterPlayback + 1, false, {"I/O Port Inputs:13"}},
        {"local input 2", {AUDIO_SOURCE_LOCAL_INPUT, 1}, 0, false, {"Local Inputs:2"}},
        {"playback 2", {AUDIO_SOURCE_PLAYBACK, 1}, 1, false, {"Playback:2"}},
        {"signal generator 3", {AUDIO_SOURCE_SIGNAL_GENERATOR, 2}, afterPlayback + 2, false, {"SigGen:Sig Gen 3"}},
    };
    // Offline, an I/O port input and (where the unit has the port, the only size that takes such
    // a patch) a Tether input are preamp inputs, so that the strip edits their stored preamp
    // settings.
    struct sInputKind
    {
        sAudioSource source;
        bool micPre;
    };
    std::vector<sInputKind> kinds{{{AUDIO_SOURCE_IO_PORT_INPUT, 12}, true}, {{AUDIO_SOURCE_PLAYBACK, 0}, false}};
    if (tether)
        kinds.push_back({{AUDIO_SOURCE_TETHER_INPUT, 3}, true});
    for (const sInputKind& k : kinds) {
        ASSERT_TRUE(Patch(0, 2, k.source)) << k.source.mSourceType;
        ASSERT_TRUE(WaitUntil([&] { return strip.Source() == k.source; }, kWaitMs)) << k.source.mSourceType;
        EXPECT_EQ(strip.micPreActive(), k.micPre) << k.source.mSourceType;
        EXPECT_FALSE(strip.isAES()) << k.source.mSourceType;
    }
    for (const sCase& c : cases) {
        ASSERT_TRUE(Patch(0, 2, c.current)) << c.label;
        ASSERT_TRUE(WaitUntil([&] { return strip.Source() == c.current; }, kWaitMs)) << c.label;
        std::unique_ptr<cGridSelectionTabsBackend> popup(strip.createSourceSelectGrid());
        EXPECT_EQ(popup->initialTab(), c.initialTab) << c.label;
        EXPECT_EQ(popup->topLevelChoiceActive(), c.topLevel) << c.label;
        EXPECT_EQ(Highlighted(*popup), c.highlighted) << c.label;
    }

    std::unique_ptr<cGridSelectionTabsBackend> popup(strip.createSourceSelectGrid());
    EXPECT_EQ(popup->title(), QStringLiteral("Select Source for Input 3"));
    EXPECT_EQ(popup->gridType(), 0);
    EXPECT_EQ(popup->topLevelChoice(), QStringLiteral("Unassigned"));
    EXPECT_EQ(popup->topLevelChoiceParam1(), 1);
    EXPECT_EQ(popup->topLevelChoiceParam2(), 0);
    const QString local = QStringLiteral("Local Inputs %1x50x30").arg(size.mMicPres / 2);
    const QStringList expectedTitles =
        tether ? QStringList{local, "Playback 4x50x30", "Tether Inputs 16x37x25", "I/O Port Inputs 16x37x25",
                             "SigGen 4x90x30"}
               : QStringList{local, "Playback 4x50x30", "I/O Port Inputs 16x37x25", "SigGen 4x90x30"};
    EXPECT_EQ(Titles(*popup), expectedTitles);
    const int ioPage = expectedTitles.size() - 2;
    const QStringList io = Cells(*popup, ioPage);
    ASSERT_EQ(io.size(), 128);
    // No card in the offline unit's Port B: its inputs are absent.
    EXPECT_EQ(io.at(12), QStringLiteral("13|1|0|I/O Port Input 13: Unavailable"));
    // The open popup refreshes its cells on the channel status's combined report.
    ASSERT_NE(mManager->ChannelStatus(), nullptr);
    QSignalSpy refreshes(popup.get(), &cGridSelectionTabsBackend::updateGridItems);
    emit mManager->ChannelStatus()->combinedStatusChanged();
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(Cells(*popup, 0).size(), size.mMicPres);
    EXPECT_EQ(Cells(*popup, 0).at(0), QStringLiteral("1|0|0|"));
    EXPECT_EQ(Cells(*popup, expectedTitles.size() - 1).at(1), QStringLiteral("Sig Gen 2|0|0|"));

    // A choice patches the channel at the unit and the strip follows.
    ASSERT_TRUE(popup->chooseItem(AUDIO_SOURCE_SIGNAL_GENERATOR, 1));
    EXPECT_TRUE(Holds(0, 2, {AUDIO_SOURCE_SIGNAL_GENERATOR, 1}));
    EXPECT_EQ(strip.sourceString(), QStringLiteral("Sig Gen 2"));
    strip.gridItemChosen(0, AUDIO_SOURCE_NONE, 0);
    EXPECT_TRUE(Holds(0, 2, kNoAudioSource));
}

// A stereo pair's left strip offers pairs (even numbers only) and patches both channels: the
// right one with the next channel of local, playback, I/O port and Tether inputs, with the same
// signal generator, and with no source for "Unassigned".
TEST_P(InputStripPopups, StereoSourceSelector)
{
    const sUnitSize& size = GetParam();
    RunOffline(size);
    mManager->setInputsStereoConfig({true});
    ASSERT_TRUE(WaitUntil([&] { return Input(1).isStereoRHS(); }, kWaitMs));
    cInputChannelBackend& left = Input(0);
    std::unique_ptr<cGridSelectionTabsBackend> popup(left.createSourceSelectGrid());
    EXPECT_EQ(popup->title(), QStringLiteral("Select Sources for Input 1/2"));
    EXPECT_EQ(Titles(*popup).at(0), QStringLiteral("Local Inputs %1x100x30").arg(size.mMicPres / 4));
    EXPECT_EQ(Titles(*popup).at(1), QStringLiteral("Playback 2x100x30"));
    const QStringList local = Cells(*popup, 0);
    ASSERT_EQ(local.size(), size.mMicPres / 2);
    EXPECT_EQ(local.at(1).section('|', 0, 0), QStringLiteral("3/4"));
    EXPECT_EQ(Cells(*popup, 1), (QStringList{"1/2|0|0|"}));
    EXPECT_EQ(Cells(*popup, Titles(*popup).size() - 1).size(), 8) << "every signal generator";

    struct sChoice
    {
        const char* label;
        sAudioSource chosen;
        sAudioSource right;
    };
    const sChoice choices[] = {
        {"local input 3/4", {AUDIO_SOURCE_LOCAL_INPUT, 2}, {AUDIO_SOURCE_LOCAL_INPUT, 3}},
        {"signal generator 2", {AUDIO_SOURCE_SIGNAL_GENERATOR, 1}, {AUDIO_SOURCE_SIGNAL_GENERATOR, 1}},
        {"playback 1/2", {AUDIO_SOURCE_PLAYBACK, 0}, {AUDIO_SOURCE_PLAYBACK, 1}},
        {"Unassigned", kNoAudioSource, kNoAudioSource},
    };
    for (const sChoice& c : choices) {
        left.gridItemChosen(0, c.chosen.mSourceType, c.chosen.mSourceNumber);
        EXPECT_TRUE(Holds(0, 0, c.chosen)) << c.label;
        EXPECT_TRUE(Holds(0, 1, c.right)) << c.label;
    }
}

// Inserts of input 4 on each size: labels and flags from the patch tables, the send popup's
// pages, stars and warning, a choice that moves the send, "Unassigned", and the return popup.
TEST_P(InputStripPopups, InsertSendsAndReturns)
{
    const sUnitSize& size = GetParam();
    RunOffline(size);
    const bool tether = size.mInputs == 64;
    cInputChannelBackend& strip = Input(3);
    const sAudioSource sendA{AUDIO_SOURCE_INPUT_INSERT_A_SEND, 3};
    const sAudioSource input1SendB{AUDIO_SOURCE_INPUT_INSERT_B_SEND, 0};
    for (int i = 0; i < size.mLocalOutputs; ++i)
        ASSERT_TRUE(Patch(4, i, kNoAudioSource));
    EXPECT_EQ(strip.insertASendLabel(), QStringLiteral("Unassigned"));
    EXPECT_FALSE(strip.insertASendAssigned());
    EXPECT_EQ(strip.insertAReturnLabel(), QStringLiteral("Unassigned"));
    EXPECT_FALSE(strip.insertAReturnAssigned());

    // Patched to local output 2: labelled, assigned, the popup opens on it.
    QSignalSpy inserts(&strip, &cInputChannelBackend::insertsChanged);
    ASSERT_TRUE(Patch(4, 1, sendA));
    EXPECT_TRUE(WaitUntil([&] { return inserts.count() > 0; }, kWaitMs)) << "the strip hears of the change";
    EXPECT_EQ(strip.insertASendLabel(), QStringLiteral("Local Output 2"));
    EXPECT_TRUE(strip.insertASendAssigned());
    std::unique_ptr<cGridSelectionTabsBackend> send(strip.createInsertSendGridSelection(0));
    EXPECT_EQ(send->title(), QStringLiteral("Insert A Send for Input 4\n(*: currently assigned elsewhere)"));
    EXPECT_EQ(send->gridType(), 1);
    EXPECT_TRUE(send->mayNeedConfirm());
    EXPECT_EQ(send->initialTab(), 0);
    EXPECT_FALSE(send->topLevelChoiceActive());
    const QString localTitle =
        size.mLocalOutputs <= 16 ? QStringLiteral("Local Outputs 4x100x30") : QStringLiteral("Local Outputs 8x100x30");
    EXPECT_EQ(Titles(*send), tether ? (QStringList{localTitle, "Tether Outputs 16x37x25", "I/O Port Outputs 16x37x25"})
                                    : (QStringList{localTitle, "I/O Port Outputs 16x37x25"}))
        << "no echo-canceller page";
    EXPECT_EQ(Highlighted(*send), (QStringList{"Local Outputs:2"}));
    EXPECT_EQ(Cells(*send, 0).size(), size.mLocalOutputs);

    // Only an echo-canceller output carries it: labelled, not assigned.
    ASSERT_TRUE(Patch(4, 1, kNoAudioSource));
    ASSERT_TRUE(Patch(8, 4, sendA));
    EXPECT_EQ(strip.insertASendLabel(), QStringLiteral("AEC 5"));
    EXPECT_FALSE(strip.insertASendAssigned());

    // I/O port output 7 carries input 1's insert B send: starred, and its choice warns (the
    // unit reports no I/O status, so the output is also unavailable).
    ASSERT_TRUE(Patch(7, 6, input1SendB));
    ASSERT_TRUE(Patch(4, 2, sendA));
    const QString held = QStringLiteral("I/O Port Output 7 currently assigned to Input 1 Insert B Send");
    std::unique_ptr<cGridSelectionTabsBackend> again(strip.createInsertSendGridSelection(0));
    EXPECT_EQ(Cells(*again, tether ? 2 : 1).at(6), QStringLiteral("7*|1|0|I/O Port Output 7: Unavailable\n") + held);
    EXPECT_EQ(strip.shouldConfirmGridItemChosen(1, 7, 6),
              QStringLiteral("\nWARNING!\n\nThis will remove existing assignment!\n") + held +
                  QStringLiteral("\n\nChannel unavailable:\n\nI/O Port Output 7\n\n\nApply changes anyway?"));
    EXPECT_EQ(strip.shouldConfirmGridItemChosen(1, 4, 0), QString()) << "a free local output";
    EXPECT_EQ(strip.shouldConfirmGridItemChosen(1, -1, -1), QString()) << "Unassigned";
    // Accepted: every earlier destination of the send (local output 3, echo-canceller output 5)
    // is cleared, and I/O port output 7 takes it.
    ASSERT_TRUE(again->chooseItem(7, 6));
    EXPECT_TRUE(Holds(7, 6, sendA));
    EXPECT_TRUE(Holds(4, 2, kNoAudioSource));
    EXPECT_TRUE(Holds(8, 4, kNoAudioSource));
    EXPECT_EQ(strip.insertASendLabel(), QStringLiteral("I/O Port Output 7"));
    // "Unassigned" clears it and patches nothing.
    strip.gridItemChosen(1, -1, -1);
    EXPECT_TRUE(Holds(7, 6, kNoAudioSource));
    EXPECT_EQ(strip.insertASendLabel(), QStringLiteral("Unassigned"));
    // A destination fed by a crossover way its zone does not have is free: no star, no warning.
    auto* zone1 = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(0));
    ASSERT_NE(zone1, nullptr);
    const sAudioSource staleWay{AUDIO_SOURCE_ZONE_XOVER_OUTPUT, UWORD(zone1->numberOfXOvers() + 1)};
    ASSERT_TRUE(Patch(4, 5, staleWay));
    std::unique_ptr<cGridSelectionTabsBackend> stale(strip.createInsertSendGridSelection(0));
    EXPECT_EQ(Cells(*stale, 0).at(5), QStringLiteral("6|0|0|"));
    EXPECT_EQ(strip.shouldConfirmGridItemChosen(1, 4, 5), QString());
    ASSERT_TRUE(Patch(4, 5, {AUDIO_SOURCE_ZONE_OUTPUT, 0}));
    std::unique_ptr<cGridSelectionTabsBackend> live(strip.createInsertSendGridSelection(0));
    EXPECT_TRUE(Cells(*live, 0).at(5).startsWith(QStringLiteral("6*|0|0|Local Output 6 currently assigned to ")))
        << "zone 1 exists";
    ASSERT_TRUE(Patch(4, 5, kNoAudioSource));

    // Insert B's send is its own source.
    strip.gridItemChosen(2, 4, 0);
    EXPECT_TRUE(Holds(4, 0, (sAudioSource{AUDIO_SOURCE_INPUT_INSERT_B_SEND, 3})));
    EXPECT_EQ(strip.insertBSendLabel(), QStringLiteral("Local Output 1"));
    EXPECT_EQ(strip.insertASendLabel(), QStringLiteral("Unassigned"));

    // The return popup by the current return.
    struct sReturnCase
    {
        const char* label;
        sAudioSource current;
        int initialTab;
        bool topLevel;
        QString text;
    };
    const sReturnCase returns[] = {
        {"none", kNoAudioSource, 0, true, "Unassigned"},
        {"local input 5", {AUDIO_SOURCE_LOCAL_INPUT, 4}, 0, false, "Local Input 5"},
        {"I/O port input 3", {AUDIO_SOURCE_IO_PORT_INPUT, 2}, tether ? 2 : 1, false, "I/O Port Input 3"},
        // No page offers echo-canceller outputs: the popup opens on its first page rather than
        // on a tab past the last one, which would show nothing.
        {"AEC 2", {AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 1}, 0, false, "AEC 2"},
    };
    for (const sReturnCase& c : returns) {
        if (c.current.mSourceType == AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT && size.mInputs == 16)
            continue; // the 16-input unit has no echo canceller to return from
        ASSERT_TRUE(Patch(1, 3, c.current)) << c.label;
        std::unique_ptr<cGridSelectionTabsBackend> popup(strip.createInsertReturnGridSelection(0));
        EXPECT_EQ(popup->initialTab(), c.initialTab) << c.label;
        EXPECT_LT(popup->initialTab(), popup->Grids().size()) << c.label;
        EXPECT_EQ(popup->topLevelChoiceActive(), c.topLevel) << c.label;
        EXPECT_EQ(strip.insertAReturnLabel(), c.text) << c.label;
        EXPECT_EQ(strip.insertAReturnAssigned(), !c.current.IsNoSource()) << c.label;
    }
    std::unique_ptr<cGridSelectionTabsBackend> returnB(strip.createInsertReturnGridSelection(1));
    EXPECT_EQ(returnB->title(), QStringLiteral("Insert B Return for Input 4"));
    EXPECT_EQ(returnB->gridType(), 4);
    EXPECT_EQ(Titles(*returnB).last(), QStringLiteral("I/O Port Inputs 16x37x25"));
    ASSERT_TRUE(returnB->chooseItem(AUDIO_SOURCE_LOCAL_INPUT, 4));
    EXPECT_TRUE(Holds(2, 3, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 4})));
    EXPECT_EQ(strip.insertBReturnLabel(), QStringLiteral("Local Input 5"));
    EXPECT_TRUE(strip.insertBReturnAssigned());

    // Grid types outside 0 to 4 are no popup of the strip: taken as insert B's return, a stray
    // call would repatch the return; nothing is patched, and it is said.
    {
        cRecordingEventLogger log;
        strip.gridItemChosen(5, AUDIO_SOURCE_LOCAL_INPUT, 7);
        strip.gridItemChosen(-1, 4, 5);
        EXPECT_TRUE(log.Contains(QStringLiteral("choice of grid type 5 refused")));
        EXPECT_TRUE(log.Contains(QStringLiteral("choice of grid type -1 refused")));
    }
    EXPECT_TRUE(Holds(2, 3, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 4})));
    EXPECT_TRUE(Holds(4, 5, kNoAudioSource));

    // Unassigning insert B clears its send and its return.
    strip.unassignInsert(1);
    EXPECT_TRUE(Holds(4, 0, kNoAudioSource));
    EXPECT_TRUE(Holds(2, 3, kNoAudioSource));
    EXPECT_FALSE(strip.insertBSendAssigned());
}

// A stereo pair's inserts: "Left" and "Right" send titles, a left flag that follows the right
// channel's send, returns patched and cleared on both channels, and unassigning insert B of the
// left channel clears both channels' sends and returns.
TEST_P(InputStripPopups, StereoInserts)
{
    const sUnitSize& size = GetParam();
    RunOffline(size);
    mManager->setInputsStereoConfig({false, false, true});
    ASSERT_TRUE(WaitUntil([&] { return Input(5).isStereoRHS(); }, kWaitMs));
    cInputChannelBackend& left = Input(4);
    cInputChannelBackend& right = Input(5);
    ASSERT_EQ(left.stereoRHSBackend(), &right);
    std::unique_ptr<cGridSelectionTabsBackend> leftSend(left.createInsertSendGridSelection(1));
    EXPECT_EQ(leftSend->title(), QStringLiteral("Insert B Send for Input 5/6 Left\n(*: currently assigned elsewhere)"));
    std::unique_ptr<cGridSelectionTabsBackend> rightSend(right.createInsertSendGridSelection(1));
    EXPECT_EQ(rightSend->title(),
              QStringLiteral("Insert B Send for Input 5/6 Right\n(*: currently assigned elsewhere)"));
    std::unique_ptr<cGridSelectionTabsBackend> pairReturn(left.createInsertReturnGridSelection(0));
    EXPECT_EQ(pairReturn->title(), QStringLiteral("Insert A Return for Input 5/6"));
    EXPECT_EQ(Cells(*pairReturn, 0).at(2).section('|', 0, 0), QStringLiteral("5/6"));

    // The return from local input 5/6, then "Unassigned": both channels.
    left.gridItemChosen(3, AUDIO_SOURCE_LOCAL_INPUT, 4);
    EXPECT_TRUE(Holds(1, 4, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 4})));
    EXPECT_TRUE(Holds(1, 5, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 5})));
    EXPECT_EQ(left.insertAReturnLabel(), QStringLiteral("Local Input 5/6"));
    left.gridItemChosen(3, AUDIO_SOURCE_NONE, 0);
    EXPECT_TRUE(Holds(1, 4, kNoAudioSource));
    EXPECT_TRUE(Holds(1, 5, kNoAudioSource));

    // Only the right channel's send is patched: the left strip's flag shows it.
    right.gridItemChosen(2, 4, 3);
    EXPECT_TRUE(Holds(4, 3, (sAudioSource{AUDIO_SOURCE_INPUT_INSERT_B_SEND, 5})));
    EXPECT_TRUE(left.insertBSendAssigned());
    EXPECT_EQ(left.insertBSendLabel(), QStringLiteral("Unassigned"));
    left.gridItemChosen(2, 4, 2);
    left.gridItemChosen(4, AUDIO_SOURCE_LOCAL_INPUT, 0);
    EXPECT_TRUE(Holds(4, 2, (sAudioSource{AUDIO_SOURCE_INPUT_INSERT_B_SEND, 4})));
    EXPECT_TRUE(Holds(2, 5, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 1})));
    EXPECT_EQ(OnUnit(4, 3), (sAudioSource{AUDIO_SOURCE_INPUT_INSERT_B_SEND, 5})) << "the partner's send is its own";

    left.unassignInsert(1);
    EXPECT_TRUE(Holds(4, 2, kNoAudioSource));
    EXPECT_TRUE(Holds(4, 3, kNoAudioSource));
    EXPECT_TRUE(Holds(2, 4, kNoAudioSource));
    EXPECT_TRUE(Holds(2, 5, kNoAudioSource));
    EXPECT_FALSE(left.insertBSendAssigned());
    EXPECT_FALSE(left.insertBReturnAssigned());
}

INSTANTIATE_TEST_SUITE_P(EachSize, InputStripPopups, ::testing::Values(kUnit64, kUnit32, kUnit16));

class InputStripPopupsOnce : public InputStripPopups
{
};

// The routing popup with six zones, zones 3 and 4 a stereo pair: one cell per zone in order with
// the pair's right zone hidden but counted, each in its zone's colour and ticked by the
// crosspoint's state; unticking zone 2 switches the crosspoint off in the unit's mixer; lists QML
// could not have sent are refused whole.
TEST_F(InputStripPopupsOnce, MixRouting)
{
    // The program's own offline run: the zones configuration the unit saves outlives the
    // connection.
    const auto runTavish = [this] {
        ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(nVDXUnitType::VDX_T_TAVISH));
        mMapper = mManager->ChannelMapperManager();
    };
    runTavish();
    QList<bool> stereo;
    for (int pair = 0; pair < 8; ++pair)
        stereo.append(pair == 1);
    mManager->setZonesConfig(6, stereo, QVector<int>(16, 0).toList());
    ASSERT_TRUE(WaitUntil([&] { return mManager->numberOfZones() == 6; }, kWaitMs));
    // The unit restores its settings after a new configuration on its own time: a new
    // connection has none of that on its way to undo the routing below. The disconnection goes
    // on once the builder has made the new configuration's links.
    DisconnectFromUnit(*mManager);
    ASSERT_TRUE(WaitUntil([&] { return mManager->ConnectionState() == eConnectionState::NotConnected; }, kWaitMs));
    DeliverDeletes();
    runTavish();
    ASSERT_EQ(mManager->numberOfZones(), 6);
    auto zone = [this](int z) { return qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(z)); };
    ASSERT_TRUE(WaitUntil([&] { return zone(3)->isStereoRHS(); }, kWaitMs));
    cInputChannelBackend& strip = Input(1);
    auto* x = qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(1, 1));
    ASSERT_NE(x, nullptr);
    x->assignSwitchDriver()->setValue(true);
    ASSERT_TRUE(WaitUntil([&] { return CrosspointOn(1, 1); }, kWaitMs));

    std::unique_ptr<cGridSelectionTabsBackend> popup(strip.createMixRoutingGridSelection());
    EXPECT_EQ(popup->title(), QStringLiteral("Zones using %1").arg(strip.numberedName()));
    EXPECT_EQ(popup->mode(), nGridSelectionMode::eChangedOnlySingleParam);
    EXPECT_FALSE(popup->topLevelChoiceActive());
    EXPECT_EQ(Titles(*popup), (QStringList{"Zones 8x100x30"}));
    const QList<cGridSelectionBackendItem*> cells = popup->Grids().first()->Items();
    ASSERT_EQ(cells.size(), 6);
    const QStringList texts{"1: " + zone(0)->name(), "2: " + zone(1)->name(), "3/4: " + zone(2)->name(), "",
                            "5: " + zone(4)->name(), "6: " + zone(5)->name()};
    for (int z = 0; z < 6; ++z) {
        EXPECT_EQ(cells[z]->text(), texts[z]) << z;
        EXPECT_EQ(cells[z]->param1(), z) << z;
        EXPECT_EQ(cells[z]->visible(), z != 3) << z;
        EXPECT_EQ(cells[z]->selected(), z == 1) << z;
        EXPECT_EQ(cells[z]->initialSelected(), z == 1) << z;
        EXPECT_EQ(cells[z]->hasBorderColour(), z != 3) << z;
        if (z != 3) {
            EXPECT_EQ(cells[z]->borderColour(), zone(z)->colour()) << z;
        }
    }

    // Unticking zone 2 and ticking zone 5, as QML sends the changed cells.
    strip.gridItemsChanged(0, {1, 4}, {false, true});
    EXPECT_TRUE(WaitUntil([&] { return !CrosspointOn(1, 1) && CrosspointOn(1, 4); }, kWaitMs));

    // The zone numbers index the strip's crosspoint list: a number outside it, or a list of states
    // that does not pair with the numbers, would index past the list; such a call changes nothing.
    auto* first = qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(0, 1));
    const bool firstBefore = first->IsAssigned();
    {
        cRecordingEventLogger log;
        strip.gridItemsChanged(0, {0, 16}, {!firstBefore, true});
        strip.gridItemsChanged(0, {-1}, {true});
        strip.gridItemsChanged(0, {0, 1}, {!firstBefore});
        EXPECT_TRUE(log.Contains(QStringLiteral("routing change into zone 17 refused")));
        EXPECT_TRUE(log.Contains(QStringLiteral("routing change into zone 0 refused")));
        EXPECT_TRUE(log.Contains(QStringLiteral("routing change with 2 zones and 1 states refused")));
    }
    EXPECT_FALSE(x->IsAssigned());
    EXPECT_EQ(first->IsAssigned(), firstBefore) << "no part of a refused list is applied";
}

// The group summary: muted groups first, then the others with their fader in dB (one decimal,
// "+" above 0 dB), at most five lines and a count of the rest; empty without a group. A group's
// mute shows in its member's summary at once.
TEST_F(InputStripPopupsOnce, GroupSummary)
{
    RunOffline(kUnit16);
    cInputChannelBackend& strip = Input(0);
    EXPECT_EQ(strip.groupGainSummary(), QString()) << "no group";
    auto group = [this](int g) { return qobject_cast<cGroupBackend*>(mManager->groupBackend(g)); };
    struct sMember
    {
        int group;
        bool muted;
        UWORD fader;
    };
    const auto join = [&](const std::vector<sMember>& members) {
        for (const sMember& m : members) {
            group(m.group)->setName(QStringLiteral("G%1").arg(m.group + 1));
            group(m.group)->faderDriver()->setValueUWORD(m.fader);
            group(m.group)->muteSwitchDriver()->setValue(m.muted);
            group(m.group)->gridItemsChosen(cGroupBackend::kInputGrid, {0});
        }
        return WaitUntil(
            [&] {
                for (const sMember& m : members)
                    if (!strip.GroupDriver(m.group)->value() ||
                        group(m.group)->name() != QStringLiteral("G%1").arg(m.group + 1))
                        return false;
                return true;
            },
            kWaitMs);
    };
    ASSERT_TRUE(join({{8, false, 0x7400}, {4, false, 0x8600}, {1, true, 0x8000}}));
    EXPECT_EQ(strip.groupGainSummary(),
              QStringLiteral("Control Groups Assigned:\n\nG2: MUTED\nG5: +6.0 dB\nG9: -12.0 dB"));
    QSignalSpy changed(&strip, &cInputChannelBackend::groupGainSummaryChanged);
    group(8)->muteSwitchDriver()->setValue(true);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(strip.groupGainSummary(),
              QStringLiteral("Control Groups Assigned:\n\nG2: MUTED\nG9: MUTED\nG5: +6.0 dB"));
    group(8)->muteSwitchDriver()->setValue(false);

    // Seven groups: five lines, and the two others counted.
    ASSERT_TRUE(join({{10, false, 0}, {11, false, 0x8000}, {12, false, 0x8000}, {13, false, 0x8000}}));
    EXPECT_EQ(
        strip.groupGainSummary(),
        QStringLiteral("Control Groups Assigned:\n\nG2: MUTED\nG5: +6.0 dB\nG9: -12.0 dB\nG11: -Inf dB\nG12: 0.0 dB"
                       "\n(+2 others...)"));
}

// Names pasted from input 63 of 64: empty lines dropped, spaces trimmed, names past the last
// input dropped; from input 1 four names in order, stereo pairing not considered.
TEST_F(InputStripPopupsOnce, PasteNames)
{
    RunOffline(kUnit64);
    Input(62).pasteMultiple(QStringLiteral("Kick\n\n  Snare  \nHat"));
    EXPECT_TRUE(WaitUntil([&] { return Input(62).name() == "Kick" && Input(63).name() == "Snare"; }, kWaitMs))
        << Input(62).name().toStdString() << " " << Input(63).name().toStdString();
    Input(0).pasteMultiple(QStringLiteral("Vox\nGuitar\n\t\nBass\nKeyboards"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Input(0).name() == "Vox" && Input(1).name() == "Guitar" && Input(2).name() == "Bass" &&
                   Input(3).name() == "Keyboard";
        },
        kWaitMs))
        << Input(3).name().toStdString();
}

// A new user's round on input 1 of an offline VDX-T, through the popups as QML drives them:
// the source to signal generator 2, the routing into zones 1 and 2, insert A's send to a local
// output the unit already feeds (starred, warned, accepted), its return from local input 5, four
// names pasted, and input 1 in group 1, whose mute shows in the strip's summary.
TEST_F(InputStripPopupsOnce, ANewUsersRoundOnInput1)
{
    // A new user's unit: what an earlier test left in this size's settings is not its own.
    cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_T_TAVISH);
    QFile::remove(cFileLocations::NonVolatileFilePath());
    ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(nVDXUnitType::VDX_T_TAVISH));
    mMapper = mManager->ChannelMapperManager();
    ASSERT_NE(mMapper, nullptr);
    cInputChannelBackend& strip = Input(0);
    ASSERT_TRUE(WaitUntil([&] { return strip.channelConnectionCompleted(); }, kWaitMs));

    std::unique_ptr<cGridSelectionTabsBackend> source(strip.createSourceSelectGrid());
    ASSERT_TRUE(source->chooseItem(AUDIO_SOURCE_SIGNAL_GENERATOR, 1));
    EXPECT_TRUE(Holds(0, 0, (sAudioSource{AUDIO_SOURCE_SIGNAL_GENERATOR, 1})));
    EXPECT_EQ(strip.sourceString(), QStringLiteral("Sig Gen 2"));

    // Zones 1 and 2 ticked, as the popup reports the changed cells.
    std::unique_ptr<cGridSelectionTabsBackend> routing(strip.createMixRoutingGridSelection());
    const QList<cGridSelectionBackendItem*> zones = routing->Grids().first()->Items();
    ASSERT_GE(zones.size(), 2);
    const bool wasOn[] = {zones[0]->selected(), zones[1]->selected()};
    zones[0]->setSelected(!wasOn[0]);
    zones[1]->setSelected(!wasOn[1]);
    ASSERT_TRUE(routing->applySelection(false));
    EXPECT_TRUE(WaitUntil([&] { return CrosspointOn(0, 0) != wasOn[0] && CrosspointOn(0, 1) != wasOn[1]; }, kWaitMs));
    if (wasOn[0] || wasOn[1]) {
        std::unique_ptr<cGridSelectionTabsBackend> again(strip.createMixRoutingGridSelection());
        for (int z = 0; z < 2; ++z)
            again->Grids().first()->Items()[z]->setSelected(true);
        ASSERT_TRUE(again->applySelection(false));
    }
    EXPECT_TRUE(WaitUntil([&] { return CrosspointOn(0, 0) && CrosspointOn(0, 1); }, kWaitMs));

    // Insert A's send to a local output the unit feeds: starred, and its choice warns.
    int busy = -1;
    for (int i = 0; i < 8 && busy < 0; ++i)
        if (!mMapper->GetSourceForPatch(ePatch(4), UWORD(i)).IsNoSource())
            busy = i;
    if (busy < 0) {
        busy = 0;
        ASSERT_TRUE(Patch(4, 0, {AUDIO_SOURCE_LOCAL_INPUT, 0}));
    }
    std::unique_ptr<cGridSelectionTabsBackend> send(strip.createInsertSendGridSelection(0));
    EXPECT_TRUE(send->Grids().first()->Items()[busy]->text().endsWith(QLatin1Char('*')));
    const QString warning = send->confirmationForItem(4, busy);
    EXPECT_TRUE(warning.startsWith(QStringLiteral("\nWARNING!\n\nThis will remove existing assignment!\n")))
        << warning.toStdString();
    ASSERT_TRUE(send->chooseItem(4, busy));
    EXPECT_TRUE(Holds(4, busy, (sAudioSource{AUDIO_SOURCE_INPUT_INSERT_A_SEND, 0})));
    EXPECT_EQ(strip.insertASendLabel(), QStringLiteral("Local Output %1").arg(busy + 1));

    std::unique_ptr<cGridSelectionTabsBackend> ret(strip.createInsertReturnGridSelection(0));
    ASSERT_TRUE(ret->chooseItem(AUDIO_SOURCE_LOCAL_INPUT, 4));
    EXPECT_TRUE(Holds(1, 0, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 4})));
    EXPECT_EQ(strip.insertAReturnLabel(), QStringLiteral("Local Input 5"));

    strip.pasteMultiple(QStringLiteral("Lead\nBacking\nPiano\nDrums"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Input(0).name() == "Lead" && Input(1).name() == "Backing" && Input(2).name() == "Piano" &&
                   Input(3).name() == "Drums";
        },
        kWaitMs));

    auto* group = qobject_cast<cGroupBackend*>(mManager->groupBackend(0));
    ASSERT_NE(group, nullptr);
    group->gridItemsChosen(cGroupBackend::kInputGrid, {0});
    ASSERT_TRUE(WaitUntil([&] { return strip.GroupDriver(0)->value(); }, kWaitMs));
    QSignalSpy summary(&strip, &cInputChannelBackend::groupGainSummaryChanged);
    group->muteSwitchDriver()->setValue(true);
    EXPECT_GE(summary.count(), 1);
    EXPECT_EQ(strip.groupGainSummary(), QStringLiteral("Control Groups Assigned:\n\n%1: MUTED").arg(group->name()));
}

} // namespace

} // namespace InputStripPopupsTest
