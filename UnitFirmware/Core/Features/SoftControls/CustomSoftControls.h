#pragma once

#include "Common/SoftControls/SoftControlSetting.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"

#include <array>
#include <memory>

class cIPMessageSender;

/// "External Control": sends its stored MIDI byte string to the unit's "MIDI Manager" (which acts
/// on it as MIDI and passes it on to the MIDI connections) on every action. A string longer than
/// 49 bytes is not kept (an empty message is sent).
class cCustomMIDISoftControl : public cSoftSwitchControl
{
public:
    static constexpr UBYTE kLongestString = 49;

    cCustomMIDISoftControl(const char* name, bool actingState, UBYTE length, const UBYTE* string);
    ~cCustomMIDISoftControl() override;

    void SwitchStateChanged(bool state) override;
    UBYTE GetLength() const { return mLength; }

private:
    void CreateAssignments();

    UBYTE mLength = 0;
    UBYTE mString[cSoftControlSetting::kStringSize] = {};
};

/// "IP Control": sends its stored custom IP message on every action, each send on its own sender
/// thread; at most five sends are in flight, a sixth action is traced and sends nothing.
class cCustomIPMessageSoftSwitch : public cSoftSwitchControl
{
public:
    static constexpr int kSenderSlots = 5;

    cCustomIPMessageSoftSwitch(const char* name, bool actingState,
                               const cSoftControlSetting::sCustomIPMessage& message);
    /// Senders still sending are handed to the process-wide holder, which deletes them when done.
    ~cCustomIPMessageSoftSwitch() override;

    void SwitchStateChanged(bool state) override;
    int RunningSenders() const;

private:
    cSoftControlSetting::sCustomIPMessage mMessage;
    std::array<std::unique_ptr<cIPMessageSender>, kSenderSlots> mSenders;
};
