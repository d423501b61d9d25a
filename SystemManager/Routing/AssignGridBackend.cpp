/*
 * Shows one routing relation at a time, such as inputs by zones or zones by groups, as a grid of
 * cells, and turns clicks into hub writes. SetMode leads to ShowGrid, which either refreshes a
 * grid kept from earlier or has SetForMode build a new one. A click writes to the hub and leaves
 * the cell alone; the hub's change signals find the cell through mRowMap and mColumnMap and set
 * it. The axes, maps, cell matrix and counts describe one grid and must be replaced together.
 */
#include "SystemManager/Routing/AssignGridBackend.h"

#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/StripColours.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Routing/IOGridItems.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QVariant>

// The settings key of the fader and mute choice; with another text the saved choice would no
// longer be found and the constructor would start from false.
const QString cAssignGridBackend::mAssignGridShowFaderMuteKey = QStringLiteral("Show Fader Mute");

namespace {

constexpr int kPopupMinimumWidth = 200;
constexpr int kPopupMinimumHeight = 100;
constexpr int kPopupColumns = 8;
constexpr int kPickerCellWidth = 100;
constexpr int kPickerCellHeight = 30;
constexpr int kEditorCellWidth = 74;
constexpr int kEditorCellHeight = 25;
constexpr int kPopupCellMinimumPixelSize = 10;

/// What the grid reads of an input or zone backend, through its QML properties.
struct sGridChannelFace
{
    bool mLeft = false;
    bool mRight = false;
    QString mName;
    QColor mColour;
};

// A null backend, or one lacking a property, gives the defaults: no stereo flags, an empty name
// and an invalid colour, which AddChannelAxis takes as having no colour.
sGridChannelFace GridFace(const QObject* backend)
{
    sGridChannelFace face;
    if (backend != nullptr) {
        face.mLeft = backend->property("isStereoLHS").toBool();
        face.mRight = backend->property("isStereoRHS").toBool();
        face.mName = backend->property("name").toString();
        face.mColour = backend->property("colour").value<QColor>();
    }
    return face;
}

/// What the grid reads of a crosspoint backend's class, looked up once per class: its fader and
/// mute properties and its signal that they were made.
struct sCrosspointFace
{
    const QMetaObject* mMeta = nullptr;
    QMetaProperty mMute;
    QMetaProperty mFader;
    QMetaMethod mDriversCreated;
};

// The crosspoint must not be null. The list is per thread, so it needs no lock. The returned
// reference lasts only until a new class is added on this thread, since push_back may move the
// elements; use it at once and do not store it.
const sCrosspointFace& FaceOf(const QObject* crosspoint)
{
    static thread_local std::vector<sCrosspointFace> faces;
    const QMetaObject* meta = crosspoint->metaObject();
    for (const sCrosspointFace& face : faces)
        if (face.mMeta == meta)
            return face;
    sCrosspointFace face;
    face.mMeta = meta;
    // A name the class does not have gives index -1 and from it an invalid property or method,
    // which the users of the face test with isValid.
    face.mMute = meta->property(meta->indexOfProperty("muteSwitchDriver"));
    face.mFader = meta->property(meta->indexOfProperty("faderDriver"));
    face.mDriversCreated = meta->method(meta->indexOfSignal("additionalDriversCreated()"));
    faces.push_back(face);
    return faces.back();
}

// Null for a missing property, a driver that has not been made yet or a driver of another type, so
// a cell can be built before its drivers exist.
template <typename tDriver>
tDriver* DriverOf(const QObject* crosspoint, const QMetaProperty& property)
{
    if (crosspoint == nullptr || !property.isValid())
        return nullptr;
    return qobject_cast<tDriver*>(property.read(crosspoint).value<QObject*>());
}

} // namespace

cAssignGridBackend::cAssignGridBackend(QObject* parent, cConnectedUnit& unit, cAssignsHub& hub)
    : cQObjectCppOwned(parent)
    , mUnit(unit)
    , mHub(hub)
    , mLeftAxis(new cQmlObjectListModel<cIOGridLeftAxisItemBackend>())
    , mTopAxis(new cQmlObjectListModel<cIOGridTopAxisItemBackend>())
    , mRefreshTimer(new QTimer(this))
{
    mUseControls = QSettings().value(mAssignGridShowFaderMuteKey, false).toBool();
    mRefreshTimer->setSingleShot(true);
    mRefreshTimer->setInterval(kRefreshDelayMs);
    connect(mRefreshTimer, &QTimer::timeout, this, &cAssignGridBackend::TimerSlotRefreshCurrentMode);
    // All six signals stay connected in every mode; each slot itself ignores changes that do not
    // belong to the grid on show.
    connect(&mHub, &cAssignsHub::inputToZoneChanged, this, &cAssignGridBackend::inputToZoneChangedSlot);
    connect(&mHub, &cAssignsHub::expanderToZoneChanged, this, &cAssignGridBackend::expanderToZoneChangedSlot);
    connect(&mHub, &cAssignsHub::zoneToZoneChanged, this, &cAssignGridBackend::zoneToZoneChangedSlot);
    connect(&mHub, &cAssignsHub::inputToGroupChanged, this, &cAssignGridBackend::inputToGroupChangedSlot);
    connect(&mHub, &cAssignsHub::zoneToGroupChanged, this, &cAssignGridBackend::zoneToGroupChangedSlot);
    connect(&mHub, &cAssignsHub::crosspointToGroupsChanged, this, &cAssignGridBackend::crosspointToGroupsChangedSlot);
}

cAssignGridBackend::~cAssignGridBackend()
{
    // The two axis models are made without a parent, so they have to be deleted here.
    delete mLeftAxis;
    delete mTopAxis;
}

cQmlObjectListModelBase* cAssignGridBackend::leftAxis() const
{
    return mLeftAxis;
}

