#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

#include <string>

class cFPGAAudioProc;
class cGraphicEQDriver;
class cNonVolatileStorageManager;
class cParametricEQ;
struct sGraphicEQBandErrorApproximationConsts;
struct sGraphicEQBiquadCalculationConsts;

/// The names of the graphic EQ objects; numbers as shown to users, from 1.
namespace nGraphicEQNames {
/// "GEQ, %s" with the mix channel's name
std::string GraphicEQ(const char* mixName);
/// "GEQ, Zone Channel %02d - Intermediate"
std::string ZoneIntermediate(int zone);
/// "GEQ, XOver %02d Way %02d - Intermediate"
std::string XOverIntermediate(int zone, int way);
} // namespace nGraphicEQNames

/// The shape of one band's bell.
enum eGEQBellType : ULONG
{
    GEQ_BELL_CONSTANT_Q = 0,
    GEQ_BELL_NON_CONSTANT_Q = 1,
    GEQ_BELL_HYBRID_BOOST = 2
};

/// The wire layouts of the graphic EQ: a band record (fader UWORD, five big-endian 32-bit words
/// b0, b1, b2, -a1, -a2), the band-words message (band UBYTE, five words) and the settings
/// (bypass, GEQ type, 28 band records). Readers expect the caller to have checked the length.
namespace nGraphicEQLayout {
constexpr int kBands = 28;
constexpr UWORD kBandRecordLength = 22;
constexpr UWORD kBandWordsLength = 21;
constexpr UWORD kSettingsLength = 2 + kBands * kBandRecordLength;   // 618
constexpr UWORD kStatusLength = 1 + kBands * kBandRecordLength + 2; // 619
} // namespace nGraphicEQLayout

/// A mix channel's 28-band third-octave graphic EQ: one fader per band, turned on the tick into
/// bell biquads after correcting each band for what its neighbours add at its centre. Between a
/// dry and a wet gain that realise the bypass. Type 4 hands the biquads to the mix channel's
/// GEQ-PEQ (borrowed). Keeps faders, words, bypass and type in non-volatile cells. Owned by its
/// cGraphicEQDriver; Syscall thread only.
class cGraphicEQUnit : public cProcessingBlock
{
public:
    static constexpr int kBands = nGraphicEQLayout::kBands;
    enum : UWORD
    {
        kBypass = 0,         // UBYTE Boolean
        kSettings = 1,       // 618-byte settings
        kType = 2,           // UBYTE GEQ type
        kBandWords = 3,      // 21 bytes, informed only
        kBandRecord = 4,     // + j: 22 bytes
        kFader = 4 + kBands, // + j: UWORD gain code
        kNumberOfParameters = 4 + 2 * kBands
    };
    static constexpr UBYTE kParametricType = 4;
    static constexpr UWORD kStartSentinel = 14118;
    static constexpr UWORD kEndSentinel = 45378;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UBYTE kTempMuteTicks = 10;
    static constexpr UWORD kZeroGainCode = 0x8000;

    /// One band's five words in stored order b0, b1, b2, -a1, -a2.
    struct sBandWords
    {
        SLONG mWords[5] = {};
        bool operator==(const sBandWords& other) const;
        bool operator!=(const sBandWords& other) const { return !(*this == other); }
    };

    cGraphicEQUnit(const char* name, cGraphicEQDriver* driver, cNonVolatileStorageManager& store, bool reset,
                   cParametricEQ* geqPeq);
    ~cGraphicEQUnit() override;

    void ActionTick() override;
    /// Message 12: the defaults, keeping the type.
    void LoadDefaults() override { LoadDefaults(false); }
    /// Flat faders and words, bypass off; with reset also type 0 and the GEQ-PEQ off.
    void LoadDefaults(bool reset);
    /// The owner's reset: the defaults, type 0 included.
    void Reset() override { LoadDefaults(true); }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// The three correction passes over the faders, quantised to 1/256 dB; marks the bands whose
    /// corrected gain changed.
    void ModifyGainsForCombinationalGainReduction();
    /// Recomputes, writes and informs every marked band.
    void CalculateNewCoeffs();
    /// What the neighbours within reach add at band's centre (single precision).
    static float ApproxTotalBandError(int band, int reach, int bands, const float* gains,
                                      const eGEQBellType* bellTypes);
    static float ConstQApproxBellError(int distance, float x);
    static float NonConstQApproxBellError(int distance, float x);
    static float HybridBoostApproxBellError(int distance, float x);
    /// Band's bell of the given shape at gain dB: b0, b1, b2 and -a2; false for an unknown shape.
    static bool Bell(double gain, int band, eGEQBellType type, double& b0, double& b1, double& b2, double& minusA2);
    /// The stored words of a bell (b1 = a1).
    static sBandWords BellWords(double gain, int band, eGEQBellType type);
    /// Band's words at 0 dB: the flat default.
    static sBandWords DefaultWords(int band);
    /// The correction class and bell of a band under type at fader gain; an unknown type is
    /// reported by the caller and taken as type 0.
    static bool ClassAndBell(UBYTE type, float gain, int& correctionClass, eGEQBellType& bell);

