/*
 * Pins the layout of the scene safes and recall block, 33,157 one-byte flags, in its three forms:
 * the object's memory, a stream with a version byte and a sentinel around the flags, and the bare
 * flags in a network message. Small helpers build blocks that are all set, all clear or patterned,
 * and turn them into either form or back, so that most tests change a flag or a byte and look for
 * its effect. Damaged or short input is checked for its return value, for the reports it leaves
 * and for what it does to the target block. The last part checks which flags count towards "any
 * set" and "all set" once a mixer configuration with its zones and stereo pairs is taken into
 * account.
 */
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/PiecewiseDevice.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace UnitSceneSafesOrRecallFilterTest {
namespace {

using cBlock = cUnitSceneSafesOrRecallFilter;
using tFlag = bool& (*)(cBlock&);
using vntest::cTraceCapture;

// This is 33,157, so flag positions run from 0 to 33,156. The offsets and lengths written out as
// plain numbers below all depend on it and move when a section gains or loses a flag.
constexpr int kFlags = cBlock::kNumberOfFlags;

// Construction sets every flag. A test that wants to see a flag being set must therefore start
// from ClearBlock, and one that wants to see a flag being cleared starts here.
std::unique_ptr<cBlock> NewBlock()
{
    return std::make_unique<cBlock>();
}

/// Every flag clear.
std::unique_ptr<cBlock> ClearBlock()
{
    auto block = NewBlock();
    // Overwrites what the constructor set. Zero bytes read back as false, so the bools stay valid.
    std::memset(static_cast<void*>(block.get()), 0, sizeof(cBlock));
    return block;
}

/// A mixed pattern, so that a reader that leaves a block unchanged can be told from one that
/// does not.
std::unique_ptr<cBlock> PatternBlock(unsigned seed)
{
    // The generator gives the same sequence for the same seed, so two calls with one seed return
    // equal blocks. Tests use that to keep a "before" copy next to the block they work on.
    auto block = NewBlock();
    std::mt19937 random(seed);
    // Writes the flags as raw bytes in memory order, which differs from the serial order. Masking
    // with 1 keeps each byte a valid bool.
    auto* bytes = reinterpret_cast<UBYTE*>(block.get());
    for (int i = 0; i < kFlags; ++i)
        bytes[i] = UBYTE(random() & 1);
    return block;
}

/// A message of length zeroed bytes (a new message's bytes are undefined).
std::unique_ptr<cVNNetMessage> ZeroMessage(int length)
{
    auto message = std::make_unique<cVNNetMessage>(UWORD(length));
    // A message of length 0 is left alone, as it has no bytes to clear.
    if (length > 0)
        std::memset(message->GetDataBuffer(), 0, size_t(length));
    return message;
}

// The stream form: one version byte, the 33,157 flags in serial order and one sentinel byte,
// 33,159 bytes in all.
QByteArray Stream(const cBlock& block)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    buffer << block;
    return bytes;
}

/// Reads a stream; returns the reader's result and how many bytes it took.
std::pair<bool, qint64> ReadStream(cBlock& block, const QByteArray& bytes)
{
    // QBuffer works on a byte array it can modify, so the const argument is copied first.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const bool ok = block.ReadStream(buffer);
    // The position is taken after the read, so it also tells how far a refused read got: 1 when
    // the version byte alone was taken, 0 for an empty stream.
    return {ok, buffer.pos()};
}

// The network form carries no version byte and no sentinel, so index i of the result is serial
// position i. The checks in here are EXPECT, since an ASSERT cannot be used in a function that
// returns a value.
std::vector<UBYTE> NetworkForm(const cBlock& block)
{
    cVNNetMessage message(static_cast<UWORD>(cBlock::GetMessageLength()));
    int position = 0;
    EXPECT_TRUE(block.AddSceneSafesOrRecallFilterToVNNetMessage(message, position));
    EXPECT_EQ(position, kFlags);
    return std::vector<UBYTE>(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

// Adds up raw bytes instead of testing bools, so a flag stored as anything but 1 upsets the total:
// a byte of 7 kept as it came would count as 7. This holds while the flags fill the first 33,157
// bytes of the object without gaps, which FlagOffsets samples from position 0 to 33,156.
int CountSet(const cBlock& block)
{
    const auto* bytes = reinterpret_cast<const UBYTE*>(&block);
    int set = 0;
    for (int i = 0; i < kFlags; ++i)
        set += bytes[i];
    return set;
}

// ---------------------------------------------------------------------------------------------
// Where each flag lies: in the block's memory and in the serial (network) form.

struct sOffsetCase
{
    const char* label;
    // Returns a reference into the block it is given, so the test can take the flag's address as
    // well as write to it.
    tFlag flag;
    // Bytes from the start of the object.
    int memory;
    // Position in the network form; in a stream it is one higher because of the version byte.
    int serial;
};

class FlagOffsets : public ::testing::TestWithParam<sOffsetCase>
{
};

// Clears one flag of an all-set block and looks for the single byte that is no longer 1. That ties
// a named member to one place in each form, and would catch two members swapped in the writer,
// which a plain round trip misses when the reader swaps them too.
TEST_P(FlagOffsets, InMemoryAndInTheSerialForm)
{
    const sOffsetCase& c = GetParam();
    auto block = NewBlock();
    bool& flag = c.flag(*block);
    EXPECT_EQ(reinterpret_cast<UBYTE*>(&flag) - reinterpret_cast<UBYTE*>(block.get()), c.memory) << c.label;

    flag = false;
    const std::vector<UBYTE> form = NetworkForm(*block);
    ASSERT_EQ(form.size(), size_t(kFlags));
    // Collects every position that differs, so a failure shows where the flag went, or that more
    // than one byte changed.
    std::vector<int> clear;
    for (int i = 0; i < kFlags; ++i)
        if (form[size_t(i)] != 1)
            clear.push_back(i);
    EXPECT_EQ(clear, std::vector<int>{c.serial}) << c.label;

    // The stream body holds the same order after its version byte, and reads back.
    const QByteArray stream = Stream(*block);
    // The version byte is 5, so the first zero in the stream is the cleared flag.
    EXPECT_EQ(stream.indexOf('\0'), 1 + c.serial) << c.label;
    // The target starts all set, so the cleared flag must come from the stream; the count then
    // shows that no other flag was lost.
    auto read = NewBlock();
    EXPECT_TRUE(ReadStream(*read, stream).first);
    EXPECT_FALSE(c.flag(*read)) << c.label;
    EXPECT_EQ(CountSet(*read), kFlags - 1) << c.label;
}

// Memory keeps level, on and mute as three separate runs, while the serial form interleaves them
// per destination. For input 1 the runs start at 12, 76 and 140, so "on to zone 1" lies at 76 in
// memory but at 12 + 1 = 13 in serial form. The two orders meet again at the end of a run: mute to
// zone 64 is 140 + 63 = 203 in memory and 12 + 63 * 3 + 2 = 203 in serial form. The zones'
// echo-canceller flags and the front-panel buttons' switch and LED flags are interleaved in the
// same way.
INSTANTIATE_TEST_SUITE_P(
    Flags, FlagOffsets,
    ::testing::Values(
        sOffsetCase{"input 1 trim", [](cBlock& b) -> bool& { return b.mInputFilters[0].mTrim; }, 0, 0},
        sOffsetCase{"input 1 control-group assigns",
                    [](cBlock& b) -> bool& { return b.mInputFilters[0].mGroupAssigns; }, 11, 11},
        sOffsetCase{"input 1 level to zone 1", [](cBlock& b) -> bool& { return b.mInputFilters[0].mXPtLevel[0]; }, 12,
                    12},
        sOffsetCase{"input 1 on to zone 1", [](cBlock& b) -> bool& { return b.mInputFilters[0].mXPtOn[0]; }, 76, 13},
        sOffsetCase{"input 1 mute to zone 1", [](cBlock& b) -> bool& { return b.mInputFilters[0].mXPtMute[0]; }, 140,
                    14},
        sOffsetCase{"input 1 level to zone 2", [](cBlock& b) -> bool& { return b.mInputFilters[0].mXPtLevel[1]; }, 13,
                    15},
        sOffsetCase{"input 1 mute to zone 64", [](cBlock& b) -> bool& { return b.mInputFilters[0].mXPtMute[63]; }, 203,
                    203},
        sOffsetCase{"input 2 trim", [](cBlock& b) -> bool& { return b.mInputFilters[1].mTrim; }, 204, 204},
        sOffsetCase{"input 64 on to zone 64", [](cBlock& b) -> bool& { return b.mInputFilters[63].mXPtOn[63]; },
                    63 * 204 + 139, 63 * 204 + 12 + 63 * 3 + 1},
        sOffsetCase{"zone 1 priority inputs", [](cBlock& b) -> bool& { return b.mMixFilters[0].mPriorityInputs; },
                    13056, 13056},
        sOffsetCase{"zone 1 speaker processing", [](cBlock& b) -> bool& { return b.mMixFilters[0].mSpeakerProcessing; },
                    13069, 13069},
        sOffsetCase{"zone 1 to zone 1 on", [](cBlock& b) -> bool& { return b.mMixFilters[0].mZoneXPtOn[0]; },
                    13056 + 78, 13071},
        sOffsetCase{"zone 1 send to AEC 1", [](cBlock& b) -> bool& { return b.mMixFilters[0].mAECSend[0]; },
                    13056 + 206, 13056 + 206},
        sOffsetCase{"zone 1 AEC 1 on", [](cBlock& b) -> bool& { return b.mMixFilters[0].mAECOn[0]; }, 13056 + 238,
                    13056 + 207},
        sOffsetCase{"zone 1 AEC 32 mute", [](cBlock& b) -> bool& { return b.mMixFilters[0].mAECMute[31]; }, 13056 + 301,
                    13056 + 301},
        sOffsetCase{"zone 64 AEC 2 send", [](cBlock& b) -> bool& { return b.mMixFilters[63].mAECSend[1]; },
                    13056 + 63 * 302 + 207, 13056 + 63 * 302 + 209},
        sOffsetCase{"group 1 level", [](cBlock& b) -> bool& { return b.mGroupFilters[0].mLevel; }, 32384, 32384},
        sOffsetCase{"group 32 name and colour", [](cBlock& b) -> bool& { return b.mGroupFilters[31].mNameAndColour; },
                    32479, 32479},
        sOffsetCase{"unit preamp 1", [](cBlock& b) -> bool& { return b.mUnitMicPreFilters[0].mPreamp; }, 32480, 32480},
        sOffsetCase{"Tether preamp 1", [](cBlock& b) -> bool& { return b.mTetherIOFilters[0].mPreamp; }, 32492, 32492},
        sOffsetCase{"I/O-port preamp 128", [](cBlock& b) -> bool& { return b.mPortBIOFilters[127].mPreamp; }, 32747,
                    32747},
        sOffsetCase{"RQC controller 1", [](cBlock& b) -> bool& { return b.mIPControllersFilter.mRQC[0]; }, 32748,
                    32748},
        sOffsetCase{"RQA controller 64", [](cBlock& b) -> bool& { return b.mIPControllersFilter.mRQA[63]; }, 32843,
                    32843},
        sOffsetCase{"RQB controller 16", [](cBlock& b) -> bool& { return b.mIPControllersFilter.mRQB[15]; }, 32859,
                    32859},
        sOffsetCase{"GPIO 1 input 1", [](cBlock& b) -> bool& { return b.mGPIOControllerFilters[0].mGPI[0]; }, 32860,
                    32860},
        sOffsetCase{"GPIO 8 output 8", [](cBlock& b) -> bool& { return b.mGPIOControllerFilters[7].mGPO[7]; }, 32987,
                    32987},
        sOffsetCase{"output patchbay", [](cBlock& b) -> bool& { return b.mChannelMapperFilter.mOutputPatchbay; }, 32990,
                    32990},
        sOffsetCase{"I/O-port setup", [](cBlock& b) -> bool& { return b.mOtherFilter.mIOPortSetup; }, 32991, 32991},
        sOffsetCase{"level-sensing switch 10", [](cBlock& b) -> bool& { return b.mOtherFilter.mLevelSensingSwitch[9]; },
                    33012, 33012},
        sOffsetCase{"button 1 switch", [](cBlock& b) -> bool& { return b.mOtherFilter.mFrontPanelButtonSwitch[0]; },
                    33013, 33013},
        sOffsetCase{"button 1 LED", [](cBlock& b) -> bool& { return b.mOtherFilter.mFrontPanelButtonLED[0]; }, 33021,
                    33014},
        sOffsetCase{"button 8 LED", [](cBlock& b) -> bool& { return b.mOtherFilter.mFrontPanelButtonLED[7]; }, 33028,
                    33028},
        sOffsetCase{"ANC of zone 1", [](cBlock& b) -> bool& { return b.mANCFilter.mANC[0]; }, 33029, 33029},
        sOffsetCase{"expander control flag 64", [](cBlock& b) -> bool& { return b.mExpanderControlFilter.mFlags[63]; },
                    33156, 33156}));

// ---------------------------------------------------------------------------------------------
// The stream form.

TEST(SceneSafesOrRecallFilter, NewBlockStreamsAsVersionFiveAllSetAndTheSentinel)
{
    // Builds the expected bytes by hand, so a change to the version, the sentinel or the default
    // of any flag shows up here.
    const QByteArray stream = Stream(*NewBlock());
    QByteArray expected;
    expected.append(char(5));
    expected.append(QByteArray(kFlags, char(1)));
    expected.append(char(0xBA));
    EXPECT_TRUE(stream == expected);
    EXPECT_EQ(cBlock::GetMessageLength(), 33157);
}

TEST(SceneSafesOrRecallFilter, MixedFlagsSurviveBothForms)
{
    // Both targets below start all set and so differ from the pattern; equality can come about
    // only through the read.
    const auto original = PatternBlock(7);
    auto fromStream = NewBlock();
    const QByteArray stream = Stream(*original);
    const auto result = ReadStream(*fromStream, stream);
    EXPECT_TRUE(result.first);
    EXPECT_EQ(result.second, stream.size());
    EXPECT_TRUE(*fromStream == *original);

    // The network form after a scene number, as a scene transfer sends it.
    cVNNetMessage message(UWORD(2 + cBlock::GetMessageLength()));
    // Takes bytes 0 and 1, so the block starts at position 2 and ends exactly at the end of the
    // message, 2 + 33,157 = 33,159.
    message.SetDataBufferUWORD(499, 0);
    int position = 2;
    ASSERT_TRUE(original->AddSceneSafesOrRecallFilterToVNNetMessage(message, position));
    EXPECT_EQ(position, 2 + kFlags);
    // The writer must start at the given position and leave what lies before it untouched.
    EXPECT_EQ(message.GetDataBufferUWORD(0), 499);
    auto fromMessage = NewBlock();
    position = 2;
    ASSERT_TRUE(fromMessage->GetSceneSafesOrRecallFilterFromVNNetMessage(message, position));
    EXPECT_EQ(position, 2 + kFlags);
    EXPECT_TRUE(*fromMessage == *original);
}

struct sVersionCase
{
    UBYTE version;
    // Bytes after the version byte, with the sentinel counted in.
    int readLength;
    int firstANCFlag; // serial position of zone 1's ANC flag in the version's body
    int absentFlags;  // flags the version does not hold
    tFlag absent;     // one of them
};

class StreamVersion : public ::testing::TestWithParam<sVersionCase>
{
};

// Older versions hold fewer flags, and the reader must set those it does not find instead of
// leaving them as they were. One marker flag, placed after the skipped runs, proves that the
// reader skipped the right number of them: were it off by one, the marker would land in a
// neighbouring flag.
TEST_P(StreamVersion, ReadsItsLengthAndSetsWhatItLacks)
{
    const sVersionCase& c = GetParam();
    EXPECT_EQ(cBlock::GetStreamReadLength(c.version), c.readLength);
    // The sentinel is taken off and the absent flags are added, which must give the whole block:
    // for version 4, 33,142 - 1 + 16 = 33,157.
    EXPECT_EQ(c.readLength - 1 + c.absentFlags, kFlags);

    // Every held flag clear except zone 1's ANC flag, whose place shows where the absent runs
    // were skipped.
    QByteArray stream(1 + c.readLength, char(0));
    stream[0] = char(c.version);
    // The 1 steps over the version byte. The sentinel below needs no such step, since the read
    // length already counts it and so is the index of the last byte.
    stream[1 + c.firstANCFlag] = char(1);
    stream[c.readLength] = char(0xBA);
    // Starts clear, so a flag that is set afterwards was set by the reader.
    auto block = ClearBlock();
    cTraceCapture trace;
    const auto result = ReadStream(*block, stream);
    const QString output = trace.Stop();
    EXPECT_TRUE(result.first) << output.toStdString();
    EXPECT_EQ(result.second, 1 + c.readLength);
    // The absent flags plus the marker. A held flag that was wrongly set, or an absent one left
    // clear, changes the count.
    EXPECT_EQ(CountSet(*block), c.absentFlags + 1) << int(c.version);
    EXPECT_TRUE(block->mANCFilter.mANC[0]);
    EXPECT_FALSE(block->mANCFilter.mANC[1]);
    // The current version lacks nothing and has no such flag to look at.
    if (c.absent) {
        EXPECT_TRUE(c.absent(*block)) << int(c.version);
    }
}

// For versions 4 to 2 the read length and the ANC position drop by the same amount, as the absent
// flags all lie before the ANC flags: version 2 gives 33,158 - 35 = 33,123 and 33,029 - 35 =
// 32,994. Version 1 also lacks 64 * 96 = 6,144 echo-canceller flags and the 64 expander flags,
// 6,243 in all. The expander flags follow the ANC flags, so its ANC position drops by 6,179 alone,
// to 26,850.
INSTANTIATE_TEST_SUITE_P(
    Versions, StreamVersion,
    ::testing::Values(
        sVersionCase{5, 33158, 33029, 0, nullptr},
        sVersionCase{4, 33142, 33013, 16, [](cBlock& b) -> bool& { return b.mIPControllersFilter.mRQB[0]; }},
        sVersionCase{3, 33140, 33011, 18, [](cBlock& b) -> bool& { return b.mOtherFilter.mRoomCombineDividers; }},
        sVersionCase{2, 33123, 32994, 35, [](cBlock& b) -> bool& { return b.mOtherFilter.mFrontPanelButtonLED[7]; }},
        sVersionCase{1, 26915, 26850, 6243, [](cBlock& b) -> bool& { return b.mMixFilters[40].mAECOn[3]; }}));

// Looks at the flags themselves where StreamVersion counts them. The stream holds zeros throughout
// its body, so set flags are ones that version 1 lacks, while the limiter and ANC flags, which it
// holds, must come out clear.
TEST(SceneSafesOrRecallFilter, VersionOneSetsEveryEchoCancellerFlag)
{
    QByteArray stream(1 + 26915, char(0));
    stream[0] = char(1);
    stream[26915] = char(0xBA);
    auto block = ClearBlock();
    ASSERT_TRUE(ReadStream(*block, stream).first);
    for (const sMixSceneSafeRecallFilter& zone : block->mMixFilters) {
        for (int k = 0; k < 32; ++k)
            ASSERT_TRUE(zone.mAECSend[k] && zone.mAECOn[k] && zone.mAECMute[k]);
        ASSERT_FALSE(zone.mLimiter);
    }
    EXPECT_TRUE(block->mExpanderControlFilter.AreAllFiltersSet());
    EXPECT_FALSE(block->mANCFilter.AreAnyFiltersSet());
}

struct sBadStreamCase
{
    const char* label;
    QByteArray stream;
    // Part of the expected report; the captured output may hold more around it.
    const char* report;
    bool unchanged; // else: the flags as read
    // Bytes taken from the device, the version byte included.
    qint64 consumed;
};

// The sentinel is added to a full body alone; for a shorter one the argument is ignored and the
// stream simply ends.
QByteArray Version5(int bodyBytes, UBYTE fill, char sentinel)
{
    QByteArray stream;
    stream.append(char(5));
    stream.append(QByteArray(bodyBytes, char(fill)));
    if (bodyBytes == kFlags)
        stream.append(sentinel);
    return stream;
}

class BadStream : public ::testing::TestWithParam<sBadStreamCase>
{
};

// A refused stream must leave the block alone, with one exception: the sentinel comes after the
// flags and is judged once they have been stored, so a wrong one returns false with the block
// already overwritten. Callers cannot count on the old flags in that case.
TEST_P(BadStream, IsReportedAndKeepsTheBlockAsItWas)
{
    const sBadStreamCase& c = GetParam();
    // The same seed twice gives two equal blocks, one to read into and one to compare with.
    const auto before = PatternBlock(11);
    auto block = PatternBlock(11);
    cTraceCapture trace;
    const auto result = ReadStream(*block, c.stream);
    const QString output = trace.Stop();
    EXPECT_FALSE(result.first) << c.label;
    EXPECT_TRUE(output.contains(c.report)) << c.label << ": " << output.toStdString();
    EXPECT_EQ(result.second, c.consumed) << c.label;
    if (c.unchanged) {
        EXPECT_TRUE(*block == *before) << c.label;
    } else {
        // The body of that stream is all zeros, so a count of 0 shows that the flags were taken
        // over from the pattern.
        EXPECT_EQ(CountSet(*block), 0) << c.label;
    }
}

// The two unknown versions come with a body of full length, so the version is the one reason to
// refuse them, and reading stops after 1 byte. The lengths in the truncation reports leave out the
// version byte: 33,000 body bytes are reported as 33,000, yet 33,001 bytes are consumed. The wrong
// sentinel, 0xAB, is reported in decimal as 171, after all 2 + 33,157 bytes have been taken.
INSTANTIATE_TEST_SUITE_P(
    Streams, BadStream,
    ::testing::Values(
        sBadStreamCase{"version 0", QByteArray(1 + 33158, char(0)), "Unknown scene safes version: 0", true, 1},
        sBadStreamCase{"version 6", Version5(kFlags, 1, char(0xBA)).replace(0, 1, QByteArray(1, char(6))),
                       "Unknown scene safes version: 6", true, 1},
        sBadStreamCase{"33,000 bytes after a version 5", Version5(33000, 0, 0),
                       "Truncated SceneSafesOrRecallFilter (Expected 33158, got 33000)", true, 33001},
        sBadStreamCase{"sentinel missing", Version5(kFlags, 0, 0).left(1 + kFlags),
                       "Truncated SceneSafesOrRecallFilter (Expected 33158, got 33157)", true, 1 + kFlags},
        sBadStreamCase{"nothing at all", QByteArray(), "Truncated SceneSafesOrRecallFilter", true, 0},
        sBadStreamCase{"wrong sentinel", Version5(kFlags, 0, char(0xAB)), "Unexpected safes sentinel = 171", false,
                       2 + kFlags}));

// A flag byte other than 0 or 1 sets its flag; a damaged block is reported once with the count of
// such bytes, however many there are, in the stream and in the network form (a whole block or
// one section of it), never once per byte.
TEST(SceneSafesOrRecallFilter, BytesOtherThanZeroOrOneAreReportedOnceWithTheirCount)
{
    struct sCase
    {
        const char* what;
        std::vector<int> bad; // flag positions holding 7
        bool all;             // every flag holds 0xFF
    };
    // The three positions lie in the first input, at the first flag of the first zone and at the
    // last flag of the block, so a count kept per section would give three reports instead of one.
    const sCase cases[] = {
        {"one byte", {5}, false},
        {"three bytes in different sections", {5, 13056, kFlags - 1}, false},
        {"every byte", {}, true},
    };
    // The reports that reach the event log, one per trace.
    const auto reports = [](const vntest::cRecordingEventLogger& log, const QString& what) {
        int count = 0;
        for (const auto& report : log.Reports())
            count += report.text.contains(what) ? 1 : 0;
        return count;
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The list of positions stays empty when every byte is bad, so the count comes from the
        // block's size there.
        const int badCount = c.all ? kFlags : int(c.bad.size());
        const QString expected = QStringLiteral("Damaged SceneSafesOrRecallFilter: %1 of %2 bytes neither 0 nor 1")
                                     .arg(badCount)
                                     .arg(kFlags);
        // With the 0xFF fill the loop below has nothing to do; otherwise it puts a 7 at each
        // listed flag, one further on for the version byte.
        QByteArray stream = Version5(kFlags, c.all ? 0xFF : 0, char(0xBA));
        for (int at : c.bad)
            stream[1 + at] = char(7);
        auto block = NewBlock();
        {
            // The capture and the log live in a scope of their own, so the reports of the stream
            // read are not counted again for the message read further down.
            cTraceCapture trace;
            vntest::cRecordingEventLogger log;
            EXPECT_TRUE(ReadStream(*block, stream).first);
            // The text after << is evaluated on failure alone, and cut to 400 characters in case
            // the reader did report byte by byte.
            EXPECT_EQ(reports(log, expected), 1) << trace.Stop().left(400).toStdString();
            EXPECT_EQ(log.Reports().size(), 1u) << "and nothing else";
        }
        // Besides the number of flags set, this shows that odd values are stored as 1: one byte of
        // 7 must give a count of 1, not 7.
        EXPECT_EQ(CountSet(*block), badCount);

        const auto message = ZeroMessage(kFlags);
        for (int at = 0; at < kFlags; ++at)
            if (c.all || std::find(c.bad.begin(), c.bad.end(), at) != c.bad.end())
                message->SetDataBufferUBYTE(c.all ? 0xFF : 7, UWORD(at));
        int position = 0;
        {
            cTraceCapture trace;
            vntest::cRecordingEventLogger log;
            EXPECT_TRUE(block->GetSceneSafesOrRecallFilterFromVNNetMessage(*message, position));
            EXPECT_EQ(reports(log, expected), 1) << trace.Stop().left(400).toStdString();
            EXPECT_EQ(log.Reports().size(), 1u) << "and nothing else";
        }
        EXPECT_EQ(CountSet(*block), badCount);
    }

    // One section read on its own (input 1's flags damaged) reports its own count once.
    const auto message = ZeroMessage(kFlags);
    // Damages the 204 flags of input 1. The section read covers all 64 inputs, so the report is
    // expected to say 204 of 13,056 bytes, not 204 of 33,157.
    for (int at = 0; at < sInputSceneSafeRecallFilter::kNumberOfFlags; ++at)
        message->SetDataBufferUBYTE(0x80, UWORD(at));
    auto block = ClearBlock();
    int position = 0;
    cTraceCapture trace;
    vntest::cRecordingEventLogger log;
    EXPECT_TRUE(block->GetInputSceneSafesOrRecallFilterFromVNNetMessage(*message, position));
    EXPECT_EQ(reports(log, QStringLiteral("Damaged SceneSafesOrRecallFilter: %1 of %2 bytes")
                               .arg(sInputSceneSafeRecallFilter::kNumberOfFlags)
                               .arg(sInputSceneSafeRecallFilter::kNumberOfFlags * cBlock::kNumberOfInputs)),
              1)
        << trace.Stop().left(400).toStdString();
    EXPECT_EQ(log.Reports().size(), 1u) << "and nothing else";
}

// The block reads the same however its device hands the stream over: it reads until it has its
// whole length, not only what the first read gave.
TEST(SceneSafesOrRecallFilter, AStreamHandedOverInPiecesReadsWhole)
{
    const auto written = PatternBlock(11);
    const QByteArray stream = Stream(*written);
    // From one byte at a time up to the whole stream at once. With pieces of 1,000 bytes the
    // 33,159 bytes need 34 reads, the last of them giving 159.
    for (qint64 piece : {qint64(1), qint64(8), qint64(1000), qint64(stream.size())}) {
        SCOPED_TRACE(piece);
        vntest::cPiecewiseDevice device(stream, piece);
        auto block = NewBlock();
        cTraceCapture trace;
        EXPECT_TRUE(block->ReadStream(device));
        // A short read on the way is normal and must not be reported as a truncated stream.
        EXPECT_TRUE(trace.Stop().isEmpty());
        EXPECT_TRUE(*block == *written);
        EXPECT_TRUE(device.atEnd()) << "the sentinel was taken too";
    }
}

/// Lengths from nothing to one short of whole: every small one, then a sample, then the last few.
std::vector<int> ShortLengths(int whole)
{
    std::vector<int> lengths;
    for (int n = 0; n < 300; ++n)
        lengths.push_back(n);
    // For a whole of 33,159 this gives 300, 1297 and so on up to 32,204, 33 lengths in all;
    // together with the 300 small ones and the last three that makes 336. The whole length itself
    // is never in the list, as it would be accepted.
    for (int n = 300; n < whole - 3; n += 997)
        lengths.push_back(n);
    for (int n = whole - 3; n < whole; ++n)
        lengths.push_back(n);
    return lengths;
}

// Streams cut at many lengths, from nothing to one byte short: each is refused and the block
// stays as it was (and the sanitizer pass sees no read past the data).
TEST(SceneSafesOrRecallFilter, TruncatedStreamsAreRefusedAtEveryLength)
{
    const auto before = PatternBlock(3);
    // The cut streams carry set flags while the target holds a mixed pattern, so even a partial
    // copy would change the block.
    const QByteArray whole = Stream(*NewBlock());
    // The lengths that go wrong are gathered and checked once after the loop, which gives one
    // failure with the first bad length instead of hundreds.
    std::vector<int> accepted;
    std::vector<int> changed;
    cTraceCapture trace;
    for (int n : ShortLengths(whole.size())) {
        auto block = PatternBlock(3);
        if (ReadStream(*block, whole.left(n)).first)
            accepted.push_back(n);
        if (*block != *before)
            changed.push_back(n);
    }
    trace.Stop();
    // Calling front() is harmless here although the list should be empty: the message is evaluated
    // when the check fails, and then there is an element.
    EXPECT_TRUE(accepted.empty()) << accepted.front();
    EXPECT_TRUE(changed.empty()) << changed.front();
}

// ---------------------------------------------------------------------------------------------
// The network form.

// Messages that end before the block does: each is refused with the block and position as they
// were (and the sanitizer pass sees no read past the payload).
TEST(SceneSafesOrRecallFilter, ShortMessagesAreRefusedAtEveryLength)
{
    // The messages hold zeros and the block a mixed pattern, so flags copied before the refusal
    // would show.
    const auto before = PatternBlock(5);
    std::vector<int> accepted;
    std::vector<int> changed;
    cTraceCapture trace;
    for (int length : ShortLengths(kFlags)) {
        const auto message = ZeroMessage(length);
        auto block = PatternBlock(5);
        int position = 0;
        // A position that moved counts as accepted too, since a caller would go on reading from
        // the wrong place.
        if (block->GetSceneSafesOrRecallFilterFromVNNetMessage(*message, position) || position != 0)
            accepted.push_back(length);
        if (*block != *before)
            changed.push_back(length);
    }
    // Long enough, but the block would start too late, or before the payload.
    const auto message = ZeroMessage(kFlags + 2);
    auto block = PatternBlock(5);
    // The message has room for a start of up to 2; from 3 the block would end at 33,160, one byte
    // past the 33,159 there are. The start of 70,000 also guards against narrowing: cut to 16 bits
    // it would be 4,464, from where the inputs' 13,056 bytes would fit.
    for (int start : {3, -1, 70000}) {
        int position = start;
        if (block->GetSceneSafesOrRecallFilterFromVNNetMessage(*message, position) || position != start)
            accepted.push_back(start);
        // A section needs only its own bytes: from 3 the inputs still fit.
        if (start != 3 &&
            (block->GetInputSceneSafesOrRecallFilterFromVNNetMessage(*message, position) || position != start))
            accepted.push_back(start);
    }
    const QString output = trace.Stop();
    EXPECT_TRUE(accepted.empty()) << accepted.front();
    EXPECT_TRUE(changed.empty()) << changed.front();
    EXPECT_TRUE(*block == *before);
    // These are the longest and the shortest of the lengths tried, both read from position 0.
    EXPECT_TRUE(output.contains("Truncated SceneSafesOrRecallFilter (Expected 33157, got 33156)"));
    EXPECT_TRUE(output.contains("Truncated SceneSafesOrRecallFilter (Expected 33157, got 0)"));
}

// The writer must check the room before it writes its first flag. The message would hold the block
// from position 0, but from 1 it is one byte short.
TEST(SceneSafesOrRecallFilter, AMessageTooShortGetsNothingWritten)
{
    const auto block = ClearBlock();
    const auto message = ZeroMessage(kFlags);
    // A flag is written as 0 or 1, so any byte the writer touched would no longer be 0x55.
    std::memset(message->GetDataBuffer(), 0x55, kFlags);
    int position = 1;
    cTraceCapture trace;
    EXPECT_FALSE(block->AddSceneSafesOrRecallFilterToVNNetMessage(*message, position));
    EXPECT_TRUE(trace.Stop().contains("does not fit a message of 33157 bytes at 1"));
    EXPECT_EQ(position, 1);
    for (int i = 0; i < kFlags; ++i)
        ASSERT_EQ(message->GetDataBufferUBYTE(i), 0x55) << i;
}

// Writes the block section by section into one message and expects the same bytes as the
// whole-block writer, then reads it back the same way. The sections hold no position of their own:
// each one starts where the last one stopped, so the two tables and the list of ends must keep the
// same order.
TEST(SceneSafesOrRecallFilter, SectionFormsJoinIntoTheBlocksForm)
{
    const auto original = PatternBlock(21);
    const std::vector<UBYTE> whole = NetworkForm(*original);
    const auto owner = ZeroMessage(kFlags);
    cVNNetMessage& message = *owner;
    int position = 0;
    using tAdd = bool (*)(const cBlock&, cVNNetMessage&, int&);
    const tAdd writers[] = {
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddInputSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
        [](const cBlock& b, cVNNetMessage& m, int& p) { return b.AddMixSceneSafesOrRecallFilterToVNNetMessage(m, p); },
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddGroupSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddUnitMicPreSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddTetherIOSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddPortBIOSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddIPControllerSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddGPIOControllerSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddChannelMapperSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddOtherSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
        [](const cBlock& b, cVNNetMessage& m, int& p) { return b.AddANCSceneSafesOrRecallFilterToVNNetMessage(m, p); },
        [](const cBlock& b, cVNNetMessage& m, int& p) {
            return b.AddExpanderModuleSceneSafesOrRecallFilterToVNNetMessage(m, p);
        },
    };
    // Running totals of the section sizes: 64 inputs of 204 flags end at 13,056, 64 zones of 302
    // add 19,328 to reach 32,384, and 32 groups of 3 reach 32,480. The sections after that add 12,
    // 128, 128, 112, 128, 3, 38, 64 and 64.
    const int ends[] = {13056, 32384, 32480, 32492, 32620, 32748, 32860, 32988, 32991, 33029, 33093, 33157};
    for (size_t i = 0; i < std::size(writers); ++i) {
        const bool written = writers[i](*original, message, position);
        // Stops at the first section that fails, as the ones after it would start at the wrong
        // position.
        ASSERT_TRUE(written) << i;
        EXPECT_EQ(position, ends[i]) << i;
    }
    EXPECT_EQ(std::vector<UBYTE>(message.GetDataBuffer(), message.GetDataBuffer() + kFlags), whole);

    using tGet = bool (*)(cBlock&, const cVNNetMessage&, int&);
    const tGet readers[] = {
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetInputSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetMixSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetGroupSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetUnitMicPreSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetTetherIOSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetPortBIOSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetIPControllerSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetGPIOControllerSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetChannelMapperSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetOtherSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetANCSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
        [](cBlock& b, const cVNNetMessage& m, int& p) {
            return b.GetExpanderModuleSceneSafesOrRecallFilterFromVNNetMessage(m, p);
        },
    };
    // Starts all set, so a section that no reader covers would keep its set flags and fail the
    // comparison at the end.
    auto block = NewBlock();
    position = 0;
    for (size_t i = 0; i < std::size(readers); ++i) {
        const bool read = readers[i](*block, message, position);
        ASSERT_TRUE(read) << i;
        EXPECT_EQ(position, ends[i]) << i;
    }
    EXPECT_TRUE(*block == *original);
}

// ---------------------------------------------------------------------------------------------
// Which flags the any and all tests count.

struct sConfigurationShape
{
    UBYTE inputs;
    UBYTE mixes;
    UBYTE zones;
    // Pairs count from 0, and pair n joins the filters at index 2n and 2n + 1: pair 3 has its left
    // side at index 6 and its right side at index 7. The zone pairs work the same way.
    std::vector<int> stereoInputPairs;
    std::vector<int> stereoZonePairs;
};

struct sCountCase
{
    const char* label;
    sConfigurationShape configuration;
    bool startAllSet; // else every flag clear
    // Applied after the starting state; null leaves the block as it started.
    void (*change)(cBlock&);
    bool any;
    bool all;
};

class CountedFlags : public ::testing::TestWithParam<sCountCase>
{
};

// The configuration decides which flags are looked at. A flag that does not count is shown by
// changing it and finding both results as they were for the untouched block.
TEST_P(CountedFlags, AnyAndAll)
{
    const sCountCase& c = GetParam();
    cMixerConfiguration configuration(c.configuration.inputs, c.configuration.mixes);
    configuration.SetNumberOfZones(c.configuration.zones);
    for (int pair : c.configuration.stereoInputPairs)
        ASSERT_TRUE(configuration.SetInputStereoPair(pair, true));
    for (int pair : c.configuration.stereoZonePairs)
        ASSERT_TRUE(configuration.SetZoneStereoPair(pair, true));
    auto block = c.startAllSet ? NewBlock() : ClearBlock();
    if (c.change)
        c.change(*block);
    EXPECT_EQ(block->AreAnyFiltersSet(configuration), c.any) << c.label;
    EXPECT_EQ(block->AreAllFiltersSet(configuration), c.all) << c.label;
}

// The layouts shared by several rows. The first differs from the second in its stereo pair of
// inputs 1 and 2, the third in having 8 zones instead of 52.
const sConfigurationShape k64Pair0{64, 64, 52, {0}, {}};
const sConfigurationShape k64Mono{64, 64, 52, {}, {}};
const sConfigurationShape k8Zones{64, 64, 8, {}, {}};

// Inputs and zones are limited differently. A zone beyond the configured number is skipped, as is
// the right side of a stereo pair, but an input beyond the unit's own number still counts: with 16
// inputs, clearing input 18 makes "all" false. The stereo image counts for the left side of a pair
// alone. Rows that start all set test "all" by clearing something, and rows that start clear test
// "any" by setting one flag.
INSTANTIATE_TEST_SUITE_P(
    Counting, CountedFlags,
    ::testing::Values(sCountCase{"new block", k64Mono, true, nullptr, true, true},
                      sCountCase{"every flag clear", k64Mono, false, nullptr, false, false},
                      sCountCase{"right input of a pair does not count", k64Pair0, true,
                                 [](cBlock& b) { std::memset(static_cast<void*>(&b.mInputFilters[1]), 0, 204); }, true,
                                 true},
                      sCountCase{"stereo image of a pair's first input counts", k64Pair0, true,
                                 [](cBlock& b) { b.mInputFilters[0].mStereoImage = false; }, true, false},
                      sCountCase{"stereo image of a mono input does not count", k64Mono, true,
                                 [](cBlock& b) { b.mInputFilters[0].mStereoImage = false; }, true, true},
                      sCountCase{"only a mono input's stereo image set", k64Mono, false,
                                 [](cBlock& b) { b.mInputFilters[6].mStereoImage = true; }, false, false},
                      sCountCase{"only a pair's stereo image set",
                                 {64, 64, 52, {3}, {}},
                                 false,
                                 [](cBlock& b) { b.mInputFilters[6].mStereoImage = true; },
                                 true,
                                 false},
                      sCountCase{"only the right input of a pair set", k64Pair0, false,
                                 [](cBlock& b) { b.mInputFilters[1].mMute = true; }, false, false},
                      sCountCase{"zone 9 of 8 does not count", k8Zones, true,
                                 [](cBlock& b) { b.mMixFilters[8].mDelay = false; }, true, true},
                      sCountCase{"zone 8 of 8 counts", k8Zones, true,
                                 [](cBlock& b) { b.mMixFilters[7].mAECMute[31] = false; }, true, false},
                      sCountCase{"right zone of a pair does not count",
                                 {64, 64, 8, {}, {2}},
                                 true,
                                 [](cBlock& b) { std::memset(static_cast<void*>(&b.mMixFilters[5]), 0, 302); },
                                 true,
                                 true},
                      sCountCase{"other-items flag 4 counts unseen", k64Mono, true,
                                 [](cBlock& b) { b.mOtherFilter.mReserved = false; }, true, false},
                      sCountCase{"last expander flag counts", k8Zones, false,
                                 [](cBlock& b) { b.mExpanderControlFilter.mFlags[63] = true; }, true, false},
                      // A 16-input unit's table holds 8 input pairs: inputs 17 and up are mono and never read
                      // from the table, so input 18 counts on its own...
                      sCountCase{"16 inputs: input 18 counts as mono",
                                 {16, 16, 16, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
                                 true,
                                 [](cBlock& b) { std::memset(static_cast<void*>(&b.mInputFilters[17]), 0, 204); },
                                 true,
                                 false},
                      // ...where a 64-input unit with that pair stereo skips it.
                      sCountCase{"64 inputs: input 18 is a right side",
                                 {64, 64, 52, {8}, {}},
                                 true,
                                 [](cBlock& b) { std::memset(static_cast<void*>(&b.mInputFilters[17]), 0, 204); },
                                 true,
                                 true},
                      sCountCase{"32 inputs: stereo image of input 33 never counts",
                                 {32, 32, 26, {}, {}},
                                 true,
                                 [](cBlock& b) { b.mInputFilters[32].mStereoImage = false; },
                                 true,
                                 true}));

// Asks single sections directly, without a configuration. For an input the caller passes whether
// it is part of a stereo pair, and that alone decides whether the stereo image flag counts.
TEST(SceneSafesOrRecallFilter, SectionTestsCoverTheirOwnFlags)
{
    sInputSceneSafeRecallFilter input;
    EXPECT_TRUE(input.AreAllFiltersSet(false));
    input.mStereoImage = false;
    EXPECT_TRUE(input.AreAllFiltersSet(false));
    EXPECT_FALSE(input.AreAllFiltersSet(true));
    std::memset(static_cast<void*>(&input), 0, sizeof input);
    input.mStereoImage = true;
    EXPECT_FALSE(input.AreAnyFiltersSet(false));
    EXPECT_TRUE(input.AreAnyFiltersSet(true));
    // Reset brings back the state of a new filter; the flag checked is the last of the 204, so a
    // reset that stops early would show.
    input.Reset();
    EXPECT_TRUE(input.mXPtMute[63]);

    sMixSceneSafeRecallFilter mix;
    // The last flag of a zone's 302, and further down the last of the other items' 38, so a test
    // that stops short of the end of its section fails.
    mix.mAECMute[31] = false;
    EXPECT_FALSE(mix.AreAllFiltersSet());
    EXPECT_TRUE(mix.AreAnyFiltersSet());
    sOtherSceneSafeRecallFilter other;
    std::memset(static_cast<void*>(&other), 0, sizeof other);
    EXPECT_FALSE(other.AreAnyFiltersSet());
    other.mFrontPanelButtonLED[7] = true;
    EXPECT_TRUE(other.AreAnyFiltersSet());
    sChannelMapperSceneSafeRecallFilter mapper;
    EXPECT_TRUE(mapper.mInputPatchbay && mapper.mInsertPatchbay && mapper.mOutputPatchbay);
}

} // namespace

} // namespace UnitSceneSafesOrRecallFilterTest
