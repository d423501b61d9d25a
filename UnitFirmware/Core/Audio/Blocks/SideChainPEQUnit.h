#pragma once

#include "Common/Misc/ParametricEqType.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/VNTypes.h"

#include <vector>

class cNonVolatileStorageManager;

/// Where a side-chain filter sends one band's finished biquad: implemented by the gate's filter
/// driver and by the compressor's driver. Coefficients in stored order (b0, b1, b2, -a1, -a2).
class cSideChainDriverInterface
{
public:
    virtual ~cSideChainDriverInterface();
    virtual void UpdateCoefficients(UBYTE band, ULONG c0, ULONG c1, ULONG c2, ULONG c3, ULONG c4) = 0;
};

/// One band's settings and finished coefficients, as the filter holds them.
struct sSideChainBand
{
    SWORD mGain = 0; // 1/256 dB
    UWORD mFrequency = 0;
    UWORD mWidthIndex = 0;
    nPEQ::eParametricEqType mType = nPEQ::PEQ_BELL;
    UBYTE mQType = 0;
    bool mBypass = false;
    ULONG mCoefficients[5] = {}; // b0, b1, b2, -a1, -a2 as words (trunc(c x scale) + 8)
};

/// The key filter of a dynamics block: two bands (normally a high-pass and a low-pass), one
/// band-pass, or nothing. Keeps its settings in non-volatile cells, computes each band's biquad
/// in double precision and sends it through the driver interface (borrowed, may be null).
/// Turning the band-pass path on first parks it at 12 kHz for three ticks (the owner calls
/// TypeChangeTransition on every tick) so that the detector does not see the jump; meanwhile the
/// bulk paths send nothing. Owned by its net object (the gate's filter, the compressor); Syscall
/// thread only.
class cSideChainPEQUnit
{
public:
    static constexpr UWORD kStartSentinel = 17233;
    static constexpr UWORD kEndSentinel = 64114;
    static constexpr UWORD kDefaultBandPassFrequency = 26007; // 200 Hz
    static constexpr UWORD kTransitionFrequency = 53226;      // 12 kHz
    static constexpr UWORD kDefaultLowFrequency = 16791;      // 50 Hz
    static constexpr UWORD kDefaultHighFrequency = 56622;     // 20 kHz
    static constexpr UWORD kDefaultWidthIndex = 3328;
    static constexpr double kDefaultQ = 2.41;
    /// The Butterworth sections' sqrt(2), as the unit's formulas carry it.
    static constexpr double kRootTwo = 1.41421356237219;
    static constexpr double kLowPassFloor = 40.0;
    /// The band-pass edges as multiples of half its centre frequency.
    static constexpr double kBandPassUpperEdge = 2.3743364095947808;
    static constexpr double kBandPassLowerEdge = 1.6846812371809878;
    static constexpr UWORD kTransitionLastCount = 2;
    static const double kWidthQ[25];

    /// Takes the cells; with wrong sentinels or forceDefaults loads the defaults (and sends
    /// them), else sends the stored coefficients of every band.
    cSideChainPEQUnit(UBYTE bands, cSideChainDriverInterface* driver, cNonVolatileStorageManager& store,
                      double denominatorScale, double samplePeriod, double sampleRate, ULONG coefficientScale,
                      bool forceDefaults);
    ~cSideChainPEQUnit();
    cSideChainPEQUnit(const cSideChainPEQUnit&) = delete;
    cSideChainPEQUnit& operator=(const cSideChainPEQUnit&) = delete;

    /// Ends a running transition, stores the defaults, computes every band with Q 2.41 and sends
    /// them all. Informs nothing.
    void LoadDefaults();
    /// Computes and stores band's coefficients from the settings.
    void RefreshBand(UBYTE band, bool defaultQ);

    // Filter-wide setters: true when the value changed.
    bool SetBypassed(bool bypassed);
    bool SetBandPass(bool bandPass);
    /// Stored silently while band pass is off (false); with band pass on every band is sent.
    bool SetBandPassFreq(UWORD frequency);

    // Per-band setters: store when changed, compute the band and send it at once (also during a
    // transition). A band out of range is reported and changes nothing.
    bool SetBandGain(UBYTE band, SWORD gain);
    bool SetBandFrequency(UBYTE band, UWORD frequency);
    /// Also drops an explicit Q.
    bool SetBandWidthIndex(UBYTE band, UWORD widthIndex);
    bool SetBandType(UBYTE band, nPEQ::eParametricEqType type);
    bool SetBandQType(UBYTE band, UBYTE qType);
    bool SetBandBypass(UBYTE band, bool bypass);

