// The soft-control setting: its packed record byte for byte for every function code, the records
// of one message at the running position, unpacking with its conversions and refusals, equality,
// the LED rules, the getters' empty records and the stored image. The readers also run over
// truncated, oversized and random records (AddressSanitizer).
#include "Common/SoftControls/SoftControlSetting.h"

#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using S = cSoftControlSetting;
using tBytes = std::vector<UBYTE>;
using vntest::cExpectErrorTraces;

cVNNetMessage MessageOf(const tBytes& bytes)
{
    cVNNetMessage message;
    message.AppendDataBufferUBYTES(bytes.data(), UWORD(bytes.size()));
    return message;
}

tBytes BytesOf(const cVNNetMessage& message, int length)
{
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + length);
}

/// The record as PackMessage writes it into a roomy message.
tBytes Packed(const S& setting)
{
    cVNNetMessage message(200);
    int position = 0;
    setting.PackMessage(message, position);
    return BytesOf(message, position);
}

S WithCode(int code)
{
    S setting;
    setting.mFunction = S::eSoftControlFunction(code);
    return setting;
}

/// A setting of code whose every field has a value of its own, drawn from seed.
S Filled(int code, unsigned seed)
{
    std::mt19937 random(seed);
    const auto byte = [&random] { return UBYTE(random() & 0xFF); };
    const auto word = [&random] { return UWORD(random() & 0xFFFF); };
    const auto flag = [&random] { return (random() & 1) != 0; };
    S s = WithCode(code);
    S::sData& d = s.mData;
    if (S::IsMuteFunction(code))
        d.mMute = {byte(), byte(), S::eMuteType(random() % 3), flag()};
    else if (S::IsLevelFunction(code))
        d.mLevel = {byte(), byte(), word(), word(), flag()};
    else if (S::IsZoneControlSourceFunction(code))
        d.mZoneControlSource = {byte(), 0, word(), word(), flag()};
    else if (S::IsZoneControlSourceSelectionFunction(code))
        d.mZoneControlSourceSelection = {byte(), byte()};
    switch (code) {
    case S::PRESET_RECALL: d.mSceneRecall = word(); break;
    case S::EXTERNAL_CONTROL:
        d.mMIDIString.mLength = UBYTE(random() % (S::kStringSize + 1));
        for (UBYTE& b : d.mMIDIString.mData)
            b = byte();
        break;
    case S::LAYER_CHANGE: d.mLayer = byte(); break;
    case S::AUDIO_PLAYBACK: d.mAudioPlayback = {word(), UBYTE(2 + random() % 3)}; break;
    case S::LEVEL_SENSING: d.mLevelSensing = {byte(), byte(), SWORD(word()), SWORD(word()), word()}; break;
    case S::PAGING:
        d.mPaging.mInputChannel = byte();
        for (bool& zone : d.mPaging.mZones)
            zone = flag();
        break;
    case S::STATIC_LED: d.mStaticLED = eRGBLEDColours(random() % 8); break;
    case S::IP_CONTROL:
        d.mCustomIP.mSendType = S::eSendType(random() % 2);
        for (char& c : d.mCustomIP.mAddress)
            c = char(byte());
        d.mCustomIP.mPort = word();
        d.mCustomIP.mLength = UBYTE(random() % (S::kStringSize + 1));
        for (UBYTE& b : d.mCustomIP.mData)
            b = byte();
        break;
    case S::PRESET_SELECT: d.mSceneSelect = {word(), word()}; break;
    case S::ROOM_COMBINE: d.mRoomDivider = {byte(), byte(), flag(), word(), word(), flag()}; break;
    default: break;
    }
    return s;
}

// Golden records -----------------------------------------------------------------------------------

struct sGoldenCase
{
    const char* what;
    std::function<S()> make;
    tBytes bytes;
};

class SoftControlGolden : public ::testing::TestWithParam<sGoldenCase>
{
};

