// Scenes archived from an offline unit into a folder and restored into a fresh one: a file for the
// current settings and each stored scene only, every scene byte for byte after the round trip (with the Syscall
// thread running, for each size); a unit that refuses the capture and a scene manager that is not
// found end the run failed with nothing written; a folder without any scene file deletes nothing;
// a folder with one scene file deletes the others and uploads that one.
#include "SystemManager/Scenes/ScenesArchiverRestorer.h"

#include "Common/Scenes/Scene.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/UnitFirmware/Core/Scenes/SceneEngineSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace scenetest;
using M = cSceneManager;
using tArchiver = tNetObjectPtr<cScenesArchiverRestorer>;

QByteArray FileBytes(const QString& path)
{
    return ReadFile(path);
}

/// The scene a file holds.
cUnitScene SceneInFile(const QString& path)
{
    cUnitScene scene;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_TRUE(scene.ReadStream(file)) << path.toStdString();
    return scene;
}

int FileCount(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files).size());
}

tArchiver MakeArchiver(const QString& folder, bool restore,
                       const char* path = cScenesArchiverRestorer::kSceneManagerName)
{
    return MakeNetObject<cScenesArchiverRestorer>(cScenesArchiverRestorer::kName, path, folder, restore);
}

size_t Reports(const vntest::cRecordingEventLogger& log, const char* text)
{
    size_t count = 0;
    for (const auto& report : log.Reports())
        count += report.text.contains(QString::fromLatin1(text));
    return count;
}

struct sSize
{
    const char* label;
    nVDXUnitType::eVDXUnitType type;
};

void PrintTo(const sSize& size, std::ostream* os)
{
    *os << size.label;
}

// ---- The round trip with the Syscall thread running ----

