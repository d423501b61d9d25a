#pragma once

#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Controls/LinkAnswers.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>

class cContinuousController;
class cContinuousControllerWithDelta;

/// Parameters of a continuous controller object.
enum : UWORD
{
    M_CONTINUOUS_CONTROLLER_VALUE = PARAMETER_BASE + 0,      // UWORD
    M_CONTINUOUS_CONTROLLER_TOUCHED = PARAMETER_BASE + 1,    // UBYTE 0 or 1, only sent
    M_CONTINUOUS_CONTROLLER_RANGE = PARAMETER_BASE + 2,      // UWORD min, UWORD max, UBYTE level type[, UWORD value]
    M_CONTINUOUS_CONTROLLER_FADER_NULL = PARAMETER_BASE + 3, // UBYTE
    M_CONTINUOUS_CONTROLLER_DELTA = PARAMETER_BASE + 4,      // SWORD, delta variant only
};

/// Binds one fader, knob or encoder with a range to the object network through its owned
/// cContinuousController. Subclasses read and write the control. Owned by the control's owner;
/// the read and write operations run on the Syscall thread, the post operations on the owner's
/// thread under the dispatch lock.
class cContinuousControllerDriver : public cAudioDriver
{
public:
    /// Creates the controller object under name when a name is given and createObject is set.
    cContinuousControllerDriver(const char* name, UWORD minimum, UWORD maximum, bool levelType, bool createObject);
    ~cContinuousControllerDriver() override;

    // Link commands; the controller's own end is its object's registered name.
    virtual void LinkRange(const char* sourcePath, UWORD sourceParameter, UBYTE remove);
    virtual void Link(const char* sourcePath, UWORD sourceParameter, UBYTE remove, bool bidirect);
    virtual void ReverseLinkRange(const char* destinationPath, UWORD destinationParameter, UBYTE remove);
    virtual void ReverseLink(const char* destinationPath, UWORD destinationParameter, UBYTE remove, bool bidirect);

    virtual bool ReadControllerTouched() = 0;
    virtual UWORD ReadControllerValue() = 0;
    virtual void WriteControllerValue(UWORD value) = 0;
    /// The controller's tick reading: the value, and whether the control's user changed it since
    /// the last poll. Such a change goes out even when the value reads as the controller last had
    /// it, for the controller may have read it back with a value from a subscriber, or taken it as
    /// its first reading. A control without a user of its own has nothing to add to the value.
    virtual UWORD PollControllerValue(bool& changedByUser)
    {
        changedByUser = false;
        return ReadControllerValue();
    }
    /// The controller is about to write a subscriber's value while nobody subscribes to the
    /// control's own (a one-way link): a user's change it holds back could never be sent, and the
    /// value takes its place.
    virtual void ForgetUnsentChange() { }
    /// Whether the control holds a user's change that has not gone out yet; such a change keeps
    /// an object that ticks only when asked ticking until it goes.
    virtual bool HasUnsentChange() { return false; }
    /// The two-way links asked for (Link with bidirect) whose far side has not subscribed yet.
    cTwoWayLinksAsked& TwoWayLinksAsked() { return mTwoWayLinksAsked; }
    /// Stores the range; subclasses override it to move the control as well.
    virtual void WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType);
    virtual void WriteControllerFaderNULL(bool faderNull);

    /// Owner's thread, dispatch lock held: the value is applied when the posted message is delivered.
    void PostContinuousControllerValue(UWORD value);
    void PostContinuousControllerRangeAndValue(UWORD minimum, UWORD maximum, UWORD value);

    UWORD ClampValue(int value) const;
    /// The minimum of a level-type control travels as 0.
    UWORD EncodeLevelTypeValue(const UWORD& value) const;
    UWORD DecodeLevelTypeValue(const UWORD& value) const;
    float GetFloatForUWORD(UWORD value) const;
    UWORD GetUWORDForFloat(float fraction) const;

    UWORD GetMinimum() const { return mMinimum; }
    UWORD GetMaximum() const { return mMaximum; }
    UWORD GetRange() const { return mRange; }
    bool GetLevelType() const { return mLevelType; }
    bool GetFaderNull() const { return mFaderNull; }
    cContinuousController* GetController() const;

protected:
    /// maximum - minimum, or 0 when the maximum is not above the minimum.
    static UWORD RangeOf(UWORD minimum, UWORD maximum) { return maximum > minimum ? UWORD(maximum - minimum) : 0; }

    // Written on the Syscall thread, read by the control's own thread as well: each is atomic, a
    // range is not (a reader may meet new bounds with an old range for one moment).
    std::atomic<UWORD> mMinimum;
    std::atomic<UWORD> mMaximum;
    std::atomic<UWORD> mRange;
    std::atomic<bool> mLevelType;
    std::atomic<bool> mFaderNull{false};
    cTwoWayLinksAsked mTwoWayLinksAsked;
};

