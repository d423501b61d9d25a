// The Playback page's backend and the download of every track against the unit's track store in
// this process (its players recorded), with the Syscall thread dispatching and the system
// builder linking as in the program; tracks go up and come back through real files in
// temporary folders.
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Playback/ConfigAudioDownloader.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/SystemManager/App/ServicesTestPeers.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Runs a linear congruential generator from seed, so the same size and seed give the same bytes. A
// test can therefore check a downloaded file by calling this again, as with size 90000 and seed 7,
// instead of keeping the original.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    unsigned value = unsigned(seed);
    for (int i = 0; i < size; ++i) {
        // The state is unsigned so that the multiplication wraps by definition; a signed int would
        // overflow with undefined behaviour.
        value = value * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the lowest bits of such a generator repeat after very few
        // steps.
        bytes[i] = char(value >> 16);
    }
    return bytes;
}

// Yields false if the file cannot be opened or is written short. QFile does not create missing
// folders, which is why SetUp makes mSendFolder first.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array, so comparing with a non-empty pattern
// fails in either case.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The unit's track store with its players recorded rather than playing.
class cRecordingPlaybackManager : public cPlaybackManager
{
public:
    cRecordingPlaybackManager(cNonVolatileStorageManager& storage, const QString& folder)
        : cPlaybackManager(storage, false, folder)
    {
    }
    // Unregisters here, while the overrides below are still in force; once this body ends, virtual
    // calls reach the base class versions.
    ~cRecordingPlaybackManager() override { Unregister(); }

    void StartPlaying(cPlayback::eChannel, UWORD) override { }
    void StopAllSlots() override { }
    // Keeps the request instead of acting on it, in order of arrival. The tests read mRequests
    // under the poll lock.
    void RequestChangePlaybackState(UBYTE slot, cPlayback::ePlaybackState state) override
    {
        mRequests.emplace_back(slot, state);
    }
    void SetSplitMonoConfiguration() override { ++mSplitMonoConfigurations; }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        // The players' states: both idle.
        if (sourceMethod != PARAM_PLAYBACK_STATE) {
            // Subscriptions to other parameters take the real path, so track list and disk space
            // still come from cPlaybackManager.
            cPlaybackManager::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
            return;
        }
        // One message goes out per player. The bound of 2 has to agree with mPlaybackSlots in
        // SetUp.
        for (UBYTE slot = 0; slot < 2; ++slot)
            SendPlaybackStateTo(connectionId, handle, destinationMethod, slot, 0, cPlayback::MonoLeft, cPlayback::Idle,
                                QString());
    }

    std::vector<std::pair<UBYTE, cPlayback::ePlaybackState>> mRequests;
    int mSplitMonoConfigurations = 0;
};
using tBytes = std::vector<UBYTE>;
using vntest::WaitUntil;

// googletest takes ownership of the environment, so it must not be deleted here. Registering it
// from a static initializer puts it in place before the tests are run.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

/// A message of method with payload, as the unit's manager would send it.
cVNNetMessage MessageOf(UWORD method, const QByteArray& payload)
{
    cVNNetMessage message;
    message.SetMethod(method);
    // The size is narrowed to UWORD, so a payload has to fit that type; the tests pass short ones.
    message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
    return message;
}

// High byte first: 1024 becomes the bytes 04 00.
QByteArray Word(UWORD value)
{
    return QByteArray(1, char(value >> 8)) + QByteArray(1, char(value & 0xFF));
}

// High word first: 500 becomes 00 00 01 F4. Going through ULONG keeps the shift well defined for
// negative values.
QByteArray Long(SLONG value)
{
    return Word(UWORD(ULONG(value) >> 16)) + Word(UWORD(ULONG(value) & 0xFFFF));
}

// The terminator has to be appended as a real byte, because the one QByteArray keeps behind its
// data is not counted in size(), and MessageOf copies just size() bytes.
QByteArray Nul(const QByteArray& text)
{
    return text + QByteArray(1, '\0');
}

