#pragma once

#include "Common/IPControllers/IPCtlrContinuousControllerSetting.h"
#include "Common/IPControllers/LCDScreenTypes.h"
#include "UnitFirmware/Core/IPControllers/IPControllerTypes.h"
#include "VNNet/Core/NetObject.h"

#include <string>

class cIPCtlrManager;
class cIPCtlrLCDScreenManager;
class cMainframeSceneHeaderGetter;
class cMixerConfigurationBase;

/// Carries out the current layer's setting of one rotary (or fader) of a wall-panel controller:
/// links the rotary's value to the unit level the setting names, mirrors that level back to the
/// controller, shows name, colour, level and meter on the rotary's LCD, and runs the push-switch
/// selections of a zone's or room's source and of a preset. Owned by its controller manager;
/// Syscall thread (or under the poll lock); ticks only while a countdown runs.
class cIPCtlrSoftCCSettingManager : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 46;
    static constexpr int kMaxSources = 20;
    static constexpr int kSourceNameSize = 16;
    static constexpr int kChannelNameSize = 11;
    /// Ticks (20 ms) a selection waits for the next move before it is cancelled.
    static constexpr UWORD kSelectionTicks = 500;
    /// Ticks a value text stays before the channel name returns.
    static constexpr UBYTE kValueDisplayTicks = 75;
    /// Presets with a header: a higher one is never recalled from a rotary.
    static constexpr UWORD kNumberOfPresets = 500;
    /// The unit's control groups and rooms; a higher index names another object's parameter.
    static constexpr int kNumberOfGroups = 32;
    static constexpr int kNumberOfRooms = 16;

    enum : UWORD
    {
        kValue = 4096,
        kCurrentSource = 4097,
        kFirstSourceName = 4098,
        kFirstSourceColour = 4118,
        kPresetToRecall = 4138,
        kChannelName = 4139,
        kChannelColour = 4140,
        kChannelMeter = 4141,
        kNumberOfSourcesCommand = 256,
    };

    static std::string ObjectName(const char* shortName, int rotary);

    cIPCtlrSoftCCSettingManager(const char* name, const cIPCtlrContinuousControllerSetting& setting,
                                const char* managerName, const char* shortName, cIPCtlrManager& owner,
                                eIPControllerManagerType type, UBYTE slot, UBYTE rotary,
                                cIPCtlrLCDScreenManager& screen, cMainframeSceneHeaderGetter* sceneHeaders,
                                const cMixerConfigurationBase& configuration, bool secondFunction);
    ~cIPCtlrSoftCCSettingManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;

    // ---- From the controller manager ----
    void NewSetting(const cIPCtlrContinuousControllerSetting& setting, const cMixerConfigurationBase& configuration);
    void ContinuousControllerValueChanged(UWORD value);
    void RotarySwitchStateChanged(bool pressed, bool cancel);
    bool GetPushState() const { return mPushState; }

    // ---- State ----
    const cIPCtlrContinuousControllerSetting& GetSetting() const { return mSetting; }
    bool IsConfigured() const { return mConfigured; }
    bool IsSecondFunction() const { return mSecondFunction; }
    UBYTE GetNumberOfSources() const { return mNumberOfSources; }
    UBYTE GetCommittedSource() const { return mCommittedSource; }
    UBYTE GetPendingSource() const { return mPendingSource; }
    UWORD GetSelectedPreset() const { return mSelectedPreset; }
    UWORD GetSelectionCountdown() const { return mSelectionCountdown; }
    UBYTE GetValueDisplayCountdown() const { return mValueDisplayCountdown; }
    const char* GetChannelName() const { return mChannelName; }
    const char* GetSourceName(int source) const { return mSourceNames[source]; }

    bool IsValid(const cMixerConfigurationBase& configuration) const;

    /// The LCD's text of a gain code: "-Inf " for off, else the gain in dB as "%5.1f".
    static std::string ValueText(UWORD value);
    /// The east fader's byte of a gain code: 0 up to 0x4500, 255 from 0x8A00.
    static UBYTE FaderByte(UWORD value);
    /// The east meter's byte of a level in 1/256 dB: 0 below -80 dB, 255 from 0 dB.
    static UBYTE MeterByte(SWORD level);

private:
    void Blank();
    void ConfigureFromSetting(UBYTE remove);
    void LinkSourceSelectorSourceNamesAndColours(UBYTE remove);
    void LinkToSceneManager();
    void LinkToChannelNameColourManager(UBYTE remove);
    void LinkToMeteringPoint(UWORD parameter, UBYTE remove);
    void DisplaySourceSelection(UBYTE source);
    void DisplaySceneSelection(UWORD preset);
    std::string PresetName(UWORD preset) const;
    std::string SourceSelectorName() const;
    bool IsSelectionCode() const;
    bool IsFirstFunction() const;
    void InformWord(UWORD method, UWORD value);
    void ArmSelection();

    void ZoneNumberOfSources(UBYTE count);
    void SoftCCParameter(UWORD value);
    void ZoneCurrentSource(UBYTE source);
    void ChannelName(const cVNNetMessage& message);
    void ChannelColour(UBYTE colour);
    void ChannelMeter(SWORD level);
    void ShowValueOnScreen(UWORD value);

    cIPCtlrContinuousControllerSetting mSetting;
    bool mConfigured = false;
    std::string mManagerName;
    std::string mShortName;
    UBYTE mRotary;
    cIPCtlrManager& mOwner;
    cIPCtlrLCDScreenManager& mScreen;
    cMainframeSceneHeaderGetter* mSceneHeaders;
    bool mSecondFunction;

    UBYTE mNumberOfSources = 0;
    char mSourceNames[kMaxSources][kSourceNameSize + 1] = {};
    UBYTE mSourceColours[kMaxSources] = {};
    UBYTE mCommittedSource = 0;
    UBYTE mPendingSource = 0;
    UWORD mSelectedPreset = 0;
    bool mPushState = false;
    UWORD mSelectionCountdown = 0;
    char mChannelName[kChannelNameSize + 1] = {};
    eIPCtlrLCDBacklightColours mChannelColour = IPCTLR_LCD_BACKLIGHT_OFF;
    UBYTE mValueDisplayCountdown = 0;
};
