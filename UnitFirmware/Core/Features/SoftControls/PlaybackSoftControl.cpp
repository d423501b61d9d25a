#include "UnitFirmware/Core/Features/SoftControls/PlaybackSoftControl.h"

#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "VNNet/Core/DebugTrace.h"

using namespace nSoftControlTargets;

namespace {

constexpr UWORD kManagerStatus = 4098;
constexpr UWORD kManagerFailure = 4101;
constexpr UWORD kManagerPlayRequest = 4102;
constexpr UWORD kManagerStateRequest = 4103;
constexpr int kPlaybackStatusLength = 5; // slot, track, channel, state; the name that follows is not read

} // namespace

cPlaybackSoftControl::cPlaybackSoftControl(const char* name, UWORD track, cPlayback::eChannel channel, bool actingState)
    : cSoftSwitchControl(name, 4, actingState, true)
    , mTrack(track)
    , mChannel(channel)
{
    // The hold count is the only tick work: ticks come while a key that paused or resumed is held.
    SetTicksOnRequest();
    CreateAssignments(false);
}

cPlaybackSoftControl::~cPlaybackSoftControl()
{
    Unregister();
}

void cPlaybackSoftControl::CreateAssignments(UBYTE remove)
{
    if (mTrack == 0)
        return;
    QueueSoftControlLink(kPlaybackManager, kManagerStatus, mName, M_STATUS, true, false, remove != 0);
    QueueSoftControlLink(kPlaybackManager, kManagerFailure, mName, M_FAILURE, false, false, remove != 0);
    QueueSoftControlLink(mName, M_START_REQUEST, kPlaybackManager, kManagerPlayRequest, false, false, remove != 0);
    QueueSoftControlLink(mName, M_STATE_REQUEST, kPlaybackManager, kManagerStateRequest, false, false, remove != 0);
}

void cPlaybackSoftControl::StartPlaying()
{
    const UBYTE request[3] = {UBYTE(mChannel), UBYTE(mTrack >> 8), UBYTE(mTrack & 0xFF)};
    SendSwitchBytes(request, sizeof request, M_START_REQUEST);
}

void cPlaybackSoftControl::requestStateChange(UBYTE slot, cPlayback::ePlaybackState state)
{
    if (slot > kHighestSlot)
        return;
    const UBYTE request[2] = {slot, UBYTE(state)};
    SendSwitchBytes(request, sizeof request, M_STATE_REQUEST);
}

void cPlaybackSoftControl::SwitchStateChanged(bool state)
{
    if (state == mLastSwitchState)
        return;
    mLastSwitchState = state;
    if (state) {
        mHoldCounter = 0;
        RequestOwnTick();
    }
    if (state != mActingState)
        return;
    switch (mPlaybackState) {
    case cPlayback::Idle:
        mPausedOrResumed = false;
        StartPlaying();
        break;
    case cPlayback::Paused:
        mPausedOrResumed = true;
        Play();
        break;
    case cPlayback::Playing:
        mPausedOrResumed = true;
        Pause();
        break;
    }
}

void cPlaybackSoftControl::ActionTick()
{
    // Only a press-acting key is held after it acted: a release-acting one never stops by holding.
    if (!mActingState || !mLastSwitchState || mPlaybackState == cPlayback::Idle || !mPausedOrResumed)
        return;
    if (++mHoldCounter == kHoldTicksToStop) {
        Stop();
        mPlaybackState = cPlayback::Idle;
        return;
    }
    RequestOwnTick();
}

void cPlaybackSoftControl::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_STATUS: {
        if (message.GetLength() == 0)
            return; // a manager with no status to give at link time
        if (message.GetLength() < kPlaybackStatusLength) {
            DEBUG_ERR_TRACE("%s: short playback status, %d bytes", NameText(), message.GetLength());
            return;
        }
        const UBYTE slot = message.GetDataBufferUBYTE(0);
        const UWORD track = message.GetDataBufferUWORD(1);
        const UBYTE channel = message.GetDataBufferUBYTE(3);
        const UBYTE state = message.GetDataBufferUBYTE(4);
        if (slot != mSlot && (track != mTrack || channel != UBYTE(mChannel)))
            return;
        if (state >= cPlayback::kNumberOfPlaybackStates) {
            DEBUG_ERR_TRACE("%s: unknown playback state %d", NameText(), state);
            return;
        }
        mSlot = slot;
        mPlaybackState = cPlayback::ePlaybackState(state);
        if (mPlaybackState == cPlayback::Idle)
            mSlot = kNoSlot;
        // A key held while the track starts or resumes elsewhere counts on.
        if (mLastSwitchState)
            RequestOwnTick();
        return;
    }
    case M_FAILURE: return; // a failure report changes nothing here
    default: cNetObject::EntrypointMessage(message); return;
    }
}

cPlaybackSoftLED::cPlaybackSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, UWORD track,
                                   cPlayback::eChannel channel)
    : cSoftLEDControl(name, 2, false, ledObjectName, ledParameter)
    , mTrack(track)
    , mChannel(channel)
{
    CreateAssignments();
}

cPlaybackSoftLED::~cPlaybackSoftLED()
{
    Unregister();
}

void cPlaybackSoftLED::CreateAssignments()
{
    if (mTrack == 0)
        return;
    QueueSoftControlLink(kPlaybackManager, kManagerStatus, mName, M_INPUT, true, false);
}

void cPlaybackSoftLED::SetLEDToPlaybackState(cPlayback::ePlaybackState state)
{
    switch (state) {
    case cPlayback::Idle: mColour = RGB_LED_OFF; break;
    case cPlayback::Paused: mColour = RGB_LED_RED_GREEN_BLUE; break;
    case cPlayback::Playing: mColour = RGB_LED_BLUE; break;
    default: DEBUG_ERR_TRACE("Unknown Playback State"); break;
    }
    SendColour(mColour);
}

void cPlaybackSoftLED::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != M_INPUT) {
        cSoftLEDControl::EntrypointMessage(message);
        return;
    }
    if (message.GetLength() < kPlaybackStatusLength)
        return;
    if (message.GetDataBufferUWORD(1) != mTrack || message.GetDataBufferUBYTE(3) != UBYTE(mChannel))
        return;
    const UBYTE state = message.GetDataBufferUBYTE(4);
    if (state >= cPlayback::kNumberOfPlaybackStates) {
        // The colour stays and is sent again.
        DEBUG_ERR_TRACE("Unknown Playback State");
        SendColour(mColour);
        return;
    }
    SetLEDToPlaybackState(cPlayback::ePlaybackState(state));
}
