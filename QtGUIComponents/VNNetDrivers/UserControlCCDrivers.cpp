#include "QtGUIComponents/VNNetDrivers/UserControlCCDrivers.h"

#include "QtGUIComponents/VNNetDrivers/EncoderSteps.h"
#include "QtGUIComponents/Widgets/UserControl.h"

#include "VNNet/Core/NetObject.h"

#include <QtCore/QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

/// The position of the widget as a value of lower..upper, one reading of each bound.
UWORD ReadPosition(const cUserControl* control, UWORD lower, UWORD upper, bool levelType)
{
    const UWORD span = upper > lower ? UWORD(upper - lower) : 0;
    // The product in float, the sum and rounding in double.
    const float product = float(span) * control->CurrentPosition();
    double v = std::trunc(double(lower) + double(product) + 0.5);
    v = std::min(v, double(upper));
    v = std::max(v, double(lower));
    const UWORD value = UWORD(v);
    return levelType && value == lower ? UWORD(0) : value;
}

void WritePosition(cUserControl* control, UWORD value, UWORD lower, UWORD upper, bool levelType)
{
    const UWORD span = upper > lower ? UWORD(upper - lower) : 0;
    if (levelType && value == 0)
        value = lower;
    value = std::min(value, upper);
    value = std::max(value, lower);
    float position = 0.0f;
    if (span != 0 && !(levelType && value == 0))
        position = float(value - lower) / float(span);
    control->UpdateToPos(position);
}

void NameControl(cUserControl* control, const char* name)
{
    if (control && name)
        control->setObjectName(QString::fromLatin1(name));
}

const char* ObjectNameOf(const cNetObject* object)
{
    return object ? object->GetName() : nullptr;
}

} // namespace

void ApplyUserControlSettings(cUserControl* control, UWORD lower, UWORD upper, bool levelType)
{
    // The widget's own rule for the coarse step: trunc(span * 3 / 256 + 0.5) in 1..256.
    if (control)
        control->SetContinuousControlSettings(lower, upper, levelType);
}

// ---------------------------------------------------------------------------------------------
// cUserControlEdits

cUserControlEdits::cUserControlEdits(cUserControl* control, const cAudioDriver* driver)
    : mControl(control)
    , mDriver(driver)
{
    if (mControl)
        mConnection =
            QObject::connect(mControl, &cUserControl::PositionChanged, [this](float position) { UserMoved(position); });
}

cUserControlEdits::~cUserControlEdits()
{
    QObject::disconnect(mConnection);
}

void cUserControlEdits::UserMoved(float position)
{
    // Without an object there is nobody to send the move to: the position is the starting state.
    if (!mDriver->GetAudioObject())
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    mMoved = true;
    // A value from the unit may have been written between the widget's move and this call: the
    // user's position is the one that stays.
    if (mControl->CurrentPosition() != position)
        mControl->UpdateToPos(position);
}

// ---------------------------------------------------------------------------------------------
// cUserControlCCDriver

cUserControlCCDriver::cUserControlCCDriver(cUserControl* control, const char* name, UWORD lower, UWORD upper,
                                           bool levelType)
    : cContinuousControllerDriver(name, lower, upper, levelType, true)
    , mControl(control)
    , mEdits(control, this)
{
    ApplyUserControlSettings(mControl, lower, upper, levelType);
    NameControl(mControl, name);
}

bool cUserControlCCDriver::ReadControllerTouched()
{
    return mControl && mControl->IsDragging();
}

UWORD cUserControlCCDriver::ReadControllerValue()
{
    const UWORD lower = mMinimum;
    return mControl ? ReadPosition(mControl, lower, mMaximum, mLevelType) : lower;
}

UWORD cUserControlCCDriver::PollControllerValue(bool& changedByUser)
{
    return mEdits.Poll(changedByUser, [this] { return cUserControlCCDriver::ReadControllerValue(); });
}

void cUserControlCCDriver::WriteControllerValue(UWORD value)
{
    WriteControl(value);
}

