#pragma once

#include "Common/IPControllers/IPCtlrContinuousControllerSetting.h"
#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerBase.h"
#include "VNNet/Core/VNNetMessage.h"

#include <memory>
#include <string>
#include <vector>

class cIPCtlrLCDScreenManager;
class cIPCtlrSoftCCSettingManager;
class cMainframeSceneHeaderGetter;
class cSoftLEDControl;
class cSoftSwitchControl;

/// The unit's manager of one wall-panel remote controller (RQC, RQD, RQA or RQB) once linked:
/// keeps per layer the press, release and LED setting of every key and the setting of every
/// rotary in non-volatile storage, builds the current layer's soft switches and LEDs, one LCD
/// screen manager per screen, links its parameters to the controller's objects when the link
/// completes, mirrors the LEDs on the LCD widgets and runs the display brightness with an
/// inactivity dimmer. Made by the controller holder; Syscall thread (or under the poll lock).
class cIPCtlrManager : public cIPCtlrManagerBase
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 0x362D;
    static constexpr UWORD SENTINEL_END = 0x732B;
    static constexpr UBYTE IP_CONTROLLER_MANAGER_VERSION_1 = 1;
    static constexpr UBYTE IP_CONTROLLER_MANAGER_VERSION_2 = 2;
    static constexpr UBYTE CURRENT_VERSION = IP_CONTROLLER_MANAGER_VERSION_2;
    static constexpr int kRotaryCellSize = 16;
    static constexpr int kPrefixSize = 10;
    static constexpr UBYTE kMaxBrightness = 10;
    static constexpr UBYTE kDefaultBrightness = 9;
    static constexpr UWORD kBrightnessStep = 102;
    static constexpr UWORD kDimmedBrightness = 50;
    /// Idle ticks counted before the displays dim (the next one dims them).
    static constexpr UWORD kIdleTicksBeforeDim = 500;
    /// Scenes whose header the getter holds.
    static constexpr UWORD kNumberOfSceneHeaders = 500;
    static constexpr int kSceneNameOnScreen = 10;

    enum : UWORD
    {
        kUnusedParameter = 4098,
        kBrightnessSwitch = 4099,
        kBrightnessObject = 4100,
        kBrightnessLevel = 4101,
        kLayer = 4102,
        kDimEnable = 4103,
        kFirstGroupParameter = 4104,
    };

    /// The parameter groups, numbered as the tables of the controller's parameters are.
    enum eGroup
    {
        GROUP_KEY_STATE = 0,
        GROUP_LED_STATE = 1,
        GROUP_PRESS_SETTINGS = 2,
        GROUP_RELEASE_SETTINGS = 3,
        GROUP_LED_SETTINGS = 4,
        GROUP_MULTI_CC_SWITCH = 5,
        GROUP_LATCHING_CONTROL = 6,
        GROUP_ROTARY_VALUE = 7,
        GROUP_ROTARY_RANGE = 8,
        GROUP_ROTARY_SETTINGS = 9,
        kNumberOfGroups = 10,
    };

    struct sCounts
    {
        UBYTE mRotaries = 0;
        UBYTE mScreens = 0;
        UBYTE mKeys = 0;
        UBYTE mLEDs = 0;
        UBYTE mLayers = 0;
        UBYTE mMultiSwitches = 0;
        UWORD mParameters = 0;
    };

    /// Counts of a model; all zero (and reported when report is set) for any other type.
    static sCounts CountsOf(eIPControllerManagerType type, bool report = false);

    /// sceneHeaders: the holder's preset header cache, shared by every manager; may be null
    /// (preset names then show nothing).
    cIPCtlrManager(cIPCtlrManagerHolderInterface& holder, const char* name, eIPControllerManagerType type, UBYTE index,
                   cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration,
                   cMainframeSceneHeaderGetter* sceneHeaders);
    ~cIPCtlrManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void CreateAssignments() override;

    // ---- From the holder ----
    void NewSceneHeader(UWORD scene);
    void NewMixerConfiguration();
    void SetRecallSafe(bool safe) { mRecallSafe = safe; }
    bool IsRecallSafe() const { return mRecallSafe; }

    // ---- From the rotaries' setting managers ----
    void SetContinuousControllerValue(UBYTE rotary, UWORD value);
    void SetContinuousControllerRange(UBYTE rotary, UWORD minimum, UWORD maximum, bool minusInfinityAtMinimum);
    void SetContinuousControllerLatching(UBYTE multiSwitch, bool latching);
    void SetCCSwitchState(UBYTE rotary, bool state);
    void MultiCCSwitchStateChanged(UWORD multiSwitch, bool state);
    void ShowWidgets(UBYTE number);
    /// Draws the screen widget that mirrors led; nothing for an LED without a widget.
    void SetupScreen(UBYTE led);

    // ---- Settings ----
    void NewSoftSwitchPressSetting(UBYTE layer, UBYTE key, const cUnitSoftControlSetting& setting);
    void NewSoftSwitchReleaseSetting(UBYTE layer, UBYTE key, const cUnitSoftControlSetting& setting);
    void NewSoftLEDSetting(UBYTE layer, UBYTE led, const cUnitSoftControlSetting& setting);
    void NewContinuousControllerSetting(UBYTE layer, UBYTE rotary, const cIPCtlrContinuousControllerSetting& setting);

    // ---- Brightness ----
    void SetNormalBrightness();
    void DimDisplays();
    void InformOtherObjectsOfBrightnessValue(UWORD value);
    void BrightnessSwitchPressed(bool pressed);

    /// Writes the status block (the current version) into message.
    void WriteStatus(cVNNetMessage& message) const;
    /// Reads a status block; a block that does not read whole is refused, reported, before
    /// anything changes.
    void SetStatus(const cVNNetMessage& message);

    // ---- State ----
    const sCounts& Counts() const { return mCounts; }
    /// The first parameter of a group; 0 for a group the model does not have.
    UWORD GroupBase(eGroup group) const { return mBases[group]; }
    UWORD GroupCount(eGroup group) const;
    const char* GetPrefix() const { return mPrefix; }
    UBYTE GetCurrentLayer() const { return mCurrentLayer; }
    UBYTE GetBrightnessLevel() const { return *mBrightness; }
    bool IsDimEnabled() const { return *mDimEnable != 0; }
    bool IsDimmed() const { return mDimmed; }
    UWORD GetInactivityCounter() const { return mInactivity; }
    const cUnitSoftControlSetting& GetPressSetting(int layer, int key) const;
    const cUnitSoftControlSetting& GetReleaseSetting(int layer, int key) const;
    const cUnitSoftControlSetting& GetLEDSetting(int layer, int led) const;
    const cIPCtlrContinuousControllerSetting& GetRotarySetting(int layer, int rotary) const;
    cSoftSwitchControl* GetPressSwitch(int key) const { return mPressSwitches[size_t(key)].get(); }
    cSoftSwitchControl* GetReleaseSwitch(int key) const { return mReleaseSwitches[size_t(key)].get(); }
    cSoftLEDControl* GetSoftLED(int led) const { return mLEDs[size_t(led)].get(); }
    cIPCtlrLCDScreenManager* GetScreenManager(int screen) const { return mScreens[size_t(screen)].get(); }
    cIPCtlrSoftCCSettingManager* GetSettingManager(int rotary) const { return mSettingManagers[size_t(rotary)].get(); }
    UWORD GetRotaryValue(int rotary) const { return mRotaries[size_t(rotary)].mValue; }
    /// The name of a sub-object from its format, the prefix, its number from 1 and a code.
    std::string SubObjectName(const char* format, int number, int code = 0) const;

