/*
 * Two soft switches that send a stored payload when the switch reaches its acting state; the
 * opposite change sends nothing. One passes a byte string to its linked output, the other starts a
 * sender object in the first slot that is empty or finished.
 */
#include "UnitFirmware/Core/Features/SoftControls/CustomSoftControls.h"

#include "Common/CustomIPMessageSender/IPMessageSender.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "VNNet/Core/DebugTrace.h"

#include <cstring>

cCustomMIDISoftControl::cCustomMIDISoftControl(const char* name, bool actingState, UBYTE length, const UBYTE* string)
    : cSoftSwitchControl(name, 1, actingState, false)
{
    // A null string is treated like one that is too long: mLength stays 0, and the control is
    // still linked and still acts.
    if (length <= kLongestString && string) {
        mLength = length;
        std::memcpy(mString, string, length);
    }
    CreateAssignments();
}

cCustomMIDISoftControl::~cCustomMIDISoftControl()
{
    Unregister();
}

void cCustomMIDISoftControl::CreateAssignments()
{
    QueueSoftControlLink(mName, M_OUTPUT, nSoftControlTargets::kMIDIManager, nSoftControlTargets::kMIDIInput, false,
                         false);
}

void cCustomMIDISoftControl::SwitchStateChanged(bool state)
{
    if (state == mActingState)
        SendSwitchBytes(mString, mLength, M_OUTPUT);
}

cCustomIPMessageSoftSwitch::cCustomIPMessageSoftSwitch(const char* name, bool actingState,
                                                       const cSoftControlSetting::sCustomIPMessage& message)
    : cSoftSwitchControl(name, 0, actingState, false)
    , mMessage(message)
{
}

cCustomIPMessageSoftSwitch::~cCustomIPMessageSoftSwitch()
{
    Unregister();
    // Finished senders left in their slots go to the holder too, not just the running ones.
    for (std::unique_ptr<cIPMessageSender>& sender : mSenders)
        if (sender)
            cIPMessageSenderHolder::Release(std::move(sender));
}

void cCustomIPMessageSoftSwitch::SwitchStateChanged(bool state)
{
    if (state != mActingState || mMessage.mLength == 0)
        return;
    for (std::unique_ptr<cIPMessageSender>& slot : mSenders) {
        // Finished senders are cleared only here, when a later action needs the slot. With slot 0
        // finished and slot 1 running, slot 0 is reused.
        if (slot && !slot->IsFinished())
            continue;
        slot.reset();
        slot = std::make_unique<cIPMessageSender>(mMessage);
        return;
    }
    DEBUG_DIAGNOSTIC_TRACE("No room for IP Message Sender");
}

int cCustomIPMessageSoftSwitch::RunningSenders() const
{
    int running = 0;
    for (const std::unique_ptr<cIPMessageSender>& slot : mSenders)
        running += slot && !slot->IsFinished() ? 1 : 0;
    return running;
}
