#pragma once

#include "UnitFirmware/Core/Hardware/HardwareTypes.h"

#include <memory>

class cFDSPDriver;

/// Send-source index carried in the low four bits of an input-to-mix coefficient.
enum eInputMixSendSourceIndex : UBYTE
{
    INPUT_MIX_SEND_SOURCE_MIXER = 0
};
/// Send-source index carried in the low four bits of a mix-to-mix coefficient.
enum eMixMixSendSourceIndex : UBYTE
{
    MIX_MIX_SEND_SOURCE_MIX_MIXER = 3
};
/// Operation codes of the mixer processor's program words.
enum eNobbinWordOpCode : UBYTE
{
    NOBBIN_OP_MAC_RUN = 1,     // multiply-accumulate a run of terms
    NOBBIN_OP_START_BLOCK = 2, // start the block's sums with its term
    NOBBIN_OP_END_BLOCK = 3,   // end of the block's sums
    NOBBIN_OP_WRITE_OUTPUT = 4 // write an accumulator to a mix output
};

/// The unit's access to the FPGA mixer processor: divides the mixes into blocks of six, clears
/// the coefficient memory and loads the mix program when made, then writes send coefficients.
/// Owned by the audio core; the DSP driver is borrowed. Unit thread.
class cFPGAMixer
{
public:
    static constexpr UBYTE kMixesPerBlock = 6;
    static constexpr UBYTE kRowShift = 3;
    static constexpr UBYTE kExpanderReturns = 32;
    static constexpr int kProgramWords = 1024;

    cFPGAMixer(cFDSPDriver* driver, UBYTE inputs, UBYTE mixes);
    virtual ~cFPGAMixer();
    cFPGAMixer(const cFPGAMixer&) = delete;
    cFPGAMixer& operator=(const cFPGAMixer&) = delete;

    /// coefficient is the S4.27 word already shifted right by 4; a mix not assigned, or an input
    /// the unit does not have, writes nothing.
    void SetInputMixCoefficient(UBYTE input, UBYTE mix, ULONG coefficient, eInputMixSendSourceIndex index);
    // Virtual so that the mixers' tests can record the words they write.
    virtual void SetMixMixCoefficient(UBYTE sourceMix, UBYTE mix, ULONG coefficient, eMixMixSendSourceIndex index);
    virtual void SetExpanderReturnMixCoefficient(UBYTE expanderReturn, UBYTE mix, ULONG coefficient);

    void BuildFPGAMixConfig();
    void AssignMixChannel();
    void FinishMixType();
    void ZeroMixMatrix();
    void BuildFPGAProgramCode();
    /// Appends the mix-to-mix terms of count mixes of block to words; returns the blocks they fill.
    UBYTE BuildMixToMixProgramCode(ULONGLONG* words, UWORD& nextWord, UBYTE block, UBYTE count, UBYTE& nextMix);
    static ULONGLONG BuildProgramWord(UBYTE run, UWORD source, UBYTE c, UWORD row, UBYTE accumulator,
                                      eNobbinWordOpCode opcode);

    int GetInputDelayCompensation() const { return 0; }
    int GetMixDelayCompensation() const { return 0; }

    UBYTE GetNumberOfInputs() const { return mNumberOfInputs; }
    UBYTE GetNumberOfMixes() const { return mNumberOfMixes; }
    UBYTE GetNumberOfBlocks() const { return mNumberOfBlocks; }
    UBYTE GetNumberOfAssignedMixes() const { return mAssignedMixes; }
    UBYTE GetMixBlock(UBYTE mix) const { return mix < mNumberOfMixes ? mMixBlock[mix] : 0; }
    UBYTE GetMixPosition(UBYTE mix) const { return mix < mNumberOfMixes ? mMixPosition[mix] : 0; }
    UWORD GetMixToMixRowBase() const { return mMixToMixRowBase; }
    UWORD GetExpanderReturnRowBase() const { return mExpanderReturnRowBase; }
    /// The program last built (kProgramWords words).
    const ULONGLONG* GetProgram() const { return mProgram.get(); }
    /// Number of program words before the zero fill.
    UWORD GetProgramLength() const { return mProgramLength; }
    /// Word address of the coefficient in row for mix.
    UWORD CoefficientAddress(UWORD row, UBYTE mix) const { return UWORD((row << kRowShift) + mMixPosition[mix]); }

private:
    void WriteWord(UWORD address, ULONG word);

    cFDSPDriver* mDriver;
    UBYTE mNumberOfInputs;
    UBYTE mNumberOfMixes;
    UBYTE mNumberOfBlocks = 0;
    UBYTE mAssignedMixes = 0;
    UBYTE mBlockPosition = 0;
    UBYTE mCurrentBlock = 0;
    std::unique_ptr<UBYTE[]> mMixBlock;
    std::unique_ptr<UBYTE[]> mMixPosition;
    UWORD mInputSourceBase = 0;
    UWORD mInputRowBase = 0;
    UWORD mMixSourceBase = 0;
    UWORD mMixToMixRowBase = 0;
    UWORD mExpanderReturnSourceBase = 0;
    UWORD mExpanderReturnRowBase = 0;
    UBYTE mRowShift = kRowShift;
    std::unique_ptr<ULONGLONG[]> mProgram;
    UWORD mProgramLength = 0;
};
