/*
 * Holds the writes bound for the FPGA's DSP processors in one ring per processor until they are
 * flushed. SetDSPCommand finds the ring under the mutex and appends to it; CheckDSPCommandBuffers
 * walks the rings in processor order and calls SendAtomicTransaction for those that hold
 * something. That method is empty in the base class, so a command leaves its ring only when a
 * derived driver reads it with GetOutFDSPCommand and then calls OutFDSPCommandSent.
 */
#include "UnitFirmware/Core/Hardware/FDSPDriver.h"

#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

namespace {

const char* const kProcessorNames[NUMBER_OF_FPGA_PROCESSORS] = {
    "FDSP_MIXER",      "FDSP_INPUT_PROCESSOR",          "FDSP_MIX_PROCESSOR",     "FDSP_DYNAMICS_PROCESSOR",
    "FDSP_DELAY_UNIT", "FDSP_DELAY_UNIT_INIT_SEQUENCE", "FDSP_MONITOR_PROCESSOR", "FDSP_MIX_2_PROCESSOR"};

} // namespace

bool IsFPGAProcessor(eFPGAProcessors processor)
{
    // NUMBER_OF_FPGA_PROCESSORS itself is refused, so a value that passes can index the name table
    // and the ring array.
    return int(processor) >= 0 && int(processor) < NUMBER_OF_FPGA_PROCESSORS;
}

const char* FPGAProcessorToString(eFPGAProcessors processor)
{
    if (IsFPGAProcessor(processor))
        return kProcessorNames[processor];
    DEBUG_ERR_TRACE("Unknown FPGAProcessor");
    return "Unknown";
}

const UBYTE cFDSPDriver::FDSP_MIXER_MICROCODE[5] = {0x03, 0x08, 0x09, 0x12, 0x07};

const UWORD cFDSPDriver::FDSP_AUDIO_PROC_MICROCODE[kAudioProcMicrocodeWords] = {
    0x0000, 0x020F, 0x0807, 0x740B, 0x2010, 0x3021, 0x0001, 0x0000, 0x000F, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0047, 0x0080, 0x0100, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x000E};

// One slot stays free in each ring, so 0x8000 holds 32767 commands and 512 holds 511.
const UWORD cFDSPDriver::COMMAND_BUFFER_SIZES[NUMBER_OF_FPGA_PROCESSORS] = {0x8000, 0x8000, 0x4000, 0x8000,
                                                                            512,    512,    512,    512};

// ---- command ring ----

cFDSPDriver::cFDSPCommandBuffer::cFDSPCommandBuffer(eFPGAProcessors processor, UWORD size)
    : mFPGAProcessor(processor)
    , mSize(std::max<UWORD>(size, 2))
    , mCommands(static_cast<sFDSPCommand*>(std::calloc(mSize, sizeof(sFDSPCommand))))
{
    // No constructor runs on the calloc block and no destructor runs before it is freed, so a
    // member that needs either must stop the build.
    static_assert(std::is_trivially_copyable<sFDSPCommand>::value &&
                      std::is_trivially_destructible<sFDSPCommand>::value,
                  "commands live in memory the allocator zeroed");
    if (!mCommands) {
        // Without a ring every command is refused as an overflow rather than written nowhere.
        DEBUG_ERR_TRACE("FDSP command ring of %d not allocated", int(mSize));
        // With size 1, (0 + 1) % 1 equals the out index 0, so an append stops at the full test
        // before it touches the null array.
        mSize = 1;
    }
}

void cFDSPDriver::cFDSPCommandBuffer::sFree::operator()(sFDSPCommand* commands) const
{
    // The block came from calloc, so the default delete[] of unique_ptr would not match it.
    std::free(commands);
}

