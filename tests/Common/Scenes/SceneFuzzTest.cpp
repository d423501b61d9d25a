// Seeded random and mutated scene streams and messages through every reader of outside scene
// bytes and through the record walk. Under AddressSanitizer this shows that no reader touches a
// byte outside its data; here it checks what every reader promises whatever it is given.

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Scenes/Scene.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/Common/Scenes/SceneTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace scenetest;
using vntest::cTraceCapture;

constexpr int kIterations = 3000;
// Whole scenes carry a 33,159-byte filter block each: fewer of them keep the sanitizer pass quick.
constexpr int kSceneIterations = 2000;
constexpr int kRandomBlockIterations = 1000;

/// One scene, one spare and the named scene's stream for every case: no per-case megabytes.
class SceneFuzz : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sScene = new cUnitScene;
        sSpare = new cUnitScene;
        sNamed = new QByteArray(Stream(*NamedScene()));
        sConfiguration = new cMixerConfiguration(64, 64);
    }
    static void TearDownTestSuite()
    {
        delete sScene;
        delete sSpare;
        delete sNamed;
        delete sConfiguration;
    }

    /// What every reader of a scene promises, whatever it read: texts within their limits, data
    /// within its maximum, and a walk that stays inside the data.
    static void ExpectSound(const cUnitScene& scene, int iteration)
    {
        ASSERT_LE(scene.mHeader.mName.size(), size_t(cSceneHeader::kMaxNameLength)) << iteration;
        ASSERT_LE(scene.mHeader.mDescription.size(), size_t(cSceneHeader::kMaxDescriptionLength)) << iteration;
        ASSERT_LE(scene.mData.GetLength(), cSceneData::kMaxLength) << iteration;
        ExpectSoundWalk(scene.mData, iteration);
    }

    static void ExpectSoundWalk(const cSceneData& data, int iteration)
    {
        unsigned int previous = 0;
        bool first = true;
        const unsigned int end = data.WalkRecords([&](const sSceneRecord& record) {
            EXPECT_TRUE(first || record.offset > previous) << iteration;
            EXPECT_LE(record.Next(), data.GetLength()) << iteration;
            EXPECT_EQ(std::strlen(record.name), record.nameLength) << iteration;
            EXPECT_EQ(record.nameLength + 1 + record.statusLength, record.length) << iteration;
            previous = record.offset;
            first = false;
            return true;
        });
        EXPECT_LE(end, data.GetLength()) << iteration;
        unsigned int offset = 0;
        data.FindObjectInScene("Mixer", offset);
        EXPECT_LE(offset, data.GetLength()) << iteration;
    }

    static cUnitScene* sScene;
    static cUnitScene* sSpare;
    static QByteArray* sNamed;
    static cMixerConfiguration* sConfiguration;
};

cUnitScene* SceneFuzz::sScene = nullptr;
cUnitScene* SceneFuzz::sSpare = nullptr;
QByteArray* SceneFuzz::sNamed = nullptr;
cMixerConfiguration* SceneFuzz::sConfiguration = nullptr;

QByteArray RandomBytes(std::mt19937& random, int n)
{
    QByteArray bytes(n, '\0');
    for (char& byte : bytes) {
        // NULs, flag-like bytes and anything else in about equal parts.
        const unsigned kind = random() % 3;
        byte = kind == 0 ? '\0' : kind == 1 ? char(random() % 3) : char(random());
    }
    return bytes;
}

/// A position where the variety lies: mostly the header and data blocks, sometimes anywhere.
int Position(std::mt19937& random, const QByteArray& bytes)
{
    const int size = std::max(1, int(bytes.size()));
    switch (random() % 4) {
    case 0: return int(random() % unsigned(size));
    case 1: return int(random() % unsigned(std::min(size, kFilterVersionAt + 1)));
    default: return std::min(size - 1, kDataVersionAt + int(random() % unsigned(kNamedDataLength + 6)));
    }
}

