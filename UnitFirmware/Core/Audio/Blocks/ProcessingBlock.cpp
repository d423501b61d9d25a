/*
 * Turns the messages a processing block receives into calls of its hooks and lets its subscribers
 * know when it holds another value than was sent. EntrypointMessage sorts a message into store
 * message, parameter or command; what none of them takes goes on to cNetObject. A parameter
 * message passes a length check, then ParameterMessage, then the forward to the other subscribers,
 * and last a comparison of the held value with the sent one. The free functions read and write
 * single values by payload kind. mTold links that comparison to InformParameter, while
 * mOutgoingMessage carries informs and mReplyMessage carries answers to one receiver.
 */
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"

#include <cstdarg>
#include <cstdio>

UWORD ParamPayloadLength(eParamPayload payload)
{
    switch (payload) {
    case eParamPayload::eUByte:
    case eParamPayload::eBool: return 1;
    case eParamPayload::eUWord:
    case eParamPayload::eSWord:
    case eParamPayload::eGain: return 2;
    case eParamPayload::eRecord: break;
    }
    return 0;
}

std::string FormatBlockName(const char* format, ...)
{
    // A name longer than 127 characters is cut to fit, and vsnprintf still ends it with a zero, so
    // the conversion to std::string stays within the buffer.
    char name[128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(name, sizeof name, format, arguments);
    va_end(arguments);
    return name;
}

void WriteParamPayload(cVNNetMessage& message, eParamPayload payload, UWORD value)
{
    message.SetLength(ParamPayloadLength(payload));
    switch (payload) {
    case eParamPayload::eUByte: message.SetDataBufferUBYTE(UBYTE(value), 0); break;
    case eParamPayload::eBool: message.SetDataBufferUBYTE(BoolToUBYTE(value != 0), 0); break;
    case eParamPayload::eUWord:
    case eParamPayload::eSWord:
    case eParamPayload::eGain: message.SetDataBufferUWORD(value, 0); break;
    case eParamPayload::eRecord: break;
    }
}

namespace {

/// Informs the subscribers of sender's method but the one reached over (connectionId, source).
void InformAllBut(UWORD connectionId, UWORD source, cNetObject& sender, cVNNetMessage& message, UWORD method,
                  eParamPayload payload, UWORD value)
{
    // Connection and source do not name the sender here but the subscriber to leave out, as they
    // would in a message received from it.
    message.SetConnectionId(connectionId);
    message.SetDestination(cVNNetMessage::kNoHandle);
    message.SetSource(source);
    message.SetMethod(method);
    WriteParamPayload(message, payload, value);
    // Every copy leaves with the sender's own handle as its source.
    sender.InformOtherObjects(message);
}

} // namespace

void InformSubscribers(cNetObject& sender, cVNNetMessage& message, UWORD method, eParamPayload payload, UWORD value)
{
    // Connection 0xFFFF matches no subscriber, so every subscriber hears it.
    InformAllBut(cVNNetMessage::kNoConnection, sender.GetHandle(), sender, message, method, payload, value);
}

void InformPieceOfRecord(const cVNNetMessage& record, cNetObject& sender, cVNNetMessage& message, UWORD method,
                         eParamPayload payload, UWORD value)
{
    InformAllBut(record.GetConnectionId(), record.GetSource(), sender, message, method, payload, value);
}

bool CameFromLocalObject(const cVNNetMessage& message, const char* name)
{
    // A null or empty name gives kNoHandle, which the return line rules out first: otherwise a
    // message whose source is kNoHandle could pass as one from the block.
    const UWORD handle = name && *name ? gRegistryRouter->GetHandle(name) : cVNNetMessage::kNoHandle;
    return handle != cVNNetMessage::kNoHandle && message.GetConnectionId() == 0 && message.GetSource() == handle;
}

UWORD ReadParamPayload(const cVNNetMessage& message, eParamPayload payload, UWORD offset)
{
    switch (payload) {
    case eParamPayload::eUByte: return message.GetDataBufferUBYTE(offset);
    case eParamPayload::eBool: return UBYTEToBool(message.GetDataBufferUBYTE(offset)) ? 1 : 0;
    case eParamPayload::eUWord:
    case eParamPayload::eSWord: return message.GetDataBufferUWORD(offset);
    case eParamPayload::eGain: return GainToUWORD(UWORDToGain(message.GetDataBufferUWORD(offset)));
    case eParamPayload::eRecord: break;
    }
    return 0;
}

bool BlockPayloadHasLength(const cVNNetMessage& message, UWORD length, const char* objectName)
{
    if (message.GetLength() >= length)
        return true;
    DEBUG_ERR_TRACE("Short message rejected, Method: 0x%X, Length: %d, needs %d, Object Name: \"%s\"",
                    unsigned(message.GetMethod()), message.GetLength(), length, objectName ? objectName : "(null)");
    return false;
}

// Without a status layout only the defaults message stays enabled. SetStatus and SendStatusReply
// dereference mStatus unchecked and rely on this mask. payloads and status are kept as pointers,
// so they must outlive the block.
cProcessingBlock::cProcessingBlock(const char* name, UWORD numberOfParameters, bool ticked,
                                   const eParamPayload* payloads, unsigned storeMessages,
                                   const sBlockStatusLayout* status, bool recallFilter)
    : cNetObject(name, numberOfParameters, ticked, false)
    , mPayloads(payloads)
    , mStoreMessages(status ? storeMessages : storeMessages & eDefaults)
    , mStatus(status)
    , mRecallFilter(recallFilter)
{
}

cProcessingBlock::~cProcessingBlock() = default;

void cProcessingBlock::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
        if (mStoreMessages & eStatus) {
            SetStatus(message);
            return;
        }
        break;
    case M_ALL_GET_CURRENT_STORE:
        if (mStoreMessages & eStatus) {
            SendStatusReply(message);
            return;
        }
        break;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        if (mStoreMessages & eDefaults) {
            LoadDefaults();
            return;
        }
        break;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // A protected block still consumes message 14; falling through would hand it to cNetObject
        // as if the block did not serve it.
        if (mStoreMessages & eStatusIfNotSafed) {
            if (!mRecallFilter)
                SetStatus(message);
            return;
        }
        break;
    default:
        if (IsParameterMethod(method) && ParameterIndex(method) < mNumberOfParameters) {
            // A short message ends here, before the block has changed and before anyone else is
            // told.
            if (!PayloadHasLength(message, ParameterPayloadLength(ParameterIndex(method))))
                return;
            // Forgets what earlier calls told, so that only an inform sent while this message is
            // handled can suppress the one below.
            mTold = {};
            if (ParameterMessage(message))
                InformOtherObjects(message);
            // Comes after the forward so that the held value follows the sent one. With 900 sent
            // and silently limited to 800, the other subscribers get 900 and then 800, and the
            // sender gets 800.
            InformHeldValueIfNotTaken(message);
            return;
        }
        if (IsCommandMethod(method) && CommandMessage(message))
            return;
        break;
    }
    cNetObject::EntrypointMessage(message);
}

