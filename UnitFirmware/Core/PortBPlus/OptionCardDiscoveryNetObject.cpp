/*
 * Answers requests for the Port B card id from a byte fixed at construction. A write to that id
 * stops here with a trace, while other methods go on to cNetObject in both directions.
 */
#include "UnitFirmware/Core/PortBPlus/OptionCardDiscoveryNetObject.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

cOptionCardDiscoveryNetObject::cOptionCardDiscoveryNetObject(const char* name, UBYTE cardId)
    : cNetObject(name, 1, false, false)
    , mCardId(cardId)
{
}

cOptionCardDiscoveryNetObject::~cOptionCardDiscoveryNetObject()
{
    Unregister();
}

void cOptionCardDiscoveryNetObject::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() == kCardIdMethod) {
        DEBUG_ERR_TRACE("Option Card ID cannot be set");
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cOptionCardDiscoveryNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                    UWORD sourceMethod)
{
    if (sourceMethod != kCardIdMethod) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetLength(1);
    // The id goes to the asking handle under the method it named, not under kCardIdMethod, so it
    // lands in the asker's own parameter.
    mReplyMessage.SetDataBufferUBYTE(mCardId, 0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}
