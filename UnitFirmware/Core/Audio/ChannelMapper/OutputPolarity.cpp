/*
 * Keeps one inversion flag per output in storage, three groups of flags between two sentinels, and
 * serves them as network parameters. One parameter index runs across the groups, and FlagCell
 * turns it into a cell. Single writes, status blocks and resets all change flags through SetFlag,
 * which stores the flag and then tells the listener. Informing other objects is a separate step,
 * taken on the message paths and left out by the three setters for single outputs.
 */
#include "UnitFirmware/Core/Audio/ChannelMapper/OutputPolarity.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <cstring>

cOutputPolarity::cOutputPolarity(const char* name, cNonVolatileStorageManager& storage,
                                 cOutputPolarityListener* channelMapper)
    : cNetObject(name, kNumberOfOutputs, false, false)
    , mChannelMapper(channelMapper)
{
    // The order of the cells is the unit's stored layout: never change it.
    const unsigned long sizes[5] = {sizeof(UWORD), kNumberOfLocalOutputs, kNumberOfTetherOutputs, kNumberOfPortBOutputs,
                                    sizeof(UWORD)};
    UBYTE* cells[5] = {};
    bool allocated = true;
    for (int i = 0; i < 5; ++i) {
        cells[i] = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizes[i]));
        allocated = allocated && cells[i] != nullptr;
    }
    // One failed cell moves all five into memory, so the flags are never split between storage and
    // heap. The block is 2 + 12 + 128 + 128 + 2 = 272 bytes in the same order: local flags at
    // offset 2, Tether at 14, port B at 142.
    if (!allocated) {
        DEBUG_ERR_TRACE("No room for \"%s\" in the non-volatile storage; kept in memory only", NameText());
        unsigned long total = 0;
        for (unsigned long size : sizes)
            total += size;
        mFallbackCells = std::make_unique<UBYTE[]>(total);
        UBYTE* next = mFallbackCells.get();
        for (int i = 0; i < 5; ++i) {
            cells[i] = next;
            next += sizes[i];
        }
    }
    mStartSentinel = cells[0];
    mLocalFlags = cells[1];
    mTetherFlags = cells[2];
    mPortBFlags = cells[3];
    mEndSentinel = cells[4];

    // Fallback cells hold nothing from an earlier run, so the sentinel check is skipped for them
    // and the flags start cleared.
    const bool stored =
        IsKeptInStorage() && storage.AreSentinelsCorrect(reinterpret_cast<UWORD*>(mStartSentinel), SENTINEL_BEGINNING,
                                                         reinterpret_cast<UWORD*>(mEndSentinel), SENTINEL_END, name);
    if (!stored) {
        std::memset(mLocalFlags, 0, kNumberOfLocalOutputs);
        std::memset(mTetherFlags, 0, kNumberOfTetherOutputs);
        std::memset(mPortBFlags, 0, kNumberOfPortBOutputs);
        // The sentinels may sit at odd addresses: only ever copied, never dereferenced as words.
        const UWORD start = SENTINEL_BEGINNING;
        const UWORD end = SENTINEL_END;
        std::memcpy(mStartSentinel, &start, sizeof start);
        std::memcpy(mEndSentinel, &end, sizeof end);
    }
}

cOutputPolarity::~cOutputPolarity()
{
    // mFallbackCells is freed only after this body, so the flags still exist while the object is
    // being unregistered.
    Unregister();
}

// Indexes 0-11 are local, 12-139 Tether and 140-267 port B, so index 15 gives mTetherFlags[3].
// From 268 on the result is null, which the callers here do not test: they must keep the index in
// range themselves.
UBYTE* cOutputPolarity::FlagCell(UWORD index) const
{
    if (index < kFirstTetherParameter)
        return mLocalFlags + index;
    if (index < kFirstPortBParameter)
        return mTetherFlags + (index - kFirstTetherParameter);
    if (index < kNumberOfOutputs)
        return mPortBFlags + (index - kFirstPortBParameter);
    return nullptr;
}

// The index must be below 268, since the cell is written without a null test. The flag is stored
// before the listener is called, because the listener makes the output's entry from the stored
// flag. It is given the number within the group: index 15 is reported as Tether output 3.
void cOutputPolarity::SetFlag(UWORD index, bool inverted)
{
    *FlagCell(index) = inverted ? 1 : 0;
    if (!mChannelMapper)
        return;
    if (index < kFirstTetherParameter)
        mChannelMapper->NewLocalOutputPolarity(UBYTE(index));
    else if (index < kFirstPortBParameter)
        mChannelMapper->NewTetherPolarity(UBYTE(index - kFirstTetherParameter));
    else
        mChannelMapper->NewPortBPolarity(UBYTE(index - kFirstPortBParameter));
}

bool cOutputPolarity::NewLocalOutputPolarity(UBYTE output, bool inverted)
{
    if (output >= kNumberOfLocalOutputs) {
        DEBUG_ERR_TRACE("Local output %d has no polarity", output);
        return false;
    }
    SetFlag(output, inverted);
    return true;
}

bool cOutputPolarity::NewTetherPolarity(UBYTE output, bool inverted)
{
    // Without this check output 128 would become index 140, which is the first port B output.
    if (output >= kNumberOfTetherOutputs) {
        DEBUG_ERR_TRACE("Tether output %d has no polarity", output);
        return false;
    }
    SetFlag(UWORD(kFirstTetherParameter + output), inverted);
    return true;
}

