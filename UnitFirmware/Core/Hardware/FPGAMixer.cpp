/*
 * Splits the mixes into blocks, derives the source and row bases of the three kinds of send, then
 * uses those bases both to clear the coefficient memory and to generate the program. One
 * coefficient row holds the six gains of one source into one block, so a setter turns source and
 * mix into a row and a position in it. Setters and program must keep the same row layout, or the
 * program multiplies by the wrong gains.
 */
#include "UnitFirmware/Core/Hardware/FPGAMixer.h"

#include "UnitFirmware/Core/Hardware/FDSPDriver.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>

cFPGAMixer::cFPGAMixer(cFDSPDriver* driver, UBYTE inputs, UBYTE mixes)
    : mDriver(driver)
    , mNumberOfInputs(inputs)
    , mNumberOfMixes(mixes)
    , mMixBlock(new UBYTE[mixes ? mixes : 1]())
    , mMixPosition(new UBYTE[mixes ? mixes : 1]())
    , mProgram(new ULONGLONG[kProgramWords]())
{
    if (mDriver)
        mDriver->WriteMixerMicroCode();
    // The bases below need the block count, so this comes first. With 40 inputs and 16 mixes there
    // are 3 blocks: mix rows start at 3 * 40 = 120 and expander return rows at 120 + 3 * 16 = 168.
    BuildFPGAMixConfig();
    mInputSourceBase = 0;
    mInputRowBase = 0;
    mMixSourceBase = mNumberOfInputs;
    mMixToMixRowBase = UWORD(mNumberOfBlocks * mNumberOfInputs);
    mExpanderReturnSourceBase = UWORD(mNumberOfInputs + mNumberOfMixes);
    mExpanderReturnRowBase = UWORD(mNumberOfBlocks * mNumberOfInputs + mNumberOfBlocks * mNumberOfMixes);
    ZeroMixMatrix();
    BuildFPGAProgramCode();
}

cFPGAMixer::~cFPGAMixer() = default;

void cFPGAMixer::BuildFPGAMixConfig()
{
    mNumberOfBlocks = 0;
    mAssignedMixes = 0;
    mBlockPosition = 0;
    mCurrentBlock = 0;
    for (UBYTE mix = 0; mix < mNumberOfMixes; ++mix)
        AssignMixChannel();
}

void cFPGAMixer::AssignMixChannel()
{
    // The block and position arrays have one entry for each mix, so a further call must not write.
    if (mAssignedMixes >= mNumberOfMixes)
        return;
    mMixBlock[mAssignedMixes] = mCurrentBlock;
    mMixPosition[mAssignedMixes] = mBlockPosition;
    ++mAssignedMixes;
    mNumberOfBlocks = UBYTE(mCurrentBlock + 1);
    // Mix 5 gets position 5 of block 0, and mix 6 gets position 0 of block 1.
    if (++mBlockPosition >= kMixesPerBlock) {
        mBlockPosition = 0;
        ++mCurrentBlock;
    }
}

// Closes a partly filled block so that the next assigned mix opens a new one. The block count
// rises only with that next assignment.
void cFPGAMixer::FinishMixType()
{
    if (mBlockPosition != 0) {
        mBlockPosition = 0;
        ++mCurrentBlock;
    }
}

void cFPGAMixer::WriteWord(UWORD address, ULONG word)
{
    if (mDriver)
        mDriver->SetDSPCommand(FDSP_MIXER, address, &word, 1);
}

void cFPGAMixer::SetInputMixCoefficient(UBYTE input, UBYTE mix, ULONG coefficient, eInputMixSendSourceIndex index)
{
    if (mix >= mAssignedMixes)
        return;
    if (input >= mNumberOfInputs) {
        DEBUG_ERR_TRACE("Input %d out of range", int(input));
        return;
    }
    // With 40 inputs, input 3 into mix 8 (block 1, position 2) uses row 40 + 3 = 43, which is word
    // 43 * 8 + 2 = 346.
    const UWORD row = UWORD(mInputRowBase + mMixBlock[mix] * mNumberOfInputs + input);
    // Multiplying by 16 frees the low four bits for the index, so index must stay below 16.
    WriteWord(CoefficientAddress(row, mix), ULONG(coefficient * 16u + index));
}

void cFPGAMixer::SetMixMixCoefficient(UBYTE sourceMix, UBYTE mix, ULONG coefficient, eMixMixSendSourceIndex index)
{
    if (mix >= mAssignedMixes || sourceMix >= mAssignedMixes)
        return;
    const UWORD row = UWORD(mMixToMixRowBase + mMixBlock[mix] * mNumberOfMixes + sourceMix);
    WriteWord(CoefficientAddress(row, mix), ULONG(coefficient * 16u + index));
}

void cFPGAMixer::SetExpanderReturnMixCoefficient(UBYTE expanderReturn, UBYTE mix, ULONG coefficient)
{
    if (mix >= mAssignedMixes)
        return;
    if (expanderReturn >= kExpanderReturns) {
        DEBUG_ERR_TRACE("Expander return %d out of range", int(expanderReturn));
        return;
    }
    const UWORD row = UWORD(mExpanderReturnRowBase + mMixBlock[mix] * kExpanderReturns + expanderReturn);
    WriteWord(CoefficientAddress(row, mix), ULONG(coefficient * 16u));
}

