/*
 * Turns DSP commands, programs and microcode into SPI frames whose first byte selects the
 * processor and the kind of load. Coefficient writes are queued through the base class and packed
 * into transactions by SendAtomicTransaction, while loads are sent directly. All frames leave
 * through Send with the one SPI configuration set in the constructor. Queuing and loading both
 * stop early when no device is present.
 */
#include "UnitFirmware/Core/Hardware/Orvel/USBDriverFDSP.h"

#include "UnitFirmware/Core/Hardware/ByteOrder.h"

#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

namespace {

struct sProgramLayout
{
    // Program length in 48-bit words, not bytes; the start address advances by one per word as
    // well.
    UWORD mWords;
    UWORD mStartAddress;
    UBYTE mLoadCode;
};

// Per processor 0 to 6; the delay unit's init sequence sits behind the delay unit's program.
const sProgramLayout kProgramLayouts[FDSP_MIX_2_PROCESSOR] = {
    {0x400, 0x8000, 0x15}, {0x200, 0x8000, 0x75}, {0x200, 0x8000, 0x95}, {0x200, 0x8000, 0xB5},
    {0x5C0, 0x8000, 0x55}, {0x40, 0x85C0, 0x55},  {0x200, 0x8000, 0xD5}};

// Room for two header bytes, at most 480 bytes packed before the last command, and that command's
// own words. With six words this is 2 + 480 + 36 = 518, so a command must not carry more than six.
constexpr int kMaxTransaction = 520;

} // namespace

cUSBDriverFDSP::cUSBDriverFDSP(cSPIMasterBase* spiMaster)
    : mSPIMaster(spiMaster)
{
    mSPIConfig.mModeFlag1 = false;
    mSPIConfig.mModeFlag2 = false;
    mSPIConfig.mClockFreq = 48000;
    mSPIConfig.mWriteOnly = true;
    mSPIConfig.mDeferredRead = false;
    mSPIConfig.mChipSelect = SPI_CS_10;
}

bool cUSBDriverFDSP::HasDevice() const
{
    return mSPIMaster != nullptr && mSPIMaster->HasDevice();
}

void cUSBDriverFDSP::Send(UBYTE* frame, ULONG length)
{
    if (mSPIMaster != nullptr)
        mSPIMaster->SPITransaction(mSPIConfig, frame, length);
}

UBYTE cUSBDriverFDSP::CoefficientWriteCode(eFPGAProcessors processor)
{
    switch (processor) {
    case FDSP_MIXER: return 0x0F;
    case FDSP_INPUT_PROCESSOR: return 0x6F;
    case FDSP_MIX_PROCESSOR: return 0x8F;
    case FDSP_DYNAMICS_PROCESSOR: return 0xAF;
    case FDSP_DELAY_UNIT: return 0x4F;
    case FDSP_MONITOR_PROCESSOR: return 0xCF;
    // Zero doubles as the mark for a processor without coefficient writes; SetDSPCommand and
    // SendAtomicTransaction both test for it.
    default: return 0;
    }
}

void cUSBDriverFDSP::TickEvent()
{
    while (CheckDSPCommandBuffers()) { }
}

void cUSBDriverFDSP::SetDSPCommand(eFPGAProcessors processor, UWORD address, const ULONG* data, UBYTE count)
{
    // Tested before the processor, so without a device even an unsupported processor is dropped
    // without a report.
    if (!HasDevice())
        return;
    // A command the flush cannot send would stay in its ring and the flush would never end.
    if (CoefficientWriteCode(processor) == 0) {
        DEBUG_ERR_TRACE("Unhandled command buffer, FPGAProcessor =  %d", int(processor));
        return;
    }
    cFDSPDriver::SetDSPCommand(processor, address, data, count);
}

