/*
 * Stands between clients and one or two processing blocks: a table of methods and payload kinds
 * decides which messages are kept and relayed, and the rest go to cNetObject. mParameters and
 * mCopies run in parallel, so the index Find hands back picks the copy that belongs to a method.
 * EntrypointMessage writes the copies, while UpdateNewObject and GetCopy read them. The
 * constructor fills the copies before it queues the links that bring in messages.
 */
#include "UnitFirmware/Core/Blocks/BlockIntermediate.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

// The table is kept by pointer and not copied, so it must outlive this object.
cBlockIntermediate::cBlockIntermediate(const char* name, UWORD numberOfParameters,
                                       const sIntermediateParameter* parameters, size_t count, const char* src,
                                       const char* src2)
    : cNetObject(name, numberOfParameters, false, false), mParameters(parameters), mCount(count)
{
    mCopies.reserve(count);
    for (size_t i = 0; i < count; ++i)
        mCopies.push_back(parameters[i].mInitialValue);
    CreateAssignments(src, src2);
}

cBlockIntermediate::~cBlockIntermediate()
{
    Unregister();
}

const sIntermediateParameter* cBlockIntermediate::Find(UWORD method, size_t* at) const
{
    // The first match wins. On a miss at stays untouched, so callers test the result before they
    // index mCopies.
    for (size_t i = 0; i < mCount; ++i) {
        if (mParameters[i].mMethod == method) {
            if (at)
                *at = i;
            return &mParameters[i];
        }
    }
    return nullptr;
}

void cBlockIntermediate::EntrypointMessage(cVNNetMessage& message)
{
    size_t at = 0;
    const sIntermediateParameter* parameter = Find(message.GetMethod(), &at);
    if (!parameter) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const UWORD length = ParamPayloadLength(parameter->mPayload);
    // A longer message passes; a short one is dropped before the copy changes or anything is
    // relayed.
    if (message.GetLength() < length) {
        DEBUG_ERR_TRACE("Short message rejected, Method: 0x%X, Length: %d, needs %d, Object Name: \"%s\"",
                        unsigned(message.GetMethod()), message.GetLength(), length, NameText());
        return;
    }
    mCopies[at] = ReadParamPayload(message, parameter->mPayload);
    // Relayed even when the value equals the copy already held.
    InformOtherObjects(message);
}

void cBlockIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                         UWORD sourceMethod)
{
    size_t at = 0;
    const sIntermediateParameter* parameter = Find(sourceMethod, &at);
    if (!parameter) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    // The reply carries the subscriber's method number; sourceMethod only selects the copy.
    mReplyMessage.SetMethod(destinationMethod);
    WriteParamPayload(mReplyMessage, parameter->mPayload, mCopies[at]);
    SyscallSendMessage(mReplyMessage);
}

void cBlockIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    // The first block and the intermediate follow each other; the second block only follows.
    for (size_t i = 0; i < mCount; ++i)
        QueueParameterLink(src, mParameters[i].mMethod, own, mParameters[i].mMethod, true, true, remove);
    if (!src2 || !*src2)
        return;
    for (size_t i = 0; i < mCount; ++i)
        QueueParameterLink(own, mParameters[i].mMethod, src2, mParameters[i].mMethod, true, false, remove);
}

UWORD cBlockIntermediate::GetCopy(UWORD method) const
{
    size_t at = 0;
    return Find(method, &at) ? mCopies[at] : 0;
}
