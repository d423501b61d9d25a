/*
 * Turns one soft-control setting into the switch or LED that carries out its function, after
 * checking that the unit has the channels it names. mFunction decides which member of mData is
 * read, in the checks as in the two factories. CreateSoftControl goes through its refusals in
 * order, then builds the switch itself or through the front panel's maker, and gives null for a
 * refused setting. CreateSoftLED applies the same channel checks to mutes, rooms and source
 * selections but answers a refusal with an unused LED. The caller owns the result, and the setting
 * stays unchanged.
 */
#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/Features/SoftControls/CustomSoftControls.h"
#include "UnitFirmware/Core/Features/SoftControls/FrontPanelSoftControlMaker.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSensingSoftLED.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/MuteSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/PlaybackSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/RoomDividerControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SourceSelectSelectionSoftControl.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

namespace {

// The count is tested first, so the stereo question is put only for inputs that exist. With 16
// inputs and a stereo pair on 4 and 5, input 4 passes, 5 is refused as the right half and 16 is
// refused as past the end.
bool ValidInput(const cMixerConfigurationBase& configuration, int input)
{
    return input < configuration.GetNumberOfInputs() && !configuration.IsInputStereoRight(input);
}

bool ValidZone(const cMixerConfigurationBase& configuration, int zone)
{
    return zone < configuration.GetNumberOfZones() && !configuration.IsZoneStereoRight(zone);
}

/// The playback channel of a setting (a byte that a read setting keeps within the modes).
cPlayback::eChannel PlaybackChannel(UBYTE channel)
{
    // The cast is made only below the number of modes, so a value outside the enumeration does not
    // reach the playback objects; it is reported and becomes stereo.
    if (channel < cPlayback::kNumberOfChannelModes)
        return cPlayback::eChannel(channel);
    DEBUG_ERR_TRACE("Audio Playback setting of unknown channel %d: stereo", int(channel));
    return cPlayback::Stereo;
}

} // namespace

// Judges the channels by the meaning mFunction gives them: an input, a zone, or a crosspoint that
// needs two valid ends. Control groups and rooms pass through the default; their numbers are
// checked by HasParameterFor, so a caller that may hold either kind needs both tests.
bool cUnitSoftControlSetting::ValidateSoftControl(const cMixerConfigurationBase& configuration, UBYTE channel,
                                                  UBYTE secondChannel) const
{
    switch (mFunction) {
    case UNUSED:
    case IP_MUTE:
    case IP_LEVEL_UP:
    case IP_LEVEL_DOWN:
    case IP_LEVEL: return ValidInput(configuration, channel);
    case ZONE_MUTE:
    case ZONE_LEVEL_UP:
    case ZONE_LEVEL_DOWN:
    case ZONE_LEVEL: return ValidZone(configuration, channel);
    case IP_XPOINT_MUTE:
    case IP_XPOINT_UP:
    case IP_XPOINT_DOWN:
    case IP_XPOINT_LEVEL: return ValidInput(configuration, channel) && ValidZone(configuration, secondChannel);
    case ZONE_XPOINT_MUTE:
    case ZONE_XPOINT_UP:
    case ZONE_XPOINT_DOWN:
    case ZONE_XPOINT_LEVEL: return ValidZone(configuration, channel) && ValidZone(configuration, secondChannel);
    default: return true;
    }
}