class AudioPlaybackBackendTest : public ::testing::Test
{
protected:
    // Sets up what the tests share. The unit and the backend are left to MakeUnit and MakeBackend,
    // since some tests feed a backend by hand with no unit present.
    void SetUp() override
    {
        mLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
        mFacts = std::make_unique<cUnitFacts>();
        // Changes a copy and hands it back whole, so the capacities not named here keep their
        // values.
        cUnitFacts::sCapacities capacities = mFacts->Capacities();
        capacities.mUnitType = 2;
        capacities.mPlaybackSlots = 2;
        mFacts->SetCapacities(capacities);
        QDir().mkpath(mSendFolder);
    }
    // Takes things down from the user to the used: backend, facts, unit, log server, and the
    // framework last. The backend was built on *mFacts, so it has to be gone before they are.
    void TearDown() override
    {
        // Null when a test made no backend or has already disposed of it.
        if (mBackend)
            mBackend->UnregisterAndDeleteLater();
        // Carries out the deferred deletion now instead of at the next return to an event loop;
        // otherwise the backend would outlive the objects reset below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mFacts.reset();
        mUnit.reset();
        mLogServer.reset();
        mFramework.Stop();
    }

    void MakeUnit()
    {
        mUnit = MakeNetObject<cRecordingPlaybackManager>(*mStore, mAudioFolder);
        cPollLockGuard lock;
        // Reports 2 to the power of 36 bytes free whatever the test machine's disk holds. The
        // qint64 is needed because that shift does not fit an int. The query is installed before
        // RefreshDiskUsage, so that the refresh already uses it.
        mUnit->SetFreeSpaceQuery([](const QString&) { return qint64(1) << 36; });
        mUnit->RefreshDiskUsage();
    }
    void MakeBackend()
    {
        cPollLockGuard lock;
        mBackend = new cAudioPlaybackBackend(*mFacts);
    }
    // Needs MakeBackend first, and a unit to link to. Besides the link it waits for a free space
    // figure, because UploadFilesToUnit refuses files that do not fit kBytesFree().
    bool WaitForLinks()
    {
        return WaitUntil(
            [&] { return mBackend->IsFound() && !gSystemBuilder->IsBusy() && mBackend->kBytesFree() > 1; });
    }
    /// Hands a message to the backend as the Syscall thread would, then lets it reach the page.
    void Deliver(cVNNetMessage message)
    {
        {
            // Held just for the entrypoint; the inner braces release it before the posted events
            // run.
            cPollLockGuard lock;
            mBackend->EntrypointMessage(message);
        }
        QCoreApplication::processEvents();
    }
    // Only writes the file and returns its path; nothing is sent until the caller passes that path
    // to the backend.
    QString Upload(const QString& name, int size, int seed)
    {
        const QString path = mSendFolder + "/" + name;
        EXPECT_TRUE(WriteFile(path, Pattern(size, seed)));
        return path;
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cRunningFramework mFramework{true};
    tNetObjectPtr<cEventLogServer> mLogServer;
    std::unique_ptr<cUnitFacts> mFacts;
    // Declared ahead of mStore, mAudioFolder and mSendFolder, whose initializers call
    // mRoot.path(); members are initialized in order of declaration.
    QTemporaryDir mRoot;
    std::unique_ptr<cNonVolatileStorageManager> mStore =
        std::make_unique<cNonVolatileStorageManager>(mRoot.path() + "/nvram.bin", 4096, false, false);
    QString mAudioFolder = mRoot.path() + "/AudioFiles";
    QString mSendFolder = mRoot.path() + "/send";
    tNetObjectPtr<cRecordingPlaybackManager> mUnit;
    // Not owned by a smart pointer: it is disposed of with UnregisterAndDeleteLater followed by
    // delivery of the deferred delete.
    cAudioPlaybackBackend* mBackend = nullptr;
};

// A track with a non-ASCII name goes up from the page, is listed intact with its labels, comes
// back into a temporary folder with the download of every track, and is deleted.
TEST_F(AudioPlaybackBackendTest, UploadListDownloadAndDeleteATrack)
{
    MakeUnit();
    MakeBackend();
    ASSERT_TRUE(WaitForLinks());
    EXPECT_TRUE(mBackend->connectedToRemote());
    QSignalSpy names(mBackend, &cAudioPlaybackBackend::trackNamesChanged);
    const QString name = QString::fromUtf8("Ansage Straße 3°.wav");
    const QString path = Upload(name, 90000, 7);
    QSignalSpy folder(mBackend, &cAudioPlaybackBackend::audioFileChosen);
    mBackend->uploadFiles({QUrl::fromLocalFile(path)});
    // Checked without waiting, so the signal has to come during uploadFiles itself.
    ASSERT_EQ(folder.count(), 1);
    EXPECT_EQ(folder.at(0).at(0).toString(), path);
    // The count reaches 1 when the unit's new list has come back, not when the last byte is sent,
    // hence the long limit.
    ASSERT_TRUE(WaitUntil([&] { return mBackend->trackList()->count() == 1; }, 20000));
    EXPECT_FALSE(mBackend->uploadingFiles());
    EXPECT_EQ(mBackend->trackListStrings(), QStringList{name});
    EXPECT_EQ(mBackend->trackListStringsWithID(), QStringList{"1: " + name});
    // The unique index is the unit's number for a track, the position its row in the list: track 1
    // sits at row 0, and an unknown number gives -1.
    EXPECT_EQ(mBackend->positionForUniqueIndex(1), 0);
    EXPECT_EQ(mBackend->positionForUniqueIndex(2), -1);
    auto* labels = qobject_cast<cTrackNameBackend*>(mBackend->trackNameBackend());
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->labelForUniqueIndex(1), "1: " + name);
    // Index 0 stands for no choice in the label, whereas the title treats it like a track that is
    // gone.
    EXPECT_EQ(labels->labelForUniqueIndex(0), "No track chosen");
    EXPECT_EQ(labels->labelForUniqueIndex(9), "9: <Track deleted>");
    EXPECT_EQ(labels->titleForUniqueIndex(1), name);
    EXPECT_EQ(labels->titleForUniqueIndex(0), "<Track deleted>");

