/*
 * Holds one controller's settings for all its layers and keeps live switches, LEDs, rotary
 * managers and screens for the current layer only. The constructor fixes the counts first, then
 * the parameter bases, the storage cells and the sub-objects, as each step reads what an earlier
 * one set. EntrypointMessage splits a parameter number into group and index; a changed setting
 * goes to its array, its storage cell and, in the current layer, its live object, and then to the
 * subscribers. SetStatus sends a whole block through the same methods. Whatever changes a stored
 * setting must clear mPackedSettingsValid.
 */
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/SceneHeader.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrLCDScreenManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrSoftCCSettingManager.h"
#include "UnitFirmware/Core/IPControllers/MainframeSceneHeaderGetter.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nIPCtlrManager {

// The arguments are the prefix, the number from 1 and the function code, so a switch rebuilt with
// another function also gets another name.
constexpr const char* kPressFormat = "%s Soft Switch Press %02d - Type = %02d";
constexpr const char* kReleaseFormat = "%s Soft Switch Release %02d - Type = %02d";
constexpr const char* kLEDFormat = "%s Soft LED %02d - Type = %02d";

// Object names on the controller, numbered from 1; ControllerPath puts the target host name in
// front.
constexpr const char* kControllerSwitch = "IP Controller Soft Switch %02d";
constexpr const char* kControllerLED = "IP Controller Soft LED %02d";
constexpr const char* kControllerMultiSwitch = "IP Controller Multi CC Switch %02d";
constexpr const char* kControllerLatching = "IP Controller Latching Switch Control %02d";
constexpr const char* kControllerRotary = "IP Controller Continuous Ctlr %02d";
constexpr const char* kControllerScreen = "IP Controller LCD Screen %02d";
// This name and the next take no number. ControllerPath still passes one, and printf ignores an
// argument its format does not use.
constexpr const char* kControllerBrightnessObject = "IP Controller Brightness Object";
constexpr const char* kControllerBrightnessSwitch = "IP Controller Brightness Switch";

/// The controller's continuous controller: its value and its range.
constexpr UWORD kRotaryValue = 4096;
constexpr UWORD kRotaryRange = 4098;
constexpr UWORD kControlParameter = 4096;
/// Parameters below the groups, when the model is unknown.
constexpr UWORD kFixedParameters = 8;

/// The order in which the groups follow one another from 4104; a group without members takes no
/// numbers.
constexpr cIPCtlrManager::eGroup kGroupOrder[] = {
    cIPCtlrManager::GROUP_KEY_STATE,       cIPCtlrManager::GROUP_LED_STATE,
    cIPCtlrManager::GROUP_MULTI_CC_SWITCH, cIPCtlrManager::GROUP_LATCHING_CONTROL,
    cIPCtlrManager::GROUP_ROTARY_VALUE,    cIPCtlrManager::GROUP_ROTARY_RANGE,
    cIPCtlrManager::GROUP_PRESS_SETTINGS,  cIPCtlrManager::GROUP_RELEASE_SETTINGS,
    cIPCtlrManager::GROUP_LED_SETTINGS,    cIPCtlrManager::GROUP_ROTARY_SETTINGS,
};

// These codes share one look on the screen: SetupScreen reads GetMuteData for each of them and
// shows the same label and image.
bool IsMuteCode(int code)
{
    return code == cSoftControlSetting::IP_MUTE || code == cSoftControlSetting::ZONE_MUTE ||
           code == cSoftControlSetting::CONTROL_GROUP_MUTE || code == cSoftControlSetting::IP_XPOINT_MUTE ||
           code == cSoftControlSetting::ZONE_XPOINT_MUTE;
}

} // namespace nIPCtlrManager

using namespace nIPCtlrManager;

// The last number must equal the 8 fixed parameters plus the sizes of all groups, or the bases run
// past the parameters the base class was given. For RQC, with 12 rotaries, 19 keys, 19 LEDs, 6
// layers and 6 multi switches: 19 + 19 + 6 + 6 + 24 + 12 = 86, plus 6 x (19 + 19 + 19 + 12) = 414,
// plus 8, gives 508.
cIPCtlrManager::sCounts cIPCtlrManager::CountsOf(eIPControllerManagerType type, bool report)
{
    switch (type) {
    case IPCTLR_RQC: return {12, 6, 19, 19, 6, 6, 508};
    case IPCTLR_RQD: return {8, 8, 23, 23, 6, 0, 540};
    case IPCTLR_RQA: return {2, 1, 0, 0, 1, 1, 18};
    case IPCTLR_RQB: return {0, 0, 4, 4, 1, 0, 28};
    default:
        if (report)
            DEBUG_ERR_TRACE("Unknown Manager Type");
        return {};
    }
}

// The base class needs the parameter count before mCounts exists, so the static CountsOf is asked
// directly. An unknown model has a count of 0 and gets the fixed parameters alone.
cIPCtlrManager::cIPCtlrManager(cIPCtlrManagerHolderInterface& holder, const char* name, eIPControllerManagerType type,
                               UBYTE index, cNonVolatileStorageManager& storage,
                               const cMixerConfigurationBase& configuration, cMainframeSceneHeaderGetter* sceneHeaders)
    : cIPCtlrManagerBase(holder, name, type, index, storage,
                         CountsOf(type).mParameters ? CountsOf(type).mParameters : kFixedParameters, configuration)
    , mSceneHeaders(sceneHeaders)
{
    // The order matters: the bases and the cells are sized from the counts, and CreateSubObjects
    // needs the bases, the loaded settings and the prefix.
    InitMemberData();
    SetupDynamicParameterPoints();
    LoadFromNonVolatileStorage(storage);
    const char* model = nullptr;
    switch (type) {
    case IPCTLR_RQC: model = "RQC -"; break;
    case IPCTLR_RQD: model = "RQD -"; break;
    case IPCTLR_RQA: model = "RQA -"; break;
    case IPCTLR_RQB: model = "RQB -"; break;
    default: DEBUG_ERR_TRACE("Unknown IP Type"); break;
    }
    // The index counts from 0 and the name from 1: the first RQC becomes "RQC - 1". The names of
    // the sub-objects start with this prefix.
    if (model)
        std::snprintf(mPrefix, sizeof mPrefix, "%s %d", model, int(index) + 1);
    CreateSubObjects();
    mRecallSafe = false;
    mInactivity = 0;
    mDimmed = false;
    // Comes last because it reads the dim enable loaded from storage and the two idle members set
    // just above.
    RequestTickIfDimming();
}

cIPCtlrManager::~cIPCtlrManager()
{
    // Comes before the sub-objects go, since EntrypointMessage and UpdateNewObject index the
    // arrays that are emptied below.
    Unregister();
    // The LEDs first: a Paging LED follows its press switch.
    mLEDs.clear();
    mPressSwitches.clear();
    mReleaseSwitches.clear();
    // Each setting manager was given a reference to a screen, so the managers go before the
    // screens.
    mSettingManagers.clear();
    mScreens.clear();
}

// The layer has no storage cell, so every start begins in layer 0.
void cIPCtlrManager::InitMemberData()
{
    mCounts = CountsOf(GetManagerType(), true);
    mCurrentLayer = 0;
}

// The settings groups hold one entry per layer and member, layer by layer: the press settings of
// an RQC take 6 x 19 = 114 numbers.
UWORD cIPCtlrManager::GroupCount(eGroup group) const
{
    const int layers = mCounts.mLayers;
    switch (group) {
    case GROUP_KEY_STATE: return mCounts.mKeys;
    case GROUP_LED_STATE: return mCounts.mLEDs;
    case GROUP_PRESS_SETTINGS:
    case GROUP_RELEASE_SETTINGS: return UWORD(layers * mCounts.mKeys);
    case GROUP_LED_SETTINGS: return UWORD(layers * mCounts.mLEDs);
    case GROUP_MULTI_CC_SWITCH:
    case GROUP_LATCHING_CONTROL: return mCounts.mMultiSwitches;
    // The second half of the values is numbered but carries nothing.
    case GROUP_ROTARY_VALUE: return UWORD(2 * mCounts.mRotaries);
    case GROUP_ROTARY_RANGE: return mCounts.mRotaries;
    case GROUP_ROTARY_SETTINGS: return UWORD(layers * mCounts.mRotaries);
    default: return 0;
    }
}

