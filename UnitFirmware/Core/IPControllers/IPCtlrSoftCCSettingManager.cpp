/*
 * Checks a rotary's setting against the mixer configuration, turns it into a source object and
 * parameter number, and queues links between that parameter and this object's own methods. Moves
 * come in through ContinuousControllerValueChanged() and go out to linked objects; values from the
 * unit come in through EntrypointMessage() and go to the owner as a rotary position. Source and
 * preset settings only preview a choice while the rotary turns and send it when the push switch is
 * released. Links are made and removed from the same mSetting, so an old setting has to be
 * unlinked before it is replaced.
 */
#include "UnitFirmware/Core/IPControllers/IPCtlrSoftCCSettingManager.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/FaderLookup.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Scenes/SceneHeader.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrLCDScreenManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "UnitFirmware/Core/IPControllers/MainframeSceneHeaderGetter.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using tSetting = cIPCtlrContinuousControllerSetting;

constexpr const char* kZeroDBMicPre = "Zero dB Mic-Pre";
constexpr UWORD kZeroDBValue = 4100;
constexpr const char* kMeteringRepeater = "Metering Repeater";
constexpr UWORD kInputMeter = 4680;
constexpr UWORD kZoneMeter = 5064;
constexpr UWORD kInputGain = 0x7000;
constexpr UWORD kZoneGain = 0x7100;
constexpr UWORD kGroupGain = 0x7280;
constexpr UWORD kCrosspointGain = 0x2000;
// The room blocks hold one parameter per room, so 4113 + 16 is already the first room meter, 4129.
// An index of 16 or more would run into the next block.
constexpr UWORD kRoomGain = 4113;
constexpr UWORD kRoomMeter = 4129;
constexpr UWORD kRoomName = 4161;
constexpr UWORD kRoomColour = 4177;
constexpr UWORD kRoomSourceCount = 4193;
// Source names and colours take 20 parameters per room: 16 rooms x 20 = 320, which leads from 4225
// to the colours at 4545 and from there to the current sources at 4865.
constexpr UWORD kRoomSourceName = 4225;
constexpr UWORD kRoomSourceColour = 4545;
constexpr UWORD kRoomSource = 4865;
constexpr UWORD kSelectorName = 4117;
constexpr UWORD kSelectorColour = 4137;
constexpr UWORD kSelectorSourceCount = 4159;
constexpr UWORD kSelectorSource = 4160;
constexpr const char* kInputNames = "Input Channel Name Colour Manager";
constexpr const char* kZoneNames = "Zone Channel Name Colour Manager";
constexpr const char* kGroupNames = "Group Channel Name Colour Manager";
constexpr UWORD kName = 4096;
constexpr UWORD kColour = 4160;
// Group colours follow 32 names, while input and zone colours follow 64, hence a base of their
// own.
constexpr UWORD kGroupColour = 4128;

// In a stereo pair the even channel stands for both. With pair 2 in stereo, channel 4 passes and
// channel 5 is the odd one.
bool OddOfPair(bool stereo, int channel)
{
    return stereo && channel % 2 == 1;
}

} // namespace

// The number in the name counts from 1 with two digits: rotary 0 gives "... Manager 01".
std::string cIPCtlrSoftCCSettingManager::ObjectName(const char* shortName, int rotary)
{
    char name[96];
    std::snprintf(name, sizeof name, "%s Continuous Controller Manager %02d", shortName, rotary + 1);
    return name;
}

// The owner and the screen are already called from this constructor, through
// ConfigureFromSetting() or Blank(), so both must be ready for use before the object is made.
cIPCtlrSoftCCSettingManager::cIPCtlrSoftCCSettingManager(
    const char* name, const cIPCtlrContinuousControllerSetting& setting, const char* managerName, const char* shortName,
    cIPCtlrManager& owner, eIPControllerManagerType /*type*/, UBYTE /*slot*/, UBYTE rotary,
    cIPCtlrLCDScreenManager& screen, cMainframeSceneHeaderGetter* sceneHeaders,
    const cMixerConfigurationBase& configuration, bool secondFunction)
    : cNetObject(name, kNumberOfParameters, true, false)
    , mSetting(setting)
    , mManagerName(managerName ? managerName : "")
    , mShortName(shortName ? shortName : "")
    , mRotary(rotary)
    , mOwner(owner)
    , mScreen(screen)
    , mSceneHeaders(sceneHeaders)
    , mSecondFunction(secondFunction)
{
    // Hundreds exist and a countdown runs only during a selection or after a move.
    SetTicksOnRequest();
    // An invalid setting leaves mConfigured false, which tells NewSetting() that there are no
    // links to take away.
    if (IsValid(configuration)) {
        ConfigureFromSetting(0);
        mConfigured = true;
    } else {
        Blank();
    }
}

