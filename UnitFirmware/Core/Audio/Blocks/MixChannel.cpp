/*
 * Builds one output path of the mix engine as a fixed set of block drivers and passes channel-wide
 * events on to them. The constructor looks up each block's coefficient addresses for this mix and
 * hands them over with the shared store. As the blocks take their cells while they are built,
 * moving one in the constructor would move the stored settings of those after it. Resets, scene
 * safes, insert assignment and stereo state are then simply forwarded to the blocks concerned.
 */
#include "UnitFirmware/Core/Audio/Blocks/MixChannel.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEQUnit.h"
#include "UnitFirmware/Core/Audio/Blocks/Insert.h"
#include "UnitFirmware/Core/Audio/Blocks/Limiter.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProc.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProcManager.h"

// Named, not anonymous: the unity build puts other blocks' sample constants beside these.
namespace nMixChannelEQ {

constexpr UBYTE kEQBands = 8;
constexpr double kScale = 1.0;
// The EQ drivers take period and rate separately, so the two must be changed together.
constexpr double kSamplePeriod = 1.0 / 96000.0;
constexpr double kSampleRate = 96000.0;
// This is 2^28, the same number as kUnity in the insert and limiter drivers.
constexpr SLONG kFullScale = 0x10000000;

} // namespace nMixChannelEQ

namespace nMixChannelNames {
std::string Zone(int zone)
{
    return FormatBlockName("Zone %02d", zone);
}
std::string XOverWay(int zone, int way, int ways)
{
    // The way comes before the number of ways, the reverse of the constructor's last two
    // parameters: zone 1, way 2 of 3 gives "XOver Zone 01 Way 02 - 03".
    return FormatBlockName("XOver Zone %02d Way %02d - %02d", zone, way, ways);
}
std::string UnusedMix(int mix)
{
    return FormatBlockName("Unused Mix %02d", mix);
}
} // namespace nMixChannelNames

cMixChannel::cMixChannel(const char* name, UBYTE mix, cNonVolatileStorageManager& store, bool stereo,
                         cFPGAMixProcManager* mixProcManager, cFPGADelayUnitBase* delayUnit, cChannelMapper* mapper,
                         bool reset, bool xOverWay, UBYTE ways, UBYTE way)
    : mName(name ? name : "")
    , mMix(mix)
{
    // Every block of the channel writes to the one mix processor.
    cFPGAMixProc* proc = mixProcManager ? mixProcManager->GetFPGAMixProc1() : nullptr;
    // Calls the given address getter for a mix, or gives 0 when there is no processor. The channel
    // can thus be built in full without hardware; the limiter driver, for one, then holds address
    // 0 but writes nothing.
    const auto address = [proc](UWORD (cFPGAMixProc::*get)(UBYTE) const, UBYTE m) -> UWORD {
        return proc ? (proc->*get)(m) : UWORD(0);
    };
    // Points into mName, which the initialiser has already made an empty string if name was null.
    const char* mixName = mName.c_str();

    // The order below is the order of the cells.
    mInsert = std::make_unique<cInsertDriver>(nInsertNames::MixInsert(mixName).c_str(), store, proc,
                                              address(&cFPGAMixProc::GetInsertSendParameterAddress, mix),
                                              address(&cFPGAMixProc::GetInsertReturnParameterAddress, mix),
                                              address(&cFPGAMixProc::GetInsertBypassParameterAddress, mix), reset);
    // Only this EQ is told about the crossover way; the one below always gets false and zeros.
    mParametricEQ = std::make_unique<cParametricEQDriver>(
        nParametricEQNames::MixEQ(mixName).c_str(), nMixChannelEQ::kEQBands, store, nMixChannelEQ::kScale,
        nMixChannelEQ::kSamplePeriod, nMixChannelEQ::kSampleRate, nMixChannelEQ::kFullScale,
        address(&cFPGAMixProc::GetPEQCoeffBase, mix), proc, reset, true, xOverWay, ways, way);
    // Written only while the graphic EQ is in its parametric mode, which enables it.
    mGeqPeq = std::make_unique<cParametricEQDriver>(
        nParametricEQNames::GeqPeq(mixName).c_str(), nMixChannelEQ::kEQBands, store, nMixChannelEQ::kScale,
        nMixChannelEQ::kSamplePeriod, nMixChannelEQ::kSampleRate, nMixChannelEQ::kFullScale,
        address(&cFPGAMixProc::GetGEQCoeffBase, mix), proc, reset, false, false, UBYTE(0), UBYTE(0));
    // Must come after mGeqPeq, whose parametric EQ it is given. Both use the same GEQ coefficient
    // base, so the two must not drive it at the same time.
    mGraphicEQ = std::make_unique<cGraphicEQDriver>(
        nGraphicEQNames::GraphicEQ(mixName).c_str(), proc, address(&cFPGAMixProc::GetGEQCoeffBase, mix),
        address(&cFPGAMixProc::GetGEQDryBypassParamAddress, mix),
        address(&cFPGAMixProc::GetGEQWetBypassParamAddress, mix), store, mGeqPeq->GetParametricEQ(), reset);
    // The compressor takes a list of addresses instead of single ones, null without a processor.
    mCompressor = std::make_unique<cCompressorDriver>(
        nCompressorNames::Mix(mixName).c_str(), store, proc, proc ? proc->GetCompressorParamAddressList(mix) : nullptr,
        address(&cFPGAMixProc::GetCompSideChainPEQAddress, mix), mix, reset);
    mSideChainSelect = std::make_unique<cSideChainSelectDriver>(
        nSideChainSelectNames::MixCompressor(mixName).c_str(), mapper, AUDIO_CHANNEL_ZONE, mix, stereo, true, store,
        proc, proc ? proc->GetCompSCStereoFlag() : UBYTE(0), proc ? proc->GetCompSCSelfKeyedFlag() : UBYTE(0), reset);
    // The delay works on the delay unit and is told the mix number, not a processor address.
    mDelay = std::make_unique<cMixDelayDriver>(nDelayNames::MixDelay(mixName).c_str(), delayUnit, mix, store, reset);
    mLimiter = std::make_unique<cLimiterDriver>(
        nLimiterNames::Limiter(mixName).c_str(), store, proc, address(&cFPGAMixProc::GetLimiterThresholdAddress, mix),
        address(&cFPGAMixProc::GetLimiterBypassCoefAddress, mix), address(&cFPGAMixProc::GetLimiterKAttkAddress, mix),
        address(&cFPGAMixProc::GetLimiterKRelAddress, mix), reset);
    // Comes after the last block, so that the words written during construction precede the
    // update. Both mix processors are updated, although the blocks above are given only the first.
    if (mixProcManager) {
        if (cFPGAMixProc* first = mixProcManager->GetFPGAMixProc1())
            first->ForceUpdate();
        if (cFPGAMixProc* second = mixProcManager->GetFPGAMixProc2())
            second->ForceUpdate();
    }
}

