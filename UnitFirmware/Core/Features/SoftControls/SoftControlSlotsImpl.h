/*
 * Keeps a fixed number of slots, each with a press, a release and an LED setting, and turns those
 * settings into live soft switches and LEDs. A new setting arrives alone or in a status block, and
 * both ways end in NewSetting, which updates memory, then the storage cell, then the control.
 * LoadFromNonVolatileStorage must run before anything is stored, because it sets the cell pointers
 * that Store writes through. It fills the settings only; the controls appear when
 * CreateSoftSwitches and CreateSoftLEDs, or NewMixerConfiguration, run.
 */
#pragma once

// The member definitions of tSoftControlSlots, for the files that instantiate it over a base.

#include "UnitFirmware/Core/Features/SoftControls/SoftControlSlots.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlStatus.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstring>

template <class tBase>
tSoftControlSlots<tBase>::~tSoftControlSlots()
{
    // Runs while the slots and their controls still exist; the members are destroyed only after
    // this body.
    this->Unregister();
}

template <class tBase>
bool tSoftControlSlots<tBase>::SixtyFourInputs() const
{
    return mConfiguration.GetNumberOfInputs() == 64;
}

// LEDs are held apart in mLEDs, so asking for one here gives null, as does a slot whose switch has
// not been built.
template <class tBase>
cSoftSwitchControl* tSoftControlSlots<tBase>::GetSwitch(eKind kind, int slot) const
{
    return kind == LED ? nullptr : mSwitches[kind][size_t(slot)].get();
}

// Returns true only when stored settings were taken over. On false the settings in memory are
// untouched and every cell is still writable, in storage or in the fallback buffer, so
// StoreAllAndSeal can write the current settings out.
template <class tBase>
bool tSoftControlSlots<tBase>::LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage, UWORD startSentinel,
                                                          UWORD endSentinel)
{
    const auto cellSize = static_cast<unsigned long>(mSlots * cSoftControlSetting::kImageSize);
    mStartSentinelValue = startSentinel;
    mEndSentinelValue = endSentinel;
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    bool kept = mStartSentinel != nullptr;
    // One cell per kind, holding all its slots back to back. The loop goes on after a failed
    // allocation; kept remembers the failure and the whole set is then given up together.
    for (UBYTE*& cell : mCells) {
        cell = static_cast<UBYTE*>(storage.AllocateBBSRAM(cellSize));
        kept = kept && cell;
    }
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    kept = kept && mEndSentinel;
    if (!kept) {
        // Not kept across restarts, but never a null cell.
        mStartSentinel = mEndSentinel = nullptr;
        // The cells point into this buffer, so it must not be resized afterwards. Kind k starts at
        // k * cellSize.
        mFallbackCells.assign(size_t(NUMBER_OF_KINDS) * cellSize, 0);
        for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
            mCells[kind] = mFallbackCells.data() + size_t(kind) * cellSize;
        return false;
    }
    if (!storage.AreSentinelsCorrect(mStartSentinel, startSentinel, mEndSentinel, endSentinel, this->NameText()))
        return false;
    for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
        for (int slot = 0; slot < mSlots; ++slot) {
            // Declared inside the loop so that each image unpacks into a fresh setting and nothing
            // carries over from the slot before.
            cSoftControlSetting setting;
            // An image that does not unpack loads as no function (reported by the reader).
            setting.FromImage(mCells[kind] + slot * cSoftControlSetting::kImageSize, SixtyFourInputs());
            Setting(eKind(kind), slot) = cUnitSoftControlSetting(setting);
        }
    return true;
}

// Writes every cell before the sentinels, so storage that was not valid before is not marked valid
// while cells are still missing. With the fallback cells both sentinel pointers are null and only
// the buffer is written.
template <class tBase>
void tSoftControlSlots<tBase>::StoreAllAndSeal()
{
    for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
        for (int slot = 0; slot < mSlots; ++slot)
            Store(eKind(kind), slot);
    if (mStartSentinel && mEndSentinel) {
        std::memcpy(mStartSentinel, &mStartSentinelValue, sizeof(UWORD));
        std::memcpy(mEndSentinel, &mEndSentinelValue, sizeof(UWORD));
    }
}