cIPCtlrSoftCCSettingManager::~cIPCtlrSoftCCSettingManager()
{
    // Done in this destructor because the members and overrides of this class still exist here;
    // they are gone once the base destructor runs.
    Unregister();
}

bool cIPCtlrSoftCCSettingManager::IsFirstFunction() const
{
    // Rotaries numbered from the screen count up have no LCD of their own, and the second function
    // leaves colour, fader and name links to the first.
    return !mSecondFunction && mRotary < mOwner.Counts().mScreens;
}

bool cIPCtlrSoftCCSettingManager::IsSelectionCode() const
{
    // These are the settings whose choice is held back until release and that run the selection
    // countdown in ActionTick().
    return mSetting.mFunction == tSetting::ZONE_SOURCE_SELECT || mSetting.mFunction == tSetting::ROOM_SOURCE_SELECT ||
           mSetting.mFunction == tSetting::PRESET_SELECT;
}

void cIPCtlrSoftCCSettingManager::Blank()
{
    // Without this test a second function with an invalid or unused setting would wipe what the
    // first function shows.
    if (!IsFirstFunction())
        return;
    mScreen.SetLCDChannelColour(IPCTLR_LCD_BACKLIGHT_OFF);
    mScreen.SetEastWidgetType(LCD_EAST_WIDGET_NONE);
    mScreen.SetMidAreaText2("");
}

// Decides whether the setting's targets exist on this unit. Codes without a case, such as an
// unused rotary or a preset selection, depend on no channel and pass; a code outside the known
// range passes too, but ConfigureFromSetting() then links nothing for it.
bool cIPCtlrSoftCCSettingManager::IsValid(const cMixerConfigurationBase& configuration) const
{
    const int inputs = configuration.GetNumberOfInputs();
    const int zones = configuration.GetNumberOfZones();
    // The count is tested first, so the pair lookup is made only for an existing input. With 8
    // inputs, input 8 fails before pair 4 is asked for.
    auto inputOk = [&](int input) {
        return input < inputs && !OddOfPair(configuration.IsInputStereoPair(input / 2), input);
    };
    auto zoneOk = [&](int zone) { return zone < zones && !OddOfPair(configuration.IsZoneStereoPair(zone / 2), zone); };
    switch (mSetting.mFunction) {
    case tSetting::IP_LEVEL: return inputOk(mSetting.mChannel);
    case tSetting::ZONE_LEVEL: return zoneOk(mSetting.mChannel);
    case tSetting::ZONE_SOURCE_SELECT: return mSetting.mSelectionIndex < zones;
    // A crosspoint needs both ends: the input must exist and lead its pair, and so must the zone.
    case tSetting::IP_XPOINT_LEVEL: return inputOk(mSetting.mChannel) && zoneOk(mSetting.mSecondChannel);
    case tSetting::ZONE_XPOINT_LEVEL: return zoneOk(mSetting.mChannel) && zoneOk(mSetting.mSecondChannel);
    // A group or room beyond the unit's would link another parameter of the same object
    // (group 32 is a mixer parameter, room 16's level is room 0's meter).
    case tSetting::CONTROL_GROUP_LEVEL: return mSetting.mChannel < kNumberOfGroups;
    case tSetting::ROOM_SOURCE_SELECT: return mSetting.mSelectionIndex < kNumberOfRooms;
    case tSetting::ROOM_LEVEL: return mSetting.mChannel < kNumberOfRooms;
    default: return true;
    }
}

std::string cIPCtlrSoftCCSettingManager::SourceSelectorName() const
{
    // One object serves the sources of every room, told apart by parameter number; zones have an
    // object each, counted from 1, so index 4 gives "Source Select Controller 05".
    if (mSetting.mFunction == tSetting::ROOM_SOURCE_SELECT)
        return nSoftControlTargets::kRoomCombiner;
    char name[48];
    std::snprintf(name, sizeof name, "Source Select Controller %02d", int(mSetting.mSelectionIndex) + 1);
    return name;
}