TEST_P(SoftControlGolden, PacksAndUnpacksByteForByte)
{
    const S setting = GetParam().make();
    EXPECT_EQ(Packed(setting), GetParam().bytes) << GetParam().what;

    cVNNetMessage message = MessageOf(GetParam().bytes);
    S read = Filled(S::ROOM_COMBINE, 7); // something else before
    int position = 0;
    EXPECT_TRUE(read.FromMessage(message, position, true)) << GetParam().what;
    EXPECT_EQ(position, int(GetParam().bytes.size()));
    EXPECT_TRUE(read == setting) << GetParam().what;
}

S ZoneMute()
{
    S s = WithCode(S::ZONE_MUTE);
    s.mData.mMute = {5, 0, S::MUTE_SET_ON, false};
    return s;
}

S ExternalControl(UBYTE length)
{
    S s = WithCode(S::EXTERNAL_CONTROL);
    s.mData.mMIDIString.mLength = length;
    for (int i = 0; i < S::kStringSize; ++i)
        s.mData.mMIDIString.mData[i] = UBYTE(0x90 + i);
    return s;
}

S IPControl(UBYTE length)
{
    S s = WithCode(S::IP_CONTROL);
    s.mData.mCustomIP.mSendType = S::SEND_UDP;
    std::strncpy(s.mData.mCustomIP.mAddress, "10.0.0.2", S::kAddressSize);
    s.mData.mCustomIP.mPort = 0x1F90;
    s.mData.mCustomIP.mLength = length;
    for (int i = 0; i < S::kStringSize; ++i)
        s.mData.mCustomIP.mData[i] = UBYTE('a' + i % 26);
    return s;
}

tBytes IPControlBytes()
{
    tBytes bytes{0x17, 0x01, 0x01, '1', '0', '.', '0', '.', '0', '.', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x90, 10};
    for (int i = 0; i < 10; ++i)
        bytes.push_back(UBYTE('a' + i));
    return bytes;
}