void cProcessingBlock::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    UWORD value = 0;
    if (IsParameterMethod(sourceMethod) && ParameterIndex(sourceMethod) < mNumberOfParameters &&
        PayloadKind(ParameterIndex(sourceMethod)) != eParamPayload::eRecord &&
        ParameterValue(ParameterIndex(sourceMethod), value)) {
        SendParameterValue(connectionId, handle, destinationMethod, ParameterIndex(sourceMethod), value);
        return;
    }
    cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
}

void cProcessingBlock::InformHeldValueIfNotTaken(const cVNNetMessage& message)
{
    const UWORD index = ParameterIndex(message.GetMethod());
    const eParamPayload kind = PayloadKind(index);
    UWORD held = 0;
    if (kind == eParamPayload::eRecord || !ParameterValue(index, held))
        return;
    // Compared as the value travels: a boolean as set or clear, a byte as its low byte. Read raw:
    // the block has already reported a bad boolean byte.
    const bool byte = kind == eParamPayload::eBool || kind == eParamPayload::eUByte;
    const UWORD sent = byte ? message.GetDataBufferUBYTE(0) : message.GetDataBufferUWORD(0);
    // A gain is compared as raw codes: if the sender used the second code for off, it differs from
    // a held 0, and everyone is told the held code.
    const bool taken = kind == eParamPayload::eBool    ? (held != 0) == (sent != 0)
                       : kind == eParamPayload::eUByte ? UBYTE(held) == UBYTE(sent)
                                                       : held == sent;
    // Skips the inform only if the last thing InformParameter told was this same index and value;
    // a hook that informs 800 itself does not cause a second 800.
    if (taken || (mTold.mValid && mTold.mIndex == index && mTold.mValue == held))
        return;
    // Refused, limited, or a code that means the same: the sender, an intermediate above all,
    // would otherwise keep and show a value the block does not hold.
    InformParameter(index, held);
}

