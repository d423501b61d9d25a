// The soft-control setting backend's model: the functions offered, the fields each uses, loading,
// changing the function, the field table of the setters and the paging zones. The drivers are
// here too; the popups and the panel's row texts are in IPCSoftControlSettingPopups.cpp.
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"

#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/IPController/IPCUnitManager.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <variant>

namespace {

namespace N = nSystemManagerControllers;
using cSCS = cSoftControlSetting;

// Both GPIO types are treated alike wherever this is asked: in the choice of mute fields in
// SetUsage and in the "Static State" label.
bool IsGPIO(N::eControllerType type)
{
    return type == N::IP_GPIO_TYPE || type == N::INTERNAL_GPIO_TYPE;
}

bool In(int code, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool IsLevelCode(int code)
{
    return (code >= 11 && code <= 20) || (code >= 24 && code <= 28) || (code >= 33 && code <= 35);
}

/// The level codes that keep their parameters when chosen after another level code.
bool IsKeepingLevelCode(int code)
{
    return (code >= 11 && code <= 20) || In(code, {24, 25, 33, 34});
}

// The order of the result is the order in which the functions are offered: head, then the step
// codes 11 to 20 if levels is set, then tail. With head {0, 1}, levels true and tail {3} the list
// is 0, 1, 11 to 20, 3.
QList<int> Codes(std::initializer_list<int> head, bool levels, std::initializer_list<int> tail)
{
    QList<int> list(head);
    if (levels)
        for (int code = 11; code <= 20; ++code)
            list.append(code);
    for (int code : tail)
        list.append(code);
    return list;
}

} // namespace

/// One value the panel edits: where it lives, what a change signals, how it is handed over and
/// what it pulls along.
struct cIPCSoftControlSettingBackend::sField
{
    using tSignal = void (cIPCSoftControlSettingBackend::*)();
    // The alternative held must be the exact type of the member, for SetField looks it up by the
    // type of the value written and ignores a write of another type.
    std::variant<int sValues::*, bool sValues::*, QString sValues::*, QList<int> sValues::*> mValue;
    tSignal mChanged;
    /// Also emitted on a change (the source label follows the zone, the room and the source).
    tSignal mAlso;
    // Says whether the manager gets the setting before the signal, after it, even for an equal
    // value, just when a flag is set, or not at all. SetField carries it out.
    eHandOver mHandOver;
    // Names the partner value that has to follow this one. Couple adjusts the scene and room
    // pairs, while Set and SetField themselves look at the room limits and the meter.
    eCoupling mCoupling;
};

// ---- Drivers ----

cSettingBackendValueDriver::cSettingBackendValueDriver(cIPCSoftControlSettingBackend& backend, int minimum, int maximum,
                                                       tRead read, tWrite write)
    : cAdaptingCCDriver(&backend, minimum, maximum, false)
    , mBackend(backend)
    , mRead(read)
    , mWrite(write)
{
    // No hub driver stands behind the value: it is always known.
    SetAlwaysAnswered();
}

// The value is fetched through the backend's getter on each call, so the driver follows whatever
// setting is loaded in the backend at that moment.
int cSettingBackendValueDriver::ReadValue() const
{
    return (mBackend.*mRead)();
}

void cSettingBackendValueDriver::WriteValue(int value)
{
    // The backend's setter stores, signals and hands over only on a change; no clamping here.
    (mBackend.*mWrite)(value);
}

// The drivers are made in the backend's initialiser list. The backend's QObject base is already
// built there, so it can serve as parent and as sender, but its constructor body has not run yet.
cSettingBackendLevelSensingOnDriver::cSettingBackendLevelSensingOnDriver(cIPCSoftControlSettingBackend& backend)
    : cSettingBackendValueDriver(backend, cIPCSoftControlSettingBackend::kLevelSensingLimitMin,
                                 cIPCSoftControlSettingBackend::kLevelSensingLimitMax,
                                 &cIPCSoftControlSettingBackend::levelSensingOn,
                                 &cIPCSoftControlSettingBackend::setLevelSensingOn)
{
    // Needed for changes that do not come through this driver: loading another setting or choosing
    // another function also emits this signal through EmitAll, and the driver then reports the new
    // value.
    connect(&backend, &cIPCSoftControlSettingBackend::levelSensingOnChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

cSettingBackendLevelSensingOffDriver::cSettingBackendLevelSensingOffDriver(cIPCSoftControlSettingBackend& backend)
    : cSettingBackendValueDriver(backend, cIPCSoftControlSettingBackend::kLevelSensingLimitMin,
                                 cIPCSoftControlSettingBackend::kLevelSensingLimitMax,
                                 &cIPCSoftControlSettingBackend::levelSensingOff,
                                 &cIPCSoftControlSettingBackend::setLevelSensingOff)
{
    connect(&backend, &cIPCSoftControlSettingBackend::levelSensingOffChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

// The limits 0 and 250 are those of this driver. The backend stores the hold as an int, and
// SetLevelSensingHoldValue bounds it just by the range of that type.
cSettingBackendLevelSensingHoldDriver::cSettingBackendLevelSensingHoldDriver(cIPCSoftControlSettingBackend& backend)
    : cSettingBackendValueDriver(backend, 0, 250, &cIPCSoftControlSettingBackend::levelSensingHold,
                                 &cIPCSoftControlSettingBackend::setLevelSensingHold)
{
    connect(&backend, &cIPCSoftControlSettingBackend::levelSensingHoldChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

// Minimum and maximum drivers share the same two limits, and their rows in the field table have no
// coupling, so moving one end of the range leaves the other where it is.
cSettingBackendLevelRangeMinDriver::cSettingBackendLevelRangeMinDriver(cIPCSoftControlSettingBackend& backend)
    : cSettingBackendValueDriver(
          backend, cIPCSoftControlSettingBackend::kLevelRangeMinimum, cIPCSoftControlSettingBackend::kLevelRangeMaximum,
          &cIPCSoftControlSettingBackend::levelRangeMin, &cIPCSoftControlSettingBackend::setLevelRangeMin)
{
    connect(&backend, &cIPCSoftControlSettingBackend::levelRangeMinChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

cSettingBackendLevelRangeMaxDriver::cSettingBackendLevelRangeMaxDriver(cIPCSoftControlSettingBackend& backend)
    : cSettingBackendValueDriver(
          backend, cIPCSoftControlSettingBackend::kLevelRangeMinimum, cIPCSoftControlSettingBackend::kLevelRangeMaximum,
          &cIPCSoftControlSettingBackend::levelRangeMax, &cIPCSoftControlSettingBackend::setLevelRangeMax)
{
    connect(&backend, &cIPCSoftControlSettingBackend::levelRangeMaxChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

// ---- Backend ----

cIPCSoftControlSettingBackend::cIPCSoftControlSettingBackend(cConnectedUnit& unit, cIPCUnitManager& manager,
                                                             QObject* parent)
    : cQObjectCppOwned(parent)
    , mUnit(unit)
    , mManager(manager)
    , mOnDriver(new cSettingBackendLevelSensingOnDriver(*this))
    , mOffDriver(new cSettingBackendLevelSensingOffDriver(*this))
    , mHoldDriver(new cSettingBackendLevelSensingHoldDriver(*this))
    , mRangeMinDriver(new cSettingBackendLevelRangeMinDriver(*this))
    , mRangeMaxDriver(new cSettingBackendLevelRangeMaxDriver(*this))
{
    // Gives the zone list one cleared flag per mix of the unit before any setting is loaded.
    ResetPagingZones();
}

// The drivers are Qt children: they go with the backend.
cIPCSoftControlSettingBackend::~cIPCSoftControlSettingBackend() = default;

// Picks the list by controller type first and by press, release or LED second; a kind that is
// neither press nor release gets the LED list. The result depends on the arguments alone: what the
// connected unit lacks, such as playback, is taken out by setFromSoftControlSetting.
QList<int> cIPCSoftControlSettingBackend::OfferedFunctions(eControllerType type, eSoftControlType kind)
{
    switch (type) {
    case N::RQ_C_TYPE:
    case N::RQ_D_TYPE:
    case N::RQ_A_TYPE:
    case N::RQ_B_TYPE:
        // Press and release differ by code 21, paging, which is offered on the press alone. The
        // LED list has no level steps but adds 8, level sensing, and 22, static LED, which show a
        // state rather than act.
        if (kind == kPress)
            return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 5, 6, 21, 23, 36, 33, 34, 37, 31});
        if (kind == kRelease)
            return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 5, 6, 23, 36, 33, 34, 37, 31});
        return Codes({0, 1, 2, 7, 9, 10, 3, 5, 6, 8, 22, 36, 37, 31}, false, {});
    case N::IP_GPIO_TYPE:
    case N::INTERNAL_GPIO_TYPE:
        // GPIO surfaces get the lists of the remote controllers without layer change (5), zone
        // source (36) and room source (37).
        if (kind == kPress)
            return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 6, 21, 23, 33, 34, 31});
        if (kind == kRelease)
            return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 6, 23, 33, 34, 31});
        return Codes({0, 1, 2, 7, 9, 10, 3, 6, 8, 22, 31}, false, {});
    case N::LEVEL_SENSING_TYPE:
        // A level-sensing input has no LED, hence the empty list. Its press and release share one
        // list, the same codes as a GPIO release.
        if (kind == kLED)
            return {};
        return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 6, 23, 33, 34, 31});
    case N::FRONT_PANEL_TYPE:
        // The front panel is the one surface offered the absolute levels 24 to 28 and 35 and the
        // selectors 29, 30 and 32, and these on the press alone. It gets no step codes, so levels
        // is false and the order is written out in full.
        if (kind == kPress)
            return Codes({0, 1, 2, 7, 9, 10, 24, 25, 26, 27, 28, 3, 30, 4, 6, 21, 23, 29, 36, 35, 32, 37, 31}, false,
                         {});
        if (kind == kRelease)
            return Codes({0, 1, 2, 7, 9, 10, 3, 4, 6, 23, 36, 37, 31}, false, {});
        return Codes({0, 1, 2, 7, 9, 10, 3, 6, 8, 22, 36, 37, 31}, false, {});
    default: return {};
    }
}

QString cIPCSoftControlSettingBackend::functionLabelForFunctionType(int type) const
{
    // Indexed directly by function code, so the order of the strings must follow the codes: 21
    // gives "Paging", 31 "Room Combine". A function added in the middle would shift each label
    // after it.
    static const char* const kLabels[cSCS::kNumberOfFunctions] = {
        "Unused",
        "I/P Mute",
        "Zone Mute",
        "Preset Recall",
        "External Control",
        "Layer Change",
        "Audio Playback",
        "Control Group Mute",
        "Level Sensing",
        "I/P XPoint Mute",
        "Zone XPoint Mute",
        "I/P Level Up",
        "I/P Level Down",
        "Zone Level Up",
        "Zone Level Down",
        "Control Group Level Up",
        "Control Group Level Down",
        "I/P XPoint Up",
        "I/P XPoint Down",
        "Zone XPoint Up",
        "Zone XPoint Down",
        "Paging",
        "Static LED",
        "IP Control",
        "I/P Level",
        "Zone Level",
        "Control Group Level",
        "I/P XPoint Level",
        "Zone XPoint Level",
        "Zone Source Selector",
        "Preset Select",
        "Room Combine",
        "Room Source Selector",
        "Room Level Up",
        "Room Level Down",
        "Room Level",
        "Zone Source",
        "Room Source",
    };
    // Must come before the lookup, since a code outside the known ones would index past the table.
    if (!cSCS::IsKnownFunction(type))
        return QStringLiteral("Unknown function type");
    // A GPIO output is on or off: its "LED" is a static state.
    if (type == cSCS::STATIC_LED && IsGPIO(eControllerType(mManager.managerType())))
        return QStringLiteral("Static State");
    return QString::fromLatin1(kLabels[type]);
}

// For flags outside the field table: a change is announced with coreChanged, an equal value stays
// silent, and nothing is handed to the manager.
void cIPCSoftControlSettingBackend::SetFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit coreChanged();
}