// Adds the links of mSetting, or removes them when remove is not 0. Both ways run through the same
// switch, so removal computes exactly the source, parameter and destination that were linked, as
// long as mSetting has not changed in between.
void cIPCtlrSoftCCSettingManager::ConfigureFromSetting(UBYTE remove)
{
    const int code = mSetting.mFunction;
    if (code > tSetting::ROOM_LEVEL || code < 0)
        return;
    const UBYTE k = mRotary;
    // Presets have no level to mirror, so this branch sets the range and one outgoing link and is
    // done. It does not look at remove: the link stays, and kPresetToRecall is sent only under a
    // preset setting.
    if (code == tSetting::PRESET_SELECT) {
        // One preset covers 100 range steps: a minimum of 1200 starts at preset 12.
        mSelectedPreset = UWORD(mSetting.mRangeMinimum / 100);
        mOwner.SetContinuousControllerRange(k, mSetting.mRangeMinimum, mSetting.mRangeMaximum,
                                            mSetting.mMinusInfinityAtMinimum);
        LinkToSceneManager();
        return;
    }

    const char* source = nullptr;
    UWORD parameter = 0;
    UWORD destination = kValue;
    // Stays true for the level settings alone, so it also decides below whether a name and colour
    // are linked. The cases that clear it have no channel name.
    bool bothWays = true;
    eLCDEastWidgetType east = LCD_EAST_WIDGET_NONE;
    bool setsEast = false;
    // 0 means the setting has no meter to link.
    UWORD meter = 0;
    const int channel = mSetting.mChannel;
    // Declared outside the switch because source points into this string until the value link has
    // been queued.
    std::string selector;
    switch (code) {
    case tSetting::UNUSED:
        source = kZeroDBMicPre;
        parameter = kZeroDBValue;
        bothWays = false;
        break;
    case tSetting::IP_LEVEL:
        source = nSoftControlTargets::kMixer;
        parameter = UWORD(kInputGain + channel);
        east = LCD_EAST_WIDGET_FADER_AND_METER;
        setsEast = true;
        meter = UWORD(kInputMeter + channel);
        break;
    case tSetting::ZONE_LEVEL:
        source = nSoftControlTargets::kMixer;
        parameter = UWORD(kZoneGain + channel);
        east = LCD_EAST_WIDGET_FADER_AND_METER;
        setsEast = true;
        meter = UWORD(kZoneMeter + channel);
        break;
    case tSetting::ZONE_SOURCE_SELECT:
    case tSetting::ROOM_SOURCE_SELECT:
        selector = SourceSelectorName();
        source = selector.c_str();
        // The index is added in the room case only: room 3 reads its count from 4193 + 3 = 4196,
        // while a zone's selector object has a single count at 4159.
        parameter = UWORD(code == tSetting::ZONE_SOURCE_SELECT ? kSelectorSourceCount
                                                               : kRoomSourceCount + mSetting.mSelectionIndex);
        // Only the count is linked at first. ZoneNumberOfSources() links names, colours and the
        // current source once the count is known.
        destination = kNumberOfSourcesCommand;
        bothWays = false;
        break;
    case tSetting::CONTROL_GROUP_LEVEL:
        source = nSoftControlTargets::kMixer;
        parameter = UWORD(kGroupGain + channel);
        east = LCD_EAST_WIDGET_FADER;
        setsEast = true;
        break;
    case tSetting::IP_XPOINT_LEVEL:
        source = nSoftControlTargets::kMixer;
        // Each input has a row of 64 zones: input 2 to zone 5 is 0x2000 + 128 + 5 = 0x2085.
        parameter = UWORD(kCrosspointGain + 64 * channel + mSetting.mSecondChannel);
        east = LCD_EAST_WIDGET_FADER;
        setsEast = true;
        break;
    case tSetting::ZONE_XPOINT_LEVEL:
        source = nSoftControlTargets::kMixMixer;
        // Same layout as the input crosspoints, but in another object, with a zone as the row.
        parameter = UWORD(kCrosspointGain + 64 * channel + mSetting.mSecondChannel);
        east = LCD_EAST_WIDGET_FADER;
        setsEast = true;
        break;
    case tSetting::ROOM_LEVEL:
        source = nSoftControlTargets::kRoomCombiner;
        parameter = UWORD(kRoomGain + channel);
        east = LCD_EAST_WIDGET_FADER_AND_METER;
        setsEast = true;
        meter = UWORD(kRoomMeter + channel);
        break;
    default: return;
    }

    // 1. The LCD, and a source selection's links before its count link goes.
    if (code == tSetting::UNUSED && !remove)
        Blank();
    // The widget type is set before the value link is queued, so the fader is in place when the
    // first level comes back.
    if (setsEast && IsFirstFunction())
        mScreen.SetEastWidgetType(east);
    // Removal goes by the mNumberOfSources that is still stored, so the count must not be cleared
    // before this call.
    if ((code == tSetting::ZONE_SOURCE_SELECT || code == tSetting::ROOM_SOURCE_SELECT) && remove)
        LinkSourceSelectorSourceNamesAndColours(1);
    // 2. The range, on removing too.
    if (mSetting.mAudioTaper)
        mOwner.SetContinuousControllerRange(k, 0, 255, false);
    else
        mOwner.SetContinuousControllerRange(k, mSetting.mRangeMinimum, mSetting.mRangeMaximum,
                                            mSetting.mMinusInfinityAtMinimum);
    // 3. The value.
    QueueSoftControlLink(source, parameter, GetName(), destination, true, bothWays, remove != 0);
    // 4. Names and colours.
    if (bothWays && IsFirstFunction())
        LinkToChannelNameColourManager(remove);
    // 5. The meter.
    if (meter)
        LinkToMeteringPoint(meter, remove);
}