QByteArray Mutated(const QByteArray& named, std::mt19937& random)
{
    QByteArray stream = named;
    const int mutations = 1 + int(random() % 2);
    for (int m = 0; m < mutations && !stream.isEmpty(); ++m) {
        switch (random() % 6) {
        case 0: // a few bytes changed
            for (int n = 1 + int(random() % 8); n > 0; --n)
                stream[Position(random, stream)] = char(random() % 4 == 0 ? random() % 3 : random());
            break;
        case 1: // cut short
            stream.truncate(int(random() % unsigned(stream.size() + 1)));
            break;
        case 2: { // a declared data length near the true one, or anything
            const unsigned int length =
                random() % 2 ? unsigned(kNamedDataLength + int(random() % 41) - 20) : unsigned(random());
            if (stream.size() >= kDataAt)
                for (int i = 0; i < 4; ++i)
                    stream[kDataLengthAt + i] = char(length >> (24 - 8 * i));
            break;
        }
        case 3: { // a record's length word
            const int records[] = {kDataAt, kDataAt + 24, kDataAt + 43, kDataAt + int(random() % kNamedDataLength)};
            const int at = records[random() % 4];
            if (stream.size() >= at + 2) {
                const unsigned word = random() % 2 ? random() % 400 : random();
                stream[at] = char(word >> 8);
                stream[at + 1] = char(word);
            }
            break;
        }
        case 4: // bytes inserted
            stream.insert(Position(random, stream), RandomBytes(random, 1 + int(random() % 16)));
            break;
        default: // bytes removed
            stream.remove(Position(random, stream), 1 + int(random() % 16));
            break;
        }
    }
    return stream;
}

TEST_F(SceneFuzz, MutatedScenesReadSoundlyAndWhatIsAcceptedWritesBackTheSame)
{
    std::mt19937 random(20240613);
    cTraceCapture quiet;
    int accepted = 0;
    for (int i = 0; i < kSceneIterations; ++i) {
        const QByteArray stream = Mutated(*sNamed, random);
        const sReadResult result = ReadStream(*sScene, stream);
        ASSERT_LE(result.consumed, stream.size()) << i;
        ExpectSound(*sScene, i);
        sScene->Rescan(*sConfiguration);
        if (result.ok) {
            ++accepted;
            ASSERT_TRUE(ReadStream(*sSpare, Stream(*sScene)).ok) << i;
            ASSERT_TRUE(SameScene(*sSpare, *sScene)) << i;
        }
        if (HasFatalFailure())
            break;
    }
    quiet.Stop();
    // Both sides were exercised: some mutations leave a readable scene, most do not.
    EXPECT_GT(accepted, kSceneIterations / 20);
    EXPECT_LT(accepted, kSceneIterations - kSceneIterations / 4);
}

TEST_F(SceneFuzz, RandomHeadersAndDataBlocksBehindAGoodFilterBlock)
{
    std::mt19937 random(7);
    const QByteArray filterBlock = sNamed->mid(kFilterVersionAt, kDataVersionAt - kFilterVersionAt);
    cTraceCapture quiet;
    for (int i = 0; i < kRandomBlockIterations; ++i) {
        QByteArray stream;
        stream.append(char(random() % 8 ? 1 : random()));
        stream.append(char(random() % 4 ? 1 + random() % 2 : random()));
        stream.append(RandomBytes(random, int(random() % 400)));
        if (random() % 2) {
            // Keep the blocks behind it in step with a whole header now and then.
            stream.truncate(2 + 328);
            stream.append(QByteArray(2 + 328 - stream.size(), '\0'));
        }
        stream.append(filterBlock);
        stream.append(char(random() % 8 ? 1 : random()));
        const unsigned int length = random() % 600;
        for (int b = 3; b >= 0; --b)
            stream.append(char(length >> (8 * b)));
        stream.append(RandomBytes(random, int(random() % 700)));
        const sReadResult result = ReadStream(*sScene, stream);
        ASSERT_LE(result.consumed, stream.size()) << i;
        ExpectSound(*sScene, i);
        if (HasFatalFailure())
            break;
    }
}

TEST_F(SceneFuzz, HeaderMessagesOfEveryLength)
{
    std::mt19937 random(11);
    cTraceCapture quiet;
    for (int i = 0; i < kIterations; ++i) {
        const int length = random() % 2 ? 300 + int(random() % 60) : int(random() % 400);
        const cVNNetMessage message = MessageOf(RandomBytes(random, length));
        cSceneHeader& header = sScene->mHeader;
        const bool whole = length >= cSceneHeader::kMessageLength;
        ASSERT_EQ(header.UnpackVNNetMessage(message), whole) << i;
        ASSERT_EQ(header.UnpackVNNetMessageLimited(message), whole) << i;
        if (whole) {
            ASSERT_FALSE(header.mAllFiltersSet || header.mHasEmbeddedRecall || header.mHasTrackPlayback ||
                         header.mHasExternalControl)
                << i;
        }
        ExpectSound(*sScene, i);
        if (HasFatalFailure())
            break;
    }
}

