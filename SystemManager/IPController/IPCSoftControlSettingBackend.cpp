#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"

#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/SourceSelectorBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ChannelGridPage.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "SystemManager/IPController/IPCUnitManager.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

namespace N = nSystemManagerControllers;
using cSCS = cSoftControlSetting;

constexpr int kColumns = 8;
constexpr int kRoomColumns = 4;
constexpr int kItemWidth = 100;
constexpr int kItemHeight = 30;
constexpr int kMinimumWidth = 200;
constexpr int kMinimumHeight = 100;
constexpr int kMinimumPixelSize = 10;
// The 64-input unit, whose split mono makes new playback keys mono left.
constexpr int kSixtyFourChannelUnit = 1;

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

const cProcessingChannel* Channel(const QObject* object)
{
    return dynamic_cast<const cProcessingChannel*>(object);
}

cGridSelectionBackendItem* Item(cGridSelectionBackend* grid, const QString& text, int param1, bool highlighted)
{
    auto* item = new cGridSelectionBackendItem(grid, text, param1, 0);
    item->SetHighlighted(highlighted);
    item->SetMinimumPixelSize(kMinimumPixelSize);
    return item;
}

cGridSelectionTabsBackend* Tabs(int gridType, int mode, const QString& title, QObject* receiver)
{
    return new cGridSelectionTabsBackend(nullptr, gridType, mode, title, receiver, 0, QString(), false, 0, 0,
                                         kMinimumWidth, kMinimumHeight);
}

} // namespace

// ---- Drivers ----

cSettingBackendValueDriver::cSettingBackendValueDriver(cIPCSoftControlSettingBackend& backend, int minimum,
                                                       int maximum, tRead read, tWrite write)
    : cAdaptingCCDriver(&backend, minimum, maximum, false), mBackend(backend), mRead(read), mWrite(write)
{
    // No hub driver stands behind the value: it is always known.
    SetAlwaysAnswered();
}

int cSettingBackendValueDriver::ReadValue() const
{
    return (mBackend.*mRead)();
}

void cSettingBackendValueDriver::WriteValue(int value)
{
    // The backend's setter stores, signals and hands over only on a change; no clamping here.
    (mBackend.*mWrite)(value);
}

