// A user of an offline unit of each size routes zones: a zone's outputs patched to local outputs
// through its output popups (marks, confirmations, unpatching), the texts that say where each
// output goes and the polarity switch of an output with one destination, and inputs and zones
// switched into a zone from its mix routing popup; then the I/O patch grid in each of its modes,
// clicked and Shift-dragged, with its header popups. Every patch and crosspoint is checked in
// the unit's own channel mapper and mixer.
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Routing/IOGridBackend.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "tests/SystemManager/App/ConnectionSupport.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vntest;
using ePatch = cChannelMapperDiscovery::ePatchType;

struct sRoutingCase
{
    const char* mLabel;
    void (cSystemManager::*mRun)();
    int mInputs;
    int mLocalOutputs;
    QStringList mOutputPages;
};

void PrintTo(const sRoutingCase& c, std::ostream* os)
{
    *os << c.mLabel;
}

QStringList PageTitles(cGridSelectionTabsBackend& popup)
{
    QStringList titles;
    for (cGridSelectionBackend* page : popup.Grids())
        titles.append(QStringLiteral("%1 %2 %3x%4x%5")
                          .arg(page->title())
                          .arg(page->Items().size())
                          .arg(page->columns())
                          .arg(page->itemWidth())
                          .arg(page->itemHeight()));
    return titles;
}

/// One item as "text|dimmed|selected|visible|hover".
QString Item(cGridSelectionTabsBackend& popup, int page, int index)
{
    const cGridSelectionBackendItem* item = popup.Grids().at(page)->Items().at(index);
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(item->text())
        .arg(item->dimmedText())
        .arg(item->selected())
        .arg(item->visible())
        .arg(item->hoveredInfoString());
}

void Select(cGridSelectionTabsBackend& popup, int page, int index, bool on)
{
    popup.Grids().at(page)->Items().at(index)->setSelected(on);
}

/// While it lives, the error reports of this executable (which does not watch them otherwise)
/// reach the expectations; reports nobody expects are let pass.
class cTraceWatch
{
public:
    cTraceWatch() { FailOnUnexpectedErrorTraces(); }
    ~cTraceWatch() { SetErrorTraceObserver(nullptr); }
    cTraceWatch(const cTraceWatch&) = delete;
    cTraceWatch& operator=(const cTraceWatch&) = delete;

private:
    cExpectErrorTraces mOthers;
};

class OfflineRouting : public ::testing::TestWithParam<sRoutingCase>, public cConnectionFixture
{
protected:
    void RunAndConnect()
    {
        ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(GetParam().mRun));
        mMapper = mManager->ChannelMapperManager();
        mUnitPatches = mManager->OfflineUnitRoot()->AudioCore()->GetChannelMapper();
        ASSERT_NE(mMapper, nullptr);
    }
    cZoneChannelBackend* Zone(int z) const
    {
        return qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(z));
    }
    /// The editor's copy of the patch tables agrees with the unit's.
    bool TablesAgree() const
    {
        cPollLockGuard lock;
        for (int type = 0; type < cChannelMapperDiscovery::NUMBER_OF_PATCH_TYPES; ++type) {
            const auto table = cChannelMapperDiscovery::PatchTableOfType(ePatch(type));
            for (UWORD index = 0; index < mUnitPatches->GetPatchTableSize(table); ++index)
                if (!(mUnitPatches->GetPatchSource(table, index) == mMapper->GetSourceForPatch(ePatch(type), index)))
                    return false;
        }
        return true;
    }
    /// Whether the unit and the editor both hold a patch (the unit's report may be on its way).
    bool Holds(int type, int index, sAudioSource source) const
    {
        return WaitUntil([&] {
            cPollLockGuard lock;
            return mUnitPatches->GetPatchSource(cChannelMapperDiscovery::PatchTableOfType(ePatch(type)),
                                                UWORD(index)) == source &&
                   mMapper->GetSourceForPatch(ePatch(type), UWORD(index)) == source;
        });
    }
    bool Patch(int type, int index, sAudioSource source)
    {
        mMapper->SetSourceForPatch(ePatch(type), UWORD(index), source);
        return Holds(type, index, source);
    }
    /// Four zones, zones 3/4 a stereo pair of two ways, zone 2 of three ways; a new connection
    /// afterwards, so that the unit's own restore after the change cannot undo later patches.
    void Configure()
    {
        QList<bool> stereo;
        for (int pair = 0; pair < GetParam().mInputs / 2; ++pair)
            stereo.append(pair == 1);
        QList<int> ways;
        for (int z = 0; z < GetParam().mInputs; ++z)
            ways.append(z == 1 ? 3 : (z == 2 || z == 3 ? 2 : 0));
        mManager->setZonesConfig(4, stereo, ways);
        ASSERT_TRUE(WaitUntil(
            [&] { return mManager->numberOfZones() == 4 && Zone(3)->isStereoRHS() && Zone(1)->numberOfXOvers() == 3; },
            20000));
        ASSERT_TRUE(WaitUntil([&] { return TablesAgree(); }, 20000));
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
        RunAndConnect();
        ASSERT_EQ(mManager->numberOfZones(), 4);
        ASSERT_TRUE(WaitUntil([&] { return TablesAgree(); }, 20000));
    }
    /// No destination the texts scan carries an output of the first four zones.
    void ClearZoneOutputs()
    {
        const int scan[][2] = {{4, GetParam().mLocalOutputs}, {5, 2}, {6, 128}, {7, 128}, {8, 256}};
        for (const auto& [type, count] : scan)
            for (int i = 0; i < count; ++i) {
                const sAudioSource s = mMapper->GetSourceForPatch(ePatch(type), UWORD(i));
                const int zone = s.mSourceType == AUDIO_SOURCE_ZONE_OUTPUT         ? s.mSourceNumber
                                 : s.mSourceType == AUDIO_SOURCE_ZONE_XOVER_OUTPUT ? s.mSourceNumber >> 8
                                                                                   : -1;
                if (zone >= 0 && zone < 4) {
                    ASSERT_TRUE(Patch(type, i, kNoAudioSource)) << type << ":" << i;
                }
            }
    }

    cChannelMapperManager* mMapper = nullptr;
    cChannelMapper* mUnitPatches = nullptr;
};