// Links or unlinks as many names and colours as the selector has sources, then the current source.
// Needs the count from ZoneNumberOfSources(); with a count of 0 only the current source is linked.
void cIPCtlrSoftCCSettingManager::LinkSourceSelectorSourceNamesAndColours(UBYTE remove)
{
    const bool room = mSetting.mFunction == tSetting::ROOM_SOURCE_SELECT;
    const int index = mSetting.mSelectionIndex;
    const std::string selector = SourceSelectorName();
    const int count = std::min<int>(mNumberOfSources, kMaxSources);
    for (int i = 0; i < count; ++i) {
        // Room 2, source 3 has its name at 4225 + 40 + 3 = 4268; for a zone, whose object holds
        // one list, it is 4117 + 3 = 4120.
        QueueSoftControlLink(selector.c_str(), UWORD(room ? kRoomSourceName + 20 * index + i : kSelectorName + i),
                             GetName(), UWORD(kFirstSourceName + i), true, false, remove != 0);
        QueueSoftControlLink(selector.c_str(), UWORD(room ? kRoomSourceColour + 20 * index + i : kSelectorColour + i),
                             GetName(), UWORD(kFirstSourceColour + i), true, false, remove != 0);
    }
    // Linked both ways: a choice committed here goes out, and a change made elsewhere comes back
    // to ZoneCurrentSource().
    QueueSoftControlLink(selector.c_str(), UWORD(room ? kRoomSource + index : kSelectorSource), GetName(),
                         kCurrentSource, true, true, remove != 0);
}

// The direction is the reverse of the other links: this object is the source and the scene manager
// the destination.
void cIPCtlrSoftCCSettingManager::LinkToSceneManager()
{
    // The builder keeps one subscription however often this link is added.
    QueueSoftControlLink(GetName(), kPresetToRecall, nSoftControlTargets::kSceneManager,
                         nSoftControlTargets::kSceneRecall, false, false);
}

// For a crosspoint the name and colour are those of mChannel, the row; the second channel is not
// shown.
void cIPCtlrSoftCCSettingManager::LinkToChannelNameColourManager(UBYTE remove)
{
    const char* source = nullptr;
    UWORD name = 0;
    UWORD colour = 0;
    const int channel = mSetting.mChannel;
    switch (mSetting.mFunction) {
    case tSetting::IP_LEVEL:
    case tSetting::IP_XPOINT_LEVEL:
        source = kInputNames;
        name = UWORD(kName + channel);
        colour = UWORD(kColour + channel);
        break;
    case tSetting::ZONE_LEVEL:
    case tSetting::ZONE_XPOINT_LEVEL:
        source = kZoneNames;
        name = UWORD(kName + channel);
        colour = UWORD(kColour + channel);
        break;
    case tSetting::CONTROL_GROUP_LEVEL:
        source = kGroupNames;
        name = UWORD(kName + channel);
        colour = UWORD(kGroupColour + channel);
        break;
    case tSetting::ROOM_LEVEL:
        source = nSoftControlTargets::kRoomCombiner;
        name = UWORD(kRoomName + channel);
        colour = UWORD(kRoomColour + channel);
        break;
    // ConfigureFromSetting() calls this for level settings only, and each of those has a case
    // above.
    default: DEBUG_ERR_TRACE("Invalid Function"); return;
    }
    QueueSoftControlLink(source, name, GetName(), kChannelName, true, false, remove != 0);
    QueueSoftControlLink(source, colour, GetName(), kChannelColour, true, false, remove != 0);
}

