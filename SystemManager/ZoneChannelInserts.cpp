// The zone strip's insert (send and return, their popups and unassigning), its priority inputs
// and their popup, its room state and pasting names over the following zones.
#include "SystemManager/ZoneChannelBackend.h"

#include "AES-Standards/Convert.h"
#include "Common/ChannelMapper/ChannelMapperBase.h"
#include "SystemManager/ChannelMapperManager.h"
#include "SystemManager/ConnectedUnit.h"
#include "SystemManager/GridSelectionBackend.h"
#include "SystemManager/InputChannelBackend.h"
#include "SystemManager/ParamHubDrivers.h"
#include "SystemManager/SourceLabels.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QStringList>

namespace {

using ePatchType = cChannelMapperDiscovery::ePatchType;

// These int copies of the mapper's enumerators let one value serve as a switch case, an entry in a
// search list and the first parameter of a grid cell. Names ending in Outputs are destinations
// that can carry the insert send; kInsertReturns is indexed by zone instead.
constexpr int kLocalOutputs = cChannelMapperDiscovery::PATCH_TYPE_LOCAL_OUTPUT;
constexpr int kTetherOutputs = cChannelMapperDiscovery::PATCH_TYPE_TETHER_OUTPUT;
constexpr int kIOPortOutputs = cChannelMapperDiscovery::PATCH_TYPE_IO_PORT_OUTPUT;
constexpr int kAECOutputs = cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT;
constexpr int kInsertReturns = cChannelMapperDiscovery::PATCH_TYPE_ZONE_INSERT_RETURN;
constexpr int kRemoteChannels = cChannelMapperBase::kNumberOfPortOutputs;
constexpr int kMinimumWidth = 200;
constexpr int kMinimumHeight = 100;
// Explains the asterisk that updateGridItem puts after the number of an output already carrying
// some other source.
const QString kSendHint = QStringLiteral("\n(*: currently assigned elsewhere)");

struct sPageSize
{
    int columns;
    int width;
    int height;
};

/// A page of n outputs: 4 columns up to 16, 8 up to 64, else 16 narrow ones.
sPageSize OutputPageSize(int n)
{
    // The limits are inclusive: 16 outputs make 4 rows of 4 and 64 make 8 rows of 8, while 65
    // switch to 16 columns and need 5 rows.
    if (n <= 16)
        return {4, 100, 30};
    if (n <= 64)
        return {8, 100, 30};
    return {16, 37, 25};
}

cGridSelectionBackend* Page(cGridSelectionTabsBackend* popup, const QString& title, const sPageSize& size)
{
    return new cGridSelectionBackend(popup, title, size.columns, size.width, size.height, QString(), true);
}

} // namespace

// Without a channel mapper this reads as no source, so the labels, flags and searches built on it
// report unassigned and need no null check of their own.
sAudioSource cZoneChannelBackend::SourceOf(int patchType, int index) const
{
    cChannelMapperManager* mapper = mUnit.ChannelMapperManager();
    return mapper ? mapper->GetSourceForPatch(ePatchType(patchType), UWORD(index)) : kNoAudioSource;
}

// Without a channel mapper the request is dropped silently; callers get no result to test.
void cZoneChannelBackend::Patch(int patchType, int index, const sAudioSource& source)
{
    if (cChannelMapperManager* mapper = mUnit.ChannelMapperManager())
        mapper->SetSourceForPatch(ePatchType(patchType), UWORD(index), source);
}

// Upper bound for the scans over a patch type and for the range check in gridItemChosen. An
// unlisted type counts 0 outputs, so a scan over it does nothing and an index into it is refused.
int cZoneChannelBackend::OutputCount(int patchType) const
{
    switch (patchType) {
    case kLocalOutputs: return mUnit.unitNumberOfLocalOutputs();
    case kTetherOutputs:
    case kIOPortOutputs: return kRemoteChannels;
    case kAECOutputs: return cChannelMapperBase::kNumberOfExpanderModuleInputs;
    default: return 0;
    }
}

