#pragma once

#include "VNNet/Core/VNTypes.h"

/// The apply bookkeeping of a block whose changes reach the DSP on the 20 ms tick: a change makes
/// it pending; the next tick moves it to apply (or, with a mute wait, mutes on the first tick and
/// moves on three ticks later); the tick after that writes. Repeated changes merge into one write,
/// and a change during the wait starts it again. Member of its block; Syscall thread.
class cTickApply
{
public:
    enum eState : UBYTE
    {
        eIdle = 0,
        ePending = 1,
        eApply = 2
    };
    /// What the block does on this tick.
    enum eAction
    {
        eNothing,
        eMute,
        eWrite
    };
    static constexpr UBYTE kMuteWaitTicks = 3;

    /// A block starts pending, so that its first ticks write what its cells hold.
    cTickApply() = default;

    /// A change: pending, with the whole mute wait ahead.
    void Mark()
    {
        mState = ePending;
        mCountdown = kMuteWaitTicks;
    }

    eAction Tick(bool muteWait)
    {
        switch (mState) {
        case eApply: mState = eIdle; return eWrite;
        case ePending: {
            eAction action = eNothing;
            if (muteWait) {
                if (mCountdown == kMuteWaitTicks)
                    action = eMute;
                if (mCountdown > 0)
                    --mCountdown;
                if (mCountdown != 0)
                    return action;
            }
            mState = eApply;
            return action;
        }
        case eIdle: break;
        }
        return eNothing;
    }

    eState GetState() const { return mState; }
    UBYTE GetCountdown() const { return mCountdown; }

private:
    eState mState = ePending;
    UBYTE mCountdown = kMuteWaitTicks;
};
