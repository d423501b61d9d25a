#pragma once

#include "UnitFirmware/Core/Hardware/HardwareTypes.h"

#include <memory>

/// The DSP processors inside the unit's FPGA.
enum eFPGAProcessors
{
    FDSP_MIXER = 0,
    FDSP_INPUT_PROCESSOR = 1,
    FDSP_MIX_PROCESSOR = 2,
    FDSP_DYNAMICS_PROCESSOR = 3,
    FDSP_DELAY_UNIT = 4,
    FDSP_DELAY_UNIT_INIT_SEQUENCE = 5,
    FDSP_MONITOR_PROCESSOR = 6,
    FDSP_MIX_2_PROCESSOR = 7,
    NUMBER_OF_FPGA_PROCESSORS = 8
};

/// The processor's name; "Unknown" (reported) for any other value.
const char* FPGAProcessorToString(eFPGAProcessors processor);
/// Whether processor names one of the eight processors.
bool IsFPGAProcessor(eFPGAProcessors processor);

/// One write of consecutive words from mAddress on.
struct sFDSPCommand
{
    static constexpr int kMaxWords = 6; // a biquad is five
    UWORD mAddress = 0;
    ULONG mData[kMaxWords] = {};
    UBYTE mCount = 0;
};

/// The driver through which every audio object writes the FPGA's DSP processors: program and
/// microcode loads, coefficient and constant words, read-back. Created by the unit's audio
/// core before any audio object and owned by it. Any thread: mMutex guards the command rings
/// and the direct writes.
class cFDSPDriver
{
public:
    /// A ring of commands waiting for one processor; holds at most its size - 1 commands.
    /// No lock of its own: the driver's mutex guards it.
    class cFDSPCommandBuffer
    {
    public:
        cFDSPCommandBuffer(eFPGAProcessors processor, UWORD size);
        cFDSPCommandBuffer(const cFDSPCommandBuffer&) = delete;
        cFDSPCommandBuffer& operator=(const cFDSPCommandBuffer&) = delete;

        /// Appends one command; refuses (false, reported) a count above six and a command the
        /// ring has no room for, keeping what it holds.
        bool SetFDSPCommand(UWORD address, const ULONG* data, UBYTE count);
        bool BufferNotEmpty() const { return mInIndex != mOutIndex; }
        /// The oldest unsent command; only while BufferNotEmpty().
        const sFDSPCommand& GetOutFDSPCommand() const { return mCommands[mOutIndex]; }
        void OutFDSPCommandSent();
        UWORD GetSize() const { return mSize; }
        /// Commands held.
        UWORD GetCount() const;

    private:
        struct sFree
        {
            void operator()(sFDSPCommand* commands) const;
        };

        eFPGAProcessors mFPGAProcessor;
        UWORD mSize;
        /// Zeroed by the allocator (an all-zero command is the default one): the pages of a
        /// large ring stay unmapped until commands reach them.
        std::unique_ptr<sFDSPCommand[], sFree> mCommands;
        UWORD mInIndex = 0;
        UWORD mOutIndex = 0;
    };

    static const UBYTE FDSP_MIXER_MICROCODE[5];
    static constexpr int kAudioProcMicrocodeWords = 26;
    static const UWORD FDSP_AUDIO_PROC_MICROCODE[kAudioProcMicrocodeWords];
    /// Ring capacities, in commands, in processor order.
    static const UWORD COMMAND_BUFFER_SIZES[NUMBER_OF_FPGA_PROCESSORS];

    cFDSPDriver();
    cFDSPDriver(const cFDSPDriver&) = delete;
    cFDSPDriver& operator=(const cFDSPDriver&) = delete;
    virtual ~cFDSPDriver();

    virtual void TickEvent();
    /// program may be null when the build carries no image for the processor.
    virtual void LoadDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program) = 0;
    virtual bool CheckDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program);
    virtual void WriteMixerMicroCode() = 0;
    virtual void WriteAudioProcessorMicroCode(eFPGAProcessors processor) = 0;
    virtual void ForceUpdate();
    /// Queues count words for consecutive addresses from address on.
    virtual void SetDSPCommand(eFPGAProcessors processor, UWORD address, const ULONG* data, UBYTE count);
    virtual ULONG ReadDSP(eFPGAProcessors processor, UWORD address);
    virtual void SendAtomicTransaction(eFPGAProcessors processor);

    /// For each processor whose ring holds commands, in order, SendAtomicTransaction; true when
    /// at least one was called.
    bool CheckDSPCommandBuffers();
    /// Commands waiting for processor; any thread.
    UWORD GetPendingCommandCount(eFPGAProcessors processor) const;

protected:
    /// The processor's ring, or null for an unknown processor; the caller holds mMutex.
    cFDSPCommandBuffer* GetCommandBuffer(eFPGAProcessors processor);

    /// Guards the rings and the direct writes; recursive because a flush calls the virtual
    /// transaction of a derived driver, which takes it again.
    mutable TCriticalSection mMutex;

private:
    std::unique_ptr<cFDSPCommandBuffer> mCommandBuffers[NUMBER_OF_FPGA_PROCESSORS];
};
