/*
 * Reads, changes and describes the patches between sources and outputs, and builds the popup pages
 * on which they are chosen. SourceOf and Patch are the way to the unit's channel mapper, and the
 * searches work by scanning outputs, since a patch is stored as the source of an output. New send
 * cells, and source cells of remote inputs, are filled by calling updateGridItem on the result
 * object, which can hand them back to UpdateSendCell or UpdateSourceCell. FollowPatches then has
 * the popup refresh its cells whenever patches or channel status change.
 */
#include "SystemManager/Channels/PatchPopups.h"

#include "Common/ChannelMapper/ChannelMapperBase.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ChannelStatus.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/SourceLabels.h"

#include <QtCore/QMetaObject>

#include <algorithm>

namespace nPatchPopups {

namespace {

using ePatchType = cChannelMapperDiscovery::ePatchType;

// Held as plain ints because patch types travel as int through cell parameters and function
// arguments. The AEC inputs stand among the outputs because, seen from a send, they are one more
// destination.
constexpr int kLocalOutputs = cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT;
constexpr int kTetherOutputs = cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT;
constexpr int kIOPortOutputs = cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT;
constexpr int kAECOutputs = cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT;
// OutputCount uses kRemoteChannels for both port types, so a different mapper size would make the
// scans miss outputs or run past them.
static_assert(kRemoteChannels == cChannelMapperBase::kNumberOfPortOutputs, "one Tether or I/O port page");

/// A page of n outputs: 4 columns up to 16, 8 up to 64, else 16 narrow ones.
cGridSelectionBackend* OutputPage(cGridSelectionTabsBackend* popup, const QString& title, int n)
{
    if (n <= 16)
        return new cGridSelectionBackend(popup, title, 4, 100, 30, QString(), true);
    if (n <= 64)
        return new cGridSelectionBackend(popup, title, 8, 100, 30, QString(), true);
    return new cGridSelectionBackend(popup, title, 16, 37, 25, QString(), true);
}

// Calls by name and directly, so the cell is filled before this returns. The result object
// therefore needs an invokable updateGridItem taking a QObject pointer and an int.
void UpdateThrough(QObject* resultObject, cGridSelectionBackendItem* cell, int gridType)
{
    QMetaObject::invokeMethod(resultObject, "updateGridItem", Qt::DirectConnection, Q_ARG(QObject*, cell),
                              Q_ARG(int, gridType));
}

} // namespace

// Without a mapper each output reads as having no source, so searches for a real source find
// nothing.
sAudioSource SourceOf(const cConnectedUnit& unit, int patchType, int index)
{
    cChannelMapperManager* mapper = unit.ChannelMapperManager();
    return mapper ? mapper->GetSourceForPatch(ePatchType(patchType), UWORD(index)) : kNoAudioSource;
}

// Replaces whatever the output carried, without asking or checking the range; callers that take a
// user's choice check it beforehand. Without a mapper nothing happens.
void Patch(const cConnectedUnit& unit, int patchType, int index, const sAudioSource& source)
{
    if (cChannelMapperManager* mapper = unit.ChannelMapperManager())
        mapper->SetSourceForPatch(ePatchType(patchType), UWORD(index), source);
}

// An unknown type counts zero outputs, so the scans skip it and OffersOutput refuses it.
int OutputCount(const cConnectedUnit& unit, int patchType)
{
    switch (patchType) {
    case kLocalOutputs: return unit.unitNumberOfLocalOutputs();
    case kTetherOutputs:
    case kIOPortOutputs: return kRemoteChannels;
    case kAECOutputs: return cChannelMapperBase::kNumberOfExpanderModuleInputs;
    default: return 0;
    }
}

// Must agree with the tabs of SendPopup: Tether needs its link and AEC needs the flag. Presence
// plays no part, so an absent output is still offered; SendConfirmation warns about it instead.
bool OffersOutput(const cConnectedUnit& unit, int patchType, int index, bool withAEC)
{
    const bool offered = patchType == kLocalOutputs || patchType == kIOPortOutputs ||
                         (patchType == kTetherOutputs && unit.HasTetherLink()) || (patchType == kAECOutputs && withAEC);
    return offered && index >= 0 && index < OutputCount(unit, patchType);
}

// The order decides which output FindDestination reports when a source has several.
const std::vector<int>& LabelOutputs()
{
    static const std::vector<int> outputs{kLocalOutputs, kTetherOutputs, kIOPortOutputs, kAECOutputs};
    return outputs;
}

const std::vector<int>& AssignedOutputs()
{
    static const std::vector<int> outputs{kLocalOutputs, kTetherOutputs, kIOPortOutputs};
    return outputs;
}

// Stops at the first match, type by type in the given order and then by index. When nothing
// matches, patchType and index keep the caller's values.
bool FindDestination(const cConnectedUnit& unit, const sAudioSource& source, const std::vector<int>& patchTypes,
                     int& patchType, int& index)
{
    for (int type : patchTypes)
        for (int i = 0; i < OutputCount(unit, type); ++i)
            if (SourceOf(unit, type, i) == source) {
                patchType = type;
                index = i;
                return true;
            }
    return false;
}

// Goes through all the listed outputs without stopping at a hit, as one source may feed several.
// Outputs with another source are left untouched.
void RemoveFromDestinations(const cConnectedUnit& unit, const sAudioSource& source, const std::vector<int>& patchTypes)
{
    for (int type : patchTypes)
        for (int i = 0; i < OutputCount(unit, type); ++i)
            if (SourceOf(unit, type, i) == source)
                Patch(unit, type, i, kNoAudioSource);
}

// Returns true only if the output already carries the given source. Assigned is set for a
// different source that still exists, with Text naming it; Available is found separately, so an
// absent output can be assigned as well.
bool DestinationStatus(const cConnectedUnit& unit, const sAudioSource& source, int patchType, int index,
                       bool& Available, bool& Assigned, QString& Text)
{
    Available = unit.OutputChannelPresent(patchType, index);
    Assigned = false;
    Text.clear();
    const sAudioSource current = SourceOf(unit, patchType, index);
    // Two cases end here: the output carries the wanted source, giving true, or it is free, giving
    // false. Neither one is a conflict, so Assigned stays false.
    if (current == source || current.IsNoSource())
        return !current.IsNoSource();
    // A zone or crossover-way source that no longer exists is no competing assignment.
    const int zones = unit.numberOfZones();
    if (current.mSourceType == AUDIO_SOURCE_ZONE_XOVER_OUTPUT) {
        // The number packs the zone into the high byte and the way into the low one: 0x0203 is
        // zone index 2, way index 3. That way exists only if the zone has at least four.
        const int zone = current.mSourceNumber >> 8;
        const int way = current.mSourceNumber & 0xFF;
        const auto* zoneBackend =
            zone < zones ? qobject_cast<const cZoneChannelBackend*>(unit.zoneChannelBackend(zone)) : nullptr;
        if (!zoneBackend || way >= zoneBackend->numberOfXOvers())
            return false;
    } else if (current.mSourceType == AUDIO_SOURCE_ZONE_OUTPUT && int(current.mSourceNumber) >= zones) {
        return false;
    }
    Assigned = true;
    // Both labels go in with a single arg call, so a percent sign in the first is not mistaken for
    // the second's placeholder.
    Text = QStringLiteral("%1 currently assigned to %2")
               .arg(nSourceLabels::LabelForPatch(patchType, index), unit.LabelForAudioSource(current));
    return false;
}

// Shows the output number counted from 1, with a star if another source holds it: index 11 reads
// "12*". Highlighting is not touched here.
void UpdateSendCell(const cConnectedUnit& unit, cGridSelectionBackendItem& cell, const sAudioSource& send)
{
    bool available = true;
    bool assigned = false;
    QString text;
    DestinationStatus(unit, send, cell.param1(), cell.param2(), available, assigned, text);
    cell.setText(QString::number(cell.param2() + 1) + (assigned ? QStringLiteral("*") : QString()));
    cell.SetDimmedText(!available);
    // Starts empty and is set in any case, so a hint that no longer applies disappears at the next
    // refresh.
    QString hover;
    if (!available)
        hover = nSourceLabels::LabelForPatch(cell.param1(), cell.param2()) + QStringLiteral(": Unavailable");
    if (!available && assigned)
        hover += QStringLiteral("\n");
    if (assigned)
        hover += text;
    cell.setHoveredInfo(hover);
}

void UpdateSourceCell(const cConnectedUnit& unit, cGridSelectionBackendItem& cell)
{
    // Presence is shown for I/O port and Tether inputs alone; cells of other types keep the text
    // and look they were made with.
    if (cell.param1() != AUDIO_SOURCE_IO_PORT_INPUT && cell.param1() != AUDIO_SOURCE_TETHER_INPUT)
        return;
    const sAudioSource source{eAudioSourceType(cell.param1()), UWORD(cell.param2())};
    const bool present = unit.AudioSourcePresent(source);
    cell.SetDimmedText(!present);
    cell.setHoveredInfo(present ? QString() : unit.LabelForAudioSource(source) + QStringLiteral(": Unavailable"));
}

// An empty result means that the choice can go ahead without asking. Taking over another source's
// output and using an unavailable one each add their own paragraph, and both can appear together.
QString SendConfirmation(const cConnectedUnit& unit, const sAudioSource& send, int patchType, int index)
{
    // The Unassigned choice carries -1 and names no output, so there is nothing to look up.
    if (patchType == -1)
        return QString();
    bool available = true;
    bool assigned = false;
    QString assignedText;
    DestinationStatus(unit, send, patchType, index, available, assigned, assignedText);
    if (available && !assigned)
        return QString();
    QString text = QStringLiteral("\nWARNING!\n\n");
    if (assigned)
        text += QStringLiteral("This will remove existing assignment!\n%1\n").arg(assignedText);
    if (!available) {
        if (assigned)
            text += QStringLiteral("\n");
        text += QStringLiteral("Channel unavailable:\n%1\n")
                    .arg(QStringLiteral("\n") + nSourceLabels::LabelForPatch(patchType, index));
    }
    return text + QStringLiteral("\n\nApply changes anyway?");
}

// Builds one page per output type, highlights the outputs that carry the send and opens on the
// first tab holding one.
cGridSelectionTabsBackend* SendPopup(const cConnectedUnit& unit, const QString& title, int gridType,
                                     QObject* resultObject, const sAudioSource& send, bool withAEC)
{
    struct sTab
    {
        QString name;
        int patchType;
    };
    QList<sTab> tabs{{QStringLiteral("Local Outputs"), kLocalOutputs}};
    if (unit.HasTetherLink())
        tabs.append({QStringLiteral("Tether Outputs"), kTetherOutputs});
    tabs.append({QStringLiteral("I/O Port Outputs"), kIOPortOutputs});
    if (withAEC)
        tabs.append({QStringLiteral("AEC"), kAECOutputs});

    // Stays at -1 if no offered tab carries the send; the popup then opens on tab 0 with
    // Unassigned marked. Without a Tether link a send on an I/O port gives 1, because the tab
    // index is counted and not the patch type.
    int initialTab = -1;
    for (int t = 0; t < tabs.size() && initialTab < 0; ++t)
        for (int i = 0; i < OutputCount(unit, tabs[t].patchType); ++i)
            if (SourceOf(unit, tabs[t].patchType, i) == send) {
                initialTab = t;
                break;
            }
    // The Unassigned choice gets -1 for both parameters, the value that SendConfirmation and the
    // strip's gridItemChosen test for.
    auto* popup = new cGridSelectionTabsBackend(nullptr, gridType, nGridSelectionMode::eSingleSelection, title,
                                                resultObject, std::max(0, initialTab), QStringLiteral("Unassigned"),
                                                initialTab < 0, -1, -1, kMinimumWidth, kMinimumHeight);
    QList<cGridSelectionBackend*> pages;
    for (const sTab& tab : tabs) {
        const int n = OutputCount(unit, tab.patchType);
        cGridSelectionBackend* page = OutputPage(popup, tab.name, n);
        QList<cGridSelectionBackendItem*> cells;
        for (int i = 0; i < n; ++i) {
            // Made without text: the call through the result object below supplies number, star,
            // dimming and hover text, just as a later refresh does.
            auto* cell = new cGridSelectionBackendItem(page, QString(), tab.patchType, i);
            cell->SetHighlighted(SourceOf(unit, tab.patchType, i) == send);
            UpdateThrough(resultObject, cell, gridType);
            cells.append(cell);
        }
        page->SetItems(cells);
        pages.append(page);
    }
    popup->SetGrids(pages);
    popup->SetMayNeedConfirm(true);
    FollowPatches(unit, popup);
    return popup;
}

cGridSelectionBackend* SourcePage(cGridSelectionTabsBackend* popup, const sSourcePage& page, bool stereo,
                                  const sAudioSource& highlighted, QObject* resultObject, int gridType)
{
    // A unit with fewer than four mic preamps would give micPres / 4 = 0 stereo columns, hence the
    // lower limit of one.
    auto* grid =
        new cGridSelectionBackend(popup, page.title, std::max(1, stereo ? page.stereoColumns : page.monoColumns),
                                  stereo ? page.stereoWidth : page.monoWidth, page.height, QString(), true);
    // The same two types that UpdateSourceCell handles; for the others the first update would have
    // no effect.
    const bool remote = page.sourceType == AUDIO_SOURCE_IO_PORT_INPUT || page.sourceType == AUDIO_SOURCE_TETHER_INPUT;
    QList<cGridSelectionBackendItem*> cells;
    // Stereo cells stand for pairs and carry the left channel's index: a count of 8 gives "1/2" to
    // "7/8" with indexes 0, 2, 4 and 6. A left source with an odd index therefore has no
    // highlighted cell.
    for (int i = 0; i < page.count; i += stereo ? 2 : 1) {
        const sAudioSource source{eAudioSourceType(page.sourceType), UWORD(i)};
        QString text = stereo ? QStringLiteral("%1/%2").arg(i + 1).arg(i + 2) : QString::number(i + 1);
        auto* cell = new cGridSelectionBackendItem(grid, text, page.sourceType, i);
        cell->SetHighlighted(highlighted == source);
        if (remote)
            UpdateThrough(resultObject, cell, gridType);
        cells.append(cell);
    }
    grid->SetItems(cells);
    return grid;
}

// Lists the pages for insert returns. ReturnInitialTab relies on this order, with Tether in
// between only while the link exists.
QList<sSourcePage> ReturnSourcePages(const cConnectedUnit& unit)
{
    const int micPres = unit.unitNumberOfMicPres();
    QList<sSourcePage> pages{
        {QStringLiteral("Local Inputs"), AUDIO_SOURCE_LOCAL_INPUT, micPres, micPres / 2, 50, micPres / 4, 100, 30}};
    if (unit.HasTetherLink())
        pages.append({QStringLiteral("Tether Inputs"), AUDIO_SOURCE_TETHER_INPUT, kRemoteChannels, 16, 37, 8, 74, 25});
    pages.append({QStringLiteral("I/O Port Inputs"), AUDIO_SOURCE_IO_PORT_INPUT, kRemoteChannels, 16, 37, 8, 74, 25});
    return pages;
}

// An I/O port return opens tab 2 behind the Tether page, or tab 1 when there is none. The Tether
// case does not ask for the link.
int ReturnInitialTab(const cConnectedUnit& unit, const sAudioSource& current)
{
    switch (current.mSourceType) {
    case AUDIO_SOURCE_TETHER_INPUT: return 1;
    case AUDIO_SOURCE_IO_PORT_INPUT: return unit.HasTetherLink() ? 2 : 1;
    // No page offers echo-canceller outputs: such a return opens on the first tab, not on a tab
    // past the last one.
    default: return 0;
    }
}

// The popup is the receiver of both connections, so Qt drops them when it is destroyed. A missing
// status or mapper just leaves out that trigger.
void FollowPatches(const cConnectedUnit& unit, cGridSelectionTabsBackend* popup)
{
    // Presence and patches both show in the cells: stars, dimming and hover texts.
    if (cChannelStatus* status = unit.ChannelStatus())
        QObject::connect(status, &cChannelStatus::combinedStatusChanged, popup,
                         &cGridSelectionTabsBackend::updateGridItems);
    if (cChannelMapperManager* mapper = unit.ChannelMapperManager())
        QObject::connect(mapper, &cChannelMapperManager::combinedChanged, popup,
                         &cGridSelectionTabsBackend::updateGridItems);
}

} // namespace nPatchPopups