/// A continuous-controller driver for relative controls that also report movement as deltas;
/// owns a cContinuousControllerWithDelta. Threads as cContinuousControllerDriver.
class cContinuousControllerWithDeltaDriver : public cContinuousControllerDriver
{
public:
    cContinuousControllerWithDeltaDriver(const char* name, UWORD minimum, UWORD maximum, bool levelType,
                                         bool createObject);

    /// The movement since the last call.
    virtual SWORD ReadControllerDelta() = 0;
    virtual void WriteControllerDelta(SWORD delta) = 0;

    /// Deltas then go out at most every other tick, two ticks' worth at a time.
    void UseSlowDeltaGeneration();
    /// Links the delta parameter to (path, parameter), without sync-up.
    void ReverseLinkDelta(const char* destinationPath, UWORD destinationParameter, UBYTE remove, bool bidirect);

    cContinuousControllerWithDelta* GetDeltaController() const;

protected:
    /// Gives a driver made without an object its controller, or a new one in place of the current;
    /// false when the registry refuses the name, the current object then stays. Dispatch lock held.
    bool CreateDeltaController(const char* name);
};

/// The networked object of a continuous controller: value, touched, range and fader null. Polls
/// its driver every tick and informs subscribers of changes; applies values from subscribers to
/// the control. Owned by its driver; Syscall thread or dispatch lock.
class cContinuousController : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 4;
    // Range payload: the value follows the level-type byte only in the longer form.
    static constexpr UWORD kRangeLength = 5;
    static constexpr UWORD kRangeWithValueLength = 7;

    cContinuousController(const char* name, cContinuousControllerDriver* driver,
                          UWORD numberOfParameters = kNumberOfParameters);
    ~cContinuousController() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    /// Under the poll lock or on the Syscall thread: the object no longer ticks at every tick,
    /// only at one after its control asked (RequestOwnTick, when its user changed it), as long as
    /// a change or a held delta waits to go out. For controls whose value changes only through
    /// their own user or the network, and that are never touched.
    void TickOnlyWhenAsked() { SetTicksOnRequest(); }

    void PostContinuousControllerValue(UWORD value);
    void PostContinuousControllerRangeAndValue(UWORD minimum, UWORD maximum, UWORD value);
    void InformObjectsOfNewControllerValue();
    void InformObjectsOfNewControllerTouched();

    UWORD GetLastValue() const { return mLastValue; }
    bool GetLastTouched() const { return mLastTouched; }

protected:
    /// One tick's reading of the control and touch.
    void Poll();
    /// The first reading of the control, taken at the first tick or an earlier sync-up.
    void TakeFirstReading();
    /// After a subscriber's value was written: the control's reading is the last value, and the
    /// first reading when none was taken yet.
    void ReadBackWrittenValue();
    /// Sends a change this object originates: every subscriber of the parameter receives it.
    void InformOwnChange(UWORD method, const UBYTE* payload, UWORD length);
    void InformOwnUWORD(UWORD method, UWORD value);
    void PostToSelf(UWORD method, const UBYTE* payload, UWORD length);

    UWORD mLastValue = 0;
    bool mLastTouched = false;
    bool mFirstTick = true;
    cContinuousControllerDriver* mDriver;

private:
    cLinkAnswers mLinkAnswers{M_CONTINUOUS_CONTROLLER_VALUE};
};

/// A continuous controller that also sends and receives deltas (parameter 4100), optionally
/// summing two ticks' worth before sending. Owned by its driver; Syscall thread or dispatch lock.
class cContinuousControllerWithDelta : public cContinuousController
{
public:
    static constexpr UWORD kNumberOfParameters = 5;

    cContinuousControllerWithDelta(const char* name, cContinuousControllerWithDeltaDriver* driver,
                                   UWORD numberOfParameters = kNumberOfParameters);
    ~cContinuousControllerWithDelta() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;

    void SetSlowDelta(bool slow) { mSlowDelta = slow; }
    bool GetSlowDelta() const { return mSlowDelta; }

private:
    void DeltaStep();

    cContinuousControllerWithDeltaDriver* mDeltaDriver;
    bool mSlowDelta = false;
    SWORD mHeldDelta = 0;
    bool mDeltaHeld = false;
};
