/*
 * Keeps the room layout, zone assignments and dividers in step between the unit and the editor.
 * Values arrive through two hub drivers: a new configuration refills mZones and mGrid,
 * UpdateRoomLayout rebuilds the tiles, labels, links and walls from them, and ResetLinksPanel then
 * refills the panel; a change of room groups recolours the tiles. An edit from QML follows the
 * same path through setRoomConfig, which also writes the configuration driver and closes the
 * dividers of absent rooms. The layout models and the panel models share the same link objects, so
 * the panel must be reset after a rebuild.
 */
#include "SystemManager/Rooms/RoomsBackend.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <algorithm>

namespace {

// The constructor asks the theme for colours 0 to kRooms - 1, so a palette of another size has to
// stop the build.
static_assert(cRoomsBackend::kRooms == cThemeColours::kRoomColourCount, "a colour for each room");

QList<int> Filled(int count, int value)
{
    QList<int> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(value);
    return list;
}

} // namespace

// ---- Items ----

cRoomTile::cRoomTile(QObject* parent, int x, int y, int room, QColor colour)
    : cQObjectCppOwned(parent)
    , mX(x)
    , mY(y)
    , mRoom(room)
    , mColour(colour)
{
}

// Notifies even when the colour is the one already set.
void cRoomTile::SetColour(QColor colour)
{
    mColour = colour;
    emit colourChanged();
}

cRoomLabel::cRoomLabel(QObject* parent, QRectF extent, int room, QColor colour)
    : cQObjectCppOwned(parent)
    , mExtent(extent)
    , mRoom(room)
    , mColour(colour)
{
}

void cRoomLabel::setText(const QString& text)
{
    mText = text;
    emit textChanged();
}

cRoomBorder::cRoomBorder(QObject* parent, QRectF extent)
    : cQObjectCppOwned(parent)
    , mExtent(extent)
{
}

// With a null hub mDriver stays null and the link only names its rooms. CreateLinks holds the poll
// lock while links are made, because the driver is fetched here.
cRoomLink::cRoomLink(QObject* parent, int roomLow, int roomHigh, cParamHub* dividers)
    : cQObjectCppOwned(parent)
    , mRoomLow(roomLow)
    , mRoomHigh(roomHigh)
{
    // The lower room is the high part of the number: rooms 2 and 5 give 16 * 2 + 5 = 37. Swapped
    // they would give 82, another parameter.
    if (dividers)
        mDriver = dividers->BoolDriverForParam(UWORD(PARAMETER_BASE + 16 * roomLow + roomHigh), false);
}

// x, y and shownInLayout are constant to QML and have no change signal, so this must run before
// the link goes into a model.
void cRoomLink::Place(float x, float y)
{
    mX = x;
    mY = y;
    mShown = true;
}

// ---- The backend ----