void cProcessingBlock::LoadDefaults() { }

bool cProcessingBlock::CommandMessage(const cVNNetMessage&)
{
    return false;
}

UWORD cProcessingBlock::ParameterPayloadLength(UWORD index) const
{
    return ParamPayloadLength(PayloadKind(index));
}

void cProcessingBlock::WriteStatus(cVNNetMessage&) const { }

void cProcessingBlock::ApplyStatus(const cVNNetMessage&) { }

eParamPayload cProcessingBlock::PayloadKind(UWORD index) const
{
    // An index past the last parameter counts as a record, so the table is not read out of range
    // and no single value is read or written for it.
    return index < mNumberOfParameters ? mPayloads[index] : eParamPayload::eRecord;
}

UWORD cProcessingBlock::ParameterPayload(const cVNNetMessage& message) const
{
    return ReadParamPayload(message, PayloadKind(ParameterIndex(message.GetMethod())));
}

bool cProcessingBlock::PayloadHasLength(const cVNNetMessage& message, UWORD length) const
{
    return BlockPayloadHasLength(message, length, NameText());
}

void cProcessingBlock::InformParameter(UWORD index, UWORD value)
{
    const eParamPayload kind = PayloadKind(index);
    if (kind == eParamPayload::eRecord) {
        DEBUG_ERR_TRACE("%s - parameter %d is not a single value", NameText(), index);
        return;
    }
    InformSubscribers(*this, mOutgoingMessage, UWORD(PARAMETER_BASE + index), kind, value);
    mTold = {true, index, value};
}

void cProcessingBlock::SendParameterValue(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD index,
                                          UWORD value)
{
    // destinationMethod is the method number the subscriber listens on, which may differ from the
    // number the parameter has here.
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    WriteParamPayload(mReplyMessage, PayloadKind(index), value);
    SyscallSendMessage(mReplyMessage);
}

void cProcessingBlock::SendStatusReply(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    // The length has to cover the whole record before WriteStatus fills it; byte 0 is the version,
    // so the hook's fields start at offset 1.
    mReplyMessage.SetLength(mStatus->mLength);
    mReplyMessage.SetDataBufferUBYTE(mStatus->mVersion, 0);
    WriteStatus(mReplyMessage);
    SyscallSendMessage(mReplyMessage);
}

void cProcessingBlock::SetStatus(const cVNNetMessage& status)
{
    if (!PayloadHasLength(status, 1))
        return;
    const UBYTE version = status.GetDataBufferUBYTE(0);
    // Both ends are accepted: with an oldest version of 2 and a current one of 3, records 2 and 3
    // pass, 1 and 4 do not.
    if (version < mStatus->mOldestVersion || version > mStatus->mVersion) {
        DebugErrTrace(mStatus->mSourceFile, __LINE__, __PRETTY_FUNCTION__, "%s", mStatus->mVersionMismatchText);
        DEBUG_ERR_TRACE("%s - status version %d, accepted %d to %d", NameText(), version, mStatus->mOldestVersion,
                        mStatus->mVersion);
        return;
    }
    // An accepted older version needs the current length too, so ApplyStatus can read each field
    // of the layout without length checks of its own.
    if (PayloadHasLength(status, mStatus->mLength))
        ApplyStatus(status);
}