// Each case picks the number to test, the count it must stay below and the word for the trace; the
// comparison and the report at the end are shared. Functions without such a number leave through
// the default, so the starting -1 is never compared.
bool cUnitSoftControlSetting::HasParameterFor(const cMixerConfigurationBase& configuration) const
{
    int channel = -1;
    int limit = 0;
    const char* what = "";
    switch (mFunction) {
    case CONTROL_GROUP_MUTE:
        channel = mData.mMute.mChannel;
        limit = kNumberOfControlGroups;
        what = "control group";
        break;
    case CONTROL_GROUP_LEVEL_UP:
    case CONTROL_GROUP_LEVEL_DOWN:
    case CONTROL_GROUP_LEVEL:
        channel = mData.mLevel.mChannel;
        limit = kNumberOfControlGroups;
        what = "control group";
        break;
    case ROOM_COMBINE:
        // Taking the larger room lets one comparison cover both: rooms 3 and 15 pass, while 3 and
        // 16 give 16, which is not below 16, so the pair is refused.
        channel = std::max(mData.mRoomDivider.mFirstRoom, mData.mRoomDivider.mSecondRoom);
        limit = kNumberOfRooms;
        what = "room";
        break;
    case ROOM_SOURCE_SELECTOR:
        channel = mData.mZoneControlSource.mChannel;
        limit = kNumberOfRooms;
        what = "room";
        break;
    case ROOM_LEVEL_UP:
    case ROOM_LEVEL_DOWN:
    case ROOM_LEVEL:
        channel = mData.mLevel.mChannel;
        limit = kNumberOfRooms;
        what = "room";
        break;
    case ROOM_SOURCE:
        channel = mData.mZoneControlSourceSelection.mChannel;
        limit = kNumberOfRooms;
        what = "room";
        break;
    case ZONE_SOURCE:
        // Source selection exists for the mixes of the configuration only.
        channel = mData.mZoneControlSourceSelection.mChannel;
        limit = configuration.GetNumberOfMixes();
        what = "source-select zone";
        break;
    default: return true;
    }
    if (channel < limit)
        return true;
    DEBUG_ERR_TRACE("Soft control function %d: the unit has no %s %d", int(mFunction), what, channel);
    return false;
}

