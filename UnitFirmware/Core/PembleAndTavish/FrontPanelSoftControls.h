#pragma once

#include "Common/SoftControls/SoftControlSetting.h"
#include "UnitFirmware/Core/Features/SoftControls/LevelSoftControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"

#include <array>

class QString;
class cFrontPanel;
class cMainframeSceneHeaderGetter;
class cMixerConfigurationBase;

/// The level bar and the two meter bars the front panel's screen-taking controls draw at the
/// right of the LCD, each as a 5 x 80 strip (columns 132-136, 140-144, 148-152; rows 20-99).
namespace nFrontPanelBars {
constexpr int kTop = 20;
constexpr int kBottom = 99;
constexpr int kLevelLeft = 132;
constexpr int kLeftMeterLeft = 140;
constexpr int kRightMeterLeft = 148;
constexpr int kWidth = 5;
constexpr int kHeight = 80;

/// Pixels of a level word: -59 dB (17664) and below none, +10 dB 80; above +10 dB more than 80
/// (the bar is then full and the outline's top whitened), at most 255.
UBYTE LevelPixels(UWORD level);
/// Pixels of a meter value in 1/256 dB: -48 dB and below none, 0 dB and above 80.
UBYTE MeterPixels(SWORD value);
void DrawLevelBar(cFrontPanel& panel, UBYTE pixels);
/// The left (mono) meter or the right one.
void DrawMeter(cFrontPanel& panel, bool right, UBYTE pixels);
} // namespace nFrontPanelBars

/// A front-panel soft key set to a level function: the level control of the key (ramps, limits)
/// that also takes the LCD when pressed and shows the channel name or names framed in their
/// colours, the level bar and the channel's meters. Built by the soft-control factory for the
/// panel, owned by the panel; Syscall thread.
class cFrontPanelLevelSoftControl : public cLevelSoftControl
{
public:
    static constexpr UWORD kNumberOfParameters = 7;
    static constexpr UWORD kFirstName = 4097;
    static constexpr UWORD kSecondName = 4098;
    static constexpr UWORD kFirstColour = 4099;
    static constexpr UWORD kSecondColour = 4100;
    static constexpr UWORD kLeftMeter = 4101;
    static constexpr UWORD kRightMeter = 4102;
    static constexpr int kNameLength = 8;

    /// panel is borrowed and outlives the control; the configuration gives the stereo pairs.
    cFrontPanelLevelSoftControl(const char* name, bool actingState, cSoftControlSetting::eSoftControlFunction code,
                                UBYTE channel, UBYTE secondChannel, UWORD rangeMinimum, UWORD rangeMaximum,
                                bool offBelowMinimum, cFrontPanel* panel, UBYTE keyIndex,
                                const cMixerConfigurationBase& configuration);
    ~cFrontPanelLevelSoftControl() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Always takes the screen (and draws it).
    bool ScreenControl(bool take) override;
    /// Select gives the screen back.
    bool SelSwitchStateChanged(bool) override { return true; }
    void DrawLevel() override;
    void DrawScreen();

    const char* GetFirstName() const { return mFirstName.data(); }
    const char* GetSecondName() const { return mSecondName.data(); }
    UBYTE GetFirstColour() const { return mFirstColour; }
    UBYTE GetSecondColour() const { return mSecondColour; }
    UBYTE GetKeyIndex() const { return mKeyIndex; }
    bool HasScreen() const { return mHasScreen; }

private:
    void CreateAssignments(UBYTE channel, UBYTE secondChannel, const cMixerConfigurationBase& configuration);
    bool IsCrosspoint() const;

    cFrontPanel* mPanel;
    const UBYTE mKeyIndex;
    std::array<char, kNameLength + 1> mFirstName{};
    std::array<char, kNameLength + 1> mSecondName{};
    UBYTE mFirstColour = 0;
    UBYTE mSecondColour = 0;
    bool mHasScreen = false;
};

/// A front-panel soft key showing and choosing the source of a zone's source selector (code 29)
/// or of a room (code 32): when pressed it takes the LCD; Select opens the list, Up and Down
/// move in it, Select again chooses; outside the list Up and Down ramp the zone's or room's
/// level. Built by the soft-control factory for the panel, owned by the panel; Syscall thread.
class cFrontPanelSourceSelectSoftControl : public cSoftSwitchControl
{
public:
    static constexpr UWORD kNumberOfParameters = 47;
    static constexpr UWORD kCount = 4096;
    static constexpr UWORD kCurrent = 4097;
    static constexpr UWORD kFirstSourceName = 4098;
    static constexpr UWORD kFirstSourceColour = 4118;
    static constexpr UWORD kLeftMeter = 4138;
    static constexpr UWORD kRightMeter = 4139;
    static constexpr UWORD kLevel = 4140;
    static constexpr UWORD kZoneName = 4141;
    static constexpr UWORD kZoneColour = 4142;
    static constexpr int kMaxSources = 20;
    static constexpr int kSourceNameLength = 16;
    static constexpr int kZoneNameLength = 8;
    static constexpr SWORD kKeyStep = 256;
    static constexpr SWORD kRampStep = 76;

