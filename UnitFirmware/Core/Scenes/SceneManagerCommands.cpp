// The scene engine's commands that need no state machine: removing objects, deleting, header and
// object downloads, uploads, names, descriptions, locks, the loopback test and the bulk header
// download; and the scene transfer they share. Every payload comes from a peer: each reader
// checks its length first, and a short message is reported and ignored.
#include "UnitFirmware/Core/Scenes/SceneManager.h"

#include "Common/Scenes/Scene.h"
#include "UnitFirmware/Core/Scenes/SceneStorageManagerBase.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

/// The text at offset: up to its NUL or the payload's end.
std::string PayloadText(const cVNNetMessage& message, int offset)
{
    // An offset at or past the payload's end means that the text was left out, and it reads as
    // empty. This check also keeps the subtraction below from going negative before its cast to
    // size_t.
    if (offset >= message.GetLength())
        return std::string();
    const char* const text = reinterpret_cast<const char*>(message.GetDataBuffer()) + offset;
    const size_t available = size_t(message.GetLength() - offset);
    // The sender need not end the text with a NUL, so the search is bounded. Two scene bytes
    // followed by "Intro" without a NUL make a length of 7: at offset 2 there are 5 bytes
    // available, and all five are the text.
    const void* const nul = std::memchr(text, 0, available);
    return std::string(text, nul ? size_t(static_cast<const char*>(nul) - text) : available);
}

/// Removes one record and closes the gap.
void RemoveRecord(cSceneData& data, const sSceneRecord& record)
{
    // The record must have been read from the data as it stands now, as its offset is used
    // unchecked. With 100 bytes, a record at 20 and its Next() at 50, the 50 bytes behind it move
    // down to 20 and the length becomes 70. The ranges can overlap, hence memmove. Offsets noted
    // earlier for this record or later ones are stale afterwards.
    const unsigned int next = record.Next();
    std::memmove(data.GetBuffer() + record.offset, data.GetBuffer() + next, data.GetLength() - next);
    data.SetLength(data.GetLength() - (next - record.offset));
}

bool HasRecord(const cSceneData& data, const char* name)
{
    unsigned int offset = 0;
    return data.FindObjectInScene(name, offset);
}

} // namespace

// ---- Removing objects (257) ----

bool cSceneManager::RemoveObjectFromScene(cVNNetMessage& request)
{
    // Each pair: the scene, then the name with its NUL, all inside the payload. A message with a
    // pair cut short is ignored whole, before anything is removed.
    const int length = request.GetLength();
    // The names are not copied. They point into the request's buffer, so the request must stay
    // unchanged until the second loop has finished.
    std::vector<std::pair<UWORD, const char*>> pairs;
    for (int at = 0; at < length;) {
        // More than 2 bytes must be left: the scene number and at least one byte of name. That
        // also keeps the length given to memchr above zero.
        const char* const name =
            length - at > 2 ? reinterpret_cast<const char*>(request.GetDataBuffer()) + at + 2 : nullptr;
        const void* const nul = name ? std::memchr(name, 0, size_t(length - at - 2)) : nullptr;
        if (!nul) {
            DEBUG_ERR_TRACE("Object removal: the pair at %d of %d bytes is cut short", at, length);
            return false;
        }
        pairs.emplace_back(request.GetDataBufferUWORD(at), name);
        // Steps over the scene number, the name and its NUL: for "Mixer" that is 2 + 5 + 1 = 8
        // bytes.
        at += 2 + int(static_cast<const char*>(nul) - name) + 1;
    }
    // The overload for a single name works on the scene held in memory, so each pair first brings
    // in its own scene. An empty payload gives no pairs, changes nothing and still returns true.
    for (const auto& pair : pairs) {
        UpdatemScene(pair.first);
        RemoveObjectFromScene(pair.second);
    }
    return true;
}

