#pragma once

#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Controls/SwitchObject.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>

class cClockSourceSelectorDriver;
class cNonVolatileStorageManager;

/// Where the unit takes its audio sample clock from; the link's sync source uses the same numbers.
enum eClockSource : ULONG
{
    CLOCK_SOURCE_INTERNAL = 0,
    CLOCK_SOURCE_PORT_B = 1,
    CLOCK_SOURCE_TETHER = 2,
};
using eStageBoxSyncSource = eClockSource;

/// "Audio Clock Source": the user's choice of clock, kept in non-volatile storage and handed to
/// the clock-source driver. Made and owned by that driver; Syscall thread.
class cClockSourceSelector : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 23097;
    static constexpr UWORD SENTINEL_END = 47885;
    static constexpr UBYTE CLOCK_SOURCE_SELECT_VERSION = 1;
    static constexpr UWORD kStatusLength = 2;

    /// Registers (one parameter) and takes its three cells; wrong sentinels select the internal
    /// clock. The driver hears of the stored choice only in Initialise.
    cClockSourceSelector(cNonVolatileStorageManager& storage, cClockSourceSelectorDriver* driver);
    ~cClockSourceSelector() override;

    void Initialise();
    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    eClockSource GetClockSource() const;
    /// A recalled status block; false, reported, for another version or a short block.
    bool SetStatus(const cVNNetMessage& message);

private:
    cClockSourceSelectorDriver* mDriver;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<ULONG> mClockSource;
};

/// "PLL Locked": whether the audio clock is locked, read from the clock-source driver; writes
/// are refused. Its object polls the driver only at a tick after the driver's lock state changed
/// (and at its first). Owned by that driver; Syscall thread.
class cPLLStatusDriver : public cSwitchBaseDriver
{
public:
    explicit cPLLStatusDriver(cClockSourceSelectorDriver* selectorDriver);

    UBYTE ReadSwitch() override;
    void WriteSwitch(UBYTE value) override;

private:
    cClockSourceSelectorDriver* mSelectorDriver;
};

/// The unit's clock-source driver: applies the chosen source to the hardware and keeps the PLL
/// state. Owns "Audio Clock Source" and "PLL Locked". Owned by the unit root; made under the poll
/// lock, then Syscall thread and unit tick.
class cClockSourceSelectorDriver
{
public:
    static constexpr ULONG kPLLLocked = 3;
    static constexpr UBYTE kPLLQueryTicks = 25;

    explicit cClockSourceSelectorDriver(cNonVolatileStorageManager& storage);
    virtual ~cClockSourceSelectorDriver();
    cClockSourceSelectorDriver(const cClockSourceSelectorDriver&) = delete;
    cClockSourceSelectorDriver& operator=(const cClockSourceSelectorDriver&) = delete;

    virtual void TickEvent() { }
    /// Source 0 counts as locked at once; an unknown source is reported and taken as 0.
    virtual void SetClkConfigByte(eClockSource source);

    /// Passes the stored choice to SetClkConfigByte.
    void Initialise();
    bool GetPLLLocked() const { return mPLLState == kPLLLocked; }
    /// The source for 0 to 2; any other is reported and gives 0.
    static eStageBoxSyncSource GetStageBoxClockSourceFromeClockSource(eClockSource source);

    bool IsUpdatePending() const { return mUpdatePending; }
    bool IsInternalClock() const { return mInternalClock; }
    ULONG GetPLLState() const { return mPLLState; }
    cClockSourceSelector* GetClockSourceSelector() const { return mClockSourceSelector.get(); }
    cPLLStatusDriver* GetPLLStatusDriver() const { return mPLLStatusDriver.get(); }

protected:
    /// Stores the PLL's state; a change of its lock has "PLL Locked" polled at the next tick.
    void SetPLLState(ULONG state);

    bool mUpdatePending = false;
    bool mInternalClock = true;
    bool mPLLQuerySent = false;
    ULONG mPLLState = 0;

private:
    tNetObjectPtr<cClockSourceSelector> mClockSourceSelector;
    std::unique_ptr<cPLLStatusDriver> mPLLStatusDriver;
};