cRoomsBackend::cRoomsBackend(cConnectedUnit& unit)
    : cQObjectCppOwned(nullptr)
    , cHubBackend(this)
    , mUnit(unit)
    , mLayoutLinks(new cQmlObjectListModel<cRoomLink>(this))
    , mNonLayoutLinks(new cQmlObjectListModel<cRoomLink>(this))
    , mTiles(new cQmlObjectListModel<cRoomTile>(this))
    , mLabels(new cQmlObjectListModel<cRoomLabel>(this))
    , mBorders(new cQmlObjectListModel<cRoomBorder>(this))
    , mPartyLinks(new cQmlObjectListModel<cRoomLink>(this))
    , mNonPartyLinks(new cQmlObjectListModel<cRoomLink>(this))
    , mGrid(Filled(kCells, kUnassigned))
    , mZones(Filled(kRooms, kUnassigned))
{
    for (int r = 0; r < kRooms; ++r)
        mColours[r] = cThemeColours::RoomColour(r);
    const std::string combiner = mUnit.ConnectedUnitPath("Room Combiner");
    const std::string dividers = mUnit.ConnectedUnitPath("Room Dividers");
    // Held until the constructor returns, so both hubs, their drivers and the retargeting come
    // under one lock.
    cPollLockGuard lock;
    // 1, 2.
    mCombinerHub = MakeHub("SM Room Combiner HUB", combiner.c_str(), kCombinerParameters, false, false);
    mConfigurationDriver = mCombinerHub->MultiUBYTEDriverForParam(kConfigurationMethod, kConfigurationValues);
    mLowestRoomDriver = mCombinerHub->MultiUBYTEDriverForParam(kLowestRoomsMethod, kRooms);
    if (mConfigurationDriver)
        connect(mConfigurationDriver, &cParamHubMultiValDriver::valueChanged, this,
                &cRoomsBackend::CheckRoomConfigChangedSlot);
    if (mLowestRoomDriver) {
        // Qt runs the two slots in the order they were connected: the tiles take their new colours
        // first, then QML hears that the lookup changed.
        connect(mLowestRoomDriver, &cParamHubMultiValDriver::valueChanged, this,
                &cRoomsBackend::CheckLowestCombinedRoomsChangedSlot);
        connect(mLowestRoomDriver, &cParamHubMultiValDriver::valueChanged, this,
                &cRoomsBackend::lowestConnectedRoomLookupChanged);
    }
    // 3.
    mDividersHub = MakeHub("SM Room Dividers HUB", nullptr, kDividerParameters, true, true);
    // The hub starts without a path and is pointed at the unit only after this loop. 16 * a + b
    // runs from 0 to 255, so every divider parameter has been asked for by then, and the links
    // made later ask for the same numbers.
    for (int a = 0; a < kRooms; ++a)
        for (int b = 0; b < kRooms; ++b)
            mDividersHub->BoolDriverForParam(UWORD(PARAMETER_BASE + 16 * a + b), false);
    RetargetHub(mDividersHub, dividers.c_str());
}

cRoomsBackend::~cRoomsBackend() = default;

// The list is copied first because clear empties the model. Deletion waits for the event loop, as
// QML may still be using the items in the current event; deleting them here would leave it with
// dangling objects.
template <typename tItem>
void cRoomsBackend::DeleteLaterAndClear(cQmlObjectListModel<tItem>* model)
{
    const QList<tItem*> items = model->toList();
    model->clear();
    for (tItem* item : items)
        item->deleteLater();
}

QList<int> cRoomsBackend::lowestConnectedRoomLookup() const
{
    return mLowestRoomDriver ? mLowestRoomDriver->value() : QList<int>();
}

// A number outside the list, negative ones included, comes back unchanged.
int cRoomsBackend::LowestCombinedRoom(int room) const
{
    const QList<int> lowest = lowestConnectedRoomLookup();
    return room >= 0 && room < lowest.size() ? lowest.at(room) : room;
}

// Cells of 16 to 254 are no rooms here, although CreateTiles still makes tiles for them and counts
// them in the used area.
bool cRoomsBackend::noRoomsInLayout() const
{
    return std::none_of(mGrid.begin(), mGrid.end(), [](int cell) { return cell >= 0 && cell < kRooms; });
}

QColor cRoomsBackend::textColour(int) const
{
    return cThemeColours::RoomTextColour();
}

QColor cRoomsBackend::roomColour(int room) const
{
    return room >= 0 && room < kRooms ? mColours[room] : QColor();
}

// Turns the stored 255 into -1, so a caller tests one value both for a bad room number and for a
// room without a zone.
int cRoomsBackend::zoneConfiguredForRoom(int WhichRoom) const
{
    if (WhichRoom < 0 || WhichRoom >= kRooms)
        return -1;
    const int zone = mZones.at(WhichRoom);
    return zone == kUnassigned ? -1 : zone;
}

// The popup's items carry the zone first and the room second, while the signal wants the room
// first, hence the swap. Only grid type 0, the type the zone popup is made with, is handled.
void cRoomsBackend::gridItemChosen(int gridType, int param1, int param2)
{
    if (gridType == 0)
        emit zoneAssignmentMade(param2, param1);
}