void cIPCtlrSoftCCSettingManager::LinkToMeteringPoint(UWORD parameter, UBYTE remove)
{
    // Rooms supply their own meters; input and zone meters come from the repeater.
    const char* source =
        mSetting.mFunction == tSetting::ROOM_LEVEL ? nSoftControlTargets::kRoomCombiner : kMeteringRepeater;
    QueueSoftControlLink(source, parameter, GetName(), kChannelMeter, false, false, remove != 0);
}

// Swaps the setting in a fixed order: unlink the old one, store the new one, clear the selection
// state, then link again if the new setting is valid.
void cIPCtlrSoftCCSettingManager::NewSetting(const cIPCtlrContinuousControllerSetting& setting,
                                             const cMixerConfigurationBase& configuration)
{
    // Must run before mSetting is overwritten. Afterwards the old parameter numbers could no
    // longer be computed and the old links would remain beside the new.
    if (mConfigured)
        ConfigureFromSetting(1);
    mSetting = setting;
    // Choices made under the old setting mean nothing for the new one; a source or preset number
    // left here could otherwise be sent on the next release.
    mCommittedSource = 0;
    mPendingSource = 0;
    mSelectedPreset = 0;
    mConfigured = false;
    if (IsValid(configuration)) {
        ConfigureFromSetting(0);
        mConfigured = true;
    } else {
        Blank();
    }
}

// ---- Values ----------------------------------------------------------------------------------

std::string cIPCtlrSoftCCSettingManager::ValueText(UWORD value)
{
    // Code 0 means off and is caught before the conversion, as it has no finite gain to print.
    if (value == 0)
        return "-Inf ";
    const float gain = float(UWORDToGain(value));
    // Gain is in 1/256 dB and is cut to tenths toward zero, not rounded: -1600 is -6.25 dB and
    // reads " -6.2".
    float x = std::trunc(gain / 256.0f * 10.0f) / 10.0f;
    // Tenths of -0.1, 0 and 0.1 all read "  0.0", and a small negative gain cut to minus zero does
    // not print as "-0.0". -0.2 is kept.
    if (x > -0.2f && x <= 0.1f)
        x = 0.0f;
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f", double(x));
    return text;
}

UBYTE cIPCtlrSoftCCSettingManager::FaderByte(UWORD value)
{
    // Lower codes would give a negative number, which cannot be converted to UBYTE in a defined
    // way.
    if (value <= 0x4500)
        return 0;
    // 17664 is 0x4500, both the start and the length of the scale. Halfway, at 26496, the result
    // is 8832 / 17664 x 255 = 127.5, cut to 127.
    const float byte = std::trunc(float(value - 17664) / 17664.0f * 255.0f);
    // Above +10 dB the law has no position: the fader shows its top.
    return UBYTE(std::min(byte, 255.0f));
}

UBYTE cIPCtlrSoftCCSettingManager::MeterByte(SWORD level)
{
    if (level < -20480)
        return 0;
    // -20480 is -80 dB in 1/256 dB. A level of -40 dB, -10240, gives 127; levels above 0 dB are
    // held at 255 by the next line.
    const float byte = std::trunc(float(level + 20480) / 20480.0f * 255.0f);
    return UBYTE(std::min(byte, 255.0f));
}

void cIPCtlrSoftCCSettingManager::ShowValueOnScreen(UWORD value)
{
    mScreen.SetMidAreaText2(ValueText(value).c_str());
}

void cIPCtlrSoftCCSettingManager::InformWord(UWORD method, UWORD value)
{
    // The high byte goes first: 0x1234 is sent as 0x12, 0x34.
    const UBYTE bytes[2] = {UBYTE(value >> 8), UBYTE(value & 0xFF)};
    InformOtherObjects(method, bytes, 2);
}

void cIPCtlrSoftCCSettingManager::ArmSelection()
{
    // Each move or press starts the full time again: 500 ticks of 20 ms are 10 seconds. The tick
    // has to be requested, since this object gets none by itself.
    mSelectionCountdown = kSelectionTicks;
    RequestOwnTick();
}

