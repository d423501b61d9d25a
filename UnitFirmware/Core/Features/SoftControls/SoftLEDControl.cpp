/*
 * Gives soft LEDs their common behaviour: each registers as an object, asks the system builder to
 * link its output to the object that shows the colour, and then supplies colours in two ways.
 * SendColour pushes a change to all subscribers, and AnswerSync gives one new subscriber the
 * present colour. Both fill the same mLEDMessage.
 */
#include "UnitFirmware/Core/Features/SoftControls/SoftLEDControl.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

cSoftLEDControl::cSoftLEDControl(const char* name, UWORD numberOfParameters, bool tick, const char* ledObjectName,
                                 UWORD ledParameter)
    : cNetObject(name, numberOfParameters, tick, false)
{
    // Needs the base already constructed, since the link's source path is this object's mName.
    CreateLEDAssignment(ledObjectName, ledParameter);
}

cSoftLEDControl::~cSoftLEDControl()
{
    Unregister();
}

void cSoftLEDControl::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == M_INPUT)
        return;
    cNetObject::EntrypointMessage(message);
}

// Answers off whatever the LED is; a subclass with a colour of its own overrides this, as
// cStaticSoftLED does.
void cSoftLEDControl::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    AnswerSync(connectionId, handle, destinationMethod, sourceMethod, RGB_LED_OFF);
}

void cSoftLEDControl::RefreshLED() { }

UBYTE cSoftLEDControl::GetLEDState()
{
    return RGB_LED_OFF;
}

void cSoftLEDControl::CreateLEDAssignment(const char* ledObjectName, UWORD ledParameter)
{
    // Without a builder the object still exists but its colour reaches nobody through this link.
    if (!gSystemBuilder) {
        DEBUG_ERR_TRACE("No system builder to link soft LED \"%s\" to \"%s\"", NameText(),
                        ledObjectName ? ledObjectName : "(null)");
        return;
    }
    sParameterLinkingCommand command;
    command.SourceParam = M_OUTPUT;
    command.DestParam = ledParameter;
    command.SetSourcePath(mName ? mName : "");
    command.SetDestinationPath(ledObjectName ? ledObjectName : "");
    // Sync makes the new link ask for the current colour, which arrives in UpdateNewObject. An LED
    // that never changes depends on this, because it never calls SendColour.
    command.Sync = 1;
    command.Bidirect = 0;
    command.mLinkFailedCallback = &cSoftLEDControl::LinkFailedCallback;
    gSystemBuilder->AddLinkCommandToList(command, false);
}

void cSoftLEDControl::LinkFailedCallback(sParameterLinkingCommand*) { }

void cSoftLEDControl::AnswerSync(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod,
                                 UBYTE colour)
{
    if (sourceMethod != M_OUTPUT) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mLEDMessage.SetConnectionId(connectionId);
    mLEDMessage.SetDestination(handle);
    mLEDMessage.SetSource(mHandle);
    // The message goes out under the subscriber's own parameter number, not 4096.
    mLEDMessage.SetMethod(destinationMethod);
    mLEDMessage.SetLength(1);
    mLEDMessage.SetDataBufferUBYTE(colour, 0);
    SyscallSendMessage(mLEDMessage);
}

void cSoftLEDControl::SendColour(UBYTE colour)
{
    mLEDMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mLEDMessage.SetDestination(cVNNetMessage::kNoHandle);
    mLEDMessage.SetMethod(M_OUTPUT);
    mLEDMessage.SetLength(1);
    mLEDMessage.SetDataBufferUBYTE(colour, 0);
    InformOtherObjects(mLEDMessage);
}

// Still links like any other LED, so the object showing it is told off through the base's sync
// answer.
cUnusedSoftLED::cUnusedSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter)
    : cSoftLEDControl(name, 1, false, ledObjectName, ledParameter)
{
}

cUnusedSoftLED::~cUnusedSoftLED()
{
    Unregister();
}

cStaticSoftLED::cStaticSoftLED(const char* name, const char* ledObjectName, UWORD ledParameter, eRGBLEDColours colour)
    : cSoftLEDControl(name, 1, false, ledObjectName, ledParameter)
    , mColour(colour)
{
}

cStaticSoftLED::~cStaticSoftLED()
{
    Unregister();
}

// The only place the fixed colour is sent from; nothing in this class pushes it.
void cStaticSoftLED::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    AnswerSync(connectionId, handle, destinationMethod, sourceMethod, UBYTE(mColour));
}
