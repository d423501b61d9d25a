// The WAV reader on generated files: formats, channel modes, chunk layouts, and damaged, cut and
// random files (run under AddressSanitizer).
#include "UnitFirmware/Core/Features/Playback/WAVDecode.h"

#include "tests/UnitFirmware/Core/Features/Playback/PlaybackTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace playbacktest;
using vntest::cRecordingEventLogger;
using tFrames = std::vector<std::pair<int, int>>;

// A filler chunk. The id needs four characters, because PutChunk takes four bytes from it whatever
// its length.
struct sChunk
{
    std::string id;
    int size;
};

/// What a generated file holds; by default a plain 16-bit stereo PCM file.
struct sWav
{
    // The format tag: 1 is PCM, 3 is floating point and 0xFFFE is extensible, where subFormat
    // holds the real format.
    UWORD tag = 1;
    UWORD channels = 2;
    ULONG rate = 48000;
    UWORD bits = 16;
    int blockAlign = -1;                  // -1: channels x bytes
    int fmtSize = -1;                     // -1: 16, or 40 for extensible
    UWORD subFormat = 1;                  // extensible only
    std::vector<sChunk> first;            // chunks before the format chunk
    std::vector<sChunk> before;           // chunks between the format and the data chunk
    // Samples are plain ints, and MakeWav writes the low bits / 8 bytes of each. The length of a
    // frame is not checked against channels, which lets a case describe a header that does not
    // match its data.
    std::vector<std::vector<int>> frames; // samples per frame, in the file's width
    // Only the size in the header; the data itself is not changed. It is 64 bits wide so that
    // 0xFFFFFFFF can be told from -1.
    qint64 dataSize = -1;                 // -1: the bytes written
    // A cut also leaves out the padding and the chunks in after, since the file is meant to end
    // inside the data.
    int cutDataBytes = 0;                 // data bytes left out at the end of the file
    std::vector<sChunk> after;
    bool riff = true;
};

