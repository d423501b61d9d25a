#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Blocks/BlockIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQUnit.h"

#include <memory>
#include <string>
#include <vector>

class cFPGAAudioProc;
class cNonVolatileStorageManager;

/// The names of the gate's key-filter objects; numbers as shown to users, from 1.
namespace nSideChainPEQNames {
/// "SCF Gate, Input Channel %02d"
std::string Gate(int channel);
/// "SCF Gate, Input Channel %02d - Intermediate"
std::string GateIntermediate(int channel);
} // namespace nSideChainPEQNames

/// The parameter numbering and record layouts of an n-band key filter, shared by the filter
/// object and its intermediate. Plain values.
struct sSideChainPEQLayout
{
    enum : UWORD
    {
        kBypassed = 0,
        kBandPass = 1,
        kBandPassFrequency = 2,
        kSettings = 3,
        kFirstBand = 4
    };
    /// Per-band fields, in the order of their parameter ranges.
    enum eField : UWORD
    {
        eGain = 1,
        eFrequency = 2,
        eWidthIndex = 3,
        eType = 4,
        eQType = 5,
        eBypass = 6,
        kNumberOfFields = 7 // the band record is field 0
    };
    static constexpr UWORD kBandRecordLength = 29;
    static constexpr UWORD kSettingsHeaderLength = 4;
    static constexpr UBYTE kStatusVersion = 1;

    explicit sSideChainPEQLayout(UBYTE bands);

    UWORD NumberOfParameters() const { return UWORD(mBandCount * kNumberOfFields + kFirstBand); }
    /// Parameter index of field for band (field 0: the band record).
    UWORD FieldIndex(UWORD field, UBYTE band) const { return UWORD(kFirstBand + field * mBandCount + band); }
    /// Splits a per-band parameter index; false for the filter-wide ones.
    bool SplitIndex(UWORD index, UWORD& field, UBYTE& band) const;
    UWORD SettingsRecordLength() const { return UWORD(kSettingsHeaderLength + kBandRecordLength * mBandCount); }
    UWORD StatusLength() const { return UWORD(5 + kBandRecordLength * mBandCount); }

    UBYTE mBandCount;
    std::vector<eParamPayload> mParameterPayloads;
    sBlockStatusLayout mStatusLayout;
};

/// Writes and reads the band and settings records; bytes checked by the caller.
namespace nSideChainRecords {
void WriteBandRecord(cVNNetMessage& message, UWORD offset, const sSideChainBand& band);
sSideChainBand ReadBandRecord(const cVNNetMessage& message, UWORD offset);
/// The whole settings record as the message's payload.
void WriteSettingsRecord(cVNNetMessage& message, const cSideChainPEQUnit& unit);
} // namespace nSideChainRecords

/// The gate's key filter as a block of its own ("SCF Gate, Input Channel %02d"): the filter
/// settings of a cSideChainPEQUnit as parameters, status and record messages; ticks drive the
/// band-pass transition, and it ticks only while one runs. Owned by its cSideChainPEQDriver;
/// Syscall thread only.
class cSideChainPEQNetObject : private sSideChainPEQLayout, public cProcessingBlock
{
public:
    cSideChainPEQNetObject(const char* name, UBYTE bands, cSideChainDriverInterface* driver,
                           cNonVolatileStorageManager& store, double denominatorScale, double samplePeriod,
                           double sampleRate, ULONG coefficientScale, bool forceDefaults);
    ~cSideChainPEQNetObject() override;

    /// The base's handling; a band-pass transition it started asks for ticks.
    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    /// The settings record for 4099; every other parameter goes to the base.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    /// The unit's defaults, then the settings record informed.
    void LoadDefaults() override;

    /// Informs 4099 with the settings record.
    void InformObjectsOfNewSettings();
    /// Informs 4100 + band with the band record.
    void BandFullDataInformObjects(UBYTE band);
    /// The settings record as message's payload.
    void PackageSettings(cVNNetMessage& message) const;

