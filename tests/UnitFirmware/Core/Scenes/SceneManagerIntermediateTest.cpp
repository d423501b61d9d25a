// The scene-manager intermediate against a stand-in scene manager that records its requests and
// answers as each case needs: a capture that completes is uploaded back as the current settings;
// one refused, one answered with a damaged part and one not complete within its time are
// reported, let the change go ahead and leave nothing to restore, not even an earlier capture.
#include "UnitFirmware/Core/Scenes/SceneManagerIntermediate.h"

#include "Common/Scenes/Scene.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace scenetest;
using M = cSceneManager;

/// A root that only records when it is told that the settings are stored.
class cRecordingBox : public cZRBox
{
public:
    cRecordingBox()
        : cZRBox(false)
    {
    }
    void CurrentSettingsStored(bool immediate) override { mStored.push_back(immediate); }
    std::vector<bool> mStored;
};

class SceneManagerIntermediate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cPollLockGuard lock;
        mBox = std::make_unique<cRecordingBox>();
        mSceneManager = std::make_unique<vntest::cRecordingNetObject>(cUnitSceneManager::kName, 0);
        mIntermediate = std::make_unique<cSceneManagerIntermediate>(mBox.get());
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mIntermediate.reset();
        mSceneManager.reset();
        mBox.reset();
    }
    /// Sends one answer of the stand-in to the intermediate.
    void Answer(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetSource(mSceneManager->GetHandle());
        message.SetDestination(mIntermediate->GetHandle());
        message.SetMethod(method);
        if (!payload.empty())
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        vntest::cFrameworkScope::PollAll();
    }
    /// The four parts of a scene named name whose data is four bytes.
    void AnswerScene(const std::string& name)
    {
        cUnitScene scene;
        scene.mHeader.mName = name;
        cVNNetMessage part;
        scene.mHeader.CreateVNNetMessage(part);
        Answer(M_REPLY_OK, tBytes(part.GetDataBuffer(), part.GetDataBuffer() + part.GetLength()));
        Answer(M_REPLY_OK, tBytes(cUnitSceneSafesOrRecallFilter::GetMessageLength(), 0));
        Answer(M_REPLY_OK, {0, 0, 0, 4});
        Answer(M_REPLY_OK, Bytes("data"));
    }
    void Capture()
    {
        mIntermediate->StoreCurrentSettings();
        vntest::cFrameworkScope::PollAll();
    }
    /// Methods the stand-in received after the lookup, from index first.
    std::vector<UWORD> Requests(size_t first = 0) const
    {
        std::vector<UWORD> methods;
        for (const vntest::sSeenMessage& message : mSceneManager->Received())
            methods.push_back(message.method);
        return std::vector<UWORD>(methods.begin() + long(std::min(first, methods.size())), methods.end());
    }
    static void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            vntest::cFrameworkScope::PostTick();
            vntest::cFrameworkScope::PollAll();
        }
    }

    vntest::cFrameworkScope mFramework{true};
    std::unique_ptr<cRecordingBox> mBox;
    std::unique_ptr<vntest::cRecordingNetObject> mSceneManager;
    std::unique_ptr<cSceneManagerIntermediate> mIntermediate;
};