bool cFDSPDriver::cFDSPCommandBuffer::SetFDSPCommand(UWORD address, const ULONG* data, UBYTE count)
{
    // A count of 0 passes, even with null data, and queues a command without words.
    if (count > sFDSPCommand::kMaxWords || (count > 0 && data == nullptr)) {
        DEBUG_ERR_TRACE("FDSP command of %d words refused, FPGAProcessor %d = %s", int(count), int(mFPGAProcessor),
                        FPGAProcessorToString(mFPGAProcessor));
        return false;
    }
    const UWORD next = UWORD((mInIndex + 1) % mSize);
    // A full ring refuses the new command: advancing onto the out index would make the ring
    // read as empty and drop everything still queued.
    if (next == mOutIndex) {
        DEBUG_ERR_TRACE("FDSP CB Overflow, FPGAProcessor %d = %s,  Size: %d", int(mFPGAProcessor),
                        FPGAProcessorToString(mFPGAProcessor), int(mSize));
        return false;
    }
    sFDSPCommand& command = mCommands[mInIndex];
    command.mAddress = address;
    command.mCount = count;
    // Only count words are overwritten; the rest of a reused slot keeps older data, so a reader
    // must go by mCount.
    std::copy(data, data + count, command.mData);
    mInIndex = next;
    return true;
}

void cFDSPDriver::cFDSPCommandBuffer::OutFDSPCommandSent()
{
    // Without this test an empty 512 ring with both indexes at 5 would move to out index 6 and
    // seem to hold 511 commands.
    if (BufferNotEmpty())
        mOutIndex = UWORD((mOutIndex + 1) % mSize);
}

UWORD cFDSPDriver::cFDSPCommandBuffer::GetCount() const
{
    // Adding mSize keeps the difference from going negative after the in index wraps: size 512, in
    // 3, out 510 gives 5.
    return UWORD((mInIndex + mSize - mOutIndex) % mSize);
}

// ---- driver ----

cFDSPDriver::cFDSPDriver()
{
    for (int p = 0; p < NUMBER_OF_FPGA_PROCESSORS; ++p)
        mCommandBuffers[p].reset(new cFDSPCommandBuffer(eFPGAProcessors(p), COMMAND_BUFFER_SIZES[p]));
}

cFDSPDriver::~cFDSPDriver() = default;

void cFDSPDriver::TickEvent() { }

bool cFDSPDriver::CheckDSPProgramCode(eFPGAProcessors, const ULONGLONG*)
{
    // A driver that does not override this fails each check, so a cFPGADelayUnit built on it uses
    // up its retries.
    return false;
}

void cFDSPDriver::ForceUpdate() { }

void cFDSPDriver::SetDSPCommand(eFPGAProcessors processor, UWORD address, const ULONG* data, UBYTE count)
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    if (cFDSPCommandBuffer* buffer = GetCommandBuffer(processor))
        buffer->SetFDSPCommand(address, data, count);
}

ULONG cFDSPDriver::ReadDSP(eFPGAProcessors, UWORD)
{
    return 0;
}

void cFDSPDriver::SendAtomicTransaction(eFPGAProcessors) { }

bool cFDSPDriver::CheckDSPCommandBuffers()
{
    // Held for the whole pass, so no other thread can append between the test of a ring and its
    // flush.
    std::lock_guard<TCriticalSection> lock(mMutex);
    bool sent = false;
    for (int p = 0; p < NUMBER_OF_FPGA_PROCESSORS; ++p) {
        if (mCommandBuffers[p]->BufferNotEmpty()) {
            SendAtomicTransaction(eFPGAProcessors(p));
            sent = true;
        }
    }
    return sent;
}

UWORD cFDSPDriver::GetPendingCommandCount(eFPGAProcessors processor) const
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    // An unknown processor counts as 0 without a trace, unlike in GetCommandBuffer.
    return IsFPGAProcessor(processor) ? mCommandBuffers[processor]->GetCount() : 0;
}

cFDSPDriver::cFDSPCommandBuffer* cFDSPDriver::GetCommandBuffer(eFPGAProcessors processor)
{
    if (!IsFPGAProcessor(processor)) {
        DEBUG_ERR_TRACE("Unknown FPGAProcessor = %d", int(processor));
        return nullptr;
    }
    return mCommandBuffers[processor].get();
}
