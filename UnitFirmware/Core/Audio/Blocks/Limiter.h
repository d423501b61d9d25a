#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Blocks/BlockIntermediate.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

#include <string>

class cFPGAAudioProc;
class cLimiterDriver;
class cNonVolatileStorageManager;

/// The names of the limiter objects; numbers as shown to users, from 1.
namespace nLimiterNames {
/// "Limiter, %s" with the mix channel's name
std::string Limiter(const char* mixName);
/// "Limiter, ZoneChannel %02d - Intermediate" (no blank inside "ZoneChannel")
std::string ZoneIntermediate(int zone);
/// "Limiter, XOver %02d Way %02d - Intermediate"
std::string XOverIntermediate(int zone, int way);
} // namespace nLimiterNames

/// A mix channel's peak limiter: threshold, attack, release and bypass, kept in non-volatile
/// cells. Every accepted change is written to the mix processor at once (no tick). Owned by its
/// cLimiterDriver; Syscall thread only.
class cLimiter : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kThreshold = 0, // UWORD gain code, kept as SWORD in 1/256 dB
        kAttack = 1,    // UWORD time code
        kRelease = 2,   // UWORD time code
        kBypass = 3,    // Boolean
        kNumberOfParameters = 4
    };
    static constexpr UWORD kStartSentinel = 43852;
    static constexpr UWORD kEndSentinel = 5695;
    static constexpr SWORD kDefaultThreshold = 0;
    static constexpr UWORD kDefaultAttack = 9545;   // 0.03999 ms
    static constexpr UWORD kDefaultRelease = 27996; // 49.99 ms
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 8;

    /// Takes its cells and writes all four words; loads and informs the defaults first when the
    /// cells are not valid or reset is set.
    cLimiter(const char* name, cLimiterDriver* driver, cNonVolatileStorageManager& store, bool reset);
    ~cLimiter() override;

    /// The defaults stored, written and informed.
    void LoadDefaults() override;
    /// Writes all four words from the stored settings.
    void UpdateLimiter();
    /// Informs threshold, attack, release and bypass, in that order.
    void InformObjectsOfNewSettings();

    SWORD GetThreshold() const { return mThreshold.Get(); }
    UWORD GetAttack() const { return mAttack.Get(); }
    UWORD GetRelease() const { return mRelease.Get(); }
    bool GetBypass() const { return mBypass.Get() != 0; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    /// Only the fields that differ are stored, written and informed.
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    void StoreDefaults();

    cLimiterDriver* mDriver;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<SWORD> mThreshold;
    tNonVolatileCell<UWORD> mAttack;
    tNonVolatileCell<UWORD> mRelease;
    tNonVolatileCell<UBYTE> mBypass;
};

/// Owns a cLimiter and writes its four words to the mix processor (borrowed) at the mix
/// channel's addresses. Owned by the mix channel; Syscall thread only.
class cLimiterDriver : public tBlockDriver<cLimiter>
{
public:
    /// 7690 is 30.04 dB in 1/256 dB: the threshold word is the lookup of threshold - 7690.
    static constexpr int kThresholdOffset = 7690;
    static constexpr ULONG kUnity = 0x10000000;

    cLimiterDriver(const char* name, cNonVolatileStorageManager& store, cFPGAAudioProc* processor,
                   UWORD thresholdAddress, UWORD bypassAddress, UWORD attackAddress, UWORD releaseAddress, bool reset);

    // One word each, written at once; nothing stored or informed.
    void ChangeThreshold(SWORD gain);
    void ChangeAttack(double seconds);
    void ChangeRelease(double seconds);
    void ChangeBypass(bool bypass);

    /// (1 - e^(-T c / t)) x 2^28 with T = 1/96000 s, truncated and limited to 2^28; a time of 0
    /// (or anything not above 0) gives 2^28, an instant response.
    static ULONG ConvertAttackTimeToCoeff(double seconds);
    static ULONG ConvertReleaseTimeToCoeff(double seconds);
    /// The threshold word of gain. The offset difference is limited at -32767 (off) instead of
    /// wrapping to a loud threshold.
    static ULONG ThresholdWord(SWORD gain);

    cLimiter* GetLimiter() const { return GetBlock(); }

private:
    void Write(UWORD address, ULONG word);

    cFPGAAudioProc* mProcessor;
    UWORD mThresholdAddress;
    UWORD mBypassAddress;
    UWORD mAttackAddress;
    UWORD mReleaseAddress;
};

/// The limiter's intermediate: copies of threshold (0x8000, 0 dB), attack (9545), release
/// (27996) and bypass (false). Owned by the object factory.
class cLimiterIntermediate : public cBlockIntermediate
{
public:
    cLimiterIntermediate(const char* name, const char* src, const char* src2);
};
