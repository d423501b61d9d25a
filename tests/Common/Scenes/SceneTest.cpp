#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Scenes/Scene.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/Common/Scenes/SceneTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace scenetest;
using vntest::cTraceCapture;

/// Compares with the golden file; a mismatch leaves the bytes written beside it as ".actual".
void ExpectGolden(const QByteArray& actual, const char* golden)
{
    const QString path = QStringLiteral(VN_SCENE_GOLDEN_DIR "/") + QLatin1String(golden);
    if (actual == ReadFile(path))
        return;
    QFile out(path + QStringLiteral(".actual"));
    if (out.open(QIODevice::WriteOnly))
        out.write(actual);
    ADD_FAILURE() << "stream differs from " << path.toStdString() << "; written to " << out.fileName().toStdString();
}

/// Every fragment appears in the captured output.
void ExpectReports(const QString& output, const std::vector<const char*>& reports, const char* label)
{
    for (const char* report : reports)
        EXPECT_TRUE(output.contains(QLatin1String(report))) << label << ": no \"" << report << "\" in\n"
                                                            << output.toStdString();
    if (reports.empty()) {
        EXPECT_FALSE(output.contains(QLatin1String("ERROR"))) << label << ":\n" << output.toStdString();
    }
}

QByteArray Patched(QByteArray bytes, int at, const QByteArray& with)
{
    return bytes.replace(at, with.size(), with);
}

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

/// A scene that differs from the named one in every part, to tell what a reader left alone.
std::unique_ptr<cUnitScene> PriorScene()
{
    auto scene = NamedScene();
    scene->mHeader.mName = "Prior";
    scene->mHeader.mDescription = "kept";
    scene->mHeader.mLocked = false;
    scene->mHeader.mHasEmbeddedRecall = true;
    scene->mSafesOrRecallFilter.mExpanderControlFilter.mFlags[63] = false;
    scene->mData.Reset();
    AppendRecord(scene->mData, "Delay Settings", "\7");
    return scene;
}

/// The named scene's stream with its header block replaced by a version-1 block.
QByteArray WithVersion1Header(const QByteArray& named, std::initializer_list<int> fourFlags)
{
    QByteArray block = named.mid(kHeaderBodyAt, 320);
    block.prepend(char(1));
    block.append(Bytes(fourFlags));
    block.append(char(0x3B));
    return named.left(kHeaderVersionAt) + block + named.mid(kFilterVersionAt);
}

// ---------------------------------------------------------------------------------------------
// The stream: golden files.

TEST(SceneStream, AFreshSceneIsTheGoldenFile)
{
    cUnitScene scene;
    const QByteArray stream = Stream(scene);
    EXPECT_EQ(stream.size(), 33495);
    ExpectGolden(stream, "FreshScene.dat");

    // And a reset scene is the same, whatever it held.
    auto named = NamedScene();
    named->Reset();
    EXPECT_TRUE(Stream(*named) == stream);
}

TEST(SceneStream, ANamedSceneIsTheGoldenFileAndReadsBackWhole)
{
    const auto named = NamedScene();
    ExpectGolden(Stream(*named), "NamedScene.dat");

    const QByteArray golden = ReadFile(QStringLiteral(VN_SCENE_GOLDEN_DIR "/NamedScene.dat"));
    auto read = std::make_unique<cUnitScene>();
    cTraceCapture trace;
    const sReadResult result = ReadStream(*read, golden);
    ExpectReports(trace.Stop(), {}, "golden");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.consumed, golden.size());
    EXPECT_TRUE(SameScene(*read, *named));
}

// ---------------------------------------------------------------------------------------------
// The stream reader over good, old and damaged streams.

struct sStreamCase
{
    const char* label;
    std::function<QByteArray(const QByteArray& named)> stream;
    bool intoFreshScene; // else into PriorScene()
    bool ok;
    std::vector<const char*> reports;
    std::function<void(const cUnitScene& named, const cUnitScene& prior, const cUnitScene& read)> check;
};

void PrintTo(const sStreamCase& c, std::ostream* os)
{
    *os << c.label;
}

class SceneStreamReader : public ::testing::TestWithParam<sStreamCase>
{
};

TEST_P(SceneStreamReader, ReadsWhatArrivesAndReportsTheRest)
{
    const sStreamCase& c = GetParam();
    const auto named = NamedScene();
    const auto prior = PriorScene();
    auto read = c.intoFreshScene ? std::make_unique<cUnitScene>() : PriorScene();
    const QByteArray stream = c.stream(Stream(*named));

    cTraceCapture trace;
    const sReadResult result = ReadStream(*read, stream);
    ExpectReports(trace.Stop(), c.reports, c.label);
    EXPECT_EQ(result.ok, c.ok) << c.label;
    EXPECT_LE(result.consumed, stream.size()) << c.label;
    c.check(*named, *prior, *read);
}