cQmlObjectListModelBase* cAssignGridBackend::topAxis() const
{
    return mTopAxis;
}

// While hidden, the hub slots skip their updates, so showing has to go through ShowGrid to catch
// up. Hiding also ends a building state that no grid will finish.
void cAssignGridBackend::setShowing(bool showing)
{
    mShowing = showing;
    if (showing)
        ShowGrid();
    else
        SetBuilding(false);
    emit showingChanged();
}

// A kept grid is usable if its drivers are not out of date and its headers would read the same
// now. The comparison covers names, colours, stereo pairing and channel counts, but not cell
// values, which are refreshed separately.
bool cAssignGridBackend::isKept(int mode) const
{
    const auto built = mBuilt.find(mode);
    if (built == mBuilt.end() || built->second.mStale)
        return false;
    return built->second.mAxes == AxesSignature(mode);
}

void cAssignGridBackend::ShowGrid()
{
    // A grid built for this mode whose headers still read the same keeps its cells: QML keeps
    // their delegates, and only the values that changed while it was hidden are set.
    if (!isKept(int(mMode))) {
        SetForMode();
        return;
    }
    const auto built = mBuilt.find(int(mMode));
    // The same id means this grid is already in the models, and reloading them would make QML
    // rebuild its delegates for nothing.
    if (built->second.mId != mCellsId)
        TakeBuilt(built->second);
    RefreshCellsInPlace();
    SetBuilding(false);
}

// Puts a kept grid back on show. The signals come last, after all members have changed, so QML
// reading during one of them cannot meet the axes of one grid with the cells of another.
void cAssignGridBackend::TakeBuilt(const sBuiltGrid& grid)
{
    mLeftAxis->clear();
    mLeftAxis->appendObjects(grid.mLeft);
    mTopAxis->clear();
    mTopAxis->appendObjects(grid.mTop);
    mCellList = grid.mCells;
    mLeftHeaders = grid.mLeft;
    mTopHeaders = grid.mTop;
    mCellMatrix = grid.mMatrix;
    mRowMap = grid.mRowMap;
    mColumnMap = grid.mColumnMap;
    mRows = grid.mRows;
    mColumns = grid.mColumns;
    mCellsId = grid.mId;
    emit leftAxisChanged();
    emit topAxisChanged();
    emit cellsChanged();
}

// One string per header with what it shows. Input 3, the left half of a pair, red and named Bar,
// gives "i3 10 #ffff0000 Bar". A change of channel count changes the list's length, so any of
// these differences makes isKept fail. Whatever else a header comes to show has to be added here,
// or kept grids will show it out of date.
QStringList cAssignGridBackend::AxesSignature(int mode) const
{
    QStringList signature;
    const auto channels = [&](QChar side, bool zones, int count) {
        for (int channel = 0; channel < count; ++channel) {
            const sGridChannelFace face =
                GridFace(zones ? mUnit.zoneChannelBackend(channel) : mUnit.inputChannelBackend(channel));
            // The name is filled in last, so a percent sign in it cannot be taken for a later
            // placeholder.
            signature << QStringLiteral("%1%2 %3%4 %5 %6")
                             .arg(side)
                             .arg(channel)
                             .arg(int(face.mLeft))
                             .arg(int(face.mRight))
                             .arg(face.mColour.isValid() ? face.mColour.name(QColor::HexArgb) : QString())
                             .arg(face.mName);
        }
    };
    const auto groups = [&] {
        for (int group = 0; group < kGroups; ++group) {
            const cGroupBackend* backend = mUnit.GroupBackend(group);
            // A group without a backend gives only its number, which differs from a group that has
            // a backend with an empty name.
            signature << (backend != nullptr
                              ? QStringLiteral("g%1 %2 %3").arg(group).arg(backend->colourIndex()).arg(backend->name())
                              : QStringLiteral("g%1").arg(group));
        }
    };
    switch (mode) {
    case eInputToGroup:
        channels(QLatin1Char('i'), false, mUnit.unitNumberOfInputs());
        groups();
        break;
    case eZoneToGroup:
        channels(QLatin1Char('z'), true, mUnit.numberOfZones());
        groups();
        break;
    case eInputToZone:
    case eCrosspointGroup:
        channels(QLatin1Char('i'), false, mUnit.unitNumberOfInputs());
        channels(QLatin1Char('Z'), true, mUnit.numberOfZones());
        break;
    case eZoneToZone:
        channels(QLatin1Char('z'), true, mUnit.numberOfZones());
        channels(QLatin1Char('Z'), true, mUnit.numberOfZones());
        break;
    case eExpanderToZone:
        // Expander returns have no name or colour in the grid, so their count is enough.
        signature << QStringLiteral("e%1").arg(mUnit.unitNumberOfExpanderReturns());
        channels(QLatin1Char('Z'), true, mUnit.numberOfZones());
        break;
    }
    return signature;
}

// Rows and columns are turned into channel numbers first, because they differ once a stereo pair
// shares a header: with inputs 0 and 1 paired, row 1 is input 2.
bool cAssignGridBackend::RelationAt(int row, int column) const
{
    const int left = LeftEntity(row);
    const int top = TopEntity(column);
    switch (mMode) {
    case eInputToGroup: return mHub.inputToGroup(left, top);
    case eZoneToGroup: return mHub.zoneToGroup(left, top);
    case eInputToZone: return mHub.inputToZone(left, top);
    case eZoneToZone: return mHub.zoneToZone(left, top);
    case eCrosspointGroup: return CrosspointOn(left, top);
    case eExpanderToZone: return mHub.expanderToZone(left, top);
    }
    return false;
}

