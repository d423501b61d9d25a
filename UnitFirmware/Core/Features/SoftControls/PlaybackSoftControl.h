#pragma once

#include "UnitFirmware/Core/Features/Playback/Playback.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"

/// A key that starts one track on one channel through "Playback Manager", pauses and resumes it
/// on later actions, and stops it when a key that paused or resumed it is held for 51 ticks. It
/// follows the manager's slot status (own 4096) and sends start requests through 4098 and state
/// requests through 4099. A control of track 0 links nothing and sends nothing.
class cPlaybackSoftControl : public cSoftSwitchControl
{
public:
    static constexpr UWORD M_STATUS = 4096;
    static constexpr UWORD M_FAILURE = 4097;
    static constexpr UWORD M_START_REQUEST = 4098;
    static constexpr UWORD M_STATE_REQUEST = 4099;
    static constexpr UBYTE kNoSlot = 255;
    static constexpr UBYTE kHighestSlot = 2;
    static constexpr UBYTE kHoldTicksToStop = 51;

    cPlaybackSoftControl(const char* name, UWORD track, cPlayback::eChannel channel, bool actingState);
    ~cPlaybackSoftControl() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void SwitchStateChanged(bool state) override;
    void CreateAssignments(UBYTE remove);

    void StartPlaying();
    void requestStateChange(UBYTE slot, cPlayback::ePlaybackState state);
    void Play() { requestStateChange(mSlot, cPlayback::Playing); }
    void Pause() { requestStateChange(mSlot, cPlayback::Paused); }
    void Stop() { requestStateChange(mSlot, cPlayback::Idle); }

    cPlayback::ePlaybackState PlaybackState() const { return mPlaybackState; }
    UBYTE Slot() const { return mSlot; }

private:
    const UWORD mTrack;
    const cPlayback::eChannel mChannel;
    cPlayback::ePlaybackState mPlaybackState = cPlayback::Idle;
    UBYTE mSlot = kNoSlot;
    bool mLastSwitchState = false;
    bool mPausedOrResumed = false;
    UBYTE mHoldCounter = 0;
};

/// An LED showing its track on its channel: off while idle, all colours while paused, blue while
/// playing.
class cPlaybackSoftLED : public cSoftLEDControl
{
public:
    cPlaybackSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, UWORD track,
                     cPlayback::eChannel channel);
    ~cPlaybackSoftLED() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    UBYTE GetLEDState() override { return mColour; }
    void CreateAssignments();
    void SetLEDToPlaybackState(cPlayback::ePlaybackState state);

private:
    const UWORD mTrack;
    const cPlayback::eChannel mChannel;
    UBYTE mColour = RGB_LED_OFF;
};