    QTemporaryDir downloads;
    QSignalSpy complete(mBackend, &cAudioPlaybackBackend::downloadAllAudioComplete);
    mBackend->DownloadAllAudio(downloads.path());
    ASSERT_TRUE(WaitUntil([&] { return complete.count() == 1; }, 20000));
    EXPECT_EQ(mBackend->DownloadAllAudioStatus(), 0) << "the downloader goes once it has completed";
    // A downloaded file is named after its track number, padded to five digits, so track 1 becomes
    // "00001 - " and the name.
    EXPECT_EQ(ReadFile(downloads.path() + "/00001 - " + name), Pattern(90000, 7));

    // The upload has already raised this count, so the deletion is checked against the value
    // before it.
    const int before = names.count();
    mBackend->deleteTrack(1);
    ASSERT_TRUE(WaitUntil([&] { return mBackend->trackList()->count() == 0; }));
    EXPECT_GT(names.count(), before);
    EXPECT_EQ(mBackend->trackListStrings(), QStringList());
}

// The space rule, with 1024 kB free and 500 kB used: each file rounded up to a whole kilobyte,
// the files still queued (no unit here, so they stay queued) counted separately; a restore may
// count the used space as free. The page hears notEnoughSpace, a restore reports.
TEST_F(AudioPlaybackBackendTest, UploadsThatDoNotFitAreRefused)
{
    struct sCase
    {
        const char* what;
        std::vector<int> queued;
        std::vector<int> sizes;
        // Passed for both flags of UploadFilesToUnit; true makes the case a restore.
        bool keepNames;
        bool accepted;
    };
    // In kB, against 1024 free: 1048577 bytes round up to 1025 and are refused; 513 + 512 = 1025
    // are refused too; 100 queued + 1000 = 1100 do not fit, but 1 + 1023 = 1024 just do. A restore
    // may fill 1024 + 500 = 1524, so 1100 fits and 1600 does not.
    const sCase cases[] = {
        {"exactly the free space", {}, {1024 * 1024}, false, true},
        {"a byte more is a kilobyte more", {}, {1024 * 1024 + 1}, false, false},
        {"each file rounds up", {}, {512 * 1024 + 1, 511 * 1024 + 1}, false, false},
        {"queued files count", {100 * 1024}, {1000 * 1024}, false, false},
        {"queued files round up separately", {1}, {1023 * 1024}, false, true},
        {"a restore counts the used space", {100 * 1024}, {1000 * 1024}, true, true},
        {"a restore that does not fit", {}, {1600 * 1024}, true, false},
    };
    // Runs on across the cases, so no two files share a name or a seed.
    int seed = 0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh backend for each case, so that files queued in one do not count in the next.
        MakeBackend();
        // Used space comes first in the message, free space second.
        Deliver(MessageOf(4099, Long(500) + Long(1024)));
        ASSERT_EQ(mBackend->kBytesFree(), 1024);
        QSignalSpy noSpace(mBackend, &cAudioPlaybackBackend::notEnoughSpace);
        QStringList queued;
        for (int size : c.queued) {
            ++seed;
            queued.append(Upload(QStringLiteral("q%1.wav").arg(seed), size, seed));
        }
        if (!queued.isEmpty()) {
            ASSERT_TRUE(mBackend->UploadFilesToUnit(queued, false, false));
        }
        QStringList paths;
        for (int size : c.sizes) {
            ++seed;
            paths.append(Upload(QStringLiteral("f%1.wav").arg(seed), size, seed));
        }
        const bool reported = c.keepNames && !c.accepted;
        EXPECT_EQ(mBackend->UploadFilesToUnit(paths, c.keepNames, c.keepNames), c.accepted);
        // The log is not cleared between cases, so the refused restore has to stay last: a case
        // after it would still find this text.
        EXPECT_EQ(mLog.Contains("Unable to restore config audio, needed 1600 kB but only 1524 available (Free: 1024 "
                                "Used: 500)"),
                  reported);
        EXPECT_EQ(noSpace.count(), !c.accepted && !c.keepNames ? 1 : 0);
        mBackend->UnregisterAndDeleteLater();
        // Cleared so that TearDown does not dispose of the same backend again.
        mBackend = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Damaged track lists are reported and dropped, keeping the list shown; names with non-ASCII
// characters are read intact with the entries after them; a count of 0 empties the list.
TEST_F(AudioPlaybackBackendTest, TrackListsAreBoundsChecked)
{
    MakeBackend();
    QSignalSpy names(mBackend, &cAudioPlaybackBackend::trackNamesChanged);
    // A count, then a number and a terminated name for each track. "Grüße €" has 7 characters but
    // 11 bytes in UTF-8, so a reader that advanced by characters would miss the start of the entry
    // for "Neun".
    const QByteArray good =
        Word(3) + Word(2) + Nul("Zwei") + Word(7) + Nul(QString::fromUtf8("Grüße €").toUtf8()) + Word(9) + Nul("Neun");
    Deliver(MessageOf(4096, good));
    ASSERT_EQ(mBackend->trackListStrings(), (QStringList{"Zwei", QString::fromUtf8("Grüße €"), "Neun"}));
    EXPECT_EQ(names.count(), 1);

    struct sCase
    {
        const char* what;
        QByteArray payload;
    };
    // Each payload ends before what it announces: the third promises two tracks and holds one, the
    // last has one byte of a two-byte number.
    const sCase damaged[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray(1, '\1')},
        {"count past the end", Word(2) + Word(1) + Nul("One")},
        {"name without terminator", Word(1) + Word(1) + "One"},
        {"number cut", Word(1) + QByteArray(1, '\0')},
    };
    for (const sCase& c : damaged) {
        SCOPED_TRACE(c.what);
        // Cleared so that "dropped" can only come from this case's message.
        mLog.PermanentlyRemoveAllLogs();
        Deliver(MessageOf(4096, c.payload));
        EXPECT_TRUE(mLog.Contains("dropped"));
        EXPECT_EQ(mBackend->trackList()->count(), 3);
        EXPECT_EQ(names.count(), 1);
    }
    // A count of 0 is a valid list, unlike the payload with no bytes at all, so it replaces the
    // three tracks and signals the change.
    Deliver(MessageOf(4096, Word(0)));
    EXPECT_EQ(mBackend->trackList()->count(), 0);
    EXPECT_EQ(names.count(), 2);
}