tBytes PagingBytes()
{
    tBytes bytes{0x15, 0x01, 0x04};
    for (int zone = 0; zone < 64; ++zone)
        bytes.push_back(zone == 0 || zone == 63 ? 1 : 0);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Records, SoftControlGolden,
    ::testing::Values(sGoldenCase{"a new setting", [] { return S(); }, {0x00}},
                      sGoldenCase{"Zone Mute of zone 5, Set Mute On", ZoneMute, {0x02, 0x01, 0x01, 0x05, 0x00, 0x00}},
                      sGoldenCase{"I/P XPoint Mute, toggle, inverted",
                                  [] {
                                      S s = WithCode(S::IP_XPOINT_MUTE);
                                      s.mData.mMute = {3, 9, S::MUTE_TOGGLE, true};
                                      return s;
                                  },
                                  {0x09, 0x01, 0x00, 0x03, 0x09, 0x01}},
                      sGoldenCase{"Preset Recall of scene 300",
                                  [] {
                                      S s = WithCode(S::PRESET_RECALL);
                                      s.mData.mSceneRecall = 300;
                                      return s;
                                  },
                                  {0x03, 0x01, 0x01, 0x2C}},
                      sGoldenCase{"External Control of 3 bytes",
                                  [] { return ExternalControl(3); },
                                  {0x04, 0x01, 0x03, 0x90, 0x91, 0x92}},
                      sGoldenCase{"Layer Change to layer 7",
                                  [] {
                                      S s = WithCode(S::LAYER_CHANGE);
                                      s.mData.mLayer = 7;
                                      return s;
                                  },
                                  {0x05, 0x01, 0x07}},
                      sGoldenCase{"Audio Playback of track 5, mono right",
                                  [] {
                                      S s = WithCode(S::AUDIO_PLAYBACK);
                                      s.mData.mAudioPlayback = {5, S::kPlaybackMonoRight};
                                      return s;
                                  },
                                  {0x06, 0x01, 0x00, 0x05, 0x03}},
                      sGoldenCase{"Level Sensing with signed levels",
                                  [] {
                                      S s = WithCode(S::LEVEL_SENSING);
                                      s.mData.mLevelSensing = {2, 4, -256, -512, 10};
                                      return s;
                                  },
                                  {0x08, 0x01, 0x02, 0x04, 0xFF, 0x00, 0xFE, 0x00, 0x00, 0x0A}},
                      sGoldenCase{"I/P Level Up of input 3, minimum first",
                                  [] {
                                      S s = WithCode(S::IP_LEVEL_UP);
                                      s.mData.mLevel = {3, 0, 0x8000, 0x2000, true};
                                      return s;
                                  },
                                  {0x0B, 0x01, 0x03, 0x00, 0x20, 0x00, 0x80, 0x00, 0x01}},
                      sGoldenCase{"Paging of input 4 to zones 0 and 63",
                                  [] {
                                      S s = WithCode(S::PAGING);
                                      s.mData.mPaging.mInputChannel = 4;
                                      s.mData.mPaging.mZones[0] = true;
                                      s.mData.mPaging.mZones[63] = true;
                                      return s;
                                  },
                                  PagingBytes()},
                      sGoldenCase{"Static LED red and blue",
                                  [] {
                                      S s = WithCode(S::STATIC_LED);
                                      s.mData.mStaticLED = RGB_LED_RED_BLUE;
                                      return s;
                                  },
                                  {0x16, 0x01, 0x05}},
                      sGoldenCase{"IP Control with a 10-byte message", [] { return IPControl(10); }, IPControlBytes()},
                      sGoldenCase{"Room Source Selector of room 2",
                                  [] {
                                      S s = WithCode(S::ROOM_SOURCE_SELECTOR);
                                      s.mData.mZoneControlSource = {2, 0, 0x2000, 0x1000, true};
                                      return s;
                                  },
                                  {0x20, 0x01, 0x02, 0x10, 0x00, 0x20, 0x00, 0x01}},
                      sGoldenCase{"Preset Select of scenes 1 to 5",
                                  [] {
                                      S s = WithCode(S::PRESET_SELECT);
                                      s.mData.mSceneSelect = {1, 5};
                                      return s;
                                  },
                                  {0x1E, 0x01, 0x00, 0x01, 0x00, 0x05}},
                      sGoldenCase{"Room Combine",
                                  [] {
                                      S s = WithCode(S::ROOM_COMBINE);
                                      s.mData.mRoomDivider = {1, 2, true, 0x0102, 0xFFFF, false};
                                      return s;
                                  },
                                  {0x1F, 0x01, 0x01, 0x02, 0x01, 0x01, 0x02, 0xFF, 0xFF, 0x00}},
                      sGoldenCase{"Zone Source of zone 3, source 4",
                                  [] {
                                      S s = WithCode(S::ZONE_SOURCE);
                                      s.mData.mZoneControlSourceSelection = {3, 4};
                                      return s;
                                  },
                                  {0x24, 0x01, 0x03, 0x04}}),
    [](const ::testing::TestParamInfo<sGoldenCase>& info) { return "Case" + std::to_string(info.index); });

TEST(SoftControlSetting, MessageLengthsOfEveryCode)
{
    const int lengths[S::kNumberOfFunctions] = {1, 6, 6,  4, 53, 3, 5, 6, 10, 6, 6, 9, 9,  9, 9, 9, 9, 9, 9,
                                                9, 9, 67, 3, 72, 9, 9, 9, 9,  9, 8, 6, 10, 8, 9, 9, 9, 4, 4};
    for (int code = 0; code < S::kNumberOfFunctions; ++code)
        EXPECT_EQ(int(WithCode(code).GetMessageLength()), lengths[code]) << "code " << code;
    cExpectErrorTraces unknown("Unknown soft control number", 1);
    EXPECT_EQ(WithCode(38).GetMessageLength(), 0);
}

