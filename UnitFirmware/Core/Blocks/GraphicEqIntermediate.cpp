/*
 * Keeps the faders, bypass, type and computed coefficient words of a graphic equaliser and relays
 * them between its clients and one unit or a stereo pair. Faders, bypass and type travel both ways
 * to the left unit, while the words only come from it. GraphicSet takes a full settings record and
 * reports the differences; NewBandCoeffData does the same for the words of one band. Clients
 * drawing the curve get the words as kBandWords messages, followed by a kGraphInvalidate notice.
 * mOutgoingMessage is shared by the sending methods, so each payload is written right before it is
 * sent.
 */
#include "UnitFirmware/Core/Blocks/GraphicEqIntermediate.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Blocks/ProcessingBlock.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

// Method numbers on the unit's side. This object has its own numbers for the same parameters, such
// as kFader against kUnitFader, and CreateAssignments pairs them.
constexpr UWORD kUnitBypass = PARAMETER_BASE + cGraphicEQUnit::kBypass;
constexpr UWORD kUnitSettings = PARAMETER_BASE + cGraphicEQUnit::kSettings;
constexpr UWORD kUnitType = PARAMETER_BASE + cGraphicEQUnit::kType;
constexpr UWORD kUnitBandWords = PARAMETER_BASE + cGraphicEQUnit::kBandWords;
constexpr UWORD kUnitBandRecord = PARAMETER_BASE + cGraphicEQUnit::kBandRecord;
constexpr UWORD kUnitFader = PARAMETER_BASE + cGraphicEQUnit::kFader;

// Reads five consecutive 32-bit words. With offset 1, as in a kBandWords message, they start at
// bytes 1, 5, 9, 13 and 17.
cGraphicEQUnit::sBandWords ReadWords(const cVNNetMessage& message, int offset)
{
    cGraphicEQUnit::sBandWords words;
    for (int i = 0; i < 5; ++i)
        words.mWords[i] = message.GetDataBufferSLONG(offset + 4 * i);
    return words;
}

// Counterpart of ReadWords with offset 1: byte 0 names the band and the words follow it unaligned.
void WriteBandWords(cVNNetMessage& message, int band, const cGraphicEQUnit::sBandWords& words)
{
    message.SetLength(nGraphicEQLayout::kBandWordsLength);
    message.SetDataBufferUBYTE(UBYTE(band), 0);
    for (int i = 0; i < 5; ++i)
        message.SetDataBufferSLONG(words.mWords[i], 1 + 4 * i);
}

} // namespace

cGraphicEqIntermediate::cGraphicEqIntermediate(const char* name, const char* src, const char* src2)
    : cNetObject(name, kNumberOfParameters, false, false)
{
    // These are also the values that the first settings record is compared with, so just the bands
    // that differ from them are informed.
    for (int j = 0; j < kBands; ++j) {
        mFaders[j] = cGraphicEQUnit::kZeroGainCode;
        mWords[j] = cGraphicEQUnit::DefaultWords(j);
    }
    CreateAssignments(src, src2);
}

cGraphicEqIntermediate::~cGraphicEqIntermediate()
{
    Unregister();
}

void cGraphicEqIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    const char* own = GetName();
    if (!own || !src || !*src)
        return;
    for (int j = 0; j < kBands; ++j)
        QueueParameterLink(src, UWORD(kUnitFader + j), own, UWORD(kFader + j), false, true, remove);
    QueueParameterLink(src, kUnitBypass, own, kBypass, false, true, remove);
    QueueParameterLink(src, kUnitType, own, kType, false, true, remove);
    // One way, because the words are results of the left unit and not settings that a client can
    // make.
    QueueParameterLink(src, kUnitBandWords, own, kBandWords, false, false, remove);
    if (src2 && *src2) {
        // The partner copies the left unit's computed words instead of computing its own.
        for (int j = 0; j < kBands; ++j)
            QueueParameterLink(src, UWORD(kUnitBandRecord + j), own, UWORD(kBandRecord + j), false, false, remove);
        // The partner has no fader links. A fader change reaches it inside the band record that
        // the left unit sends back through this object.
        for (int j = 0; j < kBands; ++j)
            QueueParameterLink(own, UWORD(kBandRecord + j), src2, UWORD(kUnitBandRecord + j), false, false, remove);
        QueueParameterLink(own, kBypass, src2, kUnitBypass, false, false, remove);
        QueueParameterLink(own, kType, src2, kUnitType, false, false, remove);
        QueueParameterLink(own, kSettings, src2, kUnitSettings, false, false, remove);
    }
    // Queued last and as the only link with sync. The settings record holds bypass, type and each
    // band's fader and words, so one record refreshes all copies, and GraphicSet then relays it
    // over the partner links queued before it.
    QueueParameterLink(src, kUnitSettings, own, kSettings, true, false, remove);
}