// Searches the types in the order given and stops at the first output carrying this zone's send.
// The two reference results are written only on a match, so callers must test the return value
// before using them.
bool cZoneChannelBackend::FindSend(std::initializer_list<int> patchTypes, int& patchType, int& index) const
{
    const sAudioSource send{AUDIO_SOURCE_ZONE_INSERT_SEND, UWORD(mZone)};
    for (int type : patchTypes)
        for (int i = 0; i < OutputCount(type); ++i)
            if (SourceOf(type, i) == send) {
                patchType = type;
                index = i;
                return true;
            }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Labels and flags

QString cZoneChannelBackend::insertASendLabel() const
{
    int type = 0;
    int index = 0;
    // If the send is patched to several outputs, the order of this list decides which one is
    // named: local outputs win over tether, then I/O port, then the echo canceller.
    if (FindSend({kLocalOutputs, kTetherOutputs, kIOPortOutputs, kAECOutputs}, type, index))
        return nSourceLabels::LabelForPatch(type, index);
    return QStringLiteral("Unassigned");
}

bool cZoneChannelBackend::insertASendAssigned() const
{
    int type = 0;
    int index = 0;
    if (FindSend({kLocalOutputs, kTetherOutputs, kIOPortOutputs}, type, index))
        return true;
    // The left zone of a pair also answers for the right one, whose send is patched separately.
    // The call goes one level deep as long as the partner is not itself flagged as a left zone.
    return mIsStereoLHS && mStereoPartner && mStereoPartner->insertASendAssigned();
}

QString cZoneChannelBackend::insertAReturnLabel() const
{
    // The return is a single patch entry indexed by the zone, so it needs no search as the send
    // does.
    return cInputChannelBackend::SourceString(SourceOf(kInsertReturns, mZone), mIsStereoLHS);
}

bool cZoneChannelBackend::insertAReturnAssigned() const
{
    return !SourceOf(kInsertReturns, mZone).IsNoSource();
}

// A right zone also signals for its left partner, because the partner's insertASendAssigned reads
// the right zone's patches and would otherwise show an old state.
void cZoneChannelBackend::NotifyInsertsChanged()
{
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

// Gives null when the value is at or past the unit's number of inputs, or when the channel found
// there is not an input backend. Callers must be ready for null.
cInputChannelBackend* cZoneChannelBackend::PriorityInput(const cParamHubUBYTEDriver* driver) const
{
    const int input = PriorityValue(driver);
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
    // Byte 0 of the value is the combined flag and byte 1 the zone the audio comes from. The
    // emptiness test has to come before at(0), since the value may hold no bytes yet.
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
    // The stored zone counts from 0 and the text from 1: a stored 2 reads as ZONE 3.
    return QStringLiteral("THIS ZONE IS ROOM-COMBINED - AUDIO CURRENTLY COMES FROM ZONE ") +
           QString::number(roomCombinedZone() + 1);
}

int cZoneChannelBackend::roomCombinedZone() const
{
    // The fallback 0 is also the index of the first zone, so the result means something only after
    // isRoomCombined has returned true, as roomCombinedText checks.
    return mRoomCombined && mRoomCombined->value().size() > 1 ? mRoomCombined->value().at(1) : 0;
}

// ---------------------------------------------------------------------------------------------
// The popups

void cZoneChannelBackend::FollowChanges(cGridSelectionTabsBackend* popup)
{
    // The channel status has no change signal yet: the patch tables' is the one to follow.
    if (cChannelMapperManager* mapper = mUnit.ChannelMapperManager())
        connect(mapper, &cChannelMapperManager::combinedChanged, popup, &cGridSelectionTabsBackend::updateGridItems);
}

// Builds one page per kind of output, with cells carrying the patch type and the output index.
// Those two numbers come back through shouldConfirmGridItemChosen and gridItemChosen when the user
// picks a cell.
cGridSelectionTabsBackend* cZoneChannelBackend::createInsertSendGridSelection(int)
{
    QString title;
    // Both halves of a pair show the same two zone numbers: index 2 as left gives Zone 3/4 Left
    // and index 3 as right gives Zone 3/4 Right. QString::arg fills the lowest numbered marker
    // first, so starting at %2 works.
    if (mIsStereoLHS)
        title = QStringLiteral("Insert Send for Zone %2/%3 Left").arg(mZone + 1).arg(mZone + 2);
    else if (mIsStereoRHS)
        title = QStringLiteral("Insert Send for Zone %2/%3 Right").arg(mZone).arg(mZone + 1);
    else
        title = QStringLiteral("Insert Send for Zone %2").arg(mZone + 1);
    title += kSendHint;

    struct sTab
    {
        QString name;
        int patchType;
    };
    // The tether page exists only with a tether link, so a tab's position is not fixed: I/O port
    // outputs are tab 1 without the link and tab 2 with it. Hence the search below goes through
    // this list rather than using fixed numbers.
    QList<sTab> tabs{{QStringLiteral("Local Outputs"), kLocalOutputs}};
    if (mUnit.HasTetherLink())
        tabs.append({QStringLiteral("Tether Outputs"), kTetherOutputs});
    tabs.append({QStringLiteral("I/O Port Outputs"), kIOPortOutputs});

    const sAudioSource send{AUDIO_SOURCE_ZONE_INSERT_SEND, UWORD(mZone)};
    // Stays -1 when no listed output carries the send. That value then does two jobs in the
    // constructor call: it marks the Unassigned choice as current, and std::max turns it into the
    // first tab.
    int initialTab = -1;
    for (int t = 0; t < tabs.size() && initialTab < 0; ++t)
        for (int i = 0; i < OutputCount(tabs[t].patchType); ++i)
            if (SourceOf(tabs[t].patchType, i) == send) {
                initialTab = t;
                // Leaves the inner loop only; the outer loop ends through its own test of
                // initialTab.
                break;
            }
    // The pair -1, -1 is what the Unassigned choice reports when picked. It must stay negative,
    // because shouldConfirmGridItemChosen and gridItemChosen recognise the choice by that.
    auto* popup = new cGridSelectionTabsBackend(nullptr, eInsertSendGrid, nGridSelectionMode::eSingleSelection, title,
                                                this, std::max(0, initialTab), QStringLiteral("Unassigned"),
                                                initialTab < 0, -1, -1, kMinimumWidth, kMinimumHeight);
    QList<cGridSelectionBackend*> pages;
    for (const sTab& tab : tabs) {
        const int n = OutputCount(tab.patchType);
        cGridSelectionBackend* page = Page(popup, tab.name, OutputPageSize(n));
        QList<cGridSelectionBackendItem*> cells;
        for (int i = 0; i < n; ++i) {
            // The label counts from 1 but the stored index from 0, so the cell labelled 5 reports
            // index 4.
            auto* cell = new cGridSelectionBackendItem(page, QString::number(i + 1), tab.patchType, i);
            cell->SetHighlighted(SourceOf(tab.patchType, i) == send);
            // Sets the asterisk, dimming and hover text once now, so that the cells are right
            // before the first change signal arrives.
            updateGridItem(cell, eInsertSendGrid);
            cells.append(cell);
        }
        page->SetItems(cells);
        pages.append(page);
    }
    popup->SetGrids(pages);
    // Goes with shouldConfirmGridItemChosen, which composes its warning for this grid type alone.
    popup->SetMayNeedConfirm(true);
    // The popup is the receiver of the connection, so Qt drops it when the popup is destroyed.
    FollowChanges(popup);
    return popup;
}

// For a left zone one choice sets the returns of both zones, so the title names the pair and the
// cells stand for pairs of inputs. The cells carry a source type and number here, not a patch type
// and output.
cGridSelectionTabsBackend* cZoneChannelBackend::createInsertReturnGridSelection(int)
{
    const sAudioSource current = SourceOf(kInsertReturns, mZone);
    const QString title = mIsStereoLHS
                              ? QStringLiteral("Insert Return for Zone %1/%2").arg(mZone + 1).arg(mZone + 2)
                              : QStringLiteral("Insert Return for Zone %1").arg(mZone + 1);
    const bool tether = mUnit.HasTetherLink();
    int initialTab = 0;
    // These numbers must match the order in which the pages are appended below: local first, then
    // tether if linked, then I/O port.
    switch (current.mSourceType) {
    case AUDIO_SOURCE_TETHER_INPUT: initialTab = 1; break;
    case AUDIO_SOURCE_IO_PORT_INPUT: initialTab = tether ? 2 : 1; break;
    // The popup offers no echo-canceller returns: such a return opens on the first tab rather
    // than on a tab past the last one.
    default: initialTab = 0; break;
    }
    // The Unassigned choice reports AUDIO_SOURCE_NONE and 0, which gridItemChosen turns straight
    // into a source without a special case.
    auto* popup = new cGridSelectionTabsBackend(
        nullptr, eInsertReturnGrid, nGridSelectionMode::eSingleSelection, title, this, initialTab,
        cInputChannelBackend::SourceString(kNoAudioSource, mIsStereoLHS), current.IsNoSource(), AUDIO_SOURCE_NONE, 0,
        kMinimumWidth, kMinimumHeight);

    QList<cGridSelectionBackend*> pages;
    // Local inputs: one per mic pre, pairs for a stereo zone; no presence to show.
    const int micPres = mUnit.unitNumberOfMicPres();
    // Both layouts give two rows of equal total width. With 16 mic pres a mono zone gets 16 cells
    // in 8 columns of 50, a stereo zone 8 cells in 4 columns of 100. The lower limit keeps one
    // column when the division gives 0.
    cGridSelectionBackend* local =
        mIsStereoLHS ? Page(popup, QStringLiteral("Local Inputs"), {std::max(1, micPres / 4), 100, 30})
                     : Page(popup, QStringLiteral("Local Inputs"), {std::max(1, micPres / 2), 50, 30});
    QList<cGridSelectionBackendItem*> cells;
    // A stereo cell stores just the left input of its pair: the cell labelled 3/4 carries index 2,
    // and gridItemChosen derives index 3 for the right zone.
    for (int i = 0; i < micPres; i += mIsStereoLHS ? 2 : 1) {
        const QString text = mIsStereoLHS ? QStringLiteral("%1/%2").arg(i + 1).arg(i + 2) : QString::number(i + 1);
        auto* cell = new cGridSelectionBackendItem(local, text, AUDIO_SOURCE_LOCAL_INPUT, i);
        cell->SetHighlighted(current == sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, UWORD(i)});
        cells.append(cell);
    }
    local->SetItems(cells);
    pages.append(local);

    QList<QPair<QString, eAudioSourceType>> remote;
    if (tether)
        remote.append({QStringLiteral("Tether Inputs"), AUDIO_SOURCE_TETHER_INPUT});
    remote.append({QStringLiteral("I/O Port Inputs"), AUDIO_SOURCE_IO_PORT_INPUT});
    for (const auto& [name, type] : remote) {
        // Halving the columns while doubling the width keeps the page equally wide: 8 times 74 and
        // 16 times 37 are both 592.
        cGridSelectionBackend* page = mIsStereoLHS ? Page(popup, name, {8, 74, 25}) : Page(popup, name, {16, 37, 25});
        QList<cGridSelectionBackendItem*> items;
        for (int i = 0; i < kRemoteChannels; i += mIsStereoLHS ? 2 : 1) {
            const QString text = mIsStereoLHS ? QStringLiteral("%1/%2").arg(i + 1).arg(i + 2) : QString::number(i + 1);
            auto* cell = new cGridSelectionBackendItem(page, text, type, i);
            cell->SetHighlighted(current == sAudioSource{type, UWORD(i)});
            // Shows whether the source is present. The local page skips this call, and
            // updateGridItem would leave its cells alone anyway.
            updateGridItem(cell, eInsertReturnGrid);
            items.append(cell);
        }
        page->SetItems(items);
        pages.append(page);
    }
    popup->SetGrids(pages);
    FollowChanges(popup);
    return popup;
}

// Which 0 edits the first priority input and any other value the second. The one not being edited
// is read too, so that its input can be blocked in the grid.
cGridSelectionTabsBackend* cZoneChannelBackend::createPriorityInputGridSelection(int Which)
{
    const cParamHubUBYTEDriver* own = Which == 0 ? mPriorityInput1 : mPriorityInput2;
    const cParamHubUBYTEDriver* other = Which == 0 ? mPriorityInput2 : mPriorityInput1;
    const int current = PriorityValue(own);
    const int otherValue = PriorityValue(other);
    const QString title = QStringLiteral("Select Priority Input %1 for %2").arg(Which + 1).arg(numberedName());
    // The Unassigned choice reports kNoPriorityInput as its first parameter, the same value
    // gridItemChosen writes to the driver.
    auto* popup = new cGridSelectionTabsBackend(nullptr, Which == 0 ? ePriorityInput1Grid : ePriorityInput2Grid,
                                                nGridSelectionMode::eSingleSelection, title, this, 0,
                                                QStringLiteral("Unassigned"), current == kNoPriorityInput,
                                                kNoPriorityInput, -1, kMinimumWidth, kMinimumHeight);
    cGridSelectionBackend* page = Page(popup, QStringLiteral("Inputs"), {8, 100, 30});
    QList<cGridSelectionBackendItem*> cells;
    for (int i = 0; i < mUnit.unitNumberOfInputs(); ++i) {
        auto* input = qobject_cast<cInputChannelBackend*>(mUnit.inputChannelBackend(i));
        // The left cell already stands for both inputs of a pair. The hidden placeholder keeps
        // cell i at input i, so the rows still start at inputs 1, 9, 17 and so on.
        if (input && input->isStereoRHS()) {
            auto* placeholder = new cGridSelectionBackendItem(page, QString(), i, 0);
            placeholder->SetVisible(false);
            cells.append(placeholder);
            continue;
        }
        // An input without a backend still gets a cell, with its number and an empty name.
        const QString name = input ? input->name() : QString();
        const QString text = input && input->isStereoLHS()
                                 ? QStringLiteral("%1/%2: %3").arg(i + 1).arg(i + 2).arg(name)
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
    // Presence and assignment are independent: an output can be missing and still hold another
    // source, and callers handle both being true.
    Available = mUnit.OutputChannelPresent(patchType, index);
    Assigned = false;
    AssignedText.clear();
    const sAudioSource current = SourceOf(patchType, index);
    // An output that already carries the asking source is not in conflict, so choosing it again
    // brings no warning about itself.
    if (current == source || current.IsNoSource())
        return;
    Assigned = true;
    // A stale zone or crossover-way source counts as free.
    const int zones = mUnit.numberOfZones();
    // The source number packs the zone in the high byte and the way in the low byte, both from 0.
    // For example 0x0302 is zone index 3, way index 2, which is stale if that zone now has two
    // ways.
    if (current.mSourceType == AUDIO_SOURCE_ZONE_XOVER_OUTPUT) {
        const int zone = current.mSourceNumber >> 8;
        const int way = current.mSourceNumber & 0xFF;
        const auto* zoneBackend = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(zone));
        if (zone >= zones || !zoneBackend || way >= zoneBackend->numberOfXOvers())
            Assigned = false;
    } else if (current.mSourceType == AUDIO_SOURCE_ZONE_OUTPUT && int(current.mSourceNumber) >= zones) {
        Assigned = false;
    }
    if (Assigned)
        AssignedText = QStringLiteral("%1 currently assigned to %2")
                           .arg(nSourceLabels::LabelForPatch(patchType, index), mUnit.LabelForAudioSource(current));
}

void cZoneChannelBackend::updateGridItem(QObject* gridItem, int gridType)
{
    auto* cell = qobject_cast<cGridSelectionBackendItem*>(gridItem);
    if (!cell)
        return;
    // Output routing grids share this path: the distance of their type from the base goes to
    // OutputSource, so base plus 1 asks for source 1.
    if (gridType == eInsertSendGrid || gridType >= eOutputRoutingGridBase) {
        const sAudioSource source = gridType == eInsertSendGrid ? sAudioSource{AUDIO_SOURCE_ZONE_INSERT_SEND, UWORD(mZone)}
                                                                : OutputSource(gridType - eOutputRoutingGridBase);
        bool available = true;
        bool assigned = false;
        QString assignedText;
        GetAvailableAssignedStatus(source, cell->param1(), cell->param2(), available, assigned, assignedText);
        // The text is rebuilt from the index instead of extended, so repeated updates do not pile
        // up asterisks and a freed output loses its own.
        cell->setText(QString::number(cell->param2() + 1) + (assigned ? QStringLiteral("*") : QString()));
        cell->SetDimmedText(!available);
        QString hover;
        if (!available)
            hover = nSourceLabels::LabelForPatch(cell->param1(), cell->param2()) + QStringLiteral(": Unavailable");
        if (!available && assigned)
            hover += QStringLiteral("\n");
        if (assigned)
            hover += assignedText;
        // Set even when empty, which clears a hover text from an earlier update.
        cell->setHoveredInfo(hover);
    } else if (gridType == eInsertReturnGrid) {
        // Only remote inputs have a presence to show; local input cells keep the look they were
        // built with.
        if (cell->param1() != AUDIO_SOURCE_IO_PORT_INPUT && cell->param1() != AUDIO_SOURCE_TETHER_INPUT)
            return;
        const sAudioSource source{eAudioSourceType(cell->param1()), UWORD(cell->param2())};
        const bool present = mUnit.AudioSourcePresent(source);
        cell->SetDimmedText(!present);
        cell->setHoveredInfo(present ? QString() : mUnit.LabelForAudioSource(source) + QStringLiteral(": Unavailable"));
    }
}

// An empty result means the choice can go ahead without asking; any other text is the question to
// show.
QString cZoneChannelBackend::shouldConfirmGridItemChosen(int gridType, int Param1, int Param2)
{
    if (gridType != eInsertSendGrid) {
        DEBUG_ERR_TRACE("cZoneChannelBackend::shouldConfirmGridItemChosen Only valid for grid type 0 (%d)", gridType);
        return QString();
    }
    if (Param1 == -1)
        return QString();
    bool available = true;
    bool assigned = false;
    QString assignedText;
    // Uses the same status test as the cells, so the warning agrees with the asterisk and dimming
    // in the grid.
    GetAvailableAssignedStatus({AUDIO_SOURCE_ZONE_INSERT_SEND, UWORD(mZone)}, Param1, Param2, available, assigned,
                               assignedText);
    if (available && !assigned)
        return QString();
    QString text = QStringLiteral("\nWARNING!\n\n");
    if (assigned)
        text += QStringLiteral("This will remove existing assignment!\n%1\n").arg(assignedText);
    if (!available) {
        if (assigned)
            text += QStringLiteral("\n");
        text += QStringLiteral("Channel unavailable:\n%1\n")
                    .arg(QStringLiteral("\n") + nSourceLabels::LabelForPatch(Param1, Param2));
    }
    return text + QStringLiteral("\n\nApply changes anyway?");
}

void cZoneChannelBackend::gridItemChosen(int gridType, int param1, int param2)
{
    switch (gridType) {
    case eInsertSendGrid: {
        // Checks again what the popup offered, since the choice comes in as bare numbers and the
        // tether link is read afresh here.
        const bool offered = param1 == kLocalOutputs || param1 == kIOPortOutputs ||
                             (param1 == kTetherOutputs && mUnit.HasTetherLink());
        // Must come before the unassigning below, so that a refused choice leaves the present send
        // in place. A negative first parameter is the Unassigned choice and passes.
        if (param1 >= 0 && (!offered || param2 < 0 || param2 >= OutputCount(param1))) {
            DEBUG_ERR_TRACE("Zone %d: insert send to destination %d:%d refused", mZone + 1, param1, param2);
            return;
        }
        // Clearing first keeps the send on one output at most. After the new patch it would wipe
        // that patch too, as it removes the send wherever it finds it.
        unassignInsertSend();
        if (param1 >= 0)
            Patch(param1, param2, {AUDIO_SOURCE_ZONE_INSERT_SEND, UWORD(mZone)});
        break;
    }
    case eInsertReturnGrid: {
        const sAudioSource source{eAudioSourceType(param1), UWORD(param2)};
        Patch(kInsertReturns, mZone, source);
        // The right zone gets the following input: index 4 for this zone gives index 5 for the
        // next. No source is passed on unchanged, since adding 1 to its number would no longer
        // give the same value.
        if (mIsStereoLHS)
            Patch(kInsertReturns, mZone + 1,
                  source.IsNoSource() ? source : sAudioSource{eAudioSourceType(param1), UWORD(param2 + 1)});
        break;
    }
    case ePriorityInput1Grid:
    case ePriorityInput2Grid: {
        // kNoPriorityInput is let through before the range test because it is a valid choice that
        // names no input.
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

// Does not stop at the first match, so a send patched to several outputs is cleared from each. The
// echo-canceller inputs are scanned as well, although the popup does not offer them.
void cZoneChannelBackend::unassignInsertSend()
{
    const sAudioSource send{AUDIO_SOURCE_ZONE_INSERT_SEND, UWORD(mZone)};
    for (int type : {kLocalOutputs, kTetherOutputs, kIOPortOutputs, kAECOutputs})
        for (int i = 0; i < OutputCount(type); ++i)
            if (SourceOf(type, i) == send)
                Patch(type, i, kNoAudioSource);
}

void cZoneChannelBackend::unassignInsertReturn()
{
    Patch(kInsertReturns, mZone, kNoAudioSource);
    if (mIsStereoLHS)
        Patch(kInsertReturns, mZone + 1, kNoAudioSource);
}

void cZoneChannelBackend::unassignInsert(int InsertIndex)
{
    unassignInsertSend();
    unassignInsertReturn();
    // The partner's return was already cleared above; this call is needed for its send, which is
    // patched under its own zone number.
    if (mIsStereoLHS && mStereoPartner)
        mStereoPartner->unassignInsert(InsertIndex);
}

void cZoneChannelBackend::pasteMultiple(QString Text)
{
    QStringList names;
    // Blank lines are dropped and do not skip a zone: A, an empty line and B name this zone and
    // the next. Trimming also removes the carriage return of text with Windows line ends.
    for (const QString& part : Text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            names.append(part.trimmed());
    const int zones = mUnit.numberOfZones();
    // Stops when either zones or names run out: with 8 zones, starting at index 6, just the first
    // two names are used. A zone without a backend still uses up its name.
    for (int k = 0; mZone + k < zones && k < names.size(); ++k)
        if (auto* zone = qobject_cast<cZoneChannelBackend*>(mUnit.zoneChannelBackend(mZone + k)))
            zone->setName(names[k]);
}
