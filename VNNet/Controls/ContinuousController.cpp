/*
 * Connects a control, reached through its driver, with the subscribers of a networked object.
 * Outward, a tick polls the driver, compares the reading with the cached value and touch state and
 * sends what changed. Inward, a message is checked, written to the driver, read back into that
 * cache so the next tick does not echo it, and passed on to the other subscribers. The Post
 * methods use the inward path too, by sending the object a message to itself. The delta variant
 * adds relative movement, which is sent but never cached as a value.
 */
#include "VNNet/Controls/ContinuousController.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <cmath>

namespace {

// Sent for a set level-type flag; the range handler accepts any non-zero byte as set.
constexpr UBYTE kLevelTypeSet = 0xFF;

UBYTE LevelTypeByte(bool levelType)
{
    return levelType ? kLevelTypeSet : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// cContinuousControllerDriver

cContinuousControllerDriver::cContinuousControllerDriver(const char* name, UWORD minimum, UWORD maximum, bool levelType,
                                                         bool createObject)
    : mMinimum(minimum)
    , mMaximum(maximum)
    , mRange(RangeOf(minimum, maximum))
    , mLevelType(levelType)
{
    // The object only stores the driver's address while it is being built, so passing this from a
    // constructor is fine here. The delta driver passes createObject as false because it makes an
    // object of its own type.
    if (name && createObject)
        mAudioObject = new cContinuousController(name, this);
}

cContinuousControllerDriver::~cContinuousControllerDriver()
{
    // Has to happen before the base destructor runs, which reports an object that is still held
    // and leaves it allocated.
    DestroyAudioObject();
}

cContinuousController* cContinuousControllerDriver::GetController() const
{
    // Unchecked cast: whatever is put into mAudioObject, also through ReplaceAudioObject, must be
    // a cContinuousController or derive from it. Null stays null.
    return static_cast<cContinuousController*>(mAudioObject);
}

void cContinuousControllerDriver::LinkRange(const char* sourcePath, UWORD sourceParameter, UBYTE remove)
{
    // Without an object AudioObjectName has already reported it, and no link is queued; the other
    // link methods work the same way.
    if (const char* own = AudioObjectName())
        QueueLink(sourcePath, sourceParameter, own, M_CONTINUOUS_CONTROLLER_RANGE, remove, 1, false);
}

void cContinuousControllerDriver::Link(const char* sourcePath, UWORD sourceParameter, UBYTE remove, bool bidirect)
{
    if (const char* own = AudioObjectName())
        mTwoWayLinksAsked.QueueLinkToOwn(sourcePath, sourceParameter, own, M_CONTINUOUS_CONTROLLER_VALUE, remove, 1,
                                         bidirect);
}

void cContinuousControllerDriver::ReverseLinkRange(const char* destinationPath, UWORD destinationParameter,
                                                   UBYTE remove)
{
    if (const char* own = AudioObjectName())
        QueueLink(own, M_CONTINUOUS_CONTROLLER_RANGE, destinationPath, destinationParameter, remove, 1, false);
}

void cContinuousControllerDriver::ReverseLink(const char* destinationPath, UWORD destinationParameter, UBYTE remove,
                                              bool bidirect)
{
    if (const char* own = AudioObjectName())
        QueueLink(own, M_CONTINUOUS_CONTROLLER_VALUE, destinationPath, destinationParameter, remove, 1, bidirect);
}

// Does not check the order of the bounds; the range handler in EntrypointMessage refuses a maximum
// below the minimum before calling this. The fields are stored one after another, so a reader on
// another thread may see a mix of old and new ones.
void cContinuousControllerDriver::WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType)
{
    mMinimum = minimum;
    mMaximum = maximum;
    mLevelType = levelType;
    mRange = RangeOf(minimum, maximum);
}

void cContinuousControllerDriver::WriteControllerFaderNULL(bool faderNull)
{
    mFaderNull = faderNull;
}

void cContinuousControllerDriver::PostContinuousControllerValue(UWORD value)
{
    // The value is not written to the control here: it travels as a message and reaches the driver
    // when the object handles it.
    if (cContinuousController* controller = GetController())
        controller->PostContinuousControllerValue(value);
    else
        DEBUG_ERR_TRACE("Audio object not created!");
}

void cContinuousControllerDriver::PostContinuousControllerRangeAndValue(UWORD minimum, UWORD maximum, UWORD value)
{
    if (cContinuousController* controller = GetController())
        controller->PostContinuousControllerRangeAndValue(minimum, maximum, value);
    else
        DEBUG_ERR_TRACE("Audio object not created!");
}

// Takes an int so that values outside 16 bits clamp instead of wrapping: with bounds 10 and 100,
// -5 gives 10 and 70000 gives 100.
UWORD cContinuousControllerDriver::ClampValue(int value) const
{
    // One reading of each bound, as the range may change on another thread meanwhile.
    const UWORD maximum = mMaximum;
    const UWORD minimum = mMinimum;
    if (value > int(maximum))
        return maximum;
    if (value < int(minimum))
        return minimum;
    return UWORD(value);
}

// For a level type the bottom of the range is represented by 0. With a minimum of 100, 100 becomes
// 0 and 101 stays 101; DecodeLevelTypeValue turns the 0 back into 100.
UWORD cContinuousControllerDriver::EncodeLevelTypeValue(const UWORD& value) const
{
    return mLevelType && value == mMinimum.load() ? UWORD(0) : value;
}

UWORD cContinuousControllerDriver::DecodeLevelTypeValue(const UWORD& value) const
{
    return mLevelType && value == 0 ? mMinimum.load() : value;
}

float cContinuousControllerDriver::GetFloatForUWORD(UWORD value) const
{
    const UWORD minimum = mMinimum;
    const UWORD maximum = mMaximum;
    // Worked out from the two bounds just read rather than taken from mRange, which another thread
    // may have changed since. The three numbers therefore belong together.
    const UWORD range = RangeOf(minimum, maximum);
    const UWORD clamped = value > maximum ? maximum : (value < minimum ? minimum : value);
    // An empty range would divide by zero below. Otherwise, with a minimum of 100 and a range of
    // 200, the value 150 gives 50 / 200 = 0.25.
    if (range == 0 || (clamped == 0 && mLevelType))
        return 0.0f;
    return float(clamped - minimum) / float(range);
}

UWORD cContinuousControllerDriver::GetUWORDForFloat(float fraction) const
{
    // Not a number counts as the bottom.
    const float clamped = !(fraction >= 0.0f) ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    // The bottom of a level type is 0, not the minimum, in line with EncodeLevelTypeValue. With a
    // minimum of 100, a fraction of 0 gives 0 for a level type and 100 for other controls.
    if (clamped == 0.0f && mLevelType)
        return 0;
    const UWORD minimum = mMinimum;
    const UWORD range = RangeOf(minimum, mMaximum);
    // Halves away from zero; every term is non-negative.
    return UWORD(std::lround(double(minimum) + double(range) * double(clamped)));
}

// ---------------------------------------------------------------------------------------------
// cContinuousControllerWithDeltaDriver

cContinuousControllerWithDeltaDriver::cContinuousControllerWithDeltaDriver(const char* name, UWORD minimum,
                                                                           UWORD maximum, bool levelType,
                                                                           bool createObject)
    : cContinuousControllerDriver(name, minimum, maximum, levelType, false)
{
    // The base was told not to create an object, so mAudioObject is still null and nothing is
    // overwritten.
    if (name && createObject)
        mAudioObject = new cContinuousControllerWithDelta(name, this);
}

// A null name returns false and leaves the current object alone, as does a name the registry
// refuses. Slow delta is a setting of the object, so UseSlowDeltaGeneration must be called after
// this, and again after a replacement.
bool cContinuousControllerWithDeltaDriver::CreateDeltaController(const char* name)
{
    return name && ReplaceAudioObject(new cContinuousControllerWithDelta(name, this));
}

cContinuousControllerWithDelta* cContinuousControllerWithDeltaDriver::GetDeltaController() const
{
    // Valid because both places in this class that create an object make a
    // cContinuousControllerWithDelta.
    return static_cast<cContinuousControllerWithDelta*>(mAudioObject);
}

void cContinuousControllerWithDeltaDriver::UseSlowDeltaGeneration()
{
    if (cContinuousControllerWithDelta* controller = GetDeltaController())
        controller->SetSlowDelta(true);
    else
        DEBUG_ERR_TRACE("Audio object not created!");
}

void cContinuousControllerWithDeltaDriver::ReverseLinkDelta(const char* destinationPath, UWORD destinationParameter,
                                                            UBYTE remove, bool bidirect)
{
    if (const char* own = AudioObjectName())
        QueueLink(own, M_CONTINUOUS_CONTROLLER_DELTA, destinationPath, destinationParameter, remove, 0, bidirect);
}

// ---------------------------------------------------------------------------------------------
// cContinuousController

cContinuousController::cContinuousController(const char* name, cContinuousControllerDriver* driver,
                                             UWORD numberOfParameters)
    : cNetObject(name, numberOfParameters, true, false)
    , mDriver(driver)
{
}

cContinuousController::~cContinuousController()
{
    // Taken out of the registry while the members are still alive, so that no message or tick
    // arrives at a half-destroyed object.
    Unregister();
}

// The outgoing message is a member reused for every send, so its length is reset before the
// payload is appended.
void cContinuousController::InformOwnChange(UWORD method, const UBYTE* payload, UWORD length)
{
    // Connection and source 0xFFFF match no subscriber, so every one of them receives it.
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTES(payload, length);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

void cContinuousController::InformOwnUWORD(UWORD method, UWORD value)
{
    // High byte first: 0x1234 is sent as 0x12, 0x34.
    const UBYTE payload[2] = {UBYTE(value >> 8), UBYTE(value)};
    InformOwnChange(method, payload, sizeof payload);
}

// Addresses the object's own handle, so the change passes through EntrypointMessage like one from
// outside and gets the same write, read-back and forwarding. The message is a local one, which
// leaves the shared outgoing message untouched.
void cContinuousController::PostToSelf(UWORD method, const UBYTE* payload, UWORD length)
{
    cVNNetMessage message;
    message.AppendDataBufferUBYTES(payload, length);
    message.SetConnectionId(0);
    message.SetDestination(mHandle);
    message.SetSource(mHandle);
    message.SetMethod(method);
    SyscallSendMessage(message);
}

void cContinuousController::PostContinuousControllerValue(UWORD value)
{
    // Clamped against the range in force now; an out-of-range value is reported but still posted
    // in its clamped form.
    const UWORD clamped = mDriver->ClampValue(value);
    if (clamped != value)
        DEBUG_ERR_TRACE("PostCCValue provided out of range value. Min:%d, Max:%d, Val:%d, \"%s\"",
                        mDriver->GetMinimum(), mDriver->GetMaximum(), value, NameText());
    const UBYTE payload[2] = {UBYTE(clamped >> 8), UBYTE(clamped)};
    PostToSelf(M_CONTINUOUS_CONTROLLER_VALUE, payload, sizeof payload);
}

void cContinuousController::PostContinuousControllerRangeAndValue(UWORD minimum, UWORD maximum, UWORD value)
{
    // Clamped against the new bounds, as the driver still holds the old ones until the range
    // message is handled. With 0 to 100, a value of 150 is posted as 100.
    UWORD clamped = value > maximum ? maximum : value;
    clamped = clamped < minimum ? minimum : clamped;
    if (clamped != value)
        DEBUG_ERR_TRACE("PostContinuousControllerRangeAndValue provided out of range values. Min:%d, Max:%d, Val:%d",
                        minimum, maximum, value);
    // Bytes 0-1 hold the minimum, 2-3 the maximum, 4 the level type and 5-6 the value. For 0 to
    // 1000, level type set and value 500 that is 00 00 03 E8 FF 01 F4.
    const UBYTE range[kRangeWithValueLength] = {UBYTE(minimum >> 8),
                                                UBYTE(minimum),
                                                UBYTE(maximum >> 8),
                                                UBYTE(maximum),
                                                LevelTypeByte(mDriver->GetLevelType()),
                                                UBYTE(clamped >> 8),
                                                UBYTE(clamped)};
    // The range goes first, with the value attached, so the handler applies both at once instead
    // of clamping the old value into the new range. The second message is for the value's
    // subscribers, as the range handler forwards only the range message.
    PostToSelf(M_CONTINUOUS_CONTROLLER_RANGE, range, sizeof range);
    PostToSelf(M_CONTINUOUS_CONTROLLER_VALUE, range + kRangeLength, 2);
}

// Sends the cached value, so callers must store the new one in mLastValue first. ValueSent lets
// the handler recognise an answer the far side gave before this value reached it.
void cContinuousController::InformObjectsOfNewControllerValue()
{
    InformOwnUWORD(M_CONTINUOUS_CONTROLLER_VALUE, mLastValue);
    mLinkAnswers.ValueSent();
}

void cContinuousController::InformObjectsOfNewControllerTouched()
{
    const UBYTE touched = mLastTouched ? 1 : 0;
    InformOwnChange(M_CONTINUOUS_CONTROLLER_TOUCHED, &touched, 1);
}

void cContinuousController::TakeFirstReading()
{
    // The power-on position is nobody's change: stored, not sent.
    mFirstTick = false;
    // Read, not polled: a user's change still pending in the control is left for the next poll to
    // report.
    mLastValue = mDriver->ReadControllerValue();
    mLastTouched = mDriver->ReadControllerTouched();
}

void cContinuousController::ReadBackWrittenValue()
{
    // Stores what the control holds, not what was asked for. If 500 was written and the control
    // settles at 498, caching 500 would make the next tick send 498 as a change.
    mLastValue = mDriver->ReadControllerValue();
    // The position is known from now on: one the control reads differently at the first tick
    // was moved by its user since, and goes out rather than being kept as the power-on position.
    if (mFirstTick) {
        mFirstTick = false;
        mLastTouched = mDriver->ReadControllerTouched();
    }
}

void cContinuousController::ActionTick()
{
    Poll();
    // A change held back (nobody subscribes yet) is polled again at the next tick.
    if (mDriver->HasUnsentChange())
        RequestOwnTick();
}

void cContinuousController::Poll()
{
    // While nobody subscribes to the value (a link still being made) a user's change stays
    // unpolled: polled now, it would count as sent though it reached nobody.
    bool changedByUser = false;
    const UWORD value = HasSubscribers(M_CONTINUOUS_CONTROLLER_VALUE) ? mDriver->PollControllerValue(changedByUser)
                                                                      : mDriver->ReadControllerValue();
    const bool touched = mDriver->ReadControllerTouched();
    if (mFirstTick) {
        // The power-on position is nobody's change; a user's change made before this tick is.
        mFirstTick = false;
        mLastValue = value;
        mLastTouched = touched;
        if (changedByUser)
            InformObjectsOfNewControllerValue();
        return;
    }
    // A user's change goes out even when the value equals the cached one, because
    // ReadBackWrittenValue may already have stored it without sending it.
    if (value != mLastValue || changedByUser) {
        mLastValue = value;
        InformObjectsOfNewControllerValue();
    }
    // Compared after the value, so when both change within one tick subscribers receive the value
    // first.
    if (touched != mLastTouched) {
        mLastTouched = touched;
        InformObjectsOfNewControllerTouched();
    }
}

// Messages that are too short return early and are neither applied nor forwarded. Accepted writes
// are forwarded as received, keeping their sender's ids, unlike the changes InformOwnChange sends
// out.
void cContinuousController::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_CONTINUOUS_CONTROLLER_VALUE:
        if (!ControlPayloadHasLength(message, 2, NameText()))
            return;
        // The far side answered before it took the value this object sent since, and ends at
        // that value: the answer would show the control at one the far side no longer holds.
        if (mLinkAnswers.IsOutdated(message))
            return;
        // With nobody subscribed, a pending user change has no receiver and is replaced by the
        // incoming value. It is dropped before the write; otherwise a later poll could send it on
        // top of the newer value.
        if (!HasSubscribers(M_CONTINUOUS_CONTROLLER_VALUE))
            mDriver->ForgetUnsentChange();
        mDriver->WriteControllerValue(message.GetDataBufferUWORD(0));
        // Read back, so that the next tick does not echo what a subscriber just set. A user's
        // change read back with it (made meanwhile on another thread, or pending and kept by the
        // control) is still reported by the next poll and sent then.
        ReadBackWrittenValue();
        InformOtherObjects(message);
        mLinkAnswers.ValueSent();
        break;
    case M_CONTINUOUS_CONTROLLER_TOUCHED: DEBUG_ERR_TRACE("M_CONTINUOUS_CONTROLLER_TOUCHED - is read only"); break;
    case M_CONTINUOUS_CONTROLLER_RANGE: {
        if (!ControlPayloadHasLength(message, kRangeLength, NameText()))
            return;
        const UWORD minimum = message.GetDataBufferUWORD(0);
        const UWORD maximum = message.GetDataBufferUWORD(2);
        if (maximum < minimum) {
            DEBUG_ERR_TRACE("ControllerRangeUpper = %d, is lower than ControllerRangeLower = %d", maximum, minimum);
        } else {
            mDriver->WriteControllerRange(minimum, maximum, message.GetDataBufferUBYTE(4) != 0);
            if (!HasSubscribers(M_CONTINUOUS_CONTROLLER_VALUE))
                mDriver->ForgetUnsentChange();
            // The value is optional. Without it the last known one is fitted into the new range:
            // 500 becomes 300 when the range turns into 0 to 300. ClampValue relies on the range
            // having been written just above.
            const UWORD value =
                message.GetLength() >= kRangeWithValueLength ? message.GetDataBufferUWORD(5) : mLastValue;
            mDriver->WriteControllerValue(mDriver->ClampValue(value));
            ReadBackWrittenValue();
        }
        InformOtherObjects(message);
        break;
    }
    case M_CONTINUOUS_CONTROLLER_FADER_NULL:
        if (!ControlPayloadHasLength(message, 1, NameText()))
            return;
        mDriver->WriteControllerFaderNULL(message.GetDataBufferUBYTE(0) != 0);
        InformOtherObjects(message);
        break;
    default:
        // mLinkAnswers sees every other message first, and the base class handles only what it
        // does not take.
        if (!mLinkAnswers.TakeSubscriptionChange(*this, message, mDriver->TwoWayLinksAsked()))
            cNetObject::EntrypointMessage(message);
        break;
    }
}