    /// Stores each of the three that differs, starting a transition when the band-pass path
    /// becomes active; true when anything changed.
    bool PartialSetParametricData(bool bypassed, bool bandPass, UWORD frequency);
    /// As above, then computes and sends every band unless a transition was started.
    bool CompleteParametricData(bool bypassed, bool bandPass, UWORD frequency);
    /// Stores what differs of a whole band (coefficients as received) and drops its explicit Q;
    /// true when anything changed. Computes and sends nothing.
    bool UpdateBandFullData(UBYTE band, const sSideChainBand& data);
    /// Stores the whole band as received and drops its explicit Q; sends it when asked and no
    /// transition runs.
    void SetBandFullData(UBYTE band, const sSideChainBand& data, bool send);
    /// Stores the settings with an explicit Q (width index 0); computes nothing.
    void SetBandDataWithQ(UBYTE band, SWORD gain, UWORD frequency, double Q, nPEQ::eParametricEqType type, UBYTE qType,
                          bool bypass);

    /// Every band's stored coefficients, unless a transition runs.
    void SendAllCoefsToDriver();
    void SendBandCoeffsToDriver(UBYTE band);
    /// Sets (or ends, clearing the counter) the transition, then computes and sends every band.
    void SetTransitionChange(bool running);
    /// The tick step: after three ticks the band-pass moves from 12 kHz to its own frequency.
    void TypeChangeTransition();

    /// The biquad of a band's type (b0, b1, b2, -a1, -a2, scale applied); false, reported, for
    /// a type without a formula.
    bool CalculateCoeffs(nPEQ::eParametricEqType type, UBYTE qType, double gain, double frequency, double Q,
                         double (&c)[5]) const;
    /// A pass-through section (0 dB bell, Q 2.41) at frequency. A type other than the high- and
    /// low-passes and contours is reported, and gets the same section.
    void CalculateFlatResponseCoeffs(nPEQ::eParametricEqType type, double frequency, double (&c)[5]) const;
    /// The band-pass at centre frequency (no scale).
    void CalculateBandPassCoeffs(double frequency, double (&c)[5]) const;

    UBYTE GetNumberOfBands() const { return mBands; }
    bool GetBypassed() const { return mBypassed.Get() != 0; }
    bool GetBandPass() const { return mBandPass.Get() != 0; }
    UWORD GetBandPassFrequency() const { return mBandPassFrequency.Get(); }
    /// The band's settings and coefficients; band 0's for a band out of range.
    sSideChainBand GetBand(UBYTE band) const;
    bool HasExplicitQ(UBYTE band) const;
    double GetExplicitQ(UBYTE band) const;
    bool IsTransitionRunning() const { return mTransition; }
    UWORD GetTransitionCounter() const { return mTransitionCounter; }
    /// Whether the cells lie in the store (false: in memory only).
    bool IsKept() const { return mRecord.IsKept(); }

private:
    struct sBandCells
    {
        tNonVolatileCell<SWORD> mGain;
        tNonVolatileCell<UWORD> mFrequency;
        tNonVolatileCell<UWORD> mWidthIndex;
        tNonVolatileCell<ULONG> mType;
        tNonVolatileCell<UBYTE> mQType;
        tNonVolatileCell<UBYTE> mBypass;
        UBYTE* mCoefficients = nullptr; // five ULONGs
        tNonVolatileCell<UBYTE> mExplicitQFlag;
        tNonVolatileCell<double> mExplicitQ;
    };

    bool ValidBand(UBYTE band) const;
    bool BandPassActive() const { return !GetBypassed() && GetBandPass(); }
    void StoreCoefficients(UBYTE band, const double (&c)[5]);
    ULONG Coefficient(UBYTE band, int i) const;
    void SetCoefficient(UBYTE band, int i, ULONG word);
    void ClearExplicitQ(UBYTE band);
    /// Computes and sends every band at once (not held back by a transition).
    void RefreshAndSendAll();
    /// After a band setter stored a change.
    void RefreshAndSend(UBYTE band);

    UBYTE mBands;
    cSideChainDriverInterface* mDriver;
    double mDenominatorScale;
    double mSamplePeriod;
    double mSampleRate;
    ULONG mCoefficientScale;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UBYTE> mBypassed;
    tNonVolatileCell<UBYTE> mBandPass;
    tNonVolatileCell<UWORD> mBandPassFrequency;
    std::vector<sBandCells> mBandCells;
    bool mTransition = false;
    UWORD mTransitionCounter = 0;
};
