// The soft-control setting backend's selection popups, their answers, and the texts of the panel's
// rows for the values the popups choose.
#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/SourceSelectorBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ChannelGridPage.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "VNNet/Core/DebugTrace.h"

namespace {

constexpr int kColumns = 8;
constexpr int kRoomColumns = 4;
constexpr int kItemWidth = 100;
constexpr int kItemHeight = 30;
constexpr int kMinimumWidth = 200;
constexpr int kMinimumHeight = 100;
constexpr int kMinimumPixelSize = 10;

// A null pointer or an object of another class gives null here, so callers test the result before
// using it and need no separate check on what the unit returned.
const cProcessingChannel* Channel(const QObject* object)
{
    return dynamic_cast<const cProcessingChannel*>(object);
}

// Builds a cell whose second parameter is fixed at 0, as gridItemChosen ignores it. param1 is the
// value that function hands to a setter, so it must be the channel, room or source index itself
// and not the one-based number in the text.
cGridSelectionBackendItem* Item(cGridSelectionBackend* grid, const QString& text, int param1, bool highlighted)
{
    auto* item = new cGridSelectionBackendItem(grid, text, param1, 0);
    item->SetHighlighted(highlighted);
    item->SetMinimumPixelSize(kMinimumPixelSize);
    return item;
}

// The receiver is the object the popup answers to, and gridType is what tells its popups apart in
// gridItemChosen. A new popup therefore needs its own grid type as well as a case there.
cGridSelectionTabsBackend* Tabs(int gridType, int mode, const QString& title, QObject* receiver)
{
    return new cGridSelectionTabsBackend(nullptr, gridType, mode, title, receiver, 0, QString(), false, 0, 0,
                                         kMinimumWidth, kMinimumHeight);
}

} // namespace

// A zone without a processing channel counts as not stereo. gridItemsChosen relies on this when it
// decides whether the next zone belongs to the chosen one.
bool cIPCSoftControlSettingBackend::ZoneIsStereoLeft(int zone) const
{
    const cProcessingChannel* channel = Channel(mUnit.zoneChannelBackend(zone));
    return channel && channel->isStereoLHS();
}

// The page builder decides which inputs appear and calls the lambda for their cells. IncludeRHS
// lets the caller choose whether the right halves of stereo pairs are offered as cells of their
// own.
cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createInputChannelGridSelection(bool IncludeRHS)
{
    auto* tabs = Tabs(kGridInput, nGridSelectionMode::eSingleSelection, QStringLiteral("Select input channel"), this);
    nChannelGridPage::sOptions options;
    options.mTitle = QStringLiteral("Inputs");
    options.mIncludeRightHalves = IncludeRHS;
    const int current = mV.mInput;
    tabs->SetGrids({nChannelGridPage::Build(
        tabs, mUnit, nChannelGridPage::kInputs, options,
        [current](cGridSelectionBackend* grid, const QString& text, int input, bool placeholder) {
            // A placeholder stands for no input, so it carries -1. The extra test on the highlight
            // matters when nothing is chosen: with mInput at -1, comparing numbers alone could
            // mark a placeholder as the current input.
            return Item(grid, text, placeholder ? -1 : input, !placeholder && input == current);
        })});
    return tabs;
}

