/*
 * Stands between a graphic EQ unit and its clients. Links queued at construction bring the unit's
 * parameters here, and the messages that need more than a plain copy go through OtherMessage,
 * which checks their length and routes them. Biquad words that differ from mWords are stored, sent
 * on to clients and followed by a graph invalidate. Given a second source, the object also relays
 * band records and settings to that unit. Outgoing notices share mOutgoingMessage, so its payload
 * must be filled before Inform sends it.
 */
#include "UnitFirmware/Core/Audio/Blocks/GraphicEqIntermediate.h"

#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

// Method numbers on the unit's side of a link. From the band records on they are one lower than
// this class's own: band 0's fader is index 32 at the unit and 33 here, so the two sets must not
// be mixed up.
constexpr UWORD kUnitBypass = PARAMETER_BASE + cGraphicEQUnit::kBypass;
constexpr UWORD kUnitSettings = PARAMETER_BASE + cGraphicEQUnit::kSettings;
constexpr UWORD kUnitType = PARAMETER_BASE + cGraphicEQUnit::kType;
constexpr UWORD kUnitBandWords = PARAMETER_BASE + cGraphicEQUnit::kBandWords;
constexpr UWORD kUnitBandRecord = PARAMETER_BASE + cGraphicEQUnit::kBandRecord;
constexpr UWORD kUnitFader = PARAMETER_BASE + cGraphicEQUnit::kFader;

cGraphicEQUnit::sBandWords ReadWords(const cVNNetMessage& message, int offset)
{
    cGraphicEQUnit::sBandWords words;
    for (int i = 0; i < 5; ++i)
        words.mWords[i] = message.GetDataBufferSLONG(offset + 4 * i);
    return words;
}

// Puts the band in byte 0 and word i at 1 + 4 * i, so the last word fills bytes 17 to 20 of the
// 21. Addressing is left to the caller.
void WriteBandWords(cVNNetMessage& message, int band, const cGraphicEQUnit::sBandWords& words)
{
    message.SetLength(nGraphicEQLayout::kBandWordsLength);
    message.SetDataBufferUBYTE(UBYTE(band), 0);
    for (int i = 0; i < 5; ++i)
        message.SetDataBufferSLONG(words.mWords[i], 1 + 4 * i);
}

/// The copies clients read and set: bypass and type, and the faders at 0 dB.
std::vector<sIntermediateParameter> Parameters()
{
    std::vector<sIntermediateParameter> parameters = {
        {cGraphicEqIntermediate::kBypass, eParamPayload::eBool, 0},
        {cGraphicEqIntermediate::kType, eParamPayload::eUByte, 0},
    };
    for (int j = 0; j < cGraphicEqIntermediate::kBands; ++j)
        parameters.push_back(
            {UWORD(cGraphicEqIntermediate::kFader + j), eParamPayload::eUWord, cGraphicEQUnit::kZeroGainCode});
    return parameters;
}

} // namespace

cGraphicEqIntermediate::cGraphicEqIntermediate(const char* name, const char* src, const char* src2)
    : cBlockIntermediate(name, kNumberOfParameters, Parameters())
{
    // Flat words agree with the fader copies' 0 dB start. Later messages are compared with these
    // words to decide whether clients need to hear of a change.
    for (int j = 0; j < kBands; ++j)
        mWords[j] = cGraphicEQUnit::DefaultWords(j);
    CreateAssignments(src, src2);
}

void cGraphicEqIntermediate::CreateAssignments(const char* src, const char* src2, bool remove)
{
    // Without a source nothing is linked, not even the partner. To undo the links, pass the same
    // names with remove set, so that the same branches are taken.
    const char* own = GetName();
    if (!own || !src || !*src)
        return;
    for (int j = 0; j < kBands; ++j)
        QueueParameterLink(src, UWORD(kUnitFader + j), own, UWORD(kFader + j), false, true, remove);
    QueueParameterLink(src, kUnitBypass, own, kBypass, false, true, remove);
    QueueParameterLink(src, kUnitType, own, kType, false, true, remove);
    QueueParameterLink(src, kUnitBandWords, own, kBandWords, false, false, remove);
    if (src2 && *src2) {
        // The partner copies the left unit's computed words instead of computing its own.
        for (int j = 0; j < kBands; ++j)
            QueueParameterLink(src, UWORD(kUnitBandRecord + j), own, UWORD(kBandRecord + j), false, false, remove);
        for (int j = 0; j < kBands; ++j)
            QueueParameterLink(own, UWORD(kBandRecord + j), src2, UWORD(kUnitBandRecord + j), false, false, remove);
        QueueParameterLink(own, kBypass, src2, kUnitBypass, false, false, remove);
        QueueParameterLink(own, kType, src2, kUnitType, false, false, remove);
        QueueParameterLink(own, kSettings, src2, kUnitSettings, false, false, remove);
    }
    QueueParameterLink(src, kUnitSettings, own, kSettings, true, false, remove);
}

