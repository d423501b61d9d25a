/*
 * Moves a scene's packed records between one fixed buffer, network messages and a stream block.
 * mLength marks how much of the buffer counts, and sizes are tested against it or against
 * kMaxLength before bytes are copied. A receiver takes the length message first, then the chunks,
 * while the caller holds the position between calls. Record lookup runs through WalkRecords, which
 * has GetRecord check each record before the visitor sees it. A receive that fails, or a stream
 * read that fails after its version byte was accepted, leaves length 0.
 */
#include "Common/Scenes/SceneData.h"

#include "Common/Scenes/SceneStreamIO.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QIODevice>

#include <algorithm>
#include <cstring>

static_assert(cSceneData::kMaxChunkLength < cVNNetMessage::kMaxLength, "a chunk fits one message");

namespace {

constexpr int kLengthBytes = 4;

// Works from the last byte back, taking the low eight bits each time: 400 becomes 00 00 01 90 in
// hex.
void PutLengthWord(UBYTE* out, unsigned int length)
{
    for (int i = kLengthBytes - 1; i >= 0; --i) {
        out[i] = UBYTE(length & 0xFF);
        length >>= 8;
    }
}

unsigned int GetLengthWord(const UBYTE* in)
{
    unsigned int length = 0;
    for (int i = 0; i < kLengthBytes; ++i)
        length = (length << 8) | in[i];
    return length;
}

/// The length a reader takes; false, reported, for one the buffer cannot hold.
bool CheckDeclaredLength(unsigned int length)
{
    if (length <= cSceneData::kMaxLength)
        return true;
    DEBUG_ERR_TRACE("Scene data length %u exceeds the maximum of %u", length, cSceneData::kMaxLength);
    return false;
}

} // namespace

// The new bytes are left uninitialised; length 0 keeps them from being read as data.
cSceneData::cSceneData()
    : mBuffer(new UBYTE[kBufferSize])
{
}

cSceneData::cSceneData(const cSceneData& other)
    : mLength(other.mLength)
    , mBuffer(new UBYTE[kBufferSize])
{
    std::memcpy(mBuffer.get(), other.mBuffer.get(), mLength);
}

cSceneData& cSceneData::operator=(const cSceneData& other)
{
    // memcpy must not get overlapping ranges, so self-assignment is skipped.
    if (this != &other) {
        mLength = other.mLength;
        std::memcpy(mBuffer.get(), other.mBuffer.get(), mLength);
    }
    return *this;
}

cSceneData::~cSceneData() = default;

bool cSceneData::SetLength(unsigned int length)
{
    if (!CheckDeclaredLength(length))
        return false;
    // Growing the length brings bytes into use as they stand; the caller has to fill them through
    // GetBuffer.
    mLength = length;
    return true;
}

bool cSceneData::operator==(const cSceneData& other) const
{
    return mLength == other.mLength && std::memcmp(mBuffer.get(), other.mBuffer.get(), mLength) == 0;
}

void cSceneData::CreateLengthVNNetMessage(cVNNetMessage& message) const
{
    message.SetLength(kLengthBytes);
    PutLengthWord(message.GetDataBuffer(), mLength);
}

bool cSceneData::UnpackLengthVNNetMessage(const cVNNetMessage& message)
{
    if (message.GetLength() < kLengthBytes) {
        DEBUG_ERR_TRACE("Scene data length message of %d bytes is shorter than %d", int(message.GetLength()),
                        kLengthBytes);
        mLength = 0;
        return false;
    }
    const unsigned int length = GetLengthWord(message.GetDataBuffer());
    // A refused length is above kMaxLength, so it cannot equal the 0 stored and the result is
    // false. A declared 0 is stored as 0 and gives true.
    mLength = CheckDeclaredLength(length) ? length : 0;
    return mLength == length;
}

void cSceneData::CreateVNNetMessage(cVNNetMessage& message, unsigned int& position) const
{
    // For 80,000 bytes, successive calls take 35,000, 35,000 and 10,000. At or past the end n is
    // 0, so the message is emptied and position stays.
    const unsigned int n = position < mLength ? std::min(mLength - position, kMaxChunkLength) : 0;
    message.SetLength(UWORD(n));
    if (n != 0)
        std::memcpy(message.GetDataBuffer(), mBuffer.get() + position, n);
    position += n;
}