    cSideChainPEQUnit& GetUnit() { return *mUnit; }
    const cSideChainPEQUnit& GetUnit() const { return *mUnit; }
    const sSideChainPEQLayout& GetLayout() const { return *this; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    UWORD ParameterPayloadLength(UWORD index) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    void BandFieldMessage(UWORD field, UBYTE band, UWORD value);
    void InformRecord(UWORD index, cVNNetMessage& message);

    std::unique_ptr<cSideChainPEQUnit> mUnit;
};

/// Owns the gate's key-filter object and writes its bands to the input processor (borrowed; null
/// writes nothing): five words at base + 5 x band in one command, b2 first. Owned by the input
/// channel; Syscall thread only.
class cSideChainPEQDriver : public tBlockDriver<cSideChainPEQNetObject>, public cSideChainDriverInterface
{
public:
    cSideChainPEQDriver(const char* name, UBYTE bands, cNonVolatileStorageManager& store, double denominatorScale,
                        double samplePeriod, double sampleRate, ULONG coefficientScale, UWORD base,
                        cFPGAAudioProc* processor, bool forceDefaults);

    void UpdateCoefficients(UBYTE band, ULONG c0, ULONG c1, ULONG c2, ULONG c3, ULONG c4) override;

    cSideChainPEQNetObject* GetNetObject() const { return GetBlock(); }
    UWORD GetBase() const { return mBase; }

private:
    UWORD mBase;
    cFPGAAudioProc* mProcessor;
};

/// An intermediate over a key filter that computes: the gate's filter itself, or the one inside
/// a compressor, its parameters from first on as sSideChainPEQLayout numbers them. It keeps a copy
/// of every single setting (no coefficients) and is linked so that a client changes one field
/// here, only the (left) filter computes and answers with its band or settings record, and that
/// record (coefficients included) goes on whole to a stereo partner, which stores it without
/// computing, and is split into the copies for the clients. Owned by the object factory;
/// Syscall thread only.
class cKeyFilterIntermediate : public cBlockIntermediate
{
public:
    static constexpr UWORD kInitialBandFrequency = 41314;     // 2 kHz
    static constexpr UWORD kInitialBandPassFrequency = 26007; // 200 Hz
    static constexpr UWORD kInitialWidthIndex = 3328;

    /// Splits a settings record into the single settings that differ from the copies, each told
    /// to every subscriber but the record's sender; the coefficients are not kept.
    void SetSideChainParametric(const cVNNetMessage& record);
    /// The same for band's record.
    void SetSideChainBandData(UBYTE band, const cVNNetMessage& record);

protected:
    /// parameters: the owner's own single settings, to which the filter's are added from first on;
    /// the filter's band gains are kept in gainKind, and with onlyChanges its settings are passed
    /// on only when they change a copy.
    cKeyFilterIntermediate(const char* name, UWORD numberOfParameters, std::vector<sIntermediateParameter> parameters,
                           UWORD first, UBYTE bands, eParamPayload gainKind, bool onlyChanges);

    /// The filter's links, in order: a stereo partner (src2) takes the records; src the single
    /// settings; the intermediate src's records, the settings record with a sync.
    void QueueKeyFilterLinks(const char* src, const char* src2, bool remove);
    /// The records: checked, passed on whole, then split.
    bool OtherMessage(cVNNetMessage& message) override;

private:
    UWORD FilterMethod(UWORD filterIndex) const { return UWORD(PARAMETER_BASE + mFirst + filterIndex); }
    /// band's fields from the band record at offset in record.
    void SplitBand(UBYTE band, const cVNNetMessage& record, UWORD offset);

    sSideChainPEQLayout mLayout;
    UWORD mFirst;
};

/// The gate's key-filter intermediate ("SCF Gate, Input Channel %02d - Intermediate"): the
/// filter's parameters from 0, its settings always passed on, its band gains kept as sent.
class cSideChainPEQIntermediate : public cKeyFilterIntermediate
{
public:
    static constexpr UWORD kInitialFrequency = kInitialBandFrequency;

    /// src2 null or empty for a mono channel.
    cSideChainPEQIntermediate(const char* name, const char* src, const char* src2, UBYTE bands = 2);

    /// Queues the links (or, with remove, their removal).
    void CreateAssignments(const char* src, const char* src2, bool remove = false);
};
