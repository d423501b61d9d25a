#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Blocks/BlockIntermediate.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "UnitFirmware/Core/Audio/Blocks/TickApply.h"

#include <string>

class cDelayDriver;
class cFPGADelayUnitBase;
class cNonVolatileStorageManager;

/// The names of the delay objects; numbers as shown to users, from 1.
namespace nDelayNames {
/// "Delay, Input Channel %02d"
std::string InputDelay(int channel);
/// "Mix Delay, %s" with the mix channel's name
std::string MixDelay(const char* mixName);
/// "Delay, Input Channel %02d - Intermediate"
std::string InputIntermediate(int channel);
/// "Delay, ZoneChannel %02d - Intermediate" (no blank inside "ZoneChannel")
std::string ZoneIntermediate(int zone);
/// "Delay, XOver %02d Way %02d - Intermediate"
std::string XOverIntermediate(int zone, int way);
} // namespace nDelayNames

/// One channel's delay line setting: amount in samples at 96 kHz, bypass, and whether a change
/// waits behind a mute. Changes reach the line on the tick (see cTickApply). Owned by its
/// cDelayDriver; Syscall thread only.
class cDelay : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kAmount = 0,       // UWORD samples, kept
        kBypass = 1,       // Boolean, kept: the line is set to 0 samples
        kMuteOnChange = 2, // Boolean, not kept
        kNumberOfParameters = 3
    };
    static constexpr UWORD kStartSentinel = 42677;
    static constexpr UWORD kEndSentinel = 18087;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 4;
    static constexpr SWORD kMuteLevel = -16384;

    /// Takes its cells; loads and informs the defaults when they are not valid or reset is set.
    cDelay(const char* name, cDelayDriver* driver, cNonVolatileStorageManager& store, bool reset);
    ~cDelay() override;

    void ActionTick() override;
    /// Bypass on, then amount 0, each informed.
    void LoadDefaults() override;

    /// Store and mark for the tick when the value differs; no inform.
    void SetDelay(UWORD amount);
    void SetBypass(bool bypass);
    /// As above, then inform every subscriber of the parameter.
    void SetDelayAndInformOthers(UWORD amount);
    void SetBypassAndInformOthers(bool bypass);

    UWORD GetDelay() const { return mAmount.Get(); }
    bool GetBypass() const { return mBypass.Get() != 0; }
    bool GetMuteOnChange() const { return mMuteOnChange; }
    cTickApply::eState GetApplyState() const { return mApply.GetState(); }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    /// One tick of the write.
    void Step();
    cDelayDriver* mDriver;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UWORD> mAmount;
    tNonVolatileCell<UBYTE> mBypass;
    bool mAmountChanged = true;
    bool mBypassChanged = false;
    bool mMuteOnChange = false;
    cTickApply mApply;
};

/// Owns a cDelay and turns its settings into writes of one delay line. Owned by an input or mix
/// channel; Syscall thread only.
class cDelayDriver : public tBlockDriver<cDelay>
{
public:
    virtual void MuteDelay(SWORD level) = 0;
    virtual void UnMuteDelay() = 0;
    virtual void SetDelay(UWORD amount) = 0;

    cDelay* GetDelay() const { return GetBlock(); }
    UBYTE GetChannel() const { return mChannel; }

protected:
    /// Creates the delay under name.
    cDelayDriver(const char* name, UBYTE channel, cNonVolatileStorageManager& store, bool reset);

    UBYTE mChannel;
};

/// An input channel's delay: line n for input index n. The delay unit is borrowed.
class cInputDelayDriver : public cDelayDriver
{
public:
    cInputDelayDriver(const char* name, cFPGADelayUnitBase* delayUnit, UBYTE input, cNonVolatileStorageManager& store);

    /// The unit has no mute for a delay change: the wait only holds the write back.
    void MuteDelay(SWORD) override { }
    void UnMuteDelay() override { }
    void SetDelay(UWORD amount) override;

private:
    cFPGADelayUnitBase* mDelayUnit;
};

/// A mix channel's delay: line 64 + m for mix index m. Rebuilt with reset set after a mixer
/// configuration change, so it starts from its defaults in the same cells.
class cMixDelayDriver : public cDelayDriver
{
public:
    static constexpr UWORD kFirstMixLine = 64;

    cMixDelayDriver(const char* name, cFPGADelayUnitBase* delayUnit, UBYTE mix, cNonVolatileStorageManager& store,
                    bool reset);

    void MuteDelay(SWORD) override { }
    void UnMuteDelay() override { }
    void SetDelay(UWORD amount) override;

private:
    cFPGADelayUnitBase* mDelayUnit;
};

/// The delay's intermediate: copies of the amount (initially 0) and the bypass (initially
/// false); the mute-on-change flag is not linked. Owned by the object factory.
class cDelayIntermediate : public cBlockIntermediate
{
public:
    cDelayIntermediate(const char* name, const char* src, const char* src2);
};
