/*
 * Keeps a copy of a block's linked parameters and passes changes between the block and its other
 * subscribers. mCopies runs parallel to mParameters, so the index that Find reports for a method
 * selects both the entry and its copy. An incoming message is matched, checked for length, stored
 * and then informed; a syncing subscriber is answered from the copy without asking the block.
 * Methods outside the table go to the derived class's hooks first and to cNetObject after that.
 */
#include "UnitFirmware/Core/Audio/Blocks/BlockIntermediate.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

cBlockIntermediate::cBlockIntermediate(const char* name, UWORD numberOfParameters,
                                       const sIntermediateParameter* parameters, size_t count, const char* src,
                                       const char* src2)
    : cBlockIntermediate(name, numberOfParameters, std::vector<sIntermediateParameter>(parameters, parameters + count))
{
    // The delegated constructor has already set the name and mParameters, which CreateAssignments
    // needs.
    CreateAssignments(src, src2);
}

cBlockIntermediate::cBlockIntermediate(const char* name, UWORD numberOfParameters,
                                       std::vector<sIntermediateParameter> parameters)
    : cNetObject(name, numberOfParameters, false, false)
    , mParameters(std::move(parameters))
{
    mCopies.reserve(mParameters.size());
    // Pushed in table order so that both vectors share one index; reordering one without the other
    // would mix up the copies.
    for (const sIntermediateParameter& parameter : mParameters)
        mCopies.push_back(parameter.mInitialValue);
}

cBlockIntermediate::~cBlockIntermediate()
{
    Unregister();
}

// Searches from the front, so of two entries with the same method the first one wins. at is
// written on a match alone, which is why callers start it at 0.
const sIntermediateParameter* cBlockIntermediate::Find(UWORD method, size_t* at) const
{
    for (size_t i = 0; i < mParameters.size(); ++i) {
        if (mParameters[i].mMethod == method) {
            if (at)
                *at = i;
            return &mParameters[i];
        }
    }
    return nullptr;
}

bool cBlockIntermediate::HasLength(const cVNNetMessage& message, UWORD length) const
{
    return BlockPayloadHasLength(message, length, NameText());
}

void cBlockIntermediate::EntrypointMessage(cVNNetMessage& message)
{
    size_t at = 0;
    const sIntermediateParameter* parameter = Find(message.GetMethod(), &at);
    if (!parameter) {
        if (!OtherMessage(message))
            cNetObject::EntrypointMessage(message);
        return;
    }
    // The expected length follows from the parameter's kind, so a short message is dropped before
    // its payload is read or stored.
    if (!HasLength(message, ParamPayloadLength(parameter->mPayload)))
        return;
    const UWORD value = ReadParamPayload(message, parameter->mPayload);
    if (parameter->mOnlyChanges && value == mCopies[at])
        return;
    mCopies[at] = value;
    InformOtherObjects(message);
}

bool cBlockIntermediate::OtherMessage(cVNNetMessage&)
{
    return false;
}

bool cBlockIntermediate::TakeFromRecord(const cVNNetMessage& record, UWORD method, UWORD offset)
{
    size_t at = 0;
    const sIntermediateParameter* parameter = Find(method, &at);
    if (!parameter) {
        DEBUG_ERR_TRACE("%s - 0x%X is no linked parameter", NameText(), unsigned(method));
        return false;
    }
    const UWORD value = ReadParamPayload(record, parameter->mPayload, offset);
    if (value == mCopies[at])
        return false;
    // Stored before the inform, so a subscriber that reads the copy while it is being told already
    // gets the new value.
    mCopies[at] = value;
    InformPieceOfRecord(record, *this, mOutgoingMessage, method, parameter->mPayload, value);
    return true;
}

cVNNetMessage& cBlockIntermediate::SyncUpReply(UWORD connectionId, UWORD handle, UWORD destinationMethod)
{
    // mReplyMessage is reused by later sync-ups, so a reply has to be filled and sent before the
    // next call readdresses it.
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    return mReplyMessage;
}

void cBlockIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    size_t at = 0;
    const sIntermediateParameter* parameter = Find(sourceMethod, &at);
    if (!parameter) {
        if (!SyncUpOther(connectionId, handle, destinationMethod, sourceMethod))
            cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    cVNNetMessage& reply = SyncUpReply(connectionId, handle, destinationMethod);
    WriteParamPayload(reply, parameter->mPayload, mCopies[at]);
    SyscallSendMessage(reply);
}

bool cBlockIntermediate::SyncUpOther(UWORD, UWORD, UWORD, UWORD)
{
    return false;
}

void cBlockIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    // The first block and the intermediate follow each other; the second block only follows.
    for (const sIntermediateParameter& parameter : mParameters)
        QueueParameterLink(src, parameter.mMethod, own, parameter.mMethod, true, true, remove);
    if (!src2 || !*src2)
        return;
    for (const sIntermediateParameter& parameter : mParameters)
        QueueParameterLink(own, parameter.mMethod, src2, parameter.mMethod, true, false, remove);
}

UWORD cBlockIntermediate::GetCopy(UWORD method) const
{
    size_t at = 0;
    // 0 can be a real copy as well as the answer for an unlinked method; a caller cannot tell the
    // two apart.
    return Find(method, &at) ? mCopies[at] : 0;
}
