#pragma once

#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <memory>
#include <utility>
#include <vector>

class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cSoftLEDControl;
class cSoftSwitchControl;

/// A unit object owning a fixed number of soft-control slots, each a press and a release switch
/// setting and an LED setting, with the controls built from them. The settings are kept in
/// battery-backed cells between two sentinels, set one at a time through consecutive parameters
/// (press of every slot, then release, then LED, from `firstSetting`) and all at once through the
/// status block (press and release of each slot in turn, then every LED). The owners differ in
/// what drives a slot's switches, how the controls are named and which safe flag guards a slot.
/// Written once over its net-object base: a plain `cNetObject` (`cSoftControlSlots`) or the
/// remote-controller link of a GPIO remote. Syscall thread only.
template <class tBase>
class tSoftControlSlots : public tBase
{
public:
    /// How many slots, their first setting parameter, and the names used in reports: `what`
    /// names the owner ("GPIO"), `each` one of its settings ("a setting of line").
    struct sLayout
    {
        int mSlots;
        UWORD mFirstSetting;
        const char* mWhat;
        const char* mEach;
    };
    static constexpr UBYTE kStatusVersion = 1;
    enum eKind
    {
        PRESS,
        RELEASE,
        LED,
        NUMBER_OF_KINDS
    };

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void CreateSoftSwitches();
    void CreateSoftLEDs();
    void NewMixerConfiguration();
    /// Stores a setting that differs from the slot's setting of that kind and rebuilds its control.
    virtual void NewSetting(eKind kind, UBYTE slot, const cUnitSoftControlSetting& setting);

    int NumberOfSlots() const { return mSlots; }
    const cUnitSoftControlSetting& GetSetting(eKind kind, int slot) const { return mSettings[Index(kind, slot)]; }
    cSoftSwitchControl* GetSwitch(eKind kind, int slot) const;
    cSoftLEDControl* GetLED(int slot) const { return mLEDs[size_t(slot)].get(); }
    void WriteStatus(cVNNetMessage& status) const;

protected:
    /// The base is made from baseArguments.
    template <class... tBaseArguments>
    tSoftControlSlots(const sLayout& layout, const cMixerConfigurationBase& configuration,
                      tBaseArguments&&... baseArguments);
    ~tSoftControlSlots() override;

    /// Takes the cells in their stored order (the stored format) and reads the settings; answers
    /// false when the storage holds none (fresh, damaged or unavailable), and the owner then sets
    /// its defaults and calls `StoreAllAndSeal`. Without storage the cells live in memory only.
    bool LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage, UWORD startSentinel, UWORD endSentinel);
    void StoreAllAndSeal();
    cUnitSoftControlSetting& Setting(eKind kind, int slot) { return mSettings[Index(kind, slot)]; }

    /// Builds the control of one setting; the owner names it and chooses its targets.
    virtual void Build(eKind kind, int slot) = 0;
    /// Whether a set-if-not-safed status leaves this setting alone.
    virtual bool IsSafed(eKind kind, int slot) const = 0;

    /// A slot's switch state: presses or releases both its switches.
    void SwitchStateChanged(int slot, bool state);
    /// Builds a switch with no layer target (these owners have no layers, so a Layer Change
    /// setting gives no switch).
    void BuildSwitch(eKind kind, int slot, const char* name);
    /// The same for an owner with a screen: the front panel's controls draw on it.
    void BuildSwitch(eKind kind, int slot, const char* name, cFrontPanelSoftControlMaker* frontPanel,
                     cMainframeSceneHeaderGetter* sceneHeaders, UBYTE frontPanelPage);
    /// Puts a switch the owner made itself in a slot (the front panel's own kinds of a function).
    void SetSwitch(eKind kind, int slot, std::unique_ptr<cSoftSwitchControl> control);
    /// Builds an LED; a Layer Change LED shows nothing, for want of layers.
    void BuildLED(int slot, const char* name, const char* pagingSwitch, UWORD stateParameter);
    bool SixtyFourInputs() const;

    const cMixerConfigurationBase& mConfiguration;

private:
    size_t Index(eKind kind, int slot) const { return size_t(kind * mSlots + slot); }
    UWORD Method(eKind kind, int slot) const { return UWORD(mFirstSetting + kind * mSlots + slot); }
    bool IsSettingMethod(UWORD method) const;
    void Store(eKind kind, int slot);
    void SetStatus(const cVNNetMessage& message, bool applyAll);
    void SendSetting(eKind kind, int slot, UWORD connectionId, UWORD handle, UWORD method);
    std::vector<size_t> StatusOrder() const;

    const int mSlots;
    const UWORD mFirstSetting;
    const char* const mWhat;
    const char* const mEach;
    UWORD* mStartSentinel = nullptr;
    UWORD* mEndSentinel = nullptr;
    UWORD mStartSentinelValue = 0;
    UWORD mEndSentinelValue = 0;
    UBYTE* mCells[NUMBER_OF_KINDS] = {};
    std::vector<UBYTE> mFallbackCells;
    std::vector<cUnitSoftControlSetting> mSettings;
    // The LEDs go after the switches: a Paging LED follows its press switch.
    std::vector<std::unique_ptr<cSoftLEDControl>> mLEDs;
    std::vector<std::unique_ptr<cSoftSwitchControl>> mSwitches[2];
    cVNNetMessage mOutgoingMessage;
};

/// The slots over a plain net object (the unit's GPIO and level-sensing owners).
using cSoftControlSlots = tSoftControlSlots<cNetObject>;
extern template class tSoftControlSlots<cNetObject>;

template <class tBase>
template <class... tBaseArguments>
tSoftControlSlots<tBase>::tSoftControlSlots(const sLayout& layout, const cMixerConfigurationBase& configuration,
                                            tBaseArguments&&... baseArguments)
    : tBase(std::forward<tBaseArguments>(baseArguments)...)
    , mConfiguration(configuration)
    , mSlots(layout.mSlots)
    , mFirstSetting(layout.mFirstSetting)
    , mWhat(layout.mWhat)
    , mEach(layout.mEach)
    , mSettings(static_cast<std::size_t>(NUMBER_OF_KINDS * layout.mSlots))
    , mLEDs(static_cast<std::size_t>(layout.mSlots))
{
    for (auto& switches : mSwitches)
        switches.resize(static_cast<std::size_t>(layout.mSlots));
}