void cFPGAMixer::ZeroMixMatrix()
{
    if (!mDriver)
        return;
    const ULONG zeros[kMixesPerBlock] = {};
    auto clearRow = [this, &zeros](int row) {
        // Rows lie eight words apart but only six are cleared, as no mix is given position 6 or 7.
        mDriver->SetDSPCommand(FDSP_MIXER, UWORD(row << mRowShift), zeros, kMixesPerBlock);
    };
    for (int input = 0; input < mNumberOfInputs; ++input)
        for (int block = 0; block < mNumberOfBlocks; ++block)
            clearRow(mInputRowBase + block * mNumberOfInputs + input);
    for (int source = 0; source < mAssignedMixes; ++source)
        for (int block = 0; block < mNumberOfBlocks; ++block)
            clearRow(mMixToMixRowBase + block * mNumberOfMixes + source);
    for (int expanderReturn = 0; expanderReturn < kExpanderReturns; ++expanderReturn)
        for (int block = 0; block < mNumberOfBlocks; ++block)
            clearRow(mExpanderReturnRowBase + block * kExpanderReturns + expanderReturn);
}

// The fields are added, not masked, so each value must fit its width or it carries into the next
// field: opcode bits 0 to 2, run 3 to 9, source 10 to 17, c 18 to 21, row 22 to 33, accumulator
// from 34. The run is the number of terms less one.
ULONGLONG cFPGAMixer::BuildProgramWord(UBYTE run, UWORD source, UBYTE c, UWORD row, UBYTE accumulator,
                                       eNobbinWordOpCode opcode)
{
    return ULONGLONG(run) * 8u + ULONGLONG(source) * 1024u + ULONGLONG(c) * (1ull << 18) +
           ULONGLONG(row) * (1ull << 22) + ULONGLONG(accumulator) * (1ull << 34) + ULONGLONG(opcode);
}

// More than four mixes become one run word; up to four get a single-term word each. Either way
// source k is paired with row k of the block.
UBYTE cFPGAMixer::BuildMixToMixProgramCode(ULONGLONG* words, UWORD& nextWord, UBYTE block, UBYTE count, UBYTE& nextMix)
{
    const UWORD row = UWORD(mMixToMixRowBase + block * mNumberOfMixes);
    if (count > 4) {
        if (nextWord < kProgramWords)
            words[nextWord++] = BuildProgramWord(UBYTE(count - 1), mMixSourceBase, 0, row, 0, NOBBIN_OP_MAC_RUN);
    } else {
        for (UBYTE k = 0; k < count; ++k)
            if (nextWord < kProgramWords)
                words[nextWord++] =
                    BuildProgramWord(0, UWORD(mMixSourceBase + k), 0, UWORD(row + k), 0, NOBBIN_OP_MAC_RUN);
    }
    nextMix = UBYTE(nextMix + count);
    // Rounds up: 16 mixes give (16 + 5) / 6 = 3 blocks.
    return UBYTE((count + kMixesPerBlock - 1) / kMixesPerBlock);
}

void cFPGAMixer::BuildFPGAProgramCode()
{
    ULONGLONG* words = mProgram.get();
    // The driver is given no length when the program is loaded, so the words after the program
    // must be zero and not the rest of an earlier build.
    std::fill(words, words + kProgramWords, 0ull);
    UWORD next = 0;
    auto append = [&](ULONGLONG word) {
        if (next < kProgramWords)
            words[next++] = word;
    };
    for (UBYTE block = 0; block < mNumberOfBlocks; ++block) {
        const UWORD inputRow = UWORD(mInputRowBase + block * mNumberOfInputs);
        // The start word already takes input 0, which is why the runs begin at input 1.
        append(BuildProgramWord(0, mInputSourceBase, 0, inputRow, 0, NOBBIN_OP_START_BLOCK));
        // The remaining inputs, in runs of at most 128 terms.
        int done = 1;
        while (done < mNumberOfInputs) {
            // Seven bits hold at most 127, hence 128 terms a run. 200 inputs leave 199 terms here:
            // one run of 128 and one of 71.
            const int terms = std::min(mNumberOfInputs - done, 128);
            append(BuildProgramWord(UBYTE(terms - 1), UWORD(mInputSourceBase + done), 0, UWORD(inputRow + done), 0,
                                    NOBBIN_OP_MAC_RUN));
            done += terms;
        }
        UBYTE nextMix = 0;
        if (mNumberOfMixes > 0)
            BuildMixToMixProgramCode(words, next, block, mNumberOfMixes, nextMix);
        append(BuildProgramWord(kExpanderReturns - 1, mExpanderReturnSourceBase, 0,
                                UWORD(mExpanderReturnRowBase + block * kExpanderReturns), 0, NOBBIN_OP_MAC_RUN));
        append(BuildProgramWord(0, 0, 0, 0, 0, NOBBIN_OP_END_BLOCK));
        for (UBYTE k = 0; k < kMixesPerBlock; ++k) {
            const int mix = block * kMixesPerBlock + k;
            // The last block may be partly filled: with 16 mixes, block 2 writes mixes 12 to 15
            // from accumulators 0 to 3 and stops.
            if (mix >= mAssignedMixes)
                break;
            append(BuildProgramWord(0, UWORD(mix), 0, 0, k, NOBBIN_OP_WRITE_OUTPUT));
        }
    }
    mProgramLength = next;
    if (mDriver)
        mDriver->LoadDSPProgramCode(FDSP_MIXER, words);
}
