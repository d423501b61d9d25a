#include "UnitFirmware/Core/Features/SoftControls/RoomDividerControl.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftControlLink.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

using namespace nSoftControlTargets;

namespace {

UWORD DividerParameter(UBYTE room1, UBYTE room2)
{
    return UWORD(4096 + 16 * room1 + room2);
}

} // namespace

cRoomDividerControl::cRoomDividerControl(const char* name, bool actsOnPress, UBYTE room1, UBYTE room2, bool toggle,
                                         UWORD sceneOnClose, UWORD sceneOnOpen)
    : cSoftSwitchControl(name, 2, actsOnPress, false)
    , mToggle(toggle)
    , mSceneOnClose(sceneOnClose)
    , mSceneOnOpen(sceneOnOpen)
{
    CreateAssignments(room1, room2);
}

cRoomDividerControl::~cRoomDividerControl()
{
    Unregister();
}

void cRoomDividerControl::CreateAssignments(UBYTE room1, UBYTE room2)
{
    QueueSoftControlLink(kRoomDividers, DividerParameter(room1, room2), mName, M_OUTPUT, true, true);
    QueueSoftControlLink(mName, M_SCENE, kSceneManager, kSceneRecall, false, false);
}

void cRoomDividerControl::SwitchStateChanged(bool pressed)
{
    if (pressed == mActingState) {
        mClosed = mToggle ? !mClosed : pressed;
    } else {
        if (mToggle)
            return;
        mClosed = pressed;
    }
    InformObjectsOfNewState();
}

void cRoomDividerControl::InformObjectsOfNewState()
{
    SendSwitchValue(BoolToUBYTE(mClosed));
    const UWORD scene = mClosed ? mSceneOnClose : mSceneOnOpen;
    if (scene != kNoScene)
        SendSwitchWord(scene, M_SCENE);
}

void cRoomDividerControl::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_OUTPUT) {
        if (message.GetLength() < 1)
            return;
        if (mToggle)
            mClosed = UBYTEToBool(message.GetDataBufferUBYTE(0));
        else
            InformObjectsOfNewState(); // the switch's position overrides a change made elsewhere
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cRoomDividerControl::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != M_OUTPUT) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    SendStateToNewSubscriber(connectionId, handle, destinationMethod, mClosed);
}

cRoomDividerLED::cRoomDividerLED(const char* name, const char* target, UWORD targetParameter, UBYTE room1, UBYTE room2,
                                 bool invert)
    : cSoftLEDControl(name, 2, false, target, targetParameter)
    , mInvert(invert)
    , mValue(invert ? RGB_LED_OFF : RGB_LED_RED_GREEN_BLUE)
{
    if (room1 < room2)
        CreateAssignments(room1, room2);
    else
        DEBUG_ERR_TRACE("Invalid Room divider LED");
}

cRoomDividerLED::~cRoomDividerLED()
{
    Unregister();
}

void cRoomDividerLED::CreateAssignments(UBYTE room1, UBYTE room2)
{
    QueueSoftControlLink(kRoomDividers, DividerParameter(room1, room2), mName, M_INPUT, true, false);
}

void cRoomDividerLED::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_INPUT) {
        if (message.GetLength() < 1)
            return;
        const bool closed = UBYTEToBool(message.GetDataBufferUBYTE(0));
        mValue = closed == mInvert ? RGB_LED_RED_GREEN_BLUE : RGB_LED_OFF;
        SendColour(mValue);
        return;
    }
    cSoftLEDControl::EntrypointMessage(message);
}
