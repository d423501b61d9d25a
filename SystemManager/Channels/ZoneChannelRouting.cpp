// What feeds a zone and where its outputs go: the mix routing popup (inputs, zones and
// echo-canceller returns switched into the zone), the output routing popups that patch the zone's
// full-range output and ways to physical outputs with their confirmation, the texts that list where
// each output goes and the polarity switch of an output with one destination.
#include "SystemManager/Channels/ZoneChannelBackend.h"

#include "Common/ChannelMapper/ChannelMapperBase.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/PatchPopups.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/SourceLabels.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace {

constexpr int kRoutedLocalOutputs = cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT;
constexpr int kRoutedRecorders = cChannelMapperDiscovery::PATCH_TYPE_IMX6_INPUT;
constexpr int kRoutedTetherOutputs = cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT;
constexpr int kRoutedIOPortOutputs = cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT;
constexpr int kRoutedAECInputs = cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT;
/// The recorder inputs a zone output may feed (the patch table holds more).
constexpr int kRoutedRecorderInputs = 2;
constexpr int kRoutedPortChannels = cChannelMapperBase::kNumberOfPortOutputs;
constexpr int kRoutingMinimumWidth = 200;
constexpr int kRoutingMinimumHeight = 100;
// Confirmation texts spell out this many entries of each list and give the rest as a number.
constexpr int kListedInConfirmation = 3;

// The mix routing popup's kinds of item (param2).
constexpr int kRoutedInput = 0;
constexpr int kRoutedZone = 1;
// gridItemsChanged() tests for the two kinds above and treats any other value as a return, so a
// new kind needs its own branches there, both for the limit and for the driver.
constexpr int kRoutedReturn = 2;

struct sRoutingPageSize
{
    int columns;
    int width;
    int height;
};

