/*
 * Backs a scene's crossfade tab, in which channels, groups or crosspoints are picked and given
 * crossfade times held by parameter drivers. The tab's backend keeps one selection list and one
 * driver list per mode and shows one grid at a time: a plain list of items or a crosspoint matrix.
 * The matrix works by reference on the tab's own lists, so a click changes them at once, while the
 * plain list keeps its picks in its items until clearGrids copies them back. A driver's
 * valueChanged goes to the tab's backend, which redraws the one affected item or cell. Building
 * any grid first goes through clearGrids, which stores the old picks and drops the old
 * connections.
 */
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"

#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Routing/IOGridItems.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtGui/QColor>

namespace {

using namespace nCrossfadeSelection;

// A null object, or one without the property, reads as false, so a missing channel counts as
// neither half of a stereo pair.
bool Flag(const QObject* object, const char* name)
{
    return object && object->property(name).toBool();
}

QString Name(const QObject* object)
{
    return object ? object->property("name").toString() : QString();
}

// A null object gives an invalid QColor, which callers test with isValid to leave an item
// uncoloured.
QColor Colour(const QObject* object)
{
    return object ? object->property("colour").value<QColor>() : QColor();
}

/// "3/4" for the left half of a pair at index 2, else "3".
QString Label(int i, bool stereoLeft)
{
    return stereoLeft ? QStringLiteral("%1/%2").arg(i + 1).arg(i + 2) : QString::number(i + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The crosspoint grid

cCrossfadeGridBackend::cCrossfadeGridBackend(cConnectedUnit& unit, int mode, QList<bool>& selection,
                                             QList<cParamHubCCDriver*>& times, QObject* parent)
    : cQObjectCppOwned(parent)
    , mUnit(unit)
    , mSelection(selection)
    , mTimes(times)
    , mLeftAxis(new cQmlObjectListModel<cIOGridLeftAxisItemBackend>(this))
    , mTopAxis(new cQmlObjectListModel<cIOGridTopAxisItemBackend>(this))
    , mMode(mode)
{
    // Builds axes and cells from mMode and the two list references, so it has to run after the
    // initialiser list. The lists belong to the creator and must outlive this grid.
    SetForMode();
}

cCrossfadeGridBackend::~cCrossfadeGridBackend() = default;

QObject* cCrossfadeGridBackend::leftAxis() const
{
    return mLeftAxis;
}

QObject* cCrossfadeGridBackend::topAxis() const
{
    return mTopAxis;
}

// Names, colours and stereo pairs are read only while the axes are being built, so showing the
// grid again rebuilds it to catch what changed while it was hidden. The picks survive, since they
// live in mSelection and not in the cells.
void cCrossfadeGridBackend::setShowing(bool showing)
{
    mShowing = showing;
    if (showing)
        SetForMode();
    emit showingChanged();
}

void cCrossfadeGridBackend::AddAxisChannels(bool left, bool inputs, int count)
{
    QVector<int>& map = left ? mRowMap : mColumnMap;
    map = QVector<int>(count, -1);
    for (int i = 0; i < count; ++i) {
        const QObject* channel = inputs ? mUnit.inputChannelBackend(i) : mUnit.zoneChannelBackend(i);
        if (Flag(channel, "isStereoRHS"))
            continue;
        const QString label = Label(i, Flag(channel, "isStereoLHS"));
        const QColor colour = Colour(channel);
        if (left) {
            // The count is read before the append, so it is the line the new item is about to
            // take.
            map[i] = mLeftAxis->count();
            mLeftAxis->append(new cIOGridLeftAxisItemBackend(this, &mUnit, i, label, Name(channel), colour.isValid(),
                                                             colour, QString()));
        } else {
            map[i] = mTopAxis->count();
            mTopAxis->append(
                new cIOGridTopAxisItemBackend(this, &mUnit, i, label, Name(channel), colour.isValid(), colour));
        }
    }
}

void cCrossfadeGridBackend::SetLeftAxisAsInputs()
{
    AddAxisChannels(true, true, mUnit.unitNumberOfInputs());
}

void cCrossfadeGridBackend::SetLeftAxisAsZones()
{
    AddAxisChannels(true, false, mUnit.numberOfZones());
}

// Expander returns have no stereo pairs, names or colours here, so row and return index are the
// same.
void cCrossfadeGridBackend::SetLeftAxisAsExpanders()
{
    const int count = mUnit.unitNumberOfExpanderReturns();
    mRowMap = QVector<int>(count, -1);
    for (int i = 0; i < count; ++i) {
        mRowMap[i] = i;
        mLeftAxis->append(new cIOGridLeftAxisItemBackend(this, &mUnit, i, QString::number(i + 1), QString(), false,
                                                         QColor(), QString()));
    }
}

void cCrossfadeGridBackend::SetTopAxisAsZones()
{
    AddAxisChannels(false, false, mUnit.numberOfZones());
}

// Rebuilds the grid from nothing: old items go, the axes for the mode are filled, then one cell is
// made per row and column. An invalid mode leaves both axes empty and so gives a grid without
// cells.
void cCrossfadeGridBackend::SetForMode()
{
    // The objects are deleted from the event loop, not at once, because a view may still be using
    // them while the models are being cleared.
    for (QObject* item : mLeftAxis->objects())
        item->deleteLater();
    for (QObject* item : mTopAxis->objects())
        item->deleteLater();
    for (QObject* cell : mCellObjects)
        cell->deleteLater();
    mLeftAxis->clear();
    mTopAxis->clear();
    mCellObjects.clear();
    mCells.clear();
    mRowMap.clear();
    mColumnMap.clear();
    switch (mMode) {
    case eInputZone:
        SetLeftAxisAsInputs();
        SetTopAxisAsZones();
        break;
    case eZoneZone:
        SetLeftAxisAsZones();
        SetTopAxisAsZones();
        break;
    case eExpanderZone:
        SetLeftAxisAsExpanders();
        SetTopAxisAsZones();
        break;
    default: DEBUG_ERR_TRACE("INVALID GRID MODE in cCrossfadeGridBackend::SetForMode"); break;
    }
    // Taken after the axes are filled, since skipped right halves make them shorter than the
    // channel counts. CellAt and EntryAt check against these sizes, so they must be set before
    // SetCells.
    mRows = mLeftAxis->count();
    mColumns = mTopAxis->count();
    for (int n = 0; n < mRows * mColumns; ++n) {
        auto* cell = new cIOGridCellBackend(this);
        mCells.append(cell);
        mCellObjects.append(cell);
    }
    emit leftAxisChanged();
    emit topAxisChanged();
    SetCells();
    emit cellsChanged();
}

cIOGridCellBackend* cCrossfadeGridBackend::CellAt(int row, int column) const
{
    if (row < 0 || row >= mRows || column < 0 || column >= mColumns)
        return nullptr;
    // Cells are stored row by row with the visible column count as stride, unlike the selection
    // entries, whose stride is the unit's mix count.
    return mCells.value(row * mColumns + column);
}

// Turns a visible position into an index into mSelection and mTimes, going through the axis items'
// channel indexes because lines can be skipped. With 16 mixes, a row for channel 4 and a column
// for zone 3 give 4 * 16 + 3 = 67. Returns -1 outside the grid or past the end of the selection.
int cCrossfadeGridBackend::EntryAt(int row, int column) const
{
    if (row < 0 || row >= mRows || column < 0 || column >= mColumns)
        return -1;
    const int entry = mLeftAxis->at(row)->index() * mUnit.unitNumberOfMixes() + mTopAxis->at(column)->index();
    return entry < mSelection.size() ? entry : -1;
}

bool cCrossfadeGridBackend::valueAt(int Row, int Column) const
{
    const cIOGridCellBackend* cell = CellAt(Row, Column);
    return cell && cell->active();
}

QString cCrossfadeGridBackend::textAt(int Row, int Column) const
{
    const cIOGridCellBackend* cell = CellAt(Row, Column);
    return cell ? cell->text() : QString();
}

// Redraws one cell from the selection and the driver's time, the cell itself being no source of
// truth. A missing driver counts as time 0. An unpicked cell without a time is switched off; every
// other cell is shown with its time text.
void cCrossfadeGridBackend::RefreshAt(int row, int column)
{
    cIOGridCellBackend* cell = CellAt(row, column);
    const int entry = EntryAt(row, column);
    if (!cell || entry < 0)
        return;
    const bool picked = mSelection[entry];
    const cParamHubCCDriver* driver = mTimes.value(entry);
    const int time = driver ? driver->valueUWORD() : 0;
    if (!picked && time == 0) {
        cell->Deactivate();
        return;
    }
    // SetValue sets the picked state's colours and, when picked, shows the cell; an unpicked
    // cell with a time is shown too.
    cell->SetValue(picked, row, column);
    if (!picked) {
        cell->SetPosition(row, column);
        cell->SetDisplayed(true);
    }
    cell->SetText(cSceneCrossfadeBackend::TimeText(time));
}

void cCrossfadeGridBackend::SetCells()
{
    for (int row = 0; row < mRows; ++row)
        for (int column = 0; column < mColumns; ++column)
            RefreshAt(row, column);
}

// Positions outside the grid are ignored here, which the box click relies on.
void cCrossfadeGridBackend::SetValueAt(int row, int column, bool value)
{
    const int entry = EntryAt(row, column);
    if (entry < 0)
        return;
    mSelection[entry] = value;
    RefreshAt(row, column);
}

void cCrossfadeGridBackend::SetValueAndCrossfadeTimeAt(int row, int column, bool value, UWORD time)
{
    const int entry = EntryAt(row, column);
    if (entry < 0)
        return;
    mSelection[entry] = value;
    // The time is written before RefreshAt, which reads it back from the driver for the cell's
    // text.
    if (cParamHubCCDriver* driver = mTimes.value(entry))
        driver->setValueUWORD(time);
    RefreshAt(row, column);
}

bool cCrossfadeGridBackend::clicked(int Row, int Column)
{
    const int entry = EntryAt(Row, Column);
    if (entry >= 0 && mMode >= eInputZone && mMode <= eExpanderZone)
        SetValueAt(Row, Column, !mSelection[entry]);
    return false;
}

// Tells what a click on the line would do: 1 when some cell is off or outside the grid, so the
// line would be picked, and 0 when all are active, so it would be cleared. An empty line gives 0.
int cCrossfadeGridBackend::getLineColour(QVector<int> Rows, QVector<int> Columns) const
{
    if (Rows.size() != Columns.size())
        return 1;
    for (int k = 0; k < Rows.size(); ++k) {
        const cIOGridCellBackend* cell = CellAt(Rows[k], Columns[k]);
        if (!cell || !cell->active())
            return 1;
    }
    return 0;
}

void cCrossfadeGridBackend::shiftLineClick(QVector<int> Rows, QVector<int> Columns)
{
    // A line whose lists differ in length, or that leaves the grid, is no line of this grid.
    if (Rows.size() != Columns.size())
        return;
    for (int k = 0; k < Rows.size(); ++k)
        if (!CellAt(Rows[k], Columns[k]))
            return;
    // Decided once before the loop, because SetValueAt changes the very cells that getLineColour
    // looks at.
    const bool pick = getLineColour(Rows, Columns) == 1;
    for (int k = 0; k < Rows.size(); ++k)
        SetValueAt(Rows[k], Columns[k], pick);
}

// Same answer as getLineColour for a rectangle: 1 means a click picks, 0 means it clears. A box
// without rows or columns gives 0.
int cCrossfadeGridBackend::getBoxColour(int MinRow, int MinColumn, int Rows, int Columns) const
{
    if (Rows <= 0)
        return 0;
    for (int row = MinRow; row < MinRow + Rows; ++row)
        for (int column = MinColumn; column < MinColumn + Columns; ++column) {
            const cIOGridCellBackend* cell = CellAt(row, column);
            if (!cell || !cell->active())
                return 1;
        }
    return 0;
}

void cCrossfadeGridBackend::shiftBoxClick(int MinRow, int MinColumn, int Rows, int Columns)
{
    if (Rows <= 0 || Columns <= 0)
        return;
    // A box that reaches past the grid counts as not fully active, so it picks; SetValueAt then
    // skips the positions outside.
    const bool pick = getBoxColour(MinRow, MinColumn, Rows, Columns) == 1;
    for (int row = MinRow; row < MinRow + Rows; ++row)
        for (int column = MinColumn; column < MinColumn + Columns; ++column)
            SetValueAt(row, column, pick);
}

// Gives the clamped time to the picked cells only; an unpicked cell that is shown because it has a
// time is passed over. Nothing is redrawn here: the texts follow from the drivers' valueChanged,
// which the tab's backend connects.
void cCrossfadeGridBackend::setCrossfades(int NewValue)
{
    const int time = qBound(0, NewValue, int(cSceneCrossfadeBackend::kMaxTime));
    for (int row = 0; row < mRows; ++row)
        for (int column = 0; column < mColumns; ++column) {
            const cIOGridCellBackend* cell = CellAt(row, column);
            const int entry = EntryAt(row, column);
            if (cell && entry >= 0 && cell->displayed() && cell->active())
                if (cParamHubCCDriver* driver = mTimes.value(entry))
                    driver->setValueUWORD(time);
        }
}

// Clears the whole list, including entries of stereo right halves, which have no cell. Times are
// left alone, so cells with a time stay on show.
void cCrossfadeGridBackend::deselectAll()
{
    for (bool& picked : mSelection)
        picked = false;
    SetCells();
}

void cCrossfadeGridBackend::selectAll()
{
    for (bool& picked : mSelection)
        picked = true;
    SetCells();
}

// Reverses EntryAt for a changed driver: with 16 mixes, entry 67 is channel 67 / 16 = 4 and zone
// 67 % 16 = 3, which the maps turn into a row and column. The mixes check also prevents a division
// by zero. Right halves and channels beyond an axis come out as -1 and need no redraw.
void cCrossfadeGridBackend::CrossfadeTimeNotificationSlot(int i)
{
    const int mixes = mUnit.unitNumberOfMixes();
    if (mixes <= 0 || i < 0)
        return;
    const int channel = i / mixes;
    const int zone = i % mixes;
    const int row = mRowMap.value(channel, -1);
    const int column = mColumnMap.value(zone, -1);
    if (row != -1 && column != -1)
        RefreshAt(row, column);
}

// ---------------------------------------------------------------------------------------------
// The tab's backend

cSceneCrossfadeBackend::cSceneCrossfadeBackend(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , mUnit(unit)
{
    const int inputs = unit.unitNumberOfInputs();
    const int mixes = unit.unitNumberOfMixes();
    const int returns = unit.unitNumberOfExpanderReturns();
    // Every list has one entry per channel or crosspoint, right halves included, so that an index
    // stays valid when stereo pairing changes. Crosspoint lists are rows times mixes, stored row
    // by row.
    mInputSelection = QVector<bool>(inputs, false).toList();
    mZoneSelection = QVector<bool>(mixes, false).toList();
    mGroupSelection = QVector<bool>(kGroups, false).toList();
    mInputZoneSelection = QVector<bool>(inputs * mixes, false).toList();
    mZoneZoneSelection = QVector<bool>(mixes * mixes, false).toList();
    mExpanderZoneSelection = QVector<bool>(returns * mixes, false).toList();
    // Without a mixer hub these time lists stay empty, which readers handle through value(i)
    // giving null. Crosspoint drivers are not fetched here but when their grid is first built.
    if (cParamHub* mixer = unit.MixerHub()) {
        for (int i = 0; i < inputs; ++i)
            mInputTimes.append(mixer->CCDriverForParam(UWORD(kInputTimeBase + i), 0, kMaxTime, false, false));
        for (int m = 0; m < mixes; ++m)
            mZoneTimes.append(mixer->CCDriverForParam(UWORD(kZoneTimeBase + m), 0, kMaxTime, false, false));
        for (int g = 0; g < kGroups; ++g)
            mGroupTimes.append(mixer->CCDriverForParam(UWORD(kGroupTimeBase + g), 0, kMaxTime, false, false));
    }
}

cSceneCrossfadeBackend::~cSceneCrossfadeBackend() = default;

cGridSelectionBackend* cSceneCrossfadeBackend::SelectionGrid() const
{
    return mSelectionGrid.data();
}

cCrossfadeGridBackend* cSceneCrossfadeBackend::CrosspointGrid() const
{
    return mCrosspointGrid.data();
}

bool cSceneCrossfadeBackend::hasExpanderReturns() const
{
    return mUnit.unitNumberOfExpanderReturns() > 0;
}

// One frame is 0.02 seconds, so 125 frames read "2.5s". Zero gives an empty text, meaning no
// crossfade.
QString cSceneCrossfadeBackend::TimeText(int frames)
{
    return frames == 0 ? QString() : QString::number(frames * 0.02, 'f', 1) + QStringLiteral("s");
}

QList<bool>* cSceneCrossfadeBackend::SelectionOf(int mode)
{
    switch (mode) {
    case eInput: return &mInputSelection;
    case eZone: return &mZoneSelection;
    case eGroup: return &mGroupSelection;
    case eInputZone: return &mInputZoneSelection;
    case eZoneZone: return &mZoneZoneSelection;
    case eExpanderZone: return &mExpanderZoneSelection;
    default: return nullptr;
    }
}

QList<cParamHubCCDriver*>* cSceneCrossfadeBackend::TimesOf(int mode)
{
    switch (mode) {
    case eInput: return &mInputTimes;
    case eZone: return &mZoneTimes;
    case eGroup: return &mGroupTimes;
    case eInputZone: return &mInputZoneTimes;
    case eZoneZone: return &mZoneZoneTimes;
    case eExpanderZone: return &mExpanderZoneTimes;
    default: return nullptr;
    }
}

const QList<cParamHubCCDriver*>& cSceneCrossfadeBackend::Times(int mode) const
{
    // An unknown mode returns this empty list, which is static so that the reference stays valid
    // after the call.
    static const QList<cParamHubCCDriver*> kNone;
    const QList<cParamHubCCDriver*>* times = const_cast<cSceneCrossfadeBackend*>(this)->TimesOf(mode);
    return times ? *times : kNone;
}

const QList<bool>& cSceneCrossfadeBackend::Selection(int mode) const
{
    static const QList<bool> kNone;
    const QList<bool>* selection = const_cast<cSceneCrossfadeBackend*>(this)->SelectionOf(mode);
    return selection ? *selection : kNone;
}

QObject* cSceneCrossfadeBackend::ChannelOf(int mode, int i) const
{
    switch (mode) {
    case eInput: return mUnit.inputChannelBackend(i);
    case eZone: return mUnit.zoneChannelBackend(i);
    case eGroup: return mUnit.GroupBackend(i);
    default: return nullptr;
    }
}

// Builds number, name and time, such as "3/4: Vox 2.5s" for a stereo pair at index 2 with 125
// frames; a zero time is left off. Reads mMode and mCurrentTimes, so both must be set before items
// are made. Groups have no stereo halves.
QString cSceneCrossfadeBackend::TextForItem(int i) const
{
    if (mMode < eInput || mMode > eGroup)
        return QString();
    const QObject* channel = ChannelOf(mMode, i);
    QString text = Label(i, mMode != eGroup && Flag(channel, "isStereoLHS")) + QStringLiteral(": ") + Name(channel) +
                   QLatin1Char(' ');
    const cParamHubCCDriver* driver = mCurrentTimes ? mCurrentTimes->value(i) : nullptr;
    if (driver && driver->valueUWORD() != 0)
        text += TimeText(driver->valueUWORD());
    return text;
}

// Each connection carries the driver's index in the current list and is kept in mConnections so
// that clearGrids can undo it. Null drivers are skipped without shifting the indexes of the
// others.
void cSceneCrossfadeBackend::ConnectDrivers()
{
    if (!mCurrentTimes)
        return;
    for (int i = 0; i < mCurrentTimes->size(); ++i) {
        if (cParamHubCCDriver* driver = mCurrentTimes->at(i))
            mConnections.append(connect(driver, &cParamHubCCDriver::valueChanged, this,
                                        [this, i] { CrossfadeTimeNotificationSlot(i); }));
    }
}

// Passes a changed time to whichever grid is open. In a plain list the item position equals the
// channel index, and hidden right halves are left untouched.
void cSceneCrossfadeBackend::CrossfadeTimeNotificationSlot(int i)
{
    if (mSelectionGrid) {
        const QList<cGridSelectionBackendItem*> items = mSelectionGrid->Items();
        if (i >= 0 && i < items.size() && items[i]->visible())
            items[i]->setText(TextForItem(i));
    } else if (mCrosspointGrid) {
        mCrosspointGrid->CrossfadeTimeNotificationSlot(i);
    }
}

cGridSelectionBackend* cSceneCrossfadeBackend::MakeSelectionGrid(int mode)
{
    // Must come before the mode and current lists are replaced, because it writes the old grid's
    // picks into mCurrentSelection.
    clearGrids();
    mMode = mode;
    mCurrentSelection = SelectionOf(mode);
    mCurrentTimes = TimesOf(mode);
    ConnectDrivers();
    auto* grid = new cGridSelectionBackend(this, QString(), 6, 135, 30, QString(), false);
    QList<cGridSelectionBackendItem*> items;
    for (int i = 0; i < mCurrentSelection->size(); ++i) {
        const QObject* channel = ChannelOf(mode, i);
        if (mode != eGroup && Flag(channel, "isStereoRHS")) {
            // The right half still gets an item, though a hidden one, so that item i stays channel
            // i. Leaving it out would shift the picks stored by clearGrids and the texts updated
            // on a time change.
            auto* hidden = new cGridSelectionBackendItem(grid, QString(), i, 0, false);
            hidden->SetVisible(false);
            items.append(hidden);
            continue;
        }
        const bool picked = mCurrentSelection->at(i);
        auto* item = new cGridSelectionBackendItem(grid, TextForItem(i), i, 0, picked);
        item->SetMinimumPixelSize(10);
        const QColor colour = Colour(channel);
        if (colour.isValid())
            item->SetBorderColour(colour);
        items.append(item);
    }
    grid->SetItems(items);
    mSelectionGrid = grid;
    return grid;
}

cCrossfadeGridBackend* cSceneCrossfadeBackend::MakeCrosspointGrid(int mode)
{
    QList<cParamHubCCDriver*>* times = TimesOf(mode);
    // Drivers are fetched on the first build of a mode and the list is reused afterwards.
    if (times->isEmpty()) {
        const int mixes = mUnit.unitNumberOfMixes();
        const int rows = mode == eInputZone  ? mUnit.unitNumberOfInputs()
                         : mode == eZoneZone ? mixes
                                             : mUnit.unitNumberOfExpanderReturns();
        cParamHub* hub = mode == eInputZone  ? mUnit.MixerHub()
                         : mode == eZoneZone ? mUnit.MixMixerHub()
                                             : mUnit.ExpanderReturnMixerHub();
        // Input and zone crosspoints use the same base number, but on different hubs.
        const UWORD base = mode == eExpanderZone ? kExpanderCrosspointTimeBase : kCrosspointTimeBase;
        for (int r = 0; r < rows; ++r)
            for (int m = 0; m < mixes; ++m)
                times->append(
                    hub ? hub->CCDriverForParam(UWORD(base + kCrosspointRowStride * r + m), 0, kMaxTime, false, false)
                        : nullptr);
    }
    clearGrids();
    mMode = mode;
    mCurrentSelection = SelectionOf(mode);
    mCurrentTimes = times;
    ConnectDrivers();
    // The grid gets the tab's own lists by reference, so its clicks need no copying back.
    mCrosspointGrid = new cCrossfadeGridBackend(mUnit, mode, *mCurrentSelection, *mCurrentTimes, this);
    return mCrosspointGrid;
}

cGridSelectionBackend* cSceneCrossfadeBackend::createInputGrid()
{
    return MakeSelectionGrid(eInput);
}

cGridSelectionBackend* cSceneCrossfadeBackend::createZoneGrid()
{
    return MakeSelectionGrid(eZone);
}

cGridSelectionBackend* cSceneCrossfadeBackend::createGroupGrid()
{
    return MakeSelectionGrid(eGroup);
}

cCrossfadeGridBackend* cSceneCrossfadeBackend::createInputZoneGrid()
{
    return MakeCrosspointGrid(eInputZone);
}

cCrossfadeGridBackend* cSceneCrossfadeBackend::createZoneZoneGrid()
{
    return MakeCrosspointGrid(eZoneZone);
}

cCrossfadeGridBackend* cSceneCrossfadeBackend::createExpanderZoneGrid()
{
    return MakeCrosspointGrid(eExpanderZone);
}

// Index counts within the open mode's list: a channel or group for a plain list, row channel times
// mixes plus zone for a crosspoint grid. Without an open grid the call does nothing.
void cSceneCrossfadeBackend::setCrossFadeTimeForItem(int TimeInFrames, int Index)
{
    if (!mCurrentTimes || Index < 0 || Index >= mCurrentTimes->size())
        return;
    if (cParamHubCCDriver* driver = mCurrentTimes->at(Index))
        driver->setValueUWORD(qBound(0, TimeInFrames, int(kMaxTime)));
}

// Closes the open grid, keeps its picks and leaves no mode's lists current. Can be called with
// nothing open.
void cSceneCrossfadeBackend::clearGrids()
{
    if (mSelectionGrid) {
        if (mCurrentSelection) {
            const QList<cGridSelectionBackendItem*> items = mSelectionGrid->Items();
            // This is where picks of a plain list reach the tab; until then Selection gives the
            // state from when the grid was built. A hidden right half is stored as not picked.
            for (int i = 0; i < items.size() && i < mCurrentSelection->size(); ++i)
                (*mCurrentSelection)[i] = items[i]->visible() && items[i]->selected();
        }
        mSelectionGrid->deleteLater();
        // Deletion is deferred, so the pointer is cleared at once to keep time changes from
        // reaching a grid on its way out.
        mSelectionGrid.clear();
    }
    if (mCrosspointGrid) {
        mCrosspointGrid->deleteLater();
        mCrosspointGrid.clear();
    }
    // The drivers stay in their lists after the grid is gone. Left connected, they would report
    // indexes of the old mode to the next grid and redraw the wrong items.
    for (const QMetaObject::Connection& connection : mConnections)
        disconnect(connection);
    mConnections.clear();
    mCurrentSelection = nullptr;
    mCurrentTimes = nullptr;
}

void cSceneCrossfadeBackend::clearAllGrids()
{
    // Has to come first: closing a plain list writes its picks back, which would undo the reset if
    // it ran afterwards. The times are not reset.
    clearGrids();
    for (QList<bool>* selection : {&mInputSelection, &mZoneSelection, &mGroupSelection, &mInputZoneSelection,
                                   &mZoneZoneSelection, &mExpanderZoneSelection})
        for (bool& picked : *selection)
            picked = false;
}

void cSceneCrossfadeBackend::UnregisterAndDeleteLater()
{
    // Closing the grid now ends the driver notifications, so none arrive between this call and the
    // deferred deletion.
    clearGrids();
    deleteLater();
}
