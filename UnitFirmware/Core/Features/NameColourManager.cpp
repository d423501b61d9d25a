/*
 * Keeps channel names and colours in cells of a non-volatile record and serves them both as single
 * parameters and as one status block. Parameter indexes below mChannels are names and the next
 * mChannels are colours, so with 16 channels index 3 is a name and index 19 is the colour of the
 * same channel. Text coming in from a call, a message or a status block passes through NameCell
 * before it is stored. Informing reads the stored cell back, so a value has to be stored before it
 * is informed.
 */
#include "UnitFirmware/Core/Features/NameColourManager.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <cstdio>
#include <cstring>

// The cells are claimed first and the record closed after them, because the result of Close
// decides whether their contents are kept. When it is false the defaults go into the cells before
// the sentinels are written, so the sentinels never stand around unfilled cells.
cNameColourManager::cNameColourManager(const char* name, UBYTE channels, UBYTE defaultColour, const char* prefix,
                                       cNonVolatileStorageManager& storage, int firstNumber)
    : cNetObject(name, UWORD(2 * channels), false, false)
    , mChannels(channels)
    , mFirstColourParameter(UWORD(PARAMETER_BASE + channels))
    , mRecord(storage, SENTINEL_BEGINNING, SENTINEL_END)
    , mNames(channels, nullptr)
    , mRecallFilter(channels, false)
{
    // The order and widths of the cells are the stored format: a cell per name, then one for
    // all the colours.
    for (UBYTE channel = 0; channel < mChannels; ++channel)
        mNames[channel] = mRecord.AllocateBytes(kNameCell);
    // With no channels one byte is still asked for, so the request is never for zero bytes.
    mColours = mRecord.AllocateBytes(mChannels ? mChannels : 1);
    if (!mRecord.Close()) {
        Reset(defaultColour, prefix, firstNumber);
        mRecord.WriteSentinels();
    }
}

cNameColourManager::~cNameColourManager()
{
    // Done here while the name and colour members still exist; they are gone by the time the base
    // destructor runs.
    Unregister();
}

// The length is tested before text[i] is read, so a text without a zero is not read past its end.
// Three bytes "ABC" with length 3 give ABC and six zeros; with nine or more bytes the ninth byte
// of the cell stays zero.
void cNameColourManager::NameCell(const UBYTE* text, int length, UBYTE (&cell)[kNameCell])
{
    std::memset(cell, 0, sizeof cell);
    for (int i = 0; i < kNameLength && i < length && text[i] != 0; ++i)
        cell[i] = text[i];
}

// The comparison ends at a zero the two texts share, so bytes behind the zero of a stored cell do
// not count as a difference. The channel must be in range, which the callers see to.
bool cNameColourManager::NameDiffers(UBYTE channel, const UBYTE (&cell)[kNameCell]) const
{
    return std::strncmp(reinterpret_cast<const char*>(mNames[channel]), reinterpret_cast<const char*>(cell),
                        kNameLength) != 0;
}

void cNameColourManager::StoreNameCell(UBYTE channel, const UBYTE (&cell)[kNameCell])
{
    std::memcpy(mNames[channel], cell, kNameCell);
}

// The pointer leads into the stored cell itself, so a later store shows through it; a caller that
// needs the old name must copy it first.
const char* cNameColourManager::GetChannelName(UBYTE channel) const
{
    return channel < mChannels ? reinterpret_cast<const char*>(mNames[channel]) : nullptr;
}

const UBYTE* cNameColourManager::GetChannelColour(UBYTE channel) const
{
    return channel < mChannels ? &mColours[channel] : nullptr;
}

void cNameColourManager::StoreChannelName(UBYTE channel, const char* text)
{
    if (channel >= mChannels || !text)
        return;
    UBYTE cell[kNameCell];
    // The real length of text is not known here. Passing 8 is enough, as NameCell stops at the
    // zero of a shorter text before reading beyond it.
    NameCell(reinterpret_cast<const UBYTE*>(text), kNameLength, cell);
    StoreNameCell(channel, cell);
}

void cNameColourManager::StoreChannelColour(UBYTE channel, UBYTE colour)
{
    if (channel < mChannels)
        mColours[channel] = colour;
}

void cNameColourManager::SetChannelName(UBYTE channel, const char* text)
{
    if (channel >= mChannels || !text)
        return;
    UBYTE cell[kNameCell];
    NameCell(reinterpret_cast<const UBYTE*>(text), kNameLength, cell);
    // The cut and filled cell is compared, not the raw text, so a text that differs only after its
    // eighth byte counts as unchanged and causes neither a write nor a message.
    if (!NameDiffers(channel, cell))
        return;
    StoreNameCell(channel, cell);
    InformOtherObjectsOfNewName(channel);
}

void cNameColourManager::SetChannelColour(UBYTE channel, UBYTE colour)
{
    if (channel >= mChannels || mColours[channel] == colour)
        return;
    mColours[channel] = colour;
    InformOtherObjectsOfNewColour(channel);
}

void cNameColourManager::InformOtherObjectsOfNewName(UBYTE channel)
{
    if (channel < mChannels)
        InformParameter(channel);
}

void cNameColourManager::InformOtherObjectsOfNewColour(UBYTE channel)
{
    if (channel < mChannels)
        InformParameter(UWORD(mChannels + channel));
}

