/*
 * Keeps a table-based parameter the same in a widget, a driver and a networked object. A move of
 * the widget is only marked by PositionChanged; the next ActionTick has SyncControl turn it into a
 * step, then compares the driver's value and step with the mirrors and informs subscribers of what
 * differs. A message from the network goes through EntrypointMessage into the driver and updates
 * the mirror of the parameter it carries, so that a tick does not send it back, while the other
 * parameter follows on a tick. The driver reports its changes through InternalValueChanged, which
 * updates the widget and the formatted value.
 */
#include "QtGUIComponents/VNNetDrivers/NonLinearContCntrDriver.h"

#include "QtGUIComponents/VNNetDrivers/UserControlCCDrivers.h"
#include "QtGUIComponents/Widgets/UserControl.h"

#include "Common/Misc/NonLinearLookup.h"

#include "VNNet/Controls/ContinuousController.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QString>

#include <algorithm>
#include <cmath>

namespace {

const UWORD* TableOf(const cNonLinearLookup* lookup)
{
    return lookup ? lookup->GetTable() : nullptr;
}

// Gives the value interpreter its starting value: that base class is constructed before the driver
// base, whose table cannot be read yet.
UWORD FirstEntry(const cNonLinearLookup* lookup)
{
    const UWORD* table = TableOf(lookup);
    return table ? table[0] : 0;
}

// The lower limit wins when the limits are crossed, where std::clamp would be undefined: a value
// of 5 with the limits 10 and 3 gives 10.
template <typename tValue>
tValue Clamp(tValue v, tValue lower, tValue upper)
{
    return std::max(std::min(v, upper), lower);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// cNonLinearContCntrDriver

cNonLinearContCntrDriver::cNonLinearContCntrDriver(const char* name, const cNonLinearLookup* lookup)
    : mTable(TableOf(lookup))
    , mLastIndex(mTable ? lookup->GetNumberOfPoints() : 0)
{
    if (!mTable)
        DEBUG_ERR_TRACE("Non-linear controller \"%s\" has no lookup table", name ? name : "(null)");
    // Value and step start in agreement: step 0 and its entry.
    mNonLinearValue = Entry(0);
    mHighestStep = mLastIndex;
    if (name)
        mAudioObject = new cNonLinearContCntrNetObject(name, this);
}

cNonLinearContCntrDriver::~cNonLinearContCntrDriver()
{
    // The networked object keeps a pointer to this driver and calls it on ticks and messages, so
    // it has to go while the driver's members still exist.
    DestroyAudioObject();
}

cNonLinearContCntrNetObject* cNonLinearContCntrDriver::GetNetObject() const
{
    return static_cast<cNonLinearContCntrNetObject*>(mAudioObject);
}

void cNonLinearContCntrDriver::Link(const char* source, UWORD parameter, UBYTE remove, bool bidirectional)
{
    // The request goes through mTwoWayLinksAsked so that the networked object can consult it when
    // a subscription change arrives. Without an object there is no name to link to and nothing is
    // queued.
    if (const char* own = AudioObjectName())
        mTwoWayLinksAsked.QueueLinkToOwn(source, parameter, own, M_NON_LINEAR_VALUE, remove, 1, bidirectional);
}

void cNonLinearContCntrDriver::ReverseLink(const char* destination, UWORD parameter, UBYTE remove, bool bidirectional)
{
    if (const char* own = AudioObjectName())
        QueueLink(own, M_NON_LINEAR_VALUE, destination, parameter, remove, 1, bidirectional);
}

UWORD cNonLinearContCntrDriver::Entry(UWORD index) const
{
    if (!mTable)
        return 0;
    // A step addresses the table by its low byte.
    const UWORD i = std::min<UWORD>(UWORD(index & 0xFF), mLastIndex);
    // Step 300 has the low byte 44; with a last index of 20 it therefore reads entry 20.
    return mTable[i];
}

// With the entries 10, 20, 40 and a highest step of 1, step 2 gives 20 and not 40.
UWORD cNonLinearContCntrDriver::EntryOfStep(UWORD step) const
{
    const UWORD lowest = Entry(0);
    const UWORD highest = std::max(Entry(mHighestStep), lowest);
    return Clamp(Entry(step), lowest, highest);
}

UWORD cNonLinearContCntrDriver::GetControllerRangeLower() const
{
    return Entry(0);
}

UWORD cNonLinearContCntrDriver::GetControllerRangeUpper() const
{
    return Entry(mHighestStep);
}

UWORD cNonLinearContCntrDriver::RangeLimitLinearValue(UWORD v) const
{
    // Read once, so that both limits are built from the same reading of the atomic.
    const UWORD lowest = mLowestStep;
    return Clamp(v, lowest, std::max<UWORD>(mHighestStep, lowest));
}

// Moves the step alone: the value keeps its old entry until another method writes it, whereas
// SelectStep sets both.
void cNonLinearContCntrDriver::SetLinearValue(UWORD v)
{
    v = RangeLimitLinearValue(v);
    if (v == mStep)
        return;
    mStep = v;
    InternalValueChanged();
}

// Does not limit the step, so callers do that first. An unchanged step leaves the value alone,
// even one received between two entries: with the entries 10, 20, 40 a received 15 belongs to step
// 1, and selecting step 1 again keeps 15.
void cNonLinearContCntrDriver::SelectStep(UWORD step)
{
    if (step == mStep)
        return;
    mNonLinearValue = EntryOfStep(step);
    mStep = step;
    InternalValueChanged();
}

void cNonLinearContCntrDriver::SetAndFlushLinearValueToNonLinearValue(UWORD v)
{
    SelectStep(RangeLimitLinearValue(v));
}

void cNonLinearContCntrDriver::FlushLinearValueTodBValue(UWORD v)
{
    // Writes only the value; neither the step nor the widget follows from here.
    mNonLinearValue = EntryOfStep(v);
}

void cNonLinearContCntrDriver::WritedBControllerValue(UWORD v)
{
    const UWORD lowest = Entry(0);
    // The limit is the table's last entry, not that of the highest step as in EntryOfStep. Values
    // between entries are kept, and without a table the result is 0.
    mNonLinearValue = Clamp(v, lowest, std::max(Entry(mLastIndex), lowest));
}

// Returns the value after clamping, which can differ from v; the networked object stores it as its
// mirror.
UWORD cNonLinearContCntrDriver::SetAndFlushNonLinearValueToLinearValue(UWORD v)
{
    WritedBControllerValue(v);
    FlushdBValueToLinearValue();
    return mNonLinearValue;
}

void cNonLinearContCntrDriver::FlushdBValueToLinearValue()
{
    // The first step whose entry is not below the value; the value itself stays as received.
    UWORD step = 0;
    if (mTable) {
        const cNonLinearLookup lookup(mTable, UBYTE(mLastIndex));
        step = lookup.GetIndex(mNonLinearValue);
    }
    // The value can change within one step, so the listeners are told even when the step stays:
    // with the entries 10, 20, 40 both 12 and 15 belong to step 1, but their texts differ.
    if (step == mStep) {
        InternalValueChanged();
        return;
    }
    step = RangeLimitLinearValue(step);
    if (step == mStep)
        return;
    mStep = step;
    InternalValueChanged();
}

// ---------------------------------------------------------------------------------------------
// cNonLinearContCntrNetObject

cNonLinearContCntrNetObject::cNonLinearContCntrNetObject(const char* name, cNonLinearContCntrDriver* driver,
                                                         UWORD numberOfParameters)
    : cNetObject(name, numberOfParameters, true, false)
    , mDriver(driver)
{
}

cNonLinearContCntrNetObject::~cNonLinearContCntrNetObject()
{
    // Done here and not left to the base class, so that the object is unregistered while its own
    // overrides are still in force.
    Unregister();
}

// The message object is reused for each send, so the old payload is dropped and the addressing is
// set anew.
void cNonLinearContCntrNetObject::InformOwnChange(UWORD method, const UBYTE* payload, UWORD length)
{
    // Connection and source that match no subscriber: every one of them receives it.
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.AppendDataBufferUBYTES(payload, length);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

void cNonLinearContCntrNetObject::InformObjectsOfNewControllerValue()
{
    // The high byte goes first: 0x1234 is sent as 0x12, 0x34.
    const UBYTE payload[2] = {UBYTE(mValueMirror >> 8), UBYTE(mValueMirror)};
    InformOwnChange(M_NON_LINEAR_VALUE, payload, sizeof payload);
    // Noted so that an answer given before this value was taken can be recognised as outdated in
    // EntrypointMessage.
    mLinkAnswers.ValueSent();
}

void cNonLinearContCntrNetObject::InformObjectsOfNewLinearValue()
{
    const UBYTE payload[2] = {UBYTE(mStepMirror >> 8), UBYTE(mStepMirror)};
    InformOwnChange(M_NON_LINEAR_STEP, payload, sizeof payload);
}

void cNonLinearContCntrNetObject::ContinuousControllerValue(const cVNNetMessage& message)
{
    // The mirror takes the clamped value, so a tick finds no difference and does not send it
    // again. A step that changed with it still differs from its own mirror and goes out on a tick.
    mValueMirror = mDriver->SetAndFlushNonLinearValueToLinearValue(message.GetDataBufferUWORD(0));
    // The value is known from now on: one the control reads differently at the first tick was
    // moved by its user since, and goes out rather than being kept as the starting value.
    mFirstTick = false;
}

bool cNonLinearContCntrNetObject::LinearContinuousControllerValue(const cVNNetMessage& message)
{
    if (!ControlPayloadHasLength(message, 2, NameText()))
        return false;
    mDriver->SetAndFlushLinearValueToNonLinearValue(message.GetDataBufferUWORD(0));
    // Read back after limiting, so that a tick does not send the step again. The value that
    // changed with it goes out on a tick, unless that is the first one, which takes it as the
    // starting value.
    mStepMirror = mDriver->GetLinearValue();
    return true;
}

void cNonLinearContCntrNetObject::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_NON_LINEAR_VALUE:
        // A damaged value is no answer: checked first, it leaves the awaited one awaited.
        if (!ControlPayloadHasLength(message, 2, NameText()))
            return;
        // The far side of a two-way link answered before it took the value this object sent
        // since, and ends at that value.
        if (mLinkAnswers.IsOutdated(message))
            return;
        ContinuousControllerValue(message);
        InformOtherObjects(message);
        // Passing a value on counts as sending it, so answers that subscribers gave before it are
        // outdated as well.
        mLinkAnswers.ValueSent();
        break;
    case M_NON_LINEAR_TOUCHED: DEBUG_ERR_TRACE("M_CONTINUOUS_CONTROLLER_TOUCHED - is read only"); break;
    // Nothing is stored from these messages: the ranges belong to the driver, and UpdateNewObject
    // reads them there.
    case M_NON_LINEAR_RANGE:
    case M_NON_LINEAR_SPARE:
    case M_NON_LINEAR_STEP_RANGE: InformOtherObjects(message); break;
    case M_NON_LINEAR_STEP:
        if (LinearContinuousControllerValue(message))
            InformOtherObjects(message);
        break;
    default:
        // Subscription changes are offered to the link answers first, together with the two-way
        // links asked for; what they do not take is handled by the base class.
        if (!mLinkAnswers.TakeSubscriptionChange(*this, message, mDriver->TwoWayLinksAsked()))
            cNetObject::EntrypointMessage(message);
        break;
    }
}

void cNonLinearContCntrNetObject::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    mLinkAnswers.ConnectionEnded(connectionId);
    cNetObject::ConnectionTerminated(connectionId, lostComms);
}