// The lists come by value, so clearing entries below alters this call's copy and not the page's
// list. Items are made with (zone, room) and the Unassigned entry with (255, room); gridItemChosen
// depends on that order.
cGridSelectionTabsBackend* cRoomsBackend::createRoomZoneGridSelection(int Room, QList<int> ZoneAssignments,
                                                                      QList<bool> RoomPresence)
{
    if (Room < 0 || Room >= kRooms || ZoneAssignments.size() != kRooms || RoomPresence.size() != kRooms) {
        DEBUG_ERR_TRACE("Zone popup refused: room %d, %d zones and %d presence flags (16 expected)", Room,
                        int(ZoneAssignments.size()), int(RoomPresence.size()));
        return nullptr;
    }
    // A room without cells holds no zone, whatever the page's list still says.
    for (int r = 0; r < kRooms; ++r)
        if (!RoomPresence.at(r))
            ZoneAssignments[r] = kUnassigned;
    const int current = ZoneAssignments.at(Room);
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 0, nGridSelectionMode::eSingleSelection,
                                               QStringLiteral("Select zone channel for Room %1").arg(Room + 1), this, 0,
                                               QStringLiteral("Unassigned"), current == kUnassigned, kUnassigned, Room,
                                               200, 100);
    auto* grid = new cGridSelectionBackend(tabs, QString(), 8, 100, 30, QString(), true);
    // The room's own zone never counts as held elsewhere, so it stays selectable and can be picked
    // again.
    const auto heldElsewhere = [&](int zone) { return zone != current && ZoneAssignments.contains(zone); };
    QList<cGridSelectionBackendItem*> items;
    for (int z = 0; z < mUnit.numberOfZones(); ++z) {
        const auto* zone = dynamic_cast<const cProcessingChannel*>(mUnit.zoneChannelBackend(z));
        const bool placeholder = zone && zone->isStereoRHS();
        const QString text = placeholder ? QString() : zone ? zone->numberedName() : QString::number(z + 1);
        auto* item = new cGridSelectionBackendItem(grid, text, z, Room);
        if (placeholder) {
            // The pair is chosen through its left half; the place keeps the grid's numbering.
            item->SetVisible(false);
            item->SetSelectable(false);
        } else {
            item->SetMinimumPixelSize(10);
            if (zone)
                item->SetBorderColour(zone->colour());
            const bool pair = zone && zone->isStereoLHS();
            // A stereo pair is barred when another room holds either half. With zones 6 and 7
            // paired and zone 7 held by another room, item 6 cannot be chosen, though nobody holds
            // 6 itself.
            item->SetSelectable(z == current || !(heldElsewhere(z) || (pair && heldElsewhere(z + 1))));
            item->SetHighlighted(z == current);
        }
        items.append(item);
    }
    grid->SetItems(items);
    tabs->SetGrids({grid});
    return tabs;
}

// ---- From the unit ----

void cRoomsBackend::CheckRoomConfigChangedSlot()
{
    const QList<int> values = mConfigurationDriver ? mConfigurationDriver->value() : QList<int>();
    // The slices and indexes below need all 272 values; on a refusal the previous layout stays as
    // it was.
    if (values.size() != kConfigurationValues) {
        DEBUG_ERR_TRACE("Room configuration of %d values refused: the unit sends %d", int(values.size()),
                        kConfigurationValues);
        return;
    }
    // The first 16 values are the zones by room, the 256 after them the cells, so cell (3, 2) is
    // value 16 + 35 = 51.
    mZones = values.mid(0, kRooms);
    mGrid = values.mid(kRooms, kCells);
    // This order matters: the rebuild fills mPresent and the link models, the panel reads both,
    // and configChanged makes QML read the room strings the panel has just filled.
    UpdateRoomLayout();
    ResetLinksPanel();
    emit configChanged();
}