// Refuses first and builds second, so no object exists yet when a check returns null. The order
// matters to the switch near the end, whose selector cases call through frontPanel without testing
// it again.
std::unique_ptr<cSoftSwitchControl> cUnitSoftControlSetting::CreateSoftControl(
    const char* name, bool actingState, const char* layerTargetName, const cMixerConfigurationBase& configuration,
    cFrontPanelSoftControlMaker* frontPanel, cMainframeSceneHeaderGetter* sceneHeaders, UBYTE frontPanelPage) const
{
    if (!IsKnownFunction(mFunction) || mFunction == LEVEL_SENSING) {
        // Level sensing is an LED function only.
        DEBUG_ERR_TRACE("Invalid Soft Control Function = %d", int(mFunction));
        return nullptr;
    }
    if (mFunction == UNUSED || mFunction == STATIC_LED)
        return nullptr;
    // These three are built by the front panel's maker alone. The level functions are not listed
    // because they also have a form without a panel.
    if (!frontPanel &&
        (mFunction == ZONE_SOURCE_SELECTOR || mFunction == PRESET_SELECT || mFunction == ROOM_SOURCE_SELECTOR)) {
        DEBUG_ERR_TRACE("Soft control function %d needs a front panel", int(mFunction));
        return nullptr;
    }
    if (mFunction == LAYER_CHANGE && !layerTargetName) {
        DEBUG_ERR_TRACE("Layer Change soft control without a layer target");
        return nullptr;
    }
    // Covers numbers that the next two checks let pass: control group 40 is neither an input nor a
    // zone, so ValidateSoftControl would accept it.
    if (!HasParameterFor(configuration))
        return nullptr;
    if (IsMuteFunction(mFunction) &&
        !ValidateSoftControl(configuration, mData.mMute.mChannel, mData.mMute.mSecondChannel))
        return nullptr;
    if (IsLevelFunction(mFunction) &&
        !ValidateSoftControl(configuration, mData.mLevel.mChannel, mData.mLevel.mSecondChannel))
        return nullptr;
    // ValidateSoftControl and HasParameterFor both answer true for this function, so its zone is
    // checked here, by the same rule as other zones: below the count and not the right half of a
    // pair.
    if (mFunction == ZONE_SOURCE_SELECTOR) {
        const int zone = mData.mZoneControlSource.mChannel;
        if (zone >= configuration.GetNumberOfZones() || configuration.IsZoneStereoRight(zone))
            return nullptr;
    }
    switch (mFunction) {
    case IP_MUTE:
    case ZONE_MUTE:
    case CONTROL_GROUP_MUTE:
    case IP_XPOINT_MUTE:
    case ZONE_XPOINT_MUTE:
        return std::make_unique<cMuteSoftControl>(name, actingState, mFunction, mData.mMute.mMuteType,
                                                  mData.mMute.mChannel, mData.mMute.mSecondChannel);
    case PRESET_RECALL: return std::make_unique<cSceneRecallSoftControl>(name, actingState, mData.mSceneRecall);
    case EXTERNAL_CONTROL:
        return std::make_unique<cCustomMIDISoftControl>(name, actingState, mData.mMIDIString.mLength,
                                                        mData.mMIDIString.mData);
    case IP_CONTROL: return std::make_unique<cCustomIPMessageSoftSwitch>(name, actingState, mData.mCustomIP);
    case LAYER_CHANGE: return std::make_unique<cLayerSoftControl>(name, actingState, layerTargetName, mData.mLayer);
    case AUDIO_PLAYBACK:
        return std::make_unique<cPlaybackSoftControl>(name, mData.mAudioPlayback.mTrack,
                                                      PlaybackChannel(mData.mAudioPlayback.mChannel), actingState);
    case PAGING:
        return std::make_unique<cPagingSoftControl>(name, actingState, mData.mPaging.mInputChannel,
                                                    mData.mPaging.mZones);
    case ROOM_COMBINE:
        return std::make_unique<cRoomDividerControl>(
            name, actingState, mData.mRoomDivider.mFirstRoom, mData.mRoomDivider.mSecondRoom,
            mData.mRoomDivider.mLatching, mData.mRoomDivider.mDividedScene, mData.mRoomDivider.mCombinedScene);
    case ZONE_SOURCE:
    case ROOM_SOURCE:
        return std::make_unique<cSourceSelectSelectionSoftControl>(name, actingState, mFunction,
                                                                   mData.mZoneControlSourceSelection.mChannel,
                                                                   mData.mZoneControlSourceSelection.mSourceNumber);
    // The last argument tells whether the zone is part of a stereo pair, and a pair's number is
    // half the channel: zone 4 asks about pair 2, which is zones 4 and 5. A right-hand zone has
    // already been refused above.
    case ZONE_SOURCE_SELECTOR:
    case ROOM_SOURCE_SELECTOR:
        // A room's meters come from the room combiner whatever the pairs; its flag goes unused.
        return frontPanel->MakeSourceSelectSoftControl(
            name, actingState, mFunction, mData.mZoneControlSource.mChannel, mData.mZoneControlSource.mRangeMinimum,
            mData.mZoneControlSource.mRangeMaximum, mData.mZoneControlSource.mMinusInfinityAtMinimum,
            configuration.IsZoneStereoPair(mData.mZoneControlSource.mChannel / 2));
    case PRESET_SELECT:
        return frontPanel->MakeSceneSelectSwitch(name, actingState, mData.mSceneSelect.mFirstScene,
                                                 mData.mSceneSelect.mLastScene, sceneHeaders);
    default: break;
    }
    // What follows reads mData.mLevel, so only level functions may go on. Other functions that the
    // switch did not build give null without a trace.
    if (!IsLevelFunction(mFunction))
        return nullptr;
    // A front-panel key's level control also takes the panel's screen.
    if (frontPanel)
        return frontPanel->MakeLevelSoftControl(name, actingState, mFunction, mData.mLevel.mChannel,
                                                mData.mLevel.mSecondChannel, mData.mLevel.mRangeMinimum,
                                                mData.mLevel.mRangeMaximum, mData.mLevel.mMinusInfinityAtMinimum,
                                                frontPanelPage, configuration);
    return std::make_unique<cLevelSoftControl>(name, actingState, mFunction, mData.mLevel.mChannel,
                                               mData.mLevel.mSecondChannel, mData.mLevel.mRangeMinimum,
                                               mData.mLevel.mRangeMaximum, mData.mLevel.mMinusInfinityAtMinimum, 1);
}

