/*
 * Ties input lines to configurable soft switches and output lines to configurable soft LEDs. An
 * input message reaches the press and the release switch of its line; an LED is built to report to
 * this object's output method, and links queued once at construction carry that on to the output
 * object. The settings are the shared state: they are read from battery-backed cells at start, and
 * a changed setting is written back before its control is rebuilt from it. Changes come singly or
 * as a whole status, and both ways end in NewSetting. Switches must exist before LEDs, because a
 * paging LED takes its press switch's name.
 */
#include "UnitFirmware/Core/SoftControls/GPIOManager.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/SoftControls/SoftControlStatus.h"
#include "UnitFirmware/Core/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/SoftControls/SoftSwitchControl.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void StoreGPIOSentinel(UWORD* cell, UWORD value)
{
    std::memcpy(cell, &value, sizeof value);
}

// A format without a place for code ignores that argument. A name longer than 79 characters is cut
// to fit the buffer.
std::string GPIOName(const char* format, int number, int code)
{
    char name[80];
    std::snprintf(name, sizeof name, format, number, code);
    return name;
}

} // namespace

// The order matters: the controls are built from the loaded settings, and the LEDs look up the
// press switches.
cGPIOManager::cGPIOManager(const char* name, cNonVolatileStorageManager& storage,
                           const cMixerConfigurationBase& configuration)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mConfiguration(configuration)
{
    // Until SetSceneFilters is called, a store that respects the safes changes nothing.
    mSafes.fill(true);
    LoadFromNonVolatileStorage(storage);
    CreateAssignments();
    CreateSoftSwitches();
    CreateSoftLEDs();
}

cGPIOManager::~cGPIOManager()
{
    // Unregistered first, while the controls that incoming messages are handed to still exist.
    Unregister();
    for (auto& switches : mSwitches)
        for (auto& control : switches)
            control.reset();
    for (auto& led : mLEDs)
        led.reset();
}

bool cGPIOManager::SixtyFourInputs() const
{
    return mConfiguration.GetNumberOfInputs() == 64;
}

// Null for LED, which has no row in mSwitches, and for a line whose setting gave no switch. The
// line is not range-checked here.
cSoftSwitchControl* cGPIOManager::GetSwitch(eKind kind, int line) const
{
    return kind == LED ? nullptr : mSwitches[kind][size_t(line)].get();
}

void cGPIOManager::LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage)
{
    // The order and sizes of the cells are the stored format.
    constexpr int kCellSize = kLines * cSoftControlSetting::kImageSize;
    mStartSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Stays true only when every allocation succeeds; a single failure moves all the settings to
    // the fallback memory.
    bool kept = mStartSentinel != nullptr;
    for (UBYTE*& cell : mCells) {
        cell = static_cast<UBYTE*>(storage.AllocateBBSRAM(kCellSize));
        kept = kept && cell;
    }
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    kept = kept && mEndSentinel;
    if (!kept) {
        // One block stands in for all the cells, kind k starting at k * kCellSize. Store then
        // works unchanged, but the settings last only as long as this object.
        mFallbackCells.assign(size_t(NUMBER_OF_KINDS * kCellSize), 0);
        for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
            mCells[kind] = mFallbackCells.data() + kind * kCellSize;
    }
    // Without kept the sentinel pointers may be null, so they are not looked at and the defaults
    // are used.
    if (!kept || !storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, NameText())) {
        for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
            for (int line = 0; line < kLines; ++line) {
                mSettings[kind][size_t(line)] = cUnitSoftControlSetting();
                Store(eKind(kind), line);
            }
        // The sentinels are written after the defaults: if power fails in between, they are still
        // wrong at the next start and the defaults are written again.
        if (kept) {
            StoreGPIOSentinel(mStartSentinel, kStartSentinel);
            StoreGPIOSentinel(mEndSentinel, kEndSentinel);
        }
        return;
    }
    for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
        for (int line = 0; line < kLines; ++line) {
            cSoftControlSetting setting;
            setting.FromImage(mCells[kind] + line * cSoftControlSetting::kImageSize, SixtyFourInputs());
            mSettings[kind][size_t(line)] = cUnitSoftControlSetting(setting);
        }
}

