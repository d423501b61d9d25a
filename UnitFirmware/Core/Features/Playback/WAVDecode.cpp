#include "UnitFirmware/Core/Features/Playback/WAVDecode.h"

#include "Common/Qt/DeviceRead.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cstring>
#include <limits>

cAudioDecode::~cAudioDecode() = default;

namespace {

UWORD LittleUWORD(const UBYTE* p)
{
    return UWORD(p[0] | (p[1] << 8));
}

ULONG LittleULONG(const UBYTE* p)
{
    return ULONG(p[0]) | (ULONG(p[1]) << 8) | (ULONG(p[2]) << 16) | (ULONG(p[3]) << 24);
}

/// A signed little-endian sample on the 24-bit scale: 16-bit samples are raised by 8 bits.
SLONG Sample(const UBYTE* p, int bytes)
{
    if (bytes == 2)
        return SLONG(SWORD(LittleUWORD(p))) * 256;
    SLONG value = SLONG(p[0]) | (SLONG(p[1]) << 8) | (SLONG(p[2]) << 16);
    if (value & 0x800000)
        value -= 0x1000000;
    return value;
}

constexpr qint64 kRiffHeaderLength = 12;
constexpr qint64 kChunkHeaderLength = 8;
constexpr ULONG kFormatFieldsLength = 16;

} // namespace

cWAVDecode::cWAVDecode(const QString& path, cPlayback::eChannel channel)
    : mChannel(channel)
    , mPath(path)
{
    if (!Open(path))
        return;
    mEnded = false;
    ReadNextBlock();
}

cWAVDecode::~cWAVDecode() = default;

bool cWAVDecode::Unsupported(const char* reason)
{
    DEBUG_NOTIF_TRACE("Unsupported audio file format");
    DEBUG_TRACE("%s: %s", qPrintable(mPath), reason);
    return false;
}

bool cWAVDecode::ReadExactly(void* into, qint64 length)
{
    return length == 0 || ::ReadExactly(mFile, into, length);
}

bool cWAVDecode::Skip(qint64 length)
{
    // Never past the end: a size that claims more than the file holds is a damaged file.
    const qint64 target = mFile.pos() + length;
    if (target > mFile.size()) {
        mFile.seek(mFile.size());
        return false;
    }
    return mFile.seek(target);
}

bool cWAVDecode::FindSubChunk(const char* id)
{
    for (;;) {
        UBYTE header[kChunkHeaderLength];
        if (!ReadExactly(header, kChunkHeaderLength))
            return false;
        std::memcpy(mChunkId, header, sizeof mChunkId);
        mChunkSize = LittleULONG(header + 4);
        if (std::memcmp(mChunkId, id, sizeof mChunkId) == 0)
            return true;
        if (mChunkSize > kMaxSkippedChunk)
            return false;
        // Chunks are padded to an even length.
        if (!Skip(qint64(mChunkSize) + (mChunkSize & 1)))
            return false;
    }
}