// Lays the groups end to end. For RQC the keys start at 4104, the LEDs at 4123, the multi switches
// at 4142, latching at 4148, the values at 4154, the ranges at 4178, the press settings at 4190,
// release at 4304, LED settings at 4418 and rotary settings at 4532, ending with 4603. Changing
// the order or a count moves every later group, and the subscribers' links name these numbers.
void cIPCtlrManager::SetupDynamicParameterPoints()
{
    UWORD next = kFirstGroupParameter;
    for (eGroup group : kGroupOrder) {
        const UWORD count = GroupCount(group);
        mBases[group] = count ? next : 0;
        next = UWORD(next + count);
    }
}

// Finds the group that holds a parameter and its position there. On an RQC 4210 lies in the press
// settings from 4190, so the index is 20: layer 1, key 1. On false, group and index are left
// untouched and must not be read.
bool cIPCtlrManager::GroupOf(UWORD method, eGroup& group, int& index) const
{
    for (eGroup candidate : kGroupOrder) {
        const UWORD base = mBases[candidate];
        const UWORD count = GroupCount(candidate);
        // An empty group has base 0, so the count is tested first and its base is not compared.
        if (count && method >= base && method < base + count) {
            group = candidate;
            index = method - base;
            return true;
        }
    }
    return false;
}

bool cIPCtlrManager::SixtyFourInputs() const
{
    return mMixerConfiguration.GetNumberOfInputs() == 64;
}

// ---- Storage ---------------------------------------------------------------------------------

void cIPCtlrManager::LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage)
{
    // The order of the allocations below is the layout in storage: start sentinel, brightness, dim
    // enable, then for each layer the rotaries, the press and release image of each key and the
    // LEDs, and last the end sentinel. Moving one of them makes the cells after it read bytes that
    // were stored for something else.
    const int layers = mCounts.mLayers;
    const int rotaries = layers * mCounts.mRotaries;
    const int keys = layers * mCounts.mKeys;
    const int leds = layers * mCounts.mLEDs;
    // Indexed by setting kind: press, release, LED.
    const int perKind[3] = {keys, keys, leds};
    mRotaryCells.assign(size_t(rotaries), nullptr);
    for (int kind = 0; kind < 3; ++kind)
        mSettingCells[kind].assign(size_t(perKind[kind]), nullptr);

    auto take = [&storage](unsigned long size) { return static_cast<UBYTE*>(storage.AllocateBBSRAM(size)); };
    bool kept = true;
    UBYTE* start = take(sizeof(UWORD));
    UBYTE* brightness = take(1);
    UBYTE* dim = take(1);
    kept = start && brightness && dim;
    // In these lines the allocation stands before "&& kept". The other way round, the first
    // failure would short-circuit the rest and the later cells would not be requested.
    for (int layer = 0; layer < layers; ++layer) {
        for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary)
            kept = (mRotaryCells[size_t(layer * mCounts.mRotaries + rotary)] = take(kRotaryCellSize)) && kept;
        for (int key = 0; key < mCounts.mKeys; ++key) {
            const size_t at = size_t(layer * mCounts.mKeys + key);
            kept = (mSettingCells[PRESS][at] = take(cSoftControlSetting::kImageSize)) && kept;
            kept = (mSettingCells[RELEASE][at] = take(cSoftControlSetting::kImageSize)) && kept;
        }
        for (int led = 0; led < mCounts.mLEDs; ++led)
            kept = (mSettingCells[LED][size_t(layer * mCounts.mLEDs + led)] = take(cSoftControlSetting::kImageSize)) &&
                   kept;
    }
    UBYTE* end = take(sizeof(UWORD));
    kept = kept && end;
    // One failed allocation gives up the storage as a whole: every cell is moved to the fallback
    // block, so a manager does not work half in storage and half in memory.
    if (!kept) {
        // Not kept across restarts, but never a null cell.
        const size_t total = 2 * sizeof(UWORD) + 2 + size_t(rotaries) * kRotaryCellSize +
                             size_t(2 * keys + leds) * cSoftControlSetting::kImageSize;
        // Sized once for all cells, which are plain pointers into it. Resizing this vector later
        // would leave them dangling.
        mFallbackCells.assign(total, 0);
        UBYTE* next = mFallbackCells.data();
        auto carve = [&next](size_t size) {
            UBYTE* cell = next;
            next += size;
            return cell;
        };
        // Carved kind by kind, not layer by layer as in storage. The cells are reached only
        // through their pointers, so just the total has to match.
        start = carve(sizeof(UWORD));
        brightness = carve(1);
        dim = carve(1);
        for (UBYTE*& cell : mRotaryCells)
            cell = carve(kRotaryCellSize);
        for (auto& cells : mSettingCells)
            for (UBYTE*& cell : cells)
                cell = carve(cSoftControlSetting::kImageSize);
        end = carve(sizeof(UWORD));
    }
    mStartSentinel = reinterpret_cast<UWORD*>(start);
    mBrightness = brightness;
    mDimEnable = dim;
    mEndSentinel = reinterpret_cast<UWORD*>(end);

    // The settings are about to be replaced, so a block packed earlier no longer describes them.
    mPackedSettingsValid = false;
    mRotarySettings.assign(size_t(rotaries), cIPCtlrContinuousControllerSetting());
    for (auto& settings : mSettings)
        settings.clear();
    for (int kind = 0; kind < 3; ++kind)
        mSettings[kind].assign(size_t(perKind[kind]), cUnitSoftControlSetting());

    // With fallback cells the sentinels are not looked at: that memory is freshly zeroed and goes
    // straight to the defaults.
    const bool good =
        kept && storage.AreSentinelsCorrect(mStartSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, NameText());
    // Writes defaults in the stored format, so the loops below read first-time and kept storage in
    // the same way.
    if (!good) {
        const UWORD startValue = SENTINEL_BEGINNING;
        const UWORD endValue = SENTINEL_END;
        std::memcpy(start, &startValue, sizeof startValue);
        std::memcpy(end, &endValue, sizeof endValue);
        *mBrightness = kDefaultBrightness;
        *mDimEnable = 0;
        // mRotarySettings was filled with blank settings above, and StoreRotary packs from there
        // into the cells.
        for (int layer = 0; layer < layers; ++layer)
            for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary)
                StoreRotary(layer, rotary); // the blank settings
        // Only the code bytes are cleared; the rest of each image stays as it was.
        for (auto& cells : mSettingCells)
            for (UBYTE* cell : cells)
                std::memset(cell, 0, cSoftControlSetting::kImageCodeSize);
    }
    // A rotary setting reads only from a message, so its cell is first copied into one of the
    // packed size. A record that does not read keeps the blank setting assigned above.
    for (int layer = 0; layer < layers; ++layer)
        for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary) {
            const size_t at = size_t(layer * mCounts.mRotaries + rotary);
            cVNNetMessage record;
            record.SetLength(cIPCtlrContinuousControllerSetting::kPackedSize);
            for (int i = 0; i < cIPCtlrContinuousControllerSetting::kPackedSize; ++i)
                record.SetDataBufferUBYTE(mRotaryCells[at][i], i);
            int position = 0;
            cIPCtlrContinuousControllerSetting setting;
            if (setting.FromMessage(record, position))
                mRotarySettings[at] = setting;
        }
    for (int kind = 0; kind < 3; ++kind)
        for (size_t at = 0; at < mSettingCells[kind].size(); ++at) {
            cSoftControlSetting setting;
            // An image that does not unpack loads as no function (reported by the reader).
            setting.FromImage(mSettingCells[kind][at], SixtyFourInputs());
            mSettings[kind][at] = cUnitSoftControlSetting(setting);
        }
}

// Packs the setting from mRotarySettings, so the array has to be updated before the call. The
// whole cell is zeroed first, which leaves no old bytes behind the record.
void cIPCtlrManager::StoreRotary(int layer, int rotary)
{
    const size_t at = size_t(layer * mCounts.mRotaries + rotary);
    cVNNetMessage record;
    mRotarySettings[at].SetLengthAndPackMessage(record);
    std::memset(mRotaryCells[at], 0, kRotaryCellSize);
    for (int i = 0; i < cIPCtlrContinuousControllerSetting::kPackedSize; ++i)
        mRotaryCells[at][i] = record.GetDataBufferUBYTE(i);
}