// Every code with fields of its own, through the packed record and the stored image.
TEST(SoftControlSetting, EveryCodeRoundTripsThroughRecordAndImage)
{
    for (int code = 0; code < S::kNumberOfFunctions; ++code) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const S setting = Filled(code, seed * 97 + unsigned(code));
            cVNNetMessage message;
            setting.SetLengthAndPackMessage(message);
            ASSERT_EQ(message.GetLength(), setting.GetMessageLength()) << "code " << code;
            const tBytes record = Packed(setting);
            if (code == S::EXTERNAL_CONTROL)
                EXPECT_EQ(record.size(), 3u + setting.mData.mMIDIString.mLength);
            else if (code == S::IP_CONTROL)
                EXPECT_EQ(record.size(), 22u + setting.mData.mCustomIP.mLength);
            else
                EXPECT_EQ(record.size(), setting.GetMessageLength()) << "code " << code;
            EXPECT_EQ(BytesOf(message, int(record.size())), record);

            S read;
            int position = 0;
            ASSERT_TRUE(read.FromMessage(message, position, true)) << "code " << code;
            EXPECT_EQ(position, int(record.size()));
            EXPECT_TRUE(read == setting) << "code " << code;
            EXPECT_EQ(Packed(read), record);

            UBYTE image[S::kImageSize];
            std::memset(image, 0xEE, sizeof image);
            setting.ToImage(image);
            EXPECT_EQ(image[0], 0);
            EXPECT_EQ(image[3], UBYTE(code));
            // From the version byte on, the record; zeros after it.
            for (int i = 0; i < S::kImageSize - S::kImageCodeSize; ++i) {
                const UBYTE expected = i + 1 < int(record.size()) ? record[size_t(i + 1)] : 0;
                ASSERT_EQ(image[S::kImageCodeSize + i], expected) << "code " << code << " image byte " << i;
            }
            S loaded = Filled(S::PAGING, 3);
            EXPECT_TRUE(loaded.FromImage(image, true)) << "code " << code;
            EXPECT_TRUE(loaded == setting) << "code " << code;
        }
    }
}

TEST(SoftControlSetting, StringRecordsFollowEachOtherAtTheRunningPosition)
{
    cVNNetMessage message(200);
    int position = 0;
    IPControl(10).PackMessage(message, position);
    EXPECT_EQ(position, 32);
    ZoneMute().PackMessage(message, position);
    EXPECT_EQ(position, 38);
    EXPECT_EQ(BytesOf(message, 38), [] {
        tBytes bytes = IPControlBytes();
        for (UBYTE b : {0x02, 0x01, 0x01, 0x05, 0x00, 0x00})
            bytes.push_back(b);
        return bytes;
    }());

    // SetLengthAndPackMessage gives the largest length, the string record its own bytes.
    cVNNetMessage sized;
    ExternalControl(3).SetLengthAndPackMessage(sized);
    EXPECT_EQ(sized.GetLength(), 53);
    EXPECT_EQ(BytesOf(sized, 7), (tBytes{0x04, 0x01, 0x03, 0x90, 0x91, 0x92, 0x00}));

    // A status block: two records read back from the running position.
    message.SetLength(UWORD(position));
    S first;
    S second;
    int read = 0;
    ASSERT_TRUE(first.FromMessage(message, read, true));
    EXPECT_EQ(read, 32);
    ASSERT_TRUE(second.FromMessage(message, read, true));
    EXPECT_EQ(read, 38);
    EXPECT_TRUE(first == IPControl(10));
    EXPECT_TRUE(second == ZoneMute());
}

struct sPlaybackCase
{
    UBYTE wire;
    bool sixtyFourInputs;
    UBYTE channel;
};

TEST(SoftControlSetting, OldPlaybackChannelsAreConverted)
{
    const sPlaybackCase cases[] = {{0, true, 2},  {0, false, 4}, {1, true, 3}, {1, false, 3},
                                   {2, false, 2}, {3, true, 3},  {4, true, 4}, {4, false, 4}};
    for (const sPlaybackCase& c : cases) {
        cVNNetMessage message = MessageOf({0x06, 0x01, 0x00, 0x09, c.wire});
        S read;
        int position = 0;
        ASSERT_TRUE(read.FromMessage(message, position, c.sixtyFourInputs));
        EXPECT_EQ(read.GetAudioPlaybackData().mChannel, c.channel)
            << "wire " << int(c.wire) << " sixty-four " << c.sixtyFourInputs;
        EXPECT_EQ(read.GetAudioPlaybackData().mTrack, 9);
    }
}

