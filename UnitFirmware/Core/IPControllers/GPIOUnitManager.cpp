/*
 * Connects a networked GPIO box to the unit's soft controls, with a press switch, a release switch
 * and an LED for each line. Box switches are linked to the kInput parameters, whose messages drive
 * the soft switches; the kOutput parameters are linked to the box LEDs. Settings are loaded before
 * any control is built, because a control's name contains its function number.
 */
#include "UnitFirmware/Core/IPControllers/GPIOUnitManager.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlSlotsImpl.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <cstdio>
#include <string>

// Generates the template's code for this base class here, where the implementation header is
// included.
template class tSoftControlSlots<cIPCtlrManagerBase>;

cGPIOUnitManager::cGPIOUnitManager(cIPCtlrManagerHolderInterface& holder, const char* name,
                                   eIPControllerManagerType type, UBYTE index, cNonVolatileStorageManager& storage,
                                   UWORD numberOfParameters, const cMixerConfigurationBase& configuration)
    : tSoftControlSlots<cIPCtlrManagerBase>({kLines, kPress, "IP GPIO", "a setting of line"}, configuration, holder,
                                            name, type, index, storage, numberOfParameters, configuration)
{
    // Every line starts out safe until SetRecallFilters replaces the flags.
    mSafes.fill(true);
    // The index counts from 0, so index 0 is shown as "GPIO - 1". ControlName uses this text, so
    // it must be set before the controls are created.
    std::snprintf(mShortName, sizeof mShortName, "%s %d", "GPIO -", int(index) + 1);
    // The settings' cells follow the link's, in their stored order.
    if (!LoadFromNonVolatileStorage(storage, kStartSentinel, kEndSentinel)) {
        for (int kind = 0; kind < NUMBER_OF_KINDS; ++kind)
            for (int line = 0; line < kLines; ++line)
                Setting(eKind(kind), line) = cUnitSoftControlSetting();
        StoreAllAndSeal();
    }
    // Switches come first because a LED looks up its line's press switch when it is built.
    CreateSoftSwitches();
    CreateSoftLEDs();
}

cGPIOUnitManager::~cGPIOUnitManager()
{
    Unregister();
}

// The number counts from 1 and the settings from 0. As the function is part of the name, changing
// it renames the control.
std::string cGPIOUnitManager::ControlName(eKind kind, int number) const
{
    const char* format = kind == PRESS ? kPressNameFormat : kind == RELEASE ? kReleaseNameFormat : kLEDNameFormat;
    char name[96];
    std::snprintf(name, sizeof name, format, mShortName, number, int(GetSetting(kind, number - 1).mFunction));
    return name;
}

std::string cGPIOUnitManager::BoxPath(const char* format, int number) const
{
    char object[64];
    std::snprintf(object, sizeof object, format, number);
    char path[kHostSize + sizeof object + 1];
    std::snprintf(path, sizeof path, "%s/%s", GetTargetHostName(), object);
    return path;
}

void cGPIOUnitManager::Build(eKind kind, int line)
{
    if (kind == LED) {
        // The paging control is press switch n, by its name; without that switch a link to it
        // would wait for ever (holding every later link), so the LED then shows nothing.
        const cSoftSwitchControl* press = GetSwitch(PRESS, line);
        BuildLED(line, ControlName(LED, line + 1).c_str(), press ? press->GetName() : nullptr, UWORD(kOutput + line));
        return;
    }
    BuildSwitch(kind, line, ControlName(kind, line + 1).c_str());
}

// An unchanged setting returns early, so its control is not rebuilt for nothing.
void cGPIOUnitManager::NewSetting(eKind kind, UBYTE line, const cUnitSoftControlSetting& setting)
{
    if (line >= kLines || setting == GetSetting(kind, line))
        return;
    tSoftControlSlots::NewSetting(kind, line, setting);
    // A Paging LED follows press switch n by name: it is rebuilt with it.
    if (kind == PRESS && GetSetting(LED, line).mFunction == cSoftControlSetting::PAGING)
        Build(LED, line);
}

void cGPIOUnitManager::SetRecallFilters(const sGPIOControllerSceneSafeRecallFilter& filter)
{
    for (int line = 0; line < kLines; ++line) {
        mSafes[size_t(line)] = filter.mGPI[line];
        mSafes[size_t(kLines + line)] = filter.mGPO[line];
    }
}

// The two loops link in opposite directions: the box switch is the first end for inputs, this
// manager for outputs. Box objects are numbered from 1, parameters from 0.
void cGPIOUnitManager::CreateAssignments()
{
    for (int line = 0; line < kLines; ++line)
        QueueSoftControlLink(BoxPath(kBoxSwitchFormat, line + 1).c_str(), kBoxControlParameter, mName,
                             UWORD(kInput + line), true, false);
    for (int line = 0; line < kLines; ++line)
        QueueSoftControlLink(mName, UWORD(kOutput + line), BoxPath(kBoxLEDFormat, line + 1).c_str(),
                             kBoxControlParameter, true, false);
}

void cGPIOUnitManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method >= kInput && method < kInput + kLines) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("%s input %d: empty message", NameText(), method - kInput + 1);
            return;
        }
        // The switch acts on the new state before other objects hear of it.
        SwitchStateChanged(method - kInput, UBYTEToBool(message.GetDataBufferUBYTE(0)));
        InformOtherObjects(message);
        return;
    }
    // Output messages are only passed on and not stored here; UpdateNewObject takes the state from
    // the LED control instead.
    if (method >= kOutput && method < kOutput + kLines) {
        InformOtherObjects(message);
        return;
    }
    tSoftControlSlots::EntrypointMessage(message);
}

void cGPIOUnitManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod >= kOutput && sourceMethod < kOutput + kLines) {
        cSoftLEDControl* led = GetLED(sourceMethod - kOutput);
        mReplyMessage.SetLength(1);
        // Any nonzero LED state becomes 1, and a line without an LED reports 0.
        mReplyMessage.SetDataBufferUBYTE(led && led->GetLEDState() != 0 ? 1 : 0, 0);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    tSoftControlSlots::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}
