#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/CrosspointCells.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerNetObject.h"

class cExpanderReturnMixerDriver;
class cFPGAMixer;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cUnitSceneSafesOrRecallFilter;

/// "Expander Return Mixer": the 32 returns of the expansion module into every mix (the zones,
/// then the crossover-way mixes). Keeps a cross-fading gain, a mute and an on flag per
/// crosspoint in battery-backed cells, and writes each crosspoint's effective ("raw") gain to
/// the FPGA mixer only when it changes; a combined zone's crosspoints are off. Owned by its
/// cExpanderReturnMixerDriver; Syscall thread only.
class cExpanderReturnMixer : public cMixerNetObject
{
public:
    static constexpr const char* kName = "Expander Return Mixer";
    static constexpr int kReturns = 32;
    static constexpr int kMaxMixes = 64;
    static constexpr UWORD kNumberOfParameters = 0x2800;
    static constexpr UWORD kStartSentinel = 5162;
    static constexpr UWORD kEndSentinel = 47938;
    static constexpr SWORD kOff = cCrosspointCells::kOff;
    static constexpr SWORD kCoefficientFloor = -26603;
    static constexpr UBYTE kTicksPerPass = cCrosspointCells::kTicksPerPass;
    static constexpr UBYTE kStatusVersion = 2;
    static constexpr int kStatusRecord = sCrosspointRecord::kSize;

    // Parameter methods; x = return * 64 + mix.
    enum : UWORD
    {
        kRawGain = 0x1000,
        kGain = 0x1800,
        kXFadeTime = 0x2000,
        kMute = 0x2800,
        kOn = 0x3000,
        kParameterEnd = 0x3800
    };

    cExpanderReturnMixer(cExpanderReturnMixerDriver* driver, cNonVolatileStorageManager& storage,
                         cMixerConfigurationBase& configuration, UBYTE mixes);
    ~cExpanderReturnMixer() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// The effective gain of a crosspoint now; stores nothing.
    SWORD CalculateGain(UBYTE expanderReturn, UBYTE mix) const;
    /// Stores, writes and informs a raw gain that changed; true when it did.
    bool SetRawGain(UBYTE expanderReturn, UBYTE mix, SWORD gain);
    void CalculateAllGains();

    void ZoneIsCombined(bool combined, UBYTE zone);
    void ZoneStereoChanged(UBYTE pair);
    /// Borrowed; must outlive the mixer or be replaced.
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters) { mRecallFilters = &filters; }

    void WriteStatus(cVNNetMessage& status) const override;
    /// False, reported, with nothing changed, for no filters, an unknown version or a short status.
    bool SetStatus(const cVNNetMessage& status, bool applyAll) override;
    static int StatusLength(int mixes) { return 2 + kReturns * mixes * kStatusRecord; }

    UBYTE GetNumberOfMixes() const { return mNumberOfMixes; }
    const sGainXFade& Gain(UBYTE expanderReturn, UBYTE mix) const { return mCells.Gain(expanderReturn, mix); }
    bool IsMuted(UBYTE expanderReturn, UBYTE mix) const { return mCells.IsMuted(expanderReturn, mix); }
    bool IsOn(UBYTE expanderReturn, UBYTE mix) const { return mCells.IsOn(expanderReturn, mix); }
    SWORD GetRawGain(UBYTE expanderReturn, UBYTE mix) const { return mRawGain[expanderReturn][mix]; }
    bool IsRamping() const { return mRamping; }
    bool IsZoneCombined(UBYTE zone) const { return zone < kMaxMixes && mCombined[zone]; }

private:
    bool PairStereo(int mix) const;
    void Recalculate(UBYTE expanderReturn, UBYTE mix);
    bool WriteValue(cVNNetMessage& message, UWORD method) const;

    cExpanderReturnMixerDriver* mDriver;
    cMixerConfigurationBase& mConfiguration;
    UBYTE mNumberOfMixes;
    const cUnitSceneSafesOrRecallFilter* mRecallFilters = nullptr;
    cCrosspointCells mCells;
    SWORD mRawGain[kReturns][kMaxMixes];
    bool mCombined[kMaxMixes] = {};
    bool mRamping = false;
};

/// Makes and owns "Expander Return Mixer" and writes its coefficients through the FPGA mixer
/// (borrowed, may be absent). Owned by the audio core; made under the poll lock or on the
/// Syscall thread.
class cExpanderReturnMixerDriver : public tBlockDriver<cExpanderReturnMixer>
{
public:
    cExpanderReturnMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* engine,
                               cMixerConfigurationBase& configuration, UBYTE mixes);
    ~cExpanderReturnMixerDriver() override;

    /// Writes one crosspoint's coefficient of gain (0 below the floor, else S4.27 >> 4).
    void SetMatrixGain(UBYTE expanderReturn, UBYTE mix, SWORD gain);

    void ZoneStereoChanged(UBYTE pair);
    void MixerConfigurationChanged();
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters);
    void ZoneIsCombined(bool combined, UBYTE zone);

    cExpanderReturnMixer* GetExpanderReturnMixer() const { return GetBlock(); }

private:
    cFPGAMixer* mEngine;
};