// Brings the cells of an unchanged grid up to date from the hub without replacing them, so their
// drivers and QML delegates stay.
void cAssignGridBackend::RefreshCellsInPlace()
{
    for (int row = 0; row < mRows; ++row)
        for (int column = 0; column < mColumns; ++column) {
            SetValueAt(row, column, RelationAt(row, column));
            // The selected group may have changed since the grid was built, so the text is set
            // again: the group number in the combined view, nothing when a single group is shown.
            if (mMode == eCrosspointGroup)
                if (cIOGridCellBackend* cell = CellAt(row, column))
                    cell->SetText(mSelectedGroup < 0 ? CombinedText(LeftEntity(row), TopEntity(column)) : QString());
        }
    ++mInPlaceRefreshes;
}

// Raises the flag ahead of the work; ShowGrid and SetForMode lower it once the cells are ready,
// and hiding the grid lowers it too.
void cAssignGridBackend::startBuilding()
{
    SetBuilding(true);
}

void cAssignGridBackend::SetBuilding(bool building)
{
    if (building == mBuilding)
        return;
    mBuilding = building;
    emit buildingChanged();
}

// The modes whose cells SetCellsForCrosspoints makes with a mute and a fader driver; the cell
// controls act only in these.
bool cAssignGridBackend::CrosspointControlsMode() const
{
    return mMode == eInputToZone || mMode == eZoneToZone || mMode == eExpanderToZone;
}

bool cAssignGridBackend::allowControls() const
{
    return CrosspointControlsMode();
}

// Stored at once, so the next grid backend made starts with this choice.
void cAssignGridBackend::setUseControls(bool use)
{
    if (use == mUseControls)
        return;
    mUseControls = use;
    QSettings().setValue(mAssignGridShowFaderMuteKey, use);
    emit useControlsChanged();
}

// ---------------------------------------------------------------------------------------------
// Modes and rebuilds

void cAssignGridBackend::SetMode(eMode mode)
{
    // The crosspoint drivers are asked for before ShowGrid builds the cells, because a cell takes
    // its drivers only when it is made. Drivers that are made later are announced by the
    // crosspoint and lead to ScheduleRefresh.
    switch (mode) {
    case eInputToZone: mUnit.ConfirmAllZoneInputCrosspointAdditionalDrivers(); break;
    case eZoneToZone: mUnit.ConfirmAllZoneZoneCrosspointAdditionalDrivers(); break;
    case eExpanderToZone: mUnit.ConfirmAllZoneExpanderCrosspointAdditionalDrivers(); break;
    default: break;
    }
    // Each cell's view follows these: said only when they change.
    const bool modeChanged = mode != mMode;
    mMode = mode;
    if (modeChanged)
        emit allowControlsChanged();
    SetShowText(mode == eCrosspointGroup);
    // Runs even when the mode is the same, which then refreshes the values in place. While hidden
    // only the mode is noted, and setShowing does the rest.
    if (mShowing)
        ShowGrid();
}

void cAssignGridBackend::SetShowText(bool show)
{
    if (show == mShowText)
        return;
    mShowText = show;
    emit showTextChanged();
}

void cAssignGridBackend::setForInputToZone()
{
    SetMode(eInputToZone);
}

void cAssignGridBackend::setForZoneToZone()
{
    SetMode(eZoneToZone);
}

void cAssignGridBackend::setForInputToGroup()
{
    SetMode(eInputToGroup);
}

void cAssignGridBackend::setForZoneToGroup()
{
    SetMode(eZoneToGroup);
}

void cAssignGridBackend::setForCrosspointGroup()
{
    SetMode(eCrosspointGroup);
}

void cAssignGridBackend::setForExpanderToZone()
{
    SetMode(eExpanderToZone);
}

void cAssignGridBackend::SetForMode()
{
    // The mode's old headers and cells go with the event loop, as QML may still hold them during
    // this event: gathered under one object that is deleted later, rather than one posted
    // deletion each (a 64 x 64 grid has 4096 cells). Other modes' grids are kept.
    const auto old = mBuilt.find(int(mMode));
    if (old != mBuilt.end()) {
        auto* retired = new QObject(this);
        // Reparenting takes the items away from this object, so that deleting the one retired
        // object deletes them all. It has to happen before the erase, which drops the lists that
        // name them.
        for (const QList<QObject*>* items : {&old->second.mLeft, &old->second.mTop, &old->second.mCells})
            for (QObject* item : *items)
                item->setParent(retired);
        retired->deleteLater();
        mBuilt.erase(old);
    }
    // mBuilt may still list these headers for another mode, and TakeBuilt puts them back later, so
    // emptying the models must not delete them.
    mLeftAxis->clear();
    mTopAxis->clear();
    mCellList.clear();
    mLeftHeaders.clear();
    mTopHeaders.clear();
    mCellMatrix.clear();
    mRowMap.clear();
    mColumnMap.clear();

    // The axes come first: they fill mRowMap and mColumnMap, and the cells below find their
    // channels through the headers.
    switch (mMode) {
    case eInputToGroup:
        SetLeftAxisAsInputs();
        SetTopAxisAsGroups();
        break;
    case eZoneToGroup:
        SetLeftAxisAsZones();
        SetTopAxisAsGroups();
        break;
    case eInputToZone:
    case eCrosspointGroup:
        SetLeftAxisAsInputs();
        SetTopAxisAsZones();
        break;
    case eZoneToZone:
        SetLeftAxisAsZones();
        SetTopAxisAsZones();
        break;
    case eExpanderToZone:
        SetLeftAxisAsExpanderReturns();
        SetTopAxisAsZones();
        break;
    }
    emit leftAxisChanged();
    emit topAxisChanged();

    // Taken from the headers, not the channel counts, since the right half of a pair has none: 64
    // inputs with two pairs give 62 rows. The matrix needs its full size before SetCellAt writes
    // into it by index.
    mRows = mLeftAxis->count();
    mColumns = mTopAxis->count();
    mCellMatrix.fill(nullptr, mRows * mColumns);

    switch (mMode) {
    case eInputToGroup: SetCellsForInputToGroup(); break;
    case eZoneToGroup: SetCellsForZoneToGroup(); break;
    case eInputToZone: SetCellsForInputToZone(); break;
    case eZoneToZone: SetCellsForZoneToZone(); break;
    case eCrosspointGroup: SetCellsForCrosspointsByGroup(); break;
    case eExpanderToZone: SetCellsForExpanderToZone(); break;
    }
    ++mRebuilds;
    // Stores the finished grid under its mode, so ShowGrid can take it back after other modes have
    // been shown. A new element starts out not stale.
    sBuiltGrid& built = mBuilt[int(mMode)];
    built.mLeft = mLeftAxis->objects();
    built.mTop = mTopAxis->objects();
    built.mCells = mCellList;
    mLeftHeaders = built.mLeft;
    mTopHeaders = built.mTop;
    built.mMatrix = mCellMatrix;
    built.mRowMap = mRowMap;
    built.mColumnMap = mColumnMap;
    built.mRows = mRows;
    built.mColumns = mColumns;
    built.mAxes = AxesSignature(int(mMode));
    // Each build gets its own number, which is how ShowGrid tells whether the grid in the models
    // is the one it wants.
    built.mId = ++mLastCellsId;
    mCellsId = built.mId;
    emit cellsChanged();
    SetBuilding(false);
}

