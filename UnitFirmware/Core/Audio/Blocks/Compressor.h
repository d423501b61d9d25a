#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Blocks/CompressorModels.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQUnit.h"
#include "UnitFirmware/Core/Hardware/CompressorParamAddressList.h"

#include <memory>
#include <string>

class cCompressorDriver;
class cFPGAAudioProc;
class cNonVolatileStorageManager;

/// The names of the compressor objects; numbers as shown to users, from 1.
namespace nCompressorNames {
/// "Compressor Input Channel %02d"
std::string Input(int channel);
/// "Compressor, %s" with the mix channel's name
std::string Mix(const char* mixName);
/// "Compressor Input Channel %02d - Intermediate" (no comma)
std::string InputIntermediate(int channel);
/// "Compressor, Zone Channel %02d - Intermediate"
std::string ZoneIntermediate(int zone);
} // namespace nCompressorNames

/// A channel's compressor: the settings of ten models in non-volatile cells (only manual peak and
/// manual RMS can be selected and reach the DSP; the others are only stored, reported and
/// informed), the wet/dry mix every model shares, and an embedded two-band key filter whose
/// settings are parameters 0x23 to 0x34. Owned by its cCompressorDriver; Syscall thread only.
class cCompressor : private sCompressorLayout, public cProcessingBlock
{
public:
    using sCompressorLayout::kNumberOfParameters;
    static constexpr UWORD kStartSentinel = 9016;
    static constexpr UWORD kEndSentinel = 13446;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 116;
    static constexpr UWORD kStatusSideChainOffset = 54;

    /// One selectable model's defaults.
    struct sDefaults
    {
        SWORD mThreshold;
        UWORD mAttack;
        UWORD mRelease;
        UWORD mRatio;
    };
    static const sDefaults kManualPeakDefaults;
    static const sDefaults kManualRMSDefaults;

    /// The key filter takes its cells first, then the compressor's follow. Wrong sentinels or
    /// reset load the manual RMS defaults; a stored model that cannot be selected loads them too
    /// (the sentinels stay); else every stored setting is written.
    cCompressor(const char* name, cCompressorDriver* driver, cNonVolatileStorageManager& store, bool reset);
    ~cCompressor() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Manual RMS with its defaults (message 12 keeps the model instead).
    void LoadDefaults() override;
    /// The current model's defaults stored, the key filter's defaults, everything written and informed.
    void LoadDefaultsByCurrentType();
    /// Wet and dry words, then for a manual model every other word.
    void UpdateCompressorDriver();
    /// The wet and dry words from enable, parallel, wet and dry gain.
    void SetWetDry();
    /// Informs every parameter, the key filter's settings record last.
    void UpdateFrontEnd();
    /// Informs the key filter's settings record (0x26).
    void InformObjectsOfNewSideChainSettings();
    /// Informs band's record (0x27 + band).
    void SideChainBandFullDataInformObjects(UBYTE band);
    /// The key filter's settings record as message's payload.
    void PackageSideChainSettings(cVNNetMessage& message) const;

    ULONG GetCompressType() const { return mCompressType.Get(); }
    SWORD GetThreshold() const { return mThreshold.Get(); }
    UWORD GetRatio() const { return mRatio.Get(); }
    UWORD GetAttack() const { return mAttack.Get(); }
    UWORD GetRelease() const { return mRelease.Get(); }
    SWORD GetMakeupGain() const { return mMakeupGain.Get(); }
    bool GetKnee() const { return mKnee.Get() != 0; }
    bool GetEnable() const { return mEnable.Get() != 0; }
    SWORD GetWetGain() const { return mWetGain.Get(); }
    SWORD GetDryGain() const { return mDryGain.Get(); }
    bool GetParallel() const { return mParallel.Get() != 0; }
    /// A model setting (0x09 to 0x1F) as it travels (gains as codes).
    UWORD GetModelSetting(UWORD index) const;
    bool IsSideChainOff() const { return mSideChainOff; }
    const cSideChainPEQUnit& GetSideChain() const { return *mSideChain; }
    bool IsKept() const { return mRecord.IsKept(); }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    UWORD ParameterPayloadLength(UWORD index) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    void HandleMessage(cVNNetMessage& message);

    /// A model setting's cell: where it lies, its width and whether it is a gain or a switch.
    struct sModelCell
    {
        UBYTE* mAddress = nullptr;
        UBYTE mWidth = 1;
    };