    bool GetBypass() const { return mBypass.Get() != 0; }
    UBYTE GetType() const { return mType.Get(); }
    UWORD GetFader(int band) const;
    sBandWords GetWords(int band) const;
    float GetAppliedGain(int band) const { return mAppliedGains[band]; }
    float GetWorkingGain(int band) const { return mWorkingGains[band]; }
    eGEQBellType GetBellType(int band) const { return mBellTypes[band]; }
    bool GetRecalculate() const { return mRecalculate; }
    bool GetTempMute() const { return mTempMute; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    UWORD ParameterPayloadLength(UWORD index) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    /// One tick of the recalculation and the mute.
    void Step();
    void SetFader(int band, UWORD fader);
    void SetWords(int band, const sBandWords& words);
    static sBandWords ReadWords(const cVNNetMessage& message, int offset);
    static void WriteWords(cVNNetMessage& message, int offset, const sBandWords& words);

    void SetType(UBYTE type);
    void SetGraphic(const cVNNetMessage& message);
    void SetBandFaderAndCoeffAndInform(int band, const cVNNetMessage& message);
    void StoreBypass(bool bypass);
    /// A type change: stores it, enters or leaves the parametric mode, mutes for ten ticks when
    /// not bypassed, and recomputes every band after a change between graphic modes.
    void ChangeType(UBYTE type, bool writeStoredBands);
    void EnterParametricMode();
    void StartTempMute();
    void SendBypassedToDriver();
    void SendBandCoeffsToDriver(int band);
    void SendAllBandsToDriver();
    void MarkAllBands();
    void ForgetAppliedGain(int band);

    void InformBandRecord(int band);
    void InformBandWords(int band);
    void InformSettings();
    /// Fills message's payload with the settings.
    void PopulateSettings(cVNNetMessage& message) const;
    void InformRecord(cVNNetMessage& message, UWORD index);

    cGraphicEQDriver* mDriver;
    cParametricEQ* mGeqPeq;
    cNonVolatileRecord mRecord;
    UBYTE* mWordCells = nullptr;  // 28 x 5 SLONG
    UBYTE* mFaderCells = nullptr; // 28 x UWORD
    tNonVolatileCell<UBYTE> mBypass;
    tNonVolatileCell<UBYTE> mType;
    float mWorkingGains[kBands] = {};
    eGEQBellType mBellTypes[kBands] = {};
    float mAppliedGains[kBands] = {};
    bool mDirty[kBands] = {};
    bool mRecalculate = false;
    bool mTempMute = false;
    UBYTE mTempMuteTicks = 0;
};

/// Owns a cGraphicEQUnit and writes its biquads and its dry and wet gains to the mix processor
/// (borrowed; without one nothing is written). Owned by the mix channel; Syscall thread only.
class cGraphicEQDriver : public tBlockDriver<cGraphicEQUnit>
{
public:
    static constexpr ULONG kOn = 0x10000000;

    cGraphicEQDriver(const char* name, cFPGAAudioProc* processor, UWORD coefficientBase, UWORD dryAddress,
                     UWORD wetAddress, cNonVolatileStorageManager& store, cParametricEQ* geqPeq, bool reset);

    /// Band's biquad at base + 5 band, in the processor's order b2, b1, b0, -a2, -a1.
    void UpdateCoeff(int band, const cGraphicEQUnit::sBandWords& words);
    /// Bypassed: dry on, then wet off; else dry off, then wet on.
    void SetBypass(bool bypass);
    /// The wet word alone: off while the EQ is muted.
    void SetTempBypass(bool bypass);
    /// The flat biquad (pass-through) at band.
    void WriteFlatBand(int band);

    cGraphicEQUnit* GetUnit() const { return GetBlock(); }

private:
    void Write(UWORD address, ULONG word);

    cFPGAAudioProc* mProcessor;
    UWORD mCoefficientBase;
    UWORD mDryAddress;
    UWORD mWetAddress;
};