void cGPIOManager::Store(eKind kind, int line)
{
    mSettings[kind][size_t(line)].ToImage(mCells[kind] + line * cSoftControlSetting::kImageSize);
}

void cGPIOManager::CreateAssignments()
{
    for (int line = 0; line < kLines; ++line) {
        QueueSoftControlLink(GPIOName(kInputNameFormat, line + 1, 0).c_str(), 4096, mName, UWORD(kInput + line),
                             true, false);
        // The source is this object: its output state drives the output object.
        QueueSoftControlLink(mName, UWORD(kOutput + line), GPIOName(kOutputNameFormat, line + 1, 0).c_str(), 4096,
                             true, false);
    }
}

void cGPIOManager::Build(eKind kind, int line)
{
    const cUnitSoftControlSetting& setting = mSettings[kind][size_t(line)];
    if (kind == LED) {
        // The old control goes before the new one is made, since both have the same name when the
        // function is unchanged.
        mLEDs[size_t(line)].reset();
        // The paging control is press switch n, by its name; without that switch a link to it
        // would wait for ever (holding every later link), so the LED then shows nothing.
        const cSoftSwitchControl* press = mSwitches[PRESS][size_t(line)].get();
        mLEDs[size_t(line)] = setting.CreateSoftLED(GPIOName(kLEDNameFormat, line + 1, int(setting.mFunction)).c_str(),
                                                    press ? press->GetName() : nullptr, mName, UWORD(kOutput + line),
                                                    mConfiguration);
        return;
    }
    mSwitches[kind][size_t(line)].reset();
    const char* format = kind == PRESS ? kPressNameFormat : kReleaseNameFormat;
    // No layer target: this manager has no layers, so a Layer Change setting gives no switch.
    mSwitches[kind][size_t(line)] =
        setting.CreateSoftControl(GPIOName(format, line + 1, int(setting.mFunction)).c_str(), kind == PRESS, nullptr,
                                  mConfiguration, nullptr, nullptr, 255);
}

void cGPIOManager::CreateSoftSwitches()
{
    for (int line = 0; line < kLines; ++line) {
        Build(PRESS, line);
        Build(RELEASE, line);
    }
}

void cGPIOManager::CreateSoftLEDs()
{
    for (int line = 0; line < kLines; ++line)
        Build(LED, line);
}

// Makes every control anew from the settings in memory. The stored cells and the queued links stay
// as they are.
void cGPIOManager::NewMixerConfiguration()
{
    CreateSoftSwitches();
    CreateSoftLEDs();
}

// One flag covers both the press and the release setting of a line; each LED has its own. True
// shields the setting from a store that respects the safes.
void cGPIOManager::SetSceneFilters(const bool* switches, const bool* leds)
{
    mSafes = {switches[0], switches[1], leds[0], leds[1]};
}

void cGPIOManager::NewSetting(eKind kind, UBYTE line, const cUnitSoftControlSetting& setting)
{
    if (line >= kLines || setting == mSettings[kind][line])
        return;
    // Store and Build both read mSettings, so the new value must be in place before they run.
    mSettings[kind][line] = setting;
    Store(kind, line);
    Build(kind, line);
    // A Paging LED follows press switch n by name: it is rebuilt with it.
    if (kind == PRESS && mSettings[LED][line].mFunction == cSoftControlSetting::PAGING)
        Build(LED, line);
}

void cGPIOManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); return;
    case M_ALL_GET_CURRENT_STORE:
        WriteStatus(mReplyMessage);
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        return;
    default: break;
    }
    if (method == kInput || method == kInput + 1) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("GPIO input %d: empty message", method - kInput + 1);
            return;
        }
        const bool state = UBYTEToBool(message.GetDataBufferUBYTE(0));
        // Both switches of the line get the same state; which edge each serves was fixed when
        // Build made it.
        for (auto& switches : mSwitches)
            if (switches[size_t(method - kInput)])
                switches[size_t(method - kInput)]->SwitchStateChanged(state);
        InformOtherObjects(message);
        return;
    }
    // The state is passed on but not kept: UpdateNewObject asks the LED for it.
    if (method == kOutput || method == kOutput + 1) {
        InformOtherObjects(message);
        return;
    }
    if (method >= kPress && method < kPress + NUMBER_OF_KINDS * kLines) {
        cSoftControlSetting read;
        int position = 0;
        if (!read.FromMessage(message, position, SixtyFourInputs())) {
            // Outside input: a record the reader refuses is neither kept nor passed on.
            DEBUG_ERR_TRACE("GPIO parameter %d: setting refused", method);
            return;
        }
        NewSetting(eKind((method - kPress) / kLines), UBYTE((method - kPress) % kLines), cUnitSoftControlSetting(read));
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cGPIOManager::WriteStatus(cVNNetMessage& status) const
{
    // Press 1, release 1, press 2, release 2, LED 1, LED 2.
    nSoftControlStatus::Write(status, kStatusVersion,
                              {&mSettings[PRESS][0], &mSettings[RELEASE][0], &mSettings[PRESS][1],
                               &mSettings[RELEASE][1], &mSettings[LED][0], &mSettings[LED][1]});
}

void cGPIOManager::SetStatus(const cVNNetMessage& message, bool applyAll)
{
    struct sPlace
    {
        eKind kind;
        int line;
        int safe;
    };
    static constexpr sPlace kOrder[] = {{PRESS, 0, 0},   {RELEASE, 0, 0}, {PRESS, 1, 1},
                                        {RELEASE, 1, 1}, {LED, 0, 2},     {LED, 1, 3}};
    std::vector<cUnitSoftControlSetting> read;
    // Nothing is applied unless the whole status was read.
    if (!nSoftControlStatus::Read(message, kStatusVersion, SixtyFourInputs(), "GPIO", "a setting of line",
                                  {1, 1, 2, 2, 1, 2}, read))
        return;
    for (size_t i = 0; i < read.size(); ++i) {
        const sPlace& place = kOrder[i];
        if (!applyAll && mSafes[size_t(place.safe)])
            continue;
        // NewSetting would ignore an equal setting too, but it would still be sent out below.
        if (read[i] == mSettings[place.kind][size_t(place.line)])
            continue;
        NewSetting(place.kind, UBYTE(place.line), read[i]);
        SendSetting(place.kind, place.line, 0xFFFF, 0xFFFF, Method(place.kind, place.line));
    }
}

void cGPIOManager::SendSetting(eKind kind, int line, UWORD connectionId, UWORD handle, UWORD method)
{
    nSoftControlStatus::Send(*this, mSettings[kind][size_t(line)], mOutgoingMessage, mReplyMessage, connectionId,
                             handle, method);
}

// Answers a newly linked object with the present value of the output or setting it is linked to;
// other methods go to the base class.
void cGPIOManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod == kOutput || sourceMethod == kOutput + 1) {
        cSoftLEDControl* led = mLEDs[size_t(sourceMethod - kOutput)].get();
        mReplyMessage.SetLength(1);
        // Any LED state but 0 is sent as 1; a line without an LED sends 0.
        mReplyMessage.SetDataBufferUBYTE(led && led->GetLEDState() != 0 ? 1 : 0, 0);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    if (sourceMethod >= kPress && sourceMethod < kPress + NUMBER_OF_KINDS * kLines) {
        SendSetting(eKind((sourceMethod - kPress) / kLines), (sourceMethod - kPress) % kLines, connectionId, handle,
                    destinationMethod);
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
