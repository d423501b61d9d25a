// The input strip's popups (source, routing into the zones, insert sends and returns), its
// insert labels and flags, unassigning an insert, the control-group summary and pasting names
// over the following inputs.
#include "SystemManager/Channels/InputChannelBackend.h"

#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/PatchPopups.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/SourceLabels.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QStringList>

namespace {

// Both counts are cell counts for the source popup; the generator count also sets how many
// generator numbers, from 0, can be picked there.
constexpr int kInputPlaybackChannels = 2;
constexpr int kInputSignalGenerators = 8;

// Adds the insert to the type of return A, so insert must be 0 or 1 and the return B type must
// directly follow A. Another value would address some other patch type; the callers clamp or check
// it first.
int ReturnPatchType(int insert)
{
    return cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_A + insert;
}

QString InsertLetter(int insert)
{
    return insert == 0 ? QStringLiteral("A") : QStringLiteral("B");
}

/// The source a stereo pair's right channel takes when the left one takes source: the next
/// channel of a local, playback, I/O port or Tether input, the same source otherwise.
sAudioSource PartnerSource(const sAudioSource& source)
{
    // The four numbered input types move on by one, so a left channel on local input index 4 puts
    // the right one on index 5. A signal generator, or no source, is handed back unchanged and
    // both channels share it.
    switch (source.mSourceType) {
    case AUDIO_SOURCE_LOCAL_INPUT:
    case AUDIO_SOURCE_PLAYBACK:
    case AUDIO_SOURCE_IO_PORT_INPUT:
    case AUDIO_SOURCE_TETHER_INPUT: return {source.mSourceType, UWORD(source.mSourceNumber + 1)};
    default: return source;
    }
}

} // namespace

// The send is identified by this strip's own channel, and any insert other than 0 is taken as B.
// The two sides of a stereo pair therefore have separate sends, each looked up and patched through
// its own strip.
sAudioSource cInputChannelBackend::InsertSend(int insert) const
{
    return {insert == 0 ? AUDIO_SOURCE_INPUT_INSERT_A_SEND : AUDIO_SOURCE_INPUT_INSERT_B_SEND, UWORD(mChannel)};
}

// ---------------------------------------------------------------------------------------------
// The source selector and the routing into the zones

