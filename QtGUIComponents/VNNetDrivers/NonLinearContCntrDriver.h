#pragma once

#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"
#include "QtGUIComponents/Widgets/ValueInterpreterQObject.h"

#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Controls/LinkAnswers.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <mutex>

class cNonLinearContCntrNetObject;
class cNonLinearLookup;
class cUserControl;
class cVNCCFormat;

/// Parameters of a non-linear controller object.
enum : UWORD
{
    M_NON_LINEAR_VALUE = PARAMETER_BASE + 0,      // UWORD, the table entry in the parameter's encoding
    M_NON_LINEAR_TOUCHED = PARAMETER_BASE + 1,    // UBYTE, read only
    M_NON_LINEAR_RANGE = PARAMETER_BASE + 2,      // UWORD entry 0, UWORD entry of the highest step, UBYTE 0
    M_NON_LINEAR_SPARE = PARAMETER_BASE + 3,      // passed on
    M_NON_LINEAR_STEP = PARAMETER_BASE + 4,       // UWORD step index
    M_NON_LINEAR_STEP_RANGE = PARAMETER_BASE + 5, // UWORD lowest step, UWORD highest step, UBYTE 0
};

/// A parameter whose useful values are the entries of an ascending table (a cNonLinearLookup,
/// borrowed): the control moves evenly over the step indices, the parameter takes the entry of
/// the step. Entries are addressed by a step's low byte. Its object carries both the value and
/// the step. The value and steps are written on the Syscall thread (messages and ticks) and read
/// on the GUI thread, so each is atomic. Made and deleted under the poll lock.
class cNonLinearContCntrDriver : public cAudioDriver
{
public:
    /// Makes the object when a name is given. A lookup without a table is reported and read as
    /// the single entry 0.
    cNonLinearContCntrDriver(const char* name, const cNonLinearLookup* lookup);
    ~cNonLinearContCntrDriver() override;

    /// From the source's parameter to the value (4096), synced.
    virtual void Link(const char* source, UWORD parameter, UBYTE remove, bool bidirectional);
    virtual void ReverseLink(const char* destination, UWORD parameter, UBYTE remove, bool bidirectional);
    /// The step or value changed here: the control follows (nothing in the bare driver).
    virtual void InternalValueChanged() { }
    /// Takes the control's position before a tick polls (nothing in the bare driver).
    virtual void SyncControl() { }

    UWORD GetControllerRangeLower() const;
    UWORD GetControllerRangeUpper() const;
    UWORD RangeLimitLinearValue(UWORD v) const;
    void SetLinearValue(UWORD v);
    void SetAndFlushLinearValueToNonLinearValue(UWORD v);
    void SyncLinearValue(UWORD v) { SetAndFlushLinearValueToNonLinearValue(v); }
    void FlushLinearValueTodBValue(UWORD v);
    void WritedBControllerValue(UWORD v);
    UWORD SetAndFlushNonLinearValueToLinearValue(UWORD v);
    void FlushdBValueToLinearValue();

    UWORD GetNonLinearValue() const { return mNonLinearValue; }
    UWORD GetLinearValue() const { return mStep; }
    UWORD GetLowestStep() const { return mLowestStep; }
    UWORD GetHighestStep() const { return mHighestStep; }
    /// The lookup's last index (0 without a table).
    UWORD LastIndex() const { return mLastIndex; }
    /// The table entry of a step, clamped between entry 0 and the entry of the highest step.
    UWORD EntryOfStep(UWORD step) const;
    cNonLinearContCntrNetObject* GetNetObject() const;
    /// The two-way links asked for (Link with bidirectional) whose far side has not subscribed yet.
    cTwoWayLinksAsked& TwoWayLinksAsked() { return mTwoWayLinksAsked; }

protected:
    /// The entry at index's low byte; 0 without a table, the last entry past it.
    UWORD Entry(UWORD index) const;
    /// Stores step, takes its entry as the value and runs InternalValueChanged when it differs.
    void SelectStep(UWORD step);

    const UWORD* mTable = nullptr;
    UWORD mLastIndex = 0;
    std::atomic<UWORD> mNonLinearValue{0};
    std::atomic<UWORD> mStep{0};
    std::atomic<UWORD> mLowestStep{0};
    std::atomic<UWORD> mHighestStep{0};

private:
    cTwoWayLinksAsked mTwoWayLinksAsked;
};

/// The networked object of a non-linear controller: the value (4096) and the step (4100) with
/// their ranges; informs changes of either on a tick, after asking the driver to take the
/// control's position. Owned by its driver; Syscall thread or poll lock.
class cNonLinearContCntrNetObject : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 6;

    cNonLinearContCntrNetObject(const char* name, cNonLinearContCntrDriver* driver,
                                UWORD numberOfParameters = kNumberOfParameters);
    ~cNonLinearContCntrNetObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    void InformObjectsOfNewControllerValue();
    void InformObjectsOfNewLinearValue();
    /// The value of a message, applied without passing it on. Its length is the caller's to
    /// check first: a damaged value must not count as a link's answer.
    void ContinuousControllerValue(const cVNNetMessage& message);
    /// The step of a message, applied without passing it on; false for a short one.
    bool LinearContinuousControllerValue(const cVNNetMessage& message);

    UWORD ValueMirror() const { return mValueMirror; }
    UWORD StepMirror() const { return mStepMirror; }

private:
    void InformOwnChange(UWORD method, const UBYTE* payload, UWORD length);
    void TakeFirstReading();

    cNonLinearContCntrDriver* mDriver;
    UWORD mValueMirror = 0;
    UWORD mStepMirror = 0;
    bool mFirstTick = true;
    cLinkAnswers mLinkAnswers{M_NON_LINEAR_VALUE};
};

/// The non-linear driver of a widget control, with a value interpreter that formats the value for
/// the widget's text. The widget spans the steps (0 to the last index); a move of it selects the
/// nearest step at the next tick and the widget snaps to that step's position.
class cUserControlNonLinearCCDriverQObject : public cVNCCValueInterpreterQObject, public cNonLinearContCntrDriver
{
    Q_OBJECT

public:
    cUserControlNonLinearCCDriverQObject(const cVNCCFormat* format, cUserControl* control, const char* name,
                                         const cNonLinearLookup* lookup, cExternalControllerManagerBase* manager);

    /// (step - lowest) / (highest - lowest); 0 when the steps span nothing.
    float CalculatePosition(UWORD step) const;
    /// Syscall thread: the widget snaps to the step, the interpreter gets the value.
    void InternalValueChanged() override;
    /// Syscall thread: a moved widget selects its nearest step.
    void SyncControl() override;

    cUserControl* Control() const { return mControl; }
    bool PositionMoved() const { return mPositionChanged; }

public slots:
    /// GUI thread: notes a position that is not the step's, for the next tick; until then a value
    /// from the unit does not move the widget.
    void PositionChanged(float Position);

private:
    cUserControl* mControl;
    // The move mark and the widget's position change together under it (GUI thread: the
    // user's move; Syscall thread: the unit's value and the tick's reading).
    std::mutex mMoveMutex;
    std::atomic<bool> mPositionChanged{false};
};
