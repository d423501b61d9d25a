// The zone strip's insert (send and return, their popups and unassigning), its priority inputs
// and their popup, its room state and pasting names over the following zones.
#include "SystemManager/Channels/ZoneChannelBackend.h"

#include "AES-Standards/Convert.h"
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

namespace {

// Insert returns are destinations in the patch table, with one entry per zone: entry mZone names
// the source that comes back into the zone. The send works the other way round, as a source that
// has to be looked for among the outputs.
constexpr int kInsertReturns = cChannelMapperDiscovery::PATCH_TYPE_ZONE_INSERT_RETURN;

} // namespace

// The send is identified by this value, with the zero-based zone as its index. Label, popup,
// confirmation, patching and unassigning build it here, so a send patched by one of them is found
// again by the others.
sAudioSource cZoneChannelBackend::InsertSend() const
{
    return {AUDIO_SOURCE_ZONE_INSERT_SEND, UWORD(mZone)};
}

// ---------------------------------------------------------------------------------------------
// Labels and flags

QString cZoneChannelBackend::insertASendLabel() const
{
    int type = 0;
    int index = 0;
    // The type and index are filled by the search and are used just when it succeeds; the zeros
    // they start with are not a destination.
    if (nPatchPopups::FindDestination(mUnit, InsertSend(), nPatchPopups::LabelOutputs(), type, index))
        return nSourceLabels::LabelForPatch(type, index);
    return QStringLiteral("Unassigned");
}

bool cZoneChannelBackend::insertASendAssigned() const
{
    int type = 0;
    int index = 0;
    if (nPatchPopups::FindDestination(mUnit, InsertSend(), nPatchPopups::AssignedOutputs(), type, index))
        return true;
    // A left half also counts as assigned when just its right half has a send. The partner asks
    // the same question of itself, which ends after one step because a right half fails the
    // mIsStereoLHS test.
    return mIsStereoLHS && mStereoPartner && mStereoPartner->insertASendAssigned();
}

QString cZoneChannelBackend::insertAReturnLabel() const
{
    return cInputChannelBackend::SourceString(nPatchPopups::SourceOf(mUnit, kInsertReturns, mZone), mIsStereoLHS);
}

bool cZoneChannelBackend::insertAReturnAssigned() const
{
    // The partner is not asked here, unlike for the send: choosing or clearing a return on a left
    // half writes the entries of both halves together.
    return !nPatchPopups::SourceOf(mUnit, kInsertReturns, mZone).IsNoSource();
}

void cZoneChannelBackend::NotifyInsertsChanged()
{
    // The left half's send flag depends on the right half, so a change on the right is announced
    // on the left as well. A change on the left needs no such step, since the right half's answers
    // do not look at its partner.
    emit insertLabelsChanged();
    if (mIsStereoRHS && mStereoPartner)
        emit mStereoPartner->insertLabelsChanged();
}

// ---------------------------------------------------------------------------------------------
// Priority inputs and the room state

int cZoneChannelBackend::PriorityValue(const cParamHubUBYTEDriver* driver)
{
    // Until the unit has said, the zone has no priority input (not input 1, the driver's start).
    return driver && driver->answered() ? int(driver->value()) : kNoPriorityInput;
}

cInputChannelBackend* cZoneChannelBackend::PriorityInput(const cParamHubUBYTEDriver* driver) const
{
    const int input = PriorityValue(driver);
    // A value at or past the unit's input count has no strip behind it and gives null, as does a
    // channel that is not an input backend. Callers have to expect null.
    if (input >= mUnit.unitNumberOfInputs())
        return nullptr;
    return qobject_cast<cInputChannelBackend*>(mUnit.inputChannelBackend(input));
}

cInputChannelBackend* cZoneChannelBackend::priorityInput1() const
{
    return PriorityInput(mPriorityInput1);
}

cInputChannelBackend* cZoneChannelBackend::priorityInput2() const
{
    return PriorityInput(mPriorityInput2);
}

