#pragma once

#include "VNNet/Core/NetObject.h"

/// The table of meter slots "Metering Sources" publishes, laid out as the FPGA reader fills it: the
/// metering driver implements it. Unit tick and Syscall thread.
class cMeterSlotTable
{
public:
    static constexpr int kUnusedWords = 64;
    static constexpr int kMeterSlots = 1414;
    static constexpr int kChannelsPerBlock = 64;
    static constexpr int kInputBlocks = 11;
    static constexpr int kMixBlocks = 10;
    static constexpr int kFirstMixSlot = kInputBlocks * kChannelsPerBlock;                   // 704
    static constexpr int kFirstMonitorSlot = kFirstMixSlot + kMixBlocks * kChannelsPerBlock; // 1344
    static constexpr int kMonitorMeters = 8;
    static constexpr int kFirstAnalyserASlot = kFirstMonitorSlot + kMonitorMeters; // 1352
    static constexpr int kAnalyserBands = 31;
    static constexpr int kFirstAnalyserBSlot = kFirstAnalyserASlot + kAnalyserBands; // 1383

    /// Whether the slots may change from one tick to the next (read from the hardware).
    virtual bool ReadsMeters() const = 0;
    /// The kMeterSlots slots.
    virtual const ULONG* GetMeterSlots() const = 0;
    /// The echo canceller's 48 levels, or null without an echo-cancellation controller.
    virtual const ULONG* GetMeterAECDataPointer() const = 0;

protected:
    ~cMeterSlotTable() = default;
};

/// "Metering Sources": every tick turns the metering driver's raw slots into 1/256 dB and sends
/// them as a few large blocks to its subscribers (the metering repeaters). It keeps the ticks
/// going only while a block has a subscriber and its driver reads meters: without one it ticks
/// only when something else does (and sends nothing without a subscriber); a driver that reads
/// nothing has its blocks sent at the tick after a subscriber came. Owned by the metering driver; Syscall thread (tick list).
class cMeteringSources : public cNetObject
{
public:
    enum : UWORD
    {
        M_METERING_ENABLE = 0x1000, // UBYTE: on when not 0
        M_INPUT_BLOCK_1 = 0x1001,   // per input 5 SWORDs at 10 x input; 12 x inputs long
        M_INPUT_BLOCK_2 = 0x1002,   // per input 4 SWORDs
        M_MIX_BLOCK = 0x1003,       // per zone 10 SWORDs
        M_MONITOR_BLOCK = 0x1007,   // 8 monitor meters, analyser A and B (31 bands each)
        M_AEC_BLOCK = 0x1008,       // 48 echo-canceller meters, only with that module
    };
    static constexpr UWORD kNumberOfParameters = 9;
    static constexpr UWORD kInputBlock1Stride = 12; // bytes per input in the message's length
    static constexpr UWORD kMonitorBlockLength = 140;
    static constexpr UWORD kAECBlockLength = 96;

    cMeteringSources(const char* name, cMeterSlotTable* driver, UBYTE inputs, UBYTE zones);
    ~cMeteringSources() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void InformListsChanged() override;
    /// GetMeters while metering is on.
    void ActionTick() override;
    /// Builds and informs the blocks, in parameter order; a block nobody subscribes to is not built.
    void GetMeters();

    bool IsEnabled() const { return mEnabled; }

private:
    bool HasSubscribers(UWORD method);
    void Inform(UWORD method, UWORD length);

    cMeterSlotTable* mDriver;
    UBYTE mInputs;
    UBYTE mZones;
    bool mEnabled = true;
    // Slots a driver does not read never change: they go out when a subscriber or the switch
    // asks, not again at every tick that other work runs (their receivers would redraw them).
    bool mBlocksDue = false;
};