TEST(SoftControlSetting, VersionMismatchSetsTheCodeAndKeepsTheFields)
{
    S read = WithCode(S::ZONE_MUTE);
    read.mData.mMute = {7, 1, S::MUTE_SET_OFF, true};
    cVNNetMessage message = MessageOf({0x00, 0x02, 0x02, 0x01, 0x05, 0x00, 0x00});
    message.SetDataBufferUBYTE(0x01, 0); // an I/P Mute of version 2 at offset 1 after a code 0
    int position = 1;
    {
        cExpectErrorTraces mismatch("Version Mismatch", 1);
        EXPECT_FALSE(read.FromMessage(message, position, true));
    }
    EXPECT_EQ(position, 3);
    EXPECT_EQ(read.mFunction, S::ZONE_MUTE);
    EXPECT_EQ(read.mData.mMute.mChannel, 7);
    EXPECT_EQ(read.mData.mMute.mMuteType, S::MUTE_SET_OFF);
    EXPECT_TRUE(read.mData.mMute.mInvert);
}

TEST(SoftControlSetting, BooleanBytesAboveOneReadAsTrue)
{
    tBytes bytes = PagingBytes();
    bytes[3 + 5] = 2;
    cVNNetMessage message = MessageOf(bytes);
    S read;
    int position = 0;
    {
        cExpectErrorTraces conversion("Bad conversion to boolean for UBYTE with value 0x2", 1);
        ASSERT_TRUE(read.FromMessage(message, position, true));
    }
    EXPECT_TRUE(read.GetPagingData().mZones[5]);
    EXPECT_FALSE(read.GetPagingData().mZones[6]);
}

TEST(SoftControlSetting, EqualityPerKind)
{
    // Strings compare only their first length bytes.
    S a = IPControl(10);
    S b = IPControl(10);
    b.mData.mCustomIP.mData[10] = 'Z';
    b.mData.mCustomIP.mData[49] = 'Z';
    EXPECT_TRUE(a == b);
    b.mData.mCustomIP.mData[9] = 'Z';
    EXPECT_FALSE(a == b);
    // but every address byte, the type and the port.
    b = IPControl(10);
    b.mData.mCustomIP.mAddress[15] = 'x';
    EXPECT_FALSE(a == b);
    b = IPControl(10);
    b.mData.mCustomIP.mSendType = S::SEND_TCP;
    EXPECT_FALSE(a == b);
    b = IPControl(10);
    b.mData.mCustomIP.mPort = 1;
    EXPECT_FALSE(a == b);
    b = IPControl(11);
    EXPECT_FALSE(a == b);

    S c = ExternalControl(3);
    S d = ExternalControl(3);
    d.mData.mMIDIString.mData[3] = 0;
    EXPECT_TRUE(c == d);
    d.mData.mMIDIString.mData[2] = 0;
    EXPECT_FALSE(c == d);

    // Every field of every kind counts: a second fill differs in some field.
    for (int code = 1; code < S::kNumberOfFunctions; ++code) {
        EXPECT_TRUE(Filled(code, 5) == Filled(code, 5)) << "code " << code;
        EXPECT_FALSE(Filled(code, 5) == Filled(code, 6)) << "code " << code;
    }
    // The zone-control source's second channel means nothing.
    S e = Filled(S::ZONE_SOURCE_SELECTOR, 4);
    S f = e;
    f.mData.mZoneControlSource.mSecondChannel = 9;
    EXPECT_TRUE(e == f);
    EXPECT_TRUE(S() == S());
    EXPECT_FALSE(S() == ZoneMute());
}

