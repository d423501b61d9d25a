/*
 * Turns mixer gains into hardware coefficients and forwards configuration events to the mixer. The
 * mixer it makes calls back through SetMatrixGain and SetMixGain, which convert the gain and hand
 * it to the mix engine or the mix processor. Events travel the other way and are dropped while
 * there is no mixer.
 */
#include "UnitFirmware/Core/Audio/Mixer/MixerDriver.h"

#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerInterfaces.h"

cMixerDriver::cMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* engine,
                           cMixDirectOutInterface* mixProcessor, cMixerConfigurationBase& configuration, UBYTE inputs,
                           UBYTE mixes, cMixerDuckerInterface* ducker)
    : mEngine(engine)
    , mMixProcessor(mixProcessor)
{
    // Must follow the two pointers, because the new mixer gets this driver to write its
    // coefficients through.
    MakeBlock(this, storage, configuration, inputs, mixes, ducker);
}

// Defined where cMixer is complete: the base's handle deletes it.
cMixerDriver::~cMixerDriver() = default;

ULONG cMixerDriver::MatrixCoefficient(int gain)
{
    if (gain < cMixer::kCoefficientFloor)
        return 0;
    // A factor of 1.0 is 0x08000000 in S4.27 and becomes 0x00800000.
    return ULONG(COEFF_LOOKUP.GetCoeffS4d27(gain)) >> 4;
}

SLONG cMixerDriver::MixCoefficient(int gain, bool invert)
{
    if (gain < cMixer::kCoefficientFloor)
        return 0;
    // Shifted before negating, so both polarities have the same magnitude: 1.0 gives 0x00400000 or
    // its negative.
    const SLONG coefficient = COEFF_LOOKUP.GetCoeffS3d24(gain) >> 2;
    return invert ? -coefficient : coefficient;
}

void cMixerDriver::SetMatrixGain(UBYTE input, UBYTE zone, short gain)
{
    if (mEngine)
        mEngine->SetInputMixCoefficient(input, zone, MatrixCoefficient(gain), INPUT_MIX_SEND_SOURCE_MIXER);
}

void cMixerDriver::SetMixGain(UBYTE mix, int gain, bool invert)
{
    if (mMixProcessor)
        mMixProcessor->SetMixDirectOutCoefficient(mix, ULONG(MixCoefficient(gain, invert)));
}

void cMixerDriver::InputStereoChanged(UBYTE pair)
{
    if (cMixer* mixer = GetMixer())
        mixer->InputStereoChanged(pair);
}

void cMixerDriver::ZoneStereoChanged(UBYTE pair)
{
    if (cMixer* mixer = GetMixer())
        mixer->ZoneStereoChanged(pair);
}

void cMixerDriver::ZoneIsCombined(bool combined, UBYTE zone)
{
    if (cMixer* mixer = GetMixer())
        mixer->ZoneIsCombined(combined, zone);
}

void cMixerDriver::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters)
{
    if (cMixer* mixer = GetMixer())
        mixer->SetRecallFilters(filters);
}