// Runs on a change from the unit and also from UpdateRoomLayout, because freshly made tiles start
// in their own room's colour and need the group's.
void cRoomsBackend::CheckLowestCombinedRoomsChangedSlot()
{
    const QList<int> lowest = lowestConnectedRoomLookup();
    if (lowest.size() != kRooms) {
        DEBUG_ERR_TRACE("Room groups of %d values refused: the unit sends %d", int(lowest.size()), kRooms);
        return;
    }
    for (cRoomTile* tile : mTiles->toList()) {
        const int room = tile->room();
        if (room < 0 || room >= kRooms)
            continue;
        const int lead = lowest.at(room);
        // A group takes the colour of its lowest room: if rooms 2 and 5 are joined, the lookup
        // gives 2 for both and both get colour 2. A lead of 255 leaves the tile's colour alone
        // without a report.
        if (lead >= 0 && lead < kRooms)
            tile->SetColour(mColours[lead]);
        else if (lead != kUnassigned)
            DEBUG_ERR_TRACE("Room %d's group led by room %d refused: rooms are 0 to 15", room, lead);
    }
}

// ---- Layout ----

void cRoomsBackend::UpdateRoomLayout()
{
    // Must come before CreateLinks, which passes mPresent to PlaceLinks, and before the group
    // colours, which are set on the new tiles.
    CreateTiles();
    const std::vector<cRoomLayoutGeometry::sWallSegment> segments = cRoomLayoutGeometry::CalculateBorders(mGrid);
    CreateLinks(segments);
    CheckLowestCombinedRoomsChangedSlot();
    DeleteLaterAndClear(mBorders);
    QList<cRoomBorder*> borders;
    for (const cRoomLayoutGeometry::sWallSegment& segment : segments)
        borders.append(new cRoomBorder(this, segment.Extent()));
    mBorders->append(borders);
    emit usedAreaChanged();
}

// One pass over the grid makes the tiles and collects the used area, the rooms present and each
// room's bounding rectangle; the second part places a label in each present room from those
// bounds.
void cRoomsBackend::CreateTiles()
{
    DeleteLaterAndClear(mTiles);
    std::fill(std::begin(mPresent), std::end(mPresent), false);
    QRect bounds[kRooms];
    bool firstUsed = true;
    QList<cRoomTile*> tiles;
    for (int i = 0; i < kCells; ++i) {
        const int room = mGrid.at(i);
        if (room == kUnassigned)
            continue;
        const int x = i % 16, y = i / 16;
        const QRect cell(x, y, 1, 1);
        // The first used cell replaces the previous layout's area instead of being united with it.
        mUsedArea = firstUsed ? cell : mUsedArea.united(cell);
        firstUsed = false;
        if (room >= 0 && room < kRooms) {
            bounds[room] = mPresent[room] ? bounds[room].united(cell) : cell;
            mPresent[room] = true;
        }
        // A cell value that is neither a room nor 255 still gets a tile, with the invalid colour
        // roomColour returns for it.
        tiles.append(new cRoomTile(this, x, y, room, roomColour(room)));
    }
    mTiles->append(tiles);
    DeleteLaterAndClear(mLabels);

    const std::vector<int> doubled = cRoomLayoutGeometry::DoubleSize(mGrid);
    QList<cRoomLabel*> labels;
    for (int room = 0; room < kRooms; ++room) {
        if (!mPresent[room])
            continue;
        const QRect& b = bounds[room];
        // In half cells the centre is a whole number: a room over columns 2 to 4 has x 2 and width
        // 3, so 2 * 2 + 3 = 7, which is 3.5 cells. The label rectangle is halved back to cells
        // afterwards.
        const QPointF centre(2 * b.x() + b.width(), 2 * b.y() + b.height());
        const QRect rect = cRoomLayoutGeometry::GetLargestContainedRectForRoomDoubleSize(room, centre, doubled);
        const QRectF extent(rect.x() / 2.0, rect.y() / 2.0, rect.width() / 2.0, rect.height() / 2.0);
        cRoomLabel* label = new cRoomLabel(this, extent, room, cThemeColours::RoomTextColour());
        label->setText(LabelText(room));
        // The label is the connection's context object, so Qt drops the connection when the label
        // is deleted and a later rename cannot reach a dead label.
        if (auto* zone = ZoneStrip(mZones.at(room)))
            connect(zone, &cZoneChannelBackend::nameChanged, label,
                    [this, label, room] { label->setText(LabelText(room)); });
        labels.append(label);
    }
    mLabels->append(labels);
}

