// The rotary setting record: golden records byte for byte (packed alone and at a position),
// unpacking them back, a foreign version and a flag byte above 1, records cut short at every
// length and position (refused, nothing changed), equality over each field, the editor's labels,
// and random settings and random bytes (AddressSanitizer).
#include "Common/IPControllers/IPCtlrContinuousControllerSetting.h"

#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace IPCtlrContinuousControllerSettingTest {
namespace {

using S = cIPCtlrContinuousControllerSetting;
using tBytes = std::vector<UBYTE>;
using vntest::cExpectErrorTraces;

// Starts from an empty message and appends, so its length is just the number of bytes given; the
// short-record tests depend on that.
cVNNetMessage MessageOf(const tBytes& bytes)
{
    cVNNetMessage message;
    message.AppendDataBufferUBYTES(bytes.data(), UWORD(bytes.size()));
    return message;
}

tBytes BytesOf(const cVNNetMessage& message)
{
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

struct sGolden
{
    const char* label;
    S setting;
    tBytes bytes;
};

void PrintTo(const sGolden& golden, std::ostream* os)
{
    *os << golden.label;
}

// Byte 0 is the version, 1 the function, 2 and 3 the channels, 4-5 and 6-7 the range minimum and
// maximum with the high byte first, 8 the minus-infinity flag, 9 the selection index, 10 the audio
// taper and 11 the show-values flag. The constructor takes the fields in that same order, without
// the version. Presets 9 to 28 are stored times 100: 900 is 0x0384 and 2800 is 0x0AF0.
const sGolden kGolden[] = {
    {"reset", S(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
    {"input level on input 2, every flag",
     S(S::IP_LEVEL, 2, 0, 0x4500, 0x8A00, true, 0, true, true),
     {0x01, 0x01, 0x02, 0x00, 0x45, 0x00, 0x8A, 0x00, 0x01, 0x00, 0x01, 0x01}},
    {"preset select over presets 9 to 28",
     S(S::PRESET_SELECT, 0, 0, 900, 2800, false, 0, false, false),
     {0x01, 0x04, 0x00, 0x00, 0x03, 0x84, 0x0A, 0xF0, 0x00, 0x00, 0x00, 0x00}},
    {"zone source select of zone 5: the zone in byte 9",
     S(S::ZONE_SOURCE_SELECT, 0, 0, 0, 0xFFFF, false, 5, false, false),
     {0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x05, 0x00, 0x00}},
    {"room level of room 5: the room in byte 2",
     S(S::ROOM_LEVEL, 5, 0, 0x4500, 0x8A00, false, 0, false, false),
     {0x01, 0x09, 0x05, 0x00, 0x45, 0x00, 0x8A, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"zone crosspoint: both channels, words high byte first, taper alone",
     S(S::ZONE_XPOINT_LEVEL, 3, 9, 0x1234, 0xFEDC, false, 0, true, false),
     {0x01, 0x07, 0x03, 0x09, 0x12, 0x34, 0xFE, 0xDC, 0x00, 0x00, 0x01, 0x00}},
    {"room source select of room 14, show values alone",
     S(S::ROOM_SOURCE_SELECT, 0, 0, 0, 0xFFFF, false, 14, false, true),
     {0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x0E, 0x00, 0x01}},
};

class GoldenRecord : public ::testing::TestWithParam<sGolden>
{
};

TEST_P(GoldenRecord, PacksAloneAndAtAPositionAndReadsBack)
{
    const sGolden& golden = GetParam();

    cVNNetMessage alone(40); // an older, longer payload must not survive
    std::memset(alone.GetDataBuffer(), 0xAA, 40);
    golden.setting.SetLengthAndPackMessage(alone);
    EXPECT_EQ(BytesOf(alone), golden.bytes);
    EXPECT_EQ(alone.GetLength(), UWORD(S::GetSizeofData()));

    // A record in the middle of a longer message: bytes 5 to 16 are written, and the 0xAA at 4 and
    // 17 must survive.
    cVNNetMessage within(30);
    std::memset(within.GetDataBuffer(), 0xAA, 30);
    int position = 5;
    golden.setting.PackMessage(within, position);
    EXPECT_EQ(position, 17);
    const tBytes all = BytesOf(within);
    EXPECT_EQ(tBytes(all.begin() + 5, all.begin() + 17), golden.bytes);
    EXPECT_EQ(all[4], 0xAA);
    EXPECT_EQ(all[17], 0xAA);

    // Starts out with values unlike a blank setting, so a field that FromMessage left alone would
    // keep, say, channel 99 and fail the comparison.
    S read(S::ZONE_LEVEL, 99, 98, 1, 2, true, 97, true, true);
    position = 5;
    ASSERT_TRUE(read.FromMessage(within, position));
    EXPECT_EQ(position, 17);
    EXPECT_EQ(read, golden.setting);
}

// No name generator here: the labels hold spaces, which test names may not, so the tests are
// numbered and PrintTo shows the label.
INSTANTIATE_TEST_SUITE_P(Records, GoldenRecord, ::testing::ValuesIn(kGolden));

TEST(ContinuousControllerSetting, BlankResetAndTheHoldersBlankAreOne)
{
    // Each field differs from its blank value, so Reset has to restore them all, including the
    // range maximum of 0xFFFF, the one blank field that is not zero or false.
    S changed(S::IP_XPOINT_LEVEL, 1, 2, 3, 4, true, 5, true, true);
    changed.Reset();
    const S holders(S::UNUSED, 0, 0, 0, 0xFFFF, false, 0, false, false);
    EXPECT_EQ(changed, S());
    EXPECT_EQ(holders, S());
    EXPECT_EQ(S::GetSizeofData(), 12);
}

TEST(ContinuousControllerSetting, AnotherVersionIsReportedAndStillRead)
{
    // Version 2, but the bytes are read at their version 1 places: function 6, channels 4 and 7,
    // selection index 3.
    const tBytes bytes{0x02, 0x06, 0x04, 0x07, 0x45, 0x00, 0x8A, 0x00, 0x01, 0x03, 0x00, 0x01};
    S read;
    int position = 0;
    {
        cExpectErrorTraces report("Version number mismatch, Version  = 2.*");
        EXPECT_TRUE(read.FromMessage(MessageOf(bytes), position));
    }
    EXPECT_EQ(position, 12);
    EXPECT_EQ(read, S(S::IP_XPOINT_LEVEL, 4, 7, 0x4500, 0x8A00, true, 3, false, true));
}

// Each flag byte of 7 reads true, with the conversion's report; the other fields stay clear.
TEST(ContinuousControllerSetting, AFlagByteAboveOneReadsTrueAndIsReported)
{
    struct sCase
    {
        int byte;
        std::function<bool(const S&)> flag;
    };
    // Offsets of the flag bytes in the record; 9 is missing because it holds the selection index,
    // which is a number and not a flag.
    const sCase cases[] = {
        {8, [](const S& s) { return s.mMinusInfinityAtMinimum; }},
        {10, [](const S& s) { return s.mAudioTaper; }},
        {11, [](const S& s) { return s.mShowValuesOnDisplay; }},
    };
    for (const sCase& c : cases) {
        tBytes bytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
        bytes[size_t(c.byte)] = 7;
        S read;
        int position = 0;
        {
            cExpectErrorTraces report("Bad conversion to boolean for UBYTE with value 0x7.*");
            ASSERT_TRUE(read.FromMessage(MessageOf(bytes), position)) << c.byte;
        }
        EXPECT_TRUE(c.flag(read)) << c.byte;
        // Every other field as it came: packed again, only the 7 has become 1.
        tBytes expected = bytes;
        expected[size_t(c.byte)] = 1;
        cVNNetMessage packed;
        read.SetLengthAndPackMessage(packed);
        EXPECT_EQ(BytesOf(packed), expected) << c.byte;
    }
}

// A record that the message does not hold whole, wherever it starts, is refused: the setting and
// the position stay as they were.
TEST(ContinuousControllerSetting, ARecordCutShortIsRefusedWithNothingChanged)
{
    // This record must differ from the setting in before: if the two were equal, a partial read
    // could go unnoticed. Keep that in mind when reordering kGolden.
    const tBytes whole = kGolden[1].bytes;
    const S before(S::ZONE_XPOINT_LEVEL, 3, 9, 0x1234, 0xFEDC, false, 0, true, false);
    for (int prefix : {0, 3}) {
        // From no byte up to one short of a whole record; with prefix 3 the longest try is 14
        // bytes where 15 are needed.
        for (int kept = 0; kept < 12; ++kept) {
            tBytes bytes(size_t(prefix), 0x55);
            bytes.insert(bytes.end(), whole.begin(), whole.begin() + kept);
            S read = before;
            int position = prefix;
            {
                cExpectErrorTraces report(".*needs 12 bytes.*");
                EXPECT_FALSE(read.FromMessage(MessageOf(bytes), position)) << prefix << "+" << kept;
            }
            EXPECT_EQ(position, prefix);
            EXPECT_EQ(read, before);
        }
    }
    // Starts outside the 12 bytes. For -1 and -12 the end (11 and 0) still lies within the
    // message, so checking the end alone would not be enough; 13 and 40 start past it.
    for (int position : {-1, -12, 13, 40}) {
        S read = before;
        int at = position;
        cExpectErrorTraces report(".*needs 12 bytes.*");
        EXPECT_FALSE(read.FromMessage(MessageOf(whole), at)) << position;
        EXPECT_EQ(at, position);
        EXPECT_EQ(read, before);
    }
}

TEST(ContinuousControllerSetting, SettingsDifferingInAnyOneFieldAreNotEqual)
{
    const S base(S::IP_LEVEL, 2, 3, 0x4500, 0x8A00, true, 4, true, true);
    // One entry for each field the constructor sets; a new field needs its own entry here, or a
    // comparison that ignores it would pass unseen. The range ends move by a single unit, such as
    // 0x8A00 to 0x89FF.
    const std::vector<std::pair<const char*, std::function<void(S&)>>> changes = {
        {"function", [](S& s) { s.mFunction = S::ZONE_LEVEL; }},
        {"channel", [](S& s) { s.mChannel = 5; }},
        {"second channel", [](S& s) { s.mSecondChannel = 5; }},
        {"range minimum", [](S& s) { s.mRangeMinimum = 0x4501; }},
        {"range maximum", [](S& s) { s.mRangeMaximum = 0x89FF; }},
        {"minus infinity", [](S& s) { s.mMinusInfinityAtMinimum = false; }},
        {"selection index", [](S& s) { s.mSelectionIndex = 0; }},
        {"audio taper", [](S& s) { s.mAudioTaper = false; }},
        {"show values", [](S& s) { s.mShowValuesOnDisplay = false; }},
    };
    EXPECT_TRUE(base == S(base));
    for (const auto& change : changes) {
        S other = base;
        change.second(other);
        EXPECT_FALSE(base == other) << change.first;
        EXPECT_TRUE(base != other) << change.first;
    }
}

TEST(ContinuousControllerSetting, EachFunctionCodeHasTheEditorsLabel)
{
    // The code is passed as a plain number, so values without a function, such as 10, 255 and -1,
    // must also get a text.
    const std::vector<std::pair<int, std::string>> labels = {
        {0, "Unused"},
        {1, "I/P Level"},
        {2, "Zone Level"},
        {3, "Zone Source Select"},
        {4, "Preset Select"},
        {5, "Control Group Level"},
        {6, "I/P XPoint Level"},
        {7, "Zone XPoint Level"},
        {8, "Room Source Select"},
        {9, "Room Level"},
        {10, "Unknown function type"},
        {255, "Unknown function type"},
        {-1, "Unknown function type"},
    };
    for (const auto& label : labels)
        EXPECT_EQ(S::FunctionLabel(label.first), label.second) << label.first;
}

// Random settings of any code survive a pack and a read at a random position.
TEST(ContinuousControllerSetting, RandomSettingsRoundTrip)
{
    // The fixed seed repeats the sequence on every run, but the order in which constructor
    // arguments are evaluated is unspecified, so another compiler may build other settings from
    // it.
    std::mt19937 random(4711);
    for (int i = 0; i < 2000; ++i) {
        // The mask allows codes 0 to 255, all that the function's one byte can hold, including
        // ones without a label.
        const S setting(S::eIPCtlrContinuousControllerFunction(random() & 0xFF), UBYTE(random()), UBYTE(random()),
                        UWORD(random()), UWORD(random()), (random() & 1) != 0, UBYTE(random()), (random() & 1) != 0,
                        (random() & 1) != 0);
        const int at = int(random() % 20);
        // Leaves 0 to 4 spare bytes behind the record, so some records end exactly where the
        // message does.
        cVNNetMessage message(UWORD(at + 12 + random() % 5));
        int position = at;
        setting.PackMessage(message, position);
        S read;
        position = at;
        ASSERT_TRUE(read.FromMessage(message, position));
        ASSERT_EQ(read, setting) << i;
        ASSERT_EQ(position, at + 12);
    }
}

// Random bytes at random positions: a whole record is read and the position moves by 12, any
// other is refused; nothing is read outside the payload.
TEST(ContinuousControllerSetting, RandomBytesAreReadOrRefusedWithinTheMessage)
{
    std::mt19937 random(1234);
    cExpectErrorTraces reports; // versions, flags and short records come at random
    for (int i = 0; i < 5000; ++i) {
        tBytes bytes(random() % 30);
        for (UBYTE& byte : bytes)
            byte = UBYTE(random());
        const cVNNetMessage message = MessageOf(bytes);
        // Gives -2 to 31 for payloads of 0 to 29 bytes, so starts fall before, inside and behind
        // them. The cast comes before the subtraction because the generator is unsigned.
        const int start = int(random() % 34) - 2;
        int position = start;
        S read;
        // The rule under test, worked out apart from the class: with 20 bytes a start at 8 is
        // whole (8 + 12 = 20) and a start at 9 is refused.
        const bool whole = start >= 0 && start + 12 <= int(bytes.size());
        ASSERT_EQ(read.FromMessage(message, position), whole) << i;
        ASSERT_EQ(position, whole ? start + 12 : start) << i;
        if (whole) {
            // The range maximum sits at offsets 6 and 7 of the record; these indexes are valid
            // only because the record is whole.
            ASSERT_EQ(read.mRangeMaximum, UWORD(bytes[size_t(start) + 6] << 8 | bytes[size_t(start) + 7])) << i;
        }
    }
}

} // namespace
} // namespace IPCtlrContinuousControllerSettingTest