// Derives from function, kind and type which fields the panel shows and how far the channel
// numbers go. For level sensing it also reads mV.mMeter, so it has to run after the values are
// loaded or reset. It emits nothing itself; its callers follow it with EmitAll.
void cIPCSoftControlSettingBackend::SetUsage()
{
    // Both are rebuilt from their defaults, otherwise the fields of the function left would stay
    // switched on beside those of the new one.
    mUses = sUses();
    mLimits = sLimits();
    const int code = mFunction;
    const int inputs = mUnit.unitNumberOfInputs();
    const int zones = mUnit.numberOfZones();
    const bool gpio = IsGPIO(mType);
    // For example, a mute on a GPIO press shows the mute type without the invert flag, on a remote
    // controller's press both, and on an LED of either the invert flag alone.
    const auto mute = [&] {
        // Invert mute: press and LED (on GPIO surfaces the LED only); mute type: press and release.
        mUses.mInvertMute = gpio ? mKind == kLED : mKind != kRelease;
        mUses.mMuteType = mKind != kLED;
    };
    // Each level code has a minimum and the minus-infinity option. The maximum is left out for the
    // step-down codes 12, 14, 16, 18, 20 and 34: code 11, "I/P Level Up", shows both ends of the
    // range, code 12 just the lower one.
    if (IsLevelCode(code)) {
        mUses.mRangeMin = true;
        mUses.mMinusInf = true;
        mUses.mRangeMax = In(code, {11, 13, 15, 17, 19, 24, 25, 26, 27, 28, 33, 35});
    }
    switch (code) {
    case cSCS::IP_MUTE:
        mUses.mInput = true;
        mute();
        mLimits.mInput = inputs;
        break;
    case cSCS::ZONE_MUTE:
        mUses.mZone = true;
        mute();
        mLimits.mZone = zones;
        break;
    case cSCS::CONTROL_GROUP_MUTE:
        mUses.mGroup = true;
        mute();
        mLimits.mGroup = kGroups;
        break;
    case cSCS::IP_XPOINT_MUTE:
        mUses.mInput = mUses.mZone = true;
        mute();
        mLimits.mInput = inputs;
        mLimits.mZone = zones;
        break;
    case cSCS::ZONE_XPOINT_MUTE:
        mUses.mZoneFrom = mUses.mZoneTo = true;
        mute();
        mLimits.mZone = zones;
        break;
    case cSCS::PRESET_RECALL:
        mUses.mScene = true;
        mLimits.mScene = kScenes;
        break;
    case cSCS::EXTERNAL_CONTROL: mUses.mMIDI = true; break;
    case cSCS::LAYER_CHANGE:
        mUses.mLayer = true;
        mLimits.mLayer = mManager.totalLayers();
        break;
    case cSCS::AUDIO_PLAYBACK: mUses.mAudioPlayer = true; break;
    case cSCS::LEVEL_SENSING:
        mUses.mLevelSensing = true;
        (mV.mMeter <= kLastInputMeter ? mUses.mInput : mUses.mZone) = true;
        // Both limits are set although one channel is shown at a time. When the meter moves
        // between input and zone, SetField just swaps the two usage flags and relies on the limits
        // being there already.
        mLimits.mInput = inputs;
        mLimits.mZone = zones;
        break;
    case 11:
    case 12:
    case 24: mUses.mInput = true; break;
    case 13:
    case 14:
    case 25: mUses.mZone = true; break;
    case 15:
    case 16:
    case 26: mUses.mGroup = true; break;
    case 17:
    case 18:
    case 27: mUses.mInput = mUses.mZone = true; break;
    case 19:
    case 20:
    case 28: mUses.mZoneFrom = mUses.mZoneTo = true; break;
    case 33:
    case 34:
    case 35: mUses.mRoomIndex = true; break;
    case cSCS::PAGING:
        mUses.mInput = mUses.mPaging = true;
        mLimits.mInput = inputs;
        break;
    case cSCS::STATIC_LED: mUses.mLEDColour = true; break;
    case cSCS::IP_CONTROL: mUses.mIPSetup = true; break;
    // The two source selectors are not level codes, so the block above does not give them their
    // range fields; they are switched on here.
    case cSCS::ZONE_SOURCE_SELECTOR:
        mUses.mZone = mUses.mRangeMin = mUses.mRangeMax = mUses.mMinusInf = true;
        mLimits.mZone = zones;
        break;
    case cSCS::ROOM_SOURCE_SELECTOR:
        mUses.mRoomIndex = mUses.mRangeMin = mUses.mRangeMax = mUses.mMinusInf = true;
        break;
    case cSCS::PRESET_SELECT: mUses.mSceneRange = true; break;
    case cSCS::ROOM_COMBINE: mUses.mRoomDivider = true; break;
    case cSCS::ZONE_SOURCE:
        mUses.mZone = mUses.mSourceNumber = true;
        mLimits.mZone = zones;
        break;
    case cSCS::ROOM_SOURCE: mUses.mRoomIndex = mUses.mSourceNumber = true; break;
    default: break;
    }
}

