/*
 * Lets several assignments share one rotary movement, which only the currently selected one takes
 * up. A message to PARAMETER_BASE stores the selected index. A poll enters through a child, which
 * asks the base for its reading; the base applies the rotary delta to that child if it is selected
 * and enabled, then returns the child's value. The child remembers whether the delta changed its
 * value until the next poll collects that fact.
 */
#include "VNNet/Controls/MultiContinuousController.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

cMultiContinuousControllerDriverBase::cMultiContinuousControllerDriverBase(const char* name, UBYTE count,
                                                                           const char* sourcePath)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mCount(count)
    , mChildren(count)
    , mEnabled(count, false)
{
    CreateAssignments(sourcePath);
}

cMultiContinuousControllerDriverBase::~cMultiContinuousControllerDriverBase()
{
    // The children's objects call back into this base when polled: they go first.
    mChildren.clear();
    Unregister();
}

void cMultiContinuousControllerDriverBase::CreateAssignments(const char* sourcePath)
{
    if (!sourcePath || !mName)
        return;
    QueueParameterLink(sourcePath, PARAMETER_BASE, mName, PARAMETER_BASE, true, false);
}

// Takes ownership and destroys whatever child held the slot before. On a refused index the passed
// child is destroyed too, when the parameter goes out of scope.
bool cMultiContinuousControllerDriverBase::SetChild(UBYTE index, std::unique_ptr<cMultiCCDriverChild> child)
{
    if (index >= mCount) {
        DEBUG_ERR_TRACE("Assignment %d out of range, count %d, Object Name: \"%s\"", index, mCount, NameText());
        return false;
    }
    mChildren[index] = std::move(child);
    return true;
}

cMultiCCDriverChild* cMultiContinuousControllerDriverBase::GetChild(UBYTE index) const
{
    // Null means either an index out of range or a slot that SetChild has not filled, so callers
    // check a single condition.
    return index < mCount ? mChildren[index].get() : nullptr;
}

void cMultiContinuousControllerDriverBase::SetRange(UBYTE index, UWORD minimum, UWORD maximum, bool levelType)
{
    cMultiCCDriverChild* child = GetChild(index);
    if (!child)
        return;
    child->WriteControllerRange(minimum, maximum, levelType);
    child->CalculateRotaryScaleFactor();
}

void cMultiContinuousControllerDriverBase::SetEnabled(UBYTE index, bool enabled)
{
    if (index >= mCount) {
        DEBUG_ERR_TRACE("Assignment %d out of range, count %d, Object Name: \"%s\"", index, mCount, NameText());
        return;
    }
    mEnabled[index] = enabled;
}

bool cMultiContinuousControllerDriverBase::GetEnabled(UBYTE index) const
{
    return index < mCount && mEnabled[index];
}

UWORD cMultiContinuousControllerDriverBase::ReadControllerValue(UBYTE index)
{
    cMultiCCDriverChild* child = GetChild(index);
    if (!child) {
        DEBUG_ERR_TRACE("No assignment %d to read, count %d, Object Name: \"%s\"", index, mCount, NameText());
        return 0;
    }
    if (index == mSelectedIndex) {
        // Read only for the selected assignment, so one movement is applied once.
        const SBYTE delta = ReadRotaryDelta(index);
        // The delta is fetched before mEnabled is looked at, so a selected but disabled assignment
        // still reads the movement and just does not apply it.
        if (delta != 0 && mEnabled[index])
            child->ApplyRotaryDelta(delta);
    }
    const UWORD value = child->GetValue();
    // A level-type assignment reports its minimum as 0: with a minimum of 100, a value of 100
    // reads as 0 while 101 reads as 101.
    return child->GetLevelType() && value == child->GetMinimum() ? 0 : value;
}

void cMultiContinuousControllerDriverBase::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!ControlPayloadHasLength(message, 1, NameText()))
        return;
    // An index without an assignment selects none: no assignment then moves.
    mSelectedIndex = message.GetDataBufferUBYTE(0);
}

cMultiCCDriverChild::cMultiCCDriverChild(cMultiContinuousControllerDriverBase* base, UBYTE index, const char* name)
    : cContinuousControllerDriver(name, 0, 65535, false, true)
    , mBase(base)
    , mIndex(index)
{
    CalculateRotaryScaleFactor();
}

UWORD cMultiCCDriverChild::ReadControllerValue()
{
    return mBase->ReadControllerValue(mIndex);
}

UWORD cMultiCCDriverChild::PollControllerValue(bool& changedByUser)
{
    // The reading comes before the flag, because it may itself apply a delta and set
    // mTurnedSincePoll.
    const UWORD value = ReadControllerValue();
    changedByUser = mTurnedSincePoll;
    mTurnedSincePoll = false;
    return value;
}

void cMultiCCDriverChild::WriteControllerValue(UWORD value)
{
    mValue = ClampValue(value);
}

void cMultiCCDriverChild::WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType)
{
    cContinuousControllerDriver::WriteControllerRange(minimum, maximum, levelType);
    CalculateRotaryScaleFactor();
}

void cMultiCCDriverChild::CalculateRotaryScaleFactor()
{
    // Rounds three 256ths of the range to the nearest whole step, then limits it to 1..256. A
    // range of 1000 gives 11.72 and so 12; a range of 40 gives 0.47, which is raised to 1 so that
    // turning still moves the value.
    const int factor = int(double(mRange) * 3.0 / 256.0 + 0.5);
    mRotaryScaleFactor = UWORD(factor < 1 ? 1 : (factor > 256 ? 256 : factor));
}

void cMultiCCDriverChild::ApplyRotaryDelta(SBYTE delta)
{
    // Worked out in int, since the sum can leave the UWORD range before clamping: value 5, delta
    // -1 and factor 12 give -7.
    const UWORD turned = ClampValue(int(mValue) + int(delta) * int(mRotaryScaleFactor));
    // Turning against an end of the range leaves the value as it was and reports no change. A
    // change already noted stays noted until it is polled.
    mTurnedSincePoll = mTurnedSincePoll || turned != mValue;
    mValue = turned;
}
