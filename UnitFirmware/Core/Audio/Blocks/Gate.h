#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Blocks/BlockIntermediate.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

#include <string>

class cFPGAAudioProc;
class cGateDriver;
class cNonVolatileStorageManager;
class cSideChainPEQDriver;
class cSideChainSelectDriver;

/// What the gate does when its key falls below the threshold: close, or duck by the depth.
enum eGateType : ULONG
{
    GATE_TYPE_GATE = 0,   // "Gate"
    GATE_TYPE_DUCKER = 1, // "Ducker"
};

/// The names of the gate objects; numbers as shown to users, from 1.
namespace nGateNames {
/// "Gate Input Channel %02d"
std::string Gate(int channel);
/// "Gate Input Channel %02d - Intermediate"
std::string Intermediate(int channel);
} // namespace nGateNames

/// An input channel's gate (or ducker): threshold, depth, attack, hold, release and enable, kept
/// in non-volatile cells together with the values derived from the times (hold in samples, the
/// attack and release coefficients). Every change is written to the input processor at once.
/// Owned by its cGateDriver; Syscall thread only.
class cGate : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kType = 0,      // UBYTE eGateType
        kThreshold = 1, // UWORD gain code
        kAttack = 2,    // UWORD time code
        kHold = 3,      // UWORD time code
        kDepth = 4,     // UWORD gain code, positive attenuates
        kRelease = 5,   // UWORD time code
        kEnable = 6,    // UBYTE switch
        kNumberOfParameters = 7
    };
    static constexpr UWORD kStartSentinel = 17188;
    static constexpr UWORD kEndSentinel = 16758;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 25;

    /// One type's defaults.
    struct sDefaults
    {
        SWORD mThreshold;
        UWORD mAttack;
        UWORD mHold;
        SWORD mDepth;
        UWORD mRelease;
    };
    static const sDefaults kGateDefaults;
    static const sDefaults kDuckerDefaults;

    /// Takes its cells and writes the block; loads the gate's defaults first when they are not valid.
    cGate(const char* name, cGateDriver* driver, cNonVolatileStorageManager& store);
    ~cGate() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// The gate's (type 0) defaults, written and informed.
    void LoadDefaults() override;
    /// The stored type's defaults (type 0's, reported, for an unknown type), written and informed.
    void LoadDefaultsByCurrentType();
    /// Writes every word from the cells: 21, 14, 16, 19, 20, 18, 17, 15.
    void UpdateGate();
    /// Informs 4096, 4102, 4097, 4100, 4098, 4101, 4099, in that order.
    void InformObjectsOfNewSettings();

    /// The attack or release coefficient of a time code: (1 - e^(-T / t)) x 2^28, truncated, with
    /// T the single-precision sample period; 2^28 for a time of 0.
    static ULONG ConvertTimeToCoeff(UWORD timeCode);
    /// The hold in samples of a time code, truncated.
    static ULONG ConvertHoldTimeToCoeff(UWORD timeCode);

    eGateType GetType() const { return eGateType(mType.Get()); }
    SWORD GetThreshold() const { return mThreshold.Get(); }
    SWORD GetDepth() const { return mDepth.Get(); }
    UWORD GetHold() const { return mHold.Get(); }
    ULONG GetHoldSamples() const { return mHoldSamples.Get(); }
    UWORD GetRelease() const { return mRelease.Get(); }
    ULONG GetReleaseCoefficient() const { return mReleaseCoefficient.Get(); }
    UWORD GetAttack() const { return mAttack.Get(); }
    ULONG GetAttackCoefficient() const { return mAttackCoefficient.Get(); }
    bool GetEnable() const { return mEnable.Get() != 0; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    /// Only the fields that differ are stored, written and informed; the derived values are taken
    /// from the message.
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    void LoadTypeDefaults(const sDefaults& defaults);
    void WriteDepth();

    cGateDriver* mDriver;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<ULONG> mType;
    tNonVolatileCell<SWORD> mThreshold;
    tNonVolatileCell<SWORD> mDepth;
    tNonVolatileCell<UWORD> mHold;
    tNonVolatileCell<ULONG> mHoldSamples;
    tNonVolatileCell<UWORD> mRelease;
    tNonVolatileCell<ULONG> mReleaseCoefficient;
    tNonVolatileCell<UWORD> mAttack;
    tNonVolatileCell<ULONG> mAttackCoefficient;
    tNonVolatileCell<UWORD> mEnable;
};

/// Owns a cGate and writes its words into the channel's 128-word block of the input processor
/// (borrowed; null writes nothing) at base + 14 to 21. Owned by the input channel; Syscall thread
/// only.
class cGateDriver : public tBlockDriver<cGate>
{
public:
    enum : UWORD
    {
        kThresholdWord = 14,
        kHoldWord = 15,
        kHysteresisWord = 16, // the threshold 3 dB lower
        kAttackWord = 17,
        kReleaseWord = 18,
        kDepthWord1 = 19,
        kDepthWord2 = 20,
        kEnableWord = 21
    };
    /// 30.04 dB and 33.04 dB in 1/256 dB.
    static constexpr int kThresholdOffset = 7690;
    static constexpr int kHysteresisOffset = 8458;
    static constexpr ULONG kUnity = 0x10000000;

    /// base: the channel's coefficient block, channel x 128.
    cGateDriver(const char* name, cNonVolatileStorageManager& store, cFPGAAudioProc* processor, UWORD base);

    /// Words 14 and 16.
    void ChangeThreshold(SWORD threshold);
    /// Words 19 and 20 for the type; an unknown type is reported and writes nothing.
    void ChangeDepth(eGateType type, SWORD depth);
    void ChangeHold(ULONG samples);
    void ChangeAttack(ULONG coefficient);
    void ChangeRelease(ULONG coefficient);
    void ChangeEnable(bool enable);

    /// The lookup of threshold - offset. The difference is limited at -32767 (off, word 0)
    /// instead of wrapping to a loud threshold that would keep an enabled gate shut.
    static ULONG ThresholdWord(SWORD threshold, int offset);

    cGate* GetGate() const { return GetBlock(); }
    UWORD GetBase() const { return mBase; }

private:
    void Write(UWORD word, ULONG value);

    cFPGAAudioProc* mProcessor;
    UWORD mBase;
};

/// The gate's intermediate: copies of the seven parameters as received (all 0 at first), linked
/// both ways with the gate (sync) and one way, without sync, to a stereo partner's gate. Owned by
/// the object factory; Syscall thread only.
class cGateIntermediate : public cBlockIntermediate
{
public:
    /// src2 null or empty for a mono channel.
    cGateIntermediate(const char* name, const char* src, const char* src2);

    /// Queues the links (or, with remove, their removal).
    void CreateAssignments(const char* src, const char* src2, bool remove = false);
};

/// The gate, its key filter and its key select share one scene safe: sets it on each of them
/// that is given.
void SetGateRecallFilter(bool filtered, cGateDriver* gate, cSideChainPEQDriver* filter, cSideChainSelectDriver* select);
