/*
 * Sets up the mix processor and translates mix numbers into its coefficient addresses. The
 * constructor fills the address tables from the channel base plus fixed offsets, then loads
 * microcode and program before writing the constants. Later calls look up those tables, write
 * single coefficients or change flag bits through a shadow copy.
 */
#include "UnitFirmware/Core/Hardware/Orvel/FPGAMixProcOrvel.h"

#include "UnitFirmware/Core/Hardware/CompressorParamAddressList.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "VNNet/Core/DebugTrace.h"

const ULONGLONG* const cFPGAMixProcOrvel::MIX_FDSP_CODE = nullptr;

namespace {

// Written before the maths table, in this order.
const cFPGAAudioProc::sConstant kMixFirstConstants[] = {{0, 0x10000000}, {1, 0xF0000000}, {2, 0},
                                                        {7, 0x10},       {4, 0x4000000},  {16, 0x40000000}};

// Written after it, in this order.
const cFPGAAudioProc::sConstant kMixLastConstants[] = {
    {17, 0x100000},  {18, 0x100},     {3, 0x8000000},   {5, 0x2000000},   {6, 0x84A},
    {8, 0xFFE4BDA8}, {9, 0x439AB40},  {10, 0xFD156540}, {11, 0xE0A540},   {12, 0xFFFEF40},
    {13, 0xFFBB960}, {14, 0x7D3ED00}, {15, 0x2162860},  {215, 0x3AB169F}, {216, 0xDA6E}};

// Offsets of a channel's listen-unit words from its base, in the processor's order.
const UWORD kListenUnitOffsets[sListenUnitAddresses::kCount] = {0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xC8, 0xCB,
                                                                0xCC, 0xCF, 0xCE, 0xCD, 0xD1, 0xD2, 0xD3, 0xD0};

} // namespace

cFPGAMixProcOrvel::cFPGAMixProcOrvel(cFDSPDriver* driver)
    : cFPGAMixProc(driver, FDSP_MIX_PROCESSOR)
{
    for (int c = 0; c < kChannels; ++c) {
        // The bases run from 0 to 63 * 256 = 16128, so even the last word of the last block,
        // 16383, fits a UWORD. The first listen-unit word of channel 2 is 512 + 0xC3 = 707.
        const UWORD base = UWORD(c * kChannelBlockWords);
        for (int i = 0; i < sListenUnitAddresses::kCount; ++i)
            mListenUnitAddresses[c].mAddresses[i] = UWORD(base + kListenUnitOffsets[i]);
        mCompressorParamAddressLists[c] = MixCompressorParamAddressList(UBYTE(c));
    }

    // Only the two direct driver calls need this check. The constants follow the program load, and
    // the table goes between the two lists; its indexes 256 to 287 lie above all those in the
    // lists, so neither overwrites the other.
    if (driver != nullptr) {
        driver->WriteAudioProcessorMicroCode(FDSP_MIX_PROCESSOR);
        driver->LoadDSPProgramCode(FDSP_MIX_PROCESSOR, MIX_FDSP_CODE);
    }
    WriteConstants(kMixFirstConstants);
    WriteMathsLookupTable();
    WriteConstants(kMixLastConstants);
}

cFPGAMixProcOrvel::~cFPGAMixProcOrvel() = default;

void cFPGAMixProcOrvel::SetFlagMemory(UBYTE word, UBYTE bit, bool set)
{
    // Checked first because word indexes the shadow array and a shift by 32 or more could exceed
    // the width of the type.
    if (word >= kFlagWords || bit >= 32) {
        DEBUG_ERR_TRACE("Flag word %d bit %d out of range", word, bit);
        return;
    }
    if (set)
        mFlagShadow[word] |= ULONG(1) << bit;
    else
        mFlagShadow[word] &= ~(ULONG(1) << bit);
    // Flag memory is written a whole word at a time, so the shadow supplies the other 31 bits.
    // Setting bit 3 in a word holding 0x1 writes 0x9.
    WriteFlagMemory(word, mFlagShadow[word]);
}

void cFPGAMixProcOrvel::ForceUpdate()
{
    if (GetDriver() != nullptr)
        GetDriver()->ForceUpdate();
}

void cFPGAMixProcOrvel::SetMixDirectOutCoefficient(UBYTE mix, ULONG coefficient)
{
    // For mix 2 this is address 2 * 256 + 213 = 725.
    WriteCoefficientMemory(Offset(mix, 213), coefficient);
}

const sCompressorParamAddressList* cFPGAMixProcOrvel::GetCompressorParamAddressList(UBYTE mix) const
{
    if (mix >= kChannels) {
        DEBUG_ERR_TRACE("Mix %d has no compressor addresses", mix);
        // Callers must test for null. A valid pointer refers to a member array and lasts as long
        // as this object.
        return nullptr;
    }
    return &mCompressorParamAddressLists[mix];
}

const sListenUnitAddresses* cFPGAMixProcOrvel::GetListenUnitAddresses(UBYTE channel) const
{
    if (channel >= kChannels) {
        DEBUG_ERR_TRACE("Channel %d has no listen unit", channel);
        return nullptr;
    }
    return &mListenUnitAddresses[channel];
}

void cFPGAMixProcOrvel::WriteMathsLookupTable()
{
    // The same table as the input processor's.
    for (int x = 0; x < kMathsLookupEntries; ++x)
        WriteConstantsMemoryAsULONG(UWORD(kMathsLookupConstant + x), cFPGAInputProc::MathsLookupEntry(x));
}