cGridSelectionTabsBackend* cInputChannelBackend::createSourceSelectGrid()
{
    // Kept as 0 or 1 so that they can be added up as tab offsets. With playback but no Tether link
    // the tabs are Local 0, Playback 1, I/O Port 2 and SigGen 3, which is what the sums below
    // give. The order in which the pages are appended further down must stay in step with these
    // sums.
    const int hasPlayback = mUnit.UnitHasPlayback() ? 1 : 0;
    const int hasTether = mUnit.HasTetherLink() ? 1 : 0;
    const sAudioSource current = mSource;
    int initialTab = 0;
    switch (current.mSourceType) {
    case AUDIO_SOURCE_PLAYBACK: initialTab = hasPlayback; break;
    case AUDIO_SOURCE_TETHER_INPUT: initialTab = hasPlayback + hasTether; break;
    case AUDIO_SOURCE_IO_PORT_INPUT: initialTab = hasPlayback + hasTether + 1; break;
    case AUDIO_SOURCE_SIGNAL_GENERATOR: initialTab = hasPlayback + hasTether + 2; break;
    default: initialTab = 0; break;
    }
    const QString title = mIsStereoLHS
                              ? QStringLiteral("Select Sources for Input %1/%2").arg(mChannel + 1).arg(mChannel + 2)
                              : QStringLiteral("Select Source for Input %1").arg(mChannel + 1);
    // The choice that clears the source carries AUDIO_SOURCE_NONE and 0 as its parameters, so
    // gridItemChosen can build a source from it like from any other cell.
    auto* popup =
        new cGridSelectionTabsBackend(nullptr, eSourceGrid, nGridSelectionMode::eSingleSelection, title, this,
                                      initialTab, SourceString(kNoAudioSource, false), current.IsNoSource(),
                                      AUDIO_SOURCE_NONE, 0, nPatchPopups::kMinimumWidth, nPatchPopups::kMinimumHeight);
    const int micPres = mUnit.unitNumberOfMicPres();
    // Each page gives columns and cell width for mono, then for stereo, then the height. Stereo
    // halves the columns and doubles the width, so the page keeps its size: 16 cells of 37 and 8
    // cells of 74 are both 592 wide.
    QList<nPatchPopups::sSourcePage> pages{
        {QStringLiteral("Local Inputs"), AUDIO_SOURCE_LOCAL_INPUT, micPres, micPres / 2, 50, micPres / 4, 100, 30}};
    if (hasPlayback)
        pages.append({QStringLiteral("Playback"), AUDIO_SOURCE_PLAYBACK, kInputPlaybackChannels, 4, 50, 2, 100, 30});
    if (hasTether)
        pages.append({QStringLiteral("Tether Inputs"), AUDIO_SOURCE_TETHER_INPUT, nPatchPopups::kRemoteChannels, 16, 37,
                      8, 74, 25});
    pages.append({QStringLiteral("I/O Port Inputs"), AUDIO_SOURCE_IO_PORT_INPUT, nPatchPopups::kRemoteChannels, 16, 37,
                  8, 74, 25});
    // The pages are built in the order of the list, and the generators come last to match the
    // highest initial tab.
    QList<cGridSelectionBackend*> grids;
    for (const nPatchPopups::sSourcePage& page : pages)
        grids.append(nPatchPopups::SourcePage(popup, page, mIsStereoLHS, current, this, eSourceGrid));
    // Signal generators feed both channels of a pair alike: all eight, by their names.
    auto* generators = new cGridSelectionBackend(popup, QStringLiteral("SigGen"), 4, 90, 30, QString(), true);
    QList<cGridSelectionBackendItem*> cells;
    for (int g = 0; g < kInputSignalGenerators; ++g) {
        const sAudioSource source{AUDIO_SOURCE_SIGNAL_GENERATOR, UWORD(g)};
        // The cell's two parameters are the source type and number, the same pair that SourcePage
        // gives its cells and that gridItemChosen turns back into a source.
        auto* cell = new cGridSelectionBackendItem(generators, SourceString(source, mIsStereoLHS),
                                                   AUDIO_SOURCE_SIGNAL_GENERATOR, g);
        cell->SetHighlighted(current == source);
        cells.append(cell);
    }
    generators->SetItems(cells);
    grids.append(generators);
    popup->SetGrids(grids);
    // Connected once the grids are in place, so that a refresh finds the finished cells.
    nPatchPopups::FollowPatches(mUnit, popup);
    return popup;
}

// Offers one cell per zone, marked where this input's crosspoint is assigned. Several zones can be
// on at once, so the result comes back through gridItemsChanged as lists of zones and states and
// not through gridItemChosen.
cGridSelectionTabsBackend* cInputChannelBackend::createMixRoutingGridSelection()
{
    auto* popup =
        new cGridSelectionTabsBackend(nullptr, eSourceGrid, nGridSelectionMode::eChangedOnlySingleParam,
                                      QStringLiteral("Zones using %1").arg(numberedName()), this, 0, QString(), false,
                                      -1, -1, nPatchPopups::kMinimumWidth, nPatchPopups::kMinimumHeight);
    auto* page = new cGridSelectionBackend(popup, QStringLiteral("Zones"), 8, 100, 30, QString(), true);
    QList<cGridSelectionBackendItem*> cells;
    const int zones = mUnit.numberOfZones();
    for (int z = 0; z < zones; ++z) {
        // The cast can yield null; such a zone still gets a cell, with its number and an empty
        // name, so that the later cells keep their positions.
        const auto* zone = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(z));
        if (zone && zone->isStereoRHS()) {
            // The right zone of a pair: hidden, but counted in the numbering.
            auto* placeholder = new cGridSelectionBackendItem(page, QString(), z, 0);
            placeholder->SetVisible(false);
            cells.append(placeholder);
            continue;
        }
        const QString name = zone ? zone->name() : QString();
        // A pair shows both numbers in the left zone's cell: z = 2 gives "3/4: name", and the
        // hidden cell for z = 3 follows it. The name is filled in last, so a "%1" typed into a
        // zone name is not taken for a placeholder.
        const QString text = zone && zone->isStereoLHS() ? QStringLiteral("%1/%2: %3").arg(z + 1).arg(z + 2).arg(name)
                                                         : QStringLiteral("%1: %2").arg(z + 1).arg(name);
        // The crosspoint list may be shorter than the zone count; a zone beyond its end shows as
        // not assigned.
        const bool assigned = z < mInputCrossBackends.size() && mInputCrossBackends[z]->IsAssigned();
        auto* cell = new cGridSelectionBackendItem(page, text, z, 0, assigned);
        if (zone)
            cell->SetBorderColour(zone->colour());
        cells.append(cell);
    }
    page->SetItems(cells);
    popup->SetGrids({page});
    return popup;
}