// Adds a header per mono channel or stereo pair and fills the map from channel to row or column.
// With channels 1 and 2 of 0 to 3 paired, the map is 0, 1, -1, 2 and the numbers read 1, 2/3 and
// 4. The map needs an entry for every channel, the -1 included, because Lookup indexes it by
// channel.
void cAssignGridBackend::AddChannelAxis(bool left, bool zones, int count)
{
    QVector<int>& map = left ? mRowMap : mColumnMap;
    for (int channel = 0; channel < count; ++channel) {
        const sGridChannelFace face =
            GridFace(zones ? mUnit.zoneChannelBackend(channel) : mUnit.inputChannelBackend(channel));
        if (face.mRight) {
            map.append(-1);
            continue;
        }
        const QString number =
            face.mLeft ? QStringLiteral("%1/%2").arg(channel + 1).arg(channel + 2) : QString::number(channel + 1);
        const bool hasColour = face.mColour.isValid();
        if (left) {
            // The count is read before the append, so it is the position the new header will get.
            map.append(mLeftAxis->count());
            mLeftAxis->append(new cIOGridLeftAxisItemBackend(this, &mUnit, channel,
                                                             number + QStringLiteral(": ") + face.mName, face.mName,
                                                             hasColour, face.mColour, QString()));
        } else {
            map.append(mTopAxis->count());
            mTopAxis->append(
                new cIOGridTopAxisItemBackend(this, &mUnit, channel, number, face.mName, hasColour, face.mColour));
        }
    }
}

void cAssignGridBackend::SetLeftAxisAsInputs()
{
    AddChannelAxis(true, false, mUnit.unitNumberOfInputs());
}

void cAssignGridBackend::SetLeftAxisAsZones()
{
    AddChannelAxis(true, true, mUnit.numberOfZones());
}

void cAssignGridBackend::SetTopAxisAsZones()
{
    AddChannelAxis(false, true, mUnit.numberOfZones());
}

void cAssignGridBackend::SetLeftAxisAsExpanderReturns()
{
    // Expander returns are not paired, so row and return number are the same here.
    for (int expanderReturn = 0; expanderReturn < mUnit.unitNumberOfExpanderReturns(); ++expanderReturn) {
        mRowMap.append(mLeftAxis->count());
        mLeftAxis->append(new cIOGridLeftAxisItemBackend(
            this, &mUnit, expanderReturn, QString::number(expanderReturn + 1), QString(), false, QColor(), QString()));
    }
}

void cAssignGridBackend::SetTopAxisAsGroups()
{
    // Every group gets a column, even one without a backend, so column and group number are always
    // equal. The group cells, their slots and Apply rely on this and use the column as the group.
    for (int group = 0; group < kGroups; ++group) {
        const cGroupBackend* backend = mUnit.GroupBackend(group);
        const QString name = backend != nullptr ? backend->name() : QString();
        const QColor colour =
            backend != nullptr ? nStripColours::ColourForIndex(UBYTE(backend->colourIndex())) : QColor();
        mColumnMap.append(mTopAxis->count());
        mTopAxis->append(
            new cIOGridTopAxisItemBackend(this, &mUnit, group, QString(), name, backend != nullptr, colour));
    }
}

// The matrix is stored row by row: with 10 columns, row 2 and column 3 is element 23. mColumns
// must already be that of the new grid.
void cAssignGridBackend::SetCellAt(int row, int column, cIOGridCellBackend* cell)
{
    mCellMatrix[row * mColumns + column] = cell;
    mCellList.append(cell);
}

// Builds the cells of the three modes with controls. relation says whether a cell is on,
// crosspoint finds the backend object holding its drivers; both are called with the left entity
// first and the zone second.
template <typename tRelation, typename tCrosspoint>
void cAssignGridBackend::SetCellsForCrosspoints(tRelation relation, tCrosspoint crosspoint)
{
    // The crosspoint's signal is known only through its meta-object, so the receiving slot is
    // needed as a QMetaMethod too. It is looked up by its text: renaming ScheduleRefresh or making
    // it a plain method would break the connection at run time and not at compile time.
    const QMetaMethod scheduleRefresh = metaObject()->method(metaObject()->indexOfSlot("ScheduleRefresh()"));
    for (int row = 0; row < mRows; ++row) {
        const int entity = LeftEntity(row);
        for (int column = 0; column < mColumns; ++column) {
            const int zone = TopEntity(column);
            QObject* backend = crosspoint(entity, zone);
            cParamHubBoolDriver* mute = nullptr;
            cParamHubCCDriver* fader = nullptr;
            if (backend != nullptr) {
                const sCrosspointFace& face = FaceOf(backend);
                // The same backend is met again at each rebuild; the unique connection keeps
                // ScheduleRefresh from being connected once more each time.
                if (face.mDriversCreated.isValid())
                    connect(backend, face.mDriversCreated, this, scheduleRefresh, Qt::UniqueConnection);
                mute = DriverOf<cParamHubBoolDriver>(backend, face.mMute);
                fader = DriverOf<cParamHubCCDriver>(backend, face.mFader);
            }
            auto* cell = new cIOGridCellBackend(this, mute, fader);
            // The cell has to be in the matrix before SetValueAt, which finds it through CellAt.
            SetCellAt(row, column, cell);
            if (relation(entity, zone))
                SetValueAt(row, column, true);
        }
    }
}