// Larger pages get more columns, and past 64 cells also smaller ones: 16 outputs make 4 rows of 4,
// 64 make 8 rows of 8, and 65 switch to 16 columns of narrow cells.
sRoutingPageSize RoutingPageSize(int n)
{
    if (n <= 16)
        return {4, 100, 30};
    if (n <= 64)
        return {8, 100, 30};
    return {16, 37, 25};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sources and counts

sAudioSource cZoneChannelBackend::OutputSource(int w) const
{
    // Output 0 is the full-range output, indexed by the zone alone; a negative number is read as 0
    // too.
    if (w <= 0)
        return {AUDIO_SOURCE_ZONE_OUTPUT, UWORD(mZone)};
    // Zone and way share one number, the zone above the low byte and the zero-based way in it:
    // zone index 3, output 2 gives 3 * 256 + 1 = 769. The way must stay below 256 or it would run
    // into the next zone's numbers.
    return {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, UWORD(mZone * 256 + (w - 1))};
}

namespace {

/// The destinations a zone output's texts scan, in order, with their counts.
QList<QPair<int, int>> TargetScan(int localOutputs)
{
    // The order matters to the reader: the texts name the first one or two matches, so local
    // outputs are named ahead of recorders, and both ahead of the link and port outputs.
    return {{kRoutedLocalOutputs, localOutputs},
            {kRoutedRecorders, kRoutedRecorderInputs},
            {kRoutedTetherOutputs, kRoutedPortChannels},
            {kRoutedIOPortOutputs, kRoutedPortChannels},
            {kRoutedAECInputs, cChannelMapperBase::kNumberOfExpanderModuleInputs}};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The mix routing popup

cGridSelectionTabsBackend* cZoneChannelBackend::createMixRoutingGridSelection()
{
    // Items carry the channel number first and its kind second, the pairs gridItemsChanged() reads
    // back.
    auto* popup = new cGridSelectionTabsBackend(nullptr, eMixRoutingGrid, nGridSelectionMode::eChangedOnly,
                                                QStringLiteral("Channels routed to %1").arg(numberedName()), this, 0,
                                                QString(), false, -1, -1, kRoutingMinimumWidth, kRoutingMinimumHeight);
    QList<cGridSelectionBackend*> pages;

    // One item per channel; a stereo right half holds its place invisibly.
    const auto channelItem = [](cGridSelectionBackend* page, int number, int kind, bool stereoLeft, bool stereoRight,
                                const QString& name, const QColor& colour, bool on) {
        // The placeholder keeps the right half's number and grid position but not its state;
        // gridItemsChanged() skips right halves as well, so the pair is switched through the left.
        if (stereoRight) {
            auto* placeholder = new cGridSelectionBackendItem(page, QString(), number, kind);
            placeholder->SetVisible(false);
            return placeholder;
        }
        // The name goes in last so that percent signs in it are not taken for markers. Number 2 as
        // a left half gives "3/4: name".
        const QString text = stereoLeft ? QStringLiteral("%1/%2: %3").arg(number + 1).arg(number + 2).arg(name)
                                        : QStringLiteral("%1: %2").arg(number + 1).arg(name);
        auto* item = new cGridSelectionBackendItem(page, text, number, kind, on);
        item->SetBorderColour(colour);
        return item;
    };

    auto* inputs = new cGridSelectionBackend(popup, QStringLiteral("Inputs"), 8, 100, 30, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (int i = 0; i < mUnit.unitNumberOfInputs(); ++i) {
        const auto* input = qobject_cast<const cInputChannelBackend*>(mUnit.inputChannelBackend(i));
        // The list of crosspoints may be shorter than the unit's channel count; a channel without
        // one is shown as off instead of being read past the end.
        const bool on = i < mInputCrossBackends.size() && mInputCrossBackends[i]->IsAssigned();
        // A channel whose backend is missing still gets an item, as a mono one with an empty name
        // and no colour, so the numbering has no gaps.
        items.append(channelItem(inputs, i, kRoutedInput, input && input->isStereoLHS(), input && input->isStereoRHS(),
                                 input ? input->name() : QString(), input ? input->colour() : QColor(), on));
    }
    inputs->SetItems(items);
    pages.append(inputs);

    auto* zones = new cGridSelectionBackend(popup, QStringLiteral("Zones"), 8, 100, 30, QString(), true);
    items.clear();
    for (int f = 0; f < mUnit.numberOfZones(); ++f) {
        const auto* zone = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(f));
        const bool on = f < mZoneCrossBackends.size() && mZoneCrossBackends[f]->IsAssigned();
        items.append(channelItem(zones, f, kRoutedZone, zone && zone->isStereoLHS(), zone && zone->isStereoRHS(),
                                 zone ? zone->name() : QString(), zone ? zone->colour() : QColor(), on));
    }
    zones->SetItems(items);
    pages.append(zones);

    // The returns page is left out when the unit has no echo canceller or no returns. Items are
    // still told apart by kind, not by page, so its absence does not affect how changes are read.
    if (mUnit.AECBackend() && mUnit.unitNumberOfExpanderReturns() > 0) {
        auto* returns = new cGridSelectionBackend(popup, QStringLiteral("AEC SR Returns"), 8, 100, 30, QString(), true);
        items.clear();
        for (int r = 0; r < mUnit.unitNumberOfExpanderReturns(); ++r) {
            const bool on = r < mExpanderCrossBackends.size() && mExpanderCrossBackends[r]->IsAssigned();
            items.append(new cGridSelectionBackendItem(returns, QString::number(r + 1), r, kRoutedReturn, on));
        }
        returns->SetItems(items);
        pages.append(returns);
    }
    popup->SetGrids(pages);
    return popup;
}

// Both kinds of routing popup report here. Types from eOutputRoutingGridBase up patch outputs and
// go to ApplyRoutingChanges(); eMixRoutingGrid switches this zone's crosspoints; other types are
// ignored. Item k has its numbers at 2k and 2k + 1: for the mix, numbers 5, 0, 2, 1 with states
// true, false switch input index 5 on and zone index 2 off.
void cZoneChannelBackend::gridItemsChanged(int gridType, QList<int> Params, QList<bool> RoutingState)
{
    // Each reported item is two numbers and a state: any other shape would read past the lists.
    if (Params.size() != 2 * RoutingState.size()) {
        DEBUG_ERR_TRACE("Zone %d: routing report of %d numbers for %d states refused", mZone + 1, Params.size(),
                        RoutingState.size());
        return;
    }
    if (gridType >= eOutputRoutingGridBase) {
        ApplyRoutingChanges(gridType - eOutputRoutingGridBase, Params, RoutingState);
        return;
    }
    if (gridType != eMixRoutingGrid)
        return;
    // Every item is checked before any is applied: a report naming a channel the unit does not
    // have changes nothing.
    for (int k = 0; k < RoutingState.size(); ++k) {
        const int channel = Params[2 * k];
        const int kind = Params[2 * k + 1];
        // The kind chooses which count bounds the channel, so the same number can be valid as an
        // input and refused as a return.
        const int limit = kind == kRoutedInput  ? mUnit.unitNumberOfInputs()
                          : kind == kRoutedZone ? mUnit.unitNumberOfMixes()
                                                : mUnit.unitNumberOfExpanderReturns();
        if (channel < 0 || channel >= limit) {
            DEBUG_ERR_TRACE("Zone %d: routing of channel %d (kind %d) refused: the unit has %d", mZone + 1, channel,
                            kind, limit);
            return;
        }
    }
    for (int k = 0; k < RoutingState.size(); ++k) {
        const int channel = Params[2 * k];
        const int kind = Params[2 * k + 1];
        const bool on = RoutingState[k];
        // Stays null when a return has no crosspoint in the list, and the item is then passed over
        // without stopping the ones after it.
        cParamHubBoolDriver* assign = nullptr;
        if (kind == kRoutedInput) {
            const auto* input = qobject_cast<const cInputChannelBackend*>(mUnit.inputChannelBackend(channel));
            // A right half is left alone here, since the popup offers the pair under the left
            // half's number. The size test is still needed after the check against the unit's
            // count, because the crosspoint list can be shorter than that count.
            if ((input && input->isStereoRHS()) || channel >= mInputCrossBackends.size())
                continue;
            assign = mInputCrossBackends[channel]->AssignDriver();
        } else if (kind == kRoutedZone) {
            const auto* zone = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(channel));
            if ((zone && zone->isStereoRHS()) || channel >= mZoneCrossBackends.size())
                continue;
            assign = mZoneCrossBackends[channel]->AssignDriver();
        } else if (channel < mExpanderCrossBackends.size()) {
            assign = mExpanderCrossBackends[channel]->AssignDriver();
        }
        if (assign)
            assign->setValue(on);
    }
}

// ---------------------------------------------------------------------------------------------
// The output routing popups

cGridSelectionTabsBackend* cZoneChannelBackend::createZoneOutputRoutingGridSelection(int WhichOutput)
{
    // The title names the way from zoneOutputs(): an output the zone lacks has no name there.
    if (WhichOutput < 0 || WhichOutput > mNumberOfXOvers) {
        DEBUG_ERR_TRACE("Zone %d: no output %d to route (the zone has %d ways)", mZone + 1, WhichOutput,
                        mNumberOfXOvers);
        return nullptr;
    }
    QString label;
    QString side;
    if (mIsStereoLHS) {
        label = QStringLiteral("%1/%2").arg(mZone + 1).arg(mZone + 2);
        side = QStringLiteral(" Left");
    } else if (mIsStereoRHS) {
        // A right half counts the pair from its partner, so index 5 reads "5/6" with " Right",
        // matching the "5/6" its left half at index 4 shows.
        label = QStringLiteral("%1/%2").arg(mZone).arg(mZone + 1);
        side = QStringLiteral(" Right");
    } else {
        label = QString::number(mZone + 1);
    }
    const QString hint = QStringLiteral("\n(*: currently assigned elsewhere)");
    // The arguments go in together through one arg() call, so a marker inside a way's name is not
    // filled by the argument after it. The full-range output has no way name and uses the shorter
    // text.
    const QString title =
        WhichOutput == 0
            ? QStringLiteral("Outputs for Zone %1%2").arg(label, side) + hint
            : QStringLiteral("Outputs for Zone %1 %2%3").arg(label, zoneOutputs().value(WhichOutput), side) + hint;
    // The output number travels inside the grid type. updateGridItem(), gridItemsChanged() and
    // shouldConfirmGridItemsChanged() subtract the base to get it back, so the popup needs no
    // other link to the output.
    const int gridType = eOutputRoutingGridBase + WhichOutput;
    auto* popup = new cGridSelectionTabsBackend(nullptr, gridType, nGridSelectionMode::eChangedOnly, title, this, 0,
                                                QString(), false, -1, -1, kRoutingMinimumWidth, kRoutingMinimumHeight);
    // Switching an output on here can take it from another source, so the popup is marked as one
    // that may need a question first; shouldConfirmGridItemsChanged() supplies the wording.
    popup->SetMayNeedConfirm(true);

    QList<QPair<QString, int>> tabs{{QStringLiteral("Local Outputs"), kRoutedLocalOutputs}};
    // The tether tab depends on the unit having a link at the moment the popup is built, while
    // local and port outputs are offered regardless.
    if (mUnit.HasTetherLink())
        tabs.append({QStringLiteral("Tether Outputs"), kRoutedTetherOutputs});
    tabs.append({QStringLiteral("I/O Port Outputs"), kRoutedIOPortOutputs});

    const sAudioSource source = OutputSource(WhichOutput);
    QList<cGridSelectionBackend*> pages;
    for (const auto& [name, patchType] : tabs) {
        // The number of local outputs comes from the unit; the other two tabs have the fixed
        // channel count of a port.
        const int n = patchType == kRoutedLocalOutputs ? mUnit.unitNumberOfLocalOutputs() : kRoutedPortChannels;
        const sRoutingPageSize size = RoutingPageSize(n);
        auto* page = new cGridSelectionBackend(popup, name, size.columns, size.width, size.height, QString(), true);
        QList<cGridSelectionBackendItem*> items;
        for (int i = 0; i < n; ++i) {
            // An item carries the patch type first and the index second, the order in which
            // ApplyRoutingChanges() and the confirmation read them. It starts on when that
            // output's present source equals this zone output.
            auto* item = new cGridSelectionBackendItem(page, QString::number(i + 1), patchType, i,
                                                       nPatchPopups::SourceOf(mUnit, patchType, i) == source);
            // The new cell goes through the same call that updates existing ones, so its first
            // look and later refreshes follow one rule.
            updateGridItem(item, gridType);
            items.append(item);
        }
        page->SetItems(items);
        pages.append(page);
    }
    popup->SetGrids(pages);
    nPatchPopups::FollowPatches(mUnit, popup);
    return popup;
}

// Despite its name, WhichOutput is a grid type, from which the base is taken off below. The result
// is the question to put to the user, or an empty text when the changes displace nothing and each
// output is available.
QString cZoneChannelBackend::shouldConfirmGridItemsChanged(int WhichOutput, QList<int> Params, QList<bool> RoutingState)
{
    if (WhichOutput < eOutputRoutingGridBase)
        DEBUG_ERR_TRACE("cZoneChannelBackend::shouldConfirmGridItemsChanged Only valid for grid types >= 4 (%d)",
                        WhichOutput);
    if (Params.size() != 2 * RoutingState.size()) {
        DEBUG_ERR_TRACE("Zone %d: confirmation of %d numbers for %d states refused", mZone + 1, Params.size(),
                        RoutingState.size());
        return QString();
    }
    // Held at 0 or above, so a type below the base is examined as the full-range output.
    const sAudioSource source = OutputSource(std::max(0, WhichOutput - eOutputRoutingGridBase));
    QString assignedList;
    QString unavailableList;
    int assignedCount = 0;
    int unavailableCount = 0;
    for (int k = 0; k < RoutingState.size(); ++k) {
        // Switching an output off cannot displace another source, so just the items being switched
        // on are looked at.
        if (!RoutingState[k])
            continue;
        const int patchType = Params[2 * k];
        const int index = Params[2 * k + 1];
        bool available = true;
        bool assigned = false;
        QString assignedText;
        nPatchPopups::DestinationStatus(mUnit, source, patchType, index, available, assigned, assignedText);
        // The count rises inside the condition, after the availability test, so it covers each
        // unavailable output while the list takes the first three. With five unavailable, three
        // are named and "(... 2 more)" follows.
        if (!available && unavailableCount++ < kListedInConfirmation)
            unavailableList += QStringLiteral("\n") + nSourceLabels::LabelForPatch(patchType, index);
        if (assigned) {
            // The count is raised outside this test, so entries past the third are still in the
            // total that the closing line is worked out from.
            if (assignedCount < kListedInConfirmation) {
                if (assignedCount > 0)
                    assignedList += QStringLiteral("\n");
                assignedList += assignedText;
            }
            ++assignedCount;
        }
    }
    // One output can be in both lists, as the two flags are tested separately, so either count
    // alone is enough to ask.
    if (assignedCount == 0 && unavailableCount == 0)
        return QString();
    QString text = QStringLiteral("\nWARNING!\n\n");
    if (assignedCount > 0) {
        if (assignedCount > kListedInConfirmation)
            assignedList += QStringLiteral("\n(... %1 more)").arg(assignedCount - kListedInConfirmation);
        text += QStringLiteral("This will remove existing assignments!\n%1\n").arg(assignedList);
    }
    if (unavailableCount > 0) {
        if (assignedCount > 0)
            text += QStringLiteral("\n");
        if (unavailableCount > kListedInConfirmation)
            unavailableList += QStringLiteral("\n(... %1 more)").arg(unavailableCount - kListedInConfirmation);
        text += QStringLiteral("Channels unavailable:\n%1\n").arg(unavailableList);
    }
    return text + QStringLiteral("\n\nApply changes anyway?");
}

void cZoneChannelBackend::ApplyRoutingChanges(int WhichOutput, const QList<int>& Params,
                                              const QList<bool>& RoutingState)
{
    // The number and the shape of the lists are tested before the first patch, so a refused report
    // changes nothing. The upper bound is needed because the grid type has no upper limit where it
    // is taken apart.
    if (WhichOutput < 0 || WhichOutput > mNumberOfXOvers || Params.size() != 2 * RoutingState.size()) {
        DEBUG_ERR_TRACE("Zone %d: routing of output %d (%d numbers, %d states) refused", mZone + 1, WhichOutput,
                        Params.size(), RoutingState.size());
        return;
    }
    const sAudioSource source = OutputSource(WhichOutput);
    // An item switched off gets kNoAudioSource, which leaves that output without a source. For
    // output 2 of zone index 3, a local output switched on receives source index 769.
    for (int k = 0; k < RoutingState.size(); ++k)
        nPatchPopups::Patch(mUnit, Params[2 * k], Params[2 * k + 1], RoutingState[k] ? source : kNoAudioSource);
}

// ---------------------------------------------------------------------------------------------
// Target texts and polarity

QStringList cZoneChannelBackend::ZoneOutputTargetsUtil(bool Short) const
{
    // For each output, the patch table is scanned in full, because it records a source per
    // destination and has no list of destinations per source. Two labels and a count are enough
    // for the texts, so further matches are just counted.
    QStringList texts;
    const auto scan = TargetScan(mUnit.unitNumberOfLocalOutputs());
    for (int w = 0; w <= mNumberOfXOvers; ++w) {
        const sAudioSource source = OutputSource(w);
        int count = 0;
        QString first;
        QString second;
        for (const auto& [patchType, n] : scan)
            for (int i = 0; i < n; ++i) {
                if (!(nPatchPopups::SourceOf(mUnit, patchType, i) == source))
                    continue;
                if (count == 0)
                    first = nSourceLabels::LabelForPatch(patchType, i);
                else if (count == 1)
                    second = nSourceLabels::LabelForPatch(patchType, i);
                ++count;
            }
        // The short form leaves out outputs that go nowhere, so its entries cannot be matched to
        // outputs by position. The long form adds one text per output, with "Unassigned" holding
        // the place.
        if (Short) {
            if (count == 1)
                texts.append(first);
            else if (count > 1)
                texts.append(first + QStringLiteral("..."));
        } else if (count == 0) {
            texts.append(QStringLiteral("Unassigned"));
        } else if (count == 1) {
            texts.append(first);
        } else if (count == 2) {
            texts.append(first + QStringLiteral(", ") + second);
        } else {
            // With four matches this gives the first two labels and "... (4 Total)"; the total
            // includes the two that are named.
            texts.append(first + QStringLiteral(", ") + second + QStringLiteral("... (%1 Total)").arg(count));
        }
    }
    return texts;
}

QStringList cZoneChannelBackend::zoneOutputTargets() const
{
    return ZoneOutputTargetsUtil(false);
}

QStringList cZoneChannelBackend::stripOutputs() const
{
    // The scan covers every destination for every output, so its result is kept until
    // OutputChangedNotification() or InvalidateStripOutputs() drops it. An empty list is a valid
    // result, which is why a separate flag tells whether the cache holds one.
    if (mStripOutputsValid)
        return mStripOutputsCache;
    mStripOutputsCache = ZoneOutputTargetsUtil(true);
    // A left half's list continues with the right half's, and that copy is stored in its own
    // cache. A change on the right therefore makes the left's cache stale too.
    if (mIsStereoLHS && mStereoPartner)
        mStripOutputsCache += mStereoPartner->stripOutputs();
    mStripOutputsValid = true;
    return mStripOutputsCache;
}

// The list has one entry per output, full-range first, and null where no single destination
// exists, so it lines up with zoneOutputTargets() by position.
QList<QObject*> cZoneChannelBackend::zoneOutputPolarityDrivers() const
{
    QList<QObject*> drivers;
    for (int w = 0; w <= mNumberOfXOvers; ++w) {
        const sAudioSource source = OutputSource(w);
        int count = 0;
        int foundType = 0;
        int foundIndex = 0;
        for (const auto& [patchType, n] :
             QList<QPair<int, int>>{{kRoutedLocalOutputs, mUnit.unitNumberOfLocalOutputs()},
                                    {kRoutedTetherOutputs, kRoutedPortChannels},
                                    {kRoutedIOPortOutputs, kRoutedPortChannels}})
            for (int i = 0; i < n; ++i)
                if (nPatchPopups::SourceOf(mUnit, patchType, i) == source) {
                    // A later match overwrites an earlier one, which does no harm because the pair
                    // is used just when the count is exactly one.
                    foundType = patchType;
                    foundIndex = i;
                    ++count;
                }
        // With two or more destinations there is no one polarity to show, so the entry is null.
        // Recorders and echo-canceller inputs are not scanned here: an output feeding one local
        // output and one recorder still gets its driver, though its text lists both.
        drivers.append(count == 1 ? mUnit.PolarityDriverForOutput(foundType, foundIndex) : nullptr);
    }
    return drivers;
}

void cZoneChannelBackend::OutputChangedNotification()
{
    // Both caches are dropped before either signal goes out, because a directly connected slot may
    // call stripOutputs() at once, and a left half would then take in its partner's old list and
    // keep it.
    mStripOutputsValid = false;
    if (mStereoPartner)
        mStereoPartner->InvalidateStripOutputs();
    emit outputChangedSignal();
    // The partner's signal is emitted from here, not by calling its OutputChangedNotification(),
    // which would notify its own partner in turn and come back to this zone without end.
    if (mStereoPartner)
        emit mStereoPartner->outputChangedSignal();
}
