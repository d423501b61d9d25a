/*
 * Stands in for a DSP driver and remembers how it was used. Each driver call is turned into an
 * sCall by Call or Command and appended to one list by Record, while SetDSPCommand also stores its
 * words in a map keyed by processor and address. ReadDSP answers from that map, which a test can
 * fill beforehand with SetWord. One non-recursive mutex guards the list, the map and the check
 * result, so a method must let go of it before calling another one that locks.
 */
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <ios>

namespace vntest {

bool cRecordingFDSPDriver::sCall::operator==(const sCall& other) const
{
    // Words are compared by content but mProgram by address, so two identical copies of a program
    // count as different calls.
    return mKind == other.mKind && mProcessor == other.mProcessor && mAddress == other.mAddress &&
           mWords == other.mWords && mProgram == other.mProgram;
}

// Leaves mProgram null, as in a recorded SetDSPCommand, so the result can be compared directly
// with entries of Commands().
cRecordingFDSPDriver::sCall cRecordingFDSPDriver::Command(eFPGAProcessors processor, UWORD address,
                                                          std::vector<ULONG> words)
{
    sCall call;
    call.mKind = eCall::SetDSPCommand;
    call.mProcessor = processor;
    call.mAddress = address;
    call.mWords = std::move(words);
    return call;
}

cRecordingFDSPDriver::sCall cRecordingFDSPDriver::Call(eCall kind, eFPGAProcessors processor, const ULONGLONG* program)
{
    sCall call;
    call.mKind = kind;
    call.mProcessor = processor;
    call.mProgram = program;
    return call;
}

// Locks mRecordMutex itself, so the caller must not hold it.
void cRecordingFDSPDriver::Record(sCall call)
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    mCalls.push_back(std::move(call));
}

void cRecordingFDSPDriver::TickEvent()
{
    Record(Call(eCall::TickEvent));
}

void cRecordingFDSPDriver::LoadDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program)
{
    Record(Call(eCall::LoadDSPProgramCode, processor, program));
}

bool cRecordingFDSPDriver::CheckDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program)
{
    Record(Call(eCall::CheckDSPProgramCode, processor, program));
    // Locked only now because Record has just taken and released the same mutex.
    std::lock_guard<std::mutex> lock(mRecordMutex);
    return mCheckResult;
}

void cRecordingFDSPDriver::WriteMixerMicroCode()
{
    Record(Call(eCall::WriteMixerMicroCode));
}

void cRecordingFDSPDriver::WriteAudioProcessorMicroCode(eFPGAProcessors processor)
{
    Record(Call(eCall::WriteAudioProcessorMicroCode, processor));
}

void cRecordingFDSPDriver::ForceUpdate()
{
    Record(Call(eCall::ForceUpdate));
}

void cRecordingFDSPDriver::SetDSPCommand(eFPGAProcessors processor, UWORD address, const ULONG* data, UBYTE count)
{
    // Copied because data belongs to the caller and must hold count words only during this call. A
    // count of 0 stores nothing but is still recorded.
    std::vector<ULONG> words(data, data + count);
    {
        std::lock_guard<std::mutex> lock(mRecordMutex);
        // Consecutive words go to consecutive addresses: address 0x10 with count 3 fills 0x10,
        // 0x11 and 0x12.
        for (UBYTE i = 0; i < count; ++i)
            mMemory[{int(processor), UWORD(address + i)}] = data[i];
    }
    // Recorded after the memory is filled, so a thread that finds this call in the list can
    // already read its words back.
    Record(Command(processor, address, std::move(words)));
}

ULONG cRecordingFDSPDriver::ReadDSP(eFPGAProcessors processor, UWORD address)
{
    // The record holds the address but not the value returned, and mWords stays empty.
    sCall call = Call(eCall::ReadDSP, processor);
    call.mAddress = address;
    Record(call);
    return Word(processor, address);
}

void cRecordingFDSPDriver::SendAtomicTransaction(eFPGAProcessors processor)
{
    Record(Call(eCall::SendAtomicTransaction, processor));
}

std::vector<cRecordingFDSPDriver::sCall> cRecordingFDSPDriver::Calls() const
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    return mCalls;
}

std::vector<cRecordingFDSPDriver::sCall> cRecordingFDSPDriver::Commands() const
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    std::vector<sCall> commands;
    for (const sCall& call : mCalls)
        if (call.mKind == eCall::SetDSPCommand)
            commands.push_back(call);
    return commands;
}

ULONG cRecordingFDSPDriver::Word(eFPGAProcessors processor, UWORD address, bool* written) const
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    const auto found = mMemory.find({int(processor), address});
    // Lets the caller tell a stored 0 from an address that has no entry, since both return 0.
    if (written != nullptr)
        *written = found != mMemory.end();
    return found != mMemory.end() ? found->second : 0;
}

void cRecordingFDSPDriver::SetWord(eFPGAProcessors processor, UWORD address, ULONG value)
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    mMemory[{int(processor), address}] = value;
}

void cRecordingFDSPDriver::SetCheckResult(bool passes)
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    mCheckResult = passes;
}

// Forgets calls and memory, words from SetWord included, but keeps the result set by
// SetCheckResult.
void cRecordingFDSPDriver::Clear()
{
    std::lock_guard<std::mutex> lock(mRecordMutex);
    mCalls.clear();
    mMemory.clear();
}

void PrintTo(const cRecordingFDSPDriver::sCall& call, std::ostream* os)
{
    // Indexed by the value of eCall, so the names must keep the order of the enum and a new kind
    // needs a name here. SetDSPCommand has value 6 and picks the seventh entry.
    static const char* const kNames[] = {"TickEvent",
                                         "LoadDSPProgramCode",
                                         "CheckDSPProgramCode",
                                         "WriteMixerMicroCode",
                                         "WriteAudioProcessorMicroCode",
                                         "ForceUpdate",
                                         "SetDSPCommand",
                                         "ReadDSP",
                                         "SendAtomicTransaction"};
    *os << kNames[int(call.mKind)] << "(p" << int(call.mProcessor) << std::hex << std::uppercase << ", 0x"
        << call.mAddress;
    // Hex is still in force here, while the processor was printed before it in decimal. Processor
    // 1, address 31 and the single word 10 give "SetDSPCommand(p1, 0x1F, 0xA)".
    for (ULONG word : call.mWords)
        *os << ", 0x" << word;
    if (call.mProgram != nullptr)
        *os << ", program " << static_cast<const void*>(call.mProgram);
    *os << std::dec << ")";
}

} // namespace vntest
