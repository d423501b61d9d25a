#pragma once

#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <array>
#include <memory>
#include <vector>

class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cSoftSwitchControl;

/// "MIDI Soft Control Manager": the unit's 20 MIDI soft controls. Keeps their settings in
/// battery-backed storage, builds a soft switch from each and presses (then releases) it when the
/// MIDI exclusive command 7 names it; exchanges the settings through parameters 4096 + n and its
/// status block. Made by the audio core before the "MIDI Manager"; Syscall thread only.
class cMIDISoftControlManager : public cNetObject
{
public:
    static constexpr const char* kName = "MIDI Soft Control Manager";
    static constexpr const char* kSwitchNameFormat = "MIDI Soft Control %02d - Type = %02d";
    static constexpr int kNumberOfSoftControls = 20;
    static constexpr UWORD kFirstSetting = 4096;
    static constexpr UWORD kStartSentinel = 5034;
    static constexpr UWORD kEndSentinel = 5195;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr int kCellSize = kNumberOfSoftControls * cSoftControlSetting::kImageSize;

    cMIDISoftControlManager(const char* name, cNonVolatileStorageManager& storage,
                            const cMixerConfigurationBase& configuration);
    ~cMIDISoftControlManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// A MIDI soft control fired: a press and then a release of its switch (a momentary key);
    /// numbers above 19 and slots without a switch do nothing.
    void MIDISoftControlRxed(UBYTE number);
    /// Stores a setting that differs from slot n's and rebuilds that switch.
    void NewSoftSwitchPressSetting(UBYTE number, const cUnitSoftControlSetting& setting);
    /// Deletes every switch and builds it again from its stored setting.
    void CreateSoftSwitches();
    void NewMixerConfiguration() { CreateSoftSwitches(); }

    const cUnitSoftControlSetting& GetSetting(int number) const { return mSettings[size_t(number)]; }
    cSoftSwitchControl* GetSoftSwitch(int number) const { return mSwitches[size_t(number)].get(); }
    /// The status block: version, then the 20 packed settings.
    void WriteStatus(cVNNetMessage& status) const;

private:
    void LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage);
    void CreateSoftSwitch(int number);
    void StoreSetting(int number);
    bool SixtyFourInputs() const;
    void GetStatus(const cVNNetMessage& request);
    void SetStatus(const cVNNetMessage& message);
    void SendSetting(int number, UWORD connectionId, UWORD handle, UWORD method);

    const cMixerConfigurationBase& mConfiguration;
    UWORD* mStartSentinel = nullptr;
    UWORD* mEndSentinel = nullptr;
    UBYTE* mCell = nullptr;
    std::vector<UBYTE> mFallbackCell;
    std::array<cUnitSoftControlSetting, kNumberOfSoftControls> mSettings;
    std::array<std::unique_ptr<cSoftSwitchControl>, kNumberOfSoftControls> mSwitches;
    cVNNetMessage mOutgoingMessage;
};