// Also null when the unit's channel object is not a cZoneChannelBackend.
cZoneChannelBackend* cRoomsBackend::ZoneStrip(int zone) const
{
    if (zone < 0 || zone >= mUnit.numberOfZones())
        return nullptr;
    return qobject_cast<cZoneChannelBackend*>(mUnit.zoneChannelBackend(zone));
}

// Numbers shown to the user start at 1: room 0 with zone 3 and no strip reads "1: Zone 4".
QString cRoomsBackend::LabelText(int room) const
{
    const int zone = mZones.at(room);
    if (zone == kUnassigned || zone < 0)
        return QStringLiteral("%1: Zone Not Assigned").arg(room + 1);
    // A zone the unit's strips do not reach has no name to take: its number stands in.
    if (const cZoneChannelBackend* strip = ZoneStrip(zone))
        return QStringLiteral("%1: %2").arg(room + 1).arg(strip->name());
    return QStringLiteral("%1: Zone %2").arg(room + 1).arg(zone + 1);
}

void cRoomsBackend::CreateLinks(const std::vector<cRoomLayoutGeometry::sWallSegment>& segments)
{
    DeleteLaterAndClear(mLayoutLinks);
    DeleteLaterAndClear(mNonLayoutLinks);
    // The panel models point at the links just given up for deletion, so they are emptied as well;
    // the callers of UpdateRoomLayout refill them through ResetLinksPanel.
    mPartyLinks->clear();
    mNonPartyLinks->clear();
    QList<cRoomLink*> shown, hidden;
    cPollLockGuard lock;
    // Each pair of present rooms gives one link, so 4 rooms give 6. Those sharing a wall go to the
    // layout model, the rest to the other.
    for (const cRoomLayoutGeometry::sLinkPlace& place : cRoomLayoutGeometry::PlaceLinks(segments, mPresent)) {
        cRoomLink* link = new cRoomLink(this, place.roomLow, place.roomHigh, mDividersHub);
        if (place.shown) {
            link->Place(place.x, place.y);
            shown.append(link);
        } else {
            hidden.append(link);
        }
    }
    mLayoutLinks->append(shown);
    mNonLayoutLinks->append(hidden);
}

// ---- Writing ----

void cRoomsBackend::setRoomConfig(QList<int> LayoutGrid, QList<int> ZoneAssignments)
{
    if (LayoutGrid.size() != kCells || ZoneAssignments.size() != kRooms) {
        DEBUG_ERR_TRACE("Room configuration refused: %d cells and %d zones (256 and 16 expected)",
                        int(LayoutGrid.size()), int(ZoneAssignments.size()));
        return;
    }
    bool present[kRooms] = {};
    for (int cell : LayoutGrid)
        if (cell >= 0 && cell < kRooms)
            present[cell] = true;
    // A room without cells cannot keep a zone, so its entry is cleared before anything is stored
    // or sent.
    for (int r = 0; r < kRooms; ++r)
        if (!present[r])
            ZoneAssignments[r] = kUnassigned;
    mGrid = LayoutGrid;
    mZones = ZoneAssignments;
    UpdateRoomLayout();
    if (mConfigurationDriver) {
        QList<int> values = mConfigurationDriver->value();
        // The indexes below reach 271, so a driver value of another length is replaced by 272
        // blanks first.
        if (values.size() != kConfigurationValues)
            values = Filled(kConfigurationValues, kUnassigned);
        for (int r = 0; r < kRooms; ++r)
            values[r] = mZones.at(r);
        for (int i = 0; i < kCells; ++i)
            values[kRooms + i] = mGrid.at(i);
        mConfigurationDriver->setValue(values);
    }
    {
        // Pairs with an absent room are closed (true), so such a room cannot stay joined to
        // another; pairs of two present rooms keep their state. The value is tested first to avoid
        // writing a divider that is already closed. The block releases the lock before the panel
        // and QML are updated.
        cPollLockGuard lock;
        for (int a = 0; a < kRooms; ++a)
            for (int b = a + 1; b < kRooms; ++b)
                if (!present[a] || !present[b])
                    if (cParamHubBoolDriver* divider =
                            mDividersHub->BoolDriverForParam(UWORD(PARAMETER_BASE + 16 * a + b), false))
                        if (!divider->value())
                            divider->setValue(true);
    }
    ResetLinksPanel();
    emit configChanged();
}