// Where CreateSoftControl would give null for a refused channel, this gives an unused LED linked
// to the same ledParameter. Null is left for the functions that have no case in the switch.
std::unique_ptr<cSoftLEDControl> cUnitSoftControlSetting::CreateSoftLED(
    const char* name, const char* pagingControlName, const char* ledObjectName, UWORD ledParameter,
    const cMixerConfigurationBase& configuration) const
{
    switch (mFunction) {
    case UNUSED:
    case EXTERNAL_CONTROL:
    case IP_CONTROL: return std::make_unique<cUnusedSoftLED>(name, ledObjectName, ledParameter);
    case STATIC_LED: return std::make_unique<cStaticSoftLED>(name, ledObjectName, ledParameter, mData.mStaticLED);
    case IP_MUTE:
    case ZONE_MUTE:
    case CONTROL_GROUP_MUTE:
    case IP_XPOINT_MUTE:
    case ZONE_XPOINT_MUTE:
        // Both tests are needed because the mutes are split between them: ValidateSoftControl
        // covers inputs, zones and crosspoints, HasParameterFor covers control groups, and each
        // answers true for the other's functions.
        if (!ValidateSoftControl(configuration, mData.mMute.mChannel, mData.mMute.mSecondChannel) ||
            !HasParameterFor(configuration))
            return std::make_unique<cUnusedSoftLED>(name, ledObjectName, ledParameter);
        // The two colours change as a pair: off and red normally, green and off with mInvert. An
        // inverted LED therefore shows green, not red, when lit.
        return std::make_unique<cMuteSoftLED>(name, ledObjectName, ledParameter,
                                              mData.mMute.mInvert ? RGB_LED_GREEN : RGB_LED_OFF,
                                              mData.mMute.mInvert ? RGB_LED_OFF : RGB_LED_RED, mFunction,
                                              mData.mMute.mChannel, mData.mMute.mSecondChannel);
    case ROOM_COMBINE:
    case ZONE_SOURCE:
    case ROOM_SOURCE:
        // One check serves all three functions because HasParameterFor picks the member of mData
        // that holds the room or zone of each.
        if (!HasParameterFor(configuration))
            return std::make_unique<cUnusedSoftLED>(name, ledObjectName, ledParameter);
        if (mFunction == ROOM_COMBINE)
            return std::make_unique<cRoomDividerLED>(name, ledObjectName, ledParameter, mData.mRoomDivider.mFirstRoom,
                                                     mData.mRoomDivider.mSecondRoom, mData.mRoomDivider.mInvert);
        return std::make_unique<cSourceSelectSelectionSoftLED>(name, ledObjectName, ledParameter, mFunction,
                                                               mData.mZoneControlSourceSelection.mChannel,
                                                               mData.mZoneControlSourceSelection.mSourceNumber);
    case PRESET_RECALL:
        return std::make_unique<cSceneSoftLED>(name, ledObjectName, ledParameter, mData.mSceneRecall, RGB_LED_OFF,
                                               RGB_LED_GREEN);
    case LAYER_CHANGE:
        // The layer is read from the LED object itself.
        return std::make_unique<cLayerSoftLED>(name, ledObjectName, ledParameter, ledObjectName, mData.mLayer);
    case AUDIO_PLAYBACK:
        return std::make_unique<cPlaybackSoftLED>(name, ledObjectName, ledParameter, mData.mAudioPlayback.mTrack,
                                                  PlaybackChannel(mData.mAudioPlayback.mChannel));
    case PAGING:
        // A manager without a paging control to name (level sensing) gets an LED that shows nothing.
        if (!pagingControlName || !*pagingControlName)
            return std::make_unique<cUnusedSoftLED>(name, ledObjectName, ledParameter);
        return std::make_unique<cPagingSoftLED>(name, pagingControlName, ledObjectName, ledParameter);
    case LEVEL_SENSING:
        return std::make_unique<cLevelSensingSoftLED>(
            name, ledObjectName, ledParameter, mData.mLevelSensing.mMeterType, mData.mLevelSensing.mChannel,
            mData.mLevelSensing.mOnLevel, mData.mLevelSensing.mOffLevel, mData.mLevelSensing.mHold,
            configuration.GetNumberOfInputs(), configuration.GetNumberOfZones());
    default: break;
    }
    // Level functions and the front-panel selectors end here along with unknown values, so a
    // setting that makes a working switch can still be reported as having no LED.
    DEBUG_ERR_TRACE("Invalid Soft LED Function = %d", int(mFunction));
    return nullptr;
}