    /// code: ZONE_SOURCE_SELECTOR or ROOM_SOURCE_SELECTOR; zoneOrRoom the zone or room index;
    /// stereoZone: whether a zone's meter has a right channel. panel is borrowed.
    cFrontPanelSourceSelectSoftControl(const char* name, bool actingState,
                                       cSoftControlSetting::eSoftControlFunction code, UBYTE zoneOrRoom,
                                       UWORD lowerLimit, UWORD upperLimit, bool offBelowLimit, cFrontPanel* panel,
                                       bool stereoZone);
    ~cFrontPanelSourceSelectSoftControl() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    /// Takes the screen without drawing: the press that follows draws.
    bool ScreenControl(bool take) override;
    void SwitchStateChanged(bool state) override;
    void UpSwitchStateChanged(bool state) override;
    void DownSwitchStateChanged(bool state) override;
    /// Opens or closes (choosing) the list; never gives the screen back.
    bool SelSwitchStateChanged(bool state) override;

    UBYTE GetCount() const { return mCount; }
    UBYTE GetCurrent() const { return mCurrent; }
    UBYTE GetHighlighted() const { return mHighlighted; }
    bool IsSelecting() const { return mSelecting; }
    UWORD GetLevel() const { return mLevel; }
    const char* GetSourceName(int index) const { return mNames[size_t(index)].data(); }

private:
    bool IsRoom() const { return mCode == cSoftControlSetting::ROOM_SOURCE_SELECTOR; }
    void CreateAssignments(bool stereoZone);
    void LinkSourceSelectorSourceNamesAndColours();
    void StepLevel(SWORD step);
    void Show();
    void DrawSelectedScreen(int source);
    void DrawSelectingScreen(int source);
    void DrawNoSourcesScreen();
    void DrawLevelBar();

    const cSoftControlSetting::eSoftControlFunction mCode;
    const UBYTE mIndex;
    cFrontPanel* mPanel;
    const UWORD mLowerLimit;
    const UWORD mUpperLimit;
    const bool mOffBelowLimit;
    UBYTE mCount = 0;
    std::array<std::array<char, kSourceNameLength + 1>, kMaxSources> mNames{};
    std::array<UBYTE, kMaxSources> mColours{};
    UBYTE mCurrent = 0;
    UBYTE mHighlighted = 0;
    bool mSelecting = false;
    UWORD mLevel = 0;
    bool mRamping = false;
    bool mRampUp = false;
    bool mHasScreen = false;
    std::array<char, kZoneNameLength + 1> mZoneName{};
    UBYTE mZoneColour = 0;
};

/// A front-panel soft key browsing the presets between a first and a last number on the LCD
/// and recalling the one chosen with Select. Built by the soft-control factory for the panel,
/// owned by the panel; Syscall thread.
class cFrontPanelSceneSelectSwitch : public cSoftSwitchControl
{
public:
    static constexpr UWORD kPreset = 4096;

    /// panel and headers are borrowed (the panel's own getter); headers may be null (no names).
    cFrontPanelSceneSelectSwitch(const char* name, bool actingState, UWORD first, UWORD last, cFrontPanel* panel,
                                 cMainframeSceneHeaderGetter* headers);
    ~cFrontPanelSceneSelectSwitch() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    bool ScreenControl(bool take) override;
    void SwitchStateChanged(bool state) override;
    void UpSwitchStateChanged(bool state) override;
    void DownSwitchStateChanged(bool state) override;
    bool SelSwitchStateChanged(bool state) override;
    void NewSceneHeader(UWORD scene) override;
    /// Nothing is due at a tick (the control never asks for one).
    void ActionTick() override { }

    UWORD GetCurrent() const { return mCurrent; }
    UWORD GetHighlighted() const { return mHighlighted; }
    bool IsSelecting() const { return mSelecting; }

private:
    void DisplaySceneSelection();
    QString SceneName(int scene) const;

    const UWORD mFirst;
    const UWORD mLast;
    cFrontPanel* mPanel;
    cMainframeSceneHeaderGetter* mHeaders;
    bool mHasScreen = false;
    bool mSelecting = false;
    UWORD mCurrent;
    UWORD mHighlighted;
};
