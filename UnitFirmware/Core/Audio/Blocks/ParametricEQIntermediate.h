#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "VNNet/Core/NetObject.h"

#include <string>
#include <vector>

struct sEqBand;

/// The object clients address instead of a parametric EQ block ("<block name> - Intermediate"):
/// keeps the client-visible settings of every band (gain, frequency, Q, type, band bypass) and
/// the EQ's bypass, computes a band's five words whenever one of them changes, and sends words
/// and settings as one band set to the block (and to the stereo partner's block). Inert for
/// clients until the block's bypass has arrived. No cells, no status. Not a cBlockIntermediate:
/// what it sends the blocks is worked out from its copies, never the client's value passed on.
/// Owned by the unit's object factory; Syscall thread only.
class cParametricEqIntermediate : public cNetObject
{
public:
    enum : UWORD
    {
        kBandSet = PARAMETER_BASE + 0,        // exchanged with the block
        kParametricSet = PARAMETER_BASE + 1,  // from the block
        kBlockBypass = PARAMETER_BASE + 2,    // exchanged with the block
        kClientBypass = PARAMETER_BASE + 3,   // UBYTE, for clients
        kUnused = PARAMETER_BASE + 4,         // not handled
        kAllowFullRange = PARAMETER_BASE + 5, // UBYTE Boolean, 4-band EQs only
        kFirstBandParameter = PARAMETER_BASE + 6
    };
    /// The parameter groups of every band, at kFirstBandParameter + group x N + band.
    enum eBandGroup : UBYTE
    {
        eGain = 0,           // UWORD gain code
        eFrequency = 1,      // UWORD frequency code
        eQ = 2,              // UWORD 1/256
        eType = 3,           // UBYTE nPEQ::eParametricEqType
        eBandBypass = 4,     // UBYTE
        eFrequencyRange = 5, // 5 bytes to clients: lowest, highest, 0
        eQRange = 6,         // 5 bytes to clients: lowest, highest, 0
        kNumberOfBandGroups = 7
    };
    static constexpr SWORD kGainLimit = 3840; // 15 dB
    static constexpr UWORD kRangeLength = 5;
    static constexpr UWORD kFullRangeLowest = 10699;  // 20 Hz
    static constexpr UWORD kFullRangeHighest = 56622; // 20 kHz

    /// Links itself to src (and src2 for a stereo pair) at once.
    cParametricEqIntermediate(const char* name, UBYTE bands, const char* src, const char* src2, double scale,
                              bool fullRangeAllowed, bool qIndex, double sampleRate, double samplePeriod,
                              SLONG fullScale);
    ~cParametricEqIntermediate() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// src and the intermediate follow each other's band sets and bypass, and src's parametric
    /// set syncs the intermediate; src2 (null or empty for a mono channel) only follows. With
    /// remove, the links' removal.
    void CreateAssignments(const char* src, const char* src2, bool remove = false);
    /// Computes band's words from the copies and sends the band set.
    void RefreshBand(UBYTE band);

    /// The method of band's parameter in group.
    UWORD BandMethod(eBandGroup group, UBYTE band) const { return UWORD(kFirstBandParameter + group * mBands + band); }
    /// The normal frequency range of band by the band count (0, 0 for an unknown count or band).
    UWORD GetFrequencyRangesLower(UBYTE band) const;
    UWORD GetFrequencyRangesUpper(UBYTE band) const;
    /// The Q range a type change announces: (0, 896) for a notch, else (128, 1536).
    static void QRangeForType(UBYTE type, UWORD& lowest, UWORD& highest);

    UBYTE GetNumberOfBands() const { return mBands; }
    bool IsSynced() const { return mSynced; }
    bool GetBypass() const { return mBypass; }
    bool GetAllowFullFreqRange() const { return mFullRange; }
    /// The copy of band's settings (words not kept: all 8).
    sEqBand GetBandCopy(UBYTE band) const;

private:
    struct sCopy
    {
        SWORD mGain = 0;
        UWORD mFrequency = 0;
        UWORD mQ = 0;
        UBYTE mType = 0;
        UBYTE mBandBypass = 0;
    };

    void NewEQBandSet(const cVNNetMessage& message);
    void NewEQParametricSet(const cVNNetMessage& message);
    void NewBypass(const cVNNetMessage& message);
    void NewBandValue(const cVNNetMessage& message, eBandGroup group, UBYTE band);
    void NewEQType(const cVNNetMessage& message, UBYTE band);
    void SetAllowFullFreqRange(const cVNNetMessage& message);
    void SetNormalFrequencyRange(UBYTE band);
    void UpdateFrontEnd();
    void EqBandSet(UBYTE band, const SLONG words[5]);

    /// Informs every subscriber of method of a value of payload's kind, from the own message.
    void InformValue(UWORD method, bool oneByte, UWORD value);
    void InformRange(UWORD method, UWORD lowest, UWORD highest);
    void InformQRange(UBYTE band);
    /// Fills message with a 5-byte range.
    static void WriteRange(cVNNetMessage& message, UWORD lowest, UWORD highest);

    UBYTE mBands;
    std::vector<sCopy> mCopies;
    bool mBypass = false;
    bool mSynced = false;
    bool mFullRange;
    bool mQIndex;
    double mSampleRate;
    SLONG mFullScale;
    cParametricEqRealisation mRealisation;
    std::string mBlockName; // the first block, the only one that sends its parametric set
};