// Player states: a slot beyond the unit's changes nothing; both players busy is the maximum; a
// damaged state message is dropped; play/pause and stop ask the unit through the link.
TEST_F(AudioPlaybackBackendTest, PlayersFollowTheUnitAndAskForChanges)
{
    MakeUnit();
    MakeBackend();
    ASSERT_TRUE(WaitForLinks());
    ASSERT_EQ(mBackend->currentlyPlaying()->count(), 2);
    // Builds a state message: slot, a word, channel, play state, then the terminated name.
    auto state = [](UBYTE slot, UBYTE channel, UBYTE playState, const QByteArray& name) {
        return MessageOf(4098, QByteArray(1, char(slot)) + Word(1) + QByteArray(1, char(channel)) +
                                   QByteArray(1, char(playState)) + Nul(name));
    };
    // The unit has slots 0 and 1, so slot 5 must leave both players idle.
    Deliver(state(5, cPlayback::Stereo, cPlayback::Playing, "Beyond"));
    EXPECT_EQ(mBackend->currentlyPlayingCount(), 0);
    Deliver(state(0, cPlayback::Stereo, cPlayback::Playing, "One"));
    EXPECT_FALSE(mBackend->currentlyPlayingMaximum());
    // A paused player counts as busy, which brings the count to the maximum of 2.
    Deliver(state(1, cPlayback::MonoRight, cPlayback::Paused, QString::fromUtf8("Zwö").toUtf8()));
    EXPECT_EQ(mBackend->currentlyPlayingCount(), 2);
    EXPECT_TRUE(mBackend->currentlyPlayingMaximum());
    auto* second = qobject_cast<cPlayingTrack*>(mBackend->currentlyPlaying()->get(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name(), QString::fromUtf8("Zwö"));
    EXPECT_EQ(second->channel(), cPlayback::MonoRight);
    // 1 + 2 + 1 + 1 = 5 bytes, ending where the name and its terminator should begin. Slot 0 keeps
    // its earlier state.
    Deliver(MessageOf(4098, QByteArray(1, '\0') + Word(1) + QByteArray(1, '\4') + QByteArray(1, '\2')));
    EXPECT_TRUE(mLog.Contains("Player state of 5 bytes is damaged"));
    EXPECT_EQ(mBackend->currentlyPlayingCount(), 2);

    // What playPause asks for depends on the last state delivered: the paused second player asks
    // for Playing, the playing first one for Paused.
    second->playPause();
    second->stop();
    auto* first = qobject_cast<cPlayingTrack*>(mBackend->currentlyPlaying()->get(0));
    first->playPause();
    ASSERT_TRUE(WaitUntil([&] {
        // Taken anew for each check and released in between, so the Syscall thread can deliver the
        // requests being waited for.
        cPollLockGuard lock;
        return mUnit->mRequests.size() == 3;
    }));
    cPollLockGuard lock;
    EXPECT_EQ(mUnit->mRequests, (std::vector<std::pair<UBYTE, cPlayback::ePlaybackState>>{
                                    {1, cPlayback::Playing}, {1, cPlayback::Idle}, {0, cPlayback::Paused}}));
}

// Split mono goes through the link only when it changes.
TEST_F(AudioPlaybackBackendTest, SplitMonoIsSentOnlyWhenItChanges)
{
    MakeUnit();
    MakeBackend();
    ASSERT_TRUE(WaitForLinks());
    QSignalSpy changed(mBackend, &cAudioPlaybackBackend::splitMonoChanged);
    // Split mono is off at the start, so this call changes nothing; of the two calls with true
    // only the first does.
    mBackend->setSplitMono(false);
    mBackend->setSplitMono(true);
    mBackend->setSplitMono(true);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mUnit->SplitMono();
    }));
    QCoreApplication::processEvents();
    cPollLockGuard lock;
    // A repeated send would have made this 2.
    EXPECT_EQ(mUnit->mSplitMonoConfigurations, 1);
}