// The column serves directly as the group number, as SetTopAxisAsGroups makes one column for each
// group in order.
void cAssignGridBackend::SetCellsForInputToGroup()
{
    for (int row = 0; row < mRows; ++row)
        for (int column = 0; column < mColumns; ++column) {
            SetCellAt(row, column, new cIOGridCellBackend(this));
            if (mHub.inputToGroup(LeftEntity(row), column))
                SetValueAt(row, column, true);
        }
}

void cAssignGridBackend::SetCellsForZoneToGroup()
{
    for (int row = 0; row < mRows; ++row)
        for (int column = 0; column < mColumns; ++column) {
            SetCellAt(row, column, new cIOGridCellBackend(this));
            if (mHub.zoneToGroup(LeftEntity(row), column))
                SetValueAt(row, column, true);
        }
}

void cAssignGridBackend::SetCellsForInputToZone()
{
    // The hub takes the input first, the unit's crosspoint getter the zone first, so the arguments
    // change places in the second function.
    SetCellsForCrosspoints([this](int input, int zone) { return mHub.inputToZone(input, zone); },
                           [this](int input, int zone) { return mUnit.zoneInputCrossBackend(zone, input); });
}

void cAssignGridBackend::SetCellsForZoneToZone()
{
    // Same swap here: the hub is asked from source to destination, the unit by destination and
    // then source. Mixing them up would put the controls of the opposite crosspoint in the cell.
    SetCellsForCrosspoints([this](int from, int to) { return mHub.zoneToZone(from, to); },
                           [this](int from, int to) { return mUnit.zoneZoneCrossBackend(to, from); });
}

void cAssignGridBackend::SetCellsForExpanderToZone()
{
    SetCellsForCrosspoints(
        [this](int expanderReturn, int zone) { return mHub.expanderToZone(expanderReturn, zone); },
        [this](int expanderReturn, int zone) { return mUnit.zoneExpanderCrossBackend(zone, expanderReturn); });
}

bool cAssignGridBackend::CrosspointOn(int input, int zone) const
{
    return mHub.crosspointToGroup(input, zone, mSelectedGroup);
}

// Gives a number only when exactly one group holds the crosspoint: group 2 alone reads "3", while
// no group or several groups give an empty text. The search stops at the second group found.
QString cAssignGridBackend::CombinedText(int input, int zone) const
{
    const QVector<bool> set = mHub.crosspointToGroupsVector(input, zone);
    int found = -1;
    for (int group = 0; group < set.size(); ++group) {
        if (!set[group])
            continue;
        if (found >= 0)
            return QString();
        found = group;
    }
    return found >= 0 ? QString::number(found + 1) : QString();
}

void cAssignGridBackend::SetCellsForCrosspointsByGroup()
{
    for (int row = 0; row < mRows; ++row) {
        const int input = LeftEntity(row);
        for (int column = 0; column < mColumns; ++column) {
            const int zone = TopEntity(column);
            auto* cell = new cIOGridCellBackend(this);
            SetCellAt(row, column, cell);
            if (CrosspointOn(input, zone))
                SetValueAt(row, column, true);
            // The text belongs to the combined view (selected group -1); with one group selected,
            // the cell's on or off state says it all.
            if (mSelectedGroup < 0)
                cell->SetText(CombinedText(input, zone));
        }
    }
}

void cAssignGridBackend::SetValueAt(int row, int column, bool on)
{
    if (cIOGridCellBackend* cell = CellAt(row, column))
        cell->SetValue(on, row, column);
}

void cAssignGridBackend::ScheduleRefresh()
{
    // New drivers come only with new cells: the kept grids of the crosspoint modes are built
    // again when they show (the one shown now after the delay).
    for (auto& [mode, grid] : mBuilt)
        if (mode == eInputToZone || mode == eZoneToZone || mode == eExpanderToZone)
            grid.mStale = true;
    // A hidden grid needs no timer: its stale mark makes isKept fail the next time it is shown.
    if (!mShowing)
        return;
    // Many crosspoints can report new drivers in a burst. The first starts the timer and the
    // others join it without restarting it, so the burst costs one rebuild and cannot keep pushing
    // it back.
    if (mRefreshPending)
        return;
    mRefreshPending = true;
    mRefreshTimer->start();
}

void cAssignGridBackend::TimerSlotRefreshCurrentMode()
{
    // Cleared before the rebuild, so drivers announced while it runs can schedule another one.
    mRefreshPending = false;
    // Calls SetForMode and not ShowGrid, as refreshing in place would keep the old cells without
    // the new drivers. It rebuilds the mode on show now, which may not be the one that was showing
    // when the timer started.
    if (mShowing)
        SetForMode();
}

// ---------------------------------------------------------------------------------------------
// Grid coordinates

bool cAssignGridBackend::Inside(int row, int column) const
{
    return row >= 0 && row < mRows && column >= 0 && column < mColumns;
}

cIOGridCellBackend* cAssignGridBackend::CellAt(int row, int column) const
{
    // The size test covers the time within a rebuild when the matrix is already cleared but the
    // counts are still those of the previous grid.
    if (!Inside(row, column) || mCellMatrix.size() != mRows * mColumns)
        return nullptr;
    return mCellMatrix[row * mColumns + column];
}