TEST_P(OfflineRouting, OutputPopupsTextsAndMixRouting)
{
    const sRoutingCase& c = GetParam();
    RunAndConnect();
    Configure();
    ClearZoneOutputs();
    cZoneChannelBackend& first = *Zone(0);
    cZoneChannelBackend& second = *Zone(1);
    cZoneChannelBackend& left = *Zone(2);
    cZoneChannelBackend& right = *Zone(3);
    const sAudioSource full{AUDIO_SOURCE_ZONE_OUTPUT, 0};
    const sAudioSource input1{AUDIO_SOURCE_LOCAL_INPUT, 0};
    const QString input1Label = mManager->LabelForAudioSource(input1);

    // Local output 3 carries input 1; output 4 a way zone 2 no longer has (way 4 of 3) and
    // output 5 a zone not in use: both count as free.
    ASSERT_TRUE(Patch(4, 2, input1));
    ASSERT_TRUE(Patch(4, 3, {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, UWORD(256 + 3)}));
    ASSERT_TRUE(Patch(4, 4, {AUDIO_SOURCE_ZONE_OUTPUT, 10}));
    for (int i : {0, 1, 2, 3})
        ASSERT_TRUE(Patch(7, i, kNoAudioSource));
    const QString carried = QStringLiteral("Local Output 3 currently assigned to %1").arg(input1Label);

    std::unique_ptr<cGridSelectionTabsBackend> popup(first.createZoneOutputRoutingGridSelection(0));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title(), QStringLiteral("Outputs for Zone 1\n(*: currently assigned elsewhere)"));
    EXPECT_EQ(popup->gridType(), 4);
    EXPECT_EQ(popup->mode(), int(nGridSelectionMode::eChangedOnly));
    EXPECT_TRUE(popup->mayNeedConfirm());
    EXPECT_FALSE(popup->hasTopLevelChoice());
    EXPECT_EQ(PageTitles(*popup), c.mOutputPages);
    EXPECT_EQ(Item(*popup, 0, 0), QStringLiteral("1|0|0|1|"));
    EXPECT_EQ(Item(*popup, 0, 2), QStringLiteral("3*|0|0|1|") + carried);
    EXPECT_EQ(Item(*popup, 0, 3), QStringLiteral("4|0|0|1|")) << "a stale way is free";
    EXPECT_EQ(Item(*popup, 0, 4), QStringLiteral("5|0|0|1|")) << "a zone not in use is free";
    const int ioPage = c.mOutputPages.size() - 1;
    EXPECT_EQ(Item(*popup, ioPage, 0), QStringLiteral("1|1|0|1|I/O Port Output 1: Unavailable"));

    // The user picks local outputs 1 to 3 and I/O port output 1: the confirmation names what is
    // taken and what is absent.
    for (int i : {0, 1, 2})
        Select(*popup, 0, i, true);
    Select(*popup, ioPage, 0, true);
    EXPECT_EQ(popup->confirmationForSelection(false),
              QStringLiteral("\nWARNING!\n\nThis will remove existing assignments!\n%1\n\nChannels unavailable:\n\nI/O "
                             "Port Output 1\n\n\nApply changes anyway?")
                  .arg(carried));
    Select(*popup, ioPage, 0, false);
    // A second popup left open follows the patch tables.
    std::unique_ptr<cGridSelectionTabsBackend> watching(first.createZoneOutputRoutingGridSelection(0));
    QSignalSpy refreshed(watching.get(), &cGridSelectionTabsBackend::updateGridItems);
    QSignalSpy outputs(&first, &cZoneChannelBackend::outputChangedSignal);
    ASSERT_TRUE(popup->applySelection(false));
    for (int i : {0, 1, 2})
        EXPECT_TRUE(Holds(4, i, full)) << i;
    EXPECT_TRUE(WaitUntil([&] { return outputs.count() > 0; }));
    EXPECT_EQ(first.zoneOutputTargets(), QStringList{"Local Output 1, Local Output 2... (3 Total)"});
    EXPECT_EQ(first.stripOutputs(), QStringList{"Local Output 1..."});
    EXPECT_EQ(first.zoneOutputPolarityDrivers(), QList<QObject*>{nullptr}) << "three destinations";
    EXPECT_TRUE(WaitUntil([&] { return refreshed.count() > 0; }));
    watching->refreshItems();
    EXPECT_EQ(Item(*watching, 0, 2), QStringLiteral("3|0|0|1|")) << "the zone's own output is not marked";
    std::unique_ptr<cGridSelectionTabsBackend> reopened(first.createZoneOutputRoutingGridSelection(0));
    EXPECT_EQ(Item(*reopened, 0, 2), QStringLiteral("3|0|1|1|"));

    // Switching two off unpatches them; one destination left gives its polarity switch.
    first.gridItemsChanged(4, {4, 1, 4, 2}, {false, false});
    EXPECT_TRUE(Holds(4, 1, kNoAudioSource));
    EXPECT_TRUE(Holds(4, 2, kNoAudioSource));
    EXPECT_TRUE(WaitUntil([&] { return first.stripOutputs() == QStringList{"Local Output 1"}; }));
    EXPECT_EQ(first.zoneOutputTargets(), QStringList{"Local Output 1"});
    ASSERT_NE(mManager->OutputPolarityDriver(ePatch(4), 0), nullptr);
    EXPECT_EQ(first.zoneOutputPolarityDrivers(), QList<QObject*>{mManager->OutputPolarityDriver(ePatch(4), 0)});
    // Two destinations: both named in the long form, the first and "..." in the short one.
    first.gridItemsChanged(4, {4, 4}, {true});
    EXPECT_TRUE(Holds(4, 4, full));
    EXPECT_TRUE(WaitUntil([&] { return first.stripOutputs() == QStringList{"Local Output 1..."}; }));
    EXPECT_EQ(first.zoneOutputTargets(), QStringList{"Local Output 1, Local Output 5"});
    // Switching off an output that carries another source unpatches it too.
    ASSERT_TRUE(Patch(4, 5, input1));
    first.gridItemsChanged(4, {4, 5}, {false});
    EXPECT_TRUE(Holds(4, 5, kNoAudioSource));

    // Four outputs taken and four absent: three of each listed, then the count of the rest.
    for (int i : {4, 5, 6, 7})
        ASSERT_TRUE(Patch(4, i, {AUDIO_SOURCE_LOCAL_INPUT, UWORD(i)}));
    QString taken;
    for (int i : {4, 5, 6})
        taken += QStringLiteral("%1Local Output %2 currently assigned to %3")
                     .arg(i == 4 ? QString() : QStringLiteral("\n"))
                     .arg(i + 1)
                     .arg(mManager->LabelForAudioSource({AUDIO_SOURCE_LOCAL_INPUT, UWORD(i)}));
    EXPECT_EQ(first.shouldConfirmGridItemsChanged(4, {4, 4, 4, 5, 7, 0, 4, 6, 7, 1, 4, 7, 7, 2, 7, 3, 4, 1},
                                                  {true, true, true, true, true, true, true, true, false}),
              QStringLiteral("\nWARNING!\n\nThis will remove existing assignments!\n%1\n(... 1 more)\n\nChannels "
                             "unavailable:\n\nI/O Port Output 1\nI/O Port Output 2\nI/O Port Output 3\n(... 1 "
                             "more)\n\n\nApply changes anyway?")
                  .arg(taken));
    EXPECT_EQ(first.shouldConfirmGridItemsChanged(4, {4, 1}, {true}), QString()) << "a free output asks nothing";

    // Zone 2's ways: the way popup's title names the way; a way past the zone's is refused.
    std::unique_ptr<cGridSelectionTabsBackend> mid(second.createZoneOutputRoutingGridSelection(2));
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->title(), QStringLiteral("Outputs for Zone 2 Mid\n(*: currently assigned elsewhere)"));
    EXPECT_EQ(mid->gridType(), 6);
    {
        // The title would name an output the zone does not have.
        cTraceWatch watch;
        cExpectErrorTraces refused("Zone 2: no output 4 to route", 1);
        EXPECT_EQ(second.createZoneOutputRoutingGridSelection(4), nullptr);
    }
    Select(*mid, 0, 5, true);
    ASSERT_TRUE(mid->applySelection(false));
    EXPECT_TRUE(Holds(4, 5, (sAudioSource{AUDIO_SOURCE_ZONE_XOVER_OUTPUT, UWORD(256 + 1)})));
    EXPECT_TRUE(WaitUntil([&] { return second.stripOutputs() == QStringList{"Local Output 6"}; }));
    EXPECT_EQ(second.zoneOutputTargets(), (QStringList{"Unassigned", "Unassigned", "Local Output 6", "Unassigned"}));

    // The stereo pair: titles with the side, and the left zone's strip texts followed by the
    // right zone's, refreshed when only the right zone's output moves.
    std::unique_ptr<cGridSelectionTabsBackend> leftFull(left.createZoneOutputRoutingGridSelection(0));
    std::unique_ptr<cGridSelectionTabsBackend> rightHigh(right.createZoneOutputRoutingGridSelection(2));
    ASSERT_TRUE(leftFull && rightHigh);
    EXPECT_EQ(leftFull->title(), QStringLiteral("Outputs for Zone 3/4 Left\n(*: currently assigned elsewhere)"));
    EXPECT_EQ(rightHigh->title(), QStringLiteral("Outputs for Zone 3/4 High Right\n(*: currently assigned elsewhere)"));
    left.gridItemsChanged(4, {4, 6}, {true});
    EXPECT_TRUE(WaitUntil([&] { return left.stripOutputs() == QStringList{"Local Output 7"}; }));
    right.gridItemsChanged(6, {4, 7}, {true});
    EXPECT_TRUE(Holds(4, 7, (sAudioSource{AUDIO_SOURCE_ZONE_XOVER_OUTPUT, UWORD(3 * 256 + 1)})));
    EXPECT_TRUE(WaitUntil([&] {
        return left.stripOutputs() == (QStringList{"Local Output 7", "Local Output 8"});
    })) << left.stripOutputs().join(',').toStdString();

    // Malformed reports change nothing.
    {
        cTraceWatch watch;
        cExpectErrorTraces refused("routing report of 3 numbers for 1 states refused", 1);
        first.gridItemsChanged(4, {4, 0, 4}, {false});
        EXPECT_TRUE(Holds(4, 0, full));
    }

    // Earlier tests on this offline unit may have left crosspoints into zone 2 on (the unit keeps
    // its settings): the counts below start from none.
    const auto switchOff = [](const QList<QObject*>& crosspoints) {
        for (QObject* object : crosspoints) {
            cParamHubBoolDriver* assign = nullptr;
            if (auto* input = qobject_cast<cZoneInputCrossBackend*>(object))
                assign = input->assignSwitchDriver();
            else if (auto* zone = qobject_cast<cZoneZoneCrossBackend*>(object))
                assign = zone->assignSwitchDriver();
            else if (auto* expander = qobject_cast<cZoneExpanderCrossBackend*>(object))
                assign = expander->assignSwitchDriver();
            if (assign && assign->value())
                assign->setValue(false);
        }
    };
    switchOff(second.inputCrossBackends());
    switchOff(second.zoneCrossBackends());
    switchOff(second.expanderCrossBackends());
    ASSERT_TRUE(WaitUntil([&] { return second.activeCrosspoints().isEmpty(); }));

    // The mix routing popup of zone 2: inputs, the zones in use (its own included, the right
    // half a hidden placeholder) and the echo-canceller returns.
    std::unique_ptr<cGridSelectionTabsBackend> mix(second.createMixRoutingGridSelection());
    EXPECT_EQ(mix->title(), QStringLiteral("Channels routed to ") + second.numberedName());
    EXPECT_EQ(mix->gridType(), 2);
    EXPECT_EQ(mix->mode(), int(nGridSelectionMode::eChangedOnly));
    const int returns = mManager->unitNumberOfExpanderReturns();
    QStringList pages{QStringLiteral("Inputs %1 8x100x30").arg(c.mInputs), QStringLiteral("Zones 4 8x100x30")};
    if (returns > 0)
        pages.append(QStringLiteral("AEC SR Returns %1 8x100x30").arg(returns));
    EXPECT_EQ(PageTitles(*mix), pages);
    EXPECT_EQ(Item(*mix, 1, 1), QStringLiteral("2: %1|0|0|1|").arg(second.name())) << "its own entry";
    EXPECT_EQ(Item(*mix, 1, 2), QStringLiteral("3/4: %1|0|0|1|").arg(left.name()));
    EXPECT_EQ(Item(*mix, 1, 3), QStringLiteral("|0|0|0|"));
    // The user routes inputs 1 to 3 and zones 3/4 into zone 2.
    for (int i : {0, 1, 2})
        Select(*mix, 0, i, true);
    Select(*mix, 1, 2, true);
    ASSERT_TRUE(mix->applySelection(false));
    cMixer* unitMixer = mManager->OfflineUnitRoot()->AudioCore()->GetMixer();
    EXPECT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return unitMixer->Input(0).mXpointOn[1] && unitMixer->Input(1).mXpointOn[1] &&
               unitMixer->Input(2).mXpointOn[1] && !unitMixer->Input(3).mXpointOn[1];
    }));
    auto* fromPair = qobject_cast<cZoneZoneCrossBackend*>(mManager->zoneZoneCrossBackend(1, 2));
    ASSERT_NE(fromPair, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return fromPair->IsAssigned(); }));
    EXPECT_TRUE(WaitUntil([&] { return second.activeCrosspoints().size() == 4; })) << second.activeCrosspoints().size();
    std::unique_ptr<cGridSelectionTabsBackend> again(second.createMixRoutingGridSelection());
    EXPECT_EQ(Item(*again, 0, 2).section('|', 2, 2), QStringLiteral("1"));
    {
        // A channel the unit does not have refuses the whole report: input 1 stays routed.
        cTraceWatch watch;
        cExpectErrorTraces refused("routing of channel", 2);
        second.gridItemsChanged(2, {0, 0, c.mInputs, 0}, {false, true});
        second.gridItemsChanged(2, {0, 0, 40, 2}, {false, true});
    }
    EXPECT_TRUE(
        qobject_cast<cZoneInputCrossBackend*>(second.inputCrossBackends().at(0))->assignSwitchDriver()->value());
    // Switching input 1 off in the popup reaches the unit.
    Select(*again, 0, 0, false);
    ASSERT_TRUE(again->applySelection(false));
    EXPECT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return !unitMixer->Input(0).mXpointOn[1];
    }));

    DisconnectFromUnit(*mManager);
}