// ---------------------------------------------------------------------------------------------
// The download of every track

class ConfigAudioDownloaderTest : public AudioPlaybackBackendTest
{
protected:
    /// Puts tracks 1 to count on the unit (size bytes each) through the backend's uploader.
    void UploadTracks(int count, int size)
    {
        QStringList paths;
        // The number serves as name and as seed, so the files differ in content as well.
        for (int i = 1; i <= count; ++i)
            paths.append(Upload(QStringLiteral("Track %1.wav").arg(i), size, i));
        // A failed ASSERT leaves this helper only; the calling test carries on.
        ASSERT_TRUE(mBackend->UploadFilesToUnit(paths, false, false));
        ASSERT_TRUE(WaitUntil([&] { return mBackend->trackList()->count() == count; }, 30000));
    }
    /// A downloader of its own for the tracks, into folder, reporting to the test thread.
    /// Counts a downloader's completed signals, which come from the Syscall thread.
    static std::shared_ptr<std::atomic<int>> CountCompleted(cConfigAudioDownloader* downloader)
    {
        // Shared by the caller and the connected lambda, so the counter lives as long as either
        // needs it; atomic because the two may be on different threads.
        auto count = std::make_shared<std::atomic<int>>(0);
        // The direct connection counts inside the emitting call, with no event processing needed
        // on the test thread.
        QObject::connect(
            downloader, &cConfigAudioDownloader::completed, downloader, [count] { ++*count; }, Qt::DirectConnection);
        return count;
    }
    /// handle: the manager's, by default the one in this process.
    std::unique_ptr<cConfigAudioDownloader, void (*)(cConfigAudioDownloader*)> MakeDownloader(const QString& folder,
                                                                                              const QList<int>& tracks,
                                                                                              int managerHandle = -1)
    {
        cPollLockGuard lock;
        // The lookup by name needs MakeUnit to have run; a test without a unit passes a handle of
        // its own.
        const UWORD handle =
            managerHandle >= 0 ? UWORD(managerHandle) : gRegistryRouter->GetHandle(cPlaybackManager::kObjectName);
        // The deleter takes the poll lock for the deletion, just as this function holds it for the
        // construction.
        return {new cConfigAudioDownloader("SM Test Downloader", 0, handle, folder, tracks),
                [](cConfigAudioDownloader* downloader) {
                    cPollLockGuard lock;
                    delete downloader;
                }};
    }
};