bool cZoneChannelBackend::isRoomCombined() const
{
    // The value is a run of bytes: the first is the combined flag, the second the zero-based zone
    // the audio comes from. An empty value, or no driver at all, reads as not combined.
    return mRoomCombined && !mRoomCombined->value().isEmpty() && UBYTEToBool(UBYTE(mRoomCombined->value().at(0)));
}

QStringList cZoneChannelBackend::insertLevelNames()
{
    return {QStringLiteral("Digital"), QStringLiteral("Analogue"), QStringLiteral("-10 dBV")};
}

QString cZoneChannelBackend::roomCombinedText() const
{
    if (!isRoomCombined())
        return QString();
    // The stored zone is zero-based and the text counts from one: bytes 1, 4 give "ZONE 5".
    return QStringLiteral("THIS ZONE IS ROOM-COMBINED - AUDIO CURRENTLY COMES FROM ZONE ") +
           QString::number(roomCombinedZone() + 1);
}

int cZoneChannelBackend::roomCombinedZone() const
{
    // Without a second byte the result is 0, which is also the index of the first zone, so the
    // number means something just when isRoomCombined() is true.
    return mRoomCombined && mRoomCombined->value().size() > 1 ? mRoomCombined->value().at(1) : 0;
}

// ---------------------------------------------------------------------------------------------
// The popups

cGridSelectionTabsBackend* cZoneChannelBackend::createInsertSendGridSelection(int)
{
    // QString::arg() fills the lowest-numbered marker left, so with markers starting at %2 the
    // first argument goes to %2 and the next to %3. A right half names the pair from its own
    // index: zone index 5 gives "5/6 Right", and its left half, index 4, gives "5/6 Left".
    QString title;
    if (mIsStereoLHS)
        title = QStringLiteral("Insert Send for Zone %2/%3 Left").arg(mZone + 1).arg(mZone + 2);
    else if (mIsStereoRHS)
        title = QStringLiteral("Insert Send for Zone %2/%3 Right").arg(mZone).arg(mZone + 1);
    else
        title = QStringLiteral("Insert Send for Zone %2").arg(mZone + 1);
    return nPatchPopups::SendPopup(mUnit, title + nPatchPopups::kSendHint, eInsertSendGrid, this, InsertSend(), false);
}

cGridSelectionTabsBackend* cZoneChannelBackend::createInsertReturnGridSelection(int)
{
    const sAudioSource current = nPatchPopups::SourceOf(mUnit, kInsertReturns, mZone);
    const QString title = mIsStereoLHS ? QStringLiteral("Insert Return for Zone %1/%2").arg(mZone + 1).arg(mZone + 2)
                                       : QStringLiteral("Insert Return for Zone %1").arg(mZone + 1);
    // The choice for no source is marked as current when the return is empty, and it carries
    // AUDIO_SOURCE_NONE and 0. gridItemChosen() turns that pair into a source like any other, so
    // clearing a return needs no branch of its own there.
    auto* popup = new cGridSelectionTabsBackend(nullptr, eInsertReturnGrid, nGridSelectionMode::eSingleSelection, title,
                                                this, nPatchPopups::ReturnInitialTab(mUnit, current),
                                                cInputChannelBackend::SourceString(kNoAudioSource, mIsStereoLHS),
                                                current.IsNoSource(), AUDIO_SOURCE_NONE, 0, nPatchPopups::kMinimumWidth,
                                                nPatchPopups::kMinimumHeight);
    QList<cGridSelectionBackend*> pages;
    for (const nPatchPopups::sSourcePage& page : nPatchPopups::ReturnSourcePages(mUnit))
        pages.append(nPatchPopups::SourcePage(popup, page, mIsStereoLHS, current, this, eInsertReturnGrid));
    popup->SetGrids(pages);
    nPatchPopups::FollowPatches(mUnit, popup);
    return popup;
}