void cUSBDriverFDSP::SendAtomicTransaction(eFPGAProcessors processor)
{
    const UBYTE code = CoefficientWriteCode(processor);
    if (code == 0) {
        DEBUG_ERR_TRACE("Unhandled command buffer, FPGAProcessor =  %d", int(processor));
        return;
    }
    // Held until the frame is sent, so the ring cannot change while its commands are being packed.
    std::lock_guard<TCriticalSection> lock(mMutex);
    cFDSPCommandBuffer* ring = GetCommandBuffer(processor);
    UBYTE frame[kMaxTransaction];
    frame[0] = code;
    frame[1] = 0x00;
    int packed = 0;
    // The limit is tested between commands, never inside one, so a command is not split across
    // transactions.
    while (ring->BufferNotEmpty() && packed <= kPackedBytesLimit) {
        const sFDSPCommand& command = ring->GetOutFDSPCommand();
        for (int i = 0; i < command.mCount; ++i) {
            // Each data word carries its own address: a command at 0x100 with three words becomes
            // pairs for 0x100, 0x101 and 0x102, 18 bytes in all.
            PutBE16(&frame[2 + packed], UWORD(command.mAddress + i));
            PutBE32(&frame[2 + packed + 2], command.mData[i]);
            packed += 6;
        }
        // Released only after its words are copied, since the reference may point into the ring.
        ring->OutFDSPCommandSent();
    }
    Send(frame, ULONG(2 + packed));
}

void cUSBDriverFDSP::LoadDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program)
{
    // Guards the layout table, which has entries only for processors below FDSP_MIX_2_PROCESSOR.
    if (int(processor) < 0 || processor >= FDSP_MIX_2_PROCESSOR) {
        DEBUG_ERR_TRACE("Unhandled FPGAProcessor = %d", int(processor));
        return;
    }
    if (!HasDevice())
        return;
    if (program == nullptr) {
        DEBUG_ERR_TRACE("No program image for FPGAProcessor = %d", int(processor));
        return;
    }
    const sProgramLayout& layout = kProgramLayouts[processor];
    UBYTE frame[4 + 6 * kProgramChunkWords];
    int done = 0;
    // At least one frame, even for an empty program.
    do {
        // A program of 0x400 = 1024 words takes twelve frames of 84 words and a last one of 16,
        // which is 100 bytes long.
        const int n = std::min<int>(layout.mWords - done, kProgramChunkWords);
        frame[0] = layout.mLoadCode;
        frame[1] = 0x00;
        PutBE16(&frame[2], UWORD(layout.mStartAddress + done));
        for (int i = 0; i < n; ++i) {
            const ULONGLONG word = program[done + i];
            UBYTE* out = &frame[4 + 6 * i];
            // Sends the low 48 bits, most significant byte first; the upper 16 bits of the program
            // word are dropped.
            for (int b = 0; b < 6; ++b)
                out[b] = UBYTE(word >> (40 - 8 * b));
        }
        Send(frame, ULONG(4 + 6 * n));
        done += n;
    } while (done < layout.mWords);
}

bool cUSBDriverFDSP::CheckDSPProgramCode(eFPGAProcessors, const ULONGLONG*)
{
    return true;
}

void cUSBDriverFDSP::WriteMixerMicroCode()
{
    if (!HasDevice())
        return;
    UBYTE frame[9] = {0x01, 0x00, 0xC0, 0x00};
    // The header leaves five bytes in the frame, so the microcode must not have more than five
    // elements.
    std::copy(std::begin(FDSP_MIXER_MICROCODE), std::end(FDSP_MIXER_MICROCODE), &frame[4]);
    Send(frame, sizeof frame);
}

void cUSBDriverFDSP::WriteAudioProcessorMicroCode(eFPGAProcessors processor)
{
    UBYTE code = 0;
    switch (processor) {
    case FDSP_INPUT_PROCESSOR: code = 0x65; break;
    case FDSP_MIX_PROCESSOR: code = 0x85; break;
    case FDSP_DYNAMICS_PROCESSOR: code = 0xA5; break;
    case FDSP_MONITOR_PROCESSOR: code = 0xC5; break;
    // Reported even without a device, because the processor is checked first.
    default: DEBUG_ERR_TRACE("Unhandled Audio FPGAProcessor = %d", int(processor)); return;
    }
    if (!HasDevice())
        return;
    UBYTE frame[4 + 2 * kAudioProcMicrocodeWords] = {code, 0x00, 0xC0, 0x00};
    for (int i = 0; i < kAudioProcMicrocodeWords; ++i)
        PutBE16(&frame[4 + 2 * i], FDSP_AUDIO_PROC_MICROCODE[i]);
    Send(frame, sizeof frame);
}

void cUSBDriverFDSP::ForceUpdate() { }