const QByteArray kVersion1Flags = Bytes({1, 1, 0, 1}); // locked, has data, any, embedded

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneStreamReader,
    ::testing::Values(sStreamCase{"the named scene",
                                  [](const QByteArray& s) { return s; },
                                  false,
                                  true,
                                  {},
                                  [](const cUnitScene& named, const cUnitScene&, const cUnitScene& read) {
                                      EXPECT_TRUE(SameScene(read, named));
                                  }},
                      sStreamCase{"a 20-character name fills its field without a NUL",
                                  [](const QByteArray& s) { return Patched(s, kHeaderBodyAt, "ABCDEFGHIJKLMNOPQRST"); },
                                  false,
                                  true,
                                  {},
                                  [](const cUnitScene& named, const cUnitScene&, const cUnitScene& read) {
                                      EXPECT_EQ(read.mHeader.mName, "ABCDEFGHIJKLMNOPQRST");
                                      EXPECT_EQ(read.mHeader.mDescription, named.mHeader.mDescription);
                                  }},
                      sStreamCase{"a 19-character name and one NUL",
                                  [](const QByteArray& s) {
                                      return Patched(s, kHeaderBodyAt, QByteArray("ABCDEFGHIJKLMNOPQRS\0", 20));
                                  },
                                  false,
                                  true,
                                  {},
                                  [](const cUnitScene&, const cUnitScene&, const cUnitScene& read) {
                                      EXPECT_EQ(read.mHeader.mName, "ABCDEFGHIJKLMNOPQRS");
                                  }},
                      sStreamCase{"a version-1 header into a fresh scene",
                                  [](const QByteArray& s) {
                                      return WithVersion1Header(s, {1, 1, 0, 1});
                                  },
                                  true,
                                  true,
                                  {},
                                  [](const cUnitScene& named, const cUnitScene&, const cUnitScene& read) {
                                      const cSceneHeader& h = read.mHeader;
                                      EXPECT_EQ(h.mName, named.mHeader.mName);
                                      EXPECT_TRUE(h.mLocked && h.mHasData && !h.mAnyFiltersSet && h.mHasEmbeddedRecall);
                                      EXPECT_TRUE(h.mAllFiltersSet);
                                      EXPECT_FALSE(h.mHasTrackPlayback);
                                      EXPECT_FALSE(h.mHasExternalControl);
                                      EXPECT_TRUE(read.mData == named.mData);
                                  }},
                      sStreamCase{"a version-1 header keeps flags 3, 5 and 6",
                                  [](const QByteArray& s) {
                                      return WithVersion1Header(s, {0, 0, 0, 0});
                                  },
                                  false,
                                  true,
                                  {},
                                  [](const cUnitScene&, const cUnitScene& prior, const cUnitScene& read) {
                                      const cSceneHeader& h = read.mHeader;
                                      EXPECT_FALSE(h.mLocked || h.mHasData || h.mAnyFiltersSet || h.mHasEmbeddedRecall);
                                      EXPECT_EQ(h.mAllFiltersSet, prior.mHeader.mAllFiltersSet);
                                      EXPECT_EQ(h.mHasTrackPlayback, prior.mHeader.mHasTrackPlayback);
                                      EXPECT_EQ(h.mHasExternalControl, prior.mHeader.mHasExternalControl);
                                      EXPECT_TRUE(!h.mAllFiltersSet && h.mHasTrackPlayback && h.mHasExternalControl);
                                  }},
                      sStreamCase{"a flag byte 0x02 reads as true",
                                  [](const QByteArray& s) { return Patched(s, kHeaderFlagsAt + 4, Bytes({2})); },
                                  false,
                                  true,
                                  {"Bad conversion to boolean for UBYTE with value 0x2"},
                                  [](const cUnitScene&, const cUnitScene&, const cUnitScene& read) {
                                      EXPECT_TRUE(read.mHeader.mHasEmbeddedRecall);
                                  }},
                      sStreamCase{"a wrong header sentinel keeps the fields as read",
                                  [](const QByteArray& s) { return Patched(s, kHeaderSentinelAt, Bytes({0x3C})); },
                                  false,
                                  false,
                                  {"Unexpected SceneHeader Data sentinel: 60"},
                                  [](const cUnitScene& named, const cUnitScene&, const cUnitScene& read) {
                                      EXPECT_TRUE(SameScene(read, named));
                                  }},
                      sStreamCase{"an unknown header version reads on from the next byte",
                                  [](const QByteArray& s) { return Patched(s, kHeaderVersionAt, Bytes({3})); },
                                  false,
                                  false,
                                  {"Invalid Scene Header Version: 3", "Unknown scene safes version: 76",
                                   "Invalid Scene Data Version: 111"},
                                  [](const cUnitScene&, const cUnitScene& prior, const cUnitScene& read) {
                                      EXPECT_TRUE(SameScene(read, prior));
                                  }},
                      sStreamCase{"scene version 2 reads nothing more",
                                  [](const QByteArray& s) { return Patched(s, 0, Bytes({2})); },
                                  false,
                                  false,
                                  {"Invalid Scene Version: 2"},
                                  [](const cUnitScene&, const cUnitScene& prior, const cUnitScene& read) {
                                      EXPECT_TRUE(SameScene(read, prior));
                                  }},
                      sStreamCase{"an empty stream",
                                  [](const QByteArray&) { return QByteArray(); },
                                  false,
                                  false,
                                  {"Invalid Scene Version: 0"},
                                  [](const cUnitScene&, const cUnitScene& prior, const cUnitScene& read) {
                                      EXPECT_TRUE(SameScene(read, prior));
                                  }},
                      sStreamCase{"a stream ending inside the header takes only the fields that arrived whole",
                                  [](const QByteArray& s) { return s.left(kHeaderBodyAt + 100); },
                                  false,
                                  false,
                                  {"Truncated SceneHeader Required 328 Actual 100",
                                   "Truncated SceneSafesOrRecallFilter", "Invalid Scene Data Version: 0"},
                                  [](const cUnitScene& named, const cUnitScene& prior, const cUnitScene& read) {
                                      EXPECT_EQ(read.mHeader.mName, named.mHeader.mName);
                                      cSceneHeader rest = read.mHeader;
                                      rest.mName = prior.mHeader.mName;
                                      EXPECT_TRUE(rest == prior.mHeader);
                                      EXPECT_TRUE(read.mData == prior.mData);
                                      EXPECT_TRUE(read.mSafesOrRecallFilter == prior.mSafesOrRecallFilter);
                                  }},
                      sStreamCase{"data version 2 leaves the data as it was",
                                  [](const QByteArray& s) { return Patched(s, kDataVersionAt, Bytes({2})); },
                                  false,
                                  false,
                                  {"Invalid Scene Data Version: 2"},
                                  [](const cUnitScene& named, const cUnitScene& prior, const cUnitScene& read) {
                                      EXPECT_TRUE(read.mHeader == named.mHeader);
                                      EXPECT_TRUE(read.mData == prior.mData);
                                  }},
                      sStreamCase{
                          "a data block cut short ends with both reports and no data",
                          [](const QByteArray& s) { return s.left(kDataAt + 100); },
                          false,
                          false,
                          {"Truncated Scene Required 351 Actual 100", "Invalid Scene SentinelData: 0, Bytes: 351"},
                          [](const cUnitScene& named, const cUnitScene&, const cUnitScene& read) {
                              EXPECT_TRUE(read.mHeader == named.mHeader);
                              EXPECT_TRUE(read.mSafesOrRecallFilter == named.mSafesOrRecallFilter);
                              EXPECT_EQ(read.mData.GetLength(), 0u);
                          }},
                      sStreamCase{"a wrong data sentinel empties the data",
                                  [](const QByteArray& s) { return Patched(s, kNamedStreamLength - 1, Bytes({0x48})); },
                                  false,
                                  false,
                                  {"Invalid Scene SentinelData: 72, Bytes: 351"},
                                  [](const cUnitScene&, const cUnitScene&, const cUnitScene& read) {
                                      EXPECT_EQ(read.mData.GetLength(), 0u);
                                  }},
                      // Outside input: a length the buffer cannot hold is refused before a byte is read.
                      sStreamCase{"a declared length of 400,000 bytes is refused",
                                  [](const QByteArray& s) {
                                      return Patched(s, kDataLengthAt, Bytes({0x00, 0x06, 0x1A, 0x80}));
                                  },
                                  false,
                                  false,
                                  {"Scene data length 400000 exceeds the maximum of 399999"},
                                  [](const cUnitScene&, const cUnitScene&, const cUnitScene& read) {
                                      EXPECT_EQ(read.mData.GetLength(), 0u);
                                  }},
                      sStreamCase{"a declared length of 0xFFFFFFFF bytes is refused",
                                  [](const QByteArray& s) {
                                      return Patched(s, kDataLengthAt, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
                                  },
                                  false,
                                  false,
                                  {"Scene data length 4294967295 exceeds the maximum of 399999"},
                                  [](const cUnitScene&, const cUnitScene&, const cUnitScene& read) {
                                      EXPECT_EQ(read.mData.GetLength(), 0u);
                                  }},
                      sStreamCase{"a length word cut short",
                                  [](const QByteArray& s) { return s.left(kDataLengthAt + 2); },
                                  false,
                                  false,
                                  {"Truncated Scene data length: 2 of 4 bytes"},
                                  [](const cUnitScene&, const cUnitScene&, const cUnitScene& read) {
                                      EXPECT_EQ(read.mData.GetLength(), 0u);
                                  }},
                      sStreamCase{"the largest data, 399,999 bytes",
                                  [](const QByteArray& s) {
                                      QByteArray big = s.left(kDataLengthAt) + Bytes({0x00, 0x06, 0x1A, 0x7F});
                                      big.append(QByteArray(399999, char(0x5A)));
                                      big.append(char(0x49));
                                      return big;
                                  },
                                  false,
                                  true,
                                  {},
                                  [](const cUnitScene&, const cUnitScene&, const cUnitScene& read) {
                                      ASSERT_EQ(read.mData.GetLength(), 399999u);
                                      EXPECT_EQ(read.mData.GetBuffer()[399998], 0x5A);
                                  }}));