class ScenesArchiveRoundTrip : public ::testing::TestWithParam<sSize>
{
protected:
    void TearDown() override
    {
        mClient.reset();
        mFramework.Stop();
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        CleanScenes();
    }
    void Build()
    {
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        cFileLocations::ConfigureForUnitType(GetParam().type);
        CleanScenes();
        mRoot = vntest::BuildOfflineUnit(GetParam().type, true);
    }
    /// Stores every object into scene n and waits for the answer.
    void StoreAll(UWORD scene)
    {
        const int answered = mClient->CountReceived(M_REPLY_OK);
        {
            cPollLockGuard lock;
            cVNNetMessage message;
            message.SetConnectionId(0);
            message.SetSource(mClient->GetHandle());
            message.SetDestination(gRegistryRouter->GetHandle(cUnitSceneManager::kName));
            message.SetMethod(M::CMD_ADD_ALL_OBJECTS_TO_SCENE);
            message.AppendDataBufferUWORD(scene);
            SyscallSendMessage(message);
        }
        ASSERT_TRUE(vntest::WaitUntil([&] { return mClient->CountReceived(M_REPLY_OK) == answered + 1; }, 60000));
    }
    void Run(cScenesArchiverRestorer& archiver)
    {
        ASSERT_TRUE(vntest::WaitUntil([&] { return !archiver.IsBusy(); }, 120000));
    }
    /// Scene n as the unit's storage holds it, read under the poll lock.
    static QByteArray StoredStream(UWORD n)
    {
        cPollLockGuard lock;
        return Stream(StoredScene(n));
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cRunningFramework mFramework;
    std::unique_ptr<cZRBox> mRoot;
    tNetObjectPtr<vntest::cRecordingNetObject> mClient =
        MakeNetObject<vntest::cRecordingNetObject>("SM Archive Client", 0);
    QTemporaryDir mFolder;
};

TEST_P(ScenesArchiveRoundTrip, ArchivesEveryFileAndRestoresEverySceneByteForByte)
{
    Build();
    StoreAll(0);
    StoreAll(2);
    std::vector<QByteArray> stored;
    for (UWORD n = 0; n < NUMBER_OF_USER_SCENES; ++n)
        stored.push_back(StoredStream(n));

    tArchiver archive = MakeArchiver(mFolder.path(), false);
    Run(*archive);
    EXPECT_FALSE(archive->HasFailed()) << archive->GetFailure().toStdString();
    EXPECT_EQ(archive->GetSceneNumber(), cScenesArchiverRestorer::kAllScenesDone);
    // The current settings and the two stored scenes: a scene the unit does not hold has no file.
    EXPECT_EQ(FileCount(mFolder.path()), 3);
    const QString folder = mFolder.path() + "/";
    EXPECT_GT(SceneInFile(folder + "CurrentSettings.dat").mData.GetLength(), 0u);
    EXPECT_GT(SceneInFile(folder + "Scene1.dat").mData.GetLength(), 0u);
    EXPECT_FALSE(QFile::exists(folder + "Scene2.dat")) << "scene 1 has no data";
    EXPECT_GT(SceneInFile(folder + "Scene3.dat").mData.GetLength(), 0u);
    for (UWORD n : {UWORD(0), UWORD(2)})
        EXPECT_EQ(FileBytes(folder + cScenesArchiverRestorer::SceneFileName(n)), stored[n]) << n;
    archive.reset();

    Build();
    tArchiver restore = MakeArchiver(mFolder.path(), true);
    Run(*restore);
    EXPECT_FALSE(restore->HasFailed()) << restore->GetFailure().toStdString();
    EXPECT_EQ(restore->GetSceneNumber(), cScenesArchiverRestorer::kAllScenesDone);
    for (UWORD n = 0; n < NUMBER_OF_USER_SCENES; ++n)
        EXPECT_EQ(StoredStream(n), stored[n]) << n;
    restore.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScenesArchiveRoundTrip,
                         ::testing::Values(sSize{"64 channels", nVDXUnitType::VDX_L_ORVEL},
                                           sSize{"32 channels", nVDXUnitType::VDX_M_PEMBLE},
                                           sSize{"16 channels", nVDXUnitType::VDX_T_TAVISH}));

// ---- Failures and partial folders, step by step ----

class ScenesArchiveCases : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cFileLocations::ConfigureForUnitType(nVDXUnitType::VDX_T_TAVISH);
        CleanScenes();
        mRoot = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        vntest::cFrameworkScope::PollAll();
    }
    void TearDown() override
    {
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        CleanScenes();
    }
    void StoreAll(UWORD scene)
    {
        const size_t replies = mClient.Replies().size();
        mClient.Send(M::CMD_ADD_ALL_OBJECTS_TO_SCENE, Word(scene));
        ASSERT_EQ(mClient.Replies().size(), replies + 1);
        ASSERT_EQ(mClient.Replies().back(), M_REPLY_OK);
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cFrameworkScope mFramework{true};
    cSceneClient mClient;
    std::unique_ptr<cZRBox> mRoot;
    QTemporaryDir mFolder;
};

// The unit refuses the current settings while it is busy: the run ends at once, failed and
// reported, with no file written (an archive without its scenes must not pass for one).
TEST_F(ScenesArchiveCases, AnArchiveTheUnitRefusesEndsFailedWithNoFiles)
{
    StoreAll(3);
    // A recall keeps the engine busy (its undo store runs first) while the archiver asks.
    mClient.Send(M::PARAM_RECALL_SCENE, Word(3), false);
    vntest::cFrameworkScope::PollAll(1);
    ASSERT_NE(mRoot->SceneManager()->GetState(), M::IDLE_STATE);
    tArchiver archive = MakeArchiver(mFolder.path(), false);
    vntest::cFrameworkScope::PollAll();
    EXPECT_FALSE(archive->IsBusy());
    EXPECT_TRUE(archive->HasFailed());
    EXPECT_EQ(archive->GetFailure(), "the unit refused CurrentSettings.dat");
    EXPECT_EQ(archive->GetSceneNumber(), CURRENT_SETTINGS_SCENE);
    EXPECT_EQ(FileCount(mFolder.path()), 0);
    EXPECT_EQ(Reports(mLog, "Scenes archive failed: the unit refused CurrentSettings.dat"), 1u);
}