// Tests a minimum, so longer messages pass. It has to come before the payload is read.
bool cGraphicEqIntermediate::HasLength(const cVNNetMessage& message, UWORD length) const
{
    if (message.GetLength() >= length)
        return true;
    DEBUG_ERR_TRACE("Short message rejected, Method: 0x%X, Length: %d, needs %d, Object Name: \"%s\"",
                    unsigned(message.GetMethod()), message.GetLength(), length, NameText());
    return false;
}

void cGraphicEqIntermediate::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method == kSettings) {
        // GraphicSet relays the record itself, so nothing is passed on here.
        if (HasLength(message, nGraphicEQLayout::kSettingsLength))
            GraphicSet(message);
        return;
    }
    if (method == kBandWords) {
        if (HasLength(message, nGraphicEQLayout::kBandWordsLength))
            NewBandCoeffData(message);
        return;
    }
    if (method == kBypass || method == kType) {
        if (!HasLength(message, 1))
            return;
        if (method == kBypass)
            mBypass = UBYTEToBool(message.GetDataBufferUBYTE(0));
        else
            mType = message.GetDataBufferUBYTE(0);
        InformOtherObjects(message);
        return;
    }
    if (method >= kBandRecord && method < kBandRecord + kBands) {
        if (!HasLength(message, nGraphicEQLayout::kBandRecordLength))
            return;
        // The record's fader is one of the copies: a client's record reaches the left unit
        // through it, the left unit's own record changes nothing here.
        const int band = method - kBandRecord;
        // Bytes 0 and 1 hold the fader. The words behind it are relayed but not stored, as mWords
        // is fed by kBandWords and the settings record.
        const UWORD fader = message.GetDataBufferUWORD(0);
        if (fader != mFaders[band]) {
            mFaders[band] = fader;
            InformPieceOfRecord(message, *this, mOutgoingMessage, UWORD(kFader + band), eParamPayload::eUWord, fader);
        }
        // On to the stereo partner.
        InformOtherObjects(message);
        return;
    }
    if (method >= kFader && method < kFader + kBands) {
        if (!HasLength(message, 2))
            return;
        // The range test above keeps the index within 0 to kBands - 1. The message is relayed even
        // when the fader has not moved.
        mFaders[method - kFader] = message.GetDataBufferUWORD(0);
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// Sends what the caller has already put into mOutgoingMessage, so the payload and its length must
// be set first. The message names this object as its source and carries no connection or
// destination.
void cGraphicEqIntermediate::Inform(UWORD method)
{
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

// Reads the words from mWords, so a new value has to be stored before this is called.
void cGraphicEqIntermediate::SendGraphData(int band)
{
    WriteBandWords(mOutgoingMessage, band, mWords[band]);
    Inform(kBandWords);
}

void cGraphicEqIntermediate::SendGraphInvalidate()
{
    mOutgoingMessage.SetLength(1);
    mOutgoingMessage.SetDataBufferUBYTE(0, 0);
    Inform(kGraphInvalidate);
}

// Compares a full record with the copies and informs each difference as a single message. Pieces
// are built in mOutgoingMessage, which leaves the received record intact for the relay at the end.
void cGraphicEqIntermediate::GraphicSet(cVNNetMessage& message)
{
    bool graphChanged = false;
    for (int j = 0; j < kBands; ++j) {
        // Bytes 0 and 1 are bypass and type, so the bands start at 2. Band 3 begins at 2 plus
        // three record lengths, with its fader first and its words two bytes later.
        const int offset = 2 + j * nGraphicEQLayout::kBandRecordLength;
        const UWORD fader = message.GetDataBufferUWORD(offset);
        if (fader != mFaders[j]) {
            mFaders[j] = fader;
            InformPieceOfRecord(message, *this, mOutgoingMessage, UWORD(kFader + j), eParamPayload::eUWord, fader);
        }
        const cGraphicEQUnit::sBandWords words = ReadWords(message, offset + 2);
        if (words != mWords[j]) {
            mWords[j] = words;
            SendGraphData(j);
            // Changed words or a changed bypass mark the curve as outdated; a changed fader or
            // type alone does not.
            graphChanged = true;
        }
    }
    const bool bypass = UBYTEToBool(message.GetDataBufferUBYTE(0));
    if (bypass != mBypass) {
        mBypass = bypass;
        InformPieceOfRecord(message, *this, mOutgoingMessage, kBypass, eParamPayload::eBool, bypass ? 1 : 0);
        graphChanged = true;
    }
    const UBYTE type = message.GetDataBufferUBYTE(1);
    if (type != mType) {
        mType = type;
        InformPieceOfRecord(message, *this, mOutgoingMessage, kType, eParamPayload::eUByte, type);
    }
    // Sent once after all bands, so a record that changes many of them causes a single notice, and
    // the new words have gone out before it.
    if (graphChanged)
        SendGraphInvalidate();
    // On to the stereo partner.
    InformOtherObjects(message);
}

void cGraphicEqIntermediate::NewBandCoeffData(cVNNetMessage& message)
{
    const UBYTE band = message.GetDataBufferUBYTE(0);
    // The band number comes from the payload and must be checked before it indexes mWords.
    if (band >= kBands) {
        DEBUG_ERR_TRACE("%s - band %d refused", NameText(), band);
        return;
    }
    const cGraphicEQUnit::sBandWords words = ReadWords(message, 1);
    // Words that are already known cause neither a relay nor a notice, for instance when a
    // settings record brought them first.
    if (words == mWords[band])
        return;
    mWords[band] = words;
    InformOtherObjects(message);
    // Comes after the relay, so the words are sent ahead of the notice that the curve has changed.
    SendGraphInvalidate();
}

// Answers one subscription with a message for each band; byte 0 of the payload tells the receiver
// which band it holds. The reply is addressed and filled anew on each pass.
void cGraphicEqIntermediate::FlushAllGraphData(UWORD connectionId, UWORD handle, UWORD destinationMethod)
{
    for (int j = 0; j < kBands; ++j) {
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        WriteBandWords(mReplyMessage, j, mWords[j]);
        SyscallSendMessage(mReplyMessage);
    }
}

void cGraphicEqIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                             UWORD sourceMethod)
{
    // The words need several replies and are handled apart; the other methods answered below take
    // exactly one.
    if (sourceMethod == kBandWords) {
        FlushAllGraphData(connectionId, handle, destinationMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    if (sourceMethod == kBypass || sourceMethod == kType || sourceMethod == kGraphInvalidate) {
        mReplyMessage.SetLength(1);
        // kGraphInvalidate has no state behind it, so a new subscriber gets the same zero byte
        // that SendGraphInvalidate sends.
        mReplyMessage.SetDataBufferUBYTE(
            sourceMethod == kBypass ? BoolToUBYTE(mBypass) : sourceMethod == kType ? mType : UBYTE(0), 0);
    } else if (sourceMethod >= kFader && sourceMethod < kFader + kBands) {
        mReplyMessage.SetLength(2);
        mReplyMessage.SetDataBufferUWORD(mFaders[sourceMethod - kFader], 0);
    } else {
        // Settings and band records end up here too, as they are relayed but not answered from the
        // copies.
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    SyscallSendMessage(mReplyMessage);
}