// Works on SceneData() and mSceneSceneNumber, so the caller must have brought in the wanted scene
// with UpdatemScene. A name that is not in the scene removes nothing, but the scene is still
// saved.
void cSceneManager::RemoveObjectFromScene(const char* name)
{
    cSceneData& data = SceneData();
    unsigned int offset = 0;
    sSceneRecord record;
    if (data.FindObjectInScene(name, offset) && data.GetRecord(offset, record)) {
        RemoveRecord(data, record);
        if (data.GetLength() == 0) {
            ResetmScene();
            mStorage->DeleteScene(mSceneSceneNumber);
            InformOthersSceneHeaderChanged(mSceneSceneNumber);
        }
        // The header's flags state what the data holds, so they have to follow when the record
        // behind them goes.
        cSceneHeader& header = SceneHeader();
        if (std::strcmp(name, kPlaybackManagerObjectName) == 0) {
            header.mHasTrackPlayback = false;
            InformOthersSceneHeaderChanged(mSceneSceneNumber);
        } else if ((std::strcmp(name, kSceneCustomMIDIObjectName) == 0 && !HasRecord(data, kCustomIPSendObjectName)) ||
                   (std::strcmp(name, kCustomIPSendObjectName) == 0 && !HasRecord(data, kSceneCustomMIDIObjectName))) {
            // Two records share this flag and it falls with the last of them. HasRecord looks at
            // the data after the removal: taking out the custom MIDI record while the IP send
            // record is still there leaves the flag as it was.
            header.mHasExternalControl = false;
            InformOthersSceneHeaderChanged(mSceneSceneNumber);
        }
    }
    // Also an emptied scene is written back, as an empty scene in place of the deleted file.
    SavemScene();
}

// ---- Deleting, headers, one object ----

void cSceneManager::SceneDelete(UWORD sceneNumber)
{
    // The lock is not looked at here; a caller that has to honour it asks RefusedAsLocked first.
    // If the scene is also the one held in memory, that copy is reset too, so the deleted content
    // does not live on there.
    if (sceneNumber == mSceneSceneNumber)
        ResetmScene();
    mStorage->DeleteScene(sceneNumber);
    InformOthersSceneHeaderChanged(sceneNumber);
}

// Both tests and answers: on true the M_REPLY_FAIL has already gone out, and the caller must
// return without a reply of its own.
bool cSceneManager::RefusedAsLocked(const cVNNetMessage& request, UWORD sceneNumber)
{
    cSceneHeader scratch;
    if (!HeaderOf(sceneNumber, scratch).mLocked)
        return false;
    SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
    return true;
}

void cSceneManager::HandleSceneDelete(cVNNetMessage& request)
{
    if (!HasPayload(request, 2))
        return;
    const UWORD sceneNumber = request.GetDataBufferUWORD(0);
    if (RefusedAsLocked(request, sceneNumber))
        return;
    // The reply goes out before the deletion, so it tells the client that the request was
    // accepted, not that the scene is already gone.
    SendReply(M_REPLY_OK, request.GetConnectionId(), request.GetSource());
    SceneDelete(sceneNumber);
}

void cSceneManager::HandleHeaderDownload(cVNNetMessage& request)
{
    if (!HasPayload(request, 2))
        return;
    cSceneHeader scratch;
    SendSceneHeader(request.GetConnectionId(), request.GetSource(), M_REPLY_OK,
                    HeaderOf(request.GetDataBufferUWORD(0), scratch));
}