// Handles a move made at the panel. Selections only change the pending choice and its display; a
// level is converted to a gain code, sent to the linked parameter and then drawn.
void cIPCtlrSoftCCSettingManager::ContinuousControllerValueChanged(UWORD value)
{
    switch (mSetting.mFunction) {
    case tSetting::ZONE_SOURCE_SELECT:
    case tSetting::ROOM_SOURCE_SELECT:
        // The high byte is the source, as each source covers 256 steps: 0x0380 is source 3.
        mPendingSource = UBYTE(value >> 8);
        // The range may still be that of an earlier setting until a count has arrived, so the
        // number is checked before it is displayed.
        if (mPendingSource < mNumberOfSources)
            DisplaySourceSelection(mPendingSource);
        ArmSelection();
        return;
    case tSetting::PRESET_SELECT:
        mSelectedPreset = UWORD(value / 100);
        // 49999 is the last step of preset 499. Beyond it there is no name to show, and the
        // release will refuse the recall.
        if (value <= 49999)
            DisplaySceneSelection(mSelectedPreset);
        ArmSelection();
        return;
    default: break;
    }
    // With the audio taper the rotary runs from 0 to 255 and its position is an index into the
    // fader table; the mask keeps it in that range. From here on value is a gain code, as the text
    // and fader below expect.
    if (mSetting.mAudioTaper)
        value = FullFaderLookup().GetTable()[value & 0xFF];
    InformWord(kValue, value);
    if (mSetting.mShowValuesOnDisplay) {
        ShowValueOnScreen(value);
        // The value text takes the place of the channel name for 75 ticks, 1.5 seconds;
        // ActionTick() puts the name back.
        mValueDisplayCountdown = kValueDisplayTicks;
        RequestOwnTick();
    }
    if (IsFirstFunction())
        mScreen.SetEastWidgetFaderValue(FaderByte(value));
}

// Takes a level from the unit. It moves the rotary and the fader but informs no one, so the level
// is not sent back to where it came from.
void cIPCtlrSoftCCSettingManager::SoftCCParameter(UWORD value)
{
    // Drawn before the conversion below: FaderByte() needs the gain code, while the owner needs
    // the table position.
    if (IsFirstFunction())
        mScreen.SetEastWidgetFaderValue(FaderByte(value));
    if (mSetting.mAudioTaper)
        value = FullFaderLookup().GetIndex(value);
    mOwner.SetContinuousControllerValue(mRotary, value);
}

void cIPCtlrSoftCCSettingManager::ZoneNumberOfSources(UBYTE count)
{
    // Names and colours exist for 20 sources.
    mNumberOfSources = std::min<UBYTE>(count, kMaxSources);
    // A selection under way was made from the old list, so the owner is told to release the switch
    // before the new list is linked.
    if (mPushState)
        mOwner.SetCCSwitchState(mRotary, false);
    if (mSetting.mFunction == tSetting::ZONE_SOURCE_SELECT || mSetting.mFunction == tSetting::ROOM_SOURCE_SELECT)
        LinkSourceSelectorSourceNamesAndColours(0);
    // Five sources give 0 to 1279, so the high byte runs from 0 to 4. With no sources, 0 x 256 - 1
    // would wrap to 65535, so the range is left alone.
    if (mNumberOfSources)
        mOwner.SetContinuousControllerRange(mRotary, 0, UWORD(mNumberOfSources * 256 - 1), false);
}

// The unit's source overrules a choice still pending here. The rotary goes to the first step of
// that source, 768 for source 3, so that a later move starts from it.
void cIPCtlrSoftCCSettingManager::ZoneCurrentSource(UBYTE source)
{
    mCommittedSource = source;
    mPendingSource = source;
    DisplaySourceSelection(source);
    mOwner.SetContinuousControllerValue(mRotary, UWORD(source * 256));
}

void cIPCtlrSoftCCSettingManager::ChannelName(const cVNNetMessage& message)
{
    // The text may fill all 11 characters without a closing zero. The copy stops at the limit or
    // the first zero, and the buffer has one byte more for the terminator.
    const int length = std::min<int>(message.GetLength(), kChannelNameSize);
    const char* data = reinterpret_cast<const char*>(message.GetDataBuffer());
    int n = 0;
    while (n < length && data[n])
        ++n;
    std::memcpy(mChannelName, data, size_t(n));
    mChannelName[n] = '\0';
    mScreen.SetMidAreaText2(mChannelName);
}

void cIPCtlrSoftCCSettingManager::ChannelColour(UBYTE colour)
{
    // Kept because RotarySwitchStateChanged() restores it when the switch changes.
    mChannelColour = eIPCtlrLCDBacklightColours(colour);
    mScreen.SetLCDChannelColour(mChannelColour);
}

void cIPCtlrSoftCCSettingManager::ChannelMeter(SWORD level)
{
    mScreen.SetEastWidgetMeterUpdate(MeterByte(level));
}

// ---- Push switch and selections --------------------------------------------------------------