bool cUserControlCCDriver::WriteControl(UWORD value)
{
    if (!mControl)
        return true;
    return mEdits.WriteUnlessMoved([&] { WritePosition(mControl, value, mMinimum, mMaximum, mLevelType); });
}

void cUserControlCCDriver::WriteControllerRange(UWORD lower, UWORD upper, bool levelType)
{
    cContinuousControllerDriver::WriteControllerRange(lower, upper, levelType);
    ApplyUserControlSettings(mControl, lower, upper, levelType);
}

// ---------------------------------------------------------------------------------------------
// cUserControlCCDeltaDriver

cUserControlCCDeltaDriver::cUserControlCCDeltaDriver(cUserControl* control, const char* name, UWORD lower, UWORD upper,
                                                     bool levelType, bool createObject)
    : cContinuousControllerWithDeltaDriver(name, lower, upper, levelType, createObject)
    , mControl(control)
    , mEdits(control, this)
{
    ApplyUserControlSettings(mControl, lower, upper, levelType);
    NameControl(mControl, name);
}

bool cUserControlCCDeltaDriver::ReadControllerTouched()
{
    return mControl && mControl->IsDragging();
}

UWORD cUserControlCCDeltaDriver::ReadControllerValue()
{
    const UWORD lower = mMinimum;
    return mControl ? ReadPosition(mControl, lower, mMaximum, mLevelType) : lower;
}

UWORD cUserControlCCDeltaDriver::PollControllerValue(bool& changedByUser)
{
    return mEdits.Poll(changedByUser, [this] { return cUserControlCCDeltaDriver::ReadControllerValue(); });
}

void cUserControlCCDeltaDriver::WriteControllerValue(UWORD value)
{
    WriteControl(value);
}

bool cUserControlCCDeltaDriver::WriteControl(UWORD value)
{
    if (!mControl)
        return true;
    return mEdits.WriteUnlessMoved([&] { WritePosition(mControl, value, mMinimum, mMaximum, mLevelType); });
}

void cUserControlCCDeltaDriver::MoveControl(UWORD value)
{
    if (mControl)
        mEdits.Write([&] { WritePosition(mControl, value, mMinimum, mMaximum, mLevelType); });
}

void cUserControlCCDeltaDriver::WriteControllerRange(UWORD lower, UWORD upper, bool levelType)
{
    cContinuousControllerWithDeltaDriver::WriteControllerRange(lower, upper, levelType);
    ApplyUserControlSettings(mControl, lower, upper, levelType);
}

void cUserControlCCDeltaDriver::WriteControllerDelta(SWORD delta)
{
    const UWORD span = mRange;
    if (span == 0)
        return;
    if (span >= kSmallRangeThreshold)
        ApplyDeltaForLargeRange(span, delta);
    else
        ApplyDeltaForSmallRange(span, delta);
}

int cUserControlCCDeltaDriver::ApplyDeltaForSmallRange(UWORD span, SWORD delta)
{
    if (span == 0)
        return 0;
    const int detents = std::max(std::min(int(kSmallRangeThreshold) / int(span), int(kMostDetentsPerStep)), 1);
    const int remainder = int(mDeltaRemainder) + int(delta);
    if (remainder > -detents && remainder < detents) {
        mDeltaRemainder = SWORD(remainder);
        return 0;
    }
    const int steps = std::abs(remainder) / detents;
    ApplyRawModifierInt(delta, unsigned(steps));
    // C++'s remainder keeps the dividend's sign: a turn back starts from the same side.
    mDeltaRemainder = SWORD(remainder % detents);
    return steps;
}