// Copies the part of the record that mFunction selects into mV, without signals or hand-over.
// mFunction must already be set and mV must hold its defaults, because fields the function does
// not use are left untouched.
void cIPCSoftControlSettingBackend::LoadValues(const cSoftControlSetting& setting)
{
    const cSCS::sData& d = setting.mData;
    const int code = mFunction;
    // All mutes share one record layout, and the function decides what its two channels mean. A
    // crosspoint takes both: input and zone for the input crosspoint, from-zone and to-zone for
    // the zone crosspoint in the default branch.
    if (cSCS::IsMuteFunction(code)) {
        const int first = d.mMute.mChannel;
        const int second = d.mMute.mSecondChannel;
        switch (code) {
        case cSCS::IP_MUTE: mV.mInput = first; break;
        case cSCS::ZONE_MUTE: mV.mZone = first; break;
        case cSCS::CONTROL_GROUP_MUTE: mV.mGroup = first; break;
        case cSCS::IP_XPOINT_MUTE:
            mV.mInput = first;
            mV.mZone = second;
            break;
        default:
            mV.mZoneFrom = first;
            mV.mZoneTo = second;
            break;
        }
        mV.mMuteType = d.mMute.mMuteType;
        mV.mInvertMute = d.mMute.mInvert;
        return;
    }
    // The channels of a level record are sorted the same way. After the five tests just the room
    // codes 33 to 35 are left, so the last branch stores the channel as a room.
    if (IsLevelCode(code)) {
        const int first = d.mLevel.mChannel;
        const int second = d.mLevel.mSecondChannel;
        if (In(code, {11, 12, 24}))
            mV.mInput = first;
        else if (In(code, {13, 14, 25}))
            mV.mZone = first;
        else if (In(code, {15, 16, 26}))
            mV.mGroup = first;
        else if (In(code, {17, 18, 27})) {
            mV.mInput = first;
            mV.mZone = second;
        } else if (In(code, {19, 20, 28})) {
            mV.mZoneFrom = first;
            mV.mZoneTo = second;
        } else
            mV.mRoom = first;
        mV.mRangeMin = d.mLevel.mRangeMinimum;
        mV.mRangeMax = d.mLevel.mRangeMaximum;
        mV.mMinusInf = d.mLevel.mMinusInfinityAtMinimum;
        return;
    }
    switch (code) {
    case cSCS::PRESET_RECALL: mV.mScene = d.mSceneRecall; break;
    case cSCS::EXTERNAL_CONTROL:
        mV.mMIDI.clear();
        // The length comes from the record, so it is held to kStringSize to keep the loop inside
        // mData.
        for (int i = 0; i < std::min<int>(d.mMIDIString.mLength, cSCS::kStringSize); ++i)
            mV.mMIDI.append(d.mMIDIString.mData[i]);
        break;
    case cSCS::LAYER_CHANGE: mV.mLayer = d.mLayer; break;
    case cSCS::AUDIO_PLAYBACK:
        mV.mTrack = d.mAudioPlayback.mTrack;
        mV.mTrackMode = d.mAudioPlayback.mChannel;
        break;
    case cSCS::LEVEL_SENSING:
        // The meter must be stored first, since the next statement uses it to decide whether the
        // channel is an input or a zone.
        mV.mMeter = d.mLevelSensing.mMeterType;
        (mV.mMeter <= kLastInputMeter ? mV.mInput : mV.mZone) = d.mLevelSensing.mChannel;
        // The record holds both thresholds shifted by kLevelSensingRecordOffset. Adding it gives
        // the value the panel works with, and the cast brings the int sum back to the width of a
        // UWORD.
        mV.mOn = UWORD(d.mLevelSensing.mOnLevel + kLevelSensingRecordOffset);
        mV.mOff = UWORD(d.mLevelSensing.mOffLevel + kLevelSensingRecordOffset);
        mV.mHold = d.mLevelSensing.mHold;
        break;
    case cSCS::PAGING:
        mV.mInput = d.mPaging.mInputChannel;
        SetPagingZones(d.mPaging.mZones);
        break;
    case cSCS::STATIC_LED: mV.mRGB = d.mStaticLED; break;
    case cSCS::IP_CONTROL: {
        const cSCS::sCustomIPMessage& ip = d.mCustomIP;
        mV.mSendType = ip.mSendType;
        // The address field may be filled without a terminating zero. strnlen stops at
        // kAddressSize - 1, so the conversion stays within the array.
        mV.mAddress = QString::fromLocal8Bit(ip.mAddress, int(strnlen(ip.mAddress, cSCS::kAddressSize - 1)));
        mV.mPort = ip.mPort;
        // The message bytes of IP control share mMIDI with external control; one list serves both
        // functions since a setting has one function at a time.
        mV.mMIDI.clear();
        for (int i = 0; i < std::min<int>(ip.mLength, cSCS::kStringSize); ++i)
            mV.mMIDI.append(ip.mData[i]);
        break;
    }
    case cSCS::ZONE_SOURCE_SELECTOR:
    case cSCS::ROOM_SOURCE_SELECTOR:
        (code == cSCS::ZONE_SOURCE_SELECTOR ? mV.mZone : mV.mRoom) = d.mZoneControlSource.mChannel;
        mV.mRangeMin = d.mZoneControlSource.mRangeMinimum;
        mV.mRangeMax = d.mZoneControlSource.mRangeMaximum;
        mV.mMinusInf = d.mZoneControlSource.mMinusInfinityAtMinimum;
        break;
    case cSCS::PRESET_SELECT:
        mV.mSceneLow = d.mSceneSelect.mFirstScene;
        mV.mSceneHigh = d.mSceneSelect.mLastScene;
        break;
    case cSCS::ROOM_COMBINE:
        mV.mRoomLow = d.mRoomDivider.mFirstRoom;
        mV.mRoomHigh = d.mRoomDivider.mSecondRoom;
        mV.mLatching = d.mRoomDivider.mLatching;
        mV.mDivided = d.mRoomDivider.mDividedScene;
        mV.mCombined = d.mRoomDivider.mCombinedScene;
        mV.mInvertDivider = d.mRoomDivider.mInvert;
        break;
    case cSCS::ZONE_SOURCE:
    case cSCS::ROOM_SOURCE:
        (code == cSCS::ZONE_SOURCE ? mV.mZone : mV.mRoom) = d.mZoneControlSourceSelection.mChannel;
        mV.mSource = d.mZoneControlSourceSelection.mSourceNumber;
        break;
    default: break;
    }
}