cSettingBackendLevelSensingOnDriver::cSettingBackendLevelSensingOnDriver(cIPCSoftControlSettingBackend& backend)
    : cSettingBackendValueDriver(backend, cIPCSoftControlSettingBackend::kLevelSensingLimitMin,
                                 cIPCSoftControlSettingBackend::kLevelSensingLimitMax,
                                 &cIPCSoftControlSettingBackend::levelSensingOn,
                                 &cIPCSoftControlSettingBackend::setLevelSensingOn)
{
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

cSettingBackendLevelSensingHoldDriver::cSettingBackendLevelSensingHoldDriver(cIPCSoftControlSettingBackend& backend)
    : cSettingBackendValueDriver(backend, 0, 250, &cIPCSoftControlSettingBackend::levelSensingHold,
                                 &cIPCSoftControlSettingBackend::setLevelSensingHold)
{
    connect(&backend, &cIPCSoftControlSettingBackend::levelSensingHoldChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

cSettingBackendLevelRangeMinDriver::cSettingBackendLevelRangeMinDriver(cIPCSoftControlSettingBackend& backend)
    : cSettingBackendValueDriver(backend, cIPCSoftControlSettingBackend::kLevelRangeMinimum,
                                 cIPCSoftControlSettingBackend::kLevelRangeMaximum,
                                 &cIPCSoftControlSettingBackend::levelRangeMin,
                                 &cIPCSoftControlSettingBackend::setLevelRangeMin)
{
    connect(&backend, &cIPCSoftControlSettingBackend::levelRangeMinChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

cSettingBackendLevelRangeMaxDriver::cSettingBackendLevelRangeMaxDriver(cIPCSoftControlSettingBackend& backend)
    : cSettingBackendValueDriver(backend, cIPCSoftControlSettingBackend::kLevelRangeMinimum,
                                 cIPCSoftControlSettingBackend::kLevelRangeMaximum,
                                 &cIPCSoftControlSettingBackend::levelRangeMax,
                                 &cIPCSoftControlSettingBackend::setLevelRangeMax)
{
    connect(&backend, &cIPCSoftControlSettingBackend::levelRangeMaxChanged, this,
            &cAdaptingCCDriver::networkValueChanged);
}

// ---- Backend ----

cIPCSoftControlSettingBackend::cIPCSoftControlSettingBackend(cConnectedUnit& unit, cIPCUnitManager& manager)
    : cQObjectCppOwned(nullptr)
    , mUnit(unit)
    , mManager(manager)
    , mOnDriver(new cSettingBackendLevelSensingOnDriver(*this))
    , mOffDriver(new cSettingBackendLevelSensingOffDriver(*this))
    , mHoldDriver(new cSettingBackendLevelSensingHoldDriver(*this))
    , mRangeMinDriver(new cSettingBackendLevelRangeMinDriver(*this))
    , mRangeMaxDriver(new cSettingBackendLevelRangeMaxDriver(*this))
{
    ResetPagingZones();
}

// The drivers are Qt children: they go with the backend.
cIPCSoftControlSettingBackend::~cIPCSoftControlSettingBackend() = default;

QList<int> cIPCSoftControlSettingBackend::OfferedFunctions(eControllerType type, eSoftControlType kind)
{
    switch (type) {
    case N::RQ_C_TYPE:
    case N::RQ_D_TYPE:
    case N::RQ_A_TYPE:
    case N::RQ_B_TYPE:
        if (kind == kPress)
            return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 5, 6, 21, 23, 36, 33, 34, 37, 31});
        if (kind == kRelease)
            return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 5, 6, 23, 36, 33, 34, 37, 31});
        return Codes({0, 1, 2, 7, 9, 10, 3, 5, 6, 8, 22, 36, 37, 31}, false, {});
    case N::IP_GPIO_TYPE:
    case N::INTERNAL_GPIO_TYPE:
        if (kind == kPress)
            return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 6, 21, 23, 33, 34, 31});
        if (kind == kRelease)
            return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 6, 23, 33, 34, 31});
        return Codes({0, 1, 2, 7, 9, 10, 3, 6, 8, 22, 31}, false, {});
    case N::LEVEL_SENSING_TYPE:
        if (kind == kLED)
            return {};
        return Codes({0, 1, 2, 7, 9, 10}, true, {3, 4, 6, 23, 33, 34, 31});
    case N::FRONT_PANEL_TYPE:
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
    if (!cSCS::IsKnownFunction(type))
        return QStringLiteral("Unknown function type");
    // A GPIO output is on or off: its "LED" is a static state.
    if (type == cSCS::STATIC_LED && IsGPIO(eControllerType(mManager.managerType())))
        return QStringLiteral("Static State");
    return QString::fromLatin1(kLabels[type]);
}

void cIPCSoftControlSettingBackend::SetFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit coreChanged();
}