int cAssignGridBackend::LeftEntity(int row) const
{
    // Gives the channel or group a row stands for, or -1 when the model has no header there.
    const auto* item = mLeftAxis->at(row);
    return item != nullptr ? item->index() : -1;
}

int cAssignGridBackend::TopEntity(int column) const
{
    const auto* item = mTopAxis->at(column);
    return item != nullptr ? item->index() : -1;
}

// -1 for a number outside the map and for the right half of a stereo pair, which has no row or
// column of its own. The slots drop such changes.
int cAssignGridBackend::Lookup(const QVector<int>& map, int entity)
{
    return entity >= 0 && entity < map.size() ? map[entity] : -1;
}

bool cAssignGridBackend::valueAt(int Row, int Column) const
{
    const cIOGridCellBackend* cell = CellAt(Row, Column);
    return cell != nullptr && cell->active();
}

QString cAssignGridBackend::textAt(int Row, int Column) const
{
    const cIOGridCellBackend* cell = CellAt(Row, Column);
    return cell != nullptr ? cell->text() : QString();
}

// ---------------------------------------------------------------------------------------------
// The hub's changes

void cAssignGridBackend::inputToZoneChangedSlot(int Input, int Zone)
{
    // A change missed here is not lost: ShowGrid reads the hub again when the grid or the mode is
    // next shown.
    if (!mShowing || mMode != eInputToZone)
        return;
    const int row = Lookup(mRowMap, Input);
    const int column = Lookup(mColumnMap, Zone);
    // The signal carries no value, so the present one is read from the hub, which also gives the
    // right result if several changes came close together.
    if (row >= 0 && column >= 0)
        SetValueAt(row, column, mHub.inputToZone(Input, Zone));
}

void cAssignGridBackend::expanderToZoneChangedSlot(int Expander, int Zone)
{
    if (!mShowing || mMode != eExpanderToZone)
        return;
    const int row = Lookup(mRowMap, Expander);
    const int column = Lookup(mColumnMap, Zone);
    if (row >= 0 && column >= 0)
        SetValueAt(row, column, mHub.expanderToZone(Expander, Zone));
}

void cAssignGridBackend::zoneToZoneChangedSlot(int ZoneFrom, int ZoneTo)
{
    if (!mShowing || mMode != eZoneToZone)
        return;
    // Each zone goes through its own map: the source gives the row, the destination the column.
    const int row = Lookup(mRowMap, ZoneFrom);
    const int column = Lookup(mColumnMap, ZoneTo);
    if (row >= 0 && column >= 0)
        SetValueAt(row, column, mHub.zoneToZone(ZoneFrom, ZoneTo));
}

void cAssignGridBackend::inputToGroupChangedSlot(int Input, int Group)
{
    if (!mShowing || mMode != eInputToGroup)
        return;
    const int row = Lookup(mRowMap, Input);
    // The group is used as the column without a map, so Inside has to check its range.
    if (row >= 0 && Inside(row, Group))
        SetValueAt(row, Group, mHub.inputToGroup(Input, Group));
}

void cAssignGridBackend::zoneToGroupChangedSlot(int Zone, int Group)
{
    if (!mShowing || mMode != eZoneToGroup)
        return;
    const int row = Lookup(mRowMap, Zone);
    if (row >= 0 && Inside(row, Group))
        SetValueAt(row, Group, mHub.zoneToGroup(Zone, Group));
}

void cAssignGridBackend::crosspointToGroupsChangedSlot(int Input, int Zone)
{
    if (!mShowing || mMode != eCrosspointGroup)
        return;
    const int row = Lookup(mRowMap, Input);
    const int column = Lookup(mColumnMap, Zone);
    if (row < 0 || column < 0)
        return;
    SetValueAt(row, column, CrosspointOn(Input, Zone));
    // In the combined view a change of groups can alter the number shown in the cell, so the text
    // is worked out again as well.
    if (mSelectedGroup < 0)
        if (cIOGridCellBackend* cell = CellAt(row, column))
            cell->SetText(CombinedText(Input, Zone));
}

// ---------------------------------------------------------------------------------------------
// Clicks, lines and boxes

void cAssignGridBackend::Apply(int row, int column, bool on)
{
    // Sends one cell's new state to the hub and changes no cell itself; the cell follows when the
    // hub reports the change. The row and column must be inside the grid, which the callers check
    // first.
    const int entity = LeftEntity(row);
    const int other = TopEntity(column);
    switch (mMode) {
    case eInputToGroup: mHub.setInputToGroup(entity, column, on); break;
    case eZoneToGroup: mHub.setZoneToGroup(entity, column, on); break;
    case eInputToZone: mHub.setInputToZone(entity, other, on); break;
    case eZoneToZone: mHub.setZoneToZone(entity, other, on); break;
    case eExpanderToZone: mHub.setExpanderToZone(entity, other, on); break;
    case eCrosspointGroup:
        // The combined view has no single group to write to, so nothing is sent there.
        if (mSelectedGroup >= 0)
            mHub.setCrosspointToGroup(entity, other, mSelectedGroup, on);
        break;
    }
}

bool cAssignGridBackend::clicked(int Row, int Column)
{
    const cIOGridCellBackend* cell = CellAt(Row, Column);
    if (cell == nullptr)
        return false;
    // True tells the caller that nothing was switched, because a combined cell may stand for
    // several groups; clickedGridSelection makes the popup for choosing them.
    if (InCombinedView())
        return true;
    Apply(Row, Column, !cell->active());
    return false;
}