// Does no range check, so the callers test layer and number first. The index runs layer by layer:
// layer 2, key 5 of an RQC is 2 x 19 + 5 = 43.
const cUnitSoftControlSetting& cIPCtlrManager::Setting(eSettingKind kind, int layer, int number) const
{
    const int count = kind == LED ? mCounts.mLEDs : mCounts.mKeys;
    return mSettings[kind][size_t(layer * count + number)];
}

// Uses the same index as Setting, so a setting and its stored image stay paired.
UBYTE* cIPCtlrManager::Cell(eSettingKind kind, int layer, int number)
{
    const int count = kind == LED ? mCounts.mLEDs : mCounts.mKeys;
    return mSettingCells[kind][size_t(layer * count + number)];
}

const cUnitSoftControlSetting& cIPCtlrManager::GetPressSetting(int layer, int key) const
{
    return mSettings[PRESS][size_t(layer * mCounts.mKeys + key)];
}

const cUnitSoftControlSetting& cIPCtlrManager::GetReleaseSetting(int layer, int key) const
{
    return mSettings[RELEASE][size_t(layer * mCounts.mKeys + key)];
}

const cUnitSoftControlSetting& cIPCtlrManager::GetLEDSetting(int layer, int led) const
{
    return mSettings[LED][size_t(layer * mCounts.mLEDs + led)];
}

const cIPCtlrContinuousControllerSetting& cIPCtlrManager::GetRotarySetting(int layer, int rotary) const
{
    return mRotarySettings[size_t(layer * mCounts.mRotaries + rotary)];
}

// The reverse of GroupOf followed by division: the press setting of layer 2, key 5 on an RQC is
// 4190 + 43 = 4233.
UWORD cIPCtlrManager::SettingParameter(eSettingKind kind, int layer, int number) const
{
    const eGroup group = kind == PRESS     ? GROUP_PRESS_SETTINGS
                         : kind == RELEASE ? GROUP_RELEASE_SETTINGS
                                           : GROUP_LED_SETTINGS;
    const int count = kind == LED ? mCounts.mLEDs : mCounts.mKeys;
    return UWORD(mBases[group] + layer * count + number);
}

// ---- Sub-objects -----------------------------------------------------------------------------

std::string cIPCtlrManager::SubObjectName(const char* format, int number, int code) const
{
    char name[128];
    std::snprintf(name, sizeof name, format, mPrefix, number, code);
    return name;
}

// The order follows the dependencies: a setting manager takes a reference to its screen, and a LED
// may take the name of a press switch, so screens come before managers and switches before LEDs.
void cIPCtlrManager::CreateSubObjects()
{
    mScreens.clear();
    for (int screen = 0; screen < mCounts.mScreens; ++screen)
        mScreens.push_back(std::make_unique<cIPCtlrLCDScreenManager>(mPrefix, screen + 1));
    // Filled before the setting managers are made: they are handed this object, and
    // SetContinuousControllerValue and SetContinuousControllerRange write into this array.
    mRotaries.assign(mCounts.mRotaries, sRotary());
    mSettingManagers.clear();
    for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary) {
        const std::string name = cIPCtlrSoftCCSettingManager::ObjectName(mPrefix, rotary);
        // Rotaries beyond the number of screens share a screen with a lower one. On an RQC with 12
        // rotaries and 6 screens, rotaries 2 and 8 both get screen 2, and the last argument is
        // true for 8. A model without screens has no rotaries either, so the remainder is not
        // taken by 0.
        mSettingManagers.push_back(std::make_unique<cIPCtlrSoftCCSettingManager>(
            name.c_str(), GetRotarySetting(mCurrentLayer, rotary), mName, mPrefix, *this, GetManagerType(), GetIndex(),
            UBYTE(rotary), *mScreens[size_t(rotary % mCounts.mScreens)], mSceneHeaders, mMixerConfiguration,
            rotary >= mCounts.mScreens));
    }
    mPressSwitches.clear();
    mReleaseSwitches.clear();
    mLEDs.clear();
    // The arrays get their full length with empty pointers first, because the build methods assign
    // by index.
    mPressSwitches.resize(mCounts.mKeys);
    mReleaseSwitches.resize(mCounts.mKeys);
    mLEDs.resize(mCounts.mLEDs);
    CreateSoftSwitches();
    CreateSoftLEDs();
}

void cIPCtlrManager::BuildSwitch(eSettingKind kind, int key)
{
    auto& control = (kind == PRESS ? mPressSwitches : mReleaseSwitches)[size_t(key)];
    // The old control is destroyed before the new one is made. A plain assignment would construct
    // the new one first, and for an unchanged function two objects of the same name would exist
    // together.
    control.reset();
    const cUnitSoftControlSetting& setting = Setting(kind, mCurrentLayer, key);
    const std::string name =
        SubObjectName(kind == PRESS ? kPressFormat : kReleaseFormat, key + 1, int(setting.mFunction));
    // A Layer Change key writes this manager's current layer.
    control = setting.CreateSoftControl(name.c_str(), kind == PRESS, mName, mMixerConfiguration, nullptr, nullptr, 255);
}

void cIPCtlrManager::BuildLED(int led)
{
    auto& control = mLEDs[size_t(led)];
    // As in BuildSwitch, the old LED goes before one that may have the same name is made.
    control.reset();
    const cUnitSoftControlSetting& setting = Setting(LED, mCurrentLayer, led);
    const std::string name = SubObjectName(kLEDFormat, led + 1, int(setting.mFunction));
    // The paging control is the press switch of the same number, by its name; without that
    // switch the LED's link would wait for ever, so it then has none.
    const cSoftSwitchControl* press = led < mCounts.mKeys ? mPressSwitches[size_t(led)].get() : nullptr;
    // The LED is given this manager's own state parameter: LED index 3 of an RQC gets 4123 + 3 =
    // 4126. EntrypointMessage takes that parameter to the screen and to the controller.
    control = setting.CreateSoftLED(name.c_str(), press ? press->GetName() : nullptr, mName,
                                    UWORD(mBases[GROUP_LED_STATE] + led), mMixerConfiguration);
}

// Replaces every switch of the current layer. The LEDs may still refer to the old press switches
// afterwards, so each caller runs CreateSoftLEDs next.
void cIPCtlrManager::CreateSoftSwitches()
{
    for (int key = 0; key < mCounts.mKeys; ++key) {
        BuildSwitch(PRESS, key);
        BuildSwitch(RELEASE, key);
    }
}

void cIPCtlrManager::CreateSoftLEDs()
{
    for (int led = 0; led < mCounts.mLEDs; ++led) {
        // The LED is built first, since SetupScreen reads its state and checks what kind of LED it
        // is.
        BuildLED(led);
        SetupScreen(UBYTE(led));
    }
}