    bool ModelKeeps(UWORD index, ULONG model) const;
    void StoreDefaults(const sDefaults& defaults);
    void StoreModelSettingDefaults();
    /// Stores a model setting from its wire value; false when it did not change.
    bool SetModelSetting(UWORD index, UWORD wire);
    SWORD ModelSettingRaw(UWORD index) const;
    void SetModelSettingRaw(UWORD index, SWORD raw);
    void SetStatus(const cVNNetMessage& status);
    void ApplySideChainStatus(const cVNNetMessage& status);
    void InformMakeupGainRange();
    void InformRecord(UWORD index, cVNNetMessage& message);
    void SideChainMessage(UWORD index, const cVNNetMessage& message);
    void SetSideChainParametric(const cVNNetMessage& message);
    void SetSideChainBandFullData(UBYTE band, const cVNNetMessage& message);

    // The words of the selected model.
    void SendAllSettingsToDriver();
    void SendThreshold();
    void SendKnee();
    void SendRatio();
    void SendAttack();
    void SendRelease();
    void SendMakeupGain();
    bool ManualModel() const { return GetCompressType() <= COMPRESS_TYPE_MANUAL_RMS; }

    cCompressorDriver* mDriver;
    std::unique_ptr<cSideChainPEQUnit> mSideChain; // made before the record: its cells come first
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UBYTE> mEnable;
    tNonVolatileCell<SWORD> mThreshold;
    tNonVolatileCell<UWORD> mRelease;
    tNonVolatileCell<UWORD> mAttack;
    tNonVolatileCell<UWORD> mRatio;
    tNonVolatileCell<SWORD> mMakeupGain;
    tNonVolatileCell<UBYTE> mKnee;
    tNonVolatileCell<ULONG> mCompressType;
    tNonVolatileCell<SWORD> mWetGain;
    tNonVolatileCell<SWORD> mDryGain;
    tNonVolatileCell<UBYTE> mParallel;
    sModelCell mModelCells[kNumberOfModelSettings];
    /// Set only while the model is 8; the key-filter handlers then do nothing.
    bool mSideChainOff = false;
};

/// Owns a cCompressor and writes its words to the processor that runs the channel (borrowed; null
/// writes nothing) at the addresses of the processor's list (copied when built, so a list made for
/// the call may go); also the key filter's driver, five words per band at the key-filter base.
/// Owned by the input or mix channel; Syscall thread only.
class cCompressorDriver : public tBlockDriver<cCompressor>, public cSideChainDriverInterface
{
public:
    static constexpr double TEN_dB_STEP_IN_FS = nCompressorWords::kTenDbStepInFs;
    using tAddress = UWORD sCompressorParamAddressList::*;

    /// addresses null writes nothing; sideChainBase: the first key-filter word; channel is kept
    /// for the owner only.
    cCompressorDriver(const char* name, cNonVolatileStorageManager& store, cFPGAAudioProc* processor,
                      const sCompressorParamAddressList* addresses, UWORD sideChainBase, UWORD channel, bool reset);

    /// Five words at the key-filter base + 5 x band, b2 first and marked, then b1, b0, -a2, -a1.
    void UpdateCoefficients(UBYTE band, ULONG c0, ULONG c1, ULONG c2, ULONG c3, ULONG c4) override;

    /// One word, low four bits cleared.
    void Write(tAddress entry, ULONG value);

    void ChangeHold(ULONG value);
    void ChangePKHoldDecay(ULONG value);
    void ChangeRMSPk(ULONG detector1, ULONG detector2);
    void ChangeThreshold(SWORD threshold);
    /// Knee 3, knee 1, knee 2.
    void ChangeKnee(bool soft);
    /// x is 1/ratio - 1.
    void ChangeRatioAndGRLimit(double x, ULONG limit);
    void ChangeExponentialAttack(double seconds, double scale);
    void UseExponentialRelease(double seconds, double scale);
    void UseLinearRelease(double seconds);
    void SetReleaseCoeffs(ULONG linear, ULONG exponential);
    void ChangeMakeupGain(SWORD gain);
    void ChangeInGain(SWORD gain);
    /// Wet first, then dry.
    void ChangeWetDry(SWORD wet, SWORD dry);

    cCompressor* GetCompressor() const { return GetBlock(); }
    UWORD GetSideChainBase() const { return mSideChainBase; }
    UWORD GetChannel() const { return mChannel; }

private:
    cFPGAAudioProc* mProcessor;
    UWORD mSideChainBase;
    sCompressorParamAddressList mAddresses;
    bool mHasAddresses;
    UWORD mChannel;
};