// Loads a setting into the panel. The order matters: type and kind before the offered list,
// function before the values, values before SetUsage, and the signals last, so that a listener
// reading back finds a complete state. Nothing is handed to the manager from here, as the setting
// is being shown, not edited.
void cIPCSoftControlSettingBackend::setFromSoftControlSetting(eControllerType type, int switchIndex, int switchLocation,
                                                              eSoftControlType kind, const cSoftControlSetting& setting,
                                                              bool pressSetsLED)
{
    mType = type;
    mKind = kind;
    // A level-sensing input has no LED functions, so for that pair the list offered before stays
    // in place instead of being replaced by an empty one.
    if (!(type == N::LEVEL_SENSING_TYPE && kind == kLED)) {
        mOffered = OfferedFunctions(type, kind);
        if (!mUnit.UnitHasPlayback())
            mOffered.removeAll(int(cSCS::AUDIO_PLAYBACK));
    }
    mSwitchIndex = switchIndex;
    mSwitchLocation = switchLocation;
    mFunction = setting.mFunction;
    mV = sValues();
    // The flag comes from the caller, not from the setting record, and is dropped for release and
    // LED. It has to be set after mV is renewed; LoadValues does not touch it.
    mV.mPressSetsLED = kind == kPress && pressSetsLED;
    ResetPagingZones();
    // An unused or unknown function has no values to read, so the defaults just set remain.
    if (cSCS::IsKnownFunction(mFunction) && mFunction != cSCS::UNUSED)
        LoadValues(setting);
    SetUsage();
    EmitAll();
}