// Four tracks: progress in quarters, each with the fraction of the file arriving (up to 75 plus
// 25 times the fraction of the last), and 75 % once the last file is in and the download
// complete.
TEST_F(ConfigAudioDownloaderTest, ProgressGoesInQuartersAndEndsAtThreeQuarters)
{
    MakeUnit();
    MakeBackend();
    ASSERT_TRUE(WaitForLinks());
    // 100000 bytes are more than one message's UWORD size can express, so each file arrives in
    // several and progress shows inside a quarter.
    UploadTracks(4, 100000);
    QTemporaryDir folder;
    auto downloader = MakeDownloader(folder.path(), {1, 2, 3, 4});
    // The handler below runs on the emitting thread, so the lock protects seen against the test
    // thread's reads.
    std::mutex mutex;
    std::vector<int> seen;
    QObject::connect(
        downloader.get(), &cConfigAudioDownloader::progressChanged, downloader.get(),
        [&] {
            std::lock_guard<std::mutex> guard(mutex);
            seen.push_back(downloader->progress());
        },
        Qt::DirectConnection);
    auto completed = CountCompleted(downloader.get());
    downloader->BeginDownload();
    ASSERT_TRUE(WaitUntil([&] { return completed->load() == 1; }, 20000));
    EXPECT_EQ(downloader->Status(), cConfigAudioDownloader::COMPLETE);
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 75);
    // The final value is left out because progress falls back at the end: with half of the last
    // file in, it is 75 + 25 * 0.5, about 87, and completion then reports 75.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end() - 1)) << ::testing::PrintToString(seen);
    EXPECT_GT(seen[seen.size() - 2], 75) << "the last file arriving";
    for (int quarter : {25, 50})
        EXPECT_NE(std::find(seen.begin(), seen.end(), quarter), seen.end()) << quarter;
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 25; }));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);
}

