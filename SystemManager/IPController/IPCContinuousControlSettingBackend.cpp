/*
 * Holds the editable form of one rotary's setting and converts it to and from the stored record.
 * Loading fills the fields straight from the record and emits every signal; an edit goes through a
 * setter, which changes its field, emits and then has the manager take the result over. The
 * function code decides which fields count, so the flags, the load and the save each switch on it
 * and must agree. The popups carry a grid type number that leads the chosen item back to the right
 * setter.
 */
#include "SystemManager/IPController/IPCContinuousControlSettingBackend.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"

#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include <algorithm>

namespace {

using cCCSetting = cIPCtlrContinuousControllerSetting;

// Tells the functions that carry a level range, taper and display options from those that select
// something. Loading and saving both ask it, because a preset range uses the same two record
// fields with another meaning.
bool HasAudioLevels(int code)
{
    switch (code) {
    case cCCSetting::IP_LEVEL:
    case cCCSetting::ZONE_LEVEL:
    case cCCSetting::CONTROL_GROUP_LEVEL:
    case cCCSetting::IP_XPOINT_LEVEL:
    case cCCSetting::ZONE_XPOINT_LEVEL:
    case cCCSetting::ROOM_LEVEL: return true;
    default: return false;
    }
}

constexpr int kPopupWidth = 200;
constexpr int kPopupHeight = 100;

// The popup gets no parent, and gridType must be one of the numbers that gridItemChosen switches
// on, or the choice is dropped there.
cGridSelectionTabsBackend* NewPopup(int gridType, const QString& title, QObject* result)
{
    return new cGridSelectionTabsBackend(nullptr, gridType, nGridSelectionMode::eSingleSelection, title, result, 0,
                                         QString(), false, -1, -1, kPopupWidth, kPopupHeight);
}

cGridSelectionBackendItem* NewItem(cGridSelectionBackend* grid, const QString& text, int param, bool highlighted)
{
    auto* item = new cGridSelectionBackendItem(grid, text, param, 0);
    item->SetHighlighted(highlighted);
    item->SetMinimumPixelSize(10);
    return item;
}

} // namespace