void cIPCtlrSoftCCSettingManager::RotarySwitchStateChanged(bool pressed, bool cancel)
{
    // A repeated state is dropped; a second press would otherwise reset the pending source in the
    // middle of a selection.
    if (pressed == mPushState)
        return;
    // Set before anything is drawn, because both selection displays choose their layout by it.
    mPushState = pressed;
    switch (mSetting.mFunction) {
    case tSetting::UNUSED:
        // The first function clears the text on release and the second on press, so it is cleared
        // by the function that now takes over.
        if (pressed == mSecondFunction)
            mScreen.SetMidAreaText2("");
        return;
    case tSetting::ZONE_SOURCE_SELECT:
    case tSetting::ROOM_SOURCE_SELECT:
        if (pressed) {
            // A selection starts from the source in use, so pressing and releasing without a move
            // sends the same source again.
            mPendingSource = mCommittedSource;
            ArmSelection();
        } else if (cancel) {
            // The rotary may have been turned during the selection; it goes back to the first step
            // of the source in use.
            mOwner.SetContinuousControllerValue(mRotary, UWORD(mCommittedSource * 256));
        } else {
            mCommittedSource = mPendingSource;
            InformOtherObjects(kCurrentSource, &mCommittedSource, 1);
        }
        DisplaySourceSelection(mCommittedSource);
        return;
    case tSetting::PRESET_SELECT:
        // A press does not reset mSelectedPreset, so a release without a move recalls the preset
        // last selected, or the first of the range.
        if (pressed) {
            ArmSelection();
        } else if (!cancel) {
            // Presets exist up to 499: a higher position recalls nothing.
            if (mSelectedPreset < kNumberOfPresets)
                InformWord(kPresetToRecall, mSelectedPreset);
            else
                DEBUG_ERR_TRACE("%s - Preset %d has no header, nothing recalled", NameText(), int(mSelectedPreset));
        }
        DisplaySceneSelection(mSelectedPreset);
        return;
    default:
        mScreen.SetMidAreaText2(mChannelName);
        mScreen.SetLCDChannelColour(mChannelColour);
        return;
    }
}

void cIPCtlrSoftCCSettingManager::DisplaySourceSelection(UBYTE source)
{
    // Before the count arrives every source is out of range; that is normal and passes silently.
    // Once a count is known it is reported.
    if (source >= mNumberOfSources) {
        if (mNumberOfSources)
            DEBUG_ERR_TRACE("%s - Invalid Source, Source = %d, mNumberOfSources = %d", NameText(), int(source),
                            int(mNumberOfSources));
        return;
    }
    // While pressed, the screen is a three-line list with the previous source above and the next
    // below. Of 5 sources, source 0 has nothing above it and source 4 nothing below.
    if (mPushState) {
        mScreen.SetNorthWidget(LCD_NORTH_WIDGET_TEXT, "Source Sel", eLCDButtonImages(0), 0);
        mScreen.SetMidAreaText1(source == 0 ? "" : mSourceNames[source - 1]);
        mScreen.SetSouthWidget(LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_LEFT,
                               source + 1 >= mNumberOfSources ? "" : mSourceNames[source + 1], eLCDButtonImages(0), 0);
    } else {
        mScreen.SetNorthWidget(LCD_NORTH_WIDGET_TEXT, "", eLCDButtonImages(0), 0);
        mScreen.SetSouthWidget(LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_LEFT, "", eLCDButtonImages(0), 0);
        // Comes after both widgets have been emptied; clearing them later would wipe what the
        // owner shows.
        mOwner.ShowWidgets(mRotary);
        mScreen.SetMidAreaText1("");
    }
    mScreen.SetMidAreaText2(mSourceNames[source]);
    mScreen.SetLCDChannelColour(eIPCtlrLCDBacklightColours(mSourceColours[source]));
}

std::string cIPCtlrSoftCCSettingManager::PresetName(UWORD preset) const
{
    // No header exists from 500 up: such a preset shows no name.
    const cSceneHeader* header =
        mSceneHeaders && preset < kNumberOfPresets ? mSceneHeaders->GetSceneHeader(preset) : nullptr;
    // A preset without a header gives an empty text, not an error, so gaps in a range appear as
    // blank lines.
    return header ? header->mName : std::string();
}

