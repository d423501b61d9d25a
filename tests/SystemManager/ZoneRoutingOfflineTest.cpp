// A user of an offline unit of each size routes zones: a zone's outputs patched to local outputs
// through its output popups (marks, confirmations, unpatching), the texts that say where each
// output goes and the polarity switch of an output with one destination, and inputs and zones
// switched into a zone from its mix routing popup. Every patch and crosspoint is checked in the
// unit's own channel mapper and mixer.
#include "tests/SystemManager/ConnectionSupport.h"

#include "SystemManager/ChannelMapperManager.h"
#include "SystemManager/CrosspointBackends.h"
#include "SystemManager/GridSelectionBackend.h"
#include "SystemManager/ParamHubDrivers.h"
#include "SystemManager/ZoneChannelBackend.h"
#include "UnitFirmware/Core/AudioCoreDM.h"
#include "UnitFirmware/Core/ChannelMapper.h"
#include "UnitFirmware/Core/Mixer.h"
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

class ZoneRouting : public ::testing::TestWithParam<sRoutingCase>, public cConnectionFixture
{
protected:
    ZoneRouting() { mManager->Offline().SetServerPort(0); }

    void RunAndConnect()
    {
        (mManager.get()->*GetParam().mRun)();
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitForSuccess());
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
        mManager->disconnectFromUnit();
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
                const int zone = s.mSourceType == AUDIO_SOURCE_ZONE_OUTPUT        ? s.mSourceNumber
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

TEST_P(ZoneRouting, OutputPopupsTextsAndMixRouting)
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
    EXPECT_EQ(first.zoneOutputTargets(),
              QStringList{"Local Output 1, Local Output 2... (3 Total)"});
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
    EXPECT_EQ(first.zoneOutputPolarityDrivers(),
              QList<QObject*>{mManager->OutputPolarityDriver(ePatch(4), 0)});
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
    EXPECT_EQ(second.zoneOutputTargets(),
              (QStringList{"Unassigned", "Unassigned", "Local Output 6", "Unassigned"}));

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
    EXPECT_TRUE(WaitUntil([&] { return left.stripOutputs() == (QStringList{"Local Output 7", "Local Output 8"}); }))
        << left.stripOutputs().join(',').toStdString();

    // Malformed reports change nothing.
    {
        cTraceWatch watch;
        cExpectErrorTraces refused("routing report of 3 numbers for 1 states refused", 1);
        first.gridItemsChanged(4, {4, 0, 4}, {false});
        EXPECT_TRUE(Holds(4, 0, full));
    }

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
        return unitMixer->Input(0).mXpointOn[1] && unitMixer->Input(1).mXpointOn[1] && unitMixer->Input(2).mXpointOn[1] &&
               !unitMixer->Input(3).mXpointOn[1];
    }));
    auto* fromPair = qobject_cast<cZoneZoneCrossBackend*>(mManager->zoneZoneCrossBackend(1, 2));
    ASSERT_NE(fromPair, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return fromPair->IsAssigned(); }));
    EXPECT_TRUE(WaitUntil([&] { return second.activeCrosspoints().size() == 4; }));
    std::unique_ptr<cGridSelectionTabsBackend> again(second.createMixRoutingGridSelection());
    EXPECT_EQ(Item(*again, 0, 2).section('|', 2, 2), QStringLiteral("1"));
    {
        // A channel the unit does not have refuses the whole report: input 1 stays routed.
        cTraceWatch watch;
        cExpectErrorTraces refused("routing of channel", 2);
        second.gridItemsChanged(2, {0, 0, c.mInputs, 0}, {false, true});
        second.gridItemsChanged(2, {0, 0, 40, 2}, {false, true});
    }
    EXPECT_TRUE(qobject_cast<cZoneInputCrossBackend*>(second.inputCrossBackends().at(0))->assignSwitchDriver()->value());
    // Switching input 1 off in the popup reaches the unit.
    Select(*again, 0, 0, false);
    ASSERT_TRUE(again->applySelection(false));
    EXPECT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return !unitMixer->Input(0).mXpointOn[1];
    }));

    mManager->disconnectFromUnit();
}

const QStringList kThreePages{"Local Outputs 12 4x100x30", "Tether Outputs 128 16x37x25", "I/O Port Outputs 128 16x37x25"};

INSTANTIATE_TEST_SUITE_P(
    Sizes, ZoneRouting,
    ::testing::Values(sRoutingCase{"VDX-L", &cSystemManager::runOfflineOrvel, 64, 12, kThreePages},
                      sRoutingCase{"VDX-M", &cSystemManager::runOfflinePemble, 32, 12,
                                   {"Local Outputs 12 4x100x30", "I/O Port Outputs 128 16x37x25"}},
                      sRoutingCase{"VDX-T", &cSystemManager::runOfflineTavish, 16, 8,
                                   {"Local Outputs 8 4x100x30", "I/O Port Outputs 128 16x37x25"}}));

} // namespace