TEST(SoftControlSetting, TheLEDRules)
{
    const std::vector<int> forLEDs = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 21, 22, 31, 36, 37};
    for (int code = 0; code < 45; ++code) {
        const bool expected = std::find(forLEDs.begin(), forLEDs.end(), code) != forLEDs.end();
        EXPECT_EQ(WithCode(code).ValidForLED(), expected) << "code " << code;
    }
    const S level = Filled(S::ZONE_LEVEL, 1);
    EXPECT_TRUE(level.MatchesLED(S()));
    EXPECT_FALSE(level.MatchesLED(level));
    EXPECT_FALSE(level.MatchesLED(ZoneMute()));
    EXPECT_TRUE(ZoneMute().MatchesLED(ZoneMute()));
    S other = ZoneMute();
    other.mData.mMute.mInvert = true;
    EXPECT_FALSE(ZoneMute().MatchesLED(other));
    EXPECT_FALSE(ZoneMute().MatchesLED(S()));
}

TEST(SoftControlSetting, AnUnknownCodeIsStoredAndEqualsNothing)
{
    cVNNetMessage message = MessageOf({40, 0x01, 0x02, 0x03});
    S read;
    int position = 0;
    {
        cExpectErrorTraces unknown("Unknown soft control number", 1);
        EXPECT_FALSE(read.FromMessage(message, position, true));
    }
    EXPECT_EQ(int(read.mFunction), 40);
    EXPECT_EQ(position, 1);
    EXPECT_FALSE(read == read);
    EXPECT_FALSE(read.MatchesLED(read));
    cExpectErrorTraces packing("Unknown soft control function", 1);
    EXPECT_EQ(Packed(read), tBytes{40});
}

struct sGetterCase
{
    const char* trace;
    std::function<bool(const S&)> emptyRecord;
};

TEST(SoftControlSetting, GettersOfAnotherCodeTraceAndGiveTheEmptyRecord)
{
    const sGetterCase cases[] = {
        {"Invalid request for Mute Data in SoftControlSetting",
         [](const S& s) {
             const auto d = s.GetMuteData();
             return d.mChannel == 0 && d.mSecondChannel == 0 && d.mMuteType == 0 && !d.mInvert;
         }},
        {"Invalid request for Scene Recall Data in SoftControlSetting",
         [](const S& s) { return s.GetSceneRecallData() == 0; }},
        {"Invalid request for MIDI String Data in SoftControlSetting",
         [](const S& s) { return s.GetSoftSwitchMIDIStringData().mLength == 0; }},
        {"Invalid request for Layer Data in SoftControlSetting", [](const S& s) { return s.GetLayerData() == 0; }},
        {"Invalid request for Audio Playback Data in SoftControlSetting",
         [](const S& s) {
             const auto d = s.GetAudioPlaybackData();
             return d.mTrack == 0 && d.mChannel == 2;
         }},
        {"Invalid request for Level Sensing Data in SoftControlSetting",
         [](const S& s) {
             const auto d = s.GetLevelSensingData();
             return d.mChannel == 0 && d.mOnLevel == 0 && d.mHold == 0;
         }},
        {"Invalid request for Level Data in SoftControlSetting",
         [](const S& s) {
             const auto d = s.GetLevelData();
             return d.mChannel == 0 && d.mRangeMaximum == 0 && !d.mMinusInfinityAtMinimum;
         }},
        {"Invalid request for Paging in SoftControlSetting",
         [](const S& s) {
             const auto d = s.GetPagingData();
             return d.mInputChannel == 0 && !d.mZones[0] && !d.mZones[63];
         }},
        {"Invalid request for Static LED in SoftControlSetting",
         [](const S& s) { return s.GetStaticLEDData() == RGB_LED_OFF; }},
        {"Invalid request for Custom IP Message in SoftControlSetting",
         [](const S& s) { return s.GetCustomIPMessage().mLength == 0; }},
        {"Invalid request for ZONE_CONTROL_SOURCE in SoftControlSetting",
         [](const S& s) {
             const auto d = s.GetZoneControlSourceData();
             return d.mChannel == 0 && d.mRangeMinimum == 0;
         }},
        {"Invalid request for SCENE_SELECT in SoftControlSetting",
         [](const S& s) {
             const auto d = s.GetSceneSelectData();
             return d.mFirstScene == 0 && d.mLastScene == 0;
         }},
        {"Invalid request for ROOM_DIVIDER in SoftControlSetting",
         [](const S& s) {
             const auto d = s.GetRoomDividerData();
             return d.mFirstRoom == 0 && d.mSecondRoom == 0 && !d.mLatching && !d.mInvert &&
                    d.mDividedScene == 0xFFFF && d.mCombinedScene == 0xFFFF;
         }},
        {"Invalid request for ZONE_CONTROL_SOURCE_SELECTION in SoftControlSetting",
         [](const S& s) {
             const auto d = s.GetZoneControlSourceSelectionData();
             return d.mChannel == 0 && d.mSourceNumber == 0;
         }},
    };
    // A setting of code 0 whose data area is full of other values: the getters must not show them.
    S unused = Filled(S::UNUSED, 1);
    std::memset(static_cast<void*>(&unused.mData), 0x5A, sizeof unused.mData);
    for (const sGetterCase& c : cases) {
        cExpectErrorTraces trace(c.trace, 1);
        EXPECT_TRUE(c.emptyRecord(unused)) << c.trace;
    }
    // Their own codes give their records without a trace.
    EXPECT_EQ(Filled(S::ZONE_XPOINT_MUTE, 2).GetMuteData().mChannel,
              Filled(S::ZONE_XPOINT_MUTE, 2).mData.mMute.mChannel);
    EXPECT_EQ(Filled(S::ROOM_LEVEL, 2).GetLevelData().mRangeMaximum,
              Filled(S::ROOM_LEVEL, 2).mData.mLevel.mRangeMaximum);
    EXPECT_EQ(Filled(S::ROOM_SOURCE, 2).GetZoneControlSourceSelectionData().mSourceNumber,
              Filled(S::ROOM_SOURCE, 2).mData.mZoneControlSourceSelection.mSourceNumber);
}

