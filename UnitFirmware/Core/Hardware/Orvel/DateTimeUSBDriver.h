#pragma once

#include "UnitFirmware/Core/System/DateTimeManager.h"

#include <cstdio>
#include <mutex>

class cZRBoxOrvel;

/// The 64-channel unit's real-time clock behind the USB interface: reads and writes are asked
/// for on the Syscall thread and carried out on the next unit tick. Owned by the unit root; the
/// tick runs under the root's tick mutex. Without a device file nothing is sent.
class cDateTimeUSBDriver : public cDateTimeDriver
{
public:
    enum ePending : UBYTE
    {
        PENDING_NONE = 0,
        PENDING_READ = 1,
        PENDING_WRITE = 2,
    };
    static constexpr UBYTE kFrameLength = 12;

    /// Both borrowed; either may be null.
    cDateTimeUSBDriver(std::FILE* device, cZRBoxOrvel* root);

    /// Asks for a clock read at the next tick and answers from the unit's clock.
    void GetDateTime(UWORD& year, UBYTE& month, UBYTE& day, UBYTE& hour, UBYTE& minute, UBYTE& second) override;
    /// Keeps the values and asks for a clock write at the next tick.
    void SetDateTime(UWORD year, UBYTE month, UBYTE day, UBYTE hour, UBYTE minute, UBYTE second) override;
    /// The pending read or write; the request is cleared in every case.
    void TickEvent() override;

    ePending Pending() const;
    cZRBoxOrvel* Root() const { return mRoot; }
    ULONG TimeWord() const;
    ULONG DateWord() const;

private:
    std::FILE* mDevice;
    cZRBoxOrvel* mRoot;
    mutable std::mutex mMutex; // the request and the words, between the Syscall thread and the tick
    ePending mPending = PENDING_NONE;
    ULONG mTimeWord = 0;
    ULONG mDateWord = 0;
};