void cSceneManager::HandleDownloadObject(cVNNetMessage& request)
{
    if (!HasPayload(request, 3))
        return;
    // Bytes 0 and 1 are the scene, byte 2 is the length of the name, and the name starts at byte
    // 3. A name of 5 bytes therefore needs a message of at least 8.
    const UBYTE nameLength = request.GetDataBufferUBYTE(2);
    if (request.GetLength() < 3 + nameLength) {
        DEBUG_ERR_TRACE("Object download: a name of %d bytes in a message of %d", nameLength, request.GetLength());
        return;
    }
    // The name arrives without a NUL of its own; the string supplies the one that the search by
    // c_str() needs.
    const std::string name(reinterpret_cast<const char*>(request.GetDataBuffer()) + 3, nameLength);
    auto data = std::make_unique<cSceneData>();
    DownloadSceneData(request.GetDataBufferUWORD(0), *data);
    unsigned int offset = 0;
    sSceneRecord record;
    // A well-formed request for an object that the scene lacks is answered with a failure, whereas
    // the malformed ones above get no answer.
    if (!data->FindObjectInScene(name.c_str(), offset) || !data->GetRecord(offset, record)) {
        SendReply(M_REPLY_FAIL, request.GetConnectionId(), request.GetSource());
        return;
    }
    cVNNetMessage& reply = ReplyTo(request, M_REPLY_OK);
    reply.AppendDataBufferUBYTES(record.status, UWORD(record.statusLength));
    SyscallSendMessage(reply);
}

// ---- Names, descriptions, lock ----

void cSceneManager::HandleSetText(cVNNetMessage& request, bool name)
{
    if (!HasPayload(request, 2))
        return;
    const UWORD sceneNumber = request.GetDataBufferUWORD(0);
    if (RefusedAsLocked(request, sceneNumber))
        return;
    std::string text = PayloadText(request, 2);
    // The limit counts bytes, and min() means that resize only shortens and never pads. A payload
    // of just the two scene bytes gives an empty text, which is set like any other.
    text.resize(
        std::min<size_t>(text.size(), name ? cSceneHeader::kMaxNameLength : cSceneHeader::kMaxDescriptionLength));
    if (name)
        SceneSetName(sceneNumber, text);
    else
        SceneSetDescription(sceneNumber, text);
    SendReply(M_REPLY_OK, request.GetConnectionId(), request.GetSource());
    InformOthersSceneHeaderChanged(sceneNumber);
}

void cSceneManager::HandleSetLocked(cVNNetMessage& request)
{
    if (!HasPayload(request, 3))
        return;
    const UWORD sceneNumber = request.GetDataBufferUWORD(0);
    // RefusedAsLocked is deliberately absent: with it, a locked scene could never be unlocked. Any
    // value but 0 locks.
    SceneSetLocked(sceneNumber, request.GetDataBufferUBYTE(2) != 0);
    InformOthersSceneHeaderChanged(sceneNumber);
}

// ---- Uploads (263, 264) ----

void cSceneManager::HandleUploadStart(cVNNetMessage& request)
{
    if (!HasPayload(request, 2))
        return;
    mUploadSceneNumber = request.GetDataBufferUWORD(0);
    // HandleUploadPart looks for no type in a part; this step alone decides how the next one is
    // read: 0 header, 1 recall filters, 2 data length, 3 and up data chunks. The sender must keep
    // that order. A start during another upload simply begins again from the header.
    mUploadStep = 0;
    mUploadReceived = 0;
    mUploadInProgress = true;
    // An upload of the live settings is received straight into the scene held in memory, so that
    // scene is brought in first. The settings then no longer match any recalled scene, and the
    // others are told so.
    if (mUploadSceneNumber == CURRENT_SETTINGS_SCENE) {
        UpdatemScene(CURRENT_SETTINGS_SCENE);
        mLastRecalledScene = NO_SCENE;
        InformOthersSceneNumber(PARAM_LAST_RECALLED_SCENE, NO_SCENE);
    }
}

