/*
 * Builds the processing blocks of one input over the input processor and the delay unit, then
 * hands channel-wide events on to them. The constructor derives each block's name and hardware
 * address from the channel number and leaves all drivers in place, which is why the other methods
 * use them without a null check. A trim code from MIDI goes down to the attenuator driver. A trim
 * change reported by that driver comes back up through NewAttenuation() and leaves by the MIDI
 * sender.
 */
#include "UnitFirmware/Core/Audio/Inputs/InputChannel.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"
#include "UnitFirmware/Core/Audio/Blocks/Delay.h"
#include "UnitFirmware/Core/Audio/Blocks/DirectOutput.h"
#include "UnitFirmware/Core/Audio/Blocks/Gate.h"
#include "UnitFirmware/Core/Audio/Blocks/Insert.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainSelect.h"
#include "UnitFirmware/Core/Audio/Blocks/StereoImage.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"

namespace {

constexpr UBYTE kInputEQBands = 8;
constexpr UBYTE kGateFilterBands = 2;
constexpr double kScale = 1.0;
constexpr double kSamplePeriod = cBiquadFunctions::kSamplePeriod;
constexpr double kSampleRate = cBiquadFunctions::kSampleRate;
constexpr SLONG kFullScale = SLONG(cBiquadFunctions::kFullScale);

} // namespace

cInputChannel::cInputChannel(cInputTrimMIDISender* midi, UBYTE channel, cNonVolatileStorageManager& storage,
                             bool stereo, cFPGAInputProc* processor, cFPGADelayUnitBase* delayUnit,
                             cChannelMapper* mapper)
    : mMIDI(midi)
    , mChannel(channel)
{
    // Names count from 1, while addresses and driver indices count from 0: channel 0 gets the
    // blocks named with 1.
    const int n = channel + 1;
    // The order below is the order of the cells: a block moved finds another block's cells.
    mAttenuator = std::make_unique<cInputDigitalAttenuatorDriver>(
        nDigitalAttenuatorNames::InputChannel(n).c_str(), storage, processor,
        cFPGAInputProc::GetChannelBaseAddress(channel), this, false);
    // The parity test marks the first input of a pair: channel 4 passes true, channel 5 passes
    // false.
    mStereoImage = std::make_unique<cStereoImageDriver>(
        nStereoImageNames::StereoImage(n).c_str(), channel % 2 == 0, storage, channel, processor,
        cFPGAInputProc::GetStereoImageInputCoeffAddress(channel),
        cFPGAInputProc::GetStereoImageStereoContributionCoeffAddress(channel), stereo);
    mSideChainPEQ = std::make_unique<cSideChainPEQDriver>(
        nSideChainPEQNames::Gate(n).c_str(), kGateFilterBands, storage, kScale, kSamplePeriod, kSampleRate,
        ULONG(kFullScale), cFPGAInputProc::GetGateSideChainPEQAddress(channel), processor, false);
    mGate = std::make_unique<cGateDriver>(nGateNames::Gate(n).c_str(), storage, processor,
                                          cFPGAInputProc::GetChannelBaseAddress(channel));
    // The flag in the name call tells the two inserts apart: false here, true for insert 2, which
    // takes its cells only after the compressor and the direct output.
    mInsert1 = std::make_unique<cInsertDriver>(nInsertNames::InputInsert(n, false).c_str(), storage, processor,
                                               cFPGAInputProc::GetInsertSend1ParameterAddress(channel),
                                               cFPGAInputProc::GetInsertReturn1ParameterAddress(channel),
                                               cFPGAInputProc::GetInsertBypass1ParameterAddress(channel), false);
    mParametricEQ = std::make_unique<cParametricEQDriver>(
        nParametricEQNames::InputEQ(n).c_str(), kInputEQBands, storage, kScale, kSamplePeriod, kSampleRate, kFullScale,
        cFPGAInputProc::GetPEQCoeffBase(channel), processor, false, true, false, UBYTE(0), UBYTE(0));
    // The parameter address list is asked of the processor object, while the other addresses come
    // from static functions, so a null processor must be caught before this call.
    mCompressor =
        std::make_unique<cCompressorDriver>(nCompressorNames::Input(n).c_str(), storage, processor,
                                            processor ? processor->GetCompressorParamAddressList(channel) : nullptr,
                                            cFPGAInputProc::GetCompSideChainPEQAddress(channel), channel, false);
    mDirectOutput =
        std::make_unique<cDirectOutputDriver>(nDirectOutputNames::DirectOutput(n).c_str(), channel, stereo, storage,
                                              processor, cFPGAInputProc::GetDirectOutTrimAddress(channel));
    mInsert2 = std::make_unique<cInsertDriver>(nInsertNames::InputInsert(n, true).c_str(), storage, processor,
                                               cFPGAInputProc::GetInsertSend2ParameterAddress(channel),
                                               cFPGAInputProc::GetInsertReturn2ParameterAddress(channel),
                                               cFPGAInputProc::GetInsertBypass2ParameterAddress(channel), false);
    // The two key selects share one class and differ in their name, the flag before storage and
    // their pair of stereo and self-keyed bits. These arguments belong together and must be
    // changed as a set.
    mGateSideChainSelect = std::make_unique<cSideChainSelectDriver>(
        nSideChainSelectNames::InputGate(n).c_str(), mapper, AUDIO_CHANNEL_INPUT, channel, stereo, false, storage,
        processor, cSideChainSelectDriver::kGateStereoBit, cSideChainSelectDriver::kGateSelfKeyedBit, false);
    mCompressorSideChainSelect = std::make_unique<cSideChainSelectDriver>(
        nSideChainSelectNames::InputCompressor(n).c_str(), mapper, AUDIO_CHANNEL_INPUT, channel, stereo, true, storage,
        processor, cSideChainSelectDriver::kCompressorStereoBit, cSideChainSelectDriver::kCompressorSelfKeyedBit,
        false);
    // The delay works on the delay unit and gets no input processor.
    mDelay = std::make_unique<cInputDelayDriver>(nDelayNames::InputDelay(n).c_str(), delayUnit, channel, storage);
    // Comes last, when all the blocks exist, so the forced update follows whatever their
    // constructors have set up.
    if (processor)
        processor->ForceUpdate();
}