// Leaves the panel with no control selected: indices of -1, an empty function list and default
// values. Type and kind stay as they were, and the manager is not called, so no setting is changed
// by it.
void cIPCSoftControlSettingBackend::disable()
{
    mOffered.clear();
    mSwitchIndex = -1;
    mSwitchLocation = -1;
    mFunction = cSCS::UNUSED;
    mV = sValues();
    ResetPagingZones();
    SetUsage();
    EmitAll();
}

// Announces each value whether it changed or not, after a step that may have replaced all of them.
// The loop emits just the main signal of each row, so the source label, which three rows name as
// their second signal, goes out once at the end, when all values are announced.
void cIPCSoftControlSettingBackend::EmitAll()
{
    emit coreChanged();
    emit functionIndexChanged();
    for (const sField& row : kFieldTable)
        emit(this->*row.mChanged)();
    emit pagingZonesLabelChanged();
    emit sourceNumberLabelChanged();
}

// The manager gets the backend itself rather than a copy of the values, so mV must be complete,
// partner values included, before this is called.
void cIPCSoftControlSettingBackend::HandOver()
{
    mManager.ApplySoftControlSettingBeingConfigured(this);
}

// Resets just the fields that the current mFunction uses, so the caller must have stored the new
// function first. Fields of other functions keep what they held, and no signals are sent.
void cIPCSoftControlSettingBackend::ResetValuesOfFunction()
{
    const int code = mFunction;
    if (cSCS::IsMuteFunction(code)) {
        if (code == cSCS::IP_MUTE || code == cSCS::IP_XPOINT_MUTE)
            mV.mInput = 0;
        if (code == cSCS::ZONE_MUTE || code == cSCS::IP_XPOINT_MUTE)
            mV.mZone = 0;
        if (code == cSCS::CONTROL_GROUP_MUTE)
            mV.mGroup = 0;
        if (code == cSCS::ZONE_XPOINT_MUTE)
            mV.mZoneFrom = mV.mZoneTo = 0;
        mV.mInvertMute = false;
        mV.mMuteType = 0;
        return;
    }
    if (IsLevelCode(code)) {
        if (In(code, {11, 12, 24, 17, 18, 27}))
            mV.mInput = 0;
        if (In(code, {13, 14, 25, 17, 18, 27}))
            mV.mZone = 0;
        if (In(code, {15, 16, 26}))
            mV.mGroup = 0;
        if (In(code, {19, 20, 28})) {
            mV.mZoneFrom = 0;
            mV.mZoneTo = 2;
        }
        if (In(code, {33, 34, 35}))
            mV.mRoom = 0;
        // A new level function starts with the full range and with minus infinity at its lower
        // end.
        mV.mRangeMin = kLevelRangeMinimum;
        mV.mRangeMax = kLevelRangeMaximum;
        mV.mMinusInf = true;
        return;
    }
    switch (code) {
    case cSCS::PRESET_RECALL: mV.mScene = 0; break;
    case cSCS::EXTERNAL_CONTROL: mV.mMIDI.clear(); break;
    case cSCS::LAYER_CHANGE: mV.mLayer = 0; break;
    case cSCS::AUDIO_PLAYBACK: {
        const QList<QPair<int, QString>> tracks = mUnit.PlaybackTracks();
        // The first track's number is taken, not its position in the list. Without tracks 0 is
        // stored, since first() must not be called on an empty list.
        mV.mTrack = tracks.isEmpty() ? 0 : tracks.first().first;
        // On the 64-input unit split mono makes a new playback key mono left.
        mV.mTrackMode = mUnit.ConnectedUnitType() == nVDXUnitType::VDX_L_ORVEL && mUnit.PlaybackSplitMono()
                            ? cSCS::kPlaybackMonoLeft
                            : cSCS::kPlaybackStereo;
        break;
    }
    case cSCS::LEVEL_SENSING:
        mV.mMeter = 1;
        // The thresholds start at opposite ends, on at the top and off at the bottom, which is the
        // widest gap between them.
        mV.mOn = kLevelSensingLimitMax;
        mV.mOff = kLevelSensingLimitMin;
        mV.mHold = 0;
        mV.mInput = 0;
        break;
    case cSCS::PAGING:
        ResetPagingZones();
        mV.mInput = 0;
        break;
    case cSCS::STATIC_LED: mV.mRGB = RGB_LED_RED; break;
    case cSCS::IP_CONTROL:
        mV.mAddress.clear();
        mV.mPort = 0;
        mV.mSendType = 0;
        mV.mMIDI.clear();
        break;
    case cSCS::ZONE_SOURCE_SELECTOR:
    case cSCS::ROOM_SOURCE_SELECTOR:
        (code == cSCS::ZONE_SOURCE_SELECTOR ? mV.mZone : mV.mRoom) = 0;
        mV.mRangeMin = kLevelRangeMinimum;
        mV.mRangeMax = kLevelRangeMaximum;
        mV.mMinusInf = true;
        break;
    case cSCS::PRESET_SELECT: mV.mSceneLow = mV.mSceneHigh = 0; break;
    case cSCS::ROOM_COMBINE:
        // The rooms start as the widest pair, which already meets the rule that the low room lies
        // below the high one. kNoScene leaves both the divided and the combined state without a
        // scene.
        mV.mRoomLow = 0;
        mV.mRoomHigh = kRooms - 1;
        mV.mDivided = mV.mCombined = kNoScene;
        mV.mLatching = true;
        mV.mInvertDivider = false;
        break;
    case cSCS::ZONE_SOURCE:
    case cSCS::ROOM_SOURCE:
        (code == cSCS::ZONE_SOURCE ? mV.mZone : mV.mRoom) = 0;
        mV.mSource = 0;
        break;
    default: break;
    }
}