QStringList Labels(const QList<cIOGridLeftAxisItemBackend*>& headers)
{
    QStringList labels;
    for (const cIOGridAxisItemBackend* header : headers)
        labels.append(header->label());
    return labels;
}

/// One cell as "active|displayed|row|column".
QString CellAt(const cIOGridBackend& grid, int point)
{
    const cIOGridCellBackend* cell = grid.Cells().at(point);
    return QStringLiteral("%1|%2|%3|%4")
        .arg(cell->active())
        .arg(cell->displayed())
        .arg(cell->row())
        .arg(cell->column());
}

TEST_P(OfflineRouting, IOGridModesClicksLinesAndPopups)
{
    const sRoutingCase& c = GetParam();
    RunAndConnect();
    Configure();
    ClearZoneOutputs();
    auto* grid = qobject_cast<cIOGridBackend*>(mManager->ioGrid());
    ASSERT_NE(grid, nullptr);
    // Nothing is built until the page shows the grid.
    EXPECT_EQ(grid->leftAxis()->count(), 0);
    EXPECT_TRUE(grid->cells().isEmpty());
    EXPECT_FALSE(grid->allowControls());
    EXPECT_FALSE(grid->shiftBoxPermitted());
    const bool tether = c.mOutputPages.size() == 3;
    EXPECT_EQ(grid->zoneTargetTypes(), tether ? (QStringList{"Local Outputs", "Tether", "I/O Port"})
                                              : (QStringList{"Local Outputs", "I/O Port"}));
    EXPECT_EQ(grid->directOutTopTitles(), tether ? (QStringList{"Local Outputs", "Tether Outputs", "I/O Port Outputs"})
                                                 : (QStringList{"Local Outputs", "I/O Port Outputs"}));
    EXPECT_EQ(grid->listenTargetTypes(), grid->zoneTargetTypes());
    EXPECT_EQ(grid->inputSourceTypes(),
              tether ? (QStringList{"Local Inputs", "Serial I/O", "Tether", "I/O Port", "SigGen"})
                     : (QStringList{"Local Inputs", "Serial I/O", "I/O Port", "SigGen"}));
    EXPECT_EQ(grid->inputTopTitles(),
              tether ? (QStringList{"Local Inputs", "Playback", "Tether Inputs", "I/O Port Inputs", "SigGen"})
                     : (QStringList{"Local Inputs", "Playback", "I/O Port Inputs", "SigGen"}));

    // Zones to local outputs: a row per zone and per way, a column per output.
    Zone(0)->setName(QStringLiteral("Foyer"));
    Zone(1)->setName(QStringLiteral("Stage"));
    Zone(2)->setName(QStringLiteral("Hall"));
    ASSERT_TRUE(WaitUntil(
        [&] { return Zone(1)->name() == QStringLiteral("Stage") && Zone(2)->name() == QStringLiteral("Hall"); }));
    grid->setForZone(QStringLiteral("Local Outputs"));
    grid->setShowing(true);
    EXPECT_EQ(Labels(grid->Rows()),
              (QStringList{"1: Foyer", "2: Stage", "2: Stage X1", "2: Stage X2", "2: Stage X3", "3: Hall L",
                           "3: Hall LX1", "3: Hall LX2", "4: Hall R", "4: Hall RX1", "4: Hall RX2"}));
    EXPECT_EQ(grid->Rows().at(3)->index(), 256 + 64 + 1);
    EXPECT_EQ(grid->Rows().at(8)->colour(), Zone(2)->colour()) << "the right half takes its partner's colour";
    ASSERT_EQ(grid->Columns().size(), c.mLocalOutputs);
    EXPECT_EQ(grid->Columns().at(0)->label(), QStringLiteral("1"));
    EXPECT_EQ(grid->Columns().at(0)->patchType(), 4);
    ASSERT_EQ(grid->Cells().size(), c.mLocalOutputs);
    EXPECT_TRUE(grid->shiftLineForbidColumnDupes());

    // A click patches, a second click on the patched cell unpatches.
    const sAudioSource zone1{AUDIO_SOURCE_ZONE_OUTPUT, 0};
    EXPECT_FALSE(grid->clicked(0, 0));
    EXPECT_TRUE(Holds(4, 0, zone1));
    EXPECT_TRUE(WaitUntil([&] { return grid->valueAt(0, 0); }));
    EXPECT_EQ(CellAt(*grid, 0), QStringLiteral("1|1|0|0"));
    // A click on another zone in the same column moves the output to it.
    grid->clicked(1, 0);
    EXPECT_TRUE(Holds(4, 0, (sAudioSource{AUDIO_SOURCE_ZONE_OUTPUT, 1})));
    EXPECT_TRUE(WaitUntil([&] { return CellAt(*grid, 0) == QStringLiteral("1|1|1|0"); }));
    EXPECT_FALSE(grid->valueAt(0, 0));
    grid->clicked(1, 0);
    EXPECT_TRUE(Holds(4, 0, kNoAudioSource));
    EXPECT_TRUE(WaitUntil([&] { return !grid->Cells().at(0)->active(); }));
    // A way row patches the way; a way the zone no longer has shows nothing.
    grid->clicked(3, 2);
    EXPECT_TRUE(Holds(4, 2, (sAudioSource{AUDIO_SOURCE_ZONE_XOVER_OUTPUT, UWORD(256 + 1)})));
    EXPECT_TRUE(WaitUntil([&] { return CellAt(*grid, 2) == QStringLiteral("1|1|3|2"); }));
    ASSERT_TRUE(Patch(4, 2, {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, UWORD(256 + 5)}));
    EXPECT_TRUE(WaitUntil([&] { return !grid->Cells().at(2)->active(); }));
    // Shift lines: over mixed points only the unpatched ones are patched; over patched points
    // all are unpatched; an empty line counts as patched.
    EXPECT_EQ(grid->getLineColour({}, {}), 0);
    grid->clicked(0, 0);
    ASSERT_TRUE(WaitUntil([&] { return grid->valueAt(0, 0); }));
    EXPECT_EQ(grid->getLineColour({0, 0}, {0, 1}), 1);
    grid->shiftLineClick({0, 0}, {0, 1});
    EXPECT_TRUE(Holds(4, 0, zone1));
    EXPECT_TRUE(Holds(4, 1, zone1));
    ASSERT_TRUE(WaitUntil([&] { return grid->getLineColour({0, 0}, {0, 1}) == 0; }));
    grid->shiftLineClick({0, 0}, {0, 1});
    EXPECT_TRUE(Holds(4, 0, kNoAudioSource));
    EXPECT_TRUE(Holds(4, 1, kNoAudioSource));
    {
        // Places outside the grid name no cell: nothing is patched.
        cTraceWatch watch;
        cExpectErrorTraces refused("outside the grid refused", 2);
        EXPECT_FALSE(grid->valueAt(-1, 0));
        EXPECT_FALSE(grid->valueAt(0, c.mLocalOutputs));
        grid->clicked(11, 0);
        grid->clicked(0, -1);
        grid->shiftLineClick({0}, {});
    }
    EXPECT_TRUE(Holds(4, 0, kNoAudioSource));
    // A patch report for a point past the cells (a table longer than this unit's outputs) has no
    // cell to move: it must not index past the list.
    grid->PatchSourceChanged(4, c.mLocalOutputs + 3, AUDIO_SOURCE_ZONE_OUTPUT, 0, 1, 0);
    grid->PatchSourceChanged(4, -1, AUDIO_SOURCE_ZONE_OUTPUT, 0, 1, 0);
    EXPECT_EQ(grid->Cells().size(), c.mLocalOutputs);
    // A point moved to a zone not in use shows nothing, rather than its old zone.
    grid->clicked(1, 4);
    ASSERT_TRUE(WaitUntil([&] { return grid->valueAt(1, 4); }));
    ASSERT_TRUE(Patch(4, 4, {AUDIO_SOURCE_ZONE_OUTPUT, 10}));
    EXPECT_TRUE(WaitUntil([&] { return !grid->Cells().at(4)->active(); }));

    // The zone outputs page of zone 1 says where its output goes after a Shift line.
    grid->shiftLineClick({0, 0}, {0, 1});
    EXPECT_TRUE(
        WaitUntil([&] { return Zone(0)->zoneOutputTargets() == QStringList{"Local Output 1, Local Output 2"}; }));

    // Hidden, the grid drops reports; shown again it reads the tables afresh.
    grid->setShowing(false);
    ASSERT_TRUE(Patch(4, 5, zone1));
    EXPECT_FALSE(grid->Cells().at(5)->active());
    grid->ScheduleRefresh();
    EXPECT_FALSE(grid->RefreshPending()) << "no rebuild while hidden";
    grid->setShowing(true);
    EXPECT_EQ(CellAt(*grid, 5), QStringLiteral("1|1|0|5"));
    // Requests within the delay give one rebuild.
    QSignalSpy rebuilt(grid, &cIOGridBackend::cellsChanged);
    for (int i = 0; i < 5; ++i)
        grid->ScheduleRefresh();
    EXPECT_TRUE(WaitUntil([&] { return rebuilt.count() == 1 && !grid->RefreshPending(); }));
    EXPECT_EQ(rebuilt.count(), 1);

    // Monitor outputs: two rows; a mode the monitor outputs lack is refused and changes nothing.
    grid->setForListenOut(QStringLiteral("Local Outputs"));
    EXPECT_EQ(Labels(grid->Rows()), (QStringList{"Monitor L", "Monitor R"}));
    {
        cTraceWatch watch;
        cExpectErrorTraces refused("Invalid param 'AEC' to cIOGridBackend::setForListenOut", 1);
        cExpectErrorTraces empty("Invalid param '' to cIOGridBackend::setForZone", 1);
        cExpectErrorTraces tie("Invalid param 'Local Outputs' or 'Bogus' to cIOGridBackend::setForTieLine", 1);
        grid->setForListenOut(QStringLiteral("AEC"));
        grid->setForZone(QString());
        grid->setForTieLine(QStringLiteral("Bogus"), QStringLiteral("Local Outputs"));
    }
    EXPECT_EQ(grid->ModeSourceType(), AUDIO_SOURCE_MONITOR_OUTPUT);
    EXPECT_EQ(Labels(grid->Rows()), (QStringList{"Monitor L", "Monitor R"}));

    // Inputs 5 and 6 a stereo pair named Lectern: one row for both; a click in column 4 of that
    // row patches local input 3 to channel 5 and input 4 to channel 6.
    auto* input5 = qobject_cast<cInputChannelBackend*>(mManager->inputChannelBackend(4));
    ASSERT_NE(input5, nullptr);
    QList<bool> pairs = QVector<bool>(c.mInputs / 2, false).toList();
    pairs[2] = true;
    mManager->MixerConfigurationDiscovery()->SetInputsStereoConfig(pairs);
    ASSERT_TRUE(WaitUntil([&] { return input5->isStereoLHS(); }, 20000));
    input5->setName(QStringLiteral("Lectern"));
    ASSERT_TRUE(WaitUntil([&] { return input5->name() == QStringLiteral("Lectern"); }));
    grid->setForInput(QStringLiteral("Local Inputs"));
    ASSERT_EQ(grid->Rows().size(), c.mInputs - 1);
    EXPECT_EQ(grid->Rows().at(4)->label(), QStringLiteral("5/6: Lectern"));
    EXPECT_EQ(grid->Rows().at(5)->index(), 6);
    EXPECT_TRUE(grid->shiftLineForbidRowDupes());
    grid->clicked(4, 3);
    EXPECT_TRUE(Holds(0, 4, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 2})));
    EXPECT_TRUE(Holds(0, 5, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 3})));
    EXPECT_TRUE(WaitUntil([&] { return CellAt(*grid, 5) == QStringLiteral("1|1|4|3"); }));
    EXPECT_EQ(CellAt(*grid, 4), QStringLiteral("1|1|4|2"));
    EXPECT_TRUE(grid->valueAt(4, 3));
    // Local input 5 to input channel 1, as the user does.
    grid->clicked(0, 4);
    EXPECT_TRUE(Holds(0, 0, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 4})));
    // The signal generators are not paired: the column is taken as clicked.
    grid->setForInput(QStringLiteral("SigGen"));
    EXPECT_EQ(grid->Columns().size(), 8);
    grid->clicked(4, 3);
    EXPECT_TRUE(Holds(0, 4, (sAudioSource{AUDIO_SOURCE_SIGNAL_GENERATOR, 3})));

    // Direct outputs: a row per input channel, the pair as L and R.
    grid->setForDirectOut(QStringLiteral("Local Outputs"));
    ASSERT_EQ(grid->Rows().size(), c.mInputs);
    EXPECT_EQ(grid->Rows().at(4)->label(), QStringLiteral("5: Lectern L"));
    EXPECT_EQ(grid->Rows().at(5)->label(), QStringLiteral("6: Lectern R"));
    grid->clicked(5, 3);
    EXPECT_TRUE(Holds(4, 3, (sAudioSource{AUDIO_SOURCE_INPUT_DIRECT_OUT, 5})));
    EXPECT_TRUE(WaitUntil([&] { return CellAt(*grid, 3) == QStringLiteral("1|1|5|3"); }));

    // Tie lines: a source straight to an output.
    grid->setForTieLine(QStringLiteral("Local Inputs"), QStringLiteral("Local Outputs"));
    ASSERT_EQ(grid->Rows().size(), c.mLocalOutputs);
    EXPECT_EQ(grid->Columns().at(2)->audioSourceType(), AUDIO_SOURCE_LOCAL_INPUT);
    grid->clicked(6, 2);
    EXPECT_TRUE(Holds(4, 6, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 2})));
    EXPECT_TRUE(WaitUntil([&] { return CellAt(*grid, 6) == QStringLiteral("1|1|6|2"); }));
    grid->setForTieLine(QStringLiteral("SigGen"), QStringLiteral("Local Outputs"));
    const sAudioSource generator8{AUDIO_SOURCE_SIGNAL_GENERATOR, 7};
    grid->clicked(6, 7);
    EXPECT_TRUE(Holds(4, 6, generator8));

    // Header popups: none for a header with neither a source nor an output; local input 1's with
    // its mic pre, reaching the unit's analogue input; an output's with its polarity.
    EXPECT_FALSE(grid->preparePopup(1, 0, 9, -1));
    EXPECT_EQ(grid->popupInfo(), QStringLiteral("Unavailable\n\nUnassigned"));
    EXPECT_EQ(grid->popupChannel(), -1);
    EXPECT_TRUE(grid->preparePopup(0, 2, 9, -1));
    EXPECT_EQ(grid->popupTitle(), mManager->LabelForAudioSource({AUDIO_SOURCE_LOCAL_INPUT, 2}));
    EXPECT_EQ(grid->popupChannel(), 2);
    EXPECT_TRUE(grid->popupInfo().startsWith(QStringLiteral("Assigned to:\nI/P "))) << grid->popupInfo().toStdString();
    ASSERT_NE(grid->popupMicPreGainDriver(), nullptr);
    ASSERT_NE(grid->popupMicPrePadDriver(), nullptr);
    ASSERT_NE(grid->popupMicPre48VDriver(), nullptr);
    EXPECT_EQ(grid->popupSRCBypassDriver(), nullptr);
    EXPECT_TRUE(grid->MicPreHub()->HasTarget());
    EXPECT_TRUE(WaitUntil([&] { return grid->popupMicPreGainDriver()->answered(); }))
        << "the unit's \"Unit Analogue Input, Number 03\" answers";
    grid->popupClosed();
    EXPECT_EQ(grid->popupMicPreGainDriver(), nullptr);
    EXPECT_EQ(grid->popupMicPrePadDriver(), nullptr);
    EXPECT_EQ(grid->popupMicPre48VDriver(), nullptr);
    EXPECT_FALSE(grid->MicPreHub()->HasTarget());
    EXPECT_TRUE(grid->preparePopup(AUDIO_SOURCE_SIGNAL_GENERATOR, 7, 9, -1));
    EXPECT_EQ(grid->popupTitle(), mManager->LabelForAudioSource(generator8));
    EXPECT_EQ(grid->popupInfo(), QStringLiteral("Assigned to:\nLocal Output 7"));
    EXPECT_EQ(grid->popupMicPreGainDriver(), nullptr) << "no mic pre";
    EXPECT_TRUE(grid->preparePopup(1, 0, 4, 6));
    EXPECT_EQ(grid->popupTitle(), QStringLiteral("Local Output 7"));
    EXPECT_EQ(grid->popupChannel(), 6);
    EXPECT_EQ(grid->popupInfo(), QStringLiteral("Assigned to:\n") + mManager->LabelForAudioSource(generator8));
    EXPECT_EQ(grid->popupOutputPolarityDriver(), mManager->OutputPolarityDriver(ePatch(4), 6));
    EXPECT_NE(grid->popupOutputPolarityDriver(), nullptr);
    EXPECT_EQ(grid->popupOutputSampleRateDriver(), nullptr);
    EXPECT_EQ(grid->popupOutputSampleRateNote(), QString());
    ASSERT_TRUE(Patch(7, 0, kNoAudioSource));
    EXPECT_TRUE(grid->preparePopup(1, 0, 7, 0));
    EXPECT_EQ(grid->popupInfo(), QStringLiteral("Unavailable\n\nUnassigned"));
    EXPECT_EQ(grid->popupOutputSampleRateDriver(), nullptr) << "no card in Port B";
    EXPECT_EQ(grid->popupOutputSampleRateNote(), QString());
    grid->popupClosed();
    // Offline, an (absent) I/O port input offers its stored preamp settings, on the unit's
    // "Port B Analogue Input, Number 02", and no SRC bypass.
    EXPECT_TRUE(grid->preparePopup(AUDIO_SOURCE_IO_PORT_INPUT, 1, 9, -1));
    EXPECT_TRUE(grid->popupInfo().startsWith(QStringLiteral("Unavailable\n\n"))) << grid->popupInfo().toStdString();
    ASSERT_NE(grid->popupMicPreGainDriver(), nullptr);
    EXPECT_EQ(grid->popupSRCBypassDriver(), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return grid->popupMicPreGainDriver()->answered(); }))
        << "the unit's \"Port B Analogue Input, Number 02\" answers";
    grid->popupClosed();

    // The patches this test made are taken back for the tests that follow.
    mManager->MixerConfigurationDiscovery()->SetInputsStereoConfig(QVector<bool>(c.mInputs / 2, false).toList());
    ASSERT_TRUE(WaitUntil([&] { return !input5->isStereoLHS(); }, 20000));
    for (int i : {0, 4, 5})
        ASSERT_TRUE(Patch(0, i, {AUDIO_SOURCE_LOCAL_INPUT, UWORD(i)}));
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->ioGrid(), nullptr);
}

const QStringList kThreePages{"Local Outputs 12 4x100x30", "Tether Outputs 128 16x37x25",
                              "I/O Port Outputs 128 16x37x25"};

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineRouting,
                         ::testing::Values(sRoutingCase{"VDX-L", &cSystemManager::runOfflineOrvel, 64, 12, kThreePages},
                                           sRoutingCase{"VDX-M",
                                                        &cSystemManager::runOfflinePemble,
                                                        32,
                                                        12,
                                                        {"Local Outputs 12 4x100x30", "I/O Port Outputs 128 16x37x25"}},
                                           sRoutingCase{
                                               "VDX-T",
                                               &cSystemManager::runOfflineTavish,
                                               16,
                                               8,
                                               {"Local Outputs 8 4x100x30", "I/O Port Outputs 128 16x37x25"}}));

} // namespace