// The number is appended before the cut to 8 bytes, so a long prefix can push digits out. Prefix
// "In " with firstNumber 1 names channel 0 "In 1"; a null prefix leaves the number alone.
void cNameColourManager::Reset(UBYTE colour, const char* prefix, int firstNumber)
{
    for (UBYTE channel = 0; channel < mChannels; ++channel) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%d", prefix ? prefix : "", channel + firstNumber);
        StoreChannelName(channel, text);
        mColours[channel] = colour;
    }
}

void cNameColourManager::SetChannelRecallFilter(UBYTE channel, bool safe)
{
    if (channel < mChannels)
        mRecallFilter[channel] = safe;
}

// The index must be below 2 * mChannels, which the callers see to: from mChannels up it is taken
// as a colour without a further test. A name fills all nine bytes however short its text is.
void cNameColourManager::WriteParameter(cVNNetMessage& message, UWORD index) const
{
    if (index < mChannels) {
        message.SetLength(kNameCell);
        std::memcpy(message.GetDataBuffer(), mNames[index], kNameCell);
        // A stored name read from an old image may lack its zero; the message always has one.
        message.SetDataBufferUBYTE(0, kNameLength);
    } else {
        message.SetLength(1);
        message.SetDataBufferUBYTE(mColours[index - mChannels], 0);
    }
}

// The outgoing message is a member used again for each inform, so its addresses, method, length
// and data are all set anew.
void cNameColourManager::InformParameter(UWORD index)
{
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(UWORD(PARAMETER_BASE + index));
    WriteParameter(mOutgoingMessage, index);
    InformOtherObjects(mOutgoingMessage);
}

void cNameColourManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); return;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    default: break;
    }
    // The index test keeps the accesses to mNames and mColours below inside their cells. A
    // parameter number beyond them falls through to the base class.
    if (IsParameterMethod(method) && ParameterIndex(method) < mNumberOfParameters) {
        const UWORD index = ParameterIndex(method);
        // A message without the byte it names is refused; a name without its zero ends at
        // the message's end or after 8 bytes, whichever comes first.
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Short message rejected, Method: 0x%X, Length: 0, Object Name: \"%s\"", unsigned(method),
                            NameText());
            return;
        }
        if (index < mChannels) {
            UBYTE cell[kNameCell];
            NameCell(message.GetDataBuffer(), message.GetLength(), cell);
            // Stored without a comparison, unlike SetChannelName, so setting an equal value is
            // informed again too.
            StoreNameCell(UBYTE(index), cell);
        } else {
            mColours[index - mChannels] = message.GetDataBufferUBYTE(0);
        }
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cNameColourManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (!IsParameterMethod(sourceMethod) || ParameterIndex(sourceMethod) >= mNumberOfParameters) {
        DEBUG_ERR_TRACE("Method undefined at this level");
        return;
    }
    // The reply goes to the asking object alone and carries the method number it chose, which may
    // differ from the parameter's own number.
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    WriteParameter(mReplyMessage, ParameterIndex(sourceMethod));
    SyscallSendMessage(mReplyMessage);
}

// Builds the layout that SetStatus reads. Behind the version byte, channel 2's name starts at
// names + 18 and its zero lies at names + 26. With 16 channels the colours start at names + 144
// and the block is 161 bytes long.
void cNameColourManager::GetStatus(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    mReplyMessage.SetLength(GetStatusLength());
    mReplyMessage.SetDataBufferUBYTE(kStatusVersion, 0);
    UBYTE* names = mReplyMessage.GetDataBuffer() + 1;
    for (UBYTE channel = 0; channel < mChannels; ++channel) {
        std::memcpy(names + kNameCell * channel, mNames[channel], kNameCell);
        names[kNameCell * channel + kNameLength] = 0;
    }
    std::memcpy(names + kNameCell * mChannels, mColours, mChannels);
    SyscallSendMessage(mReplyMessage);
}

void cNameColourManager::SetStatus(const cVNNetMessage& message, bool applyAll)
{
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("Short status block rejected, Length: 0, needs %d, Object Name: \"%s\"", int(GetStatusLength()),
                        NameText());
        return;
    }
    // The version is checked before the full length, because the expected length holds only for
    // this version's layout.
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != kStatusVersion) {
        DEBUG_ERR_TRACE("Bad version number in NameColourManager message, Version = %d", int(version));
        return;
    }
    // Refused whole when short: a part applied would leave names and colours of two scenes.
    if (message.GetLength() < GetStatusLength()) {
        DEBUG_ERR_TRACE("Short status block rejected, Length: %d, needs %d, Object Name: \"%s\"",
                        int(message.GetLength()), int(GetStatusLength()), NameText());
        return;
    }
    const UBYTE* names = message.GetDataBuffer() + 1;
    for (UBYTE channel = 0; channel < mChannels; ++channel) {
        // The filter counts only when applyAll is false; a full set overwrites filtered channels
        // as well.
        if (!applyAll && mRecallFilter[channel])
            continue;
        UBYTE cell[kNameCell];
        NameCell(names + kNameCell * channel, kNameCell, cell);
        // Only a changed name is written and informed, so recalling a nearly equal scene sends few
        // messages.
        if (NameDiffers(channel, cell)) {
            StoreNameCell(channel, cell);
            InformOtherObjectsOfNewName(channel);
        }
    }
    // Colours take a second pass, so the messages for changed names go out before those for
    // changed colours.
    const UBYTE* colours = names + kNameCell * mChannels;
    for (UBYTE channel = 0; channel < mChannels; ++channel) {
        if (!applyAll && mRecallFilter[channel])
            continue;
        if (colours[channel] != mColours[channel]) {
            mColours[channel] = colours[channel];
            InformOtherObjectsOfNewColour(channel);
        }
    }
}
