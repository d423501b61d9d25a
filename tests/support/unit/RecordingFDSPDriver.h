#pragma once

#include "UnitFirmware/Core/Hardware/FDSPDriver.h"

#include <map>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

namespace vntest {

/// A DSP driver that records every call in order and keeps the words written, as the
/// processors' memories would hold them; ReadDSP reads them back. Any thread.
class cRecordingFDSPDriver : public cFDSPDriver
{
public:
    enum class eCall
    {
        TickEvent,
        LoadDSPProgramCode,
        CheckDSPProgramCode,
        WriteMixerMicroCode,
        WriteAudioProcessorMicroCode,
        ForceUpdate,
        SetDSPCommand,
        ReadDSP,
        SendAtomicTransaction
    };

    struct sCall
    {
        eCall mKind = eCall::TickEvent;
        eFPGAProcessors mProcessor = FDSP_MIXER;
        UWORD mAddress = 0;
        std::vector<ULONG> mWords;
        const ULONGLONG* mProgram = nullptr;

        bool operator==(const sCall& other) const;
    };

    /// A SetDSPCommand call.
    static sCall Command(eFPGAProcessors processor, UWORD address, std::vector<ULONG> words);
    static sCall Call(eCall kind, eFPGAProcessors processor = FDSP_MIXER, const ULONGLONG* program = nullptr);

    void TickEvent() override;
    void LoadDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program) override;
    bool CheckDSPProgramCode(eFPGAProcessors processor, const ULONGLONG* program) override;
    void WriteMixerMicroCode() override;
    void WriteAudioProcessorMicroCode(eFPGAProcessors processor) override;
    void ForceUpdate() override;
    void SetDSPCommand(eFPGAProcessors processor, UWORD address, const ULONG* data, UBYTE count) override;
    ULONG ReadDSP(eFPGAProcessors processor, UWORD address) override;
    void SendAtomicTransaction(eFPGAProcessors processor) override;

    std::vector<sCall> Calls() const;
    /// Only the SetDSPCommand calls.
    std::vector<sCall> Commands() const;
    /// The last word written to address of processor, 0 if none; whether one was written.
    ULONG Word(eFPGAProcessors processor, UWORD address, bool* written = nullptr) const;
    /// Makes ReadDSP return value for address, as if the processor held it.
    void SetWord(eFPGAProcessors processor, UWORD address, ULONG value);
    void SetCheckResult(bool passes);
    void Clear();

private:
    void Record(sCall call);

    mutable std::mutex mRecordMutex;
    std::vector<sCall> mCalls;
    std::map<std::pair<int, UWORD>, ULONG> mMemory;
    bool mCheckResult = true;
};

void PrintTo(const cRecordingFDSPDriver::sCall& call, std::ostream* os);

} // namespace vntest