void cIPCSoftControlSettingBackend::SetUsage()
{
    mUses = sUses();
    mLimits = sLimits();
    const int code = mFunction;
    const int inputs = mUnit.unitNumberOfInputs();
    const int zones = mUnit.numberOfZones();
    const bool gpio = IsGPIO(mType);
    const auto mute = [&] {
        // Invert mute: press and LED (on GPIO surfaces the LED only); mute type: press and release.
        mUses.mInvertMute = gpio ? mKind == kLED : mKind != kRelease;
        mUses.mMuteType = mKind != kLED;
    };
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

void cIPCSoftControlSettingBackend::LoadValues(const cSoftControlSetting& setting)
{
    const cSCS::sData& d = setting.mData;
    const int code = mFunction;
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
        for (int i = 0; i < std::min<int>(d.mMIDIString.mLength, cSCS::kStringSize); ++i)
            mV.mMIDI.append(d.mMIDIString.mData[i]);
        break;
    case cSCS::LAYER_CHANGE: mV.mLayer = d.mLayer; break;
    case cSCS::AUDIO_PLAYBACK:
        mV.mTrack = d.mAudioPlayback.mTrack;
        mV.mTrackMode = d.mAudioPlayback.mChannel;
        break;
    case cSCS::LEVEL_SENSING:
        mV.mMeter = d.mLevelSensing.mMeterType;
        (mV.mMeter <= kLastInputMeter ? mV.mInput : mV.mZone) = d.mLevelSensing.mChannel;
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
        mV.mAddress = QString::fromLocal8Bit(ip.mAddress, int(strnlen(ip.mAddress, cSCS::kAddressSize - 1)));
        mV.mPort = ip.mPort;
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

void cIPCSoftControlSettingBackend::setFromSoftControlSetting(eControllerType type, int switchIndex,
                                                              int switchLocation, eSoftControlType kind,
                                                              const cSoftControlSetting& setting, bool pressSetsLED)
{
    mType = type;
    mKind = kind;
    if (!(type == N::LEVEL_SENSING_TYPE && kind == kLED)) {
        mOffered = OfferedFunctions(type, kind);
        if (!mUnit.UnitHasPlayback())
            mOffered.removeAll(int(cSCS::AUDIO_PLAYBACK));
    }
    mSwitchIndex = switchIndex;
    mSwitchLocation = switchLocation;
    mFunction = setting.mFunction;
    mV = sValues();
    mV.mPressSetsLED = kind == kPress && pressSetsLED;
    ResetPagingZones();
    if (cSCS::IsKnownFunction(mFunction) && mFunction != cSCS::UNUSED)
        LoadValues(setting);
    SetUsage();
    EmitAll();
}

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

void cIPCSoftControlSettingBackend::EmitAll()
{
    emit coreChanged();
    emit functionIndexChanged();
    emit inputChannelChanged();
    emit zoneChannelChanged();
    emit zoneFromChannelChanged();
    emit zoneToChannelChanged();
    emit groupChannelChanged();
    emit midiChanged();
    emit layerIndexChanged();
    emit sceneIndexChanged();
    emit invertMuteChanged();
    emit audioTrackIndexChanged();
    emit audioTrackModeChanged();
    emit levelSensingOnChanged();
    emit levelSensingOffChanged();
    emit levelSensingHoldChanged();
    emit levelSensingMeterChanged();
    emit pressSetsLEDChanged();
    emit muteTypeChanged();
    emit minusInfMinChanged();
    emit levelRangeMinChanged();
    emit levelRangeMaxChanged();
    emit sceneIndexLowChanged();
    emit sceneIndexHighChanged();
    emit pagingZonesLabelChanged();
    emit rgbColourChanged();
    emit customIPAddressChanged();
    emit customIPPortNumberChanged();
    emit customIPSendTypeChanged();
    emit roomIndexChanged();
    emit roomIndexLowChanged();
    emit roomIndexHighChanged();
    emit dividedSceneIndexChanged();
    emit combinedSceneIndexChanged();
    emit latchingChanged();
    emit invertDividerChanged();
    emit sourceNumberChanged();
    emit sourceNumberLabelChanged();
}

void cIPCSoftControlSettingBackend::HandOver()
{
    mManager.ApplySoftControlSettingBeingConfigured(this);
}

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
        mV.mTrack = tracks.isEmpty() ? 0 : tracks.first().first;
        mV.mTrackMode = mUnit.ConnectedUnitType() == kSixtyFourChannelUnit && mUnit.PlaybackSplitMono()
                            ? cSCS::kPlaybackMonoLeft
                            : cSCS::kPlaybackStereo;
        break;
    }
    case cSCS::LEVEL_SENSING:
        mV.mMeter = 1;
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

void cIPCSoftControlSettingBackend::setFunctionIndex(int code)
{
    if (code == mFunction)
        return;
    // Between the level functions the channels and the range carry over; the absolute
    // group, crosspoint and room levels count only as the function left.
    const bool keep = IsLevelCode(mFunction) && IsKeepingLevelCode(code);
    mFunction = code;
    if (!keep)
        ResetValuesOfFunction();
    SetUsage();
    EmitAll();
    HandOver();
}

template <typename T>
void cIPCSoftControlSettingBackend::Change(T& member, const T& value, void (cIPCSoftControlSettingBackend::*signal)())
{
    if (member == value)
        return;
    member = value;
    emit(this->*signal)();
    HandOver();
}

void cIPCSoftControlSettingBackend::setInputChannel(int value)
{
    Change(mV.mInput, value, &cIPCSoftControlSettingBackend::inputChannelChanged);
}

void cIPCSoftControlSettingBackend::setZoneChannel(int value)
{
    if (mV.mZone == value)
        return;
    mV.mZone = value;
    emit zoneChannelChanged();
    emit sourceNumberLabelChanged();
    HandOver();
}

void cIPCSoftControlSettingBackend::setZoneFromChannel(int value)
{
    Change(mV.mZoneFrom, value, &cIPCSoftControlSettingBackend::zoneFromChannelChanged);
}

void cIPCSoftControlSettingBackend::setZoneToChannel(int value)
{
    Change(mV.mZoneTo, value, &cIPCSoftControlSettingBackend::zoneToChannelChanged);
}

void cIPCSoftControlSettingBackend::setGroupChannel(int value)
{
    Change(mV.mGroup, value, &cIPCSoftControlSettingBackend::groupChannelChanged);
}

void cIPCSoftControlSettingBackend::setMidi(const QList<int>& list)
{
    // Always handed over: the panel writes the IP set-up first and the bytes last, and this
    // write is what carries the set-up to the unit.
    mV.mMIDI = list;
    emit midiChanged();
    HandOver();
}

void cIPCSoftControlSettingBackend::setLayerIndex(int value)
{
    Change(mV.mLayer, value, &cIPCSoftControlSettingBackend::layerIndexChanged);
}

void cIPCSoftControlSettingBackend::setSceneIndex(int value)
{
    Change(mV.mScene, value, &cIPCSoftControlSettingBackend::sceneIndexChanged);
}

void cIPCSoftControlSettingBackend::setAudioTrackIndex(int value)
{
    Change(mV.mTrack, value, &cIPCSoftControlSettingBackend::audioTrackIndexChanged);
}

void cIPCSoftControlSettingBackend::setAudioTrackMode(int value)
{
    Change(mV.mTrackMode, value, &cIPCSoftControlSettingBackend::audioTrackModeChanged);
}

void cIPCSoftControlSettingBackend::setInvertMute(bool value)
{
    Change(mV.mInvertMute, value, &cIPCSoftControlSettingBackend::invertMuteChanged);
}

void cIPCSoftControlSettingBackend::setMuteType(int value)
{
    Change(mV.mMuteType, value, &cIPCSoftControlSettingBackend::muteTypeChanged);
}

void cIPCSoftControlSettingBackend::setLevelSensingMeter(int value)
{
    if (mV.mMeter == value)
        return;
    const bool wasInput = mV.mMeter <= kLastInputMeter;
    const bool isInput = value <= kLastInputMeter;
    if (wasInput != isInput) {
        // An input meter reads an input channel, a zone meter a zone channel.
        mUses.mInput = isInput;
        mUses.mZone = !isInput;
        emit coreChanged();
    }
    mV.mMeter = value;
    emit levelSensingMeterChanged();
    HandOver();
}

void cIPCSoftControlSettingBackend::setLevelSensingOn(int value)
{
    Change(mV.mOn, value, &cIPCSoftControlSettingBackend::levelSensingOnChanged);
}

void cIPCSoftControlSettingBackend::setLevelSensingOff(int value)
{
    Change(mV.mOff, value, &cIPCSoftControlSettingBackend::levelSensingOffChanged);
}

void cIPCSoftControlSettingBackend::SetLevelSensingHoldValue(double value)
{
    if (!std::isfinite(value) || value == double(mV.mHold))
        return;
    mV.mHold = int(value);
    emit levelSensingHoldChanged();
    HandOver();
}

void cIPCSoftControlSettingBackend::setPressSetsLED(bool value)
{
    if (mV.mPressSetsLED == value)
        return;
    mV.mPressSetsLED = value;
    // Only a coupling made needs storing: the LED keeps its setting when it is let go.
    if (value)
        HandOver();
    emit pressSetsLEDChanged();
}

void cIPCSoftControlSettingBackend::setMinusInfMin(bool value)
{
    Change(mV.mMinusInf, value, &cIPCSoftControlSettingBackend::minusInfMinChanged);
}

void cIPCSoftControlSettingBackend::setLevelRangeMin(int value)
{
    Change(mV.mRangeMin, value, &cIPCSoftControlSettingBackend::levelRangeMinChanged);
}

void cIPCSoftControlSettingBackend::setLevelRangeMax(int value)
{
    Change(mV.mRangeMax, value, &cIPCSoftControlSettingBackend::levelRangeMaxChanged);
}

void cIPCSoftControlSettingBackend::setRgbColour(int value)
{
    if (mV.mRGB == value)
        return;
    mV.mRGB = value;
    HandOver();
    emit rgbColourChanged();
}

void cIPCSoftControlSettingBackend::setCustomIPAddress(const QString& value)
{
    if (mV.mAddress == value)
        return;
    mV.mAddress = value;
    emit customIPAddressChanged();
}

void cIPCSoftControlSettingBackend::setCustomIPPortNumber(int value)
{
    if (mV.mPort == value)
        return;
    mV.mPort = value;
    emit customIPPortNumberChanged();
}

void cIPCSoftControlSettingBackend::setCustomIPSendType(int value)
{
    if (mV.mSendType == value)
        return;
    mV.mSendType = value;
    emit customIPSendTypeChanged();
}

void cIPCSoftControlSettingBackend::setSceneIndexLow(int value)
{
    if (mV.mSceneLow == value)
        return;
    mV.mSceneLow = value;
    emit sceneIndexLowChanged();
    // A preset range spans at most kPresetWindow presets.
    const int high = std::min(std::max(mV.mSceneHigh, value), value + kPresetWindow - 1);
    if (high != mV.mSceneHigh) {
        mV.mSceneHigh = high;
        emit sceneIndexHighChanged();
    }
    HandOver();
}

void cIPCSoftControlSettingBackend::setSceneIndexHigh(int value)
{
    if (mV.mSceneHigh == value)
        return;
    mV.mSceneHigh = value;
    emit sceneIndexHighChanged();
    const int low = std::max(std::min(mV.mSceneLow, value), value - (kPresetWindow - 1));
    if (low != mV.mSceneLow) {
        mV.mSceneLow = low;
        emit sceneIndexLowChanged();
    }
    HandOver();
}

void cIPCSoftControlSettingBackend::setRoomIndex(int value)
{
    if (mV.mRoom == value)
        return;
    mV.mRoom = value;
    emit roomIndexChanged();
    emit sourceNumberLabelChanged();
    HandOver();
}

void cIPCSoftControlSettingBackend::setRoomIndexLow(int value)
{
    value = std::min(value, kRooms - 2);
    if (mV.mRoomLow == value)
        return;
    mV.mRoomLow = value;
    emit roomIndexLowChanged();
    if (mV.mRoomLow >= mV.mRoomHigh) {
        mV.mRoomHigh = mV.mRoomLow + 1;
        emit roomIndexHighChanged();
    }
    HandOver();
}

void cIPCSoftControlSettingBackend::setRoomIndexHigh(int value)
{
    value = std::max(value, 1);
    if (mV.mRoomHigh == value)
        return;
    mV.mRoomHigh = value;
    emit roomIndexHighChanged();
    if (mV.mRoomLow >= mV.mRoomHigh) {
        mV.mRoomLow = mV.mRoomHigh - 1;
        emit roomIndexLowChanged();
    }
    HandOver();
}

void cIPCSoftControlSettingBackend::setDividedSceneIndex(int value)
{
    Change(mV.mDivided, value, &cIPCSoftControlSettingBackend::dividedSceneIndexChanged);
}

void cIPCSoftControlSettingBackend::setCombinedSceneIndex(int value)
{
    Change(mV.mCombined, value, &cIPCSoftControlSettingBackend::combinedSceneIndexChanged);
}

void cIPCSoftControlSettingBackend::setLatching(bool value)
{
    Change(mV.mLatching, value, &cIPCSoftControlSettingBackend::latchingChanged);
}

void cIPCSoftControlSettingBackend::setInvertDivider(bool value)
{
    Change(mV.mInvertDivider, value, &cIPCSoftControlSettingBackend::invertDividerChanged);
}

void cIPCSoftControlSettingBackend::setSourceNumber(int value)
{
    if (mV.mSource == value)
        return;
    mV.mSource = value;
    emit sourceNumberChanged();
    emit sourceNumberLabelChanged();
    HandOver();
}

// ---- Paging zones ----

void cIPCSoftControlSettingBackend::ResetPagingZones()
{
    mPagingZones.clear();
    const int mixes = std::max(0, mUnit.unitNumberOfMixes());
    for (int zone = 0; zone < mixes; ++zone)
        mPagingZones.append(false);
}

void cIPCSoftControlSettingBackend::SetPagingZones(const bool* zones)
{
    ResetPagingZones();
    const int count = std::min<int>(mPagingZones.size(), cSCS::kNumberOfPagingZones);
    for (int zone = 0; zone < count; ++zone)
        mPagingZones[zone] = zones[zone];
}

void cIPCSoftControlSettingBackend::ApplyPagingZonesToSimpleArray(bool* zones) const
{
    std::fill(zones, zones + cSCS::kNumberOfPagingZones, false);
    const int count = std::min<int>(mPagingZones.size(), cSCS::kNumberOfPagingZones);
    for (int zone = 0; zone < count; ++zone)
        zones[zone] = mPagingZones.at(zone);
}

QString cIPCSoftControlSettingBackend::PagingZonesLabel(const bool* zones, const QList<bool>* list)
{
    const int count = zones ? cSCS::kNumberOfPagingZones : (list ? list->size() : 0);
    QString label = QStringLiteral("No Zones Set");
    int set = 0;
    for (int zone = 0; zone < count; ++zone) {
        if (!(zones ? zones[zone] : list->at(zone)))
            continue;
        ++set;
        if (set == 1)
            label = QStringLiteral("Zn %1").arg(zone + 1);
        else if (set <= 4)
            label += QStringLiteral(",%1").arg(zone + 1);
    }
    if (set > 4)
        label += QStringLiteral("...");
    return label;
}

UBYTE cIPCSoftControlSettingBackend::ExtractMIDI(const QList<int>& list, unsigned char* bytes)
{
    // The record holds kStringSize bytes: a longer list is cut, never written past it.
    const int count = std::min<int>(list.size(), cSCS::kStringSize);
    if (list.size() > cSCS::kStringSize)
        DEBUG_ERR_TRACE("MIDI string of %d bytes cut to %d", int(list.size()), int(cSCS::kStringSize));
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(list.at(i) & 0xFF);
    return UBYTE(count);
}

// ---- Popups ----

bool cIPCSoftControlSettingBackend::ZoneIsStereoLeft(int zone) const
{
    const cProcessingChannel* channel = Channel(mUnit.zoneChannelBackend(zone));
    return channel && channel->isStereoLHS();
}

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
            return Item(grid, text, placeholder ? -1 : input, !placeholder && input == current);
        })});
    return tabs;
}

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
    tabs->SetGrids({nChannelGridPage::Build(
        tabs, mUnit, nChannelGridPage::kZones, options,
        [&](cGridSelectionBackend* grid, const QString& text, int zone, bool placeholder) {
            if (placeholder || !paging)
                return Item(grid, text, placeholder ? -1 : zone, !placeholder && zone == highlighted);
            const bool flagged = zone < flags.size() && flags.at(zone);
            auto* item = new cGridSelectionBackendItem(grid, text, zone, 0, flagged);
            item->setSelected(flagged);
            return item;
        })});
    return tabs;
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createZoneChannelGridSelection(int GridType)
{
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

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createPagingZonesGridSelection()
{
    return ZonesPopup(kGridPagingZones, QStringLiteral("Select Paging Zone Channels"), -1, true);
}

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

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::RoomPopup(int gridType, int lowest, int highest,
                                                                    int current)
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

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createRoomHighGridSelection()
{
    return RoomPopup(kGridRoomHigh, 1, kRooms - 1, mV.mRoomHigh);
}

cGridSelectionTabsBackend* cIPCSoftControlSettingBackend::createRoomLowGridSelection()
{
    return RoomPopup(kGridRoomLow, 0, kRooms - 2, mV.mRoomLow);
}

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

bool cIPCSoftControlSettingBackend::zoneOrRoomHasValidSources() const
{
    const int zone = SourceZone();
    if (zone < 0 || zone >= mUnit.numberOfZones())
        return false;
    const auto* backend = qobject_cast<const cZoneChannelBackend*>(mUnit.zoneChannelBackend(zone));
    return backend && backend->sourceSelector() && !backend->sourceSelector()->fullSourcesNames().isEmpty();
}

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

QString cIPCSoftControlSettingBackend::sourceNumberLabel() const
{
    if (mV.mZone >= 0 && mV.mZone < mUnit.numberOfZones())
        return QString();
    return QStringLiteral("%1: (Invalid zone %2)").arg(mV.mSource + 1).arg(mV.mZone + 1);
}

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
    ResetPagingZones();
    for (int zone : params) {
        // A zone number from outside the unit's mixes is reported and left out.
        if (zone < 0 || zone >= mPagingZones.size()) {
            DEBUG_ERR_TRACE("Paging zone %d outside the unit's %d zones; ignored", zone, int(mPagingZones.size()));
            continue;
        }
        mPagingZones[zone] = true;
        if (ZoneIsStereoLeft(zone) && zone + 1 < mPagingZones.size())
            mPagingZones[zone + 1] = true;
    }
    HandOver();
    emit pagingZonesLabelChanged();
}