bool cWAVDecode::Open(const QString& path)
{
    mFile.setFileName(path);
    // Read-only: a track file that cannot be written still plays.
    if (!mFile.open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Unable to open wave file, WavFilePath = \"%s\"", qPrintable(path));
        return false;
    }
    UBYTE riff[kRiffHeaderLength];
    if (!ReadExactly(riff, kRiffHeaderLength))
        return Unsupported("shorter than a RIFF header");
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Unsupported("not a RIFF WAVE file");

    if (!FindSubChunk("fmt "))
        return Unsupported("no format chunk");
    if (mChunkSize < kFormatFieldsLength)
        return Unsupported("format chunk shorter than 16 bytes");
    UBYTE format[kFormatFieldsLength];
    if (!ReadExactly(format, kFormatFieldsLength))
        return Unsupported("format chunk cut short");
    mFormatTag = LittleUWORD(format);
    mChannels = LittleUWORD(format + 2);
    mSampleRate = LittleULONG(format + 4);
    mByteRate = LittleULONG(format + 8);
    mBlockAlign = LittleUWORD(format + 12);
    mBitsPerSample = LittleUWORD(format + 14);

    // The extra bytes are passed over by their real count; an extensible file's sub-format (at
    // extra byte 8) must be PCM, else its samples would be read as something they are not.
    qint64 extra = qint64(mChunkSize - kFormatFieldsLength) + (mChunkSize & 1);
    if (mFormatTag == kFormatExtensible && mChunkSize - kFormatFieldsLength >= 10) {
        UBYTE extension[10];
        if (!ReadExactly(extension, sizeof extension)) {
            DEBUG_ERR_TRACE("Unexpected file read condition");
            return Unsupported("format chunk cut short");
        }
        extra -= qint64(sizeof extension);
        if (LittleUWORD(extension + 8) != kFormatPCM)
            return Unsupported("extensible sub-format is not PCM");
    }
    if (!Skip(extra)) {
        DEBUG_ERR_TRACE("Unexpected file read condition");
        return Unsupported("format chunk cut short");
    }

    if (!FindSubChunk("data"))
        return Unsupported("no data chunk");
    const ULONG dataSize = mChunkSize;

    if (mFormatTag != kFormatPCM && mFormatTag != kFormatExtensible)
        return Unsupported("not PCM");
    if (mBitsPerSample != 16 && mBitsPerSample != 24)
        return Unsupported("neither 16 nor 24 bits per sample");
    if (mChannels < 1)
        return Unsupported("no channels");
    mBytesPerSample = mBitsPerSample / 8;
    mFrameBytes = mBytesPerSample * int(mChannels);
    if (mFrameBytes > kBlockBytes)
        return Unsupported("more channels than a block holds");
    if (mBlockAlign != mFrameBytes)
        return Unsupported("block alignment disagrees with channels and sample width");
    if (mSampleRate == 0)
        return Unsupported("sample rate 0");
    mBlockBytesToRead = (kBlockBytes / mFrameBytes) * mFrameBytes;

    // A recording that was never finished, or is still being written, has no data size yet, and
    // one cut short claims more than it holds: either way the track plays what the file holds,
    // to its end. A size within the file is kept, so that chunks after the data are not played.
    const qint64 held = mFile.size() - mFile.pos();
    if (dataSize == 0) {
        DEBUG_NOTIF_TRACE("Audio file \"%s\" gives no data size: playing to the end of the file", qPrintable(path));
        mDataRemaining = std::numeric_limits<qint64>::max();
    } else {
        if (qint64(dataSize) > held)
            DEBUG_NOTIF_TRACE("Audio file \"%s\" gives a data size of %lu bytes, more than the file holds (%lld): "
                              "playing what is there",
                              qPrintable(path), static_cast<unsigned long>(dataSize), static_cast<long long>(held));
        mDataRemaining = qint64(dataSize);
    }
    return true;
}

void cWAVDecode::ReadNextBlock()
{
    mFrames = 0;
    mNextFrame = 0;
    if (mEnded)
        return;
    const qint64 wanted = std::min<qint64>(mBlockBytesToRead, mDataRemaining);
    const qint64 got = wanted > 0 ? ReadUpTo(mFile, mBlock, wanted) : 0;
    // Only whole frames are decoded: a frame cut off by the end of the file is dropped.
    const int frames = got > 0 ? int(got / mFrameBytes) : 0;
    if (frames == 0) {
        mEnded = true;
        return;
    }
    mDataRemaining -= got;

    const bool twoChannels = mChannels == 2;
    for (int frame = 0; frame < frames; ++frame) {
        const UBYTE* bytes = mBlock + frame * mFrameBytes;
        const SLONG a = Sample(bytes, mBytesPerSample);
        const SLONG b = twoChannels ? Sample(bytes + mBytesPerSample, mBytesPerSample) : 0;
        const SLONG mono = twoChannels ? (a + b) / 2 : a;
        switch (mChannel) {
        case cPlayback::OldMonoLeft:
        case cPlayback::MonoLeft:
            mFirst[frame] = mono;
            mSecond[frame] = 0;
            break;
        case cPlayback::OldMonoRight:
        case cPlayback::MonoRight:
            mFirst[frame] = 0;
            mSecond[frame] = mono;
            break;
        case cPlayback::Stereo:
            mFirst[frame] = a;
            mSecond[frame] = twoChannels ? b : a;
            break;
        default:
            mFirst[frame] = 0;
            mSecond[frame] = 0;
            break;
        }
    }
    mFrames = UWORD(frames);
}

void cWAVDecode::GetNextSample(int& left, int& right)
{
    if (!mEnded && mNextFrame >= mFrames)
        ReadNextBlock();
    if (mEnded || mNextFrame >= mFrames)
        return;
    left += mFirst[mNextFrame];
    right += mSecond[mNextFrame];
    ++mNextFrame;
}