// An empty list completes at once, sending nothing; a track the unit no longer has fails the
// download after the first file is written.
TEST_F(ConfigAudioDownloaderTest, AnEmptyListCompletesAndAMissingTrackFails)
{
    MakeUnit();
    MakeBackend();
    ASSERT_TRUE(WaitForLinks());
    QTemporaryDir folder;
    {
        // Limited to this block, so it records nothing of the upload and download that follow.
        vntest::cSendRecorder sent;
        auto empty = MakeDownloader(folder.path(), {});
        auto completed = CountCompleted(empty.get());
        empty->BeginDownload();
        // No wait here: with nothing to fetch, completed is emitted within BeginDownload.
        EXPECT_EQ(completed->load(), 1);
        EXPECT_EQ(empty->Status(), cConfigAudioDownloader::COMPLETE);
        EXPECT_TRUE(sent.WithMethod(4104).empty());
    }
    UploadTracks(1, 5000);
    auto downloader = MakeDownloader(folder.path(), {1, 42, 1});
    auto completed = CountCompleted(downloader.get());
    downloader->BeginDownload();
    // The completed signal marks the end of a failed download too; Status() tells the outcomes
    // apart.
    ASSERT_TRUE(WaitUntil([&] { return completed->load() == 1; }, 20000));
    EXPECT_EQ(downloader->Status(), cConfigAudioDownloader::FAILED);
    EXPECT_TRUE(mLog.Contains("no track 42 to download"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"00001 - Track 1.wav"});
}

// A transfer the sender gives up inside a file fails the download (the track is not in the
// folder), rather than completing; a file name that climbs out of the folder stays inside it.
TEST_F(ConfigAudioDownloaderTest, AnAbortedTransferFailsAndNamesStayInTheFolder)
{
    QTemporaryDir folder;
    const QString inside = folder.path() + "/in";
    QDir().mkpath(inside);
    vntest::cSendRecorder sent(true);
    // Builds the first message of a file. The length covers the two words, the four-byte size and
    // the terminated name: 8 + 13 + 1 = 22 for "../escape.wav".
    auto header = [](const QByteArray& name, UWORD messages, ULONG size, const QByteArray& body) {
        const UWORD length = UWORD(8 + name.size() + 1);
        return Word(length) + Word(messages) + Long(SLONG(size)) + Nul(name) + body;
    };
    {
        // There is no unit in this test: it plays the sender itself, and 77 merely fills the
        // manager's handle.
        auto downloader = MakeDownloader(inside, {5, 6}, 77);
        downloader->BeginDownload();
        auto completed = CountCompleted(downloader.get());
        // Announces 2 messages and 10 bytes, which the five here and the five in the next message
        // complete.
        cVNNetMessage first = MessageOf(256, header("../escape.wav", 2, 10, "12345"));
        cVNNetMessage last = MessageOf(256, "67890");
        {
            cPollLockGuard lock;
            downloader->EntrypointMessage(first);
            downloader->EntrypointMessage(last);
        }
        EXPECT_TRUE(QFile::exists(inside + "/escape.wav"));
        // This is where "../" would lead from the folder given to the downloader.
        EXPECT_FALSE(QFile::exists(folder.path() + "/escape.wav"));
        EXPECT_EQ(downloader->Status(), cConfigAudioDownloader::RUNNING);
        // One request came from BeginDownload, the other once the first file was complete.
        EXPECT_EQ(sent.WithMethod(4104).size(), 2u) << "the second track is asked for";

        cVNNetMessage next = MessageOf(256, header("six.wav", 3, 20, "12345"));
        // An empty message is how the sender gives up, here after 5 of the 20 bytes announced.
        cVNNetMessage abort = MessageOf(256, QByteArray());
        {
            cPollLockGuard lock;
            downloader->EntrypointMessage(next);
            downloader->EntrypointMessage(abort);
        }
        EXPECT_EQ(downloader->Status(), cConfigAudioDownloader::FAILED);
        EXPECT_EQ(completed->load(), 1);
        EXPECT_FALSE(QFile::exists(inside + "/six.wav"));
        // Still two: a failed download asks for nothing more.
        EXPECT_EQ(sent.WithMethod(4104).size(), 2u);
    }
}

} // namespace
