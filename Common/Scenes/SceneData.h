#pragma once

#include "VNNet/Core/VNTypes.h"

#include <memory>

class QIODevice;
class cVNNetMessage;

/// One record of scene data as a walk finds it: the stored state of one networked object.
struct sSceneRecord
{
    unsigned int offset = 0; // of its length word
    UWORD length = 0;        // bytes after the length word: name, NUL and status
    const char* name = nullptr;
    unsigned int nameLength = 0; // without its NUL
    const UBYTE* status = nullptr;
    unsigned int statusLength = 0;

    /// Offset of the record that follows.
    unsigned int Next() const { return offset + 2 + length; }
};

/// A scene's data: records packed without gaps, each a big-endian length word L, the object's
/// name with its NUL and the object's stored state, L bytes after the word. Owns one
/// 400,000-byte buffer, allocated by every constructor and never grown; copies copy only the
/// bytes in use. Used on its owner's thread.
///
/// The data comes from files and peers: every reader refuses, with a report, a length beyond
/// kMaxLength, and every walk stops at the data length.
class cSceneData
{
public:
    static constexpr unsigned int kBufferSize = 400000;
    /// The longest data: one byte less than the buffer.
    static constexpr unsigned int kMaxLength = kBufferSize - 1;
    /// Longest chunk of the network form, well below the 65,535-byte message limit.
    static constexpr unsigned int kMaxChunkLength = 35000;
    static constexpr UBYTE kStreamVersion = 1;
    static constexpr UBYTE kStreamSentinel = 0x49;

    cSceneData();
    cSceneData(const cSceneData& other);
    cSceneData& operator=(const cSceneData& other);
    virtual ~cSceneData();

    void Copy(const cSceneData& other) { *this = other; }
    /// Length 0; the bytes stay as they are.
    void Reset() { mLength = 0; }

    unsigned int GetLength() const { return mLength; }
    /// False, reported, with the length unchanged, above kMaxLength.
    bool SetLength(unsigned int length);
    UBYTE* GetBuffer() { return mBuffer.get(); }
    const UBYTE* GetBuffer() const { return mBuffer.get(); }

    // The network form: a 4-byte length message, then chunks of at most kMaxChunkLength bytes
    // until the position reaches the length (none for empty data).
    /// Replaces the message's payload with the length, big-endian.
    void CreateLengthVNNetMessage(cVNNetMessage& message) const;
    /// Takes the length from a length message. False, reported, with length 0, when the message
    /// is shorter than 4 bytes or the length passes kMaxLength.
    bool UnpackLengthVNNetMessage(const cVNNetMessage& message);
    /// Replaces the message's payload with the next chunk from position and advances it.
    void CreateVNNetMessage(cVNNetMessage& message, unsigned int& position) const;
    /// Copies the message's bytes into the buffer at position and advances it; the length is set
    /// first from the length message. A chunk that would pass the length is refused, reported,
    /// and leaves length 0, so that no half-received data is kept.
    bool UnpackVNNetMessage(const cVNNetMessage& message, unsigned int& position);

    /// The record at offset. False, reported, when its length word or its bytes pass the data
    /// length, or its name has no NUL inside the record.
    bool GetRecord(unsigned int offset, sSceneRecord& record) const;
    /// Calls visit(record) for each record from offset 0 while it returns true. Returns the offset
    /// at which the walk ended: the data length after the last record, the offset of the record
    /// visit stopped at, or that of a damaged record (reported by GetRecord).
    template <typename tVisit>
    unsigned int WalkRecords(tVisit visit) const
    {
        unsigned int offset = 0;
        sSceneRecord record;
        while (offset < mLength && GetRecord(offset, record) && visit(record))
            offset = record.Next();
        return offset;
    }
    /// The record of the named object (exact, case-sensitive): true with offset at its length
    /// word; otherwise false with offset where the walk ended (0 for empty data).
    bool FindObjectInScene(const char* name, unsigned int& offset) const;

    /// The data block of a scene stream: version 1, the length (4 bytes, big-endian), the bytes
    /// and the sentinel 0x49. False when the device took less.
    bool WriteStream(QIODevice& device) const;
    /// False, reported, for a wrong version (data unchanged), and with length 0 for a length
    /// beyond kMaxLength, a block cut short or a wrong sentinel.
    bool ReadStream(QIODevice& device);

    /// The same bytes in use.
    bool operator==(const cSceneData& other) const;
    bool operator!=(const cSceneData& other) const { return !(*this == other); }

private:
    unsigned int mLength = 0;
    std::unique_ptr<UBYTE[]> mBuffer;
};

QIODevice& operator<<(QIODevice& device, const cSceneData& data);
QIODevice& operator>>(QIODevice& device, cSceneData& data);