void cUserControlCCDeltaDriver::ApplyDeltaForLargeRange(double span, SWORD delta)
{
    // No turn moves nothing (rather than the one-value minimum upward).
    if (delta == 0 || !(span > 0.0))
        return;
    const int n = std::abs(int(delta));
    unsigned amount = unsigned(n);
    if (n > 2) {
        // The turn's own share of the span in either direction, so that a turn down moves as far
        // as the same turn up, and no less than the least share of a turn that fast.
        const double fraction = std::max(double(n) / span, LeastEncoderFraction(n, true));
        amount = unsigned(std::min(std::fabs(std::trunc(fraction * span + 0.5)), 65535.0));
    }
    ApplyRawModifierInt(delta, amount);
}

void cUserControlCCDeltaDriver::ApplyRawModifierInt(SWORD direction, unsigned amount)
{
    const UWORD lower = mMinimum;
    const UWORD upper = mMaximum;
    const bool up = direction >= 0;
    // In plain values: the bottom of a level-type range reads 0 but stands for lower.
    const long long current = DecodeLevelTypeValue(ReadControllerValue());
    const long long target = up ? std::min(current + (long long)amount, (long long)upper)
                                : std::max(current - (long long)amount, (long long)lower);
    // A turn of an external encoder moves from wherever the widget is, the user's move included;
    // the tick sends the result as a change of the position.
    MoveControl(EncodeLevelTypeValue(UWORD(std::max(target, 0LL))));
    if ((long long)DecodeLevelTypeValue(ReadControllerValue()) != current)
        return;
    // The position mapped back to the old value: move one value where the range allows.
    if (up && current < upper)
        MoveControl(EncodeLevelTypeValue(UWORD(current + 1)));
    else if (!up && current > lower)
        MoveControl(EncodeLevelTypeValue(UWORD(current - 1)));
}

// ---------------------------------------------------------------------------------------------
// QObject forms

cUserControlCCDriverQObject::cUserControlCCDriverQObject(const cVNCCFormat* format, cUserControl* control,
                                                         const char* name, UWORD lower, UWORD upper, bool levelType,
                                                         cExternalControllerManagerBase* manager)
    : cVNCCValueInterpreterQObject(lower, format, control)
    , cUserControlCCDriver(control, name, lower, upper, levelType)
{
    if (manager)
        SetExternalControllerParams(control, ObjectNameOf(GetAudioObject()), manager, M_CONTINUOUS_CONTROLLER_VALUE,
                                    M_CONTINUOUS_CONTROLLER_RANGE, cExternalControllerManagerBase::VALUE_CONTROL);
}

UWORD cUserControlCCDriverQObject::ReadControllerValue()
{
    const UWORD value = cUserControlCCDriver::ReadControllerValue();
    EmitInterpretedValue(value);
    return value;
}

UWORD cUserControlCCDriverQObject::PollControllerValue(bool& changedByUser)
{
    const UWORD value = cUserControlCCDriver::PollControllerValue(changedByUser);
    EmitInterpretedValue(value);
    return value;
}

void cUserControlCCDriverQObject::WriteControllerValue(UWORD value)
{
    // A value kept off the widget by the user's move is not the one shown.
    if (WriteControl(value))
        EmitInterpretedValue(value);
}

cUserControlCCDeltaDriverQObject::cUserControlCCDeltaDriverQObject(const cVNCCFormat* format, cUserControl* control,
                                                                   const char* name, UWORD lower, UWORD upper,
                                                                   bool levelType,
                                                                   cExternalControllerManagerBase* manager)
    : cVNCCValueInterpreterQObject(lower, format, control)
    , cUserControlCCDeltaDriver(control, name, lower, upper, levelType, true)
{
    if (manager)
        SetExternalControllerParams(control, ObjectNameOf(GetAudioObject()), manager, M_CONTINUOUS_CONTROLLER_DELTA, 0,
                                    cExternalControllerManagerBase::DELTA_CONTROL);
}

UWORD cUserControlCCDeltaDriverQObject::ReadControllerValue()
{
    const UWORD value = cUserControlCCDeltaDriver::ReadControllerValue();
    EmitInterpretedValue(value);
    return value;
}

UWORD cUserControlCCDeltaDriverQObject::PollControllerValue(bool& changedByUser)
{
    const UWORD value = cUserControlCCDeltaDriver::PollControllerValue(changedByUser);
    EmitInterpretedValue(value);
    return value;
}