// Choosing the current function again does nothing. Otherwise values, usage, signals and hand-over
// follow in that order, so the manager is called once, with the finished setting.
void cIPCSoftControlSettingBackend::setFunctionIndex(int code)
{
    if (code == mFunction)
        return;
    // Between the level functions the channels and the range carry over; the absolute
    // group, crosspoint and room levels count only as the function left.
    const bool keep = IsLevelCode(mFunction) && IsKeepingLevelCode(code);
    // keep had to be worked out before this line, while mFunction still held the function left.
    // Going from 11 to 13 keeps the range, and from 26 to 11 as well, but from 11 to 26 everything
    // the group level uses is reset.
    mFunction = code;
    if (!keep)
        ResetValuesOfFunction();
    SetUsage();
    EmitAll();
    HandOver();
}

// ---- The field table ----

const cIPCSoftControlSettingBackend::sField cIPCSoftControlSettingBackend::kFieldTable[kFields] = {
    {&sValues::mInput, &tSelf::inputChannelChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mZone, &tSelf::zoneChannelChanged, &tSelf::sourceNumberLabelChanged, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mZoneFrom, &tSelf::zoneFromChannelChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mZoneTo, &tSelf::zoneToChannelChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mGroup, &tSelf::groupChannelChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mMIDI, &tSelf::midiChanged, nullptr, kAlwaysHandOver, kNoCoupling},
    {&sValues::mLayer, &tSelf::layerIndexChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mScene, &tSelf::sceneIndexChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mInvertMute, &tSelf::invertMuteChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mTrack, &tSelf::audioTrackIndexChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mTrackMode, &tSelf::audioTrackModeChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mOn, &tSelf::levelSensingOnChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mOff, &tSelf::levelSensingOffChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mHold, &tSelf::levelSensingHoldChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mMeter, &tSelf::levelSensingMeterChanged, nullptr, kHandOverAfterSignal, kMeterPicksChannel},
    {&sValues::mPressSetsLED, &tSelf::pressSetsLEDChanged, nullptr, kHandOverWhenTrue, kNoCoupling},
    {&sValues::mMuteType, &tSelf::muteTypeChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mMinusInf, &tSelf::minusInfMinChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mRangeMin, &tSelf::levelRangeMinChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mRangeMax, &tSelf::levelRangeMaxChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mSceneLow, &tSelf::sceneIndexLowChanged, nullptr, kHandOverAfterSignal, kSceneWindowFromLow},
    {&sValues::mSceneHigh, &tSelf::sceneIndexHighChanged, nullptr, kHandOverAfterSignal, kSceneWindowFromHigh},
    {&sValues::mRGB, &tSelf::rgbColourChanged, nullptr, kHandOverBeforeSignal, kNoCoupling},
    {&sValues::mAddress, &tSelf::customIPAddressChanged, nullptr, kNoHandOver, kNoCoupling},
    {&sValues::mPort, &tSelf::customIPPortNumberChanged, nullptr, kNoHandOver, kNoCoupling},
    {&sValues::mSendType, &tSelf::customIPSendTypeChanged, nullptr, kNoHandOver, kNoCoupling},
    {&sValues::mRoom, &tSelf::roomIndexChanged, &tSelf::sourceNumberLabelChanged, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mRoomLow, &tSelf::roomIndexLowChanged, nullptr, kHandOverAfterSignal, kRoomLowBelowHigh},
    {&sValues::mRoomHigh, &tSelf::roomIndexHighChanged, nullptr, kHandOverAfterSignal, kRoomHighAboveLow},
    {&sValues::mDivided, &tSelf::dividedSceneIndexChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mCombined, &tSelf::combinedSceneIndexChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mLatching, &tSelf::latchingChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mInvertDivider, &tSelf::invertDividerChanged, nullptr, kHandOverAfterSignal, kNoCoupling},
    {&sValues::mSource, &tSelf::sourceNumberChanged, &tSelf::sourceNumberLabelChanged, kHandOverAfterSignal,
     kNoCoupling},
};