// Lets a value editor work on the range minimum. Reads and writes pass straight to the backend, so
// a value set here takes the same path as one set through the property: setter, signal, hand-over.
cSettingBackendAudioRangeMinDriver::cSettingBackendAudioRangeMinDriver(cIPCContinuousControlSettingBackend& backend)
    : cAdaptingCCDriver(&backend, cIPCContinuousControlSettingBackend::kAudioRangeLimitMin,
                        cIPCContinuousControlSettingBackend::kAudioRangeLimitMax, false)
    , mBackend(backend)
{
    // The panel's own values: there is no unit answer to wait for.
    SetAlwaysAnswered();
    // Changes made elsewhere, such as a new function resetting the range or a freshly loaded
    // setting, reach the editor through this signal.
    connect(&backend, &cIPCContinuousControlSettingBackend::audioRangeMinChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

int cSettingBackendAudioRangeMinDriver::ReadValue() const
{
    return mBackend.audioRangeMin();
}

void cSettingBackendAudioRangeMinDriver::WriteValue(int value)
{
    mBackend.setAudioRangeMin(value);
}

// The counterpart for the upper end of the range. It has the same limits as the minimum driver but
// follows its own signal, so moving one end does not notify the other end's editor.
cSettingBackendAudioRangeMaxDriver::cSettingBackendAudioRangeMaxDriver(cIPCContinuousControlSettingBackend& backend)
    : cAdaptingCCDriver(&backend, cIPCContinuousControlSettingBackend::kAudioRangeLimitMin,
                        cIPCContinuousControlSettingBackend::kAudioRangeLimitMax, false)
    , mBackend(backend)
{
    SetAlwaysAnswered();
    connect(&backend, &cIPCContinuousControlSettingBackend::audioRangeMaxChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

int cSettingBackendAudioRangeMaxDriver::ReadValue() const
{
    return mBackend.audioRangeMax();
}

void cSettingBackendAudioRangeMaxDriver::WriteValue(int value)
{
    mBackend.setAudioRangeMax(value);
}

// The drivers receive *this while it is still being built. They are declared last in the class, so
// the range fields that their ReadValue returns are already initialised by then.
cIPCContinuousControlSettingBackend::cIPCContinuousControlSettingBackend(cConnectedUnit& unit, cIPCUnitManager& manager)
    : cQObjectCppOwned(&manager)
    , mUnit(unit)
    , mManager(manager)
    , mRangeMinDriver(new cSettingBackendAudioRangeMinDriver(*this))
    , mRangeMaxDriver(new cSettingBackendAudioRangeMaxDriver(*this))
{
}

cIPCContinuousControlSettingBackend::~cIPCContinuousControlSettingBackend() = default;

// Location 0 is the special case; every other number gets the level functions. UNUSED leads both
// lists, so a rotary can be cleared wherever it is.
QList<int> cIPCContinuousControlSettingBackend::FunctionsForLocation(int location)
{
    if (location == 0)
        return {cCCSetting::UNUSED, cCCSetting::ZONE_SOURCE_SELECT, cCCSetting::PRESET_SELECT,
                cCCSetting::ROOM_SOURCE_SELECT};
    return {cCCSetting::UNUSED,          cCCSetting::IP_LEVEL,
            cCCSetting::ZONE_LEVEL,      cCCSetting::CONTROL_GROUP_LEVEL,
            cCCSetting::IP_XPOINT_LEVEL, cCCSetting::ZONE_XPOINT_LEVEL,
            cCCSetting::ROOM_LEVEL};
}

QString cIPCContinuousControlSettingBackend::functionLabelForFunctionType(int type) const
{
    return QString::fromLatin1(cCCSetting::FunctionLabel(type));
}

void cIPCContinuousControlSettingBackend::ClearFlagsAndLimits()
{
    mUsesInput = mUsesZone = mUsesZoneFrom = mUsesZoneTo = mUsesGroup = false;
    mUsesAudioLevels = mUsesSceneRange = mUsesRoom = false;
    mMaxInput = mMaxZone = mMaxGroup = mMaxScene = 0;
}

// Apart from mUsesAudioLevels this only switches flags on, so ClearFlagsAndLimits must run first,
// or the flags of the previous function would remain set beside the new ones.
void cIPCContinuousControlSettingBackend::SetFlagsAndLimits(int code)
{
    mUsesAudioLevels = HasAudioLevels(code);
    switch (code) {
    case cCCSetting::IP_LEVEL:
        mUsesInput = true;
        mMaxInput = mUnit.unitNumberOfInputs();
        break;
    case cCCSetting::ZONE_LEVEL:
    case cCCSetting::ZONE_SOURCE_SELECT:
        mUsesZone = true;
        mMaxZone = mUnit.numberOfZones();
        break;
    case cCCSetting::PRESET_SELECT:
        mUsesSceneRange = true;
        mMaxScene = kMaxScenes;
        break;
    case cCCSetting::CONTROL_GROUP_LEVEL:
        mUsesGroup = true;
        mMaxGroup = kMaxGroups;
        break;
    case cCCSetting::IP_XPOINT_LEVEL: mUsesInput = mUsesZone = true; break;
    case cCCSetting::ZONE_XPOINT_LEVEL: mUsesZoneFrom = mUsesZoneTo = true; break;
    case cCCSetting::ROOM_SOURCE_SELECT:
    case cCCSetting::ROOM_LEVEL: mUsesRoom = true; break;
    default: break;
    }
}

// Call this only once all fields are final: a directly connected slot runs inside the first emit
// and may read any property. The signals go out whether or not a value differs from before.
void cIPCContinuousControlSettingBackend::EmitAll()
{
    emit coreChanged();
    emit functionIndexChanged();
    emit inputChannelChanged();
    emit zoneChannelChanged();
    emit zoneFromChannelChanged();
    emit zoneToChannelChanged();
    emit groupChannelChanged();
    emit sceneIndexLowChanged();
    emit sceneIndexHighChanged();
    emit audioTaperChanged();
    emit minusInfMinChanged();
    emit audioRangeMinChanged();
    emit audioRangeMaxChanged();
    emit showValuesOnDisplayChanged();
    emit roomIndexChanged();
}

// The manager is given no data here. The fields must therefore be complete before the call, as
// Setting() builds the record from them.
void cIPCContinuousControlSettingBackend::HandOver()
{
    mManager.ApplyContinuousControlSettingBeingConfigured();
}

// Resets everything first and then fills in only what the function uses, so nothing of the
// previously shown rotary survives. The fields are written directly and not through the setters,
// which would hand each half-loaded state over to the manager.
void cIPCContinuousControlSettingBackend::setFromContinuousControlSetting(
    int index, int location, const cIPCtlrContinuousControllerSetting& setting)
{
    mAvailable = FunctionsForLocation(location);
    mIndex = index;
    mLocation = location;
    mFunction = setting.mFunction;
    ClearFlagsAndLimits();
    mInput = mZone = mZoneFrom = mZoneTo = mGroup = mSceneLow = mSceneHigh = mRoom = 0;
    mAudioTaper = mMinusInfMin = mShowValues = false;
    mAudioRangeMin = mAudioRangeMax = 0;
    SetFlagsAndLimits(mFunction);
    switch (mFunction) {
    case cCCSetting::IP_LEVEL: mInput = setting.mChannel; break;
    case cCCSetting::ZONE_LEVEL: mZone = setting.mChannel; break;
    // Selection functions keep their target in mSelectionIndex, while the level functions keep it
    // in mChannel. Setting() makes the same distinction.
    case cCCSetting::ZONE_SOURCE_SELECT: mZone = setting.mSelectionIndex; break;
    case cCCSetting::PRESET_SELECT:
        // Preset bounds are stored times 100, so a record with 700 and 1900 loads as presets 7 to
        // 19. The division drops any remainder: 750 also loads as 7.
        mSceneLow = setting.mRangeMinimum / 100;
        mSceneHigh = setting.mRangeMaximum / 100;
        break;
    case cCCSetting::CONTROL_GROUP_LEVEL: mGroup = setting.mChannel; break;
    case cCCSetting::IP_XPOINT_LEVEL:
        mInput = setting.mChannel;
        mZone = setting.mSecondChannel;
        break;
    case cCCSetting::ZONE_XPOINT_LEVEL:
        mZoneFrom = setting.mChannel;
        mZoneTo = setting.mSecondChannel;
        break;
    case cCCSetting::ROOM_SOURCE_SELECT: mRoom = setting.mSelectionIndex; break;
    case cCCSetting::ROOM_LEVEL: mRoom = setting.mChannel; break;
    default: break;
    }
    // For PRESET_SELECT the same two range fields hold preset numbers, so they may be read as
    // levels only for the level functions. Otherwise the zeros and false values set above stay.
    if (HasAudioLevels(mFunction)) {
        mAudioRangeMin = setting.mRangeMinimum;
        mAudioRangeMax = setting.mRangeMaximum;
        mMinusInfMin = setting.mMinusInfinityAtMinimum;
        mAudioTaper = setting.mAudioTaper;
        mShowValues = setting.mShowValuesOnDisplay;
    }
    EmitAll();
}

// An index of -1 is what makes active() false. Nothing is handed over here, so leaving the editor
// does not overwrite the rotary's stored setting with an empty one.
void cIPCContinuousControlSettingBackend::disable()
{
    mIndex = mLocation = -1;
    mFunction = 0;
    mAvailable.clear();
    ClearFlagsAndLimits();
    mInput = mZone = mZoneFrom = mZoneTo = mGroup = mSceneLow = mSceneHigh = mRoom = 0;
    mAudioTaper = mMinusInfMin = mShowValues = false;
    mAudioRangeMin = mAudioRangeMax = 0;
    EmitAll();
}

// The reverse of setFromContinuousControlSetting: each function must write the record fields that
// the load reads, so change the two switches together. Fields that the function does not use keep
// the record's defaults. Channels and indices are narrowed to UBYTE.
cIPCtlrContinuousControllerSetting cIPCContinuousControlSettingBackend::Setting() const
{
    cCCSetting setting; // unused, range 0 to 0xFFFF
    setting.mFunction = cCCSetting::eIPCtlrContinuousControllerFunction(mFunction);
    switch (mFunction) {
    case cCCSetting::IP_LEVEL: setting.mChannel = UBYTE(mInput); break;
    case cCCSetting::ZONE_LEVEL: setting.mChannel = UBYTE(mZone); break;
    case cCCSetting::ZONE_SOURCE_SELECT: setting.mSelectionIndex = UBYTE(mZone); break;
    case cCCSetting::PRESET_SELECT:
        // Presets 3 to 22 are written as 300 and 2200, which the load divides back to 3 and 22.
        setting.mRangeMinimum = UWORD(mSceneLow * 100);
        setting.mRangeMaximum = UWORD(mSceneHigh * 100);
        break;
    case cCCSetting::CONTROL_GROUP_LEVEL: setting.mChannel = UBYTE(mGroup); break;
    case cCCSetting::IP_XPOINT_LEVEL:
        setting.mChannel = UBYTE(mInput);
        setting.mSecondChannel = UBYTE(mZone);
        break;
    case cCCSetting::ZONE_XPOINT_LEVEL:
        setting.mChannel = UBYTE(mZoneFrom);
        setting.mSecondChannel = UBYTE(mZoneTo);
        break;
    case cCCSetting::ROOM_SOURCE_SELECT: setting.mSelectionIndex = UBYTE(mRoom); break;
    case cCCSetting::ROOM_LEVEL: setting.mChannel = UBYTE(mRoom); break;
    default:
        // An unknown code travels as itself with an empty record.
        break;
    }
    if (HasAudioLevels(mFunction)) {
        setting.mRangeMinimum = UWORD(mAudioRangeMin);
        setting.mRangeMaximum = UWORD(mAudioRangeMax);
        setting.mMinusInfinityAtMinimum = mMinusInfMin;
        setting.mAudioTaper = mAudioTaper;
        setting.mShowValuesOnDisplay = mShowValues;
    }
    return setting;
}

// Choosing another function starts from defaults, since a channel number of the old function would
// mean something else in the new one. Choosing the current function again returns early and so
// keeps the values already set.
void cIPCContinuousControlSettingBackend::setFunctionIndex(int code)
{
    if (code == mFunction)
        return;
    mFunction = code;
    ClearFlagsAndLimits();
    mInput = mZone = mZoneFrom = mZoneTo = mGroup = mSceneLow = mSceneHigh = mRoom = 0;
    mAudioTaper = true;
    mMinusInfMin = false;
    // A new function begins with the widest range. The scale has 256 steps a dB with 0 dB at
    // 0x8000: 0x8000 - 59 * 256 is 0x4500, and 0x8000 + 10 * 256 is 0x8A00.
    mAudioRangeMin = kAudioRangeLimitMin;
    mAudioRangeMax = kAudioRangeLimitMax;
    mShowValues = false;
    SetFlagsAndLimits(code);
    // The source zone stays at 0, so this makes the crosspoint start between two different zones,
    // the first and the third place of the zone list.
    if (code == cCCSetting::ZONE_XPOINT_LEVEL)
        mZoneTo = 2;
    // The hand-over comes after the signals and after every field is set, because the manager
    // loads the stored setting back into this object.
    EmitAll();
    HandOver();
}

bool cIPCContinuousControlSettingBackend::Store(int& member, int value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

// Builds the setters that change a single field. The equality test stops a property binding from
// echoing a value back for ever and spares the manager a hand-over without a change. The two scene
// setters are written out below because they may move a second field.
#define VN_CC_SETTER(setter, member, type, signal)                                                                     \
    void cIPCContinuousControlSettingBackend::setter(type value)                                                       \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
        HandOver();                                                                                                    \
    }

VN_CC_SETTER(setInputChannel, mInput, int, inputChannelChanged)
VN_CC_SETTER(setZoneChannel, mZone, int, zoneChannelChanged)
VN_CC_SETTER(setZoneFromChannel, mZoneFrom, int, zoneFromChannelChanged)
VN_CC_SETTER(setZoneToChannel, mZoneTo, int, zoneToChannelChanged)
VN_CC_SETTER(setGroupChannel, mGroup, int, groupChannelChanged)
VN_CC_SETTER(setRoomIndex, mRoom, int, roomIndexChanged)
VN_CC_SETTER(setAudioTaper, mAudioTaper, bool, audioTaperChanged)
VN_CC_SETTER(setMinusInfMin, mMinusInfMin, bool, minusInfMinChanged)
VN_CC_SETTER(setAudioRangeMin, mAudioRangeMin, int, audioRangeMinChanged)
VN_CC_SETTER(setAudioRangeMax, mAudioRangeMax, int, audioRangeMaxChanged)
VN_CC_SETTER(setShowValuesOnDisplay, mShowValues, bool, showValuesOnDisplayChanged)

#undef VN_CC_SETTER

bool cIPCContinuousControlSettingBackend::PullSceneHigh()
{
    // A low end raised above the high end takes it along: a new low of 30 with a high of 25 gives
    // 30 to 30.
    if (mSceneHigh < mSceneLow)
        return Store(mSceneHigh, mSceneLow);
    // Both ends count towards the window, hence the - 1. With low 5 the high end may reach 24, so
    // 5 to 40 becomes 5 to 24, which is 20 presets.
    if (mSceneHigh > mSceneLow + kSceneWindow - 1)
        return Store(mSceneHigh, mSceneLow + kSceneWindow - 1);
    return false;
}

bool cIPCContinuousControlSettingBackend::PullSceneLow()
{
    // A high end lowered below the low end pulls it down: a new high of 8 with a low of 12 gives 8
    // to 8.
    if (mSceneHigh < mSceneLow)
        return Store(mSceneLow, mSceneHigh);
    // Here the high end stands and the low end follows: with low 5 and a new high of 40, low
    // becomes 40 - 19 = 21.
    if (mSceneHigh > mSceneLow + kSceneWindow - 1)
        return Store(mSceneLow, mSceneHigh - (kSceneWindow - 1));
    return false;
}

// The end being edited keeps its value and the other one gives way. Both fields are settled before
// the first signal, so no slot sees a reversed or too wide range, and one hand-over covers both
// changes.
void cIPCContinuousControlSettingBackend::setSceneIndexLow(int scene)
{
    if (!Store(mSceneLow, scene))
        return;
    const bool pulled = PullSceneHigh();
    emit sceneIndexLowChanged();
    if (pulled)
        emit sceneIndexHighChanged();
    HandOver();
}

void cIPCContinuousControlSettingBackend::setSceneIndexHigh(int scene)
{
    if (!Store(mSceneHigh, scene))
        return;
    // PullSceneLow and not PullSceneHigh: the latter would push the high end just chosen back into
    // the window of the old low end.
    const bool pulled = PullSceneLow();
    emit sceneIndexHighChanged();
    if (pulled)
        emit sceneIndexLowChanged();
    HandOver();
}

// Builds a popup with one grid that has a place for every input or zone. Each item carries the
// zero-based channel index, the form in which the fields store a channel, and the item equal to
// current is highlighted.
cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::ChannelGrid(const QString& title, int gridType,
                                                                            bool zones, int current)
{
    auto* tabs = NewPopup(gridType, title, this);
    auto* grid = new cGridSelectionBackend(tabs, QString(), 8, 100, 30, QString(), true);
    const int count = zones ? mUnit.numberOfZones() : mUnit.unitNumberOfInputs();
    QList<cGridSelectionBackendItem*> items;
    for (int c = 0; c < count; ++c) {
        // The cast also gives null when there is no backend for this index. Such a channel is
        // still listed, by its plain number: index 4 shows as 5, without a border colour.
        const auto* channel =
            dynamic_cast<const cProcessingChannel*>(zones ? mUnit.zoneChannelBackend(c) : mUnit.inputChannelBackend(c));
        if (channel && channel->isStereoRHS()) {
            // The pair is chosen through its left half; the place keeps the grid's numbering.
            auto* item = new cGridSelectionBackendItem(grid, QString(), c, 0);
            item->SetVisible(false);
            items.append(item);
            continue;
        }
        auto* item = NewItem(grid, channel ? channel->numberedName() : QString::number(c + 1), c, c == current);
        if (channel)
            item->SetBorderColour(channel->colour());
        items.append(item);
    }
    grid->SetItems(items);
    tabs->SetGrids({grid});
    return tabs;
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createInputChannelGridSelection()
{
    return ChannelGrid(QStringLiteral("Select input channel"), 0, false, mInput);
}

// Types 5 and 6 list the same zones as the default type 1. They differ in which field is
// highlighted and, in gridItemChosen, in which field receives the choice.
cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createZoneChannelGridSelection(int GridType)
{
    const int current = GridType == 5 ? mZoneFrom : GridType == 6 ? mZoneTo : mZone;
    return ChannelGrid(QStringLiteral("Select zone channel"), GridType, true, current);
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createZoneFromChannelGridSelection()
{
    return createZoneChannelGridSelection(5);
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createZoneToChannelGridSelection()
{
    return createZoneChannelGridSelection(6);
}

// Lists all kMaxGroups groups, whether or not the unit has a backend for them, so that an item's
// place matches its group number.
cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createGroupChannelGridSelection()
{
    auto* tabs = NewPopup(2, QStringLiteral("Select Control Group"), this);
    auto* grid = new cGridSelectionBackend(tabs, QString(), 8, 100, 30, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (int g = 0; g < kMaxGroups; ++g) {
        const cGroupBackend* group = mUnit.GroupBackend(g);
        // Numbers are shown from 1 and stored from 0, so group 4 appears as "5: " and its name,
        // which stays empty without a backend. The name is substituted last, so a "%1" typed into
        // it is not taken for a placeholder.
        auto* item =
            NewItem(grid, QStringLiteral("%1: %2").arg(g + 1).arg(group ? group->name() : QString()), g, g == mGroup);
        if (group)
            item->SetBorderColour(group->colour());
        items.append(item);
    }
    grid->SetItems(items);
    tabs->SetGrids({grid});
    return tabs;
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createSceneLowGridSelection()
{
    // The unit builds the preset popups. Type 3 for the low end and 4 for the high end are what
    // gridItemChosen uses to tell the two apart.
    return mUnit.createSceneGridSelection(QStringLiteral("Select Preset"), this, 3, mSceneLow, false, false, true,
                                          false);
}

cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createSceneHighGridSelection()
{
    return mUnit.createSceneGridSelection(QStringLiteral("Select Preset"), this, 4, mSceneHigh, false, false, true,
                                          false);
}

// Rooms are listed without asking the unit: there are always kRooms of them, named by number
// alone, with index 0 shown as "Room 1".
cGridSelectionTabsBackend* cIPCContinuousControlSettingBackend::createRoomGridSelection()
{
    auto* tabs = NewPopup(7, QStringLiteral("Select Room"), this);
    auto* grid = new cGridSelectionBackend(tabs, QString(), 4, 100, 30, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (int r = 0; r < kRooms; ++r)
        items.append(NewItem(grid, QStringLiteral("Room %1").arg(r + 1), r, r == mRoom));
    grid->SetItems(items);
    tabs->SetGrids({grid});
    return tabs;
}

// Leads a popup's choice to its field; the numbers must match the types given in the create
// methods. Going through the setters brings the signal, the preset window rule and the hand-over
// with it, and choosing the current item again does nothing. An unknown type is ignored.
void cIPCContinuousControlSettingBackend::gridItemChosen(int gridType, int param1, int)
{
    switch (gridType) {
    case 0: setInputChannel(param1); break;
    case 1: setZoneChannel(param1); break;
    case 2: setGroupChannel(param1); break;
    case 3: setSceneIndexLow(param1); break;
    case 4: setSceneIndexHigh(param1); break;
    case 5: setZoneFromChannel(param1); break;
    case 6: setZoneToChannel(param1); break;
    case 7: setRoomIndex(param1); break;
    default: break;
    }
}

// Uses the soft control editor's naming, so that a channel reads the same in both editors.
QString cIPCContinuousControlSettingBackend::channelLabel(int gridType, int channel) const
{
    return cIPCSoftControlSettingBackend::ChannelLabel(mUnit, gridType, channel, false);
}

QString cIPCContinuousControlSettingBackend::sceneLabel(int scene) const
{
    return mUnit.SceneLabel(scene);
}