// Shows the function of one LED on a screen. The first LEDs go to the upper widgets and the next
// ones to the lower: with 6 screens, LEDs 0 to 5 are north on screens 0 to 5 and LEDs 6 to 11 are
// south on the same screens. An RQC's LEDs 12 to 18 have no widget.
void cIPCtlrManager::SetupScreen(UBYTE led)
{
    // This also turns away a model without screens, where twice the count is 0.
    if (led >= mCounts.mLEDs || led >= 2 * mCounts.mScreens)
        return;
    const cUnitSoftControlSetting& setting = Setting(LED, mCurrentLayer, led);
    cSoftLEDControl* control = mLEDs[size_t(led)].get();
    const int code = int(setting.mFunction);
    std::string label;
    eLCDButtonImages image = LCD_BUTTON_IMAGE_GREY;
    UBYTE state = 0;
    bool content = false;
    if (IsMuteCode(code)) {
        // An inverted mute reads "On" in green, a plain one "Mute" in red. The image is the one
        // for the on state, and the state comes from the LED control.
        const bool inverted = setting.GetMuteData().mInvert;
        label = inverted ? "On" : "Mute";
        image = inverted ? LCD_BUTTON_IMAGE_GREEN : LCD_BUTTON_IMAGE_RED;
        state = control ? control->GetLEDState() : 0;
        content = true;
    } else if (code == cSoftControlSetting::PRESET_RECALL) {
        const UWORD scene = setting.GetSceneRecallData();
        // The cache holds the first 500 presets: a later one has no name to show.
        const cSceneHeader* header =
            mSceneHeaders && scene < kNumberOfSceneHeaders ? mSceneHeaders->GetSceneHeader(scene) : nullptr;
        // Without a header the widget stays blank for now; NewSceneHeader calls this method again
        // when the header arrives.
        if (header) {
            label = header->mName.substr(0, kSceneNameOnScreen);
            image = LCD_BUTTON_IMAGE_GREEN;
            content = true;
        }
    } else if (code == cSoftControlSetting::PAGING) {
        label = "Page";
        image = LCD_BUTTON_IMAGE_GREEN;
        content = true;
    }
    // Has the last word over the branches above: without a working LED control the widget is
    // blank, even if the function has a label.
    if (!control || dynamic_cast<cUnusedSoftLED*>(control) || !content) {
        label.clear();
        image = LCD_BUTTON_IMAGE_GREY;
        state = 0;
        content = false;
    }
    // A blank widget is a text widget with an empty label, which replaces a button shown there
    // before.
    if (led < mCounts.mScreens) {
        mScreens[led]->SetNorthWidget(content ? LCD_NORTH_WIDGET_BUTTON : LCD_NORTH_WIDGET_TEXT, label.c_str(), image,
                                      state);
        return;
    }
    mScreens[size_t(led - mCounts.mScreens)]->SetSouthWidget(content ? LCD_SOUTH_WIDGET_BUTTON : LCD_SOUTH_WIDGET_TEXT,
                                                             TEXT_HALIGN_CENTRE, label.c_str(), image, state);
}

// Redraws both widgets of the screen that a second-half rotary shares. On an RQC number 8 gives
// LEDs 2 and 8, north and south on screen 2. For number 2 the subtraction wraps to 252, which
// SetupScreen turns away.
void cIPCtlrManager::ShowWidgets(UBYTE number)
{
    SetupScreen(UBYTE(number - mCounts.mRotaries / 2));
    SetupScreen(number);
}

// ---- Rotaries --------------------------------------------------------------------------------

void cIPCtlrManager::ResetRotary(int rotary)
{
    // Gives the rotary the full range from 0 to 65535 until its setting manager sets another.
    // Nothing is sent from here.
    sRotary& state = mRotaries[size_t(rotary)];
    state.mValue = 0;
    state.mMinimum = 0;
    state.mMaximum = 0xFFFF;
    state.mMinusInfinityAtMinimum = false;
}

// A multi switch serves two rotaries, and its latching control tells whether the second one is in
// use. Rotary 8 of an RQC belongs to switch 8 - 6 = 2; rotaries 0 to 5 give a negative number and
// send nothing.
void cIPCtlrManager::InformLatching(int rotary)
{
    const int multiSwitch = rotary - mCounts.mScreens;
    if (multiSwitch < 0 || multiSwitch >= mCounts.mMultiSwitches)
        return;
    const bool used = GetRotarySetting(mCurrentLayer, rotary).mFunction != cIPCtlrContinuousControllerSetting::UNUSED;
    InformByte(UWORD(mBases[GROUP_LATCHING_CONTROL] + multiSwitch), used ? 1 : 0);
}

// Stores and sends a value without telling the setting manager, so a manager that calls this is
// not called back. The high byte goes first: 1000 is sent as 3 and 232.
void cIPCtlrManager::SetContinuousControllerValue(UBYTE rotary, UWORD value)
{
    if (rotary >= mCounts.mRotaries)
        return;
    mRotaries[rotary].mValue = value;
    UBYTE bytes[2] = {UBYTE(value >> 8), UBYTE(value & 0xFF)};
    InformOtherObjects(UWORD(mBases[GROUP_ROTARY_VALUE] + rotary), bytes, 2);
}

// The five bytes are minimum, maximum and the flag, as in the range answer of UpdateNewObject,
// which reads the values stored here.
void cIPCtlrManager::SetContinuousControllerRange(UBYTE rotary, UWORD minimum, UWORD maximum,
                                                  bool minusInfinityAtMinimum)
{
    if (rotary >= mCounts.mRotaries)
        return;
    const UBYTE bytes[5] = {UBYTE(minimum >> 8), UBYTE(minimum & 0xFF), UBYTE(maximum >> 8), UBYTE(maximum & 0xFF),
                            BoolToUBYTE(minusInfinityAtMinimum)};
    InformOtherObjects(UWORD(mBases[GROUP_ROTARY_RANGE] + rotary), bytes, 5);
    sRotary& state = mRotaries[rotary];
    state.mMinimum = minimum;
    state.mMaximum = maximum;
    state.mMinusInfinityAtMinimum = minusInfinityAtMinimum;
}

// Nothing is stored: a later subscriber gets a value worked out from the current layer's settings.
void cIPCtlrManager::SetContinuousControllerLatching(UBYTE multiSwitch, bool latching)
{
    if (multiSwitch < mCounts.mMultiSwitches)
        InformByte(UWORD(mBases[GROUP_LATCHING_CONTROL] + multiSwitch), latching ? 1 : 0);
}

void cIPCtlrManager::SetCCSwitchState(UBYTE rotary, bool state)
{
    // Guards the remainder below against a model without screens.
    if (!mCounts.mScreens)
        return;
    const int multiSwitch = rotary % mCounts.mScreens;
    if (multiSwitch >= mCounts.mMultiSwitches)
        return;
    InformByte(UWORD(mBases[GROUP_MULTI_CC_SWITCH] + multiSwitch), state ? 1 : 0);
    // Both rotaries of the switch must agree on its state: on an RQC rotary 8 leads to switch 2
    // and to managers 2 and 8. The last argument is true here and false in
    // MultiCCSwitchStateChanged, where the change came in as a message.
    for (int each : {multiSwitch, multiSwitch + mCounts.mScreens})
        if (each < int(mSettingManagers.size()))
            mSettingManagers[size_t(each)]->RotarySwitchStateChanged(state, true);
}

void cIPCtlrManager::MultiCCSwitchStateChanged(UWORD multiSwitch, bool state)
{
    for (int rotary : {int(multiSwitch), int(multiSwitch) + mCounts.mScreens})
        if (rotary < int(mSettingManagers.size()))
            mSettingManagers[size_t(rotary)]->RotarySwitchStateChanged(state, false);
}

// Stores one rotary setting and applies it if its layer is shown. It does not tell the
// subscribers: EntrypointMessage passes the message on, and SetStatus calls InformRotarySetting.
void cIPCtlrManager::NewContinuousControllerSetting(UBYTE layer, UBYTE rotary,
                                                    const cIPCtlrContinuousControllerSetting& setting)
{
    if (layer >= mCounts.mLayers || rotary >= mCounts.mRotaries)
        return;
    cIPCtlrContinuousControllerSetting& stored = mRotarySettings[size_t(layer * mCounts.mRotaries + rotary)];
    // An equal setting ends here, so the storage is not written and the live manager is not
    // restarted for nothing.
    if (stored == setting)
        return;
    // Has to come before StoreRotary, which packs from the array.
    stored = setting;
    mPackedSettingsValid = false;
    StoreRotary(layer, rotary);
    // A setting of another layer is only stored; LayerChanged hands it to the manager when that
    // layer is selected.
    if (layer != mCurrentLayer)
        return;
    if (rotary < mSettingManagers.size())
        mSettingManagers[rotary]->NewSetting(stored, mMixerConfiguration);
    // The change may have taken the second rotary of a switch into or out of use.
    InformLatching(rotary);
}

// ---- Settings --------------------------------------------------------------------------------

