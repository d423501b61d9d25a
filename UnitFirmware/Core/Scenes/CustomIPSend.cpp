/*
 * Holds one custom IP message and hands copies to sender objects that work on their own. A recall
 * arrives through EntrypointMessage, is parsed by SetStatus into a temporary, replaces the held
 * message and goes out at once through SendMessage. GetStatus packs the held message back in the
 * layout SetStatus reads.
 */
#include "UnitFirmware/Core/Scenes/CustomIPSend.h"

#include "Common/CustomIPMessageSender/IPMessageSender.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

cCustomIPSend::cCustomIPSend(const char* name)
    : cNetObject(name, 0, false, false)
{
}

cCustomIPSend::~cCustomIPSend()
{
    Unregister();
    // A sender still running outlives this object in the holder, which deletes it when it ends.
    for (std::unique_ptr<cIPMessageSenderLong>& sender : mSenders)
        cIPMessageSenderHolder::Release(std::move(sender));
}

void cCustomIPSend::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_ALL_SET_CURRENT_STORE:
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    // Unlike a recall, this block carries no version byte: parsing starts at 0 with the layout
    // fixed at 2, and nothing is sent.
    case 256: {
        int position = 0;
        sCustomIPMessageLong received;
        if (received.FromMessage(message, position, 2))
            mMessage = received;
        return;
    }
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cCustomIPSend::SetStatus(const cVNNetMessage& message)
{
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("Mismatched version numbers: %d", -1);
        return;
    }
    const int version = message.GetDataBufferUBYTE(0);
    if (version != 1 && version != 2) {
        DEBUG_ERR_TRACE("Mismatched version numbers: %d", version);
        return;
    }
    int position = 1;
    // Outside input: a refused block leaves the held message as it was and sends nothing.
    sCustomIPMessageLong received;
    if (!received.FromMessage(message, position, version))
        return;
    mMessage = received;
    SendMessage();
}

void cCustomIPSend::GetStatus(const cVNNetMessage& request)
{
    cVNNetMessage& reply = mReplyMessage;
    AddressReplyTo(request, M_REPLY_OK);
    // Byte 0 is the version and the message follows from 1, the same offsets SetStatus uses.
    reply.SetLength(1);
    reply.SetDataBufferUBYTE(kStatusVersion, 0);
    int position = 1;
    mMessage.PackMessage(reply, position);
    SyscallSendMessage(reply);
}

void cCustomIPSend::SendMessage()
{
    if (mMessage.mLength == 0)
        return;
    for (std::unique_ptr<cIPMessageSenderLong>& slot : mSenders) {
        if (slot && !slot->IsFinished())
            continue;
        // Finished senders are reclaimed only here, when their slot is needed again; the old one
        // is destroyed before its successor is built. With every slot still running the send is
        // dropped, though the message stays held.
        slot.reset();
        slot = std::make_unique<cIPMessageSenderLong>(mMessage);
        return;
    }
    DEBUG_DIAGNOSTIC_TRACE("No room for IP Message Sender");
}

int cCustomIPSend::RunningSenders() const
{
    int running = 0;
    // A slot may keep a finished sender until reuse, so an occupied slot alone does not count.
    for (const std::unique_ptr<cIPMessageSenderLong>& slot : mSenders)
        running += slot && !slot->IsFinished() ? 1 : 0;
    return running;
}