// ---------------------------------------------------------------------------------------------
// The header's writers.

TEST(SceneHeaderForms, ATwentyCharacterNameIsWrittenWithoutANul)
{
    cUnitScene scene;
    scene.mHeader.mName = "ABCDEFGHIJKLMNOPQRST";
    scene.mHeader.mDescription = "d";
    const QByteArray stream = Stream(scene);
    EXPECT_TRUE(stream.mid(kHeaderBodyAt, 20) == "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(stream[kHeaderBodyAt + 20], 'd');

    cVNNetMessage message;
    scene.mHeader.CreateVNNetMessage(message);
    EXPECT_EQ(message.GetDataBufferUBYTE(20), 0);
    EXPECT_STREQ(message.GetDataBufferString(0), "ABCDEFGHIJKLMNOPQRST");
}

// A longer text never reaches the writers in this system; should one, it is cut to its field
// (reported) rather than written over the next field, so every form still reads back.
TEST(SceneHeaderForms, TextsOverTheirFieldsAreCutAndReported)
{
    cSceneHeader header;
    header.mName = std::string(25, 'n');
    header.mDescription = std::string(310, 'd');
    header.mHasExternalControl = true;

    const QLatin1String report("Unexpected SceneHeader Data length: 15");
    QByteArray stream;
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    cTraceCapture streamTrace;
    EXPECT_TRUE(header.WriteStream(buffer));
    EXPECT_TRUE(streamTrace.Stop().contains(report));
    cVNNetMessage message;
    cTraceCapture messageTrace;
    header.CreateVNNetMessage(message);
    EXPECT_TRUE(messageTrace.Stop().contains(report));

    ASSERT_EQ(stream.size(), 329);
    EXPECT_EQ(UBYTE(stream[328]), 0x3B);
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    cSceneHeader fromStream;
    EXPECT_TRUE(fromStream.ReadStream(buffer));
    cSceneHeader fromMessage;
    EXPECT_TRUE(fromMessage.UnpackVNNetMessage(message));
    for (const cSceneHeader* read : {&fromStream, &fromMessage}) {
        EXPECT_EQ(read->mName, std::string(20, 'n'));
        EXPECT_EQ(read->mDescription, std::string(300, 'd'));
        EXPECT_TRUE(read->mHasExternalControl);
    }
}

TEST(SceneHeaderForms, ATextIsCarriedUpToItsFirstNulInEveryForm)
{
    cSceneHeader header;
    header.mName = std::string("ab\0cd", 5);
    header.mDescription = std::string("x\0y", 3);

    cVNNetMessage fixed;
    header.CreateVNNetMessage(fixed);
    cVNNetMessage bulk;
    ASSERT_TRUE(header.AppendBulkVNNetMessage(bulk));
    EXPECT_EQ(bulk.GetLength(), 2 + 1 + 1 + 1 + 7);
    cSceneHeader fromFixed;
    ASSERT_TRUE(fromFixed.UnpackVNNetMessage(fixed));
    cSceneHeader fromBulk;
    ASSERT_TRUE(fromBulk.UnpackBulkVNNetMessage(bulk));
    for (const cSceneHeader* read : {&fromFixed, &fromBulk}) {
        EXPECT_EQ(read->mName, "ab");
        EXPECT_EQ(read->mDescription, "x");
    }
}

// ---------------------------------------------------------------------------------------------
// The 329-byte network form.

cSceneHeader StageHeader()
{
    cSceneHeader header;
    header.mName = "Stage";
    header.mDescription = "Main";
    const bool flags[] = {true, false, true, false, true, true, false};
    for (int i = 0; i < cSceneHeader::kNumberOfFlags; ++i)
        header.Flag(cSceneHeader::eFlag(i)) = flags[i];
    return header;
}

TEST(SceneHeaderMessage, HoldsTheTextsInTheirFieldsAndTheFlagsAt322)
{
    const cSceneHeader header = StageHeader();
    for (UWORD held : {UWORD(10), UWORD(400)}) {
        // Stale bytes of an earlier use never reach the wire.
        cVNNetMessage message(held);
        std::memset(message.GetDataBuffer(), 0xEE, held);
        header.CreateVNNetMessage(message);
        ASSERT_EQ(message.GetLength(), 329);
        QByteArray expected(329, '\0');
        expected.replace(0, 5, "Stage");
        expected.replace(21, 4, "Main");
        expected.replace(322, 7, Bytes({1, 0, 1, 0, 1, 1, 0}));
        EXPECT_TRUE(Payload(message) == expected) << held;
    }
}

TEST(SceneHeaderMessage, FullAndLimitedReaders)
{
    const cSceneHeader header = StageHeader();
    cVNNetMessage message;
    header.CreateVNNetMessage(message);

    cSceneHeader full;
    EXPECT_TRUE(full.UnpackVNNetMessage(message));
    EXPECT_TRUE(full == header);

    cSceneHeader limited;
    limited.mHasEmbeddedRecall = limited.mHasTrackPlayback = limited.mHasExternalControl = true;
    EXPECT_TRUE(limited.UnpackVNNetMessageLimited(message));
    EXPECT_EQ(limited.mName, "Stage");
    EXPECT_EQ(limited.mDescription, "Main");
    EXPECT_TRUE(limited.mLocked && !limited.mHasData && limited.mAnyFiltersSet);
    EXPECT_FALSE(limited.mAllFiltersSet || limited.mHasEmbeddedRecall || limited.mHasTrackPlayback ||
                 limited.mHasExternalControl);

    // A flag byte other than 0 or 1 reads as true, reported; the limited reader never looks
    // at flags 3 to 6.
    message.SetDataBufferUBYTE(5, 322 + 3);
    cTraceCapture trace;
    ASSERT_TRUE(limited.UnpackVNNetMessageLimited(message));
    EXPECT_FALSE(trace.Stop().contains(QLatin1String("Bad conversion")));
    cTraceCapture fullTrace;
    ASSERT_TRUE(full.UnpackVNNetMessage(message));
    EXPECT_TRUE(fullTrace.Stop().contains(QLatin1String("Bad conversion to boolean for UBYTE with value 0x5")));
    EXPECT_TRUE(full.mAllFiltersSet);
}

// Outside input: a header message shorter than its form is refused, never read past its end.
TEST(SceneHeaderMessage, AShortMessageIsRefusedAndTheHeaderKept)
{
    const cSceneHeader header = StageHeader();
    for (UWORD length : {UWORD(0), UWORD(21), UWORD(328)}) {
        cVNNetMessage message(length);
        if (length)
            std::memset(message.GetDataBuffer(), 'x', length);
        cSceneHeader full = header;
        cSceneHeader limited = header;
        const QString report = QStringLiteral("Scene header message of %1 bytes is shorter than 329").arg(length);
        cTraceCapture fullTrace;
        EXPECT_FALSE(full.UnpackVNNetMessage(message));
        EXPECT_TRUE(fullTrace.Stop().contains(report)) << length;
        cTraceCapture limitedTrace;
        EXPECT_FALSE(limited.UnpackVNNetMessageLimited(message));
        EXPECT_TRUE(limitedTrace.Stop().contains(report)) << length;
        EXPECT_TRUE(full == header);
        EXPECT_TRUE(limited == header);
    }
}

TEST(SceneHeaderMessage, ATextWithoutItsNulIsTakenUpToItsLimit)
{
    cVNNetMessage message(329);
    std::memset(message.GetDataBuffer(), 'N', 21);
    std::memset(message.GetDataBuffer() + 21, 'D', 301);
    std::memset(message.GetDataBuffer() + 322, 0, 7);
    cSceneHeader header;
    ASSERT_TRUE(header.UnpackVNNetMessage(message));
    EXPECT_EQ(header.mName, std::string(20, 'N'));
    EXPECT_EQ(header.mDescription, std::string(300, 'D'));
}

// ---------------------------------------------------------------------------------------------
// The bulk form.

TEST(SceneHeaderBulk, IsNameNulDescriptionNulAndSevenFlags)
{
    cSceneHeader header;
    header.mName = "A";
    header.mDescription = "Bc";
    const bool flags[] = {true, false, true, true, false, false, true};
    for (int i = 0; i < cSceneHeader::kNumberOfFlags; ++i)
        header.Flag(cSceneHeader::eFlag(i)) = flags[i];
    cVNNetMessage message;
    message.AppendDataBufferUWORD(0xABCD); // appended after what the message holds
    ASSERT_TRUE(header.AppendBulkVNNetMessage(message));
    const QByteArray expected = Bytes({0xAB, 0xCD, 'A', 0, 'B', 'c', 0, 1, 0, 1, 1, 0, 0, 1});
    EXPECT_TRUE(Payload(message) == expected);
}

struct sBulkFitCase
{
    int held;
    bool fits;
};

void PrintTo(const sBulkFitCase& c, std::ostream* os)
{
    *os << c.held << " bytes held";
}

class SceneHeaderBulkFit : public ::testing::TestWithParam<sBulkFitCase>
{
};

TEST_P(SceneHeaderBulkFit, RefusesWhatWouldPass65535BytesAndAppendsNothing)
{
    const sBulkFitCase& c = GetParam();
    cSceneHeader header;
    header.mName = "Twelve chars";
    header.mDescription = std::string(290, 'd'); // the form takes 12 + 290 + 9 = 311 bytes
    cVNNetMessage message(UWORD(c.held));
    cTraceCapture trace;
    EXPECT_EQ(header.AppendBulkVNNetMessage(message), c.fits);
    const QString output = trace.Stop();
    EXPECT_EQ(message.GetLength(), c.fits ? c.held + 311 : c.held);
    EXPECT_EQ(output.contains(
                  QLatin1String("cVNNetMessage::SetMinAppendCapacity exceeded maximum length for single message")),
              !c.fits)
        << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Bounds, SceneHeaderBulkFit,
                         ::testing::Values(sBulkFitCase{65535 - 311, true}, sBulkFitCase{65535 - 310, false},
                                           sBulkFitCase{65535, false}, sBulkFitCase{0, true}));

TEST(SceneHeaderBulk, ManyHeadersFillAMessageAndReadBackInOrder)
{
    std::vector<cSceneHeader> sent;
    cVNNetMessage message;
    cTraceCapture trace;
    for (int n = 0; n < 500; ++n) {
        cSceneHeader header;
        header.mName = "Preset " + std::to_string(n + 1);
        header.mDescription = std::string(300, char('a' + n % 26));
        header.mLocked = n % 2 == 0;
        header.mHasExternalControl = n % 3 == 0;
        if (!header.AppendBulkVNNetMessage(message))
            break;
        sent.push_back(header);
    }
    const QString output = trace.Stop();
    // Nine forms of 317 bytes, ninety of 318 and 106 of 319 make 65,287 bytes; one more would
    // pass 65,535.
    ASSERT_EQ(sent.size(), 205u);
    EXPECT_EQ(message.GetLength(), 65287);
    EXPECT_TRUE(output.contains(QLatin1String("exceeded maximum length for single message")));

    std::vector<cSceneHeader> read;
    cSceneHeader header;
    while (header.UnpackBulkVNNetMessage(message))
        read.push_back(header);
    ASSERT_EQ(read.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_TRUE(read[i] == sent[i]) << i;

    // At the end the reader answers false and changes nothing.
    const cSceneHeader last = header;
    EXPECT_FALSE(header.UnpackBulkVNNetMessage(message));
    EXPECT_TRUE(header == last);
    EXPECT_EQ(message.GetReadPosition(), message.GetLength());
}

struct sBulkCutCase
{
    const char* label;
    QByteArray bytes;
};

void PrintTo(const sBulkCutCase& c, std::ostream* os)
{
    *os << c.label;
}

class SceneHeaderBulkCut : public ::testing::TestWithParam<sBulkCutCase>
{
};

// Outside input: a form cut short is reported and ends the caller's loop; nothing past the
// message's data is read.
TEST_P(SceneHeaderBulkCut, IsReportedAndEndsTheLoop)
{
    const sBulkCutCase& c = GetParam();
    cVNNetMessage message = MessageOf(c.bytes);
    const cSceneHeader before = StageHeader();
    cSceneHeader header = before;
    cTraceCapture trace;
    EXPECT_FALSE(header.UnpackBulkVNNetMessage(message)) << c.label;
    EXPECT_TRUE(trace.Stop().contains(
        QStringLiteral("Bulk scene header at 0 of a %1-byte message is cut short").arg(c.bytes.size())))
        << c.label;
    EXPECT_TRUE(header == before) << c.label;
    EXPECT_EQ(message.GetReadPosition(), message.GetLength()) << c.label;
    EXPECT_FALSE(header.UnpackBulkVNNetMessage(message)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Forms, SceneHeaderBulkCut,
                         ::testing::Values(sBulkCutCase{"a name without its NUL", QByteArray("Name")},
                                           sBulkCutCase{"a description without its NUL", QByteArray("A\0Desc", 6)},
                                           sBulkCutCase{"six flags", QByteArray("A\0B\0\1\1\1\1\1\1", 10)}));

// ---------------------------------------------------------------------------------------------
// Scene data: buffer, chunks and the length message.

TEST(SceneData, CopiesCopyTheBytesInUseAndTheBufferNeverChanges)
{
    auto data = std::make_unique<cSceneData>();
    AppendRecord(*data, "Mixer", MixerStatus());
    const cSceneData copy(*data);
    EXPECT_TRUE(copy == *data);
    EXPECT_NE(copy.GetBuffer(), data->GetBuffer());

    auto assigned = std::make_unique<cSceneData>();
    const UBYTE* const buffer = assigned->GetBuffer();
    *assigned = *data;
    assigned->Copy(*data);
    EXPECT_EQ(assigned->GetBuffer(), buffer);
    EXPECT_TRUE(*assigned == *data);

    data->GetBuffer()[10] ^= 0xFF;
    EXPECT_FALSE(copy == *data);

    cTraceCapture trace;
    EXPECT_FALSE(data->SetLength(cSceneData::kBufferSize));
    EXPECT_TRUE(trace.Stop().contains(QLatin1String("Scene data length 400000 exceeds the maximum of 399999")));
    EXPECT_EQ(data->GetLength(), 308u);
    EXPECT_TRUE(data->SetLength(cSceneData::kMaxLength));
    data->Reset();
    EXPECT_EQ(data->GetLength(), 0u);
}

struct sChunkCase
{
    unsigned int length;
    std::vector<unsigned int> chunks;
};

void PrintTo(const sChunkCase& c, std::ostream* os)
{
    *os << c.length << " bytes";
}

class SceneDataChunks : public ::testing::TestWithParam<sChunkCase>
{
protected:
    // One sender and one receiver for every case: a buffer each of 400,000 bytes.
    static void SetUpTestSuite()
    {
        sSender = new cSceneData;
        for (unsigned int i = 0; i < cSceneData::kMaxLength; ++i)
            sSender->GetBuffer()[i] = UBYTE(i * 7 + i / 251);
        sReceiver = new cSceneData;
    }
    static void TearDownTestSuite()
    {
        delete sSender;
        delete sReceiver;
    }
    static cSceneData* sSender;
    static cSceneData* sReceiver;
};

cSceneData* SceneDataChunks::sSender = nullptr;
cSceneData* SceneDataChunks::sReceiver = nullptr;

TEST_P(SceneDataChunks, TravelAsALengthMessageAndChunksOfAtMost35000Bytes)
{
    const sChunkCase& c = GetParam();
    ASSERT_TRUE(sSender->SetLength(c.length));
    sReceiver->Reset();

    cVNNetMessage lengthMessage;
    sSender->CreateLengthVNNetMessage(lengthMessage);
    ASSERT_EQ(lengthMessage.GetLength(), 4);
    EXPECT_EQ(lengthMessage.GetDataBufferULONG(0), c.length);
    ASSERT_TRUE(sReceiver->UnpackLengthVNNetMessage(lengthMessage));
    EXPECT_EQ(sReceiver->GetLength(), c.length);

    std::vector<unsigned int> chunks;
    unsigned int sent = 0;
    unsigned int received = 0;
    cVNNetMessage chunk;
    while (received != sReceiver->GetLength()) {
        sSender->CreateVNNetMessage(chunk, sent);
        chunks.push_back(chunk.GetLength());
        ASSERT_TRUE(sReceiver->UnpackVNNetMessage(chunk, received));
        ASSERT_EQ(received, sent);
        ASSERT_LE(chunks.size(), 12u);
    }
    EXPECT_EQ(chunks, c.chunks);
    EXPECT_TRUE(*sReceiver == *sSender);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SceneDataChunks,
                         ::testing::Values(sChunkCase{0, {}}, sChunkCase{1, {1}}, sChunkCase{35000, {35000}},
                                           sChunkCase{70001, {35000, 35000, 1}},
                                           sChunkCase{80000, {35000, 35000, 10000}},
                                           sChunkCase{399999,
                                                      {35000, 35000, 35000, 35000, 35000, 35000, 35000, 35000, 35000,
                                                       35000, 35000, 14999}}));

struct sRefusedChunkCase
{
    const char* label;
    unsigned int declared;
    unsigned int position;
    UWORD chunk;
};

void PrintTo(const sRefusedChunkCase& c, std::ostream* os)
{
    *os << c.label;
}

class SceneDataRefusedChunk : public ::testing::TestWithParam<sRefusedChunkCase>
{
};

// Outside input: a peer's chunk that would pass the declared length (and so possibly the
// buffer) is refused; nothing is written and no half-received data is kept.
TEST_P(SceneDataRefusedChunk, IsReportedAndLeavesNoData)
{
    const sRefusedChunkCase& c = GetParam();
    auto data = std::make_unique<cSceneData>();
    std::memset(data->GetBuffer(), 0x11, cSceneData::kBufferSize);
    ASSERT_TRUE(data->SetLength(c.declared));
    cVNNetMessage chunk(c.chunk);
    if (c.chunk != 0)
        std::memset(chunk.GetDataBuffer(), 0x22, c.chunk);
    unsigned int position = c.position;
    cTraceCapture trace;
    EXPECT_FALSE(data->UnpackVNNetMessage(chunk, position)) << c.label;
    EXPECT_TRUE(trace.Stop().contains(QStringLiteral("Scene data chunk of %1 bytes at %2 passes the data length %3")
                                          .arg(c.chunk)
                                          .arg(c.position)
                                          .arg(c.declared)))
        << c.label;
    EXPECT_EQ(position, c.position) << c.label;
    EXPECT_EQ(data->GetLength(), 0u) << c.label;
    const UBYTE* const buffer = data->GetBuffer();
    EXPECT_EQ(std::find_if(buffer, buffer + cSceneData::kBufferSize, [](UBYTE b) { return b != 0x11; }) - buffer,
              std::ptrdiff_t(cSceneData::kBufferSize))
        << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, SceneDataRefusedChunk,
    ::testing::Values(sRefusedChunkCase{"one byte past the length", 100, 90, 11},
                      sRefusedChunkCase{"a position past the length", 100, 101, 0},
                      sRefusedChunkCase{"a full chunk past the largest data", 399999, 365000, 35000},
                      sRefusedChunkCase{"a position far past the buffer", 399999, 0xFFFFFFF0u, 35000}));

TEST(SceneData, ALengthMessageTooShortOrTooLongIsRefused)
{
    struct sCase
    {
        QByteArray bytes;
        const char* report;
        bool ok;
        unsigned int length;
    };
    const sCase cases[] = {
        {Bytes({0x00, 0x06, 0x1A}), "Scene data length message of 3 bytes is shorter than 4", false, 0},
        {Bytes({0x00, 0x06, 0x1A, 0x80}), "Scene data length 400000 exceeds the maximum of 399999", false, 0},
        {Bytes({0x00, 0x06, 0x1A, 0x7F}), nullptr, true, 399999},
        {Bytes({0x00, 0x00, 0x00, 0x00, 0x99}), nullptr, true, 0},
    };
    auto data = std::make_unique<cSceneData>();
    for (const sCase& c : cases) {
        ASSERT_TRUE(data->SetLength(50));
        const cVNNetMessage message = MessageOf(c.bytes);
        cTraceCapture trace;
        EXPECT_EQ(data->UnpackLengthVNNetMessage(message), c.ok);
        const QString output = trace.Stop();
        EXPECT_EQ(data->GetLength(), c.length);
        if (c.report) {
            EXPECT_TRUE(output.contains(QLatin1String(c.report))) << output.toStdString();
        } else {
            EXPECT_TRUE(output.isEmpty()) << output.toStdString();
        }
    }
}

// A whole scene as the four kinds of messages: header, filter block, length, chunks.
TEST(SceneMessages, AWholeSceneTravelsAndArrivesWhole)
{
    auto sent = NamedScene();
    AppendRecord(sent->mData, "Big One", std::string(40000, 'b'));
    AppendRecord(sent->mData, "Big Two", std::string(40000, 'c'));
    ASSERT_GT(sent->mData.GetLength(), 70000u);

    std::vector<cVNNetMessage> wire;
    wire.emplace_back();
    sent->mHeader.CreateVNNetMessage(wire.back());
    wire.emplace_back(cUnitSceneSafesOrRecallFilter::GetMessageLength());
    int filterPosition = 0;
    ASSERT_TRUE(sent->mSafesOrRecallFilter.AddSceneSafesOrRecallFilterToVNNetMessage(wire.back(), filterPosition));
    wire.emplace_back();
    sent->mData.CreateLengthVNNetMessage(wire.back());
    for (unsigned int position = 0; position < sent->mData.GetLength();) {
        wire.emplace_back();
        sent->mData.CreateVNNetMessage(wire.back(), position);
    }
    EXPECT_EQ(wire.size(), 3u + 3u);

    auto received = std::make_unique<cUnitScene>();
    ASSERT_TRUE(received->mHeader.UnpackVNNetMessage(wire[0]));
    filterPosition = 0;
    ASSERT_TRUE(received->mSafesOrRecallFilter.GetSceneSafesOrRecallFilterFromVNNetMessage(wire[1], filterPosition));
    ASSERT_TRUE(received->mData.UnpackLengthVNNetMessage(wire[2]));
    unsigned int position = 0;
    for (size_t i = 3; i < wire.size(); ++i)
        ASSERT_TRUE(received->mData.UnpackVNNetMessage(wire[i], position));
    EXPECT_EQ(position, received->mData.GetLength());
    EXPECT_TRUE(SameScene(*received, *sent));

    // And the stream of what arrived is the stream of what was sent.
    EXPECT_TRUE(Stream(*received) == Stream(*sent));
}

// ---------------------------------------------------------------------------------------------
// The record walk.

struct sFindCase
{
    const char* label;
    std::function<void(cSceneData&)> build;
    const char* name;
    bool found;
    unsigned int offset;
    const char* report; // nullptr: none
};

void PrintTo(const sFindCase& c, std::ostream* os)
{
    *os << c.label;
}

void NamedRecords(cSceneData& data)
{
    data.Reset();
    AppendRecord(data, "Playback Manager", std::string("\1\2\3\4\5", 5)); // at 0, 22 bytes
    AppendRecord(data, "Custom IP Send", std::string("\0\xFF", 2));       // at 24, 17 bytes
    AppendRecord(data, "Mixer", MixerStatus());                           // at 43, 306 bytes
}

/// The named records followed by raw bytes.
std::function<void(cSceneData&)> NamedRecordsThen(const QByteArray& tail)
{
    return [tail](cSceneData& data) {
        NamedRecords(data);
        std::memcpy(data.GetBuffer() + data.GetLength(), tail.constData(), size_t(tail.size()));
        ASSERT_TRUE(data.SetLength(data.GetLength() + unsigned(tail.size())));
    };
}

class SceneRecordWalk : public ::testing::TestWithParam<sFindCase>
{
};

TEST_P(SceneRecordWalk, FindsOrEndsAtTheDataLength)
{
    const sFindCase& c = GetParam();
    auto data = std::make_unique<cSceneData>();
    c.build(*data);
    unsigned int offset = 12345;
    cTraceCapture trace;
    EXPECT_EQ(data->FindObjectInScene(c.name, offset), c.found) << c.label;
    const QString output = trace.Stop();
    EXPECT_EQ(offset, c.offset) << c.label;
    if (c.report) {
        EXPECT_TRUE(output.contains(QLatin1String(c.report))) << c.label << ": " << output.toStdString();
    } else {
        EXPECT_TRUE(output.isEmpty()) << c.label << ": " << output.toStdString();
    }

    // The scene answers the same.
    cUnitScene scene;
    scene.mData = *data;
    unsigned int sceneOffset = 0;
    cTraceCapture quiet;
    EXPECT_EQ(scene.FindObjectInScene(c.name, sceneOffset), c.found);
    EXPECT_EQ(sceneOffset, c.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SceneRecordWalk,
    ::testing::Values(sFindCase{"empty data", [](cSceneData& d) { d.Reset(); }, "Mixer", false, 0, nullptr},
                      sFindCase{"the first record", NamedRecords, "Playback Manager", true, 0, nullptr},
                      sFindCase{"the second record", NamedRecords, "Custom IP Send", true, 24, nullptr},
                      sFindCase{"the last record", NamedRecords, "Mixer", true, 43, nullptr},
                      sFindCase{"a prefix is not the name", NamedRecords, "Mixe", false, 351, nullptr},
                      sFindCase{"names are case-sensitive", NamedRecords, "mixer", false, 351, nullptr},
                      sFindCase{"found before a damaged record", NamedRecordsThen(Bytes({0x01, 0xF4, 'Z', 0})), "Mixer",
                                true, 43, nullptr},
                      // Outside input: a damaged record ends the walk, reported, inside the data.
                      sFindCase{"a length word running past the data",
                                NamedRecordsThen(Bytes({0x01, 0xF4, 'Z', 0, 1, 2})), "Zed", false, 351,
                                "Scene record at 351 of 500 bytes passes the data length 357"},
                      sFindCase{"half a length word", NamedRecordsThen(Bytes({0x00})), "Zed", false, 351,
                                "Scene record at 351: its length word passes the data length 352"},
                      sFindCase{"a name without its NUL", NamedRecordsThen(Bytes({0x00, 0x03, 'a', 'b', 'c'})), "abc",
                                false, 351, "Scene record at 351: its name has no NUL inside its 3 bytes"},
                      sFindCase{"an empty record", NamedRecordsThen(Bytes({0x00, 0x00})), "", false, 351,
                                "Scene record at 351: its name has no NUL inside its 0 bytes"}));

TEST(SceneRecordWalk, ARecordGivesItsNameAndStatus)
{
    auto data = std::make_unique<cSceneData>();
    NamedRecords(*data);
    sSceneRecord record;
    ASSERT_TRUE(data->GetRecord(43, record));
    EXPECT_STREQ(record.name, "Mixer");
    EXPECT_EQ(record.nameLength, 5u);
    EXPECT_EQ(record.length, 306);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.status), record.statusLength), MixerStatus());
    EXPECT_EQ(record.Next(), 351u);

    std::vector<std::string> names;
    const unsigned int end = data->WalkRecords([&names](const sSceneRecord& r) {
        names.emplace_back(r.name);
        return true;
    });
    EXPECT_EQ(end, 351u);
    EXPECT_EQ(names, (std::vector<std::string>{"Playback Manager", "Custom IP Send", "Mixer"}));
}

// ---------------------------------------------------------------------------------------------
// Rescan.

struct sRescanCase
{
    const char* label;
    std::vector<std::string> records;
    bool embedded;
    bool playback;
    bool external;
};

void PrintTo(const sRescanCase& c, std::ostream* os)
{
    *os << c.label;
}

class SceneRescan : public ::testing::TestWithParam<sRescanCase>
{
};

TEST_P(SceneRescan, SetsTheFlagsFromTheRecordsAndNeverTheLock)
{
    const sRescanCase& c = GetParam();
    const cMixerConfiguration configuration(64, 64);
    auto scene = std::make_unique<cUnitScene>();
    for (const std::string& name : c.records)
        AppendRecord(scene->mData, name, "\1");
    // Every flag the opposite of what the rescan finds, and the scene locked.
    cSceneHeader& h = scene->mHeader;
    h.mLocked = true;
    h.mHasData = c.records.empty();
    h.mAnyFiltersSet = h.mAllFiltersSet = false;
    h.mHasEmbeddedRecall = !c.embedded;
    h.mHasTrackPlayback = !c.playback;
    h.mHasExternalControl = !c.external;

    EXPECT_TRUE(scene->Rescan(configuration)) << c.label;
    EXPECT_TRUE(h.mLocked) << c.label;
    EXPECT_EQ(h.mHasData, !c.records.empty()) << c.label;
    EXPECT_TRUE(h.mAnyFiltersSet && h.mAllFiltersSet) << c.label;
    EXPECT_EQ(h.mHasEmbeddedRecall, c.embedded) << c.label;
    EXPECT_EQ(h.mHasTrackPlayback, c.playback) << c.label;
    EXPECT_EQ(h.mHasExternalControl, c.external) << c.label;
    EXPECT_FALSE(scene->Rescan(configuration)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Records, SceneRescan,
    ::testing::Values(
        sRescanCase{"no data", {}, false, false, false},
        sRescanCase{"only Custom IP Send", {"Custom IP Send"}, false, false, true},
        sRescanCase{"only Scene Custom MIDI", {"Scene Custom MIDI"}, false, false, true},
        sRescanCase{
            "an embedded recall behind others", {"Mixer", "Delay", "Embedded Scene Recall"}, true, false, false},
        sRescanCase{"the track player", {"Playback Manager"}, false, true, false},
        sRescanCase{"names that only look alike",
                    {"Playback Manager 2", "Embedded Scene Recalls", "custom IP Send"},
                    false,
                    false,
                    false},
        sRescanCase{"all four", {"Custom IP Send", "Playback Manager", "Embedded Scene Recall"}, true, true, true}));

TEST(SceneRescan, FollowsTheFilterBlockAndStopsAtADamagedRecord)
{
    cMixerConfiguration configuration(64, 64);
    auto scene = std::make_unique<cUnitScene>();
    EXPECT_FALSE(scene->Rescan(configuration)); // a fresh scene is what it says

    scene->mSafesOrRecallFilter.mGroupFilters[3].mMute = false;
    EXPECT_TRUE(scene->Rescan(configuration));
    EXPECT_TRUE(scene->mHeader.mAnyFiltersSet);
    EXPECT_FALSE(scene->mHeader.mAllFiltersSet);

    std::memset(static_cast<void*>(&scene->mSafesOrRecallFilter), 0, sizeof(cUnitSceneSafesOrRecallFilter));
    EXPECT_TRUE(scene->Rescan(configuration));
    EXPECT_FALSE(scene->mHeader.mAnyFiltersSet);

    // A record behind a damaged one is not seen; the walk says why.
    AppendRecord(scene->mData, "Playback Manager", "");
    const unsigned int damaged = scene->mData.GetLength();
    AppendRecord(scene->mData, "Custom IP Send", "");
    scene->mData.GetBuffer()[damaged] = 0x7F;
    cTraceCapture trace;
    EXPECT_TRUE(scene->Rescan(configuration));
    EXPECT_TRUE(trace.Stop().contains(QLatin1String("passes the data length")));
    EXPECT_TRUE(scene->mHeader.mHasData);
    EXPECT_TRUE(scene->mHeader.mHasTrackPlayback);
    EXPECT_FALSE(scene->mHeader.mHasExternalControl);
}

// ---------------------------------------------------------------------------------------------
// The scene classes.

TEST(Scene, TheBaseClassStreamHasNoFilterBlock)
{
    cScene base;
    base.mHeader.mName = "Base";
    AppendRecord(base.mData, "Mixer", "\1\2");
    const QLatin1String report("Base class should never be called");
    cTraceCapture writeTrace;
    const QByteArray stream = Stream(base);
    EXPECT_TRUE(writeTrace.Stop().contains(report));
    cScene read;
    cTraceCapture readTrace;
    const sReadResult result = ReadStream(read, stream);
    EXPECT_TRUE(readTrace.Stop().contains(report));
    EXPECT_EQ(stream.size(), 1 + 329 + 1 + 4 + 10 + 1);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(read.mHeader == base.mHeader);
    EXPECT_TRUE(read.mData == base.mData);
}

TEST(Scene, CopiesAreDeepAndResetReturnsToTheFreshScene)
{
    auto named = NamedScene();
    const cUnitScene copy(*named);
    EXPECT_TRUE(SameScene(copy, *named));
    named->mData.GetBuffer()[5] ^= 1;
    named->mSafesOrRecallFilter.mOtherFilter.mAMM = false;
    named->mHeader.mName = "Changed";
    EXPECT_FALSE(copy.mData == named->mData);
    EXPECT_FALSE(copy.mSafesOrRecallFilter == named->mSafesOrRecallFilter);
    EXPECT_EQ(copy.mHeader.mName, "Lobby Evening");

    cScene& asBase = *named;
    asBase.Reset(); // the unit scene's own reset, filter block included
    const cUnitScene fresh;
    EXPECT_TRUE(SameScene(*named, fresh));
    EXPECT_TRUE(named->mSafesOrRecallFilter.mOtherFilter.mAMM);
}

} // namespace