void cIPCtlrManager::NewSetting(eSettingKind kind, UBYTE layer, UBYTE number, const cUnitSoftControlSetting& setting)
{
    // The one way a key or LED setting changes after loading. Array, packed block and storage
    // image change together, then the live object if the layer is current. As for the rotaries,
    // telling the subscribers is left to the caller.
    const int count = kind == LED ? mCounts.mLEDs : mCounts.mKeys;
    if (layer >= mCounts.mLayers || number >= count)
        return;
    cUnitSoftControlSetting& stored = mSettings[kind][size_t(layer * count + number)];
    if (stored == setting)
        return;
    stored = setting;
    // Without this the next status block would still carry the old setting.
    mPackedSettingsValid = false;
    stored.ToImage(Cell(kind, layer, number));
    if (layer != mCurrentLayer)
        return;
    if (kind == LED) {
        BuildLED(number);
        SetupScreen(number);
        return;
    }
    // Only the switch that changed is rebuilt; the other switch of the same key keeps running.
    BuildSwitch(kind, number);
    // A Paging LED follows press switch n by its name: it is rebuilt with it.
    if (kind == PRESS && number < mCounts.mLEDs &&
        Setting(LED, layer, number).mFunction == cSoftControlSetting::PAGING) {
        BuildLED(number);
        SetupScreen(number);
    }
}

void cIPCtlrManager::NewSoftSwitchPressSetting(UBYTE layer, UBYTE key, const cUnitSoftControlSetting& setting)
{
    NewSetting(PRESS, layer, key, setting);
}

void cIPCtlrManager::NewSoftSwitchReleaseSetting(UBYTE layer, UBYTE key, const cUnitSoftControlSetting& setting)
{
    NewSetting(RELEASE, layer, key, setting);
}

void cIPCtlrManager::NewSoftLEDSetting(UBYTE layer, UBYTE led, const cUnitSoftControlSetting& setting)
{
    NewSetting(LED, layer, led, setting);
}

// Sends the setting as it is stored, so NewSetting has to run first.
void cIPCtlrManager::InformSetting(eSettingKind kind, int layer, int number)
{
    Setting(kind, layer, number).SetLengthAndPackMessage(mInformMessage);
    mInformMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mInformMessage.SetDestination(cVNNetMessage::kNoHandle);
    mInformMessage.SetSource(mHandle);
    mInformMessage.SetMethod(SettingParameter(kind, layer, number));
    InformOtherObjects(mInformMessage);
}

void cIPCtlrManager::InformRotarySetting(int layer, int rotary)
{
    GetRotarySetting(layer, rotary).SetLengthAndPackMessage(mInformMessage);
    mInformMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mInformMessage.SetDestination(cVNNetMessage::kNoHandle);
    mInformMessage.SetSource(mHandle);
    mInformMessage.SetMethod(UWORD(mBases[GROUP_ROTARY_SETTINGS] + layer * mCounts.mRotaries + rotary));
    InformOtherObjects(mInformMessage);
}

void cIPCtlrManager::InformByte(UWORD method, UBYTE value)
{
    InformOtherObjects(method, &value, 1);
}

// ---- Layers and configuration ----------------------------------------------------------------

void cIPCtlrManager::LayerChanged(const cVNNetMessage& message)
{
    mCurrentLayer = message.GetDataBufferUBYTE(0); // checked against the layer count
    // From here on the helpers read mCurrentLayer, which is why it is set first. All live objects
    // are replaced from the new layer's settings, with the switches ahead of the LEDs.
    RetakeRotarySettings();
    for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary)
        InformLatching(rotary);
    CreateSoftSwitches();
    CreateSoftLEDs();
}

// The settings stay as they are, but the live objects were built with the configuration and have
// to take it again. Latching depends only on layer and settings, so it is not sent again.
void cIPCtlrManager::NewMixerConfiguration()
{
    CreateSoftSwitches();
    CreateSoftLEDs();
    RetakeRotarySettings();
}

void cIPCtlrManager::RetakeRotarySettings()
{
    for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary) {
        // The reset comes before NewSetting, or it would wipe out a value or range the manager
        // sets while taking its setting.
        ResetRotary(rotary);
        if (rotary < int(mSettingManagers.size()))
            mSettingManagers[size_t(rotary)]->NewSetting(GetRotarySetting(mCurrentLayer, rotary), mMixerConfiguration);
    }
}

// Fills in names that were missing when SetupScreen ran, and updates names that changed. Other
// layers need nothing, as their screens are set up when the layer is selected.
void cIPCtlrManager::NewSceneHeader(UWORD scene)
{
    for (int led = 0; led < mCounts.mLEDs; ++led) {
        const cUnitSoftControlSetting& setting = Setting(LED, mCurrentLayer, led);
        if (setting.mFunction == cSoftControlSetting::PRESET_RECALL && setting.GetSceneRecallData() == scene)
            SetupScreen(UBYTE(led));
    }
}

// ---- Brightness ------------------------------------------------------------------------------

void cIPCtlrManager::InformOtherObjectsOfBrightnessValue(UWORD value)
{
    // The same value three times, high byte first, in the layout UpdateNewObject gives a new
    // subscriber.
    UBYTE bytes[6];
    for (int i = 0; i < 3; ++i) {
        bytes[2 * i] = UBYTE(value >> 8);
        bytes[2 * i + 1] = UBYTE(value & 0xFF);
    }
    InformOtherObjects(kBrightnessObject, bytes, sizeof bytes);
}

// Sends even when nothing was dimmed, so it also serves to show a newly chosen level.
void cIPCtlrManager::SetNormalBrightness()
{
    InformOtherObjectsOfBrightnessValue(UWORD(*mBrightness * kBrightnessStep));
    mDimmed = false;
}

void cIPCtlrManager::DimDisplays()
{
    // At level 0 the value sent is 0, and the dimmed value could make the displays brighter. The
    // flag is set all the same, so that the ticks stop.
    if (*mBrightness != 0)
        InformOtherObjectsOfBrightnessValue(kDimmedBrightness);
    mDimmed = true;
}

// Steps up on each press and goes from the highest level back to 0; a release does nothing. Two
// messages follow: the value for the displays and the level for those that show the setting.
void cIPCtlrManager::BrightnessSwitchPressed(bool pressed)
{
    if (!pressed)
        return;
    *mBrightness = *mBrightness >= kMaxBrightness ? 0 : UBYTE(*mBrightness + 1);
    InformOtherObjectsOfBrightnessValue(UWORD(*mBrightness * kBrightnessStep));
    InformByte(kBrightnessLevel, *mBrightness);
}

// Only restarts the count and the ticks. Dimmed displays come back in the next ActionTick, which
// sees mDimmed.
void cIPCtlrManager::Activity()
{
    mInactivity = 0;
    RequestTickIfDimming();
}

void cIPCtlrManager::RequestTickIfDimming()
{
    // Counting towards the dim, or due to dim: once dimmed nothing is due until some activity.
    if (*mDimEnable && (mInactivity < kIdleTicksBeforeDim || !mDimmed))
        RequestOwnTick();
}

// Each tick asks for the next one, so the chain ends when a branch returns without asking. With a
// limit of N, ticks 1 to N after some activity count up and tick N + 1 dims; after that nothing
// runs until Activity starts it again.
void cIPCtlrManager::ActionTick()
{
    cIPCtlrManagerBase::ActionTick();
    if (!*mDimEnable)
        return;
    if (mInactivity >= kIdleTicksBeforeDim) {
        if (!mDimmed)
            DimDisplays();
        return;
    }
    ++mInactivity;
    // The count was below the limit although the displays are dim, so there has been activity
    // since they were dimmed.
    if (mDimmed)
        SetNormalBrightness();
    RequestOwnTick();
}

// ---- Messages --------------------------------------------------------------------------------

bool cIPCtlrManager::HasBytes(const cVNNetMessage& message, int bytes, const char* what) const
{
    if (message.GetLength() >= bytes)
        return true;
    DEBUG_ERR_TRACE("%s of %d bytes ignored, %d needed, Object Name: \"%s\"", what, int(message.GetLength()), bytes,
                    NameText());
    return false;
}

