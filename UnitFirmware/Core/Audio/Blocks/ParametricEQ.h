#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

#include <string>

class cFPGAAudioProc;
class cNonVolatileStorageManager;
class cParametricEQDriver;

/// The names of the parametric EQ objects; numbers as shown to users, from 1.
namespace nParametricEQNames {
/// "Parametric EQ, Input Channel %02d"
std::string InputEQ(int channel);
/// "Parametric EQ, %s" with the mix channel's name
std::string MixEQ(const char* mixName);
/// "GEQ-PEQ, %s" with the mix channel's name
std::string GeqPeq(const char* mixName);
/// "Parametric EQ, Input Channel %02d - Intermediate"
std::string InputIntermediate(int channel);
/// "Parametric EQ, Zone Channel %02d - Intermediate"
std::string ZoneIntermediate(int zone);
/// "Second Parametric EQ, Zone Channel %02d - Intermediate"
std::string ZoneSecondIntermediate(int zone);
/// "Second Parametric EQ,, XOver %02d Way %02d - Intermediate" (the double comma belongs to it)
std::string XOverSecondIntermediate(int zone, int way);
} // namespace nParametricEQNames

/// One equaliser band as it travels and is kept: the five DSP words (b0, b1, b2, -a1, -a2, each
/// trunc(c x full scale) + 8) and the settings they were computed from.
struct sEqBand
{
    SLONG mWords[5] = {8, 8, 8, 8, 8};
    SWORD mGain = 0;      // 1/256 dB
    UWORD mFrequency = 0; // frequency code
    UWORD mQ = 0;         // 1/256
    UBYTE mType = 0;      // nPEQ::eParametricEqType
    UBYTE mBandBypass = 0;

    bool SameWords(const sEqBand& other) const;
};

/// The wire layouts of bands: a 28-byte record (five big-endian 32-bit words, SWORD gain, UWORD
/// frequency, UWORD Q, UBYTE type, UBYTE band bypass), and a band set: the band number (UBYTE)
/// and one record, 29 bytes. Readers expect the caller to have checked the length.
namespace nEqBandLayout {
constexpr UWORD kRecordLength = 28;
constexpr UWORD kBandSetLength = 1 + kRecordLength;
constexpr int kSettingsOffset = 20; // gain, frequency, Q, type and band bypass
sEqBand ReadRecord(const cVNNetMessage& message, int offset);
void WriteRecord(cVNNetMessage& message, int offset, const sEqBand& band);
/// The settings only (record bytes 20 to 27).
void ReadSettings(const cVNNetMessage& message, int offset, sEqBand& band);
/// Parametric set of bands: N records, then the bypass byte.
inline UWORD ParametricSetLength(UBYTE bands)
{
    return UWORD(kRecordLength * bands + 1);
}
/// Fills message's payload with a band set of band.
void WriteBandSet(cVNNetMessage& message, UBYTE band, const sEqBand& settings);
} // namespace nEqBandLayout

/// Keeps a filter computation finite and stable whatever a client sent: the frequency stays below
/// half the sample rate (where the bilinear pre-warp's tangent diverges, and beyond which it turns
/// negative and puts a pole outside the unit circle) and a Q used as a quality stays above 0.
/// Pure; any thread.
namespace nEqSafeInputs {
constexpr double kHighestFractionOfSampleRate = 0.49;
constexpr double kLowestQ = 1.0 / 256.0; // the smallest Q step above 0
double Frequency(double frequency, double sampleRate);
double Quality(double Q);
} // namespace nEqSafeInputs

