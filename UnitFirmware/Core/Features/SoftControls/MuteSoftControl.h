#pragma once

#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"

/// Where a mute function acts: "Mixer" or "Mix Mixer" and the mute parameter of the channel or
/// crosspoint; false (reported) for a code that is no mute function.
bool MuteSoftControlTarget(cSoftControlSetting::eSoftControlFunction code, UBYTE channel, UBYTE secondChannel,
                           const char*& object, UWORD& parameter);

/// A key that mutes, unmutes or toggles an input, zone, control group or crosspoint: its 4096 is
/// linked both ways (with sync) to the mute parameter, so it always knows the current mute.
class cMuteSoftControl : public cSoftSwitchControl
{
public:
    cMuteSoftControl(const char* name, bool actingState, cSoftControlSetting::eSoftControlFunction code,
                     cSoftControlSetting::eMuteType type, UBYTE channel, UBYTE secondChannel);
    ~cMuteSoftControl() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void SwitchStateChanged(bool state) override;
    void CreateAssignments(UBYTE remove, cSoftControlSetting::eSoftControlFunction code, UBYTE channel,
                           UBYTE secondChannel);

    bool IsMuted() const { return mMuted; }

private:
    const cSoftControlSetting::eMuteType mType;
    bool mMuted = false;
};

/// An LED that shows one colour while the mute is off and another while it is on.
class cMuteSoftLED : public cSoftLEDControl
{
public:
    cMuteSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, eRGBLEDColours notMuted,
                 eRGBLEDColours muted, cSoftControlSetting::eSoftControlFunction code, UBYTE channel,
                 UBYTE secondChannel);
    ~cMuteSoftLED() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    UBYTE GetLEDState() override { return mColour; }
    void CreateAssignments(UBYTE remove, cSoftControlSetting::eSoftControlFunction code, UBYTE channel,
                           UBYTE secondChannel);

private:
    const eRGBLEDColours mNotMutedColour;
    const eRGBLEDColours mMutedColour;
    UBYTE mColour;
};

/// A key that switches its layer target (the manager that made it) to one layer.
class cLayerSoftControl : public cSoftSwitchControl
{
public:
    static constexpr UWORD M_LAYER = 4102;

    cLayerSoftControl(const char* name, bool actingState, const char* layerTargetName, UBYTE layer);
    ~cLayerSoftControl() override;

    void SwitchStateChanged(bool state) override;
    void CreateAssignments(UBYTE remove);

private:
    char mLayerTargetName[64] = {};
    const UBYTE mLayer;
};

/// An LED lit (7) while its layer source is on its layer.
class cLayerSoftLED : public cSoftLEDControl
{
public:
    cLayerSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, const char* layerSourceName,
                  UBYTE layer);
    ~cLayerSoftLED() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    UBYTE GetLEDState() override { return mColour; }
    void CreateAssignments(UBYTE remove, const char* layerSourceName);

private:
    const UBYTE mLayer;
    UBYTE mColour = RGB_LED_OFF;
};

/// A key that recalls one scene through "Unit Scene Manager".
class cSceneRecallSoftControl : public cSoftSwitchControl
{
public:
    cSceneRecallSoftControl(const char* name, bool actingState, UWORD scene);
    ~cSceneRecallSoftControl() override;

    void SwitchStateChanged(bool state) override;

private:
    const UWORD mScene;
};

/// An LED showing whether its scene is the one last recalled.
class cSceneSoftLED : public cSoftLEDControl
{
public:
    cSceneSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, UWORD scene, eRGBLEDColours other,
                  eRGBLEDColours current);
    ~cSceneSoftLED() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    UBYTE GetLEDState() override { return mColour; }
    void CreateAssignments();

private:
    const UWORD mScene;
    const eRGBLEDColours mOtherColour;
    const eRGBLEDColours mCurrentColour;
    UBYTE mColour;
};