// Writes one image at its slot's offset: slot 2 starts 2 * kImageSize bytes into the kind's cell.
// The sentinels are left alone, so a single change relies on the block having been sealed already.
template <class tBase>
void tSoftControlSlots<tBase>::Store(eKind kind, int slot)
{
    GetSetting(kind, slot).ToImage(mCells[kind] + slot * cSoftControlSetting::kImageSize);
}

template <class tBase>
void tSoftControlSlots<tBase>::BuildSwitch(eKind kind, int slot, const char* name)
{
    BuildSwitch(kind, slot, name, nullptr, nullptr, 255);
}

// Builds the switch from the setting held now, so the setting must be in place first. The kind
// must be PRESS or RELEASE; PRESS makes a control that acts on the pressed state.
template <class tBase>
void tSoftControlSlots<tBase>::BuildSwitch(eKind kind, int slot, const char* name,
                                           cFrontPanelSoftControlMaker* frontPanel,
                                           cMainframeSceneHeaderGetter* sceneHeaders, UBYTE frontPanelPage)
{
    auto& control = mSwitches[kind][size_t(slot)];
    // Destroys the old control, and so unregisters it, before its successor is created. Assignment
    // alone would have both alive at once, possibly under the same name.
    control.reset();
    control =
        GetSetting(kind, slot)
            .CreateSoftControl(name, kind == PRESS, nullptr, mConfiguration, frontPanel, sceneHeaders, frontPanelPage);
}

// Takes ownership of a control made by the caller; null empties the slot. For LED nothing is kept
// and the control passed in is destroyed on return.
template <class tBase>
void tSoftControlSlots<tBase>::SetSwitch(eKind kind, int slot, std::unique_ptr<cSoftSwitchControl> control)
{
    if (kind == LED)
        return;
    auto& held = mSwitches[kind][size_t(slot)];
    held.reset();
    held = std::move(control);
}

// Passes this object's own name as the LED object, so the LED's colour comes back as a message to
// stateParameter of this object.
template <class tBase>
void tSoftControlSlots<tBase>::BuildLED(int slot, const char* name, const char* pagingSwitch, UWORD stateParameter)
{
    auto& led = mLEDs[size_t(slot)];
    led.reset();
    const cUnitSoftControlSetting& setting = GetSetting(LED, slot);
    // A layer LED reads its layer from its LED object's 4102, which here is a setting: it would
    // light from that setting's bytes. These owners have no layers, so it shows nothing.
    if (setting.mFunction == cSoftControlSetting::LAYER_CHANGE) {
        led = std::make_unique<cUnusedSoftLED>(name, this->mName, stateParameter);
        return;
    }
    led = setting.CreateSoftLED(name, pagingSwitch, this->mName, stateParameter, mConfiguration);
}

template <class tBase>
void tSoftControlSlots<tBase>::CreateSoftSwitches()
{
    for (int slot = 0; slot < mSlots; ++slot) {
        Build(PRESS, slot);
        Build(RELEASE, slot);
    }
}

template <class tBase>
void tSoftControlSlots<tBase>::CreateSoftLEDs()
{
    for (int slot = 0; slot < mSlots; ++slot)
        Build(LED, slot);
}

// Controls are given mConfiguration when they are built, so a change of configuration means
// building them all again. The settings themselves stay as they are.
template <class tBase>
void tSoftControlSlots<tBase>::NewMixerConfiguration()
{
    CreateSoftSwitches();
    CreateSoftLEDs();
}

// Store and Build both read the setting back from memory, so the assignment comes first. An equal
// setting returns early and leaves the running control undisturbed. Subscribers are not told here;
// that is left to the caller.
template <class tBase>
void tSoftControlSlots<tBase>::NewSetting(eKind kind, UBYTE slot, const cUnitSoftControlSetting& setting)
{
    if (slot >= mSlots || setting == GetSetting(kind, slot))
        return;
    Setting(kind, slot) = setting;
    Store(kind, slot);
    Build(kind, slot);
}

// Tells both the press and the release control of every change; each compares the state with its
// own acting state. Empty slots are skipped.
template <class tBase>
void tSoftControlSlots<tBase>::SwitchStateChanged(int slot, bool state)
{
    for (auto& switches : mSwitches)
        if (switches[size_t(slot)])
            switches[size_t(slot)]->SwitchStateChanged(state);
}

// The setting parameters are one run, kind by kind. With, say, mFirstSetting 4200 and 10 slots,
// method 4213 is index 13, which is kind 1 (13 / 10), slot 3 (13 % 10).
template <class tBase>
bool tSoftControlSlots<tBase>::IsSettingMethod(UWORD method) const
{
    return method >= mFirstSetting && method < mFirstSetting + NUMBER_OF_KINDS * mSlots;
}