// Refusals ---------------------------------------------------------------------------------------

// A record cut short by the end of its message used to be read with zeros for the missing bytes
// and every later record from the wrong place: it is refused, and the position ends at the end.
TEST(SoftControlSetting, ARecordRunningPastTheMessageIsRefused)
{
    for (int code = 1; code < S::kNumberOfFunctions; ++code) {
        const S setting = Filled(code, 11);
        const tBytes record = Packed(setting);
        for (size_t cut = 1; cut < record.size(); ++cut) {
            const tBytes bytes(record.begin(), record.begin() + long(cut));
            cVNNetMessage message = MessageOf(bytes);
            S read = Filled(code, 12);
            const S before = read;
            int position = 0;
            cExpectErrorTraces shortRecord("Soft control record of function", 1);
            EXPECT_FALSE(read.FromMessage(message, position, true)) << "code " << code << " cut " << cut;
            EXPECT_EQ(position, int(cut)) << "code " << code;
            EXPECT_EQ(read.mFunction, code);
            EXPECT_TRUE(read == before) << "fields kept, code " << code;
        }
    }
    // A position at or past the end reads nothing.
    cVNNetMessage message = MessageOf({0x02});
    S read;
    int position = 1;
    cExpectErrorTraces outside("outside the message", 1);
    EXPECT_FALSE(read.FromMessage(message, position, true));
    EXPECT_EQ(position, 1);
}

struct sLongStringCase
{
    const char* what;
    tBytes head;   // up to and with the length byte
    int available; // string bytes the message holds
    int position;  // where the reader ends
};