// A scene file one byte short of whole (the disk full at its last write): the last bytes wait in
// the file's buffer until the commit, which took no note of their failed flush, and the run
// passed for a whole archive with a scene cut short.
TEST_F(ScenesArchiveCases, AFileThatCannotBeWrittenWholeEndsTheRunFailed)
{
    StoreAll(3);
    tArchiver first = MakeArchiver(mFolder.path(), false);
    vntest::cFrameworkScope::PollAll();
    ASSERT_FALSE(first->IsBusy());
    ASSERT_FALSE(first->HasFailed()) << first->GetFailure().toStdString();
    first.reset();
    const qint64 size = QFileInfo(mFolder.path() + "/CurrentSettings.dat").size();
    ASSERT_GT(size, 1);

    QTemporaryDir full;
    tArchiver archive;
    {
        vntest::cFileSizeLimit limit(static_cast<unsigned long long>(size - 1));
        ASSERT_TRUE(limit.Limited());
        archive = MakeArchiver(full.path(), false);
        vntest::cFrameworkScope::PollAll();
    }
    EXPECT_FALSE(archive->IsBusy());
    EXPECT_TRUE(archive->HasFailed());
    EXPECT_TRUE(archive->GetFailure().startsWith("could not write")) << archive->GetFailure().toStdString();
    EXPECT_EQ(FileCount(full.path()), 0);
}

// A scene manager that is not found: nothing is sent, the run ends failed for either direction.
TEST_F(ScenesArchiveCases, ALookupThatFailsEndsTheRunFailed)
{
    for (bool restore : {false, true}) {
        tArchiver archiver = MakeArchiver(mFolder.path(), restore, "No Such Scene Manager");
        vntest::cFrameworkScope::PollAll();
        EXPECT_FALSE(archiver->IsBusy());
        EXPECT_TRUE(archiver->HasFailed());
        EXPECT_EQ(archiver->GetFailure(), "\"No Such Scene Manager\" was not found");
        EXPECT_EQ(archiver->GetSceneNumber(), 0xFFFF) << "no scene was handled";
    }
    EXPECT_EQ(FileCount(mFolder.path()), 0);
}

// A folder without a single scene file deletes nothing: the unit's scenes stay, and the run ends
// failed and reported.
TEST_F(ScenesArchiveCases, AFolderWithoutSceneFilesDeletesNothing)
{
    StoreAll(0);
    StoreAll(2);
    const QByteArray scene0 = Stream(StoredScene(0));
    tArchiver restore = MakeArchiver(mFolder.path(), true);
    vntest::cFrameworkScope::PollAll();
    EXPECT_FALSE(restore->IsBusy());
    EXPECT_TRUE(restore->HasFailed());
    EXPECT_EQ(Stream(StoredScene(0)), scene0);
    EXPECT_GT(StoredScene(2).mData.GetLength(), 0u);
    EXPECT_EQ(Reports(mLog, "holds no scene file"), 1u);
}

// A folder holding only "Scene7.dat": 499 scenes are deleted and that file becomes scene 6; no
// current settings are sent.
TEST_F(ScenesArchiveCases, AFolderWithOneSceneFileDeletesTheOthersAndUploadsIt)
{
    StoreAll(0);
    StoreAll(2);
    cUnitScene seven = StoredScene(2);
    seven.mHeader.mName = "Seventh";
    {
        QFile file(mFolder.path() + "/Scene7.dat");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(seven.WriteStream(file));
    }
    mClient.Subscribe(*mRoot->SceneManager(), M::PARAM_SCENE_HEADER_CHANGED);
    mClient.Subscribe(*mRoot->SceneManager(), M::PARAM_LAST_RECALLED_SCENE);
    tArchiver restore = MakeArchiver(mFolder.path(), true);
    vntest::cFrameworkScope::PollAll();
    EXPECT_FALSE(restore->IsBusy());
    EXPECT_FALSE(restore->HasFailed()) << restore->GetFailure().toStdString();
    EXPECT_EQ(StoredScene(0).mData.GetLength(), 0u);
    EXPECT_EQ(StoredScene(2).mData.GetLength(), 0u);
    EXPECT_EQ(StoredScene(6).mHeader.mName, "Seventh");
    EXPECT_EQ(StoredScene(6).mData, seven.mData);
    // Every scene's header changed once: 499 deletes and one upload.
    EXPECT_EQ(mClient.Words(M::PARAM_SCENE_HEADER_CHANGED).size(), 500u);
    EXPECT_TRUE(mClient.Words(M::PARAM_LAST_RECALLED_SCENE).empty()) << "no current settings were uploaded";
}

} // namespace