// A capture asks for scene 0xFFFE, tells the root once the last part is in, and the restore
// uploads it back as scene 0xFFFE: the begin, then header, filter block, length and the chunk.
TEST_F(SceneManagerIntermediate, ACompleteCaptureIsUploadedBackAsTheCurrentSettings)
{
    vntest::cFrameworkScope::PollAll();
    Capture();
    ASSERT_EQ(Requests(), std::vector<UWORD>{M::CMD_SCENE_DOWNLOAD});
    EXPECT_EQ(mSceneManager->Received()[0].payload, Word(CURRENT_SETTINGS_SCENE));
    EXPECT_TRUE(mIntermediate->IsCapturing());
    AnswerScene("Live");
    EXPECT_EQ(mBox->mStored, std::vector<bool>{false});
    EXPECT_TRUE(mIntermediate->HasCapture());

    mIntermediate->RestoreCurrentSettings();
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(Requests(1), (std::vector<UWORD>{M::CMD_SCENE_UPLOAD_START, M::CMD_SCENE_UPLOAD, M::CMD_SCENE_UPLOAD,
                                               M::CMD_SCENE_UPLOAD, M::CMD_SCENE_UPLOAD}));
    const std::vector<vntest::sSeenMessage> upload = mSceneManager->Received();
    EXPECT_EQ(upload[1].payload, Word(CURRENT_SETTINGS_SCENE));
    EXPECT_EQ(upload[2].payload.size(), size_t(cSceneHeader::kMessageLength));
    EXPECT_EQ(upload[3].payload.size(), size_t(cUnitSceneSafesOrRecallFilter::GetMessageLength()));
    EXPECT_EQ(upload[4].payload, (tBytes{0, 0, 0, 4}));
    EXPECT_EQ(upload[5].payload, Bytes("data"));
}

struct sFailureCase
{
    const char* label;
    const char* report;
    std::function<void(SceneManagerIntermediate&)> fail;
};

class SceneManagerIntermediateFailure : public SceneManagerIntermediate,
                                        public ::testing::WithParamInterface<const sFailureCase*>
{
public:
    using SceneManagerIntermediate::Answer;
    using SceneManagerIntermediate::mBox;
    using SceneManagerIntermediate::Ticks;
};

// Each failure is reported once, tells the root so the change goes ahead, and leaves nothing to
// restore: the earlier complete capture is dropped too.
TEST_P(SceneManagerIntermediateFailure, IsReportedLetsTheChangeGoAheadAndRestoresNothing)
{
    vntest::cFrameworkScope::PollAll();
    Capture();
    AnswerScene("Earlier");
    ASSERT_TRUE(mIntermediate->HasCapture());
    mBox->mStored.clear();

    vntest::cExpectErrorTraces others; // the readers' own reports of a damaged part
    vntest::cExpectErrorTraces reported(GetParam()->report, 1);
    Capture();
    GetParam()->fail(*this);
    EXPECT_EQ(mBox->mStored, std::vector<bool>{false});
    EXPECT_FALSE(mIntermediate->IsCapturing());
    EXPECT_FALSE(mIntermediate->HasCapture());
    const size_t before = mSceneManager->Received().size();
    mIntermediate->RestoreCurrentSettings();
    vntest::cFrameworkScope::PollAll();
    EXPECT_EQ(mSceneManager->Received().size(), before) << "nothing uploaded";
}

const sFailureCase kRefused{"refused", "Current settings not captured.*refused", [](SceneManagerIntermediate& test) {
                                static_cast<SceneManagerIntermediateFailure&>(test).Answer(M_REPLY_FAIL, {});
                            }};
const sFailureCase kDamaged{"damaged", "Current settings not captured.*damaged part",
                            [](SceneManagerIntermediate& test) {
                                static_cast<SceneManagerIntermediateFailure&>(test).Answer(M_REPLY_OK, Bytes("short"));
                            }};
const sFailureCase kSlow{"slow", "Current settings not captured.*not complete in time",
                         [](SceneManagerIntermediate& test) {
                             auto& failure = static_cast<SceneManagerIntermediateFailure&>(test);
                             failure.Ticks(cSceneManagerIntermediate::kCaptureTicks - 1);
                             EXPECT_TRUE(failure.mBox->mStored.empty()) << "still waiting at the tick before";
                             failure.Ticks(1);
                         }};

INSTANTIATE_TEST_SUITE_P(Failures, SceneManagerIntermediateFailure, ::testing::Values(&kRefused, &kDamaged, &kSlow),
                         [](const ::testing::TestParamInfo<const sFailureCase*>& info) {
                             return std::string(info.param->label);
                         });

} // namespace
