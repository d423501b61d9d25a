// The download side of the scene transfer: the replies a scene manager sends for a scene, taken
// step by step, and the replies from a peer that must abandon the download.
#include "Common/Scenes/Scene.h"
#include "Common/Scenes/SceneUploaderDownloader.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/Common/Scenes/SceneTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace scenetest;

/// The replies a scene manager sends for scene: header, filter block, length, chunks.
std::vector<cVNNetMessage> RepliesFor(const cUnitScene& scene)
{
    std::vector<cVNNetMessage> replies(3);
    scene.mHeader.CreateVNNetMessage(replies[0]);
    replies[1].SetLength(cUnitSceneSafesOrRecallFilter::GetMessageLength());
    int position = 0;
    scene.mSafesOrRecallFilter.AddSceneSafesOrRecallFilterToVNNetMessage(replies[1], position);
    scene.mData.CreateLengthVNNetMessage(replies[2]);
    unsigned int at = 0;
    while (at < scene.mData.GetLength()) {
        replies.emplace_back();
        scene.mData.CreateVNNetMessage(replies.back(), at);
    }
    return replies;
}

/// A scene whose data is one record of the given length in all.
cUnitScene SceneOfLength(unsigned int length)
{
    cUnitScene scene;
    scene.mHeader.mName = "Transfer";
    scene.mHeader.mHasData = length != 0;
    // Every flag clear, so that the block differs from a fresh one.
    cVNNetMessage clear(cUnitSceneSafesOrRecallFilter::GetMessageLength());
    std::memset(clear.GetDataBuffer(), 0, clear.GetLength());
    int position = 0;
    EXPECT_TRUE(scene.mSafesOrRecallFilter.GetSceneSafesOrRecallFilterFromVNNetMessage(clear, position));
    if (length != 0) {
        // Records of at most 65,535 bytes, filled so that every chunk differs.
        while (scene.mData.GetLength() < length) {
            const unsigned int left = length - scene.mData.GetLength();
            const unsigned int record = std::min(left, 60000u);
            std::string status(record - 2 - 2, '\0');
            for (size_t i = 0; i < status.size(); ++i)
                status[i] = char((i * 7 + scene.mData.GetLength()) & 0xFF);
            AppendRecord(scene.mData, "X", status);
        }
    }
    EXPECT_EQ(scene.mData.GetLength(), length);
    return scene;
}

struct sTransferCase
{
    unsigned int length;
    size_t completeOn; // reply number, from 1
};

class SceneDownload : public ::testing::TestWithParam<sTransferCase>
{
};

// An empty scene completes on the third reply; 70,001 bytes (chunks of 35,000, 35,000 and 1) on
// the sixth; the longest scene on the fifteenth. The assembled scene equals the one sent.
TEST_P(SceneDownload, CompletesOnItsLastReplyWithTheSceneSent)
{
    const cUnitScene sent = SceneOfLength(GetParam().length);
    std::vector<cVNNetMessage> replies = RepliesFor(sent);
    ASSERT_EQ(replies.size(), GetParam().completeOn);

    cUnitScene received;
    cSceneUploaderDownloader downloader(received);
    downloader.NewScene();
    for (size_t i = 0; i < replies.size(); ++i)
        EXPECT_EQ(downloader.SceneGotInfo(replies[i]), i + 1 == replies.size()) << "reply " << i + 1;
    EXPECT_FALSE(downloader.HasFailed());
    EXPECT_EQ(received.mHeader, sent.mHeader);
    EXPECT_EQ(received.mData, sent.mData);
    EXPECT_EQ(Stream(received), Stream(sent));
}

INSTANTIATE_TEST_SUITE_P(Lengths, SceneDownload,
                         ::testing::Values(sTransferCase{0, 3}, sTransferCase{70001, 6},
                                           sTransferCase{cSceneData::kMaxLength, 15}));

struct sBadReplyCase
{
    const char* label;
    size_t index;     // of the reply replaced
    QByteArray bytes; // its payload
};

class SceneDownloadBadReply : public ::testing::TestWithParam<sBadReplyCase>
{
};

// A header under 329 bytes, a filter block cut short, a length above 399,999 and a chunk past the
// length abandon the download: no scene completes, nothing half-received stays and every later
// reply is refused until the next download starts.
TEST_P(SceneDownloadBadReply, AbandonsTheDownload)
{
    const cUnitScene sent = SceneOfLength(70001);
    std::vector<cVNNetMessage> replies = RepliesFor(sent);
    replies[GetParam().index] = MessageOf(GetParam().bytes);
    vntest::cExpectErrorTraces readers; // the message readers' own reports
    vntest::cExpectErrorTraces abandoned("Scene download abandoned at step", 1);

    cUnitScene received;
    cSceneUploaderDownloader downloader(received);
    downloader.NewScene();
    for (cVNNetMessage& reply : replies)
        EXPECT_FALSE(downloader.SceneGotInfo(reply));
    EXPECT_TRUE(downloader.HasFailed());
    EXPECT_EQ(received.mData.GetLength(), 0u);

    // The next download starts afresh.
    downloader.NewScene();
    std::vector<cVNNetMessage> again = RepliesFor(sent);
    bool complete = false;
    for (cVNNetMessage& reply : again)
        complete = downloader.SceneGotInfo(reply);
    EXPECT_TRUE(complete);
    EXPECT_EQ(received.mData, sent.mData);
}

QByteArray LengthBytes(unsigned int length)
{
    return QByteArray::fromStdString(
        std::string{char(length >> 24), char(length >> 16), char(length >> 8), char(length)});
}

INSTANTIATE_TEST_SUITE_P(Replies, SceneDownloadBadReply,
                         ::testing::Values(sBadReplyCase{"short header", 0, QByteArray(328, 'a')},
                                           sBadReplyCase{"short filter block", 1, QByteArray(3, '\0')},
                                           sBadReplyCase{"length too long", 2, LengthBytes(400000)},
                                           sBadReplyCase{"short length", 2, QByteArray(3, '\0')},
                                           sBadReplyCase{"chunk past the length", 5, QByteArray(2, 'z')}),
                         [](const ::testing::TestParamInfo<sBadReplyCase>& info) {
                             std::string name = info.param.label;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// Empty chunks never wrap the step round to the header.
TEST(SceneDownloadSteps, EmptyChunksDoNotWrapTheStep)
{
    const cUnitScene sent = SceneOfLength(70001);
    std::vector<cVNNetMessage> replies = RepliesFor(sent);
    cUnitScene received;
    cSceneUploaderDownloader downloader(received);
    downloader.NewScene();
    for (size_t i = 0; i < 3; ++i)
        downloader.SceneGotInfo(replies[i]);
    cVNNetMessage empty;
    for (int i = 0; i < 300; ++i)
        EXPECT_FALSE(downloader.SceneGotInfo(empty));
    EXPECT_GE(downloader.GetStep(), 3);
    bool complete = false;
    for (size_t i = 3; i < replies.size(); ++i)
        complete = downloader.SceneGotInfo(replies[i]);
    EXPECT_TRUE(complete);
    EXPECT_EQ(received.mData, sent.mData);
}

} // namespace
