/*
 * Runs one remote-controlled preamp: messages, MIDI calls and status blocks change gain, pad and
 * phantom cells, and the driver carries the values to the hardware. Gain goes to the driver at
 * once, while pad and phantom changes from those routes start a tick-driven sequence that mutes,
 * switches, holds and unmutes. Whole-decibel moves of a tracked gain are reported as steps against
 * mGainReference, so that a listener can offset them digitally. The message members are reused, so
 * a sender sets the length to zero before appending. With a null driver the state is still kept
 * and reported.
 */
#include "UnitFirmware/Core/Audio/Inputs/AnalogueInput.h"

#include "AES-Standards/Convert.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Inputs/AnalogueInputDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>

namespace {

constexpr UWORD kAnalogueInputParameters = 6;
constexpr UWORD kWholeDecibels = 0xFF00;

// Clears the fraction byte, which rounds down: 27.5 dB (7040) gives 6912, 27 dB, and -0.5 dB
// (-128) gives the bits of -256, -1 dB.
UWORD WholeDecibels(SWORD gain)
{
    return UWORD(UWORD(gain) & kWholeDecibels);
}

// Falls back to a member cell when the storage gives none, so the cell pointers can be used
// without a null check; values kept there are lost with the object.
template <typename tCell>
tCell* Allocate(cNonVolatileStorageManager& storage, tCell* fallback)
{
    auto* cell = static_cast<tCell*>(storage.AllocateBBSRAM(sizeof(tCell)));
    return cell ? cell : fallback;
}

} // namespace