cGridSelectionTabsBackend* cZoneChannelBackend::createPriorityInputGridSelection(int Which)
{
    // Which is 0 for the first priority input; any other value selects the second. The other
    // driver is read too, because its input must not be offered here.
    const cParamHubUBYTEDriver* own = Which == 0 ? mPriorityInput1 : mPriorityInput2;
    const cParamHubUBYTEDriver* other = Which == 0 ? mPriorityInput2 : mPriorityInput1;
    const int current = PriorityValue(own);
    const int otherValue = PriorityValue(other);
    const QString title = QStringLiteral("Select Priority Input %1 for %2").arg(Which + 1).arg(numberedName());
    auto* popup = new cGridSelectionTabsBackend(
        nullptr, Which == 0 ? ePriorityInput1Grid : ePriorityInput2Grid, nGridSelectionMode::eSingleSelection, title,
        this, 0, QStringLiteral("Unassigned"), current == kNoPriorityInput, kNoPriorityInput, -1,
        nPatchPopups::kMinimumWidth, nPatchPopups::kMinimumHeight);
    auto* page = new cGridSelectionBackend(popup, QStringLiteral("Inputs"), 8, 100, 30, QString(), true);
    QList<cGridSelectionBackendItem*> cells;
    for (int i = 0; i < mUnit.unitNumberOfInputs(); ++i) {
        auto* input = qobject_cast<cInputChannelBackend*>(mUnit.inputChannelBackend(i));
        // A right half is reached through its left half, so it gets no visible cell. The hidden
        // one keeps the cells in step with the input numbers, so those after it stay in their grid
        // positions.
        if (input && input->isStereoRHS()) {
            auto* placeholder = new cGridSelectionBackendItem(page, QString(), i, 0);
            placeholder->SetVisible(false);
            cells.append(placeholder);
            continue;
        }
        const QString name = input ? input->name() : QString();
        // The name is filled in last, so a marker such as %1 typed into a channel name is not
        // replaced by a number. Input index 2 as a left half reads "3/4: name".
        const QString text = input && input->isStereoLHS() ? QStringLiteral("%1/%2: %3").arg(i + 1).arg(i + 2).arg(name)
                                                           : QStringLiteral("%1: %2").arg(i + 1).arg(name);
        auto* cell = new cGridSelectionBackendItem(page, text, i, 0);
        cell->SetHighlighted(i == current);
        // One input cannot be both priority inputs of a zone.
        cell->SetSelectable(i != otherValue);
        if (input)
            cell->SetBorderColour(input->colour());
        cells.append(cell);
    }
    page->SetItems(cells);
    popup->SetGrids({page});
    return popup;
}

// ---------------------------------------------------------------------------------------------
// Cells, confirmation and choices

void cZoneChannelBackend::GetAvailableAssignedStatus(const sAudioSource& source, int patchType, int index,
                                                     bool& Available, bool& Assigned, QString& AssignedText) const
{
    nPatchPopups::DestinationStatus(mUnit, source, patchType, index, Available, Assigned, AssignedText);
}

void cZoneChannelBackend::updateGridItem(QObject* gridItem, int gridType)
{
    auto* cell = qobject_cast<cGridSelectionBackendItem*>(gridItem);
    if (!cell)
        return;
    // Output routing types are open-ended, the base plus the output number, so they are tested as
    // a range and the difference gives the output. Mix routing and priority grids match no branch
    // and their cells stay as they were built.
    if (gridType == eInsertSendGrid)
        nPatchPopups::UpdateSendCell(mUnit, *cell, InsertSend());
    else if (gridType >= eOutputRoutingGridBase)
        nPatchPopups::UpdateSendCell(mUnit, *cell, OutputSource(gridType - eOutputRoutingGridBase));
    else if (gridType == eInsertReturnGrid)
        nPatchPopups::UpdateSourceCell(mUnit, *cell);
}

QString cZoneChannelBackend::shouldConfirmGridItemChosen(int gridType, int Param1, int Param2)
{
    // The return and priority choices get an empty text, meaning there is nothing to confirm.
    if (gridType != eInsertSendGrid) {
        DEBUG_ERR_TRACE("cZoneChannelBackend::shouldConfirmGridItemChosen Only valid for grid type 0 (%d)", gridType);
        return QString();
    }
    return nPatchPopups::SendConfirmation(mUnit, InsertSend(), Param1, Param2);
}