// Serves both the single-zone popups and the paging popup. With paging off, one cell is
// highlighted and the answer is a single number; with paging on, cells start selected from the
// stored flags, highlighted is not used for real zones, and the answer comes as a list to
// gridItemsChosen.
cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::ZonesPopup(int gridType, const QString& title,
                                                                     int highlighted, bool paging)
{
    auto* tabs = Tabs(gridType,
                      paging ? nGridSelectionMode::eMultipleSelectionSingleParam : nGridSelectionMode::eSingleSelection,
                      title, this);
    nChannelGridPage::sOptions options;
    options.mTitle = QStringLiteral("Zones");
    options.mBorderColours = !paging;
    options.mElideLabels = false;
    const QList<bool> flags = mPagingZones;
    // The lambda captures the parameters and locals by reference, so it is valid only while this
    // function runs. It must not be kept for building cells later.
    tabs->SetGrids({nChannelGridPage::Build(
        tabs, mUnit, nChannelGridPage::kZones, options,
        [&](cGridSelectionBackend* grid, const QString& text, int zone, bool placeholder) {
            // Placeholders take this path in both modes, so a paging popup also gives them -1 and
            // no highlight instead of looking up a flag for them.
            if (placeholder || !paging)
                return Item(grid, text, placeholder ? -1 : zone, !placeholder && zone == highlighted);
            // A zone beyond the end of the stored flags counts as not chosen, which keeps the
            // lookup in range when the page shows more zones than there are flags.
            const bool flagged = zone < flags.size() && flags.at(zone);
            auto* item = new cGridSelectionBackendItem(grid, text, zone, 0, flagged);
            item->setSelected(flagged);
            return item;
        })});
    return tabs;
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createZoneChannelGridSelection(int GridType)
{
    // Any grid type other than the from and to types falls through to mZone. A new zone popup with
    // its own stored value needs another branch here, or it would highlight the wrong zone.
    const int current = GridType == kGridZoneFrom ? mV.mZoneFrom : GridType == kGridZoneTo ? mV.mZoneTo : mV.mZone;
    return ZonesPopup(GridType, QStringLiteral("Select zone channel"), current, false);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createZoneFromChannelGridSelection()
{
    return createZoneChannelGridSelection(kGridZoneFrom);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createZoneToChannelGridSelection()
{
    return createZoneChannelGridSelection(kGridZoneTo);
}

// The -1 is a filler: in paging mode the cells of real zones take their look from the paging
// flags, not from a highlighted number.
cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createPagingZonesGridSelection()
{
    return ZonesPopup(kGridPagingZones, QStringLiteral("Select Paging Zone Channels"), -1, true);
}

// Every group index below kGroups gets a cell, even without a backend, so a group can be chosen
// before it has a name. Index 2 without a backend reads "3: " and keeps the default border.
cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createGroupChannelGridSelection()
{
    auto* tabs = Tabs(kGridGroup, nGridSelectionMode::eSingleSelection, QStringLiteral("Select Control Group"), this);
    auto* grid = new cGridSelectionBackend(tabs, QString(), kColumns, kItemWidth, kItemHeight);
    QList<cGridSelectionBackendItem*> items;
    for (int group = 0; group < kGroups; ++group) {
        const cGroupBackend* backend = mUnit.GroupBackend(group);
        const QString text = backend ? backend->numberedName() : QStringLiteral("%1: ").arg(group + 1);
        auto* item = Item(grid, text, group, group == mV.mGroup);
        if (backend)
            item->SetBorderColour(backend->colour());
        items.append(item);
    }
    grid->SetItems(items);
    tabs->SetGrids({grid});
    return tabs;
}

// The None entry is marked as current only when it is offered and kNoScene is stored. The plain,
// low and high popups pass none as false, so they neither offer nor mark it.
cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::ScenePopup(const QString& title, int gridType, int current,
                                                                     bool none)
{
    return mUnit.createSceneGridSelection(title, this, gridType, current, none, none && current == kNoScene, true,
                                          false);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createSceneGridSelection()
{
    return ScenePopup(QStringLiteral("Select Preset"), kGridScene, mV.mScene, false);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createSceneLowGridSelection()
{
    return ScenePopup(QStringLiteral("Select Preset"), kGridSceneLow, mV.mSceneLow, false);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createSceneHighGridSelection()
{
    return ScenePopup(QStringLiteral("Select Preset"), kGridSceneHigh, mV.mSceneHigh, false);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createDividedSceneGridSelection()
{
    return ScenePopup(QStringLiteral("Select Divided Preset"), kGridDividedScene, mV.mDivided, true);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createCombinedSceneGridSelection()
{
    return ScenePopup(QStringLiteral("Select Combined Preset"), kGridCombinedScene, mV.mCombined, true);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createTrackGridSelection()
{
    return mUnit.createTrackGridSelection(this, kGridTrack, mV.mTrack);
}

// All rooms are listed whatever the limits are, and those outside lowest to highest are shown but
// cannot be selected. A room thus keeps its place in the grid in all three room popups. The
// highlight follows current alone, independent of the limits.
cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::RoomPopup(int gridType, int lowest, int highest, int current)
{
    auto* tabs = Tabs(gridType, nGridSelectionMode::eSingleSelection, QStringLiteral("Select Room"), this);
    auto* grid = new cGridSelectionBackend(tabs, QString(), kRoomColumns, kItemWidth, kItemHeight);
    QList<cGridSelectionBackendItem*> items;
    for (int room = 0; room < kRooms; ++room) {
        auto* item = Item(grid, QStringLiteral("Room %1").arg(room + 1), room, room == current);
        item->SetSelectable(room >= lowest && room <= highest);
        items.append(item);
    }
    grid->SetItems(items);
    tabs->SetGrids({grid});
    return tabs;
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createRoomGridSelection()
{
    return RoomPopup(kGridRoom, 0, kRooms - 1, mV.mRoom);
}

// Room index 0 is barred because the upper end of a range needs at least one room below it. The
// limit is fixed and does not depend on the low room now stored.
cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createRoomHighGridSelection()
{
    return RoomPopup(kGridRoomHigh, 1, kRooms - 1, mV.mRoomHigh);
}

// The mirror of the high popup: the last room is barred, so at least one room remains above
// whichever is chosen.
cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createRoomLowGridSelection()
{
    return RoomPopup(kGridRoomLow, 0, kRooms - 2, mV.mRoomLow);
}

// Finds the zone whose source list applies. A setting that uses a zone gives it directly, even if
// it also uses a room. Otherwise the room is first mapped to the lowest room it is connected to,
// then to that room's zone: with mRoom 2 and a lookup of {0, 1, 1}, the zone configured for room 1
// is taken. The result is -1 when no zone can be found, and callers must still check it against
// the unit's zone count.
int cIPCSoftControlSettingBackend::SourceZone() const
{
    if (mUses.mZone)
        return mV.mZone;
    if (!mUses.mRoomIndex)
        return -1;
    const cRoomsBackend* rooms = mUnit.Rooms();
    if (!rooms)
        return -1;
    const QList<int> lowest = rooms->lowestConnectedRoomLookup();
    if (mV.mRoom < 0 || mV.mRoom >= lowest.size())
        return -1;
    return rooms->zoneConfiguredForRoom(lowest.at(mV.mRoom));
}

// True only if createSourceGridSelection would have at least one cell to show, since both take the
// same path from zone to source names.
bool cIPCSoftControlSettingBackend::zoneOrRoomHasValidSources() const
{
    const int zone = SourceZone();
    if (zone < 0 || zone >= mUnit.numberOfZones())
        return false;
    const auto* backend = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(zone));
    return backend && backend->sourceSelector() && !backend->sourceSelector()->fullSourcesNames().isEmpty();
}

// When the zone is out of range, has no zone backend or has no source selector, the popup is still
// returned, with an empty grid. The index in the name list is the value stored, so the order of
// the names must not be changed here.
cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createSourceGridSelection()
{
    auto* tabs = Tabs(kGridSource, nGridSelectionMode::eSingleSelection, QStringLiteral("Select Source Index"), this);
    auto* grid = new cGridSelectionBackend(tabs, QString(), kRoomColumns, kItemWidth, kItemHeight);
    QList<cGridSelectionBackendItem*> items;
    const int zone = SourceZone();
    const auto* backend = zone >= 0 && zone < mUnit.numberOfZones()
                              ? qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(zone))
                              : nullptr;
    if (backend && backend->sourceSelector()) {
        const QStringList names = backend->sourceSelector()->fullSourcesNames();
        for (int source = 0; source < names.size(); ++source)
            items.append(Item(grid, names.at(source), source, source == mV.mSource));
    }
    grid->SetItems(items);
    tabs->SetGrids({grid});
    return tabs;
}

// Looks at mZone itself, not at the zone found through a room. Numbers are shown one-based: source
// 2 with zone -1 reads "3: (Invalid zone 0)". A zone within the unit gives an empty text.
QString cIPCSoftControlSettingBackend::sourceNumberLabel() const
{
    if (mV.mZone >= 0 && mV.mZone < mUnit.numberOfZones())
        return QString();
    return QStringLiteral("%1: (Invalid zone %2)").arg(mV.mSource + 1).arg(mV.mZone + 1);
}

// Routes an answer by the grid type its popup was created with. The paging zones have no case
// because their answer is a list and arrives through gridItemsChosen.
void cIPCSoftControlSettingBackend::gridItemChosen(int gridType, int param1, int param2)
{
    Q_UNUSED(param2);
    switch (gridType) {
    case kGridInput: setInputChannel(param1); break;
    case kGridZone: setZoneChannel(param1); break;
    case kGridGroup: setGroupChannel(param1); break;
    case kGridScene: setSceneIndex(param1); break;
    case kGridSceneLow: setSceneIndexLow(param1); break;
    case kGridSceneHigh: setSceneIndexHigh(param1); break;
    case kGridDividedScene: setDividedSceneIndex(param1); break;
    case kGridCombinedScene: setCombinedSceneIndex(param1); break;
    case kGridZoneFrom: setZoneFromChannel(param1); break;
    case kGridZoneTo: setZoneToChannel(param1); break;
    case kGridTrack: setAudioTrackIndex(param1); break;
    case kGridRoom: setRoomIndex(param1); break;
    case kGridRoomHigh: setRoomIndexHigh(param1); break;
    case kGridRoomLow: setRoomIndexLow(param1); break;
    case kGridSource: setSourceNumber(param1); break;
    default: break;
    }
}

void cIPCSoftControlSettingBackend::gridItemsChosen(int gridType, QList<int> params)
{
    Q_UNUSED(gridType);
    // The list is the whole new choice, and the loop below only sets flags, so old ones have to go
    // first. An empty list therefore leaves no zone chosen by this answer.
    ResetPagingZones();
    for (int zone : params) {
        // A zone number from outside the unit's mixes is reported and left out.
        if (zone < 0 || zone >= mPagingZones.size()) {
            DEBUG_ERR_TRACE("Paging zone %d outside the unit's %d zones; ignored", zone, int(mPagingZones.size()));
            continue;
        }
        mPagingZones[zone] = true;
        // A stereo pair pages as one: choosing left zone 4 also sets zone 5. The bound covers a
        // left half in the last position, and a zone set twice does no harm.
        if (ZoneIsStereoLeft(zone) && zone + 1 < mPagingZones.size())
            mPagingZones[zone + 1] = true;
    }
    // Done once after the loop, so the receiver of the setting gets the finished choice and not
    // one step per zone.
    HandOver();
    emit pagingZonesLabelChanged();
}

// Takes the unit as a parameter and uses no member, so a label can be made without a backend
// object. A group is answered before the range test, whose limits apply to inputs and zones only.
QString cIPCSoftControlSettingBackend::ChannelLabel(const cConnectedUnit& unit, int gridType, int channel, bool sides)
{
    // The number with no name, one-based: channel 4 gives "5: " and -1 gives "0: ". It is used
    // wherever the channel is out of range or has no backend.
    const QString fallback = QStringLiteral("%1: ").arg(channel + 1);
    if (channel < 0)
        return fallback;
    if (gridType == kGridGroup) {
        const cGroupBackend* group = unit.GroupBackend(channel);
        return group ? group->numberedName() : fallback;
    }
    // Groups have already returned, so any type other than kGridInput is read as a zone, which
    // covers the from and to types without naming them.
    const bool input = gridType == kGridInput;
    if (channel >= (input ? unit.unitNumberOfInputs() : unit.numberOfZones()))
        return fallback;
    const cProcessingChannel* backend =
        Channel(input ? unit.inputChannelBackend(channel) : unit.zoneChannelBackend(channel));
    if (!backend)
        return fallback;
    QString text = backend->numberedName();
    if (sides && backend->isStereoLHS())
        text += QStringLiteral(" Left");
    else if (sides && backend->isStereoRHS())
        text += QStringLiteral(" Right");
    return text;
}

QString cIPCSoftControlSettingBackend::channelLabel(int gridType, int channel, bool sides) const
{
    return ChannelLabel(mUnit, gridType, channel, sides);
}

// kNoScene is handled before asking the unit, as it marks the absence of a scene and is no index
// to look up.
QString cIPCSoftControlSettingBackend::sceneLabel(int scene) const
{
    return scene == kNoScene ? QStringLiteral("None") : mUnit.SceneLabel(scene);
}

// Tracks are matched by the number stored in the pair, not by their place in the list, so gaps in
// the numbering are allowed. A number not in a non-empty list gives an empty text, which differs
// from the text for no tracks at all.
QString cIPCSoftControlSettingBackend::trackLabel(int track) const
{
    const QList<QPair<int, QString>> tracks = mUnit.PlaybackTracks();
    if (tracks.isEmpty())
        return QStringLiteral("(No tracks available)");
    for (const auto& entry : tracks) {
        if (entry.first == track)
            return entry.second;
    }
    return QString();
}

// Only one unit type can get a warning. There, Split Mono and the mode must agree: Split Mono with
// a stereo mode, or no Split Mono with a mono mode, gives a text, and the two matching pairs give
// none. Any mode other than the two mono ones counts as stereo.
QString cIPCSoftControlSettingBackend::playbackWarning(int mode) const
{
    if (mUnit.ConnectedUnitType() != nVDXUnitType::VDX_L_ORVEL)
        return QString();
    const bool stereo =
        mode != cSoftControlSetting::kPlaybackMonoLeft && mode != cSoftControlSetting::kPlaybackMonoRight;
    if (mUnit.PlaybackSplitMono() && stereo)
        return QStringLiteral(
            "(Warning: stereo playback mode not available with Split Mono active - playback disabled)");
    if (!mUnit.PlaybackSplitMono() && !stereo)
        return QStringLiteral(
            "(Warning: mono playback mode not available with Split Mono inactive - will play as stereo)");
    return QString();
}

// Uses the same zone as the source popup, so the row and the popup show the same name for an
// index. The fallback covers both a missing zone and an index past the names: source 3 then reads
// "4: <invalid room>".
QString cIPCSoftControlSettingBackend::sourceLabel(int source) const
{
    const int zone = SourceZone();
    const auto* backend = zone >= 0 && zone < mUnit.numberOfZones()
                              ? qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(zone))
                              : nullptr;
    if (backend && backend->sourceSelector()) {
        const QStringList names = backend->sourceSelector()->fullSourcesNames();
        if (source >= 0 && source < names.size())
            return names.at(source);
    }
    return QStringLiteral("%1: <invalid room>").arg(source + 1);
}