cAnalogueInput::cAnalogueInput(cNonVolatileStorageManager& storage, cAnalogueInputDriver* driver, UWORD input,
                               const char* name)
    : cNetObject(name, kAnalogueInputParameters, true, false)
    , mInput(input)
    , mDriver(driver)
{
    // Ticks only run a switch sequence: asked for while one runs.
    SetTicksOnRequest();
    // The order and widths of these cells are the stored layout; changing either would put saved
    // values into the wrong cells.
    mStartSentinel = Allocate(storage, &mFallback.mStart);
    mGain = Allocate(storage, &mFallback.mGain);
    mPad = Allocate(storage, &mFallback.mPad);
    mPhantom = Allocate(storage, &mFallback.mPhantom);
    mEndSentinel = Allocate(storage, &mFallback.mEnd);
    if (!storage.AreSentinelsCorrect(mStartSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, NameText())) {
        *mGain = kDefaultGain;
        *mPad = 0;
        *mPhantom = 0;
        *mStartSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    // Starting at the gain in use makes the first tracked change report only its own step.
    mGainReference = WholeDecibels(*mGain);
    // Written directly, without the mute sequence, so the driver must be able to take these calls
    // while this object is still being built.
    if (mDriver) {
        mDriver->SetGain(mInput, *mGain);
        mDriver->SetPad(mInput, Pad());
        mDriver->SetPhPwr(mInput, PhantomPower());
    }
}

cAnalogueInput::~cAnalogueInput()
{
    Unregister();
}

void cAnalogueInput::InformGain(UWORD method)
{
    mOutgoingMessage.SetSource(GetHandle());
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUWORD(GainToUWORD(*mGain));
    InformOtherObjects(mOutgoingMessage);
}

void cAnalogueInput::InformBool(UWORD method, bool value)
{
    mOutgoingMessage.SetSource(GetHandle());
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTE(BoolToUBYTE(value));
    InformOtherObjects(mOutgoingMessage);
}

void cAnalogueInput::SendNewGainDeltaForGainCompensation(SWORD step)
{
    mOutgoingMessage.SetSource(GetHandle());
    mOutgoingMessage.SetMethod(PARAM_GAIN_STEP);
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferSWORD(step);
    InformOtherObjects(mOutgoingMessage);
}

// The step is old minus new: from 27 dB (6912) to 30 dB (7680) it is -768, which a trim can add as
// it stands. Moves within one whole decibel leave the reference alone, so they add up: 27.0 to
// 27.6 dB is silent, then 28.1 dB reports -256.
void cAnalogueInput::DoGainTrackingDelta()
{
    const UWORD whole = WholeDecibels(*mGain);
    if (whole == mGainReference)
        return;
    SendNewGainDeltaForGainCompensation(SWORD(mGainReference - whole));
    mGainReference = whole;
}

// A call during a running sequence starts again at the muting phase. The input stays muted
// meanwhile, because only the end of the hold phase unmutes it.
void cAnalogueInput::StartSwitchSequence()
{
    mSwitchState = SWITCH_MUTING;
    mTickCounter = NUMBER_OF_FRAMES_FOR_MUTING_PHASE;
    RequestOwnTick();
}

void cAnalogueInput::ActionTick()
{
    Step();
    if (mSwitchState != SWITCH_IDLE)
        RequestOwnTick();
}

// A full sequence takes 26 ticks: five muting, one switching and twenty holding.
void cAnalogueInput::Step()
{
    switch (mSwitchState) {
    case SWITCH_MUTING:
        // The counter has its starting value only on the first tick, so the mute goes out once per
        // start.
        if (mTickCounter == NUMBER_OF_FRAMES_FOR_MUTING_PHASE && mDriver)
            mDriver->MuteInput(mInput);
        if (--mTickCounter == 0)
            mSwitchState = SWITCH_SWITCHING;
        break;
    case SWITCH_SWITCHING:
        // Both switches are written from their cells as they stand now, so a change of either
        // during the muting phase is included.
        if (mDriver) {
            mDriver->SetPhPwr(mInput, PhantomPower());
            mDriver->SetPad(mInput, Pad());
        }
        mTickCounter = NUMBER_OF_FRAMES_FOR_HOLD_PHASE;
        mSwitchState = SWITCH_HOLDING;
        break;
    case SWITCH_HOLDING:
        if (--mTickCounter == 0) {
            if (mDriver)
                mDriver->UnMuteInput(mInput);
            mSwitchState = SWITCH_IDLE;
        }
        break;
    case SWITCH_IDLE: break;
    }
}

// With noTracking the reference moves along with the gain and no step is sent. Otherwise the move
// is marked as a change and its step goes out before the driver gets the new gain.
void cAnalogueInput::SetGain(UWORD code, bool noTracking)
{
    *mGain = UWORDToGain(code);
    if (noTracking) {
        mGainReference = WholeDecibels(*mGain);
    } else {
        mChangedSinceTracking = true;
        DoGainTrackingDelta();
    }
    if (mDriver)
        mDriver->SetGain(mInput, *mGain);
}

void cAnalogueInput::MIDISetGain(SWORD gain)
{
    if (gain == *mGain)
        return;
    *mGain = gain;
    if (mDriver)
        mDriver->SetGain(mInput, gain);
    InformGain(PARAM_GAIN_TRACKED);
    InformGain(PARAM_GAIN);
}

// The cell must be written before the sequence starts, because the switching tick takes its value
// from there.
void cAnalogueInput::MIDISetPad(bool on)
{
    if (on == Pad())
        return;
    *mPad = BoolToUBYTE(on);
    StartSwitchSequence();
    InformBool(PARAM_PAD, on);
}

void cAnalogueInput::MIDISetPhPwr(bool on)
{
    if (on == PhantomPower())
        return;
    *mPhantom = BoolToUBYTE(on);
    StartSwitchSequence();
    InformBool(PARAM_PHANTOM, on);
}

void cAnalogueInput::ResetStatus()
{
    mChangedSinceTracking = true;
    *mGain = kDefaultGain;
    *mPad = 0;
    *mPhantom = 0;
    if (mDriver) {
        mDriver->SetGain(mInput, *mGain);
        mDriver->SetPad(mInput, false);
        mDriver->SetPhPwr(mInput, false);
    }
    InformGain(PARAM_GAIN_TRACKED);
    InformGain(PARAM_GAIN);
    InformBool(PARAM_PAD, false);
    InformBool(PARAM_PHANTOM, false);
    // Must follow the write of the default gain, since the step is worked out from the cell: a
    // reset from 40 dB reports 10240 - 6912 = 3328, 13 dB.
    DoGainTrackingDelta();
}

// Length and version are checked before a cell is touched, so a refused block changes nothing. The
// gain reference is left to the caller, which either moves it silently or reports the step.
bool cAnalogueInput::SetStatus(const cVNNetMessage& message, int offset)
{
    if (offset < 0 || int(message.GetLength()) < offset + kStatusBlockLength) {
        DEBUG_ERR_TRACE("Short status block for %s", NameText());
        return false;
    }
    if (message.GetDataBufferUBYTE(offset) != ANALOGUE_INPUT_VERSION1) {
        DEBUG_ERR_TRACE("Mismatched version numbers");
        return false;
    }
    const SWORD gain = message.GetDataBufferSWORD(offset + 1);
    const bool pad = UBYTEToBool(message.GetDataBufferUBYTE(offset + 3));
    const bool phantom = UBYTEToBool(message.GetDataBufferUBYTE(offset + 4));
    if (gain != *mGain) {
        *mGain = gain;
        if (mDriver)
            mDriver->SetGain(mInput, gain);
        InformGain(PARAM_GAIN_TRACKED);
        InformGain(PARAM_GAIN);
    }
    if (pad != Pad()) {
        *mPad = BoolToUBYTE(pad);
        StartSwitchSequence();
        InformBool(PARAM_PAD, pad);
    }
    if (phantom != PhantomPower()) {
        *mPhantom = BoolToUBYTE(phantom);
        // If the pad changed too, this restarts the sequence before a tick has run, so both
        // switches go out together.
        StartSwitchSequence();
        InformBool(PARAM_PHANTOM, phantom);
    }
    mChangedSinceTracking = true;
    return true;
}

void cAnalogueInput::GetStatus(cVNNetMessage& message) const
{
    message.AppendDataBufferUBYTE(ANALOGUE_INPUT_VERSION1);
    message.AppendDataBufferSWORD(*mGain);
    message.AppendDataBufferUBYTE(*mPad);
    message.AppendDataBufferUBYTE(*mPhantom);
}

// Works at int width, so the sum cannot wrap before the clamp. Current 27 dB (6912), old 30 dB
// (7680) and new 40 dB (10240) give 9472, 37 dB; from 55 dB (14080) the sum 16640 is held at
// 15360.
SWORD cAnalogueInput::AddRelativeGain(SWORD oldGain, SWORD newGain, int current)
{
    return SWORD(std::clamp(current + int(newGain) - int(oldGain), int(kMinRelativeGain), int(kMaxRelativeGain)));
}

void cAnalogueInput::Reply(const cVNNetMessage& request, UWORD method, bool withStatus)
{
    mReplyMessage.SetConnectionId(request.GetConnectionId());
    mReplyMessage.SetDestination(request.GetSource());
    mReplyMessage.SetMethod(method);
    mReplyMessage.SetLength(0);
    if (withStatus)
        GetStatus(mReplyMessage);
    SyscallSendMessage(mReplyMessage);
}

void cAnalogueInput::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case PARAM_GAIN_TRACKED:
    case PARAM_GAIN: {
        if (message.GetLength() < 2) {
            DEBUG_ERR_TRACE("Short gain message for %s", NameText());
            return;
        }
        SetGain(message.GetDataBufferUWORD(0), method == PARAM_GAIN);
        InformOtherObjects(message);
        // The forwarded message covers its own parameter, so only the other gain parameter still
        // has to be informed.
        InformGain(method == PARAM_GAIN ? PARAM_GAIN_TRACKED : PARAM_GAIN);
        return;
    }
    case PARAM_PHANTOM:
    case PARAM_PAD: {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Short switch message for %s", NameText());
            return;
        }
        const bool on = UBYTEToBool(message.GetDataBufferUBYTE(0));
        UBYTE* cell = method == PARAM_PAD ? mPad : mPhantom;
        if (on != (*cell != 0)) {
            *cell = BoolToUBYTE(on);
            mChangedSinceTracking = true;
            StartSwitchSequence();
            // MIDISetPad and MIDISetPhPwr make no such call, so a change that came from MIDI is
            // not sent back there.
            if (mDriver) {
                if (method == PARAM_PAD)
                    mDriver->SendMIDIPad(mInput, on);
                else
                    mDriver->SendMIDIPhPwr(mInput, on);
            }
        }
        InformOtherObjects(message);
        return;
    }
    case M_ALL_GET_CURRENT_STORE: Reply(message, M_REPLY_OK, true); return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: ResetStatus(); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (mRecallSafe)
            return;
        [[fallthrough]];
    case M_ALL_SET_CURRENT_STORE:
        // A recalled gain becomes the reference without a step, so listeners that follow steps do
        // not move their trim.
        if (SetStatus(message, 0))
            mGainReference = WholeDecibels(*mGain);
        return;
    // Fails, without a status, only when tracking is on and no change has been marked since it was
    // last set.
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        Reply(message, mTrackingChanges && !mChangedSinceTracking ? M_REPLY_FAIL : M_REPLY_OK,
              !(mTrackingChanges && !mChangedSinceTracking));
        return;
    case M_CURRENT_STORE_TRACKING_CHANGES:
        mTrackingChanges = message.GetLength() >= 1 && message.GetDataBufferUBYTE(0) != 0;
        mChangedSinceTracking = false;
        return;
    case M_ALL_RELATIVE_UPDATE_CURRENT_STORE: {
        if (mTrackingChanges && !mChangedSinceTracking) {
            Reply(message, M_REPLY_FAIL, false);
            return;
        }
        // The old block starts at byte 0 and the new one at byte 5, so their gains lie at bytes 1
        // and 6.
        if (message.GetLength() < 2 * kStatusBlockLength || message.GetDataBufferUBYTE(0) != ANALOGUE_INPUT_VERSION1 ||
            message.GetDataBufferUBYTE(kStatusBlockLength) != ANALOGUE_INPUT_VERSION1) {
            DEBUG_ERR_TRACE("Mismatched version numbers");
            Reply(message, M_REPLY_FAIL, false);
            return;
        }
        mChangedSinceTracking = true;
        const SWORD oldGain = message.GetDataBufferSWORD(1);
        const SWORD newGain = message.GetDataBufferSWORD(kStatusBlockLength + 1);
        mReplyMessage.SetConnectionId(message.GetConnectionId());
        mReplyMessage.SetDestination(message.GetSource());
        mReplyMessage.SetMethod(M_REPLY_OK);
        mReplyMessage.SetLength(0);
        mReplyMessage.AppendDataBufferUBYTE(ANALOGUE_INPUT_VERSION1);
        // Only the reply carries the shifted gain; the stored gain stays as it is.
        mReplyMessage.AppendDataBufferSWORD(AddRelativeGain(oldGain, newGain, *mGain));
        mReplyMessage.AppendDataBufferUBYTE(*mPad);
        mReplyMessage.AppendDataBufferUBYTE(*mPhantom);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    case NON_PARAMETER_BASE:
        // Unlike a recall, this route reports the whole-decibel step.
        if (SetStatus(message, 0))
            DoGainTrackingDelta();
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cAnalogueInput::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // Relies on the four stored parameters having consecutive numbers. PARAM_GAIN_STEP lies just
    // above them and has no stored value, so it goes to the base class.
    if (sourceMethod < PARAM_GAIN_TRACKED || sourceMethod > PARAM_PAD) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetMethod(destinationMethod);
    mReplyMessage.SetLength(0);
    if (sourceMethod == PARAM_GAIN_TRACKED || sourceMethod == PARAM_GAIN)
        mReplyMessage.AppendDataBufferUWORD(GainToUWORD(*mGain));
    else
        mReplyMessage.AppendDataBufferUBYTE(sourceMethod == PARAM_PAD ? *mPad : *mPhantom);
    SyscallSendMessage(mReplyMessage);
}