void cZoneChannelBackend::gridItemChosen(int gridType, int param1, int param2)
{
    switch (gridType) {
    case eInsertSendGrid: {
        // The check comes before the old send is removed, so a refused choice leaves the present
        // assignment in place. A negative param1 means unassigned and skips the check.
        if (param1 >= 0 && !nPatchPopups::OffersOutput(mUnit, param1, param2, false)) {
            DEBUG_ERR_TRACE("Zone %d: insert send to destination %d:%d refused", mZone + 1, param1, param2);
            return;
        }
        // The send moves and does not add up: it is taken off its present outputs first, then
        // patched to the new one. With a negative param1 the removal is the whole job.
        unassignInsertSend();
        if (param1 >= 0)
            nPatchPopups::Patch(mUnit, param1, param2, InsertSend());
        break;
    }
    case eInsertReturnGrid: {
        const sAudioSource source{eAudioSourceType(param1), UWORD(param2)};
        nPatchPopups::Patch(mUnit, kInsertReturns, mZone, source);
        // A left half fills both returns from neighbouring sources: for zone index 4 and source
        // index 2, return 4 gets source 2 and return 5 gets source 3. No source is passed on
        // unchanged, since adding one to its index would make it a different value.
        if (mIsStereoLHS)
            nPatchPopups::Patch(mUnit, kInsertReturns, mZone + 1,
                                source.IsNoSource() ? source
                                                    : sAudioSource{eAudioSourceType(param1), UWORD(param2 + 1)});
        break;
    }
    case ePriorityInput1Grid:
    case ePriorityInput2Grid: {
        // kNoPriorityInput is let through by name, as it need not be a valid input index. Other
        // values must lie from 0 to the input count less one before they are narrowed to a byte.
        if (param1 != kNoPriorityInput && (param1 < 0 || param1 >= mUnit.unitNumberOfInputs())) {
            DEBUG_ERR_TRACE("Zone %d: priority input %d refused", mZone + 1, param1);
            return;
        }
        if (cParamHubUBYTEDriver* driver = gridType == ePriorityInput1Grid ? mPriorityInput1 : mPriorityInput2)
            driver->setValue(UBYTE(param1));
        break;
    }
    default: break;
    }
}

void cZoneChannelBackend::unassignInsertSend()
{
    // The removal covers the same kinds of output that insertASendLabel() searches.
    nPatchPopups::RemoveFromDestinations(mUnit, InsertSend(), nPatchPopups::LabelOutputs());
}

void cZoneChannelBackend::unassignInsertReturn()
{
    nPatchPopups::Patch(mUnit, kInsertReturns, mZone, kNoAudioSource);
    if (mIsStereoLHS)
        nPatchPopups::Patch(mUnit, kInsertReturns, mZone + 1, kNoAudioSource);
}

void cZoneChannelBackend::unassignInsert(int InsertIndex)
{
    // The return call already clears both entries of a pair, but the send call handles this zone's
    // send alone, so the left half passes the request on. The right half does not pass it back.
    unassignInsertSend();
    unassignInsertReturn();
    if (mIsStereoLHS && mStereoPartner)
        mStereoPartner->unassignInsert(InsertIndex);
}

void cZoneChannelBackend::pasteMultiple(QString Text)
{
    QStringList names;
    // Blank lines are dropped before names are matched to zones, so they do not skip a zone: "A",
    // an empty line and "B" pasted at zone index 2 name zones 2 and 3. Trimming also removes the
    // carriage return of Windows line ends.
    for (const QString& part : Text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            names.append(part.trimmed());
    const int zones = mUnit.numberOfZones();
    // Pasting stops at the last zone or the last name, whichever comes first, and surplus names
    // are ignored. Right halves are not passed over, so a stereo pair uses up two names.
    for (int k = 0; mZone + k < zones && k < names.size(); ++k)
        if (auto* zone = qobject_cast<cZoneChannelBackend*>(mUnit.zoneChannelBackend(mZone + k)))
            zone->setName(names[k]);
}
