/*
 * Keeps a press, a release and an LED setting for each of two lines and builds the soft controls
 * from them. An input message first runs the line's switch controls and is then passed to
 * subscribers; an output message is only passed on. Everything else goes to the base class.
 * Switches are built before LEDs, because a paging LED needs the name of its line's press switch.
 */
#include "UnitFirmware/Core/Features/SoftControls/GPIOManager.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstdio>
#include <string>

namespace {

// Also used with formats that take only the line number; printf ignores the surplus code argument.
std::string GPIOName(const char* format, int number, int code)
{
    char name[80];
    std::snprintf(name, sizeof name, format, number, code);
    return name;
}

} // namespace

cGPIOManager::cGPIOManager(const char* name, cNonVolatileStorageManager& storage,
                           const cMixerConfigurationBase& configuration)
    : cSoftControlSlots({kLines, kPress, "GPIO", "a setting of line"}, configuration, name, kNumberOfParameters, false,
                        false)
{
    mSafes.fill(true);
    // When no valid record loads, every setting is reset to its default and the whole set is
    // written back.
    if (!LoadFromNonVolatileStorage(storage, kStartSentinel, kEndSentinel)) {
        for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
            for (int line = 0; line < kLines; ++line)
                Setting(eKind(kind), line) = cUnitSoftControlSetting();
        StoreAllAndSeal();
    }
    CreateAssignments();
    CreateSoftSwitches();
    CreateSoftLEDs();
}

void cGPIOManager::CreateAssignments()
{
    for (int line = 0; line < kLines; ++line) {
        QueueSoftControlLink(GPIOName(kInputNameFormat, line + 1, 0).c_str(), 4096, mName, UWORD(kInput + line), true,
                             false);
        // The source is this object: its output state drives the output object.
        QueueSoftControlLink(mName, UWORD(kOutput + line), GPIOName(kOutputNameFormat, line + 1, 0).c_str(), 4096, true,
                             false);
    }
}

void cGPIOManager::Build(eKind kind, int line)
{
    // The function code is passed into the control's name along with the line number.
    const int function = int(GetSetting(kind, line).mFunction);
    if (kind == LED) {
        // The paging control is press switch n, by its name; without that switch a link to it
        // would wait for ever (holding every later link), so the LED then shows nothing.
        const cSoftSwitchControl* press = GetSwitch(PRESS, line);
        BuildLED(line, GPIOName(kLEDNameFormat, line + 1, function).c_str(), press ? press->GetName() : nullptr,
                 UWORD(kOutput + line));
        return;
    }
    BuildSwitch(kind, line,
                GPIOName(kind == PRESS ? kPressNameFormat : kReleaseNameFormat, line + 1, function).c_str());
}

void cGPIOManager::SetSceneFilters(const bool* switches, const bool* leds)
{
    // Switch filters fill the first two places and LED filters the last two; both arrays must hold
    // at least two values.
    mSafes = {switches[0], switches[1], leds[0], leds[1]};
}

void cGPIOManager::NewSetting(eKind kind, UBYTE line, const cUnitSoftControlSetting& setting)
{
    // An unchanged setting returns early, so its control is not rebuilt.
    if (line >= kLines || setting == GetSetting(kind, line))
        return;
    // Goes first, so that the LED rebuild below looks up the press switch as it stands after the
    // change.
    cSoftControlSlots::NewSetting(kind, line, setting);
    // A Paging LED follows press switch n by name: it is rebuilt with it.
    if (kind == PRESS && GetSetting(LED, line).mFunction == cSoftControlSetting::PAGING)
        Build(LED, line);
}

void cGPIOManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method == kInput || method == kInput + 1) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("GPIO input %d: empty message", method - kInput + 1);
            return;
        }
        SwitchStateChanged(method - kInput, UBYTEToBool(message.GetDataBufferUBYTE(0)));
        InformOtherObjects(message);
        return;
    }
    if (method == kOutput || method == kOutput + 1) {
        InformOtherObjects(message);
        return;
    }
    cSoftControlSlots::EntrypointMessage(message);
}

void cGPIOManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod == kOutput || sourceMethod == kOutput + 1) {
        // A new subscriber gets the LED's present state as 0 or 1; a line without an LED control
        // reports 0. The state is read from the control because output messages are relayed
        // without being stored here.
        cSoftLEDControl* led = GetLED(sourceMethod - kOutput);
        mReplyMessage.SetLength(1);
        mReplyMessage.SetDataBufferUBYTE(led && led->GetLEDState() != 0 ? 1 : 0, 0);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    cSoftControlSlots::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