// Validates the whole change before it touches a crosspoint, so a bad entry in the middle of the
// list cannot leave the routing half changed.
void cInputChannelBackend::gridItemsChanged(int, QList<int> zones, QList<bool> states)
{
    // QML's numbers index the crosspoint list: a list it cannot index is refused as a whole.
    if (zones.size() != states.size()) {
        DEBUG_ERR_TRACE("Input %d: routing change with %d zones and %d states refused", mChannel + 1, int(zones.size()),
                        int(states.size()));
        return;
    }
    // Besides the range, the crosspoint at that position must itself report the same zone number,
    // since the list position is used as the zone number here.
    for (int zone : zones)
        if (zone < 0 || zone >= mInputCrossBackends.size() || mInputCrossBackends[zone]->ZoneNumber() != zone) {
            DEBUG_ERR_TRACE("Input %d: routing change into zone %d refused", mChannel + 1, zone + 1);
            return;
        }
    // Every index was checked above. If a zone is listed twice, the later state wins.
    for (int k = 0; k < zones.size(); ++k)
        mInputCrossBackends[zones[k]]->SetAssigned(states[k]);
}

// ---------------------------------------------------------------------------------------------
// The inserts

QString cInputChannelBackend::insertSendLabel(int insert) const
{
    int type = 0;
    int index = 0;
    if (nPatchPopups::FindDestination(mUnit, InsertSend(insert), nPatchPopups::LabelOutputs(), type, index))
        return nSourceLabels::LabelForPatch(type, index);
    return QStringLiteral("Unassigned");
}

// Searches AssignedOutputs, which leaves out the AEC inputs: a send patched there alone has a
// label but does not count as assigned. The left strip of a pair also reports true when its
// partner's send is in use.
bool cInputChannelBackend::insertSendAssigned(int insert) const
{
    int type = 0;
    int index = 0;
    if (nPatchPopups::FindDestination(mUnit, InsertSend(insert), nPatchPopups::AssignedOutputs(), type, index))
        return true;
    return mIsStereoLHS && mStereoPartner && mStereoPartner->insertSendAssigned(insert);
}

// Reads the return from this channel alone; on the left strip of a pair the stereo flag is passed
// on for the text.
QString cInputChannelBackend::insertReturnLabel(int insert) const
{
    return SourceString(nPatchPopups::SourceOf(mUnit, ReturnPatchType(insert), mChannel), mIsStereoLHS);
}

bool cInputChannelBackend::insertReturnAssigned(int insert) const
{
    return !nPatchPopups::SourceOf(mUnit, ReturnPatchType(insert), mChannel).IsNoSource();
}

// Returns true when the output already carries this very source. Assigned and AssignedText report
// a different source on it, so the result and Assigned are never both true.
bool cInputChannelBackend::GetAvailableAssignedStatus(const sAudioSource& source, int patchType, int index,
                                                      bool& Available, bool& Assigned, QString& AssignedText) const
{
    return nPatchPopups::DestinationStatus(mUnit, source, patchType, index, Available, Assigned, AssignedText);
}

// An index other than 0 opens insert B. Sends are patched for each side separately, so the title
// names the side: the right strip with mChannel = 3 reads "Input 3/4 Right".
cGridSelectionTabsBackend* cInputChannelBackend::createInsertSendGridSelection(int InsertIndex)
{
    const int insert = InsertIndex == 0 ? 0 : 1;
    QString title;
    if (mIsStereoLHS)
        title = QStringLiteral("Insert %1 Send for Input %2/%3 Left")
                    .arg(InsertLetter(insert))
                    .arg(mChannel + 1)
                    .arg(mChannel + 2);
    else if (mIsStereoRHS)
        title = QStringLiteral("Insert %1 Send for Input %2/%3 Right")
                    .arg(InsertLetter(insert))
                    .arg(mChannel)
                    .arg(mChannel + 1);
    else
        title = QStringLiteral("Insert %1 Send for Input %2").arg(InsertLetter(insert)).arg(mChannel + 1);
    // The grid type is offset by the insert, so the B send type must directly follow the A one;
    // updateGridItem and gridItemChosen subtract the same base to get the insert back.
    return nPatchPopups::SendPopup(mUnit, title + nPatchPopups::kSendHint, eInsertASendGrid + insert, this,
                                   InsertSend(insert), allowAECDirectRouting());
}