QString cIPCSoftControlSettingBackend::ChannelLabel(const cConnectedUnit& unit, int gridType, int channel, bool sides)
{
    const QString fallback = QStringLiteral("%1: ").arg(channel + 1);
    if (channel < 0)
        return fallback;
    if (gridType == kGridGroup) {
        const cGroupBackend* group = unit.GroupBackend(channel);
        return group ? group->numberedName() : fallback;
    }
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

QString cIPCSoftControlSettingBackend::sceneLabel(int scene) const
{
    return scene == kNoScene ? QStringLiteral("None") : mUnit.SceneLabel(scene);
}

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

QString cIPCSoftControlSettingBackend::playbackWarning(int mode) const
{
    if (mUnit.ConnectedUnitType() != kSixtyFourChannelUnit)
        return QString();
    const bool stereo = mode != cSoftControlSetting::kPlaybackMonoLeft && mode != cSoftControlSetting::kPlaybackMonoRight;
    if (mUnit.PlaybackSplitMono() && stereo)
        return QStringLiteral("(Warning: stereo playback mode not available with Split Mono active - playback disabled)");
    if (!mUnit.PlaybackSplitMono() && !stereo)
        return QStringLiteral("(Warning: mono playback mode not available with Split Mono inactive - will play as stereo)");
    return QString();
}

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