void cIPCSoftControlSettingBackend::Set(eField field, int value)
{
    // The enum value is the row number, so the rows of kFieldTable must stay in the order of
    // eField. The limits below leave room for the partner: a low room of kRooms - 1 becomes kRooms
    // - 2, so that low + 1 is still a room, and a high room of 0 becomes 1, so that the low one
    // can be 0.
    const sField& row = kFieldTable[field];
    // Out of range rooms are pulled in before the comparison.
    if (row.mCoupling == kRoomLowBelowHigh)
        value = std::min(value, kRooms - 2);
    else if (row.mCoupling == kRoomHighAboveLow)
        value = std::max(value, 1);
    SetField(row, value);
}

// A separate overload is needed because a bool passed to the int version would be converted, and
// SetField would then look for an int member and ignore the write.
void cIPCSoftControlSettingBackend::Set(eField field, bool value)
{
    SetField(kFieldTable[field], value);
}

void cIPCSoftControlSettingBackend::Set(eField field, const QString& value)
{
    SetField(kFieldTable[field], value);
}

void cIPCSoftControlSettingBackend::Set(eField field, const QList<int>& value)
{
    SetField(kFieldTable[field], value);
}

// The common path of the setters: compare, store, signal, adjust the partner value, hand over. The
// row decides where the hand-over falls, or whether it happens at all. T must be the exact type of
// the member behind the row.
template <typename T>
void cIPCSoftControlSettingBackend::SetField(const sField& row, T value)
{
    // get_if gives null when the row holds a pointer to a member of another type, which ends the
    // write below instead of throwing as std::get would.
    T sValues::*const* member = std::get_if<T sValues::*>(&row.mValue);
    if (!member) {
        DEBUG_ERR_TRACE("A field of another type written; ignored");
        return;
    }
    // member points to the pointer-to-member inside the row, so one star reads it and the .*
    // applies it to mV.
    T& stored = mV.**member;
    // An equal value stops here without signal or hand-over, which also ends any loop between a
    // control and its signal. The byte list is the exception: its row is handed over even when
    // nothing changed.
    if (stored == value && row.mHandOver != kAlwaysHandOver)
        return;
    // The comparison with kLastInputMeter exists for int alone; without if constexpr the template
    // would not compile for the string and list types.
    if constexpr (std::is_same_v<T, int>) {
        // Runs before the new value is stored, because the old meter is needed to see whether it
        // crosses from input to zone or back. Within one side the same channel field stays shown
        // and no coreChanged is needed.
        if (row.mCoupling == kMeterPicksChannel && (stored <= kLastInputMeter) != (value <= kLastInputMeter)) {
            mUses.mInput = value <= kLastInputMeter;
            mUses.mZone = !mUses.mInput;
            emit coreChanged();
        }
    }
    stored = value;
    // Two rows hand over ahead of their signal: the LED colour, and the press-sets-LED flag when
    // it is switched on. Switched off, that flag is signalled but not handed over at all.
    bool handOverFirst = row.mHandOver == kHandOverBeforeSignal;
    if constexpr (std::is_same_v<T, bool>)
        handOverFirst = handOverFirst || (row.mHandOver == kHandOverWhenTrue && value);
    if (handOverFirst) {
        HandOver();
    }
    emit(this->*row.mChanged)();
    if (row.mAlso)
        emit(this->*row.mAlso)();
    // Comes before the later hand-over so that the manager sees both values of a pair in
    // agreement.
    Couple(row);
    // Address, port and send type end without a hand-over: their rows carry kNoHandOver, so a
    // change to them is stored and signalled alone.
    if (row.mHandOver == kHandOverAfterSignal || row.mHandOver == kAlwaysHandOver)
        HandOver();
}