void cUserControlCCDeltaDriverQObject::WriteControllerValue(UWORD value)
{
    // A value kept off the widget by the user's move is not the one shown.
    if (WriteControl(value))
        EmitInterpretedValue(value);
}

cUserControlDelayedCCDeltaDriverQObject::cUserControlDelayedCCDeltaDriverQObject(
    const cVNCCFormat* format, cUserControl* control, const char* name, UWORD lower, UWORD upper, bool levelType,
    cExternalControllerManagerBase* manager)
    : cVNCCValueInterpreterQObject(lower, format, control)
    , cUserControlCCDeltaDriver(control, name, lower, upper, levelType, false)
{
    if (name)
        mAudioObject = new cDelayedContinuousControllerWithDelta(name, this);
    if (manager)
        SetExternalControllerParams(control, ObjectNameOf(GetAudioObject()), manager, M_CONTINUOUS_CONTROLLER_DELTA, 0,
                                    cExternalControllerManagerBase::DELTA_CONTROL);
}

UWORD cUserControlDelayedCCDeltaDriverQObject::ReadControllerValue()
{
    const UWORD value = cUserControlCCDeltaDriver::ReadControllerValue();
    EmitInterpretedValue(value);
    return value;
}

UWORD cUserControlDelayedCCDeltaDriverQObject::PollControllerValue(bool& changedByUser)
{
    const UWORD value = cUserControlCCDeltaDriver::PollControllerValue(changedByUser);
    EmitInterpretedValue(value);
    return value;
}

void cUserControlDelayedCCDeltaDriverQObject::WriteControllerValue(UWORD value)
{
    // A value kept off the widget by the user's move is not the one shown.
    if (WriteControl(value))
        EmitInterpretedValue(value);
}

// ---------------------------------------------------------------------------------------------
// cDelayedContinuousControllerWithDelta

cDelayedContinuousControllerWithDelta::cDelayedContinuousControllerWithDelta(
    const char* name, cUserControlDelayedCCDeltaDriverQObject* driver, UWORD numberOfParameters)
    : cContinuousControllerWithDelta(name, driver, numberOfParameters)
{
}

cDelayedContinuousControllerWithDelta::~cDelayedContinuousControllerWithDelta()
{
    Unregister();
}

void cDelayedContinuousControllerWithDelta::ActionTick()
{
    // The widget makes no deltas of its own (its driver reads none), so there is no delta to
    // generate here; only the value and the touched state are polled.
    const UWORD value = mDriver->ReadControllerValue();
    const bool touched = mDriver->ReadControllerTouched();
    // A user's move stays marked until the value goes out, so that the unit's values do not
    // replace it while the count runs; one read back unchanged (or made before the first tick)
    // starts the count as a change of the value does.
    const bool moved = mDriver->HasUnsentChange();
    if (mFirstTick) {
        // The power-on position is nobody's change.
        mFirstTick = false;
        mLastValue = value;
        mLastTouched = touched;
        mDelayCounter = moved ? kDelayTicks : 0;
        return;
    }
    if (value != mLastValue) {
        // Still moving: the count starts again.
        mLastValue = value;
        mDelayCounter = kDelayTicks;
    } else if (mDelayCounter > 0) {
        if (--mDelayCounter == 0)
            InformStillValue();
    } else if (moved) {
        mDelayCounter = kDelayTicks;
    }
    if (touched != mLastTouched) {
        mLastTouched = touched;
        InformObjectsOfNewControllerTouched();
    }
}

void cDelayedContinuousControllerWithDelta::InformStillValue()
{
    // Polled only when somebody hears it: a move polled now would count as sent.
    if (HasSubscribers(M_CONTINUOUS_CONTROLLER_VALUE)) {
        bool moved = false;
        mLastValue = mDriver->PollControllerValue(moved);
    }
    InformObjectsOfNewControllerValue();
}