cInputChannel::~cInputChannel()
{
    // The explicit resets fix the order of destruction. Left to the member declarations it would
    // run in reverse, with the delay first instead of last.
    mStereoImage.reset();
    mSideChainPEQ.reset();
    mGate.reset();
    mParametricEQ.reset();
    mCompressor.reset();
    mAttenuator.reset();
    mDirectOutput.reset();
    mGateSideChainSelect.reset();
    mCompressorSideChainSelect.reset();
    mInsert1.reset();
    mInsert2.reset();
    mDelay.reset();
}

void cInputChannel::Reset()
{
    mParametricEQ->Reset();
    mAttenuator->Reset();
    mStereoImage->Reset();
    mSideChainPEQ->Reset();
    mGate->Reset();
    mCompressor->Reset();
    mDirectOutput->Reset();
    mInsert1->Reset();
    mInsert2->Reset();
    mDelay->Reset();
}

void cInputChannel::SetStereo(bool stereo)
{
    // These are the four blocks that were given the stereo flag when built. A new block that takes
    // the flag needs a line here too, or it keeps its old state.
    mStereoImage->SetStereo(stereo);
    mDirectOutput->SetStereo(stereo);
    mGateSideChainSelect->SetStereo(stereo);
    mCompressorSideChainSelect->SetStereo(stereo);
}

void cInputChannel::RefreshSideChainSources()
{
    // The two selects are the only blocks built with the channel mapper, so they alone are asked
    // to refresh.
    mGateSideChainSelect->RefreshSource();
    mCompressorSideChainSelect->RefreshSource();
}

void cInputChannel::RecallFilterChanged(const sInputSceneSafeRecallFilter& filter)
{
    mAttenuator->SetRecallFilter(filter.mTrim);
    mStereoImage->SetRecallFilter(filter.mStereoImage);
    // One gate flag goes to three blocks, so the gate, its key filter and its key select are
    // filtered alike in a recall.
    SetGateRecallFilter(filter.mGate, mGate.get(), mSideChainPEQ.get(), mGateSideChainSelect.get());
    mParametricEQ->SetRecallFilter(filter.mPEQ);
    // The compressor's key select has no flag of its own and follows the compressor's.
    mCompressorSideChainSelect->SetRecallFilter(filter.mCompressor);
    mCompressor->SetRecallFilter(filter.mCompressor);
    mDelay->SetRecallFilter(filter.mDelay);
    // Both inserts share a single flag; one cannot be made safe without the other.
    mInsert1->SetRecallFilter(filter.mInserts);
    mInsert2->SetRecallFilter(filter.mInserts);
    mDirectOutput->SetRecallFilter(filter.mDirectOutput);
}

void cInputChannel::AssignInsert1(bool assigned)
{
    mInsert1->AssignInsert(assigned, false);
}

void cInputChannel::AssignInsert2(bool assigned)
{
    mInsert2->AssignInsert(assigned, false);
}

void cInputChannel::MIDITrim(UWORD code)
{
    mAttenuator->MIDITrim(code);
}

UWORD cInputChannel::GetTrim() const
{
    return mAttenuator->GetTrim();
}

// Called by the attenuator driver through the listener interface. Only the 0-based channel is
// passed on, not the value, so the sender has to look up the current trim itself. Without a sender
// the report is dropped.
void cInputChannel::NewAttenuation()
{
    if (mMIDI)
        mMIDI->MIDISendInputTrim(mChannel);
}