// A length byte above 50 once overran the 50-byte areas: the record is refused and skipped.
TEST(SoftControlSetting, AStringLongerThanItsAreaIsRefused)
{
    tBytes ipHead{0x17, 0x01, 0x00};
    for (int i = 0; i < S::kAddressSize; ++i)
        ipHead.push_back(0);
    ipHead.push_back(0x00);
    ipHead.push_back(0x50);
    const sLongStringCase cases[] = {
        {"MIDI string of 51, all there", {0x04, 0x01, 51}, 51 + 6, 3 + 51},
        {"MIDI string of 255, cut", {0x04, 0x01, 255}, 100, 3 + 100},
        {"IP message of 60, all there",
         [&] {
             tBytes b = ipHead;
             b.push_back(60);
             return b;
         }(),
         60, 22 + 60},
        {"IP message of 200, cut",
         [&] {
             tBytes b = ipHead;
             b.push_back(200);
             return b;
         }(),
         30, 22 + 30},
    };
    for (const sLongStringCase& c : cases) {
        tBytes bytes = c.head;
        for (int i = 0; i < c.available; ++i)
            bytes.push_back(0xAB);
        cVNNetMessage message = MessageOf(bytes);
        S read;
        int position = 0;
        cExpectErrorTraces tooLong("is longer than 50", 1);
        EXPECT_FALSE(read.FromMessage(message, position, true)) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
    }
    // A setting whose string length was written above 50 packs 50 bytes.
    S external = ExternalControl(3);
    external.mData.mMIDIString.mLength = 80;
    cExpectErrorTraces packed("Soft control string length 80 above 50", 1);
    EXPECT_EQ(Packed(external).size(), 53u);
}

TEST(SoftControlSetting, StoredImagesThatDoNotUnpackLoadAsUnused)
{
    UBYTE image[S::kImageSize] = {};
    ZoneMute().ToImage(image);
    S loaded = ZoneMute();
    {
        cExpectErrorTraces unknown("Stored soft control function 40 is unknown", 1);
        image[3] = 40;
        EXPECT_FALSE(loaded.FromImage(image, true));
        EXPECT_EQ(loaded.mFunction, S::UNUSED);
    }
    image[3] = S::ZONE_MUTE;
    image[0] = 1; // a code word above 255 whose low byte is a known code
    loaded = ZoneMute();
    {
        cExpectErrorTraces unknown("is unknown: loaded as unused", 1);
        EXPECT_FALSE(loaded.FromImage(image, true));
        EXPECT_EQ(loaded.mFunction, S::UNUSED);
    }
    image[0] = 0;
    image[4] = 2; // version 2
    loaded = ZoneMute();
    {
        cExpectErrorTraces mismatch("Version Mismatch", 1);
        cExpectErrorTraces refused("does not unpack", 1);
        EXPECT_FALSE(loaded.FromImage(image, true));
        EXPECT_EQ(loaded.mFunction, S::UNUSED);
    }
    image[4] = 1;
    EXPECT_TRUE(loaded.FromImage(image, true));
    EXPECT_TRUE(loaded == ZoneMute());
}

// Random and mutated records: every reader stays inside its message and the position moves
// forward, never past the end.
TEST(SoftControlSetting, RandomAndMutatedRecords)
{
    vntest::cTraceCapture quiet; // the readers report as they refuse
    std::mt19937 random(20261213);
    for (int i = 0; i < 20000; ++i) {
        tBytes bytes;
        if (i % 2 == 0) {
            const int n = int(random() % 90);
            for (int k = 0; k < n; ++k)
                bytes.push_back(UBYTE(random()));
            if (!bytes.empty() && (random() & 1))
                bytes[0] = UBYTE(random() % S::kNumberOfFunctions);
        } else {
            bytes = Packed(Filled(int(random() % S::kNumberOfFunctions), unsigned(i)));
            if (!bytes.empty())
                bytes[random() % bytes.size()] = UBYTE(random());
            bytes.resize(random() % (bytes.size() + 3));
        }
        // A buffer of exactly the payload, so that AddressSanitizer sees any read past it.
        cVNNetMessage message(UWORD(bytes.size()));
        if (!bytes.empty())
            std::memcpy(message.GetDataBuffer(), bytes.data(), bytes.size());
        int position = 0;
        S read;
        while (position < int(bytes.size())) {
            const int before = position;
            const bool whole = read.FromMessage(message, position, (i & 4) != 0);
            ASSERT_GT(position, before);
            ASSERT_LE(position, int(bytes.size()));
            if (!whole)
                break;
        }
        UBYTE image[S::kImageSize] = {};
        if (!bytes.empty())
            std::memcpy(image, bytes.data(), std::min(bytes.size(), sizeof image));
        S loaded;
        if (!loaded.FromImage(image, true)) {
            ASSERT_EQ(loaded.mFunction, S::UNUSED);
        }
    }
}

} // namespace
