/*
 * Reaches the FPGA signal processors' memories through pointers into mapped physical memory. The
 * constructor maps the areas that the base and size tables describe, and the destructor hands the
 * mappings back. The loads, writes and reads in between get their pointer from Slots and give up
 * quietly when it is null, as it is for a processor number out of range or an area that was never
 * mapped. Each public operation takes the driver mutex once for its whole length, so a multi-word
 * write is not interleaved with another caller's; the private helpers do not lock.
 */
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqFDSPDriver.h"

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"

#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

// All six tables are indexed by processor number, so their entries must stay in the same order.
// Entries 3 to 5 are zero throughout.
const ULONG cZynqFDSPDriver::MICROCODE_BASES[NUMBER_OF_FPGA_PROCESSORS] = {0x801E0000, 0x80960000, 0x80660000, 0, 0,
                                                                           0,          0x803E0000, 0x80260000};
const ULONG cZynqFDSPDriver::PROGRAM_BASES[NUMBER_OF_FPGA_PROCESSORS] = {0x801C0000, 0x80940000, 0x80640000, 0, 0,
                                                                         0,          0x803C0000, 0x80240000};
const ULONG cZynqFDSPDriver::SIZE_OF_PROGRAM_CODE[NUMBER_OF_FPGA_PROCESSORS] = {0x400, 0x200, 0x200, 0,
                                                                                0,     0,     0x200, 0x200};
const ULONG cZynqFDSPDriver::COEFF_BASES[NUMBER_OF_FPGA_PROCESSORS] = {0x80180000, 0x80900000, 0x80600000, 0,
                                                                       0,          0,          0x80380000, 0x80200000};
// The count is also the address limit of SetDSPCommand and ReadDSP: with 0x800, addresses 0 to
// 0x7FF are coefficients. Every count stays below 0xE000, so coefficient and constant addresses
// cannot overlap.
const ULONG cZynqFDSPDriver::NUMBER_OF_COEFFS[NUMBER_OF_FPGA_PROCESSORS] = {0x2000, 0x3000, 0, 0, 0, 0, 0x800, 0};
const ULONG cZynqFDSPDriver::CONST_BASES[NUMBER_OF_FPGA_PROCESSORS] = {0, 0x80970000, 0x80670000, 0,
                                                                       0, 0,          0x803F0000, 0x80270000};

namespace {

// Decides whose table entries the constructor uses, so it has to agree with the zero entries
// above.
bool IsMappedProcessor(int processor)
{
    return processor != FDSP_DYNAMICS_PROCESSOR && processor != FDSP_DELAY_UNIT &&
           processor != FDSP_DELAY_UNIT_INIT_SEQUENCE;
}

} // namespace

cZynqFDSPDriver::cZynqFDSPDriver(cLinuxMemoryMapper& mapper)
    : mMapper(mapper)
{
    for (int p = 0; p < NUMBER_OF_FPGA_PROCESSORS; ++p) {
        if (!IsMappedProcessor(p))
            continue;
        Map(p, AREA_MICROCODE, MICROCODE_BASES[p], kMicrocodeAreaLength);
        // The tables count 64-bit slots while Map takes bytes: 0x400 program words need 0x400 * 8
        // = 0x2000 bytes.
        Map(p, AREA_PROGRAM, PROGRAM_BASES[p], SIZE_OF_PROGRAM_CODE[p] * 8);
        Map(p, AREA_COEFFICIENTS, COEFF_BASES[p], NUMBER_OF_COEFFS[p] * 8);
        // Processor 0 has a zero base here, so its constants pointer stays null.
        if (CONST_BASES[p] != 0)
            Map(p, AREA_CONSTANTS, CONST_BASES[p], kConstantsBlockLength);
    }
}

cZynqFDSPDriver::~cZynqFDSPDriver()
{
    for (auto& areas : mAreas)
        for (sMappedArea& area : areas)
            if (area.mMapping != nullptr)
                mMapper.UnMapMemory(area.mMapping, area.mPhysicalAddress, area.mLength);
}

// Keeps the address and length beside the mapping because the destructor must pass the same values
// to UnMapMemory. Accesses go through mSlots, while mMapping serves only to find the slots and to
// unmap.
void cZynqFDSPDriver::Map(int processor, eArea area, ULONG physicalAddress, ULONG length)
{
    sMappedArea& mapped = mAreas[processor][area];
    mapped.mPhysicalAddress = physicalAddress;
    mapped.mLength = length;
    mapped.mMapping = mMapper.MapMemory(physicalAddress, length);
    mapped.mSlots = mMapper.Locate<volatile ULONGLONG>(mapped.mMapping, physicalAddress);
}

// The range check comes first because mAreas is indexed directly with the processor number.
volatile ULONGLONG* cZynqFDSPDriver::Slots(eFPGAProcessors processor, eArea area) const
{
    return IsFPGAProcessor(processor) ? mAreas[processor][area].mSlots : nullptr;
}

