#pragma once

#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"
#include "QtGUIComponents/Widgets/ValueInterpreterQObject.h"

#include "VNNet/Controls/ContinuousController.h"
#include "VNNet/Core/VNTypes.h"

class cUserControl;
class cUserControlDelayedCCDeltaDriverQObject;
class cVNCCFormat;

/// Sets a widget control's range, level type and coarse step for a driver's range; any thread.
void ApplyUserControlSettings(cUserControl* control, UWORD lower, UWORD upper, bool levelType);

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
    /// Moves the widget to the value's position (0 of a level-type range stands for lower).
    void WriteControllerValue(UWORD value) override;
    void WriteControllerRange(UWORD lower, UWORD upper, bool levelType) override;

    cUserControl* Control() const { return mControl; }

protected:
    cUserControl* mControl;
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
    cUserControl* mControl;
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
    void WriteControllerValue(UWORD value) override;
};

/// The delta driver with a value interpreter; external control through deltas (4100).
class cUserControlCCDeltaDriverQObject : public cVNCCValueInterpreterQObject, public cUserControlCCDeltaDriver
{
    Q_OBJECT

public:
    cUserControlCCDeltaDriverQObject(const cVNCCFormat* format, cUserControl* control, const char* name,
                                     UWORD lower, UWORD upper, bool levelType,
                                     cExternalControllerManagerBase* manager);

    UWORD ReadControllerValue() override;
    void WriteControllerValue(UWORD value) override;
};

/// The delta driver whose object announces a value only once the widget has been still for 50
/// ticks (one second).
class cUserControlDelayedCCDeltaDriverQObject : public cVNCCValueInterpreterQObject,
                                                public cUserControlCCDeltaDriver
{
    Q_OBJECT

public:
    cUserControlDelayedCCDeltaDriverQObject(const cVNCCFormat* format, cUserControl* control, const char* name,
                                            UWORD lower, UWORD upper, bool levelType,
                                            cExternalControllerManagerBase* manager);

    UWORD ReadControllerValue() override;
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
    cUserControlDelayedCCDeltaDriverQObject* mDelayedDriver;
    UWORD mDelayCounter = 0;
};