// Unlike the sends, a return is chosen for the pair as a whole: the left strip's popup offers
// stereo cells, and gridItemChosen patches both channels from the one choice.
cGridSelectionTabsBackend* cInputChannelBackend::createInsertReturnGridSelection(int InsertIndex)
{
    const int insert = InsertIndex == 0 ? 0 : 1;
    const sAudioSource current = nPatchPopups::SourceOf(mUnit, ReturnPatchType(insert), mChannel);
    const QString numbers =
        mIsStereoLHS ? QStringLiteral("%1/%2").arg(mChannel + 1).arg(mChannel + 2) : QString::number(mChannel + 1);
    const QString title = QStringLiteral("Insert %1 Return for Input %2").arg(InsertLetter(insert), numbers);
    const int gridType = eInsertAReturnGrid + insert;
    // ReturnInitialTab assumes the page order of ReturnSourcePages, which fills this popup below;
    // change the two together.
    auto* popup = new cGridSelectionTabsBackend(
        nullptr, gridType, nGridSelectionMode::eSingleSelection, title, this,
        nPatchPopups::ReturnInitialTab(mUnit, current), SourceString(kNoAudioSource, false), current.IsNoSource(),
        AUDIO_SOURCE_NONE, 0, nPatchPopups::kMinimumWidth, nPatchPopups::kMinimumHeight);
    QList<cGridSelectionBackend*> pages;
    for (const nPatchPopups::sSourcePage& page : nPatchPopups::ReturnSourcePages(mUnit))
        pages.append(nPatchPopups::SourcePage(popup, page, mIsStereoLHS, current, this, gridType));
    popup->SetGrids(pages);
    nPatchPopups::FollowPatches(mUnit, popup);
    return popup;
}

// Refreshes one cell. The popup builders reach it by its name through Qt's meta-object system, so
// a changed name or signature would still compile but leave the cells without their texts.
void cInputChannelBackend::updateGridItem(QObject* gridItem, int gridType)
{
    // An object of another type, or null, yields null from the cast and is ignored.
    auto* cell = qobject_cast<cGridSelectionBackendItem*>(gridItem);
    if (!cell)
        return;
    switch (gridType) {
    case eSourceGrid:
    case eInsertAReturnGrid:
    case eInsertBReturnGrid: nPatchPopups::UpdateSourceCell(mUnit, *cell); break;
    case eInsertASendGrid:
    case eInsertBSendGrid: nPatchPopups::UpdateSendCell(mUnit, *cell, InsertSend(gridType - eInsertASendGrid)); break;
    default: break;
    }
}

// An empty text means that no confirmation is needed. Of the popups made here, those built by
// SendPopup turn confirmation on, which is why a type other than A's is read as send B.
QString cInputChannelBackend::shouldConfirmGridItemChosen(int gridType, int Param1, int Param2)
{
    return nPatchPopups::SendConfirmation(mUnit, InsertSend(gridType == eInsertASendGrid ? 0 : 1), Param1, Param2);
}

