/*
 * Lets a switch choose a source for a zone or a room, and an LED show whether that source is the
 * one chosen. The switch's output is linked to the current-source parameter of the zone's selector
 * or of the room combiner. The LED is linked the other way round: it receives the source count and
 * the current source, and works out its colour again after each message.
 */
#include "UnitFirmware/Core/Features/SoftControls/SourceSelectSelectionSoftControl.h"

#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"

#include <cstdio>

using namespace nSoftControlTargets;

namespace {

constexpr UWORD kZoneSourceCount = 4159;
constexpr UWORD kZoneCurrentSource = 4160;
// Rooms share one combiner object, so these two are the numbers for room 0 and the room is added:
// room 2 uses 4195 for its count and 4867 for its current source. Zones have a selector object
// each, so their numbers are fixed.
constexpr UWORD kRoomSourceCount = 4193;
constexpr UWORD kRoomCurrentSource = 4865;

/// The zone's selector object, named from the zone's number counted from 1.
void ZoneSelectorName(char (&name)[64], UBYTE zone)
{
    // Zone 0 gives "Source Select Controller 01" and zone 11 gives "Source Select Controller 12".
    // The largest UBYTE, 255, gives 256, which still fits the buffer.
    std::snprintf(name, sizeof name, "Source Select Controller %02d", int(zone) + 1);
}

} // namespace

cSourceSelectSelectionSoftControl::cSourceSelectSelectionSoftControl(const char* name, bool activeState,
                                                                     cSoftControlSetting::eSoftControlFunction code,
                                                                     UBYTE zoneOrRoom, UBYTE sourceIndex)
    : cSoftSwitchControl(name, 1, activeState, false)
    , mSourceIndex(sourceIndex)
{
    CreateAssignments(zoneOrRoom, code);
}

cSourceSelectSelectionSoftControl::~cSourceSelectSelectionSoftControl()
{
    Unregister();
}

void cSourceSelectSelectionSoftControl::CreateAssignments(UBYTE zoneOrRoom,
                                                          cSoftControlSetting::eSoftControlFunction code)
{
    // Any other function code queues no link, so the control then has no target from here.
    if (code == cSoftControlSetting::ZONE_SOURCE) {
        char selector[64];
        ZoneSelectorName(selector, zoneOrRoom);
        QueueSoftControlLink(mName, M_OUTPUT, selector, kZoneCurrentSource, false, false);
    } else if (code == cSoftControlSetting::ROOM_SOURCE) {
        QueueSoftControlLink(mName, M_OUTPUT, kRoomCombiner, UWORD(kRoomCurrentSource + zoneOrRoom), false, false);
    }
}

// Acts on one edge only: a press control ignores the release and a release control ignores the
// press.
void cSourceSelectSelectionSoftControl::SwitchStateChanged(bool state)
{
    if (state == mActingState)
        SendSourceSelectMessage();
}

void cSourceSelectSelectionSoftControl::SendSourceSelectMessage()
{
    SendSwitchValue(mSourceIndex);
}

// Three parameters: the colour output of the base, the source count and the current source.
cSourceSelectSelectionSoftLED::cSourceSelectSelectionSoftLED(const char* name, const char* ledObjectName,
                                                             UWORD ledParameter,
                                                             cSoftControlSetting::eSoftControlFunction code,
                                                             UBYTE zoneOrRoom, UBYTE sourceIndex)
    : cSoftLEDControl(name, 3, false, ledObjectName, ledParameter)
    , mSourceIndex(sourceIndex)
{
    CreateAssignments(zoneOrRoom, code);
}

cSourceSelectSelectionSoftLED::~cSourceSelectSelectionSoftLED()
{
    Unregister();
}

// Here the LED is the destination of both links, unlike the switch, which is the source of its one
// link.
void cSourceSelectSelectionSoftLED::CreateAssignments(UBYTE zoneOrRoom, cSoftControlSetting::eSoftControlFunction code)
{
    if (code == cSoftControlSetting::ZONE_SOURCE) {
        char selector[64];
        ZoneSelectorName(selector, zoneOrRoom);
        QueueSoftControlLink(selector, kZoneSourceCount, mName, M_SOURCE_COUNT, true, false);
        QueueSoftControlLink(selector, kZoneCurrentSource, mName, M_CURRENT_SOURCE, true, false);
    } else if (code == cSoftControlSetting::ROOM_SOURCE) {
        QueueSoftControlLink(kRoomCombiner, UWORD(kRoomSourceCount + zoneOrRoom), mName, M_SOURCE_COUNT, true, false);
        QueueSoftControlLink(kRoomCombiner, UWORD(kRoomCurrentSource + zoneOrRoom), mName, M_CURRENT_SOURCE, true,
                             false);
    }
}

void cSourceSelectSelectionSoftLED::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Both inputs must be caught before the base class, which drops 4097 without looking at it.
    if (method != M_SOURCE_COUNT && method != M_CURRENT_SOURCE) {
        cSoftLEDControl::EntrypointMessage(message);
        return;
    }
    // An empty message has no byte to read, so the last known values and the colour stay.
    if (message.GetLength() < 1)
        return;
    // The two values arrive in separate messages, in either order, and each is kept until
    // replaced.
    if (method == M_SOURCE_COUNT)
        mSourceCount = message.GetDataBufferUBYTE(0);
    else
        mCurrentSource = message.GetDataBufferUBYTE(0);
    ControlLED();
}

void cSourceSelectSelectionSoftLED::ControlLED()
{
    // With 4 sources, current source 2 and mSourceIndex 2 the LED lights in all three colours;
    // with current source 3 it is off. A count of 0 keeps it off even when the indices match, for
    // instance both 0.
    mValue = mSourceCount != 0 && mCurrentSource == mSourceIndex ? RGB_LED_RED_GREEN_BLUE : RGB_LED_OFF;
    SendColour(mValue);
}