// Moves the partner of the value just stored. It writes mV directly and emits the partner's signal
// instead of going through SetField, so one edit leads to one hand-over and the two values cannot
// chase each other.
void cIPCSoftControlSettingBackend::Couple(const sField& row)
{
    switch (row.mCoupling) {
    case kSceneWindowFromLow: {
        // Keeps high at or above low and at most kPresetWindow scenes in the range, both ends
        // counted. With low 5 and high 3, high becomes 5; a high too far up is pulled down to low
        // + kPresetWindow - 1.
        const int high = std::min(std::max(mV.mSceneHigh, mV.mSceneLow), mV.mSceneLow + kPresetWindow - 1);
        if (high != mV.mSceneHigh) {
            mV.mSceneHigh = high;
            emit sceneIndexHighChanged();
        }
        break;
    }
    case kSceneWindowFromHigh: {
        // The mirror case, where high was edited and low follows. With high 4 and low 7, low
        // becomes 4; a low too far down is raised to high - (kPresetWindow - 1).
        const int low = std::max(std::min(mV.mSceneLow, mV.mSceneHigh), mV.mSceneHigh - (kPresetWindow - 1));
        if (low != mV.mSceneLow) {
            mV.mSceneLow = low;
            emit sceneIndexLowChanged();
        }
        break;
    }
    case kRoomLowBelowHigh:
        // The two rooms must differ, so equality counts as a clash too: low 4 with high 4 gives
        // high 5. Set has already held low to kRooms - 2, so the result is still a room.
        if (mV.mRoomLow >= mV.mRoomHigh) {
            mV.mRoomHigh = mV.mRoomLow + 1;
            emit roomIndexHighChanged();
        }
        break;
    case kRoomHighAboveLow:
        // With low 3 and high 2, low becomes 1. Set has raised high to at least 1, so low cannot
        // fall below 0.
        if (mV.mRoomLow >= mV.mRoomHigh) {
            mV.mRoomLow = mV.mRoomHigh - 1;
            emit roomIndexLowChanged();
        }
        break;
    default: break;
    }
}

// A way to set the hold from a fractional number, beside the int setter. The fraction is cut off,
// not rounded: 12.9 is stored as 12.
void cIPCSoftControlSettingBackend::SetLevelSensingHoldValue(double value)
{
    // NaN and the infinities are turned away first, because clamp would pass NaN through and
    // converting it to int is undefined.
    if (!std::isfinite(value) || value == double(mV.mHold))
        return;
    // Equal as a float to the stored count or not, the truncated count is stored and handed over.
    // A value past the count's range is held at its end rather than converted out of range.
    constexpr double kLowest = std::numeric_limits<int>::min();
    // Both int limits can be held exactly in a double, so a clamped value is certain to fit the
    // conversion.
    constexpr double kHighest = std::numeric_limits<int>::max();
    mV.mHold = int(std::clamp(value, kLowest, kHighest));
    emit levelSensingHoldChanged();
    HandOver();
}

// ---- Paging zones ----

void cIPCSoftControlSettingBackend::ResetPagingZones()
{
    mPagingZones.clear();
    // A negative count of mixes is treated as none and gives an empty list.
    const int mixes = std::max(0, mUnit.unitNumberOfMixes());
    for (int zone = 0; zone < mixes; ++zone)
        mPagingZones.append(false);
}

// zones must point to at least as many flags as are copied, at most kNumberOfPagingZones. The list
// keeps the length given by the unit's mixes: flags beyond it are dropped, and mixes beyond the
// array stay false.
void cIPCSoftControlSettingBackend::SetPagingZones(const bool* zones)
{
    ResetPagingZones();
    const int count = std::min<int>(mPagingZones.size(), cSCS::kNumberOfPagingZones);
    for (int zone = 0; zone < count; ++zone)
        mPagingZones[zone] = zones[zone];
}

// The reverse of SetPagingZones. The caller's array must have kNumberOfPagingZones entries, for
// all of them are written.
void cIPCSoftControlSettingBackend::ApplyPagingZonesToSimpleArray(bool* zones) const
{
    // Clearing the whole array first leaves the entries past the unit's mixes false instead of
    // whatever the caller's memory held.
    std::fill(zones, zones + cSCS::kNumberOfPagingZones, false);
    const int count = std::min<int>(mPagingZones.size(), cSCS::kNumberOfPagingZones);
    for (int zone = 0; zone < count; ++zone)
        zones[zone] = mPagingZones.at(zone);
}

// Builds the short text from either a plain array or a list. The array wins if both are given, and
// with neither the text stays "No Zones Set". Zones are numbered from 1 in the text: flags 0, 2,
// 3, 5 and 8 give "Zn 1,3,4,6...".
QString cIPCSoftControlSettingBackend::PagingZonesLabel(const bool* zones, const QList<bool>* list)
{
    const int count = zones ? cSCS::kNumberOfPagingZones : (list ? list->size() : 0);
    QString label = QStringLiteral("No Zones Set");
    int set = 0;
    for (int zone = 0; zone < count; ++zone) {
        if (!(zones ? zones[zone] : list->at(zone)))
            continue;
        ++set;
        // The first zone found replaces the placeholder text, and the next three are appended.
        // Later ones are just counted, so that the dots can be added after the loop.
        if (set == 1)
            label = QStringLiteral("Zn %1").arg(zone + 1);
        else if (set <= 4)
            label += QStringLiteral(",%1").arg(zone + 1);
    }
    if (set > 4)
        label += QStringLiteral("...");
    return label;
}

// bytes must have room for kStringSize entries. The return value is the number written; entries
// after it are left as they were, so the caller has to go by the count.
UBYTE cIPCSoftControlSettingBackend::ExtractMIDI(const QList<int>& list, unsigned char* bytes)
{
    // The record holds kStringSize bytes: a longer list is cut, never written past it.
    const int count = std::min<int>(list.size(), cSCS::kStringSize);
    if (list.size() > cSCS::kStringSize)
        DEBUG_ERR_TRACE("MIDI string of %d bytes cut to %d", int(list.size()), int(cSCS::kStringSize));
    // Just the low eight bits of each number are kept: 300 becomes 44 and -1 becomes 255.
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(list.at(i) & 0xFF);
    return UBYTE(count);
}