void cSceneManager::HandleUploadPart(cVNNetMessage& part)
{
    if (!mUploadInProgress) {
        DEBUG_ERR_TRACE("Scene upload part %d without an upload start, Source: %d, ConnId: %d", int(mUploadStep),
                        part.GetSource(), part.GetConnectionId());
        return;
    }
    // The live settings are filled in place; any other scene collects in the upload buffers and
    // reaches storage only when complete.
    const bool current = mUploadSceneNumber == CURRENT_SETTINGS_SCENE;
    cSceneData& data = current ? SceneData() : UploadSceneData();
    switch (mUploadStep) {
    case 0: {
        cSceneHeader& header = current ? SceneHeader() : UploadSceneHeader();
        if (!header.UnpackVNNetMessage(part)) {
            AbandonUpload("a short header");
            return;
        }
        // If the uploaded scene is also the one held in memory, the held header is renewed at
        // once, while the data still goes to the upload buffer.
        if (!current && mUploadSceneNumber == mSceneSceneNumber)
            SceneHeader() = UploadSceneHeader();
        mUploadReceived = 0;
        mUploadStep = 1;
        return;
    }
    case 1:
        if (!ExtractSceneRecallFilters(part)) {
            AbandonUpload("short recall filters");
            return;
        }
        mUploadStep = 2;
        return;
    case 2:
        if (!data.UnpackLengthVNNetMessage(part)) {
            AbandonUpload("a bad data length");
            return;
        }
        mUploadReceived = 0;
        // With no data there is no chunk to wait for, so the upload has to end here. The false
        // says that no data came in that could be recalled.
        if (data.GetLength() == 0) {
            CompleteUpload(false);
            return;
        }
        mUploadStep = 3;
        return;
    default:
        // Chunks carry no position that is checked here: mUploadReceived runs on from one to the
        // next, so they must arrive in order.
        if (!data.UnpackVNNetMessage(part, mUploadReceived)) {
            AbandonUpload("a chunk beyond the data length");
            return;
        }
        // Equality is enough, because a chunk that would go beyond the length was refused above.
        if (mUploadReceived == data.GetLength()) {
            CompleteUpload(true);
            return;
        }
        // Later chunks are all step 3 and on: the count stops short of wrapping to the header.
        if (mUploadStep < 0xFF)
            ++mUploadStep;
        return;
    }
}

void cSceneManager::AbandonUpload(const char* why)
{
    DEBUG_ERR_TRACE("Scene upload of %d abandoned: %s", mUploadSceneNumber, why);
    // No half-received data stays behind, in particular none that a recall of the live
    // settings would send to the objects.
    (mUploadSceneNumber == CURRENT_SETTINGS_SCENE ? SceneData() : UploadSceneData()).Reset();
    mLoopbackTest = false;
    // From here on HandleUploadPart drops whatever the sender still has under way, instead of
    // reading a late chunk as a new header.
    mUploadInProgress = false;
    mUploadStep = 0;
}

void cSceneManager::CompleteUpload(bool afterData)
{
    // The upload is closed before the recall or the save runs, so neither finds it marked as in
    // progress.
    const UWORD target = mUploadSceneNumber;
    mLoopbackTest = false;
    mUploadInProgress = false;
    mUploadStep = 0;
    if (target == CURRENT_SETTINGS_SCENE && afterData)
        SceneRecall(CURRENT_SETTINGS_SCENE);
    else
        SavemUploadScene(target);
    InformOthersSceneHeaderChanged(target);
}

void cSceneManager::HandleLoopbackTest()
{
    // The manager becomes its own client. It opens an upload to the test scene and then asks
    // itself for scene 0, so that the replies come back as the parts of that upload. The start
    // must be sent first, or those parts would be ignored. The flag falls when the upload
    // completes or is abandoned.
    mLoopbackTest = true;
    for (UWORD method : {CMD_SCENE_UPLOAD_START, CMD_SCENE_DOWNLOAD}) {
        mMessage.SetLength(0);
        mMessage.SetConnectionId(0);
        mMessage.SetDestination(mHandle);
        mMessage.SetSource(mHandle);
        mMessage.SetMethod(method);
        mMessage.AppendDataBufferUWORD(method == CMD_SCENE_UPLOAD_START ? LOOPBACK_TEST_SCENE : 0);
        SyscallSendMessage(mMessage);
    }
}

// ---- Bulk header download (4109) ----