// Handles the fixed parameters first, then the groups found by GroupOf; the base class gets the
// rest. Most branches change this manager before they pass the message on, so a subscriber hears
// of a value after it is in place.
void cIPCtlrManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_GET_CURRENT_STORE:
        WriteStatus(mReplyMessage);
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        return;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // While the recall is safed the block is dropped without a reply.
        if (!mRecallSafe)
            SetStatus(message);
        return;
    case kBrightnessSwitch:
        if (!HasBytes(message, 1, "Brightness switch"))
            return;
        BrightnessSwitchPressed(message.GetDataBufferUBYTE(0) != 0);
        Activity();
        return;
    case kBrightnessLevel: {
        if (!HasBytes(message, 1, "Brightness level"))
            return;
        const UBYTE level = message.GetDataBufferUBYTE(0);
        if (level > kMaxBrightness) {
            DEBUG_ERR_TRACE("Brightness level %d refused, Object Name: \"%s\"", int(level), NameText());
            // The sender may already show the refused level, so the kept one is sent out to
            // correct it.
            InformByte(kBrightnessLevel, *mBrightness);
            return;
        }
        *mBrightness = level;
        // Sends the new level at once, even if the displays were dimmed, and clears the dimmed
        // flag.
        SetNormalBrightness();
        InformOtherObjects(message);
        Activity();
        return;
    }
    case kLayer: {
        if (!HasBytes(message, 1, "Layer"))
            return;
        const UBYTE layer = message.GetDataBufferUBYTE(0);
        if (layer >= mCounts.mLayers) {
            // The layer has no settings: every editor and Layer LED is shown the current one again.
            DEBUG_ERR_TRACE("Layer %d refused, the controller has %d, Object Name: \"%s\"", int(layer),
                            int(mCounts.mLayers), NameText());
            InformByte(kLayer, mCurrentLayer);
            return;
        }
        LayerChanged(message);
        InformOtherObjects(message);
        return;
    }
    case kDimEnable: {
        if (!HasBytes(message, 1, "Dim enable"))
            return;
        *mDimEnable = message.GetDataBufferUBYTE(0) != 0 ? 1 : 0;
        // Has to happen here: with dimming off ActionTick returns early and would leave the
        // displays dim.
        if (!*mDimEnable && mDimmed)
            SetNormalBrightness();
        InformOtherObjects(message);
        if (*mDimEnable)
            Activity();
        return;
    }
    default: break;
    }

    eGroup group;
    int index;
    if (!GroupOf(method, group, index)) {
        cIPCtlrManagerBase::EntrypointMessage(message);
        return;
    }
    switch (group) {
    case GROUP_KEY_STATE: {
        if (!HasBytes(message, 1, "Key state"))
            return;
        const bool state = UBYTEToBool(message.GetDataBufferUBYTE(0));
        // Both switches of the key get both edges. The press flag given to each when it was built
        // tells them apart.
        if (mPressSwitches[size_t(index)])
            mPressSwitches[size_t(index)]->SwitchStateChanged(state);
        if (mReleaseSwitches[size_t(index)])
            mReleaseSwitches[size_t(index)]->SwitchStateChanged(state);
        InformOtherObjects(message);
        Activity();
        return;
    }
    case GROUP_LED_STATE: {
        // The widget follows its LED: index 2 of an RQC sets the north state of screen 2, index 8
        // the south state of the same screen. Later LEDs have no widget and are only passed on.
        if (message.GetLength() >= 1 && index < 2 * mCounts.mScreens) {
            const UBYTE state = message.GetDataBufferUBYTE(0);
            if (index < mCounts.mScreens)
                mScreens[size_t(index)]->SetNorthWidgetState(state);
            else
                mScreens[size_t(index - mCounts.mScreens)]->SetSouthWidgetState(state);
        }
        InformOtherObjects(message);
        return;
    }
    case GROUP_PRESS_SETTINGS:
    case GROUP_RELEASE_SETTINGS:
    case GROUP_LED_SETTINGS: {
        cSoftControlSetting read;
        int position = 0;
        if (!read.FromMessage(message, position, SixtyFourInputs())) {
            // Outside input: a record the reader refuses is neither kept nor passed on.
            DEBUG_ERR_TRACE("Setting of parameter %d refused, Object Name: \"%s\"", int(method), NameText());
            return;
        }
        const eSettingKind kind = group == GROUP_PRESS_SETTINGS     ? PRESS
                                  : group == GROUP_RELEASE_SETTINGS ? RELEASE
                                                                    : LED;
        const int count = kind == LED ? mCounts.mLEDs : mCounts.mKeys;
        // Index 43 in an RQC's press settings is layer 43 / 19 = 2 and key 5. An index exists only
        // in a group with members, so the count is not 0.
        NewSetting(kind, UBYTE(index / count), UBYTE(index % count), cUnitSoftControlSetting(read));
        // Passed on even if NewSetting found the setting unchanged.
        InformOtherObjects(message);
        return;
    }
    case GROUP_MULTI_CC_SWITCH:
        if (!HasBytes(message, 1, "Multi controller switch"))
            return;
        MultiCCSwitchStateChanged(UWORD(index), UBYTEToBool(message.GetDataBufferUBYTE(0)));
        Activity();
        return;
    case GROUP_ROTARY_VALUE: {
        // The second half of the value numbers has no rotary behind it: on an RQC indexes 12 to 23
        // go to the base class.
        if (index >= mCounts.mRotaries) {
            cIPCtlrManagerBase::EntrypointMessage(message);
            return;
        }
        if (!HasBytes(message, 2, "Rotary value"))
            return;
        mRotaries[size_t(index)].mValue = message.GetDataBufferUWORD(0);
        // A value that comes in as a message has to reach the setting manager, unlike one set
        // through SetContinuousControllerValue.
        if (size_t(index) < mSettingManagers.size())
            mSettingManagers[size_t(index)]->ContinuousControllerValueChanged(mRotaries[size_t(index)].mValue);
        InformOtherObjects(message);
        Activity();
        return;
    }
    case GROUP_ROTARY_SETTINGS: {
        cIPCtlrContinuousControllerSetting read;
        int position = 0;
        if (!read.FromMessage(message, position))
            return; // reported by the reader
        // Same split as for the keys, by the number of rotaries: index 43 on an RQC is layer 3,
        // rotary 7.
        NewContinuousControllerSetting(UBYTE(index / mCounts.mRotaries), UBYTE(index % mCounts.mRotaries), read);
        InformOtherObjects(message);
        return;
    }
    // Latching and range numbers are outputs of this manager, so messages to them are left to the
    // base class.
    default: cIPCtlrManagerBase::EntrypointMessage(message); return;
    }
}

void cIPCtlrManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    cVNNetMessage& reply = mReplyMessage;
    reply.SetLength(0);
    eGroup group;
    int index = 0;
    // The group holds a value only when this is true, so each group test below checks it first.
    const bool inGroup = GroupOf(sourceMethod, group, index);
    if (sourceMethod == kBrightnessObject) {
        const UWORD value = UWORD(*mBrightness * kBrightnessStep);
        for (int i = 0; i < 3; ++i)
            reply.AppendDataBufferUWORD(value);
        // The subscriber is given the normal brightness, so the idle count restarts to match. If
        // the displays were dimmed, the next tick sends the normal value to everyone.
        mInactivity = 0;
        RequestTickIfDimming();
    } else if (sourceMethod == kBrightnessLevel) {
        reply.AppendDataBufferUBYTE(*mBrightness);
    } else if (sourceMethod == kLayer) {
        reply.AppendDataBufferUBYTE(mCurrentLayer);
    } else if (sourceMethod == kDimEnable) {
        reply.AppendDataBufferUBYTE(*mDimEnable);
    } else if (inGroup && group == GROUP_LED_STATE) {
        // The state comes from the LED control itself; a LED without one counts as off.
        cSoftLEDControl* led = mLEDs[size_t(index)].get();
        reply.AppendDataBufferUBYTE(led ? led->GetLEDState() : 0);
    } else if (inGroup &&
               (group == GROUP_PRESS_SETTINGS || group == GROUP_RELEASE_SETTINGS || group == GROUP_LED_SETTINGS)) {
        const eSettingKind kind = group == GROUP_PRESS_SETTINGS     ? PRESS
                                  : group == GROUP_RELEASE_SETTINGS ? RELEASE
                                                                    : LED;
        const int count = kind == LED ? mCounts.mLEDs : mCounts.mKeys;
        Setting(kind, index / count, index % count).SetLengthAndPackMessage(reply);
    } else if (inGroup && group == GROUP_ROTARY_SETTINGS) {
        GetRotarySetting(index / mCounts.mRotaries, index % mCounts.mRotaries).SetLengthAndPackMessage(reply);
    } else if (inGroup && group == GROUP_MULTI_CC_SWITCH) {
        // MultiCCSwitchStateChanged and SetCCSwitchState give both rotaries of a switch the same
        // state, so the first one can answer for the pair.
        const bool pushed = size_t(index) < mSettingManagers.size() && mSettingManagers[size_t(index)]->GetPushState();
        reply.AppendDataBufferUBYTE(BoolToUBYTE(pushed));
    } else if (inGroup && group == GROUP_LATCHING_CONTROL) {
        // The same rule as in InformLatching, seen from the switch: switch 2 of an RQC asks about
        // rotary 8.
        const int rotary = index + mCounts.mScreens;
        const bool used = rotary < mCounts.mRotaries && GetRotarySetting(mCurrentLayer, rotary).mFunction !=
                                                            cIPCtlrContinuousControllerSetting::UNUSED;
        reply.AppendDataBufferUBYTE(BoolToUBYTE(used));
    } else if (inGroup && group == GROUP_ROTARY_VALUE && index < mCounts.mRotaries) {
        reply.AppendDataBufferUWORD(mRotaries[size_t(index)].mValue);
    } else if (inGroup && group == GROUP_ROTARY_RANGE) {
        const sRotary& rotary = mRotaries[size_t(index)];
        reply.AppendDataBufferUWORD(rotary.mMinimum);
        reply.AppendDataBufferUWORD(rotary.mMaximum);
        reply.AppendDataBufferUBYTE(BoolToUBYTE(rotary.mMinusInfinityAtMinimum));
    } else {
        cIPCtlrManagerBase::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    reply.SetConnectionId(connectionId);
    reply.SetDestination(handle);
    reply.SetSource(mHandle);
    reply.SetMethod(destinationMethod);
    SyscallSendMessage(reply);
}

// ---- Links to the controller -----------------------------------------------------------------

std::string cIPCtlrManager::ControllerPath(const char* format, int number) const
{
    char object[64];
    std::snprintf(object, sizeof object, format, number);
    // Has room for the host name, the slash and the longest object name that fits above.
    char path[kHostSize + sizeof object + 1];
    std::snprintf(path, sizeof path, "%s/%s", GetTargetHostName(), object);
    return path;
}

// Queues every link between this manager and the controller, source first. Key states and the
// brightness switch come from the controller, while LEDs, latching, ranges and brightness go to
// it. The paths use the target host name of the moment, so it has to be set before the call.
void cIPCtlrManager::CreateAssignments()
{
    for (int key = 0; key < mCounts.mKeys; ++key)
        QueueSoftControlLink(ControllerPath(kControllerSwitch, key + 1).c_str(), kControlParameter, mName,
                             UWORD(mBases[GROUP_KEY_STATE] + key), false, false);
    for (int led = 0; led < mCounts.mLEDs; ++led)
        QueueSoftControlLink(mName, UWORD(mBases[GROUP_LED_STATE] + led),
                             ControllerPath(kControllerLED, led + 1).c_str(), kControlParameter, true, false);
    for (int multiSwitch = 0; multiSwitch < mCounts.mMultiSwitches; ++multiSwitch)
        QueueSoftControlLink(ControllerPath(kControllerMultiSwitch, multiSwitch + 1).c_str(), kControlParameter, mName,
                             UWORD(mBases[GROUP_MULTI_CC_SWITCH] + multiSwitch), true, true);
    for (int multiSwitch = 0; multiSwitch < mCounts.mMultiSwitches; ++multiSwitch)
        QueueSoftControlLink(mName, UWORD(mBases[GROUP_LATCHING_CONTROL] + multiSwitch),
                             ControllerPath(kControllerLatching, multiSwitch + 1).c_str(), kControlParameter, true,
                             false);
    for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary) {
        const std::string path = ControllerPath(kControllerRotary, rotary + 1);
        QueueSoftControlLink(mName, UWORD(mBases[GROUP_ROTARY_RANGE] + rotary), path.c_str(), kRotaryRange, true,
                             false);
        QueueSoftControlLink(mName, UWORD(mBases[GROUP_ROTARY_VALUE] + rotary), path.c_str(), kRotaryValue, true, true);
    }
    for (int screen = 0; screen < mCounts.mScreens; ++screen)
        mScreens[size_t(screen)]->LinkToLCDScreen(ControllerPath(kControllerScreen, screen + 1).c_str());
    QueueSoftControlLink(mName, kBrightnessObject, ControllerPath(kControllerBrightnessObject, 0).c_str(),
                         kControlParameter, true, false);
    // RQA and RQB get no brightness switch link; their level changes through the level parameter
    // or a status block.
    if (GetManagerType() != IPCTLR_RQA && GetManagerType() != IPCTLR_RQB)
        QueueSoftControlLink(ControllerPath(kControllerBrightnessSwitch, 0).c_str(), kControlParameter, mName,
                             kBrightnessSwitch, false, false);
}

// ---- Status block ----------------------------------------------------------------------------

const std::vector<UBYTE>& cIPCtlrManager::PackedSettings() const
{
    // A store, the undo scene taken before a recall and the recall itself each ask for the block:
    // its settings are packed once and kept until one of them changes.
    if (mPackedSettingsValid)
        return mPackedSettings;
    // Every layer's key and LED settings, then its rotaries. The string functions pack only the
    // bytes they hold: the settings are packed once into room for the longest records (a record
    // fits a stored image without its code) and taken at the length the packing reached.
    constexpr long kLongestRecord = 1 + cSoftControlSetting::kImageSize - cSoftControlSetting::kImageCodeSize;
    // An RQC has 6 x (2 x 19 + 19) = 342 key and LED settings, and 72 rotary settings on top.
    const long settings = long(mCounts.mLayers) * (2 * mCounts.mKeys + mCounts.mLEDs);
    const long rotaryBytes =
        long(cIPCtlrContinuousControllerSetting::kPackedSize) * mCounts.mLayers * mCounts.mRotaries;
    const long room = settings * kLongestRecord + rotaryBytes;
    // Shared by the managers of the thread: one buffer of the largest model's room.
    static thread_local cVNNetMessage packed;
    std::unique_ptr<cVNNetMessage> measured;
    cVNNetMessage* out = &packed;
    // Compared as long, before the cast to UWORD could cut a size that is too large.
    if (room <= long(cVNNetMessage::kMaxLength)) {
        packed.SetLength(UWORD(room));
    } else {
        // Too long to pack into room for the longest records: measured first.
        measured = std::make_unique<cVNNetMessage>();
        cVNNetMessage scratch;
        long length = rotaryBytes;
        for (int layer = 0; layer < mCounts.mLayers; ++layer)
            for (int i = 0; i < 2 * mCounts.mKeys + mCounts.mLEDs; ++i) {
                // One counter covers keys and LEDs: even numbers are press and odd ones release
                // settings of key i / 2, and the LEDs follow. On an RQC 5 is the release of key 2
                // and 38 is LED 0.
                const cUnitSoftControlSetting& setting =
                    i < 2 * mCounts.mKeys ? (i % 2 ? GetReleaseSetting(layer, i / 2) : GetPressSetting(layer, i / 2))
                                          : GetLEDSetting(layer, i - 2 * mCounts.mKeys);
                scratch.SetLength(UWORD(setting.GetMessageLength() + 1));
                int position = 0;
                setting.PackMessage(scratch, position);
                // Counts the position the packing reached, not the length the setting announced.
                length += position;
            }
        measured->SetLength(UWORD(length));
        out = measured.get();
    }
    // SetStatus reads in exactly this order: for each layer press and release key by key, then the
    // LEDs, then the rotaries. A change here needs the same change there, and blocks already
    // stored would no longer read.
    int position = 0;
    for (int layer = 0; layer < mCounts.mLayers; ++layer) {
        for (int key = 0; key < mCounts.mKeys; ++key) {
            GetPressSetting(layer, key).PackMessage(*out, position);
            GetReleaseSetting(layer, key).PackMessage(*out, position);
        }
        for (int led = 0; led < mCounts.mLEDs; ++led)
            GetLEDSetting(layer, led).PackMessage(*out, position);
        for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary)
            GetRotarySetting(layer, rotary).PackMessage(*out, position);
    }
    // Drops the unused room behind the last record and stays within the buffer.
    const long kept = std::min<long>(position, out->GetLength());
    mPackedSettings.assign(out->GetDataBuffer(), out->GetDataBuffer() + kept);
    mPackedSettingsValid = true;
    return mPackedSettings;
}