// 0 when every cell is on, 1 when at least one is off and 2 in the combined view. A position
// outside the grid counts as off, and with lists of unequal length only the shared part is looked
// at.
int cAssignGridBackend::getLineColour(QVector<int> Rows, QVector<int> Columns) const
{
    if (InCombinedView())
        return 2;
    const int cells = std::min(Rows.size(), Columns.size());
    for (int i = 0; i < cells; ++i)
        if (!valueAt(Rows[i], Columns[i]))
            return 1;
    return 0;
}

cGridSelectionTabsBackend* cAssignGridBackend::shiftLineClick(QVector<int> Rows, QVector<int> Columns)
{
    if (Rows.size() != Columns.size()) {
        DEBUG_ERR_TRACE("Assign grid: a line of %d rows and %d columns ignored", int(Rows.size()), int(Columns.size()));
        return nullptr;
    }
    if (Rows.isEmpty())
        return nullptr;
    if (InCombinedView()) {
        mSavedLine.clear();
        // Saved as channel pairs, not as rows and columns, so the popup's answer still reaches the
        // right crosspoints if the grid is rebuilt while it is open.
        for (int i = 0; i < Rows.size(); ++i)
            if (Inside(Rows[i], Columns[i]))
                mSavedLine.emplace_back(LeftEntity(Rows[i]), TopEntity(Columns[i]));
        return mSavedLine.empty() ? nullptr : createCrosspointGroupLineSelectionGrid();
    }
    // One state for the whole line, settled before the first write, since writes can change cells
    // through the hub's signals. On, off, on gives colour 1 and switches all three on; a second
    // click finds them all on and switches them off.
    const bool on = getLineColour(Rows, Columns) != 0;
    for (int i = 0; i < Rows.size(); ++i)
        if (Inside(Rows[i], Columns[i]))
            Apply(Rows[i], Columns[i], on);
    return nullptr;
}

int cAssignGridBackend::getBoxColour(int MinRow, int MinColumn, int Rows, int Columns) const
{
    if (InCombinedView())
        return 2;
    // A box without rows counts as all on. With rows but no columns the loops find nothing off and
    // give the same 0.
    if (Rows <= 0)
        return 0;
    for (int row = MinRow; row < MinRow + Rows; ++row)
        for (int column = MinColumn; column < MinColumn + Columns; ++column)
            if (!valueAt(row, column))
                return 1;
    return 0;
}