void cIPCtlrSoftCCSettingManager::DisplaySceneSelection(UWORD preset)
{
    if (mPushState) {
        mScreen.SetNorthWidget(LCD_NORTH_WIDGET_TEXT, "Preset Sel", eLCDButtonImages(0), 0);
        // The ends of the range have no neighbour: for 1000 to 4999, preset 10 has nothing above
        // and preset 49 nothing below. The string from PresetName() is a temporary that lives
        // until this call returns.
        mScreen.SetMidAreaText1(preset == mSetting.mRangeMinimum / 100 ? "" : PresetName(UWORD(preset - 1)).c_str());
        mScreen.SetSouthWidget(LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_LEFT,
                               preset == mSetting.mRangeMaximum / 100 ? "" : PresetName(UWORD(preset + 1)).c_str(),
                               eLCDButtonImages(0), 0);
        mScreen.SetMidAreaText2(PresetName(preset).c_str());
    } else {
        // The middle line is not touched on release, so the preset name shown last stays there.
        mScreen.SetNorthWidget(LCD_NORTH_WIDGET_TEXT, "", eLCDButtonImages(0), 0);
        mScreen.SetSouthWidget(LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_LEFT, "", eLCDButtonImages(0), 0);
        mScreen.SetMidAreaText1("");
        mOwner.ShowWidgets(mRotary);
    }
}

// ---- Messages and ticks ----------------------------------------------------------------------

void cIPCtlrSoftCCSettingManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    const int length = message.GetLength();
    // Guards the fixed-size reads below: a message that is too short is reported and dropped, and
    // the state stays as it was.
    auto needs = [&](int bytes) {
        if (length >= bytes)
            return true;
        DEBUG_ERR_TRACE("%s - method %d refused, %d bytes of %d", NameText(), int(method), length, bytes);
        return false;
    };
    if (method == kNumberOfSourcesCommand) {
        if (needs(1))
            ZoneNumberOfSources(message.GetDataBufferUBYTE(0));
        return;
    }
    if (method == kValue) {
        if (needs(2))
            SoftCCParameter(message.GetDataBufferUWORD(0));
        return;
    }
    if (method == kCurrentSource) {
        if (needs(1))
            ZoneCurrentSource(message.GetDataBufferUBYTE(0));
        return;
    }
    if (method >= kFirstSourceName && method < kFirstSourceName + kMaxSources) {
        char* slot = mSourceNames[method - kFirstSourceName];
        const char* data = reinterpret_cast<const char*>(message.GetDataBuffer());
        // A name is cut at 16 characters; the slot has 17, so the terminator fits. An empty
        // message clears the name.
        const int limit = std::min(length, kSourceNameSize);
        int n = 0;
        while (n < limit && data[n])
            ++n;
        std::memcpy(slot, data, size_t(n));
        slot[n] = '\0';
        // Redrawn for any name, not just the pending source's, because the neighbours may be on
        // the screen too.
        DisplaySourceSelection(mPendingSource);
        return;
    }
    if (method >= kFirstSourceColour && method < kFirstSourceColour + kMaxSources) {
        if (!needs(1))
            return;
        const int source = method - kFirstSourceColour;
        mSourceColours[source] = message.GetDataBufferUBYTE(0);
        // Other colours are just stored; DisplaySourceSelection() uses them when their source is
        // shown.
        if (source == mCommittedSource)
            mScreen.SetLCDChannelColour(eIPCtlrLCDBacklightColours(mSourceColours[source]));
        return;
    }
    if (method == kChannelName) {
        ChannelName(message);
        return;
    }
    if (method == kChannelColour) {
        if (needs(1))
            ChannelColour(message.GetDataBufferUBYTE(0));
        return;
    }
    if (method == kChannelMeter) {
        if (needs(2))
            ChannelMeter(message.GetDataBufferSWORD(0));
        return;
    }
    // Methods this class does not handle itself go to the base class.
    cNetObject::EntrypointMessage(message);
}

// Each tick has to ask for the next one, so counting ends by itself when no request is made.
void cIPCtlrSoftCCSettingManager::ActionTick()
{
    if (mPushState && IsSelectionCode()) {
        // When the time runs out, the owner is told to release the switch. No further tick is
        // requested then.
        if (mSelectionCountdown && --mSelectionCountdown == 0)
            mOwner.SetCCSwitchState(mRotary, false);
        else if (mSelectionCountdown)
            RequestOwnTick();
        return;
    }
    if (mValueDisplayCountdown) {
        if (--mValueDisplayCountdown == 0) {
            // While the switch is held the text is left alone; RotarySwitchStateChanged() writes
            // the name on release.
            if (!mPushState)
                mScreen.SetMidAreaText2(mChannelName);
        } else {
            RequestOwnTick();
        }
    }
}