// An empty result means neither check found anything. Missing zones and a split room can both be
// reported, on separate lines; only the first split room is named.
QString cRoomsBackend::roomConfigValidity(QList<int> LayoutGrid, QList<int> ZoneAssignments) const
{
    if (LayoutGrid.size() != kCells || ZoneAssignments.size() != kRooms) {
        DEBUG_ERR_TRACE("Room configuration check refused: %d cells and %d zones (256 and 16 expected)",
                        int(LayoutGrid.size()), int(ZoneAssignments.size()));
        return QStringLiteral("Invalid Layout");
    }
    QStringList missing;
    for (int r = 0; r < kRooms; ++r)
        if (LayoutGrid.contains(r) && ZoneAssignments.at(r) == kUnassigned)
            missing.append(QString::number(r + 1));
    QString text;
    if (missing.size() == 1)
        text = QStringLiteral("Room %1 appears in layout but is not assigned a zone").arg(missing.first());
    else if (missing.size() > 1)
        text = QStringLiteral("Rooms %1 appear in layout but are not assigned zones").arg(missing.join(", "));
    const int split = cRoomLayoutGeometry::FirstSplitRoom(LayoutGrid);
    if (split >= 0) {
        if (!text.isEmpty())
            text += QStringLiteral("\n");
        text += QStringLiteral("Invalid Layout - Room %1 appears as multiple unconnected regions").arg(split + 1);
    }
    return text;
}

// ---- The links panel ----

void cRoomsBackend::ResetLinksPanel()
{
    // mRoomStrings and mRoomNumbers run in parallel: with rooms 0, 3 and 7 present, entry 1 is
    // "Room 4" and stands for room 3.
    mRoomStrings.clear();
    mRoomNumbers.clear();
    for (int r = 0; r < kRooms; ++r)
        if (mPresent[r]) {
            mRoomStrings.append(QStringLiteral("Room %1").arg(r + 1));
            mRoomNumbers.append(r);
        }
    mPartyLinks->clear();
    mNonPartyLinks->clear();
    // The old index may mean another room after a rebuild, so the selection returns to the first
    // entry, or to -1 with no rooms.
    mLinksPanelRoom = -1;
    if (!mRoomNumbers.isEmpty()) {
        mLinksPanelRoom = 0;
        SetPartyWallLinks(0);
        emit linksPanelRoomChanged();
    }
}

// The index is a position in roomStrings, not a room number. One outside the list is stored too,
// and then both panel models are empty and linksPanelZone is null.
void cRoomsBackend::setLinksPanelRoom(int index)
{
    if (index == mLinksPanelRoom)
        return;
    mLinksPanelRoom = index;
    SetPartyWallLinks(index);
    emit linksPanelRoomChanged();
}

// Sorts the chosen room's links by whether they share a wall. The links are the layout models' own
// objects, so this only refers to them.
void cRoomsBackend::SetPartyWallLinks(int index)
{
    mPartyLinks->clear();
    mNonPartyLinks->clear();
    if (index < 0 || index >= mRoomNumbers.size())
        return;
    const int room = mRoomNumbers.at(index);
    QList<cRoomLink*> party, other;
    for (cRoomLink* link : mLayoutLinks->toList())
        if (link->roomLow() == room || link->roomHigh() == room)
            party.append(link);
    for (cRoomLink* link : mNonLayoutLinks->toList())
        if (link->roomLow() == room || link->roomHigh() == room)
            other.append(link);
    mPartyLinks->append(party);
    mNonPartyLinks->append(other);
}

QObject* cRoomsBackend::linksPanelZone() const
{
    if (mLinksPanelRoom < 0 || mLinksPanelRoom >= mRoomNumbers.size())
        return nullptr;
    const int zone = mZones.at(mRoomNumbers.at(mLinksPanelRoom));
    if (zone == kUnassigned || zone < 0 || zone >= mUnit.numberOfZones())
        return nullptr;
    return mUnit.zoneChannelBackend(zone);
}