/// A chain of N biquad bands in the input or the mix processor. The words are computed by the
/// intermediate (or the crossover intermediate); this block stores words and settings in its
/// cells, writes the words through its driver while DSP writes are enabled, and returns them in
/// its status, so that a recalled scene restores words without computing. Only its defaults are
/// computed here. Owned by its cParametricEQDriver; Syscall thread only.
class cParametricEQ : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kBandSet = 0,       // 29-byte band set
        kParametricSet = 1, // 28 N + 1 bytes
        kBypass = 2,        // UBYTE: kept only, the intermediate realises it with flat bands
        kNumberOfParameters = 3
    };
    static constexpr UWORD kStartSentinel = 48561;
    static constexpr UWORD kEndSentinel = 43839;
    static constexpr UBYTE kStatusVersion = 2;
    /// Version 1 has the same layout; on a crossover way it predates the full-range edges.
    static constexpr UBYTE kOldestStatusVersion = 1;
    static constexpr UWORD kDefaultQ = 512;
    static constexpr UBYTE kXOverBands = 8;
    static constexpr UWORD k20Hz = 10699;
    static constexpr UWORD k20kHz = 56622;

    /// Takes its cells; loads the defaults when they are not valid or reset is set, otherwise
    /// writes the stored words (while DSP writes are enabled).
    cParametricEQ(const char* name, cParametricEQDriver* driver, UBYTE bands, cNonVolatileStorageManager& store,
                  double scale, double samplePeriod, double sampleRate, SLONG fullScale, bool reset, bool dspWrite,
                  bool crossover, UBYTE numberOfXOverWays, UBYTE xOverBandNumber);
    ~cParametricEQ() override;

    /// A crossover way's layout or the band-count table, bypass off, written and informed
    /// (4098 then 4097).
    void LoadDefaults() override;
    /// The owner's reset: the recall filter cleared, then the defaults.
    void Reset() override
    {
        SetRecallFilter(false);
        LoadDefaults();
    }
    /// The crossover way's bands; false (reported, nothing changed) without 8 bands.
    bool LoadXOverDefaults();
    /// Way 0's lowest band to 20 Hz, the top way's band 6 to 20 kHz; true when one moved.
    bool CorrectFrequenciesforXover();
    /// Fills message (method and addressing left to the caller) with the parametric set.
    void UpdateNewObjectParametricSet(cVNNetMessage& message) const;
    /// Informs the bypass, then the parametric set.
    void InformObjectsOfNewSettings();
    /// Sets the DSP-write flag; when set, writes every band.
    void SetEnabled(bool enabled);
    /// Writes every band's stored words while enabled.
    void UpdateParametric();
    /// Stores band's words from five coefficients (b0, b1, b2, -a1, -a2).
    void UpdateCoeffCache(UBYTE band, const double coefficients[5]);

    UBYTE GetNumberOfBands() const { return mBands; }
    sEqBand GetBand(UBYTE band) const;
    bool GetBypass() const { return mBypass.Get() != 0; }
    bool IsEnabled() const { return mDspWrite; }
    bool IsCrossover() const { return mCrossover; }

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    UWORD ParameterPayloadLength(UWORD index) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    /// Only what differs is stored (and a band's words written); informed once if anything did.
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    /// Cells of one kind for every band, taken as one run so that the record keeps its layout.
    template <typename tValue>
    class tBandCells
    {
    public:
        void Allocate(cNonVolatileRecord& record, unsigned count)
        {
            mBase = record.AllocateBytes(sizeof(tValue) * (count ? count : 1u));
        }
        tValue Get(unsigned i) const { return tNonVolatileCell<tValue>(mBase + i * sizeof(tValue)).Get(); }
        void Set(unsigned i, tValue value) { tNonVolatileCell<tValue>(mBase + i * sizeof(tValue)).Set(value); }

    private:
        UBYTE* mBase = nullptr;
    };

    void SetBand(const cVNNetMessage& message);
    void SetAllBands(const cVNNetMessage& message);
    void LoadBandDefaults();
    /// Stores everything of band; writes its words while enabled.
    void StoreBand(UBYTE band, const sEqBand& settings);
    /// Stores the settings (not the words); true when one differed.
    bool StoreSettings(UBYTE band, const sEqBand& settings);
    void WriteBand(UBYTE band);
    void PassThroughWords(UBYTE band, double frequency);
    SLONG Word(double coefficient) const;

    cParametricEQDriver* mDriver;
    UBYTE mBands;
    double mScale;
    double mSamplePeriod;
    double mSampleRate;
    SLONG mFullScale;
    bool mCrossover;
    UBYTE mNumberOfXOverWays;
    UBYTE mXOverBandNumber;
    bool mDspWrite;
    sBlockStatusLayout mStatusLayout;
    cNonVolatileRecord mRecord;
    tBandCells<SLONG> mWords; // 5 per band
    tBandCells<SWORD> mGains;
    tBandCells<UWORD> mFrequencies;
    tBandCells<UWORD> mQs;
    tBandCells<UBYTE> mTypes;
    tBandCells<UBYTE> mBandBypass;
    tNonVolatileCell<UBYTE> mBypass;
};

/// Owns a cParametricEQ and writes its bands as biquads of the audio processor (borrowed) from
/// the base address, five words per band. Owned by an input or mix channel; Syscall thread only.
class cParametricEQDriver : public tBlockDriver<cParametricEQ>
{
public:
    cParametricEQDriver(const char* name, UBYTE bands, cNonVolatileStorageManager& store, double scale,
                        double samplePeriod, double sampleRate, SLONG fullScale, UWORD baseAddress,
                        cFPGAAudioProc* processor, bool reset, bool dspWrite, bool crossover, UBYTE numberOfXOverWays,
                        UBYTE xOverBandNumber);

    /// One biquad command at base + 5 band in the processor's order b2, b1, b0, -a2, -a1.
    void UpdateCoefficients(UBYTE band, const SLONG words[5]);

    cParametricEQ* GetParametricEQ() const { return GetBlock(); }
    UWORD GetBaseAddress() const { return mBaseAddress; }

private:
    cFPGAAudioProc* mProcessor;
    UWORD mBaseAddress;
};
