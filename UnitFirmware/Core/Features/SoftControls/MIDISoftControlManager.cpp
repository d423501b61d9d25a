/*
 * Keeps twenty soft-control settings in step in three places: memory, battery-backed storage and
 * the switches built from them. Settings load before any switch is built. Later changes, from a
 * single parameter or a whole status block, go through NewSoftSwitchPressSetting, which updates
 * memory, then storage, then the switch. A received MIDI number works the matching switch as a
 * complete press and release.
 */
#include "UnitFirmware/Core/Features/SoftControls/MIDISoftControlManager.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlStatus.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstdio>
#include <cstring>

namespace {

void StoreMIDISoftControlSentinel(UWORD* cell, UWORD value)
{
    // Copying bytes puts no alignment demand on the cell address.
    std::memcpy(cell, &value, sizeof value);
}

} // namespace

cMIDISoftControlManager::cMIDISoftControlManager(const char* name, cNonVolatileStorageManager& storage,
                                                 const cMixerConfigurationBase& configuration)
    : cNetObject(name, kNumberOfSoftControls, false, false)
    , mConfiguration(configuration)
{
    LoadFromNonVolatileStorage(storage);
    CreateSoftSwitches();
}

cMIDISoftControlManager::~cMIDISoftControlManager()
{
    Unregister();
    // Resetting the switches here destroys them while the manager's other members still exist;
    // member destruction would remove mOutgoingMessage first.
    for (std::unique_ptr<cSoftSwitchControl>& control : mSwitches)
        control.reset();
}

bool cMIDISoftControlManager::SixtyFourInputs() const
{
    return mConfiguration.GetNumberOfInputs() == 64;
}

void cMIDISoftControlManager::LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage)
{
    // The order and sizes of the cells are the stored format.
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mCell = static_cast<UBYTE*>(storage.AllocateBBSRAM(kCellSize));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // All three allocations must succeed. If one fails, the whole image moves to ordinary memory,
    // and the test below skips the sentinel check, whose pointers may be null.
    const bool kept = mStartSentinel && mCell && mEndSentinel;
    if (!kept) {
        // Not kept across restarts, but never a null cell.
        mFallbackCell.assign(kCellSize, 0);
        mCell = mFallbackCell.data();
    }
    if (!kept || !storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, NameText())) {
        for (int n = 0; n < kNumberOfSoftControls; ++n) {
            mSettings[size_t(n)] = cUnitSoftControlSetting();
            StoreSetting(n);
        }
        if (kept) {
            // The sentinels are written after all the settings, so a first store that is cut short
            // does not leave a sealed, half-written image.
            StoreMIDISoftControlSentinel(mStartSentinel, kStartSentinel);
            StoreMIDISoftControlSentinel(mEndSentinel, kEndSentinel);
        }
        return;
    }
    for (int n = 0; n < kNumberOfSoftControls; ++n) {
        cSoftControlSetting setting;
        // An image that does not unpack loads as no function (reported by the reader).
        setting.FromImage(mCell + n * cSoftControlSetting::kImageSize, SixtyFourInputs());
        mSettings[size_t(n)] = cUnitSoftControlSetting(setting);
    }
}

void cMIDISoftControlManager::StoreSetting(int number)
{
    // Setting n has a fixed place, n image sizes into the cell. Storing one leaves its neighbours
    // and the sentinels untouched.
    mSettings[size_t(number)].ToImage(mCell + number * cSoftControlSetting::kImageSize);
}

void cMIDISoftControlManager::CreateSoftSwitch(int number)
{
    const cUnitSoftControlSetting& setting = mSettings[size_t(number)];
    char name[64];
    // The function number is part of the name, so a slot's switch is renamed when its function
    // changes. Index 0 with function 7 becomes "MIDI Soft Control 01 - Type = 07".
    std::snprintf(name, sizeof name, kSwitchNameFormat, number + 1, int(setting.mFunction));
    // No layer target: this manager has no layers, so a Layer Change setting gives no switch.
    mSwitches[size_t(number)] = setting.CreateSoftControl(name, true, nullptr, mConfiguration, nullptr, nullptr, 255);
}

void cMIDISoftControlManager::CreateSoftSwitches()
{
    for (int n = 0; n < kNumberOfSoftControls; ++n) {
        // The old switch must go first. Assigning the new one directly would construct it while
        // the old one still existed, possibly under the same name.
        mSwitches[size_t(n)].reset();
        CreateSoftSwitch(n);
    }
}

