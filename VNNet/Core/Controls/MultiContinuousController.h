#pragma once

#include "VNNet/Core/Controls/ContinuousController.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>
#include <vector>

class cMultiCCDriverChild;

/// One rotary encoder standing for several continuous controllers ("assignments"), of which the
/// one selected by parameter 4096 moves when the encoder turns. Owns one child driver per
/// assignment; a concrete driver reads the encoder. Owned by its maker; Syscall thread or
/// dispatch lock.
class cMultiContinuousControllerDriverBase : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 1;

    /// Makes room for count assignments and links the selected index to parameter 4096 of
    /// sourcePath (when given).
    cMultiContinuousControllerDriverBase(const char* name, UBYTE count, const char* sourcePath);
    ~cMultiContinuousControllerDriverBase() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// The encoder's movement since the last call.
    virtual SBYTE ReadRotaryDelta(UBYTE index) = 0;

    /// Takes ownership of child as assignment index; false, with a report, out of range.
    bool SetChild(UBYTE index, std::unique_ptr<cMultiCCDriverChild> child);
    cMultiCCDriverChild* GetChild(UBYTE index) const;
    void SetRange(UBYTE index, UWORD minimum, UWORD maximum, bool levelType);
    void SetEnabled(UBYTE index, bool enabled);
    bool GetEnabled(UBYTE index) const;
    /// Applies the encoder's movement to the selected assignment when index is it, then returns
    /// the assignment's value (0 for a level-type assignment at its minimum).
    UWORD ReadControllerValue(UBYTE index);

    UBYTE GetCount() const { return mCount; }
    UBYTE GetSelectedIndex() const { return mSelectedIndex; }

protected:
    void CreateAssignments(const char* sourcePath);

private:
    UBYTE mCount;
    std::vector<std::unique_ptr<cMultiCCDriverChild>> mChildren;
    std::vector<bool> mEnabled;
    UBYTE mSelectedIndex = 0;
};

/// One assignment of a multi continuous-controller: a continuous-controller driver over the
/// whole 16-bit range whose value moves with the shared encoder while it is selected. Owned by
/// its base; Syscall thread or dispatch lock.
class cMultiCCDriverChild : public cContinuousControllerDriver
{
public:
    cMultiCCDriverChild(cMultiContinuousControllerDriverBase* base, UBYTE index, const char* name);

    bool ReadControllerTouched() override { return false; }
    UWORD ReadControllerValue() override;
    /// Also reports a turn of the encoder that any read applied since the last poll: one applied
    /// while the controller read a subscriber's value back would otherwise never be sent.
    UWORD PollControllerValue(bool& changedByUser) override;
    void WriteControllerValue(UWORD value) override;
    void WriteControllerRange(UWORD minimum, UWORD maximum, bool levelType) override;

    void SetRange(UWORD minimum, UWORD maximum, bool levelType) { WriteControllerRange(minimum, maximum, levelType); }
    /// range * 3 / 256, rounded, kept within 1 to 256: about 85 encoder steps cover the range.
    void CalculateRotaryScaleFactor();
    void SetNumberOfLEDBarLEDs(UBYTE count) { mNumberOfLEDs = count; }
    /// Moves the value by delta encoder steps, kept within the range.
    void ApplyRotaryDelta(SBYTE delta);

    UBYTE GetIndex() const { return mIndex; }
    UWORD GetValue() const { return mValue; }
    UBYTE GetNumberOfLEDBarLEDs() const { return mNumberOfLEDs; }
    UWORD GetRotaryScaleFactor() const { return mRotaryScaleFactor; }

private:
    cMultiContinuousControllerDriverBase* mBase;
    UBYTE mIndex;
    UWORD mValue = 0;
    bool mTurnedSincePoll = false;
    UBYTE mNumberOfLEDs = 0;
    UWORD mRotaryScaleFactor = 1;
};
