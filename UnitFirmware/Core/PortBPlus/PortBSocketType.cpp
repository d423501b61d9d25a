/*
 * Keeps one socket type per channel and tells subscribers about it. The type can be set by a
 * direct call, which informs only on a change, or by a network message, which always informs. Both
 * write the same table, from which new subscribers are answered.
 */
#include "UnitFirmware/Core/PortBPlus/PortBSocketType.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

cPortBSocketType::cPortBSocketType(const char* name)
    : cNetObject(name, kChannels, false, false)
{
}

cPortBSocketType::~cPortBSocketType()
{
    Unregister();
}

void cPortBSocketType::SetInputSocketType(UBYTE channel, eInputSocketType type)
{
    if (channel >= kChannels) {
        DEBUG_ERR_TRACE("Out-of-range ChannelNumber = %d", int(channel));
        return;
    }
    // Drivers may set the same type repeatedly without causing network traffic.
    if (mTypes[channel] == type)
        return;
    mTypes[channel] = type;
    const UBYTE value = UBYTE(type);
    // The channel is coded in the method number: channel 5 goes out as 4101.
    InformOtherObjects(UWORD(kFirstMethod + channel), &value, 1);
}

eInputSocketType cPortBSocketType::GetInputSocketType(UBYTE channel) const
{
    return channel < kChannels ? mTypes[channel] : INPUT_SOCKET_NONE;
}

void cPortBSocketType::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Methods 4096 to 4223 are channels 0 to 127; 4224 and above go to the base class.
    if (method >= kFirstMethod && method < kFirstMethod + kChannels) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("%s channel %d: empty message", NameText(), method - kFirstMethod);
            return;
        }
        // Only byte 0 is used, and it is stored without a check against the named types.
        mTypes[method - kFirstMethod] = eInputSocketType(message.GetDataBufferUBYTE(0));
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cPortBSocketType::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < kFirstMethod || sourceMethod >= kFirstMethod + kChannels) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetLength(1);
    mReplyMessage.SetDataBufferUBYTE(UBYTE(mTypes[sourceMethod - kFirstMethod]), 0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}
