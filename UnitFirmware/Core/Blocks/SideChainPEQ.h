#pragma once

#include "UnitFirmware/Core/Blocks/ProcessingBlock.h"
#include "UnitFirmware/Core/Blocks/SideChainPEQUnit.h"
#include "VNNet/Core/Controls/AudioDriver.h"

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
/// band-pass transition. Owned by its cSideChainPEQDriver; Syscall thread only.
class cSideChainPEQNetObject : private sSideChainPEQLayout, public cProcessingBlock
{
public:
    cSideChainPEQNetObject(const char* name, UBYTE bands, cSideChainDriverInterface* driver,
                           cNonVolatileStorageManager& store, double denominatorScale, double samplePeriod,
                           double sampleRate, ULONG coefficientScale, bool forceDefaults);
    ~cSideChainPEQNetObject() override;

    void ActionTick() override;
    /// The settings record for 4099; every other parameter goes to the base.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    /// The unit's defaults, then the settings record informed.
    void LoadDefaults() override;
    void Reset() { LoadDefaults(); }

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
class cSideChainPEQDriver : public cAudioDriver, public cSideChainDriverInterface
{
public:
    cSideChainPEQDriver(const char* name, UBYTE bands, cNonVolatileStorageManager& store, double denominatorScale,
                        double samplePeriod, double sampleRate, ULONG coefficientScale, UWORD base,
                        cFPGAAudioProc* processor, bool forceDefaults);
    ~cSideChainPEQDriver() override;

    void UpdateCoefficients(UBYTE band, ULONG c0, ULONG c1, ULONG c2, ULONG c3, ULONG c4) override;
    void SetRecallFilter(bool filtered);
    /// The defaults, informed as the settings record.
    void Reset();

    cSideChainPEQNetObject* GetNetObject() const { return mNetObject; }
    UWORD GetBase() const { return mBase; }

private:
    UWORD mBase;
    cFPGAAudioProc* mProcessor;
    cSideChainPEQNetObject* mNetObject = nullptr;
};

/// The key filter's intermediate: a copy of every single setting (no coefficients), linked so
/// that a client changes one field here, the filter computes and answers with the band record,
/// and that record (coefficients included) goes on to a stereo partner, which stores it without
/// computing. Owned by the object factory; Syscall thread only.
class cSideChainPEQIntermediate : private sSideChainPEQLayout, public cNetObject
{
public:
    static constexpr UWORD kInitialFrequency = 41314; // 2 kHz

    /// src2 null or empty for a mono channel.
    cSideChainPEQIntermediate(const char* name, const char* src, const char* src2, UBYTE bands = 2);
    ~cSideChainPEQIntermediate() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Queues the links (or, with remove, their removal).
    void CreateAssignments(const char* src, const char* src2, bool remove = false);

    /// The copy of a single-value parameter as it travels (gain as its code); 0 for others.
    UWORD GetCopy(UWORD method) const;

private:
    /// Stores value of single parameter index; when it differed and was taken out of a record,
    /// informs it to all but the record's sender.
    bool StoreCopy(UWORD index, UWORD value, const cVNNetMessage* record);
    void CompareBand(UBYTE band, const cVNNetMessage& record, UWORD offset);

    std::vector<UWORD> mCopies; // by parameter index, wire encoding
};