void cMIDISoftControlManager::MIDISoftControlRxed(UBYTE number)
{
    if (number >= kNumberOfSoftControls || !mSwitches[number])
        return;
    // A momentary key: a press alone would leave a level key ramping and a playback key deaf.
    mSwitches[number]->SwitchStateChanged(true);
    // The slot is looked up again after the press, so a switch removed during that call is not
    // used.
    if (mSwitches[number])
        mSwitches[number]->SwitchStateChanged(false);
}

void cMIDISoftControlManager::NewSoftSwitchPressSetting(UBYTE number, const cUnitSoftControlSetting& setting)
{
    // An unchanged setting returns early, which leaves the running switch and its state, such as a
    // latched page, alone.
    if (number >= kNumberOfSoftControls || setting == mSettings[number])
        return;
    // CreateSoftSwitch takes its setting from mSettings, so this assignment has to come before the
    // rebuild.
    mSettings[number] = setting;
    StoreSetting(number);
    mSwitches[number].reset();
    CreateSoftSwitch(number);
}

void cMIDISoftControlManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    // This manager holds no safe flags, so both set methods take the same path.
    case M_ALL_SET_CURRENT_STORE:
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    default: break;
    }
    if (method >= kFirstSetting && method < kFirstSetting + kNumberOfSoftControls) {
        cSoftControlSetting read;
        int position = 0;
        if (!read.FromMessage(message, position, SixtyFourInputs())) {
            // Outside input: a record the reader refuses is neither kept nor passed on.
            DEBUG_ERR_TRACE("MIDI soft control %d: setting refused", method - kFirstSetting + 1);
            return;
        }
        // Method 4099 addresses index 3. The message is passed on even when the setting equals the
        // stored one and nothing is rebuilt.
        NewSoftSwitchPressSetting(UBYTE(method - kFirstSetting), cUnitSoftControlSetting(read));
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cMIDISoftControlManager::WriteStatus(cVNNetMessage& status) const
{
    // The list holds pointers into mSettings, in index order, and lives only for this call.
    std::vector<const cUnitSoftControlSetting*> order;
    for (const cUnitSoftControlSetting& setting : mSettings)
        order.push_back(&setting);
    nSoftControlStatus::Write(status, kStatusVersion, order);
}

void cMIDISoftControlManager::GetStatus(const cVNNetMessage& request)
{
    WriteStatus(mReplyMessage);
    AddressReplyTo(request, M_REPLY_OK);
    SyscallSendMessage(mReplyMessage);
}

void cMIDISoftControlManager::SetStatus(const cVNNetMessage& message)
{
    std::vector<int> numbers;
    for (int n = 0; n < kNumberOfSoftControls; ++n)
        numbers.push_back(n + 1);
    std::vector<cUnitSoftControlSetting> read;
    // The whole block is read into a separate list before anything is applied, so a refused block
    // changes no setting.
    if (!nSoftControlStatus::Read(message, kStatusVersion, SixtyFourInputs(), "MIDI soft control", "setting", numbers,
                                  read))
        return;
    for (int n = 0; n < kNumberOfSoftControls; ++n) {
        // Only settings that differ are rebuilt and sent out: if index 5 alone changed, parameter
        // 4101 is the only one sent.
        if (read[size_t(n)] == mSettings[size_t(n)])
            continue;
        NewSoftSwitchPressSetting(UBYTE(n), read[size_t(n)]);
        SendSetting(n, 0xFFFF, 0xFFFF, UWORD(kFirstSetting + n));
    }
}

void cMIDISoftControlManager::SendSetting(int number, UWORD connectionId, UWORD handle, UWORD method)
{
    // Serves two callers: SetStatus passes 0xFFFF as both connection and handle for a changed
    // setting, while UpdateNewObject passes the new subscriber's own.
    nSoftControlStatus::Send(*this, mSettings[size_t(number)], mOutgoingMessage, mReplyMessage, connectionId, handle,
                             method);
}

void cMIDISoftControlManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                              UWORD sourceMethod)
{
    if (sourceMethod >= kFirstSetting && sourceMethod < kFirstSetting + kNumberOfSoftControls) {
        SendSetting(sourceMethod - kFirstSetting, connectionId, handle, destinationMethod);
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