TEST_F(SceneFuzz, BulkMessagesEndTheLoopAndNeverReadPastTheData)
{
    std::mt19937 random(13);
    cTraceCapture quiet;
    int headers = 0;
    for (int i = 0; i < kIterations; ++i) {
        // Mostly NULs and good flags, so that most messages hold many forms.
        const int length = int(random() % 300);
        QByteArray bytes(length, '\0');
        for (char& byte : bytes) {
            const unsigned kind = random() % 20;
            byte = kind < 12 ? '\0' : kind < 19 ? '\1' : char('A' + random() % 190);
        }
        cVNNetMessage message = MessageOf(bytes);
        if (random() % 8 == 0)
            message.SetReadPosition(UWORD(length + random() % 4));
        cSceneHeader header;
        int calls = 0;
        int previous = message.GetReadPosition();
        while (header.UnpackBulkVNNetMessage(message)) {
            ASSERT_GT(int(message.GetReadPosition()), previous) << i;
            ASSERT_LE(int(message.GetReadPosition()), length) << i;
            previous = message.GetReadPosition();
            ASSERT_LE(++calls, length / 9) << i; // each form takes at least 9 bytes
        }
        headers += calls;
    }
    EXPECT_GT(headers, kIterations); // most messages held whole forms
}

TEST_F(SceneFuzz, ChunksAndLengthMessagesAreTakenOnlyInsideTheData)
{
    std::mt19937 random(17);
    cSceneData& data = sScene->mData;
    cVNNetMessage chunk(40000);
    std::memset(chunk.GetDataBuffer(), 0x6B, 40000);
    cTraceCapture quiet;
    int taken = 0;
    for (int i = 0; i < kIterations; ++i) {
        // A length message of any size and value.
        const int lengthBytes = int(random() % 7);
        cVNNetMessage lengthMessage{UWORD(lengthBytes)};
        unsigned int declared = random() % 3 ? random() % (cSceneData::kBufferSize + 2) : unsigned(random());
        for (int b = 0; b < lengthBytes; ++b)
            lengthMessage.GetDataBuffer()[b] = UBYTE(b < 4 ? declared >> (24 - 8 * b) : random());
        const bool lengthOk = lengthBytes >= 4 && declared <= cSceneData::kMaxLength;
        ASSERT_EQ(data.UnpackLengthVNNetMessage(lengthMessage), lengthOk) << i;
        ASSERT_EQ(data.GetLength(), lengthOk ? declared : 0u) << i;
        declared = data.GetLength();

        // Then a chunk of any size at any position.
        unsigned int position = random() % 4 ? random() % (declared + 1) : unsigned(random());
        const UWORD size =
            UWORD(random() % 2 ? random() % 40001 : std::min(40000u, declared - std::min(declared, position)));
        chunk.SetLength(size);
        const unsigned int at = position;
        const bool chunkOk = at <= declared && size <= declared - at;
        ASSERT_EQ(data.UnpackVNNetMessage(chunk, position), chunkOk) << i;
        ASSERT_EQ(position, chunkOk ? at + size : at) << i;
        ASSERT_EQ(data.GetLength(), chunkOk ? declared : 0u) << i;
        taken += chunkOk ? 1 : 0;
        if (chunkOk && size != 0) {
            ASSERT_EQ(data.GetBuffer()[at], 0x6B) << i;
            ASSERT_EQ(data.GetBuffer()[at + size - 1], 0x6B) << i;
        }
    }
    // Both sides were exercised.
    EXPECT_GT(taken, kIterations / 5);
    EXPECT_LT(taken, kIterations - kIterations / 5);
}

TEST_F(SceneFuzz, RecordWalksOverDamagedRecordsStayInsideTheData)
{
    std::mt19937 random(19);
    cSceneData& data = sScene->mData;
    cTraceCapture quiet;
    for (int i = 0; i < kIterations; ++i) {
        // Records that are mostly whole, with now and then a wrong length word, a name without
        // its NUL or a stray tail.
        QByteArray bytes;
        const int records = int(random() % 8);
        for (int r = 0; r < records; ++r) {
            QByteArray name = QByteArray(1 + int(random() % 20), char('A' + random() % 26));
            const QByteArray status = RandomBytes(random, int(random() % 40));
            QByteArray body = name + (random() % 10 ? QByteArray(1, '\0') : QByteArray()) + status;
            unsigned int word = unsigned(body.size());
            if (random() % 8 == 0)
                word = random() % 2 ? word + 1 + random() % 10 : unsigned(random() % 65536);
            bytes.append(char(word >> 8));
            bytes.append(char(word));
            bytes.append(body);
        }
        if (random() % 4 == 0)
            bytes.append(RandomBytes(random, 1 + int(random() % 3)));
        std::memcpy(data.GetBuffer(), bytes.constData(), size_t(bytes.size()));
        ASSERT_TRUE(data.SetLength(unsigned(bytes.size())));
        ExpectSoundWalk(data, i);
        sScene->Rescan(*sConfiguration);
        if (HasFatalFailure())
            break;
    }
}

} // namespace