void cSceneManager::HandleBulkHeaderDownload(cVNNetMessage& request)
{
    if (!HasPayload(request, 4))
        return;
    // Held as int because of the loop: with last at 0xFFFF, a UWORD counter would wrap to 0 and
    // never end.
    const int first = request.GetDataBufferUWORD(0);
    const int last = request.GetDataBufferUWORD(2);
    if (first > last)
        return;
    cVNNetMessage& reply = ReplyTo(request, M_REPLY_OK);
    cSceneHeader scratch;
    // Clients number the headers by counting: every one of the range is sent, in order.
    for (int n = first; n <= last; ++n) {
        const cSceneHeader& header = HeaderOf(UWORD(n), scratch);
        // This must equal what AppendBulkVNNetMessage adds. A name "Intro" with an empty
        // description takes 6 + 1 bytes plus one for each flag.
        const size_t size = std::strlen(header.mName.c_str()) + 1 + std::strlen(header.mDescription.c_str()) + 1 +
                            cSceneHeader::kNumberOfFlags;
        // A header is not split: if it does not fit, the message goes out as it is and the header
        // opens the next one.
        if (reply.GetLength() + size > cVNNetMessage::kMaxLength) {
            SyscallSendMessage(reply);
            reply.SetLength(0);
        }
        header.AppendBulkVNNetMessage(reply);
    }
    // The loop sends only when the next header does not fit, so the last message, or the only one
    // of a short range, goes out here.
    if (reply.GetLength() != 0)
        SyscallSendMessage(reply);
}

// ---- Scene transfer ----

void cSceneManager::SendSceneHeader(UWORD connectionId, UWORD handle, UWORD method, const cSceneHeader& header)
{
    if (!AddressReply(connectionId, handle, method))
        return;
    header.CreateVNNetMessage(mReplyMessage);
    SyscallSendMessage(mReplyMessage);
}

void cSceneManager::SendSceneData(UWORD connectionId, UWORD handle, UWORD method, const cSceneData& data)
{
    if (!AddressReply(connectionId, handle, method))
        return;
    // The length goes first and the chunks follow, the order in which HandleUploadPart takes them.
    // An empty scene sends just its length.
    data.CreateLengthVNNetMessage(mReplyMessage);
    SyscallSendMessage(mReplyMessage);
    unsigned int position = 0;
    while (position < data.GetLength()) {
        // The call moves position on past the bytes it took; the loop relies on that to end.
        data.CreateVNNetMessage(mReplyMessage, position);
        SyscallSendMessage(mReplyMessage);
    }
}

// ---- Embedded recalls ----

bool cSceneManager::RemoveEmbeddedSceneRecall(UWORD index, UWORD sceneNumber, cSceneData& data)
{
    // Only embedded recalls are counted, from 0. In a scene of mixer, recall, player, recall,
    // index 1 means the fourth record.
    int count = 0;
    sSceneRecord found;
    bool exists = false;
    data.WalkRecords([&](const sSceneRecord& record) {
        if (std::strcmp(record.name, kEmbeddedSceneRecallObjectName) != 0)
            return true;
        if (count++ == index) {
            found = record;
            exists = true;
            return false;
        }
        return true;
    });
    if (!exists) {
        DEBUG_ERR_TRACE("Ask to remove embedded recall that doesn't exist - EmbeddedRecallNumber = %d", index);
        return false;
    }
    // Removed after the walk, since closing the gap moves the records that the walk would still be
    // reading.
    RemoveRecord(data, found);
    if (data.GetLength() == 0) {
        if (sceneNumber == mSceneSceneNumber)
            ResetmScene();
        mStorage->DeleteScene(sceneNumber);
        InformOthersSceneHeaderChanged(sceneNumber);
        return false;
    }
    // The result says whether another embedded recall remains, not whether the removal worked:
    // false also stands for an index not found and for a scene that became empty. The shortened
    // data is not saved here; that is left to the caller.
    return HasRecord(data, kEmbeddedSceneRecallObjectName);
}