// The mask drops the low ten bits, leaving a window of 0x400 addresses: 0xE3FF gives 0xE000 and
// matches, 0xE400 gives 0xE400 and does not. That equals the block's 0x2000 bytes of 8-byte slots.
bool cZynqFDSPDriver::IsConstantAddress(UWORD address)
{
    return (address & 0xFC00) == kConstantsFirstAddress;
}

// The image carries no length, so the caller must supply at least SIZE_OF_PROGRAM_CODE words for
// this processor: 0x400 for processor 0, 0x200 for the other mapped ones.
void cZynqFDSPDriver::LoadDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program)
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    volatile ULONGLONG* memory = Slots(processor, AREA_PROGRAM);
    if (memory == nullptr || !IsMappedProcessor(processor))
        return;
    if (program == nullptr) {
        DEBUG_ERR_TRACE("No program image for FPGAProcessor = %d", int(processor));
        return;
    }
    const ULONG count = std::max<ULONG>(SIZE_OF_PROGRAM_CODE[processor], 1);
    for (ULONG i = 0; i < count; ++i)
        memory[i] = program[i];
}

void cZynqFDSPDriver::WriteMixerMicroCode()
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    volatile ULONGLONG* words = Slots(FDSP_MIXER, AREA_MICROCODE);
    if (words == nullptr)
        return;
    for (std::size_t i = 0; i < sizeof FDSP_MIXER_MICROCODE; ++i)
        words[i] = FDSP_MIXER_MICROCODE[i];
}

// The same microcode goes to whichever processor is named; the word count must fit the area's
// 0x1A0 bytes, which is 52 slots.
void cZynqFDSPDriver::WriteAudioProcessorMicroCode(eFPGAProcessors processor)
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    volatile ULONGLONG* words = Slots(processor, AREA_MICROCODE);
    if (words == nullptr)
        return;
    for (int i = 0; i < kAudioProcMicrocodeWords; ++i)
        words[i] = FDSP_AUDIO_PROC_MICROCODE[i];
}

void cZynqFDSPDriver::SetDSPCommand(eFPGAProcessors processor, UWORD address, const ULONG* data, UBYTE count)
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    volatile ULONGLONG* coefficients = Slots(processor, AREA_COEFFICIENTS);
    if (coefficients == nullptr || count == 0 || data == nullptr)
        return;
    volatile ULONGLONG* constants = Slots(processor, AREA_CONSTANTS);
    const ULONG coefficientCount = NUMBER_OF_COEFFS[processor];
    for (int i = 0; i < count; ++i) {
        // The address is sorted anew for each word. Four words from 0xE3FE fill constant slots
        // 0x3FE and 0x3FF, then 0xE400 and 0xE401 are reported. Two words from 0xDFFF are both
        // reported, because the start lies outside the constants block.
        const UWORD a = UWORD(address + i);
        if (a < coefficientCount) {
            coefficients[a] = data[i];
        } else if (IsConstantAddress(address) && IsConstantAddress(a) && constants != nullptr) {
            // Each word is checked: a command starting inside the block must not run past it,
            // and a processor without a constants block has nothing there to write.
            constants[a - kConstantsFirstAddress] = data[i];
        } else {
            DEBUG_ERR_TRACE("Address = 0x%X, Data = 0x%X, FPGAProcessor = %d", unsigned(a), unsigned(data[i]),
                            int(processor));
        }
    }
}

ULONG cZynqFDSPDriver::ReadDSP(eFPGAProcessors processor, UWORD address)
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    volatile ULONGLONG* coefficients = Slots(processor, AREA_COEFFICIENTS);
    if (coefficients == nullptr)
        return 0;
    // Slots are 64 bits wide, but the value is narrowed to a ULONG on return.
    if (address < NUMBER_OF_COEFFS[processor])
        return ULONG(coefficients[address]);
    if (IsConstantAddress(address)) {
        volatile ULONGLONG* constants = Slots(processor, AREA_CONSTANTS);
        return constants != nullptr ? ULONG(constants[address - kConstantsFirstAddress]) : 0;
    }
    DEBUG_ERR_TRACE("Not a valid address");
    return 0;
}

void cZynqFDSPDriver::MeteringToggle(eFPGAProcessors processor)
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    // 0xE300 - 0xE000 selects slot 0x300 of the block.
    if (volatile ULONGLONG* constants = Slots(processor, AREA_CONSTANTS))
        constants[kMeteringToggleAddress - kConstantsFirstAddress] = 1;
}

ULONG cZynqFDSPDriver::GetMeterValue(eFPGAProcessors processor, UWORD address)
{
    std::lock_guard<TCriticalSection> lock(mMutex);
    volatile ULONGLONG* constants = Slots(processor, AREA_CONSTANTS);
    if (constants == nullptr)
        return 0;
    // Only the constants block can be read this way; anything else lies outside the mapping.
    if (!IsConstantAddress(address)) {
        DEBUG_ERR_TRACE("Not a valid address");
        return 0;
    }
    return ULONG(constants[address - kConstantsFirstAddress]);
}