void cNonLinearContCntrNetObject::TakeFirstReading()
{
    mFirstTick = false;
    mValueMirror = mDriver->GetNonLinearValue();
}

void cNonLinearContCntrNetObject::ActionTick()
{
    if (mFirstTick) {
        // The starting value is nobody's change, a step other than 0 goes at the next tick; but
        // the user's move made before this tick is a change and goes now.
        TakeFirstReading();
        const UWORD step = mDriver->GetLinearValue();
        // The value mirror was filled before this call, so a step selected here leaves both the
        // new entry and the new step to be found by the comparisons below.
        mDriver->SyncControl();
        if (mDriver->GetLinearValue() == step)
            return;
    } else {
        mDriver->SyncControl();
    }
    const UWORD value = mDriver->GetNonLinearValue();
    if (value != mValueMirror) {
        // The mirror is set first because the inform method builds its payload from it, not from
        // the driver.
        mValueMirror = value;
        InformObjectsOfNewControllerValue();
    }
    const UWORD step = mDriver->GetLinearValue();
    if (step != mStepMirror) {
        mStepMirror = step;
        InformObjectsOfNewLinearValue();
    }
}

void cNonLinearContCntrNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                  UWORD sourceMethod)
{
    // A subscriber linked before the first tick gets the starting value, not the mirror's 0.
    if (mFirstTick && sourceMethod == M_NON_LINEAR_VALUE)
        TakeFirstReading();
    mReplyMessage.SetLength(0);
    switch (sourceMethod) {
    // Answered from the mirror, not the driver: a change the driver holds but no tick has taken
    // yet reaches the new subscriber with the others on a tick.
    case M_NON_LINEAR_VALUE: mReplyMessage.AppendDataBufferUWORD(mValueMirror); break;
    case M_NON_LINEAR_TOUCHED: mReplyMessage.AppendDataBufferUBYTE(0); break;
    case M_NON_LINEAR_RANGE:
        mReplyMessage.AppendDataBufferUWORD(mDriver->GetControllerRangeLower());
        mReplyMessage.AppendDataBufferUWORD(mDriver->GetControllerRangeUpper());
        mReplyMessage.AppendDataBufferUBYTE(0);
        break;
    case M_NON_LINEAR_STEP: mReplyMessage.AppendDataBufferUWORD(mStepMirror); break;
    case M_NON_LINEAR_STEP_RANGE:
        mReplyMessage.AppendDataBufferUWORD(mDriver->GetLowestStep());
        mReplyMessage.AppendDataBufferUWORD(mDriver->GetHighestStep());
        mReplyMessage.AppendDataBufferUBYTE(0);
        break;
    // The base class answers for its own parameters; returning here keeps the empty reply from
    // being sent as well.
    default: cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    // The reply carries the subscriber's own parameter; sourceMethod only chose the payload.
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// ---------------------------------------------------------------------------------------------
// cUserControlNonLinearCCDriverQObject

cUserControlNonLinearCCDriverQObject::cUserControlNonLinearCCDriverQObject(const cVNCCFormat* format,
                                                                           cUserControl* control, const char* name,
                                                                           const cNonLinearLookup* lookup,
                                                                           cExternalControllerManagerBase* manager)
    : cVNCCValueInterpreterQObject(FirstEntry(lookup), format, control)
    , cNonLinearContCntrDriver(name, lookup)
    , mControl(control)
{
    ApplyUserControlSettings(mControl, 0, LastIndex(), false);
    if (mControl && name)
        mControl->setObjectName(QString::fromLatin1(name));
    // The external controller is linked to the step and its range, not to the value, so it moves
    // evenly over the entries however unevenly the table is spaced.
    if (manager)
        SetExternalControllerParams(control, GetAudioObject() ? GetAudioObject()->GetName() : nullptr, manager,
                                    M_NON_LINEAR_STEP, M_NON_LINEAR_STEP_RANGE,
                                    cExternalControllerManagerBase::VALUE_CONTROL);
    // Connected after the set-up above, so that a position change during it is not taken for a
    // user's move.
    if (mControl)
        connect(mControl, &cUserControl::PositionChanged, this, &cUserControlNonLinearCCDriverQObject::PositionChanged);
}

float cUserControlNonLinearCCDriverQObject::CalculatePosition(UWORD step) const
{
    const UWORD lowest = mLowestStep;
    const UWORD highest = mHighestStep;
    // A table of one entry has one position.
    if (highest <= lowest)
        return 0.0f;
    // With the steps 0 to 20, step 5 lies at 0.25.
    return float(int(step) - int(lowest)) / float(highest - lowest);
}

void cUserControlNonLinearCCDriverQObject::InternalValueChanged()
{
    if (mControl) {
        // A user's move the next tick has not taken yet stays on the widget: that tick selects
        // its step in place of the unit's.
        std::lock_guard<std::mutex> lock(mMoveMutex);
        if (!mPositionChanged)
            mControl->UpdateToPos(CalculatePosition(mStep));
    }
    // Outside the lock and the condition: the text follows the value even while a pending move
    // holds the widget in place.
    EmitInterpretedValue(mNonLinearValue);
}

void cUserControlNonLinearCCDriverQObject::SyncControl()
{
    if (!mControl)
        return;
    float position = 0.0f;
    {
        std::lock_guard<std::mutex> lock(mMoveMutex);
        // The mark is cleared and the position read under one lock. A move that comes later sets
        // the mark again and is taken by the following tick, so none is lost between the two.
        if (!mPositionChanged.exchange(false))
            return;
        position = mControl->CurrentPosition();
    }
    // Outside the lock: selecting the step snaps the widget (InternalValueChanged), unless the
    // user has moved it again meanwhile.
    const UWORD lowest = mLowestStep;
    const UWORD highest = std::max<UWORD>(mHighestStep, lowest);
    const float product = float(highest - lowest) * position;
    // Adding 0.5 before truncating rounds to the nearest step: with the steps 0 to 20, a position
    // of 0.33 gives 6.6, then 7.1, and so step 7.
    const double step = std::trunc(double(lowest) + double(product) + 0.5);
    // Clamped while still a double, because converting a number outside the range of UWORD would
    // be undefined.
    SelectStep(UWORD(Clamp(step, double(lowest), double(highest))));
}

void cUserControlNonLinearCCDriverQObject::PositionChanged(float Position)
{
    std::lock_guard<std::mutex> lock(mMoveMutex);
    // An exact comparison is enough, since InternalValueChanged positions the widget with the same
    // function: the position of the current step is no move.
    if (Position == CalculatePosition(mStep))
        return;
    mPositionChanged = true;
    // A value from the unit may have snapped the widget between its move and this call: the
    // user's position is the one that stays.
    if (mControl && mControl->CurrentPosition() != Position)
        mControl->UpdateToPos(Position);
}
