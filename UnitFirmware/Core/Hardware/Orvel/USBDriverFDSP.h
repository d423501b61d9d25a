#pragma once

#include "UnitFirmware/Core/Hardware/FDSPDriver.h"
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

/// The 64-channel unit's DSP driver: the FPGA behind the USB interface's SPI master, chip
/// select 10. Program and microcode loads go out at once; coefficient writes wait in the rings
/// until the unit tick flushes them in packed transactions. Created by the 64-channel audio core;
/// writers on any thread, the flush on the unit tick, both under the driver's mutex. Without a
/// device behind the master every command is discarded, so offline nothing is ever queued.
class cUSBDriverFDSP : public cFDSPDriver
{
public:
    /// Words of program per load frame.
    static constexpr int kProgramChunkWords = 84;
    /// A coefficient transaction keeps packing commands while no more than this many bytes of
    /// address and word pairs are in it.
    static constexpr int kPackedBytesLimit = 482;

    explicit cUSBDriverFDSP(cSPIMasterBase* spiMaster);

    /// Flushes until every ring is empty.
    void TickEvent() override;
    void LoadDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program) override;
    bool CheckDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program) override;
    void WriteMixerMicroCode() override;
    void WriteAudioProcessorMicroCode(eFPGAProcessors processor) override;
    void ForceUpdate() override;
    /// Queues for processors the flush can send; processors 5 and 7 are refused, reported.
    void SetDSPCommand(eFPGAProcessors processor, UWORD address, const ULONG* data, UBYTE count) override;
    /// One SPI transaction of packed commands of processor's ring.
    void SendAtomicTransaction(eFPGAProcessors processor) override;

    /// The transaction's write code of processor; 0 for one the flush refuses.
    static UBYTE CoefficientWriteCode(eFPGAProcessors processor);

private:
    bool HasDevice() const;
    void Send(UBYTE* frame, ULONG length);

    cSPIMasterBase* mSPIMaster;
    cSPIMasterBase::sSPIConfig mSPIConfig;
};
