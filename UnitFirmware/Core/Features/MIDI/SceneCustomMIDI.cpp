/*
 * Keeps one short MIDI string, which a status message replaces and sends on, and which command 256
 * replaces silently. Both use the same unpacking, from byte 1 behind a version byte or from byte 0
 * without one. A string that fails its checks leaves the old one in place and sends nothing. A
 * status request is answered in the layout a status set takes.
 */
#include "UnitFirmware/Core/Features/MIDI/SceneCustomMIDI.h"

#include "UnitFirmware/Core/Features/MIDI/MIDIManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

cSceneCustomMIDI::cSceneCustomMIDI(const char* name, const char* midiManagerName)
    : cNetObject(name, 1, false, false)
{
    CreateAssignments(midiManagerName);
}

cSceneCustomMIDI::~cSceneCustomMIDI()
{
    // Done here, while this class's members and its EntrypointMessage still exist; the base
    // destructor runs only after they are gone.
    Unregister();
}

void cSceneCustomMIDI::CreateAssignments(const char* midiManagerName)
{
    QueueParameterLink(NameText(), kStringParameter, midiManagerName, cMIDIManager::kOffNodeOut, false, false);
}

void cSceneCustomMIDI::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_ALL_SET_CURRENT_STORE:
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case kStoreCommand: UnpackMessageData(message, 0); return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

bool cSceneCustomMIDI::UnpackMessageData(const cVNNetMessage& message, int position)
{
    if (message.GetLength() <= position) {
        DEBUG_ERR_TRACE("%s: message without its MIDI string length", NameText());
        return false;
    }
    const UBYTE length = message.GetDataBufferUBYTE(position);
    if (length > kMaxLength) {
        DEBUG_ERR_TRACE("Length %d greater max allowed MIDI string length", int(length));
        return false;
    }
    // A status with length byte 3 at position 1 needs 1 + 1 + 3 = 5 bytes; bytes beyond those are
    // ignored.
    if (message.GetLength() < position + 1 + length) {
        DEBUG_ERR_TRACE("%s: MIDI string of %d bytes runs past the message", NameText(), int(length));
        return false;
    }
    // Written only after all three checks. A shorter string leaves old bytes behind it in mString,
    // so readers must stop at mLength.
    mLength = length;
    for (int i = 0; i < length; ++i)
        mString[size_t(i)] = message.GetDataBufferUBYTE(position + 1 + i);
    return true;
}

void cSceneCustomMIDI::SetStatus(const cVNNetMessage& message)
{
    const UBYTE version = message.GetLength() > 0 ? message.GetDataBufferUBYTE(0) : 0;
    if (version != kStatusVersion) {
        DEBUG_ERR_TRACE("Mismatched version numbers: %d", int(version));
        return;
    }
    // A refused string sends nothing (rather than the previous preset's string again).
    if (UnpackMessageData(message, 1))
        SendMIDIStringMessage();
}

void cSceneCustomMIDI::GetStatus(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    // Version, length, then the string: 2 bytes when it is empty, 51 at most.
    mReplyMessage.SetLength(UWORD(mLength + 2));
    mReplyMessage.SetDataBufferUBYTE(kStatusVersion, 0);
    mReplyMessage.SetDataBufferUBYTE(mLength, 1);
    for (int i = 0; i < mLength; ++i)
        mReplyMessage.SetDataBufferUBYTE(mString[size_t(i)], 2 + i);
    SyscallSendMessage(mReplyMessage);
}

void cSceneCustomMIDI::SendMIDIStringMessage()
{
    if (mLength == 0)
        return;
    InformOtherObjects(kStringParameter, mString.data(), mLength);
}
