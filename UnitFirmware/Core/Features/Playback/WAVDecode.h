#pragma once

#include "UnitFirmware/Core/Features/Playback/AudioDecode.h"
#include "UnitFirmware/Core/Features/Playback/Playback.h"

#include <QtCore/QFile>
#include <QtCore/QString>

/// Decodes a 16- or 24-bit PCM WAV track file (plain or extensible) block by block into the two
/// outputs of a channel mode. The file is outside input: every chunk size and format field is
/// checked before use, and a damaged, short or lying file ends the decoder with a report; only a
/// data size of 0 or beyond the file is taken as "to the end of the file", with a notification.
/// Owned by a player of the playback engine; one thread at a time.
class cWAVDecode : public cAudioDecode
{
public:
    static constexpr int kBlockBytes = 2304;
    static constexpr int kMaxFrames = 1152;
    /// Largest chunk passed over on the way to "fmt " or "data" (with its pad byte it fills a block).
    static constexpr ULONG kMaxSkippedChunk = 2303;
    static constexpr UWORD kFormatPCM = 1;
    static constexpr UWORD kFormatExtensible = 0xFFFE;

    /// Opens and parses the file and decodes its first block; HasEnded() tells whether it has samples.
    cWAVDecode(const QString& path, cPlayback::eChannel channel);
    ~cWAVDecode() override;

    ULONG GetSampleRate() const override { return mSampleRate; }
    void GetNextSample(int& left, int& right) override;

    /// Reads chunk headers until one carries id (4 characters); false when a chunk on the way is
    /// larger than kMaxSkippedChunk or the file ends first.
    bool FindSubChunk(const char* id);
    /// Decodes the next block of whole frames; ends the decoder when the data has no more.
    void ReadNextBlock();

    bool HasEnded() const { return mEnded; }
    UWORD ChannelCount() const { return mChannels; }
    UWORD BitsPerSample() const { return mBitsPerSample; }
    UWORD FramesInBlock() const { return mFrames; }

private:
    /// Parses the headers; false with a report when the file cannot be played.
    bool Open(const QString& path);
    /// Reads exactly length bytes into into; false when the file ends first.
    bool ReadExactly(void* into, qint64 length);
    /// Moves on by length bytes; false when the file ends first.
    bool Skip(qint64 length);
    bool Unsupported(const char* reason);

    bool mEnded = true;
    cPlayback::eChannel mChannel;
    QFile mFile;
    QString mPath;
    // The last chunk header read.
    char mChunkId[4] = {};
    ULONG mChunkSize = 0;
    // The format chunk's first 16 bytes.
    UWORD mFormatTag = 0;
    UWORD mChannels = 0;
    ULONG mSampleRate = 0;
    ULONG mByteRate = 0;
    UWORD mBlockAlign = 0;
    UWORD mBitsPerSample = 0;
    int mBytesPerSample = 0;
    int mFrameBytes = 0;
    int mBlockBytesToRead = 0; // whole frames only
    qint64 mDataRemaining = 0; // data bytes not yet read; unbounded for a recording without a size
    UBYTE mBlock[kBlockBytes] = {};
    SLONG mFirst[kMaxFrames] = {};
    SLONG mSecond[kMaxFrames] = {};
    UWORD mFrames = 0;
    UWORD mNextFrame = 0;
};
