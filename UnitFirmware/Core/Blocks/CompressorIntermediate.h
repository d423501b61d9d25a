#pragma once

#include "UnitFirmware/Core/Blocks/CompressorModels.h"
#include "VNNet/Core/NetObject.h"

#include <vector>

/// The compressor's intermediate ("Compressor Input Channel %02d - Intermediate", "Compressor,
/// Zone Channel %02d - Intermediate"): keeps a copy of every compressor parameter, is linked to
/// the compressor of a mono channel or to both compressors of a stereo pair, and splits the key
/// filter's records from the (left) compressor into single settings for its clients. A key-filter
/// change reaches only the left compressor, which computes; its record goes on to the right one,
/// which takes the coefficients as they are. Owned by the object factory; Syscall thread only.
class cCompressorIntermediate : private sCompressorLayout, public cNetObject
{
public:
    using sCompressorLayout::kNumberOfParameters;
    static constexpr UWORD kInitialBandFrequency = 41314;    // 2 kHz
    static constexpr UWORD kInitialBandPassFrequency = 26007; // 200 Hz
    static constexpr UWORD kInitialWidthIndex = 3328;

    /// src2 null or empty for a mono channel.
    cCompressorIntermediate(const char* name, const char* src, const char* src2);
    ~cCompressorIntermediate() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Answers from the copies; the records are not answered (cNetObject reports them).
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Queues the five steps of links (or, with remove, their removal).
    void CreateAssignments(const char* src, const char* src2, bool remove = false);

    /// The copy of a single-value parameter as it travels (gains as codes, switches 0 or 1); 0 for
    /// the records.
    UWORD GetCopy(UWORD method) const;

    /// Splits a settings record into the single settings that differ from the copies.
    void SetSideChainParametric(const cVNNetMessage& message);
    /// Splits band's record.
    void SetSideChainBandData(UBYTE band, const cVNNetMessage& message);

private:
    /// The copy of index from a wire value: gains of the bands kept decoded.
    UWORD FromWire(UWORD index, UWORD wire) const;
    /// Stores a value taken out of record; informs it (never back to the record's sender) when it
    /// differed.
    void SplitValue(const cVNNetMessage& record, UWORD index, UWORD wire);
    void SplitBand(UBYTE band, const cVNNetMessage& record, UWORD offset);
    void WriteMakeupGainRange(cVNNetMessage& message) const;

    std::vector<UWORD> mCopies; // by parameter index
};
