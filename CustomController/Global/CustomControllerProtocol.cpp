/*
 * Packs and unpacks two kinds of payload: numbered chunks of a byte stream, and lists of names
 * with a UWORD each, led by a request id or a path. Readers test each length before touching the
 * bytes and return false for a malformed payload. Data and upload chunks share one header reader,
 * but only data chunks have their index and fullness checked here. Nothing in a payload marks its
 * form, so each writer and its reader must keep the same field order and sizes.
 */
#include "CustomController/Global/CustomControllerProtocol.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

namespace CustomController {

namespace {

/// Bytes the entries take: each name, its NUL and its method.
qint64 EntriesLength(const tNameParamEntries& entries)
{
    // Summed in 64 bits, so that a very long list cannot wrap round and slip under the message
    // limit. A name "ab" counts 2 + 1 + 2 = 5 bytes.
    qint64 length = 0;
    for (const auto& entry : entries)
        length += qint64(entry.first.size()) + 1 + 2;
    return length;
}

// Does no size check of its own: callers compare the expected length with the limit before calling
// and with the message's real length afterwards.
void AppendEntries(cVNNetMessage& message, const tNameParamEntries& entries)
{
    for (const auto& entry : entries) {
        message.AppendDataBufferString(entry.first.c_str());
        message.AppendDataBufferUWORD(entry.second);
    }
}

/// Reads UWORD status, UWORD count and count entries from position; false when any of them
/// passes the payload's end or bytes are left after them.
bool ReadEntries(const cVNNetMessage& message, int position, UWORD& status, tNameParamEntries& entries)
{
    entries.clear();
    const int length = message.GetLength();
    if (position + 4 > length)
        return false;
    status = message.GetDataBufferUWORD(position);
    const UWORD count = message.GetDataBufferUWORD(position + 2);
    position += 4;
    // The count comes from the sender and is not trusted for sizing anything; the loop stops at
    // the first entry that does not fit. Entries read before that stay in the list, so callers
    // must ignore it on false.
    for (UWORD i = 0; i < count; ++i) {
        const UBYTE* data = message.GetDataBuffer();
        // The search is bounded by the payload's end, so a name without its NUL is refused and not
        // read past the buffer.
        const void* nul = position < length ? std::memchr(data + position, 0, size_t(length - position)) : nullptr;
        if (nul == nullptr)
            return false;
        const int nameEnd = int(static_cast<const UBYTE*>(nul) - data);
        if (nameEnd + 1 + 2 > length)
            return false;
        entries.emplace_back(std::string(reinterpret_cast<const char*>(data + position), size_t(nameEnd - position)),
                             message.GetDataBufferUWORD(nameEnd + 1));
        position = nameEnd + 3;
    }
    // With position 4 and one entry "ab", the name starts at 8, its NUL is at 10, its UWORD at 11,
    // and position ends at 13. A 13-byte payload passes; a longer one is refused.
    return position == length;
}

bool WriteChunk(cVNNetMessage& message, UWORD index, UWORD lastIndex, const QByteArray& data)
{
    // Checked before the message is touched, so a refused chunk leaves its old payload in place.
    // An index equal to lastIndex is the final chunk.
    if (data.size() > kChunkDataSize || index > lastIndex) {
        DEBUG_ERR_TRACE("Bad chunk %u of %u with %d bytes", unsigned(index), unsigned(lastIndex), data.size());
        return false;
    }
    message.SetLength(0);
    message.AppendDataBufferUWORD(index);
    message.AppendDataBufferUWORD(lastIndex);
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(data.constData()), UWORD(data.size()));
    return true;
}

bool ReadChunkHeader(const cVNNetMessage& message, UWORD& index, UWORD& lastIndex, QByteArray& data)
{
    data.clear();
    // A payload of just the header is valid and yields empty data.
    if (message.GetLength() < kChunkHeaderSize)
        return false;
    index = message.GetDataBufferUWORD(0);
    lastIndex = message.GetDataBufferUWORD(2);
    const int dataLength = message.GetLength() - kChunkHeaderSize;
    if (dataLength > kChunkDataSize)
        return false;
    // This constructor copies the bytes, so the chunk stays valid after the message is reused.
    data = QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()) + kChunkHeaderSize, dataLength);
    return true;
}

} // namespace

bool LastChunkIndex(qint64 totalBytes, UWORD& lastIndex)
{
    lastIndex = 0;
    // An empty stream still takes one chunk, index 0 of 0, with no data.
    if (totalBytes <= 0)
        return true;
    // Subtracting one keeps an exact multiple from gaining an empty extra chunk: kChunkDataSize
    // bytes give index 0, and one byte more gives index 1.
    const qint64 last = (totalBytes - 1) / kChunkDataSize;
    // Indexes travel as UWORD, so a stream needing more than 65536 chunks cannot be sent.
    if (last > 0xFFFF)
        return false;
    lastIndex = UWORD(last);
    return true;
}