template <class tBase>
void tSoftControlSlots<tBase>::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); return;
    case M_ALL_GET_CURRENT_STORE:
        WriteStatus(this->mReplyMessage);
        this->AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(this->mReplyMessage);
        return;
    default: break;
    }
    if (IsSettingMethod(method)) {
        // A single setting starts at byte 0, without the version byte that leads a status block.
        cSoftControlSetting read;
        int position = 0;
        if (!read.FromMessage(message, position, SixtyFourInputs())) {
            // Outside input: a record the reader refuses is neither kept nor passed on.
            DEBUG_ERR_TRACE("%s parameter %d: setting refused", mWhat, method);
            return;
        }
        const int index = method - mFirstSetting;
        NewSetting(eKind(index / mSlots), UBYTE(index % mSlots), cUnitSoftControlSetting(read));
        // The message is passed on as received, even if NewSetting found the value unchanged.
        this->InformOtherObjects(message);
        return;
    }
    tBase::EntrypointMessage(message);
}

// Both WriteStatus and SetStatus walk this order, so changing it changes the layout of the block
// and blocks saved earlier would load into the wrong slots.
template <class tBase>
std::vector<size_t> tSoftControlSlots<tBase>::StatusOrder() const
{
    // Press 1, release 1, press 2, release 2, ..., then every LED.
    std::vector<size_t> order;
    for (int slot = 0; slot < mSlots; ++slot) {
        order.push_back(Index(PRESS, slot));
        order.push_back(Index(RELEASE, slot));
    }
    for (int slot = 0; slot < mSlots; ++slot)
        order.push_back(Index(LED, slot));
    return order;
}

template <class tBase>
void tSoftControlSlots<tBase>::WriteStatus(cVNNetMessage& status) const
{
    // Pointers into mSettings, used before this method returns, so no setting is copied.
    std::vector<const cUnitSoftControlSetting*> settings;
    for (size_t index : StatusOrder())
        settings.push_back(&mSettings[index]);
    nSoftControlStatus::Write(status, kStatusVersion, settings);
}

// Reads the whole block before applying any of it, so a refused block changes nothing. With
// applyAll false, slots that are safed keep their settings.
template <class tBase>
void tSoftControlSlots<tBase>::SetStatus(const cVNNetMessage& message, bool applyAll)
{
    const std::vector<size_t> order = StatusOrder();
    std::vector<int> numbers;
    // Slot numbers counted from 1, for the error trace: with 8 slots, index 11 is reported as 11 %
    // 8 + 1 = 4.
    for (size_t index : order)
        numbers.push_back(int(index) % mSlots + 1);
    std::vector<cUnitSoftControlSetting> read;
    if (!nSoftControlStatus::Read(message, kStatusVersion, SixtyFourInputs(), mWhat, mEach, numbers, read))
        return;
    for (size_t i = 0; i < read.size(); ++i) {
        const eKind kind = eKind(int(order[i]) / mSlots);
        const int slot = int(order[i]) % mSlots;
        if (!applyAll && IsSafed(kind, slot))
            continue;
        if (read[i] == GetSetting(kind, slot))
            continue;
        // NewSetting must come first, because SendSetting sends what GetSetting then returns. Only
        // settings that really changed are announced.
        NewSetting(kind, UBYTE(slot), read[i]);
        SendSetting(kind, slot, 0xFFFF, 0xFFFF, Method(kind, slot));
    }
}

template <class tBase>
void tSoftControlSlots<tBase>::SendSetting(eKind kind, int slot, UWORD connectionId, UWORD handle, UWORD method)
{
    nSoftControlStatus::Send(*this, GetSetting(kind, slot), mOutgoingMessage, this->mReplyMessage, connectionId, handle,
                             method);
}

// sourceMethod picks the setting, while destinationMethod is the parameter under which the
// subscriber wants to receive it.
template <class tBase>
void tSoftControlSlots<tBase>::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                               UWORD sourceMethod)
{
    if (IsSettingMethod(sourceMethod)) {
        const int index = sourceMethod - mFirstSetting;
        SendSetting(eKind(index / mSlots), index % mSlots, connectionId, handle, destinationMethod);
        return;
    }
    tBase::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