private:
    struct sRotary
    {
        UWORD mValue = 0;
        UWORD mMinimum = 0;
        UWORD mMaximum = 0xFFFF;
        bool mMinusInfinityAtMinimum = false;
    };
    enum eSettingKind
    {
        PRESS,
        RELEASE,
        LED,
    };

    void InitMemberData();
    void SetupDynamicParameterPoints();
    void LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage);
    void CreateSubObjects();
    void CreateSoftSwitches();
    void CreateSoftLEDs();
    void BuildSwitch(eSettingKind kind, int key);
    void BuildLED(int led);
    void ResetRotary(int rotary);
    /// Resets every rotary and gives its setting manager the current layer's setting again.
    void RetakeRotarySettings();
    void InformLatching(int rotary);

    /// The group and index within it of a parameter; false when it is none of the groups.
    bool GroupOf(UWORD method, eGroup& group, int& index) const;
    const cUnitSoftControlSetting& Setting(eSettingKind kind, int layer, int number) const;
    const std::vector<UBYTE>& PackedSettings() const;
    UBYTE* Cell(eSettingKind kind, int layer, int number);
    UWORD SettingParameter(eSettingKind kind, int layer, int number) const;
    void NewSetting(eSettingKind kind, UBYTE layer, UBYTE number, const cUnitSoftControlSetting& setting);
    void InformSetting(eSettingKind kind, int layer, int number);
    void InformRotarySetting(int layer, int rotary);
    void StoreRotary(int layer, int rotary);
    void LayerChanged(const cVNNetMessage& message);
    void InformByte(UWORD method, UBYTE value);
    /// Checks a message of the controller or an editor holds its fixed bytes; reports when not.
    bool HasBytes(const cVNNetMessage& message, int bytes, const char* what) const;
    void Activity();
    void RequestTickIfDimming();
    bool SixtyFourInputs() const;
    std::string ControllerPath(const char* format, int number) const;

    cMainframeSceneHeaderGetter* mSceneHeaders;
    sCounts mCounts;
    UWORD mBases[kNumberOfGroups] = {};
    char mPrefix[kPrefixSize] = {};
    UBYTE mCurrentLayer = 0;
    bool mRecallSafe = false;
    UWORD mInactivity = 0;
    bool mDimmed = false;

    // Non-volatile cells (or the fallback memory when the storage holds none).
    UWORD* mStartSentinel = nullptr;
    UBYTE* mBrightness = nullptr;
    UBYTE* mDimEnable = nullptr;
    UWORD* mEndSentinel = nullptr;
    std::vector<UBYTE*> mRotaryCells;     // layer * rotaries + rotary
    std::vector<UBYTE*> mSettingCells[3]; // per kind: layer * count + number
    std::vector<UBYTE> mFallbackCells;

    // The settings' part of the status block (after its header), packed when first asked for and
    // dropped by every change of a setting.
    static constexpr size_t kStatusHeaderSize = 4;
    mutable std::vector<UBYTE> mPackedSettings;
    mutable bool mPackedSettingsValid = false;

    std::vector<cUnitSoftControlSetting> mSettings[3];
    std::vector<cIPCtlrContinuousControllerSetting> mRotarySettings;
    std::vector<sRotary> mRotaries;
    std::vector<std::unique_ptr<cSoftSwitchControl>> mPressSwitches;
    std::vector<std::unique_ptr<cSoftSwitchControl>> mReleaseSwitches;
    std::vector<std::unique_ptr<cSoftLEDControl>> mLEDs;
    std::vector<std::unique_ptr<cIPCtlrLCDScreenManager>> mScreens;
    // After the screens: each setting manager draws on one.
    std::vector<std::unique_ptr<cIPCtlrSoftCCSettingManager>> mSettingManagers;
    cVNNetMessage mInformMessage;
};