void cIPCtlrManager::WriteStatus(cVNNetMessage& message) const
{
    const std::vector<UBYTE>& settings = PackedSettings();
    // The header is the version in byte 0, the brightness in bytes 1 and 2 and dim enable in byte
    // 3; the packed settings follow. The total is held to the longest message.
    message.SetLength(UWORD(std::min<size_t>(kStatusHeaderSize + settings.size(), cVNNetMessage::kMaxLength)));
    message.SetDataBufferUBYTE(CURRENT_VERSION, 0);
    message.SetDataBufferUWORD(*mBrightness, 1);
    message.SetDataBufferUBYTE(*mDimEnable, 3);
    std::memcpy(message.GetDataBuffer() + kStatusHeaderSize, settings.data(),
                size_t(message.GetLength() - kStatusHeaderSize));
}

// Works in two passes: everything is read into local lists first, and only a block that reads
// completely is applied, setting by setting where it differs. A refused block therefore changes
// nothing.
void cIPCtlrManager::SetStatus(const cVNNetMessage& message)
{
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("Empty status block refused, Object Name: \"%s\"", NameText());
        return;
    }
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != IP_CONTROLLER_MANAGER_VERSION_1 && version != IP_CONTROLLER_MANAGER_VERSION_2) {
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", int(version));
        return;
    }
    // Version 1 has no dim enable byte, so its settings start one byte earlier.
    const int header = version == IP_CONTROLLER_MANAGER_VERSION_1 ? 3 : 4;
    if (message.GetLength() < header) {
        DEBUG_ERR_TRACE("Status block of %d bytes refused, Object Name: \"%s\"", int(message.GetLength()), NameText());
        return;
    }
    // A recall gives most managers back the block they hold (a scene stored since their last
    // change, or the undo scene): reading its hundreds of records would find every one the same.
    // Only the brightness is told again, as a read of the block does.
    if (version == CURRENT_VERSION && *mBrightness <= kMaxBrightness) {
        // A match needs the same length, brightness, dim enable and setting bytes. A block that
        // says the same in other bytes, such as a dim enable of 2 for 1, just takes the long way
        // below.
        const std::vector<UBYTE>& settings = PackedSettings();
        const UBYTE* block = message.GetDataBuffer();
        if (size_t(message.GetLength()) == kStatusHeaderSize + settings.size() &&
            message.GetDataBufferUWORD(1) == *mBrightness && block[3] == *mDimEnable &&
            std::memcmp(block + kStatusHeaderSize, settings.data(), settings.size()) == 0) {
            InformOtherObjectsOfBrightnessValue(UWORD(*mBrightness * kBrightnessStep));
            return;
        }
    }
    // Outside input (a copy from another slot, a scene): every record is read, and the length
    // checked against what they allow, before anything changes; another model's block would
    // otherwise be read misaligned into wrong settings.
    const int layers = mCounts.mLayers;
    std::vector<cUnitSoftControlSetting> read[3];
    read[PRESS].reserve(size_t(layers * mCounts.mKeys));
    read[RELEASE].reserve(size_t(layers * mCounts.mKeys));
    read[LED].reserve(size_t(layers * mCounts.mLEDs));
    std::vector<cIPCtlrContinuousControllerSetting> rotaries;
    rotaries.reserve(size_t(layers * mCounts.mRotaries));
    // The position moves by the bytes read, while allowed adds up the most each setting may take.
    // A block longer than that does not belong to this set of counts.
    int position = header;
    int allowed = header;
    for (int layer = 0; layer < layers; ++layer) {
        for (int i = 0; i < 2 * mCounts.mKeys + mCounts.mLEDs; ++i) {
            const eSettingKind kind = i < 2 * mCounts.mKeys ? (i % 2 ? RELEASE : PRESS) : LED;
            // Read in place: a setting is some 200 bytes, and a block holds hundreds.
            cUnitSoftControlSetting& setting = read[kind].emplace_back();
            if (!setting.FromMessage(message, position, SixtyFourInputs())) {
                DEBUG_ERR_TRACE("Status block refused: setting %d of layer %d does not read, Object Name: \"%s\"",
                                i + 1, layer, NameText());
                return;
            }
            allowed += setting.GetMessageLength();
        }
        for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary) {
            cIPCtlrContinuousControllerSetting setting;
            if (!setting.FromMessage(message, position)) {
                DEBUG_ERR_TRACE("Status block refused: rotary %d of layer %d does not read, Object Name: \"%s\"",
                                rotary + 1, layer, NameText());
                return;
            }
            allowed += cIPCtlrContinuousControllerSetting::kPackedSize;
            rotaries.push_back(setting);
        }
    }
    if (message.GetLength() > allowed) {
        DEBUG_ERR_TRACE("Status block of %d bytes refused, at most %d fit these settings, Object Name: \"%s\"",
                        int(message.GetLength()), allowed, NameText());
        return;
    }

    // A level out of range costs only the level: the settings of the block are still applied.
    const UWORD level = message.GetDataBufferUWORD(1);
    if (level > kMaxBrightness) {
        DEBUG_ERR_TRACE("Brightness level %d of a status block refused, level %d kept, Object Name: \"%s\"", int(level),
                        int(*mBrightness), NameText());
    } else {
        *mBrightness = UBYTE(level);
        InformOtherObjectsOfBrightnessValue(UWORD(*mBrightness * kBrightnessStep));
    }
    if (version == IP_CONTROLLER_MANAGER_VERSION_2) {
        // Brought to 0 or 1 before the comparison, because the stored flag holds only these two.
        const UBYTE dim = message.GetDataBufferUBYTE(3) != 0 ? 1 : 0;
        if (dim != *mDimEnable) {
            *mDimEnable = dim;
            InformByte(kDimEnable, dim);
            if (dim)
                Activity();
        }
    }
    for (int layer = 0; layer < layers; ++layer) {
        for (int key = 0; key < mCounts.mKeys; ++key)
            for (eSettingKind kind : {PRESS, RELEASE}) {
                const cUnitSoftControlSetting& setting = read[kind][size_t(layer * mCounts.mKeys + key)];
                // NewSetting would notice an equal setting by itself, but the test here also
                // spares the subscribers a message for it.
                if (setting == Setting(kind, layer, key))
                    continue;
                // Stored first, then sent, since InformSetting packs what is stored. Settings of
                // other layers are stored and sent too, though only the current layer has live
                // objects to rebuild.
                NewSetting(kind, UBYTE(layer), UBYTE(key), setting);
                InformSetting(kind, layer, key);
            }
        for (int led = 0; led < mCounts.mLEDs; ++led) {
            const cUnitSoftControlSetting& setting = read[LED][size_t(layer * mCounts.mLEDs + led)];
            if (setting == Setting(LED, layer, led))
                continue;
            NewSetting(LED, UBYTE(layer), UBYTE(led), setting);
            InformSetting(LED, layer, led);
        }
        for (int rotary = 0; rotary < mCounts.mRotaries; ++rotary) {
            const cIPCtlrContinuousControllerSetting& setting = rotaries[size_t(layer * mCounts.mRotaries + rotary)];
            if (setting == GetRotarySetting(layer, rotary))
                continue;
            // Takes the same path as a single rotary setting that arrives by message, so array,
            // storage cell and live manager stay in step.
            NewContinuousControllerSetting(UBYTE(layer), UBYTE(rotary), setting);
            InformRotarySetting(layer, rotary);
        }
    }
}
