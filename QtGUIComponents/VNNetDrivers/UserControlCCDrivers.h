#pragma once

#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"
#include "QtGUIComponents/Widgets/ValueInterpreterQObject.h"

#include "VNNet/Controls/ContinuousController.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QMetaObject>

#include <atomic>
#include <mutex>

class cUserControl;
class cUserControlDelayedCCDeltaDriverQObject;
class cVNCCFormat;

/// Sets a widget control's range, level type and coarse step for a driver's range; any thread.
void ApplyUserControlSettings(cUserControl* control, UWORD lower, UWORD upper, bool levelType);

/// The record of a user's moves of a widget control that a controller object has not polled yet.
/// The widget's position is the value; a move (the widget's PositionChanged, GUI thread) marks it
/// as the user's, and the mark stays until the controller's poll takes it, so that the tick sends
/// the move even when it first read the position as its starting value or read it back with a
/// value from the unit. While a move is marked, a value from the unit does not move the widget.
/// The position and the mark change together under a small lock, so that a unit's value written
/// on the Syscall thread just after the user moved the widget cannot replace the move unseen.
/// Moves are recorded only while the driver has an object to send them (otherwise the position is
/// the driver's starting state).
class cUserControlEdits
{
public:
    /// Follows the control's moves (direct connection, GUI thread); the driver owns this record.
    cUserControlEdits(cUserControl* control, const cAudioDriver* driver);
    ~cUserControlEdits();
    cUserControlEdits(const cUserControlEdits&) = delete;
    cUserControlEdits& operator=(const cUserControlEdits&) = delete;

    /// GUI thread: the user moved the control to position.
    void UserMoved(float position);
    /// Syscall thread: moves the widget with write() unless a move is marked; false then.
    template <typename tWrite>
    bool WriteUnlessMoved(tWrite&& write)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mMoved.load())
            return false;
        write();
        return true;
    }
    /// Syscall thread: read() of the position, which counts as sent from now on; moved tells
    /// whether the user had moved the control since the last poll.
    template <typename tRead>
    UWORD Poll(bool& moved, tRead&& read)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        moved = mMoved.exchange(false);
        return read();
    }
    /// Syscall thread: moves the widget with write() whatever the user did.
    template <typename tWrite>
    void Write(tWrite&& write)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        write();
    }
    bool Moved() const { return mMoved.load(); }
    void Forget() { mMoved = false; }

private:
    cUserControl* mControl;
    const cAudioDriver* mDriver;
    QMetaObject::Connection mConnection;
    std::mutex mMutex;
    std::atomic<bool> mMoved{false};
};

/// Binds a rotary or fader (cUserControl) to a continuous-controller object: the widget's position
/// is the value. Reads and writes run on the Syscall thread (the object's ticks and messages),
/// while the GUI thread moves the widget; the position is the only state they share. Made and
/// deleted under the poll lock (the object with it).
class cUserControlCCDriver : public cContinuousControllerDriver
{
public:
    /// Makes the controller object when a name is given; the widget takes the range and the name.
    cUserControlCCDriver(cUserControl* control, const char* name, UWORD lower, UWORD upper, bool levelType);

    bool ReadControllerTouched() override;
    /// The position as a value of lower..upper; lower of a level-type range reads 0.
    UWORD ReadControllerValue() override;
    /// As ReadControllerValue; changedByUser tells whether the user moved the widget since.
    UWORD PollControllerValue(bool& changedByUser) override;
    void ForgetUnsentChange() override { mEdits.Forget(); }
    bool HasUnsentChange() override { return mEdits.Moved(); }
    /// Moves the widget to the value's position (0 of a level-type range stands for lower),
    /// unless the user moved it since the last poll: that move goes out at the next tick instead.
    void WriteControllerValue(UWORD value) override;
    void WriteControllerRange(UWORD lower, UWORD upper, bool levelType) override;

    cUserControl* Control() const { return mControl; }

protected:
    /// WriteControllerValue's move; false when a user's move not yet polled kept the widget.
    bool WriteControl(UWORD value);

    cUserControl* mControl;
    cUserControlEdits mEdits;
};

/// The same for controls that also take encoder deltas (parameter 4100): below a span of 136
/// detents are collected into steps, from it on faster turns move a larger share of the span.
/// The remainder of collected detents is touched only by WriteControllerDelta (Syscall thread).
class cUserControlCCDeltaDriver : public cContinuousControllerWithDeltaDriver
{
public:
    static constexpr UWORD kSmallRangeThreshold = 136;
    static constexpr UBYTE kMostDetentsPerStep = 10;