bool cOutputPolarity::NewPortBPolarity(UBYTE output, bool inverted)
{
    if (output >= kNumberOfPortBOutputs) {
        DEBUG_ERR_TRACE("Port B output %d has no polarity", output);
        return false;
    }
    SetFlag(UWORD(kFirstPortBParameter + output), inverted);
    return true;
}

bool cOutputPolarity::IsLocalOutputInverted(UWORD output) const
{
    // The range test comes first so that an output outside the group is never used as an array
    // index.
    return output < kNumberOfLocalOutputs && mLocalFlags[output] != 0;
}

bool cOutputPolarity::IsTetherOutputInverted(UWORD output) const
{
    return output < kNumberOfTetherOutputs && mTetherFlags[output] != 0;
}

bool cOutputPolarity::IsPortBOutputInverted(UWORD output) const
{
    return output < kNumberOfPortBOutputs && mPortBFlags[output] != 0;
}

void cOutputPolarity::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method >= PARAMETER_BASE && method < PARAMETER_BASE + kNumberOfOutputs) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Empty polarity write 0x%X for \"%s\"; ignored", method, NameText());
            return;
        }
        // Stored and made again even when unchanged, and passed on all the same.
        SetFlag(ParameterIndex(method), message.GetDataBufferUBYTE(0) != 0);
        InformOtherObjects(message);
        return;
    }
    switch (method) {
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE: Reset(); break;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); break;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // Recall safe holds back this method only; M_ALL_SET_CURRENT_STORE and the return to
        // defaults apply regardless.
        if (!mRecallSafe)
            SetStatus(message);
        break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cOutputPolarity::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_BASE || sourceMethod >= PARAMETER_BASE + kNumberOfOutputs) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // Answers a single object with the stored flag, sent to its handle under the method it named,
    // where InformFlag addresses no handle.
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTE(*FlagCell(ParameterIndex(sourceMethod)));
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// The block is 269 bytes: version at 0, local flags at 1-12, Tether at 13-140 and port B at
// 141-268. SetStatus reads flag k at byte 1 + k, so the groups must stay in parameter order.
void cOutputPolarity::WriteStatus(cVNNetMessage& message) const
{
    message.SetLength(0);
    message.SetMinCapacity(kStatusLength);
    message.AppendDataBufferUBYTE(OUTPUT_POLARITY_VERSION1);
    message.AppendDataBufferUBYTES(mLocalFlags, kNumberOfLocalOutputs);
    message.AppendDataBufferUBYTES(mTetherFlags, kNumberOfTetherOutputs);
    message.AppendDataBufferUBYTES(mPortBFlags, kNumberOfPortBOutputs);
}

void cOutputPolarity::GetStatus(const cVNNetMessage& request)
{
    WriteStatus(mReplyMessage);
    AddressReplyTo(request, M_REPLY_OK);
    SyscallSendMessage(mReplyMessage);
}

bool cOutputPolarity::SetStatus(const cVNNetMessage& message)
{
    // The length is tested first because an empty message has no version byte to read.
    if (message.GetLength() < 1 || message.GetDataBufferUBYTE(0) != OUTPUT_POLARITY_VERSION1) {
        DEBUG_ERR_TRACE("Version number mismatch");
        return false;
    }
    // Read by index: a short block would be read past its end.
    if (message.GetLength() < kStatusLength) {
        DEBUG_ERR_TRACE("Polarity status of %d bytes for \"%s\" is shorter than its %d bytes; ignored",
                        message.GetLength(), NameText(), kStatusLength);
        return false;
    }
    for (UWORD index = 0; index < kNumberOfOutputs; ++index) {
        const UBYTE received = message.GetDataBufferUBYTE(1 + index);
        // Compared as on or off, not as bytes: a received 7 matches a stored 1 and is skipped, so
        // no entry is made again and nobody is informed.
        if ((received != 0) == (*FlagCell(index) != 0))
            continue;
        SetFlag(index, received != 0);
        InformFlag(index, received);
    }
    return true;
}

void cOutputPolarity::Reset()
{
    for (UWORD index = 0; index < kFirstPortBParameter; ++index) {
        if (*FlagCell(index) == 0)
            continue;
        SetFlag(index, false);
        InformFlag(index, 0);
    }
    // The option card's outputs are informed whatever they were.
    for (UWORD index = kFirstPortBParameter; index < kNumberOfOutputs; ++index) {
        SetFlag(index, false);
        InformFlag(index, 0);
    }
}

void cOutputPolarity::InformFlag(UWORD index, UBYTE value)
{
    // The message is a reused member, so payload, addresses and method are all set afresh. Index
    // 15 goes out as method PARAMETER_BASE + 15.
    cVNNetMessage& message = mOutgoingMessage;
    message.SetLength(0);
    message.AppendDataBufferUBYTE(value);
    message.SetConnectionId(cVNNetMessage::kNoConnection);
    message.SetDestination(cVNNetMessage::kNoHandle);
    message.SetSource(cVNNetMessage::kNoHandle);
    message.SetMethod(UWORD(PARAMETER_BASE + index));
    InformOtherObjects(message);
}