void cContinuousController::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    mLinkAnswers.ConnectionEnded(connectionId);
    cNetObject::ConnectionTerminated(connectionId, lostComms);
}

// Sends the current state to the one new subscriber, addressed to its handle and using the method
// it linked, so it does not have to wait for the next change.
void cContinuousController::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                            UWORD sourceMethod)
{
    // A subscriber linked before the first tick gets the control's real state, not the initial 0
    // that the first tick would then keep to itself.
    const bool readsTheControl =
        sourceMethod == M_CONTINUOUS_CONTROLLER_VALUE || sourceMethod == M_CONTINUOUS_CONTROLLER_TOUCHED;
    if (mFirstTick && readsTheControl)
        TakeFirstReading();
    mReplyMessage.SetLength(0);
    switch (sourceMethod) {
    case M_CONTINUOUS_CONTROLLER_VALUE: mReplyMessage.AppendDataBufferUWORD(mLastValue); break;
    case M_CONTINUOUS_CONTROLLER_TOUCHED: mReplyMessage.AppendDataBufferUBYTE(mLastTouched ? 1 : 0); break;
    case M_CONTINUOUS_CONTROLLER_RANGE:
        // Same five-byte layout as the start of a range message, without the optional value.
        mReplyMessage.AppendDataBufferUWORD(mDriver->GetMinimum());
        mReplyMessage.AppendDataBufferUWORD(mDriver->GetMaximum());
        mReplyMessage.AppendDataBufferUBYTE(LevelTypeByte(mDriver->GetLevelType()));
        break;
    // Returns instead of breaking, since the base class deals with the other methods and the reply
    // below must not be sent as well.
    default: cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// ---------------------------------------------------------------------------------------------
// cContinuousControllerWithDelta

cContinuousControllerWithDelta::cContinuousControllerWithDelta(const char* name,
                                                               cContinuousControllerWithDeltaDriver* driver,
                                                               UWORD numberOfParameters)
    : cContinuousController(name, driver, numberOfParameters)
    , mDeltaDriver(driver)
{
}

cContinuousControllerWithDelta::~cContinuousControllerWithDelta()
{
    // Also done here, ahead of the base destructor, because a tick or message must not find the
    // object after its delta part is gone.
    Unregister();
}

// Normally each non-zero delta goes out at once. In slow mode the first non-zero delta is held and
// sent together with the next tick's reading: 3 then 4 sends one 7, 3 then 0 sends 3, and 3 then
// -3 sends nothing.
void cContinuousControllerWithDelta::DeltaStep()
{
    const SWORD delta = mDeltaDriver->ReadControllerDelta();
    SWORD send = delta;
    if (mSlowDelta) {
        if (!mDeltaHeld) {
            if (delta != 0) {
                mHeldDelta = delta;
                mDeltaHeld = true;
            }
            return;
        }
        mDeltaHeld = false;
        // Added as unsigned words and cast back, so negative deltas work (-3 and 5 give 2) and a
        // sum beyond 16 bits wraps around.
        send = SWORD(UWORD(mHeldDelta) + UWORD(delta)); // 16-bit sum
    }
    if (send != 0)
        InformOwnUWORD(M_CONTINUOUS_CONTROLLER_DELTA, UWORD(send));
}

void cContinuousControllerWithDelta::ActionTick()
{
    // The delta precedes the value in the same tick. The base tick still has to run, as it polls
    // value and touch.
    DeltaStep();
    cContinuousController::ActionTick();
    // A delta held for the sum of two ticks goes at the next one.
    if (mDeltaHeld)
        RequestOwnTick();
}

void cContinuousControllerWithDelta::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != M_CONTINUOUS_CONTROLLER_DELTA) {
        cContinuousController::EntrypointMessage(message);
        return;
    }
    if (!ControlPayloadHasLength(message, 2, NameText()))
        return;
    // A delta is relative, so there is no cached state to read back; it is handed to the driver
    // and forwarded.
    mDeltaDriver->WriteControllerDelta(message.GetDataBufferSWORD(0));
    InformOtherObjects(message);
}