void cInputChannelBackend::gridItemChosen(int gridType, int param1, int param2)
{
    switch (gridType) {
    case eSourceGrid: {
        // For the source and return grids the parameters are a source type and number; for the
        // send grids they are an output's patch type and index.
        const sAudioSource source{eAudioSourceType(param1), UWORD(param2)};
        SetSource(source);
        // The right channel follows from PartnerSource, so one choice on the left strip sets the
        // pair.
        if (mIsStereoLHS && mStereoPartner)
            mStereoPartner->SetSource(PartnerSource(source));
        break;
    }
    case eInsertASendGrid:
    case eInsertBSendGrid: {
        const int insert = gridType - eInsertASendGrid;
        // A negative type is the Unassigned choice and passes without a check. The test stands
        // before the unassignment so that a refused choice leaves the present send in place.
        if (param1 >= 0 && !nPatchPopups::OffersOutput(mUnit, param1, param2, allowAECDirectRouting())) {
            DEBUG_ERR_TRACE("Input %d: insert send to destination %d:%d refused", mChannel + 1, param1, param2);
            return;
        }
        // The send is first taken off all its outputs, so a choice moves it instead of adding a
        // second destination.
        unassignInsertSend(insert);
        if (param1 >= 0)
            nPatchPopups::Patch(mUnit, param1, param2, InsertSend(insert));
        break;
    }
    case eInsertAReturnGrid:
    case eInsertBReturnGrid: {
        const int type = ReturnPatchType(gridType - eInsertAReturnGrid);
        const sAudioSource source{eAudioSourceType(param1), UWORD(param2)};
        nPatchPopups::Patch(mUnit, type, mChannel, source);
        // The next channel gets the next source number: a left return from index 6 gives the right
        // one index 7. No source is passed on as it is, because adding one to its number would no
        // longer give the plain empty source.
        if (mIsStereoLHS)
            nPatchPopups::Patch(mUnit, type, mChannel + 1,
                                source.IsNoSource() ? source
                                                    : sAudioSource{eAudioSourceType(param1), UWORD(param2 + 1)});
        break;
    }
    default:
        // Any other grid type is no popup of the strip: nothing is patched.
        DEBUG_ERR_TRACE("Input %d: choice of grid type %d refused", mChannel + 1, gridType);
        break;
    }
}

// Frees every output that carries the send, the AEC inputs included, and not just the one shown in
// the label. The partner's send is left alone.
void cInputChannelBackend::unassignInsertSend(int insert)
{
    nPatchPopups::RemoveFromDestinations(mUnit, InsertSend(insert), nPatchPopups::LabelOutputs());
}

// Clears the return whether or not it is in use, and on the left strip the right channel's return
// too.
void cInputChannelBackend::unassignInsertReturn(int insert)
{
    nPatchPopups::Patch(mUnit, ReturnPatchType(insert), mChannel, kNoAudioSource);
    if (mIsStereoLHS)
        nPatchPopups::Patch(mUnit, ReturnPatchType(insert), mChannel + 1, kNoAudioSource);
}

// Frees send and return together, on the left strip for both channels of the pair. The insert is
// checked first, because InsertSend would take a wrong number for B while ReturnPatchType would
// compute a different patch type from it.
void cInputChannelBackend::unassignInsert(int insert)
{
    if (insert != 0 && insert != 1) {
        DEBUG_ERR_TRACE("Input %d has no insert %d", mChannel + 1, insert);
        return;
    }
    // A return already free is left alone: nothing goes to the unit for it.
    const auto clearReturn = [this, insert](int channel) {
        if (!nPatchPopups::SourceOf(mUnit, ReturnPatchType(insert), channel).IsNoSource())
            nPatchPopups::Patch(mUnit, ReturnPatchType(insert), channel, kNoAudioSource);
    };
    unassignInsertSend(insert);
    clearReturn(mChannel);
    if (mIsStereoLHS && mStereoPartner) {
        clearReturn(mChannel + 1);
        mStereoPartner->unassignInsertSend(insert);
        clearReturn(mChannel + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Groups and names

QStringList cInputChannelBackend::insertLevelNames()
{
    return cZoneChannelBackend::insertLevelNames();
}

// The callback tells the summary whether this input belongs to a group; a group without a driver
// counts as not joined.
QString cInputChannelBackend::groupGainSummary() const
{
    return nGroupSummary::StripSummary(mUnit, [this](int group) {
        const cParamHubBoolDriver* member = mGroups.Driver(group);
        return member && member->value();
    });
}

// Gives the first name to this input and the next ones to the inputs after it, dropping names that
// are left over at the last input.
void cInputChannelBackend::pasteMultiple(QString Text)
{
    QStringList names;
    // Blank lines are dropped before the names are counted, so "Kick", an empty line and "Snare"
    // name two neighbouring inputs. Trimming also removes the carriage return of Windows line
    // ends.
    for (const QString& part : Text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            names.append(part.trimmed());
    const int inputs = mUnit.unitNumberOfInputs();
    // An input whose cast fails uses up its name, so the following names stay on their own
    // channels.
    for (int k = 0; mChannel + k < inputs && k < names.size(); ++k)
        if (auto* input = qobject_cast<cInputChannelBackend*>(mUnit.inputChannelBackend(mChannel + k)))
            input->setName(names[k]);
}