bool WriteDataChunk(cVNNetMessage& message, UWORD index, UWORD lastIndex, const QByteArray& data)
{
    return WriteChunk(message, index, lastIndex, data);
}

bool ReadDataChunk(const cVNNetMessage& message, UWORD& index, UWORD& lastIndex, QByteArray& data)
{
    if (!ReadChunkHeader(message, index, lastIndex, data))
        return false;
    // Every chunk before the last must be full, so a receiver can derive its offset from the
    // index. Chunk 2 of last index 5 must hold kChunkDataSize bytes; chunk 5 may hold fewer.
    if (index > lastIndex || (index < lastIndex && data.size() != kChunkDataSize)) {
        data.clear();
        return false;
    }
    return true;
}

bool WriteUploadChunk(cVNNetMessage& message, UWORD sequence, UWORD lastSequence, const QByteArray& data)
{
    // Unlike a data chunk, the sequence is not compared with lastSequence; only the size can
    // refuse it.
    if (data.size() > kChunkDataSize) {
        DEBUG_ERR_TRACE("Upload chunk of %d bytes", data.size());
        return false;
    }
    message.SetLength(0);
    message.AppendDataBufferUWORD(sequence);
    message.AppendDataBufferUWORD(lastSequence);
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(data.constData()), UWORD(data.size()));
    return true;
}

bool ReadUploadChunk(const cVNNetMessage& message, UWORD& sequence, UWORD& lastSequence, QByteArray& data)
{
    // Only the sizes are checked here; the order and completeness of the sequence are left to the
    // caller.
    return ReadChunkHeader(message, sequence, lastSequence, data);
}

bool WriteNameParamReply(cVNNetMessage& message, const QByteArray& requestId, UWORD status,
                         const tNameParamEntries& entries)
{
    // Request id, status and count take 8 bytes, so a reply with the single entry "ab" expects 13.
    const qint64 expected = 4 + 2 + 2 + EntriesLength(entries);
    message.SetLength(0);
    if (requestId.size() == 4 && expected <= cVNNetMessage::kMaxLength) {
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(requestId.constData()), 4);
        message.AppendDataBufferUWORD(status);
        message.AppendDataBufferUWORD(UWORD(entries.size()));
        AppendEntries(message, entries);
    }
    // Catches a skipped write as well as a name with an embedded NUL: "a", NUL, "b" counts as 4
    // bytes but is appended as 2. The message is then emptied, so no half-built reply is left in
    // it.
    if (requestId.size() != 4 || expected != message.GetLength()) {
        DEBUG_ERR_TRACE("Invalid length");
        message.SetLength(0);
        return false;
    }
    return true;
}

bool ReadNameParamReply(const cVNNetMessage& message, QByteArray& requestId, UWORD& status, tNameParamEntries& entries)
{
    requestId.clear();
    entries.clear();
    if (message.GetLength() < 8)
        return false;
    if (!ReadEntries(message, 4, status, entries))
        return false;
    // The id is filled in only once the whole payload has been accepted, so it stays empty on
    // failure.
    requestId = QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), 4);
    return true;
}

bool WriteNameParamUpdate(cVNNetMessage& message, const std::string& path, UWORD status,
                          const tNameParamEntries& entries)
{
    const qint64 expected = qint64(path.size()) + 1 + 2 + 2 + EntriesLength(entries);
    message.SetLength(0);
    if (expected <= cVNNetMessage::kMaxLength) {
        message.AppendDataBufferString(path.c_str());
        message.AppendDataBufferUWORD(status);
        message.AppendDataBufferUWORD(UWORD(entries.size()));
        AppendEntries(message, entries);
    }
    // A path or name cut short at an embedded NUL shows up here as a length mismatch, just as an
    // update over the limit does.
    if (expected != message.GetLength()) {
        DEBUG_ERR_TRACE("Invalid length");
        message.SetLength(0);
        return false;
    }
    return true;
}

bool ReadNameParamUpdate(const cVNNetMessage& message, std::string& path, UWORD& status, tNameParamEntries& entries)
{
    path.clear();
    entries.clear();
    const int length = message.GetLength();
    const UBYTE* data = message.GetDataBuffer();
    const void* nul = length > 0 ? std::memchr(data, 0, size_t(length)) : nullptr;
    if (nul == nullptr)
        return false;
    const int pathEnd = int(static_cast<const UBYTE*>(nul) - data);
    // The entries start right after the path's NUL: for the path "ab" that is position 3.
    if (!ReadEntries(message, pathEnd + 1, status, entries))
        return false;
    path.assign(reinterpret_cast<const char*>(data), size_t(pathEnd));
    return true;
}

} // namespace CustomController