bool cSceneData::UnpackVNNetMessage(const cVNNetMessage& message, unsigned int& position)
{
    // The length never passes kMaxLength, so a chunk inside it is inside the buffer.
    const unsigned int n = message.GetLength();
    // position is tested first so that the unsigned subtraction cannot wrap. With length 100 and
    // position 90, 10 bytes fit and 11 are refused.
    if (position > mLength || n > mLength - position) {
        DEBUG_ERR_TRACE("Scene data chunk of %u bytes at %u passes the data length %u", n, position, mLength);
        mLength = 0;
        return false;
    }
    if (n != 0)
        std::memcpy(mBuffer.get() + position, message.GetDataBuffer(), n);
    position += n;
    return true;
}

bool cSceneData::GetRecord(unsigned int offset, sSceneRecord& record) const
{
    if (offset >= mLength || mLength - offset < 2) {
        DEBUG_ERR_TRACE("Scene record at %u: its length word passes the data length %u", offset, mLength);
        return false;
    }
    const UBYTE* const at = mBuffer.get() + offset;
    const UWORD length = UWORD((at[0] << 8) | at[1]);
    if (length > mLength - offset - 2) {
        DEBUG_ERR_TRACE("Scene record at %u of %u bytes passes the data length %u", offset, unsigned(length), mLength);
        return false;
    }
    const char* const name = reinterpret_cast<const char*>(at + 2);
    // A length of 0 finds no NUL and is refused too, so an accepted record spans at least 3 bytes
    // and a walk moves on.
    const void* const nul = std::memchr(name, 0, length);
    if (!nul) {
        DEBUG_ERR_TRACE("Scene record at %u: its name has no NUL inside its %u bytes", offset, unsigned(length));
        return false;
    }
    // The pointers lead into the buffer, so they hold only until its bytes are overwritten. A
    // record named "Abc" with 5 status bytes has length 9, status at offset + 6 and its successor
    // at offset + 11.
    record.offset = offset;
    record.length = length;
    record.name = name;
    record.nameLength = unsigned(static_cast<const char*>(nul) - name);
    record.status = at + 2 + record.nameLength + 1;
    record.statusLength = length - record.nameLength - 1;
    return true;
}

bool cSceneData::FindObjectInScene(const char* name, unsigned int& offset) const
{
    bool found = false;
    // The visitor returns false on a match, so the walk stops with offset at that record and the
    // first of several equal names wins. found tells a match from a walk that ended at the data's
    // end or at a damaged record.
    offset = WalkRecords([name, &found](const sSceneRecord& record) {
        found = std::strcmp(record.name, name) == 0;
        return !found;
    });
    return found;
}

bool cSceneData::WriteStream(QIODevice& device) const
{
    UBYTE head[1 + kLengthBytes];
    head[0] = kStreamVersion;
    PutLengthWord(head + 1, mLength);
    const char sentinel = char(kStreamSentinel);
    return device.write(reinterpret_cast<const char*>(head), sizeof head) == qint64(sizeof head) &&
           device.write(reinterpret_cast<const char*>(mBuffer.get()), mLength) == qint64(mLength) &&
           device.write(&sentinel, 1) == 1;
}

bool cSceneData::ReadStream(QIODevice& device)
{
    const UBYTE version = nSceneStream::ReadByte(device);
    if (version != kStreamVersion) {
        DEBUG_ERR_TRACE("Invalid Scene Data Version: %d", version);
        return false;
    }
    // Whatever goes wrong from here leaves the data empty, never partly read.
    mLength = 0;
    UBYTE lengthBytes[kLengthBytes];
    const qint64 lengthGot = nSceneStream::ReadUpTo(device, lengthBytes, kLengthBytes);
    if (lengthGot < kLengthBytes) {
        DEBUG_ERR_TRACE("Truncated Scene data length: %d of %d bytes", int(lengthGot), kLengthBytes);
        return false;
    }
    const unsigned int declared = GetLengthWord(lengthBytes);
    // A refused length returns before any data byte is read, so the device stays just after the
    // length word.
    if (!CheckDeclaredLength(declared))
        return false;

    // The bytes go straight over the old data, which is why the length was set to 0 beforehand.
    const unsigned int got = unsigned(nSceneStream::ReadUpTo(device, mBuffer.get(), declared));
    if (got < declared)
        DEBUG_ERR_TRACE("Truncated Scene Required %d Actual %d", int(declared), int(got));
    const UBYTE sentinel = nSceneStream::ReadByte(device);
    if (got < declared || sentinel != kStreamSentinel) {
        DEBUG_ERR_TRACE("Invalid Scene SentinelData: %d, Bytes: %d", sentinel, int(declared));
        return false;
    }
    mLength = declared;
    return true;
}

QIODevice& operator<<(QIODevice& device, const cSceneData& data)
{
    data.WriteStream(device);
    return device;
}

QIODevice& operator>>(QIODevice& device, cSceneData& data)
{
    data.ReadStream(device);
    return device;
}