// WAV numbers are little-endian: 0xFFFE is written as FE FF.
void PutWord(QByteArray& b, UWORD v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
// Low byte first again: 48000, which is 0xBB80, becomes 80 BB 00 00.
void PutLong(QByteArray& b, ULONG v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
void PutChunk(QByteArray& b, const sChunk& c)
{
    b.append(c.id.c_str(), 4);
    PutLong(b, ULONG(c.size));
    // Chunks start on even offsets, so an odd one gets a padding byte that its size does not
    // count: 2303 is written in the header, followed by 2304 bytes.
    b.append(QByteArray(c.size + (c.size & 1), 'c'));
}

QByteArray MakeWav(const sWav& w)
{
    // The body is put together first because the outer header needs its length. That length
    // includes these four letters.
    QByteArray body("WAVE");
    const bool extensible = w.tag == 0xFFFE;
    const int fmtSize = w.fmtSize >= 0 ? w.fmtSize : (extensible ? 40 : 16);
    QByteArray fmt;
    PutWord(fmt, w.tag);
    PutWord(fmt, w.channels);
    PutLong(fmt, w.rate);
    // The byte rate is worked out from the channels and bits even when blockAlign is overridden,
    // so such a case is wrong in that one field only.
    PutLong(fmt, w.rate * w.channels * (w.bits / 8));
    PutWord(fmt, UWORD(w.blockAlign >= 0 ? w.blockAlign : w.channels * (w.bits / 8)));
    PutWord(fmt, w.bits);
    if (extensible) {
        // The extension brings the 16 basic bytes to 40: its size, the valid bits, the speaker
        // mask and the sub-format take 2 + 2 + 4 + 2 bytes, and the 14 below complete it.
        PutWord(fmt, 22);
        PutWord(fmt, w.bits);
        PutLong(fmt, 3);
        PutWord(fmt, w.subFormat);
        // The length has to be given, because the literal contains zero bytes and would otherwise
        // end at the first one.
        fmt.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    for (const sChunk& c : w.first)
        PutChunk(body, c);
    // The format chunk is cut or filled up with zeros to the size asked for. At 14 bytes the bits
    // field is lost; at 18 a plain PCM header gains two zero bytes.
    fmt = fmt.left(fmtSize);
    while (fmt.size() < fmtSize)
        fmt.append('\0');
    body.append("fmt ");
    PutLong(body, ULONG(fmtSize));
    body.append(fmt);
    // A size of 17 is followed by one padding byte, so the next chunk starts on an even offset.
    if (fmtSize & 1)
        body.append('\0');
    for (const sChunk& c : w.before)
        PutChunk(body, c);

    // Samples are written low byte first in two's complement: -2 in 16 bits becomes FE FF.
    QByteArray data;
    for (const auto& frame : w.frames)
        for (int sample : frame)
            for (int i = 0; i < w.bits / 8; ++i)
                data.append(char((sample >> (8 * i)) & 0xFF));
    body.append("data");
    // The default size is taken before the cut, so a cut file claims more data than it has unless
    // dataSize says otherwise.
    PutLong(body, ULONG(w.dataSize >= 0 ? w.dataSize : data.size()));
    body.append(data.left(data.size() - w.cutDataBytes));
    if (w.cutDataBytes == 0) {
        if (data.size() & 1)
            body.append('\0');
        for (const sChunk& c : w.after)
            PutChunk(body, c);
    }
    QByteArray file(w.riff ? "RIFF" : "RIFX");
    // The outer size is always the true length of what follows, even when the data chunk's own
    // size is false.
    PutLong(file, ULONG(body.size()));
    return file + body;
}

/// Every frame the decoder hands out, until it ends (bounded).
tFrames Drain(cWAVDecode& decoder, int limit = 200000)
{
    tFrames frames;
    // The limit keeps a decoder that never ends from hanging the test; the frame count then shows
    // the fault.
    while (!decoder.HasEnded() && int(frames.size()) < limit) {
        // Both start from zero for every frame because GetNextSample adds to what is already
        // there.
        int left = 0;
        int right = 0;
        decoder.GetNextSample(left, right);
        // The end shows only when a call finds no further frame. That call delivered nothing, and
        // without this check a false {0, 0} would close every list.
        if (decoder.HasEnded())
            break;
        frames.emplace_back(left, right);
    }
    return frames;
}

class WAVFiles : public ::testing::Test
{
protected:
    // Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. With the
    // default name each call overwrites the previous file.
    QString Write(const QByteArray& bytes, const char* name = "track.wav")
    {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------------------------
// Formats, channel modes and chunk layouts

struct sDecodeCase
{
    // Also used as the name of the test, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* what;
    sWav wav;
    cPlayback::eChannel channel;
    // Whether the format must be accepted. It is separate from expected, because a readable format
    // can still yield no frame.
    bool playable;
    tFrames expected;
};

// Three frames, 12 data bytes: an ordinary one, a negative one with an odd sum, and one with both
// extremes of 16 bits.
sWav Stereo16()
{
    sWav w;
    w.frames = {{100, 300}, {-2, -5}, {32767, -32768}};
    return w;
}
// Takes the file by value, so the caller's copy stays as it was.
sWav With(sWav w, std::vector<sChunk> before, std::vector<sChunk> after = {})
{
    w.before = std::move(before);
    w.after = std::move(after);
    return w;
}
sWav Format(UWORD tag, UWORD channels, UWORD bits, std::vector<std::vector<int>> frames, UWORD subFormat = 1)
{
    sWav w;
    w.tag = tag;
    w.channels = channels;
    w.bits = bits;
    w.frames = std::move(frames);
    w.subFormat = subFormat;
    return w;
}
sWav FmtSize(int size)
{
    sWav w = Stereo16();
    w.fmtSize = size;
    return w;
}
// Changes header fields only. The data remains that of the stereo file, even with other channel
// numbers.
sWav Lying(int blockAlign, ULONG rate = 48000, UWORD channels = 2)
{
    sWav w = Stereo16();
    w.blockAlign = blockAlign;
    w.rate = rate;
    w.channels = channels;
    return w;
}
// The first argument is the size claimed, the second the bytes missing at the end. Cut(12, 2)
// claims 12 bytes and holds 10, which is two whole 4-byte frames.
sWav Cut(qint64 dataSize, int cut)
{
    sWav w = Stereo16();
    w.dataSize = dataSize;
    w.cutDataBytes = cut;
    return w;
}

// 16-bit samples come out in 24-bit range, times 256: 100 gives 25600 and -32768 gives -8388608.
const tFrames kStereo16 = {{25600, 76800}, {-512, -1280}, {8388352, -8388608}};
// A mono mode plays the mean of left and right on one side: (100 + 300) / 2 x 256 = 51200. The
// halving must come after the scaling, or the half would be lost: -2 and -5 give -7 x 256 / 2 =
// -896.
const tFrames kMonoLeft16 = {{51200, 0}, {-896, 0}, {-128, 0}};

// The table copies kStereo16 and kMonoLeft16 while it is initialised, so both have to be defined
// above it. With more than two channels only the first is heard: 10, 20, 30 gives 10 x 256 = 2560.
// A data size of 8 ends after two frames, and one of 3 holds no whole frame.
const sDecodeCase kDecodeCases[] = {
    {"Pcm16StereoAsStereo", Stereo16(), cPlayback::Stereo, true, kStereo16},
    {"Pcm16StereoAsMonoLeft", Stereo16(), cPlayback::MonoLeft, true, kMonoLeft16},
    {"Pcm16StereoAsOldMonoLeft", Stereo16(), cPlayback::OldMonoLeft, true, kMonoLeft16},
    {"Pcm16StereoAsMonoRight", Stereo16(), cPlayback::MonoRight, true, {{0, 51200}, {0, -896}, {0, -128}}},
    {"Pcm16MonoAsStereo", Format(1, 1, 16, {{5}, {-7}}), cPlayback::Stereo, true, {{1280, 1280}, {-1792, -1792}}},
    {"Pcm16MonoAsMonoRight", Format(1, 1, 16, {{5}}), cPlayback::MonoRight, true, {{0, 1280}}},
    {"Pcm24Stereo",
     Format(1, 2, 24, {{-8388608, 8388607}, {1, -1}}),
     cPlayback::Stereo,
     true,
     {{-8388608, 8388607}, {1, -1}}},
    {"Pcm24MonoAsMonoLeft",
     Format(1, 1, 24, {{-8388608}, {4660}}),
     cPlayback::MonoLeft,
     true,
     {{-8388608, 0}, {4660, 0}}},
    {"ThreeChannelsPlayTheFirst", Format(1, 3, 16, {{10, 20, 30}}), cPlayback::Stereo, true, {{2560, 2560}}},
    {"ThreeChannelsAsMonoLeft", Format(1, 3, 16, {{10, 20, 30}}), cPlayback::MonoLeft, true, {{2560, 0}}},
    {"Extensible24", Format(0xFFFE, 2, 24, {{7, -7}}), cPlayback::Stereo, true, {{7, -7}}},
    {"Extensible16Mono", Format(0xFFFE, 1, 16, {{-1}}), cPlayback::Stereo, true, {{-256, -256}}},
    {"ExtensibleFloatRefused", Format(0xFFFE, 2, 24, {{7, -7}}, 3), cPlayback::Stereo, false, {}},
    {"EightBitRefused", Format(1, 1, 8, {{1}, {2}}), cPlayback::Stereo, false, {}},
    {"FloatRefused", Format(3, 2, 32, {{1, 2}}), cPlayback::Stereo, false, {}},
    {"ThirtyTwoBitPcmRefused", Format(1, 2, 32, {{1, 2}}), cPlayback::Stereo, false, {}},
    {"NoChannelsRefused", Lying(0, 48000, 0), cPlayback::Stereo, false, {}},
    {"List2303BeforeData", With(Stereo16(), {{"LIST", 2303}}), cPlayback::Stereo, true, kStereo16},
    {"Chunk4000BeforeDataRefused", With(Stereo16(), {{"junk", 4000}}), cPlayback::Stereo, false, {}},
    {"EmptyAndOddChunksBeforeData", With(Stereo16(), {{"null", 0}, {"odd ", 3}, {"fact", 4}}), cPlayback::Stereo, true,
     kStereo16},
    {"ChunkBeforeFormat",
     [] {
         // Built in place because none of the helpers sets a chunk in front of the format chunk.
         sWav w = Stereo16();
         w.first = {{"JUNK", 28}};
         return w;
     }(),
     cPlayback::Stereo, true, kStereo16},
    {"TrailingChunkIsNotAudio", With(Stereo16(), {}, {{"LIST", 40}}), cPlayback::Stereo, true, kStereo16},
    {"FormatOf18Bytes", FmtSize(18), cPlayback::Stereo, true, kStereo16},
    {"FormatOfOddSize", FmtSize(17), cPlayback::Stereo, true, kStereo16},
    {"FormatOf40Bytes", FmtSize(40), cPlayback::Stereo, true, kStereo16},
    {"FormatOf14BytesRefused", FmtSize(14), cPlayback::Stereo, false, {}},
    {"TruncatedFrameDropped", Cut(12, 2), cPlayback::Stereo, true, {kStereo16[0], kStereo16[1]}},
    {"DataSizeBeyondTheFile", Cut(0x7FFFFFFF, 0), cPlayback::Stereo, true, kStereo16},
    {"DataSizeEndsEarly", Cut(8, 0), cPlayback::Stereo, true, {kStereo16[0], kStereo16[1]}},
    {"DataSizeWithinAFrame", Cut(3, 0), cPlayback::Stereo, false, {}},
    {"BlockAlignLiesRefused", Lying(6), cPlayback::Stereo, false, {}},
    {"RateZeroRefused", Lying(4, 0), cPlayback::Stereo, false, {}},
    {"NotRiffRefused",
     [] {
         sWav w = Stereo16();
         w.riff = false;
         return w;
     }(),
     cPlayback::Stereo,
     false,
     {}},
};

// WithParamInterface adds only the parameter. WAVFiles already derives from Test, and
// TestWithParam would bring in a second one.
class DecodeTest : public WAVFiles, public ::testing::WithParamInterface<sDecodeCase>
{
};

TEST_P(DecodeTest, FramesAsTheChannelModeLaysThemOut)
{
    const sDecodeCase& c = GetParam();
    // The log must exist before the decoder, which reads the header and reports on it while being
    // constructed.
    cRecordingEventLogger log;
    cWAVDecode decoder(Write(MakeWav(c.wav)), c.channel);
    const tFrames frames = Drain(decoder);
    EXPECT_EQ(frames, c.expected);
    // Holds for refused files too: they have ended from the start, so a caller's loop stops
    // without a special case.
    EXPECT_TRUE(decoder.HasEnded());
    // A file that cannot be played says so; one that plays says nothing of its format.
    if (c.playable) {
        EXPECT_FALSE(log.Contains("Unsupported audio file format"));
        EXPECT_EQ(decoder.GetSampleRate(), c.wav.rate);
    } else if (c.expected.empty() && std::string(c.what) != "DataSizeWithinAFrame") {
        // The size of 3 is left out of this check because its format is a valid one; the file
        // merely has no complete frame to play.
        EXPECT_TRUE(log.Contains("Unsupported audio file format"));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<sDecodeCase>& info) {
                             return std::string(info.param.what);
                         });

// The data chunk's size against what the file holds. A recording that was never finished (or is
// still being streamed) carries size 0, and one cut short claims more than is there: both play
// what the file holds, to its end, and say so; a size within the file is kept, so a chunk after
// the data is not played as audio.
struct sDataSizeCase
{
    const char* what;
    qint64 dataSize; // -1: the bytes written
    int cutDataBytes;
    // Set only for files without a cut, as MakeWav writes no further chunk after a cut.
    bool chunkAfter; // a LIST chunk follows the data
    tFrames expected;
    const char* report; // a fragment of the notification, or nullptr for none
};

// The file holds 12 data bytes, so a claim of 16 is one frame too many. With size 0 and two bytes
// cut, 10 bytes remain and give two frames. A size of 8 is within the file: the third frame is not
// played and nothing is reported.
const sDataSizeCase kDataSizeCases[] = {
    {"Exact", -1, 0, true, kStereo16, nullptr},
    {"ZeroPlaysToTheEnd", 0, 0, false, kStereo16, "no data size"},
    {"ZeroWithACutFrame", 0, 2, false, {kStereo16[0], kStereo16[1]}, "no data size"},
    {"AllOnes", 0xFFFFFFFF, 0, false, kStereo16, "more than the file holds"},
    {"Beyond", 0x7FFFFFFF, 0, false, kStereo16, "more than the file holds"},
    {"OneFrameBeyond", 16, 0, false, kStereo16, "more than the file holds"},
    {"CutFrame", 12, 2, false, {kStereo16[0], kStereo16[1]}, "more than the file holds"},
    {"WithinTheFile", 8, 0, true, {kStereo16[0], kStereo16[1]}, nullptr},
};

class DataSizeTest : public WAVFiles, public ::testing::WithParamInterface<sDataSizeCase>
{
};

TEST_P(DataSizeTest, PlaysWhatTheFileHoldsAndReportsASizeItDoesNotHold)
{
    const sDataSizeCase& c = GetParam();
    sWav w = c.chunkAfter ? With(Stereo16(), {}, {{"LIST", 40}}) : Stereo16();
    // Set after With() and Stereo16() have built the file, whose defaults would otherwise remain.
    w.dataSize = c.dataSize;
    w.cutDataBytes = c.cutDataBytes;
    cRecordingEventLogger log;
    cWAVDecode decoder(Write(MakeWav(w)), cPlayback::Stereo);
    EXPECT_EQ(Drain(decoder), c.expected);
    // A wrong data size is not a format error, so it must not be reported as one.
    EXPECT_FALSE(log.Contains("Unsupported audio file format"));
    if (c.report) {
        // Kept in a local so that begin() and end() below belong to the same vector.
        const std::vector<cRecordingEventLogger::sReport> reports = log.Reports();
        const bool notified = std::any_of(reports.begin(), reports.end(), [&](const auto& r) {
            // One single report must have the level, the fragment and the folder's path; finding
            // them spread over several would not do.
            return r.level == 1 && r.text.contains(QLatin1String(c.report)) && r.text.contains(dir.path());
        });
        EXPECT_TRUE(notified) << "a notification naming the file";
    } else {
        EXPECT_FALSE(log.Contains("no data size"));
        EXPECT_FALSE(log.Contains("more than the file holds"));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DataSizeTest, ::testing::ValuesIn(kDataSizeCases),
                         [](const ::testing::TestParamInfo<sDataSizeCase>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(WAVFiles, MissingFormatOrDataChunkIsUnsupported)
{
    sWav w = Stereo16();
    QByteArray noData = MakeWav(w);
    // The new id is as long as the old one, so every size and offset stays valid and only the
    // chunk's name is unknown.
    noData.replace("data", "dat_");
    QByteArray noFormat = MakeWav(w);
    noFormat.replace("fmt ", "fmt_");
    for (const QByteArray& bytes : {noData, noFormat, QByteArray("RIFF"), QByteArray()}) {
        // A new log for each file, so that a message about one cannot satisfy the check for the
        // next.
        cRecordingEventLogger log;
        cWAVDecode decoder(Write(bytes), cPlayback::Stereo);
        EXPECT_TRUE(decoder.HasEnded());
        EXPECT_TRUE(log.Contains("Unsupported audio file format"));
    }
}

TEST_F(WAVFiles, ReadOnlyTrackPlaysAndAMissingOneIsReported)
{
    // A track the unit cannot write (restored from a read-only medium) must still play.
    const QString path = Write(MakeWav(Stereo16()));
    // Without write permission, a decoder that opened the file for reading and writing would fail
    // here.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    cWAVDecode decoder(path, cPlayback::Stereo);
    EXPECT_EQ(Drain(decoder), kStereo16);

    cRecordingEventLogger log;
    cWAVDecode missing(dir.path() + "/none.wav", cPlayback::Stereo);
    // A file that could not be opened counts as ended, like one that was refused.
    EXPECT_TRUE(missing.HasEnded());
    EXPECT_TRUE(log.Contains("Unable to open wave file, WavFilePath = \"" + dir.path() + "/none.wav\""));
}

struct sBlockCase
{
    UWORD channels;
    UWORD bits;
    // The counts are the whole frames that fit into 2304 bytes: 2304 / 4 = 576 for 16-bit stereo,
    // and 2304 / 10 = 230 with 4 bytes left unused for five channels.
    int framesPerBlock;
};

class BlockTest : public WAVFiles, public ::testing::WithParamInterface<sBlockCase>
{
};

TEST_P(BlockTest, BlocksHoldWholeFramesAndTheStreamStaysInStepAcrossThem)
{
    // Frame i carries i in its first channel: any frame split between blocks would show.
    const sBlockCase& c = GetParam();
    // Three full blocks and a short one, so the stream crosses three block boundaries and also
    // ends inside a block. For 16-bit mono that is 3 x 1152 + 5 = 3461 frames.
    const int total = 3 * c.framesPerBlock + 5;
    std::vector<std::vector<int>> frames;
    // All channels get -i first and the first is then set to i, so a reader that slips by one
    // channel gets the wrong sign.
    for (int i = 0; i < total; ++i)
        frames.push_back(std::vector<int>(c.channels, -i));
    for (int i = 0; i < total; ++i)
        frames[size_t(i)][0] = i;
    cWAVDecode decoder(Write(MakeWav(Format(1, c.channels, c.bits, frames))), cPlayback::Stereo);
    EXPECT_EQ(decoder.FramesInBlock(), c.framesPerBlock);
    const tFrames out = Drain(decoder);
    // Has to stop the test on a mismatch, as the loop below indexes out up to total.
    ASSERT_EQ(int(out.size()), total);
    const int scale = c.bits == 16 ? 256 : 1;
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(out[size_t(i)].first, i * scale) << "frame " << i;
        // Only a two-channel file has its own right side; otherwise both sides play the first
        // channel.
        ASSERT_EQ(out[size_t(i)].second, (c.channels == 2 ? -i : i) * scale) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BlockTest,
                         ::testing::Values(sBlockCase{1, 16, 1152}, sBlockCase{2, 24, 384}, sBlockCase{2, 16, 576},
                                           sBlockCase{5, 16, 230}, sBlockCase{7, 24, 109}));

TEST_F(WAVFiles, SamplesAreAddedAndAnEndedDecoderAddsNothing)
{
    // One frame, {1, 2}, which scales to 256 and 512. Adding instead of overwriting lets a caller
    // mix several sources into the same pair.
    cWAVDecode decoder(Write(MakeWav(Format(1, 2, 16, {{1, 2}}))), cPlayback::Stereo);
    int left = 1000;
    int right = -1000;
    decoder.GetNextSample(left, right);
    EXPECT_EQ(left, 1000 + 256);
    EXPECT_EQ(right, -1000 + 512);
    // This call finds the end of the file. It and the one after it must leave the sums from the
    // first call untouched.
    decoder.GetNextSample(left, right);
    EXPECT_TRUE(decoder.HasEnded());
    decoder.GetNextSample(left, right);
    EXPECT_EQ(left, 1000 + 256);
    EXPECT_EQ(right, -1000 + 512);
}

// ---------------------------------------------------------------------------------------------
// Damaged input

TEST_F(WAVFiles, EveryCutOfAFileIsReadSafely)
{
    // Odd sizes everywhere: a 5-byte chunk before the data, 27 bytes of data (three frames of 9)
    // and a 3-byte chunk behind it. The cuts thus also fall on and around padding bytes.
    sWav w = With(Format(1, 3, 24, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), {{"LIST", 5}}, {{"id3 ", 3}});
    w.fmtSize = 18;
    const QByteArray whole = MakeWav(w);
    // Runs up to and including the full size, so the empty file and the whole one are both read.
    for (int length = 0; length <= whole.size(); ++length) {
        cWAVDecode decoder(Write(whole.left(length)), cPlayback::Stereo);
        const tFrames frames = Drain(decoder);
        // Cuts inside the last chunk must not turn its bytes into a fourth frame.
        ASSERT_LE(frames.size(), 3u) << length;
        // The first channel holds 1, 4 and 7, which is 3 x i + 1, and 24-bit samples are not
        // scaled. Whatever the cut leaves must be these frames, in order and unbroken.
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(frames[i].first, int(3 * i + 1)) << "cut at " << length;
    }
}

TEST_F(WAVFiles, RandomAndMutatedFilesNeverCrashTheReader)
{
    // The seed is fixed, so every run makes the same files and a failing round can be repeated.
    std::mt19937 random(20261212);
    const QByteArray seed = MakeWav(With(Format(0xFFFE, 2, 24, {{1, 2}, {3, 4}, {5, 6}}), {{"LIST", 9}}));
    for (int round = 0; round < 1200; ++round) {
        QByteArray bytes;
        // The rounds take turns: pure noise of up to 2999 bytes, a valid file with some bytes
        // replaced, and such a file cut short as well. The changed files get past the first checks
        // more often than noise does.
        if (round % 3 == 0) {
            bytes.resize(int(random() % 3000));
            for (char& b : bytes)
                b = char(random());
        } else {
            bytes = seed;
            // One to six replacements. Two may hit the same place, or write the value already
            // there, so a round can leave the file valid.
            const int flips = 1 + int(random() % 6);
            for (int i = 0; i < flips; ++i)
                bytes[int(random() % unsigned(bytes.size()))] = char(random());
            // The + 1 allows every length from zero to the full size.
            if (round % 3 == 2)
                bytes.truncate(int(random() % unsigned(bytes.size() + 1)));
        }
        // Drain stops at 200000 frames, far above the 1499 that the largest file allows, so a
        // decoder that never ends fails the check below instead of hanging.
        cWAVDecode decoder(Write(bytes), cPlayback::eChannel(random() % 6));
        // Every frame handed out was read from the file: at least two bytes each.
        ASSERT_LE(int(Drain(decoder).size()), bytes.size() / 2) << "round " << round;
    }
}

} // namespace