cMixChannel::~cMixChannel()
{
    // The explicit resets fix the order; left to the language, the members would go in reverse
    // order of declaration, the limiter first.
    mParametricEQ.reset();
    mGeqPeq.reset();
    mGraphicEQ.reset();
    mCompressor.reset();
    mSideChainSelect.reset();
    mInsert.reset();
    mDelay.reset();
    mLimiter.reset();
}

void cMixChannel::Reset()
{
    // No pointer is tested here or in the methods below: the constructor fills all eight and only
    // the destructor clears them.
    mParametricEQ->Reset();
    mGeqPeq->Reset();
    mGraphicEQ->Reset();
    mCompressor->Reset();
    mSideChainSelect->Reset();
    mInsert->Reset();
    mDelay->Reset();
    mLimiter->Reset();
}

// Eight blocks share six flags. The graphic EQ and its parametric mode follow mGEQ together, and
// the key select follows the compressor, so that related settings are recalled or kept as one.
void cMixChannel::RecallFilterChanged(const sMixSceneSafeRecallFilter& filter)
{
    mInsert->SetRecallFilter(filter.mInserts);
    mParametricEQ->SetRecallFilter(filter.mPEQ);
    mGeqPeq->SetRecallFilter(filter.mGEQ);
    mGraphicEQ->SetRecallFilter(filter.mGEQ);
    mCompressor->SetRecallFilter(filter.mCompressor);
    mSideChainSelect->SetRecallFilter(filter.mCompressor);
    mDelay->SetRecallFilter(filter.mDelay);
    mLimiter->SetRecallFilter(filter.mLimiter);
}

// The insert is not touched and keeps the filter it had.
void cMixChannel::XOverRecallFilterChanged(bool filtered)
{
    mParametricEQ->SetRecallFilter(filtered);
    mGeqPeq->SetRecallFilter(filtered);
    mGraphicEQ->SetRecallFilter(filtered);
    mCompressor->SetRecallFilter(filtered);
    mSideChainSelect->SetRecallFilter(filtered);
    mDelay->SetRecallFilter(filtered);
    mLimiter->SetRecallFilter(filtered);
}

void cMixChannel::AssignInsert(bool assigned)
{
    // The second flag stays false, as setting it would make the insert take its level as 0.
    mInsert->AssignInsert(assigned, false);
}

void cMixChannel::SetStereo(bool stereo)
{
    // Updates the flag this block was given at construction, so a stereo change needs no rebuild
    // of the channel.
    mSideChainSelect->SetStereo(stereo);
}

void cMixChannel::RefreshSideChainSources()
{
    mSideChainSelect->RefreshSource();
}