// True means the message is finished with, which includes one of the wrong length: it is dropped
// without changing anything. The record range ends where kFader begins, so fader methods return
// false.
bool cGraphicEqIntermediate::OtherMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method == kSettings) {
        if (HasLength(message, nGraphicEQLayout::kSettingsLength))
            GraphicSet(message);
        return true;
    }
    if (method == kBandWords) {
        if (HasLength(message, nGraphicEQLayout::kBandWordsLength))
            NewBandCoeffData(message);
        return true;
    }
    if (method >= kBandRecord && method < kBandRecord + kBands) {
        if (!HasLength(message, nGraphicEQLayout::kBandRecordLength))
            return true;
        // The record's fader is one of the copies: a client's record reaches the left unit
        // through it, the left unit's own record changes nothing here.
        TakeFromRecord(message, UWORD(kFader + (method - kBandRecord)), 0);
        // On to the stereo partner.
        InformOtherObjects(message);
        return true;
    }
    return false;
}

// Sets only the addressing and the method; the length and payload the caller left in
// mOutgoingMessage go out as they are.
void cGraphicEqIntermediate::Inform(UWORD method)
{
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    InformOtherObjects(mOutgoingMessage);
}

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

void cGraphicEqIntermediate::GraphicSet(cVNNetMessage& message)
{
    bool graphChanged = false;
    for (int j = 0; j < kBands; ++j) {
        // Bypass and type take bytes 0 and 1, so band 3's record starts at 2 + 3 * 22 = 68 and its
        // words at 70; band 27's ends at byte 617, the last one.
        const int offset = 2 + j * nGraphicEQLayout::kBandRecordLength;
        TakeFromRecord(message, UWORD(kFader + j), UWORD(offset));
        const cGraphicEQUnit::sBandWords words = ReadWords(message, offset + 2);
        if (words != mWords[j]) {
            // Stored first, because SendGraphData reads the words from mWords.
            mWords[j] = words;
            SendGraphData(j);
            graphChanged = true;
        }
    }
    // A bypass change makes the graph stale even when no words differ; a type change alone does
    // not. However many bands changed, one invalidate follows them all.
    if (TakeFromRecord(message, kBypass, 0))
        graphChanged = true;
    TakeFromRecord(message, kType, 1);
    if (graphChanged)
        SendGraphInvalidate();
    // On to the stereo partner.
    InformOtherObjects(message);
}

void cGraphicEqIntermediate::NewBandCoeffData(cVNNetMessage& message)
{
    const UBYTE band = message.GetDataBufferUBYTE(0);
    // The band number comes from the message and indexes mWords, so anything above 27 must stop
    // here.
    if (band >= kBands) {
        DEBUG_ERR_TRACE("%s - band %d refused", NameText(), band);
        return;
    }
    const cGraphicEQUnit::sBandWords words = ReadWords(message, 1);
    // Repeated words end here, which spares clients a needless redraw.
    if (words == mWords[band])
        return;
    mWords[band] = words;
    InformOtherObjects(message);
    SendGraphInvalidate();
}

// One method number stands for all 28 bands, so syncing up the band words takes 28 replies, each
// addressed anew through SyncUpReply.
bool cGraphicEqIntermediate::SyncUpOther(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod == kBandWords) {
        // Every band's words, one message each.
        for (int j = 0; j < kBands; ++j) {
            cVNNetMessage& reply = SyncUpReply(connectionId, handle, destinationMethod);
            WriteBandWords(reply, j, mWords[j]);
            SyscallSendMessage(reply);
        }
        return true;
    }
    if (sourceMethod == kGraphInvalidate) {
        cVNNetMessage& reply = SyncUpReply(connectionId, handle, destinationMethod);
        reply.SetLength(1);
        reply.SetDataBufferUBYTE(0, 0);
        SyscallSendMessage(reply);
        return true;
    }
    return false;
}
