#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerInterfaces.h"

class cFPGAMixer;
class cMixer;
class cMixDirectOutInterface;
class cMixerConfigurationBase;
class cMixerDuckerInterface;
class cNonVolatileStorageManager;
class cUnitSceneSafesOrRecallFilter;

/// Makes and owns "Mixer" and writes its coefficients: crosspoints through the FPGA mix engine,
/// zone outputs through the mix processor (both borrowed, either may be absent). Owned by the
/// audio core; made under the poll lock or on the Syscall thread, then Syscall thread.
class cMixerDriver : public tBlockDriver<cMixer>, public cMixerCoefficientWriter
{
public:
    cMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* engine, cMixDirectOutInterface* mixProcessor,
                 cMixerConfigurationBase& configuration, UBYTE inputs, UBYTE mixes, cMixerDuckerInterface* ducker);
    ~cMixerDriver() override;

    /// Writes the input-to-mix coefficient of gain, without touching the mixer's state.
    void SetMatrixGain(UBYTE input, UBYTE zone, short gain) override;
    /// Writes the mix output coefficient of gain (a full-width sum), negated when inverted.
    void SetMixGain(UBYTE mix, int gain, bool invert) override;

    /// The crosspoint word for gain before its send-source index: 0 below the floor, else the
    /// S4.27 coefficient shifted right by 4.
    static ULONG MatrixCoefficient(int gain);
    /// The zone output coefficient: 0 below the floor, else S3.24 >> 2, negated when inverted.
    static SLONG MixCoefficient(int gain, bool invert);

    void InputStereoChanged(UBYTE pair);
    void ZoneStereoChanged(UBYTE pair);
    void ZoneIsCombined(bool combined, UBYTE zone);
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters);

    cMixer* GetMixer() const { return GetBlock(); }
    cFPGAMixer* GetFPGAMixer() const { return mEngine; }

private:
    cFPGAMixer* mEngine;
    cMixDirectOutInterface* mMixProcessor;
};