    cUserControlCCDeltaDriver(cUserControl* control, const char* name, UWORD lower, UWORD upper, bool levelType,
                              bool createObject);

    bool ReadControllerTouched() override;
    UWORD ReadControllerValue() override;
    UWORD PollControllerValue(bool& changedByUser) override;
    void ForgetUnsentChange() override { mEdits.Forget(); }
    bool HasUnsentChange() override { return mEdits.Moved(); }
    /// As the plain driver's: a move not yet polled stays.
    void WriteControllerValue(UWORD value) override;
    void WriteControllerRange(UWORD lower, UWORD upper, bool levelType) override;
    /// The widget makes no deltas of its own.
    SWORD ReadControllerDelta() override { return 0; }
    void WriteControllerDelta(SWORD delta) override;

    /// Collects delta detents of a span below the threshold; returns the steps moved.
    int ApplyDeltaForSmallRange(UWORD span, SWORD delta);
    /// Moves at least |delta|/span of the span, and no less than the least share of such a turn.
    void ApplyDeltaForLargeRange(double span, SWORD delta);
    /// Moves amount values up (direction >= 0) or down, at least one while a bound is not reached.
    void ApplyRawModifierInt(SWORD direction, unsigned amount);

    SWORD DeltaRemainder() const { return mDeltaRemainder; }
    cUserControl* Control() const { return mControl; }

protected:
    /// WriteControllerValue's move; false when a user's move not yet polled kept the widget.
    bool WriteControl(UWORD value);
    /// Moves the widget to the value's position whatever the user did: a delta moves from the
    /// position the user left.
    void MoveControl(UWORD value);

    cUserControl* mControl;
    cUserControlEdits mEdits;
    SWORD mDeltaRemainder = 0;
};

/// The plain driver with a value interpreter that formats its value for the widget's text.
class cUserControlCCDriverQObject : public cVNCCValueInterpreterQObject, public cUserControlCCDriver
{
    Q_OBJECT

public:
    /// The interpreter is the widget's child until an owner takes it; with a manager the widget
    /// can be attached to external control (value 4096, range 4098).
    cUserControlCCDriverQObject(const cVNCCFormat* format, cUserControl* control, const char* name, UWORD lower,
                                UWORD upper, bool levelType, cExternalControllerManagerBase* manager);

    UWORD ReadControllerValue() override;
    UWORD PollControllerValue(bool& changedByUser) override;
    void WriteControllerValue(UWORD value) override;
};

/// The delta driver with a value interpreter; external control through deltas (4100).
class cUserControlCCDeltaDriverQObject : public cVNCCValueInterpreterQObject, public cUserControlCCDeltaDriver
{
    Q_OBJECT

public:
    cUserControlCCDeltaDriverQObject(const cVNCCFormat* format, cUserControl* control, const char* name, UWORD lower,
                                     UWORD upper, bool levelType, cExternalControllerManagerBase* manager);

    UWORD ReadControllerValue() override;
    UWORD PollControllerValue(bool& changedByUser) override;
    void WriteControllerValue(UWORD value) override;
};

/// The delta driver whose object announces a value only once the widget has been still for 50
/// ticks (one second).
class cUserControlDelayedCCDeltaDriverQObject : public cVNCCValueInterpreterQObject, public cUserControlCCDeltaDriver
{
    Q_OBJECT

public:
    cUserControlDelayedCCDeltaDriverQObject(const cVNCCFormat* format, cUserControl* control, const char* name,
                                            UWORD lower, UWORD upper, bool levelType,
                                            cExternalControllerManagerBase* manager);

    UWORD ReadControllerValue() override;
    UWORD PollControllerValue(bool& changedByUser) override;
    void WriteControllerValue(UWORD value) override;
};

/// A controller with deltas that informs its value only after it stopped changing for
/// kDelayTicks ticks; the touched state goes at once. Owned by its driver; Syscall thread or
/// poll lock.
class cDelayedContinuousControllerWithDelta : public cContinuousControllerWithDelta
{
public:
    static constexpr UWORD kDelayTicks = 50;

    cDelayedContinuousControllerWithDelta(const char* name, cUserControlDelayedCCDeltaDriverQObject* driver,
                                          UWORD numberOfParameters = kNumberOfParameters);
    ~cDelayedContinuousControllerWithDelta() override;

    void ActionTick() override;

    UWORD DelayCounter() const { return mDelayCounter; }

private:
    /// Sends the value the control has held still at, taking the user's move as sent.
    void InformStillValue();

    UWORD mDelayCounter = 0;
};