cGridSelectionTabsBackend* cAssignGridBackend::shiftBoxClick(int MinRow, int MinColumn, int Rows, int Columns)
{
    if (Rows <= 0 || Columns <= 0)
        return nullptr;
    if (InCombinedView()) {
        // Kept apart from mSavedLine, because gridItemsChosen picks one of the two by grid type.
        mSavedBox.clear();
        for (int row = MinRow; row < MinRow + Rows; ++row)
            for (int column = MinColumn; column < MinColumn + Columns; ++column)
                if (Inside(row, column))
                    mSavedBox.emplace_back(LeftEntity(row), TopEntity(column));
        return mSavedBox.empty() ? nullptr : createCrosspointGroupBoxSelectionGrid();
    }
    // The same rule as for a line: a box with any cell off is switched on as a whole, and only a
    // box that is fully on is switched off.
    const bool on = getBoxColour(MinRow, MinColumn, Rows, Columns) == 1;
    for (int row = MinRow; row < MinRow + Rows; ++row)
        for (int column = MinColumn; column < MinColumn + Columns; ++column)
            if (Inside(row, column))
                Apply(row, column, on);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cell controls

void cAssignGridBackend::set0dB(int Row, int Column)
{
    // Outside the crosspoint modes the cell stays null, so one test covers a wrong mode and a bad
    // position. The driver needs its own test, as a cell may have been made before its fader.
    const cIOGridCellBackend* cell = CrosspointControlsMode() ? CellAt(Row, Column) : nullptr;
    if (cell != nullptr && cell->faderDriver() != nullptr)
        cell->faderDriver()->setValueUWORD(UWORD(kZeroDBCode));
}

void cAssignGridBackend::setMInfdB(int Row, int Column)
{
    const cIOGridCellBackend* cell = CrosspointControlsMode() ? CellAt(Row, Column) : nullptr;
    if (cell != nullptr && cell->faderDriver() != nullptr)
        cell->faderDriver()->setValueUWORD(0);
}

void cAssignGridBackend::toggleMute(int Row, int Column)
{
    const cIOGridCellBackend* cell = CrosspointControlsMode() ? CellAt(Row, Column) : nullptr;
    // The new state is the opposite of the driver's own value, not of the cell's on or off state,
    // which shows the assignment.
    if (cell != nullptr && cell->muteSwitchDriver() != nullptr)
        cell->muteSwitchDriver()->setValue(!cell->muteSwitchDriver()->value());
}

// ---------------------------------------------------------------------------------------------
// Mode 4's popups

cGridSelectionTabsBackend* cAssignGridBackend::createCrosspointGroupSelectionGrid()
{
    // Combined is the entry with value -1 and is marked when no single group is selected. The
    // choice comes back through gridItemChosen, where the group is the first parameter.
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, 0, nGridSelectionMode::eSingleSelection, QStringLiteral("View Individual Control Group or Combined"),
        this, 0, QStringLiteral("Combined"), mSelectedGroup == -1, -1, 0, kPopupMinimumWidth, kPopupMinimumHeight);
    auto* page =
        new cGridSelectionBackend(tabs, QString(), kPopupColumns, kPickerCellWidth, kPickerCellHeight, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (int group = 0; group < kGroups; ++group) {
        const cGroupBackend* backend = mUnit.GroupBackend(group);
        auto* item = new cGridSelectionBackendItem(
            page, QStringLiteral("%1").arg(group + 1) + QStringLiteral(": ") + (backend ? backend->name() : QString()),
            group, 0, false);
        item->SetMinimumPixelSize(kPopupCellMinimumPixelSize);
        item->SetHighlighted(group == mSelectedGroup);
        items.append(item);
    }
    page->SetItems(items);
    tabs->SetGrids({page});
    return tabs;
}

// Makes the popup that edits the groups of the crosspoints in mEditorTargets. The grid type is the
// only thing that tells gridItemsChosen later which crosspoints the answer is for.
cGridSelectionTabsBackend* cAssignGridBackend::createCrosspointGroupSelectionGrid(const QString& title, int gridType)
{
    auto* tabs =
        new cGridSelectionTabsBackend(nullptr, gridType, nGridSelectionMode::eMultipleSelectionSingleParam, title, this,
                                      0, QString(), false, -1, -1, kPopupMinimumWidth, kPopupMinimumHeight);
    auto* page =
        new cGridSelectionBackend(tabs, QString(), kPopupColumns, kEditorCellWidth, kEditorCellHeight, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (int group = 0; group < kGroups; ++group) {
        // A group is ticked if any target has it. The answer is written to all targets alike, so a
        // group held by just one cell of a box spreads to the whole box unless it is unticked.
        bool preSelected = false;
        for (const auto& crosspoint : mEditorTargets)
            if (mHub.crosspointToGroup(crosspoint.first, crosspoint.second, group)) {
                preSelected = true;
                break;
            }
        const cGroupBackend* backend = mUnit.GroupBackend(group);
        auto* item = new cGridSelectionBackendItem(
            page, QStringLiteral("%1").arg(group + 1) + QStringLiteral(": ") + (backend ? backend->name() : QString()),
            group, 0, preSelected);
        item->SetMinimumPixelSize(kPopupCellMinimumPixelSize);
        items.append(item);
    }
    page->SetItems(items);
    tabs->SetGrids({page});
    // The targets are needed only for the ticks above; the answer is applied from the grid type
    // and the saved line or box.
    mEditorTargets.clear();
    return tabs;
}

cGridSelectionTabsBackend* cAssignGridBackend::clickedGridSelection(int Row, int Column)
{
    if (mMode != eCrosspointGroup || CellAt(Row, Column) == nullptr)
        return nullptr;
    const int input = LeftEntity(Row);
    const int zone = TopEntity(Column);
    const int zones = mUnit.unitNumberOfMixes();
    mEditorTargets = {{input, zone}};
    // Packs the crosspoint into the grid type as input * zones + zone: with 64 mixes, input 2 and
    // zone 5 give 133. gridItemsChosen unpacks it with the same mix count.
    return createCrosspointGroupSelectionGrid(
        QStringLiteral("Select Control Groups affecting crosspoint for Input %1 to Zone %2")
            .arg(input + 1)
            .arg(zone + 1),
        input * zones + zone);
}

cGridSelectionTabsBackend* cAssignGridBackend::createCrosspointGroupLineSelectionGrid()
{
    const int zones = mUnit.unitNumberOfMixes();
    // The type zones * zones marks an answer for the saved line, 4096 with 64 mixes.
    mEditorTargets = mSavedLine;
    return createCrosspointGroupSelectionGrid(QStringLiteral("Select Control Groups to use for selected cells"),
                                              zones * zones);
}

cGridSelectionTabsBackend* cAssignGridBackend::createCrosspointGroupBoxSelectionGrid()
{
    const int zones = mUnit.unitNumberOfMixes();
    // One above the line's type, so the answer goes to the saved box.
    mEditorTargets = mSavedBox;
    return createCrosspointGroupSelectionGrid(QStringLiteral("Select Control Groups to use for selected cells"),
                                              zones * zones + 1);
}

void cAssignGridBackend::gridItemChosen(int, int param1, int)
{
    // Choosing the group already shown does nothing at all, not even a change of mode.
    if (param1 == mSelectedGroup)
        return;
    if (param1 < -1 || param1 >= kGroups) {
        DEBUG_ERR_TRACE("Assign grid: control group %d to show ignored", param1);
        return;
    }
    mSelectedGroup = param1;
    const bool modeChanged = mMode != eCrosspointGroup;
    // Sets the mode here without SetMode, as this mode has no crosspoint drivers to ask for. A
    // kept grid can serve any group, because the axes signature does not include the group and the
    // refresh in place sets values and text anew.
    mMode = eCrosspointGroup;
    if (modeChanged)
        emit allowControlsChanged();
    SetShowText(true);
    if (mShowing)
        ShowGrid();
    emit crosspointGroupChanged();
}

void cAssignGridBackend::gridItemsChosen(int gridType, QList<int> chosen)
{
    // Starts with every group off, so a group missing from the answer is written as off and an
    // empty answer gives a set with none on.
    QVector<bool> set(kGroups, false);
    for (int group : chosen) {
        if (group < 0 || group >= kGroups) {
            DEBUG_ERR_TRACE("Assign grid: control group %d of a crosspoint ignored", group);
            continue;
        }
        set[group] = true;
    }
    const int zones = mUnit.unitNumberOfMixes();
    // Without mixes the type cannot be unpacked and the division below would be by zero.
    if (zones <= 0 || gridType < 0) {
        DEBUG_ERR_TRACE("Assign grid: crosspoint groups for grid type %d ignored", gridType);
        return;
    }
    if (gridType < zones * zones) {
        // Undoes the packing of clickedGridSelection: with 64 mixes, type 133 gives 133 / 64 = 2
        // for the input and 133 % 64 = 5 for the zone.
        mHub.setCrosspointToGroups(gridType / zones, gridType % zones, set);
        return;
    }
    // Types from zones * zones up mean the line or, for anything larger, the box. The list is
    // copied, so a click that saves a new line or box during the writes cannot disturb the loop.
    const std::vector<std::pair<int, int>> targets = gridType == zones * zones ? mSavedLine : mSavedBox;
    for (const auto& crosspoint : targets)
        mHub.setCrosspointToGroups(crosspoint.first, crosspoint.second, set);
}
