#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"

class cPSUStatusMonitorDriver;

/// "Unit PSU Status Monitor": whether the power supply (4096) and the second, DC, supply (4097)
/// are good, one byte each. Looks at its driver every 26th system tick and informs only a change;
/// a new subscriber gets the cached value at once. Ticks only while a look is due: from its start
/// until its first look, and after the driver read a change until the next. Owned by the driver;
/// Syscall thread.
class cPSUStatusMonitor : public cNetObject
{
public:
    static constexpr UBYTE kCountdown = 25;

    explicit cPSUStatusMonitor(cPSUStatusMonitorDriver* driver);
    ~cPSUStatusMonitor() override;

    void ActionTick() override;
    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    bool IsPSU1Good() const { return mPSU1Good; }
    bool IsPSU2Good() const { return mPSU2Good; }
    /// The driver read a change: the ticks run until the next look. Any thread.
    void DriverChanged() { RequestOwnTick(); }

private:
    void Inform(UWORD method, bool good);

    cPSUStatusMonitorDriver* mDriver;
    bool mPSU1Good = false;
    bool mPSU2Good = false;
    UBYTE mCountdown = kCountdown;
};

/// Reads the unit's power supplies for "Unit PSU Status Monitor", which it owns. Owned by the
/// unit root; unit tick.
class cPSUStatusMonitorDriver
{
public:
    cPSUStatusMonitorDriver();
    virtual ~cPSUStatusMonitorDriver();
    cPSUStatusMonitorDriver(const cPSUStatusMonitorDriver&) = delete;
    cPSUStatusMonitorDriver& operator=(const cPSUStatusMonitorDriver&) = delete;

    virtual void TickEvent() { }

    bool IsPSU1Good() const { return mPSU1Good; }
    bool IsPSU2Good() const { return mPSU2Good; }
    cPSUStatusMonitor* GetMonitor() const { return mMonitor.get(); }

protected:
    /// Stores what the supplies read; a change wakes the monitor.
    void SetSupplies(bool psu1Good, bool psu2Good);

    bool mPSU1Good = false;
    bool mPSU2Good = false;

private:
    tNetObjectPtr<cPSUStatusMonitor> mMonitor;
};

/// The 32/16-channel units' supplies: the one supply is good and there is no DC input to read.
class cPSUStatusMonitorDriverPemble : public cPSUStatusMonitorDriver
{
public:
    cPSUStatusMonitorDriverPemble() { mPSU1Good = true; }
};
