#pragma once

#include "UnitFirmware/Core/Audio/Metering/MeteringSources.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNTypes.h"

/// Where the echo canceller keeps the 48 raw levels of its meters (four per channel). The
/// echo-cancellation controller implements it; the metering driver borrows it.
class cAECMeterDataSource
{
public:
    static constexpr int kMeterCount = 48;
    /// kMeterCount levels, full scale 0x800000.
    virtual const ULONG* GetAECMeterData() const = 0;

protected:
    ~cAECMeterDataSource() = default;
};

/// Reads the FPGA's peak meters once per unit tick into a fixed table of 24-bit meter slots and
/// owns the "Metering Sources" object that publishes them. A variant per hardware family reads
/// the slots; without a device every slot keeps 0. Owned by the audio core; unit tick and
/// Syscall thread.
class cMeteringDriverBase : public cMeterSlotTable
{
public:
    /// Creates "Metering Sources" (under name) for inputs and zones; under the poll lock or on the
    /// Syscall thread.
    cMeteringDriverBase(const char* name, UBYTE inputs, UBYTE zones);
    virtual ~cMeteringDriverBase();
    cMeteringDriverBase(const cMeteringDriverBase&) = delete;
    cMeteringDriverBase& operator=(const cMeteringDriverBase&) = delete;

    /// Once per unit tick, right after the DSP driver's.
    virtual void TickEvent() = 0;
    /// Whether the slots may change from one tick to the next (read from the hardware). A driver
    /// that reads nothing keeps its slots as they are: "Metering Sources" then has nothing new to
    /// send after its first blocks and does not keep the ticks going.
    bool ReadsMeters() const override { return true; }

    /// The kMeterSlots slots.
    const ULONG* GetMeterSlots() const override { return mMeterArea + kUnusedWords; }
    /// The echo canceller's 48 levels, or null without an echo-cancellation controller.
    const ULONG* GetMeterAECDataPointer() const override;
    /// Set by the audio core when an echo-cancellation module is fitted; borrowed.
    void SetAECController(const cAECMeterDataSource* controller) { mAECController = controller; }
    cMeteringSources* GetMeteringSources() const { return mMeteringSources.get(); }
    UBYTE GetInputCount() const { return mInputCount; }
    UBYTE GetZoneCount() const { return mZoneCount; }

protected:
    ULONG* MeterSlots() { return mMeterArea + kUnusedWords; }

private:
    // 64 words that no reader uses, then the slots: the layout the FPGA reader fills.
    ULONG mMeterArea[kUnusedWords + kMeterSlots] = {};
    UBYTE mInputCount;
    UBYTE mZoneCount;
    const cAECMeterDataSource* mAECController = nullptr;
    tNetObjectPtr<cMeteringSources> mMeteringSources;
};
