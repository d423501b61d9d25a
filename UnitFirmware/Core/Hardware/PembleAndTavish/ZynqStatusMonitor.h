#pragma once

#include "UnitFirmware/Core/Hardware/HardwareTypes.h"
#include "VNNet/Core/VNTypes.h"

class cLinuxMemoryMapper;

/// What the status monitor reads of an echo-cancellation module: its FPGAs' core temperatures.
/// Implemented by the module's driver; unit tick.
class cModuleTemperatureSource
{
public:
    virtual ~cModuleTemperatureSource() = default;
    /// °C of FPGA device 0 or 1.
    virtual double GetDeviceCoreTemperature(UBYTE device) = 0;
};

/// The 32/16-channel units' board-health monitor: the FPGA's temperature and its highest, the
/// echo-cancellation module's temperatures, and a one-time over-temperature warning. Owned by the
/// unit root; unit tick. Without a mapping the FPGA temperatures stay 0.
class cZynqStatusMonitor
{
public:
    static constexpr ULONG kRegisterBase = 0x80C00000;
    static constexpr ULONG kMaxTemperatureOffset = 0x100;
    static constexpr UWORD kReadTicks = 100;
    static constexpr double kWarningTemperature = 90.0;

    explicit cZynqStatusMonitor(cLinuxMemoryMapper& mapper);
    ~cZynqStatusMonitor();
    cZynqStatusMonitor(const cZynqStatusMonitor&) = delete;
    cZynqStatusMonitor& operator=(const cZynqStatusMonitor&) = delete;

    /// Every 100th call (the first at once): read, convert, warn.
    void TickEvent();
    /// The module whose temperatures are watched (borrowed; null for none).
    void SetModuleTemperatureSource(cModuleTemperatureSource* module) { mModule = module; }
    cModuleTemperatureSource* GetModuleTemperatureSource() const { return mModule; }

    double GetMainTemperature() const { return mMainTemperature; }
    double GetMainMaxTemperature() const { return mMainMaxTemperature; }
    double GetExpanderTemperature1() const { return mExpanderTemperature1; }
    double GetExpanderTemperature2() const { return mExpanderTemperature2; }
    bool IsOverTemperatureWarned() const { return mOverTemperatureWarned; }
    /// False without a mapping: the temperatures then stay 0 for good.
    bool HasSensors() const { return mRegisters != nullptr; }

    /// °C of a 12-bit code of the FPGA's analogue monitor.
    static double TemperatureOfCode(ULONG code);

private:
    cLinuxMemoryMapper& mMapper;
    void* mMapping = nullptr;
    ULONG mMappedLength = 0;
    volatile ULONGLONG* mRegisters = nullptr;
    UWORD mTickCount = kReadTicks - 1;
    double mMainTemperature = 0;
    double mMainMaxTemperature = 0;
    double mExpanderTemperature1 = 0;
    double mExpanderTemperature2 = 0;
    bool mOverTemperatureWarned = false;
    cModuleTemperatureSource* mModule = nullptr;
};
