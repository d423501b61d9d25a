// The track store: real transfer messages into a temporary audio folder through the local router,
// disk usage with an injected free space, status blocks and the split-mono setting.
#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"

#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include "tests/UnitFirmware/Core/Features/Playback/PlaybackTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

#include <memory>
#include <string>
#include <vector>

namespace PlaybackManagerTest {
namespace {

using namespace playbacktest;
using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using tTracks = std::vector<std::pair<int, std::string>>;

// Registered during static initialisation, before the tests start; GoogleTest owns the environment
// and deletes it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

/// A manager on a temporary folder, an editor stand-in subscribed to the track list (4096) and
/// the disk usage (4099), and the free space a test sets.
class PlaybackManagerTest : public ::testing::Test
{
protected:
    // The folder is checked first because the store file and the audio folder both lie below it; a
    // fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(folders.root.isValid());
        Make();
    }
    // The manager holds a reference to the store and has the editor in its inform lists, so it is
    // destroyed before either of them.
    void TearDown() override
    {
        manager.reset();
        editor.reset();
    }

    // Doubles as a restart of the unit: tests put files into the audio folder and call it again,
    // and the new manager reads them in. The editor is kept, so messages received from an earlier
    // manager still count in later checks.
    void Make(bool oldCodesAreStereo = false)
    {
        // The old manager must be gone before the store it refers to is replaced on the next line.
        manager.reset();
        store = folders.MakeStore();
        manager = std::make_unique<cRecordingPlaybackManager>(*store, oldCodesAreStereo, folders.audio);
        // The lambda reads the member at each call, so a test can change the free space after the
        // manager has been made.
        manager->SetFreeSpaceQuery([this](const QString&) { return freeBytes; });
        if (!editor)
            editor = std::make_unique<cRecordingNetObject>("Editor", 16);
        // Source and destination method are the same number, so the editor's messages can be
        // filtered by the manager's own constants. Subscribing sends nothing by itself; a test
        // that wants the present value calls UpdateNewObject and then polls. A new manager has no
        // subscribers, hence the repeat on each call.
        for (UWORD method : {cPlaybackManager::PARAM_TRACK_LIST, cPlaybackManager::PARAM_DISK_USAGE,
                             cPlaybackManager::PARAM_SPLIT_MONO, cPlaybackManager::PARAM_SCENE_TRACK,
                             cPlaybackManager::PARAM_PLAYBACK_FAILURE, cPlaybackManager::PARAM_PLAY_REQUEST})
            manager->AddObjectToInformList(0, editor->GetHandle(), method, method, 0, 0, false);
    }

    /// Sends a whole file as the editor's sender does, header method then body method.
    bool Upload(const QString& path, UWORD headerMethod, UWORD bodyMethod)
    {
        // The sender and the manager talk through the local router. Each round posts a tick and
        // delivers the queue, and the loop gives up after five rounds so that a stalled transfer
        // fails instead of hanging. True means only that the transfer ended without error: an
        // upload left under its "TMP" name also returns true.
        cVNNetFileSenderWithoutSeek sender("Editor Track Sender", 0, manager->GetHandle(), headerMethod);
        sender.SetDualFileTransferParameter(headerMethod, bodyMethod);
        int finished = 0;
        int errors = 0;
        QObject::connect(&sender, &cVNNetFileSenderBase::Finished, [&] { ++finished; });
        QObject::connect(&sender, &cVNNetFileSenderBase::errorEncountered, [&] { ++errors; });
        sender.SendFiles({path});
        for (int tick = 0; tick < 5 && finished == 0 && errors == 0; ++tick) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
        return finished == 1 && errors == 0;
    }
    // Source files lie in "send", beside the audio folder, so they never show up in its listing.
    // The write is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    QString Source(const QString& name, const QByteArray& bytes)
    {
        const QString path = folders.root.path() + "/send/" + name;
        QDir().mkpath(folders.root.path() + "/send");
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    /// The transfer messages of a file, as the editor's sender packs them.
    std::vector<tBytes> Messages(const QString& path)
    {
        // One message object is refilled until the transfer has nothing more to pack, so the bytes
        // are copied out each time. A transfer that could not be constructed gives an empty
        // vector. Tests use this to send single messages and stop halfway, which Upload cannot do.
        std::vector<tBytes> messages;
        auto transfer = cVNNetFileTransfer::Construct(path);
        cVNNetMessage message;
        while (transfer && transfer->PackMessage(message))
            messages.emplace_back(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
        return messages;
    }
    // The editor is given as the source, so replies come back to it. Send delivers the queue
    // before it returns, so the effects can be checked on the next line.
    void SendFromEditor(UWORD method, const tBytes& payload)
    {
        Send(manager->GetHandle(), method, payload, editor->GetHandle());
    }
    std::vector<sSeenMessage> Received(UWORD method) const
    {
        std::vector<sSeenMessage> found;
        for (const sSeenMessage& m : editor->Received())
            if (m.method == method)
                found.push_back(m);
        return found;
    }
    // Reads the newest list only, as each change of the track set may have sent another. If none
    // came, the test is marked as failed and an empty vector is returned, so back() is not called
    // on an empty vector.
    tTracks LastTrackList() const
    {
        const auto lists = Received(cPlaybackManager::PARAM_TRACK_LIST);
        tTracks tracks;
        EXPECT_FALSE(lists.empty());
        if (!lists.empty()) {
            EXPECT_TRUE(ParseTrackList(lists.back().payload, &tracks));
        }
        return tracks;
    }

    // Members are destroyed in reverse order, so the framework, declared first, outlasts the
    // objects that send through it, and the manager, declared last, goes before its store.
    cFrameworkScope framework{false};
    sPlaybackFolders folders;
    // So large by default that the quota, not the volume, limits the free space reported.
    qint64 freeBytes = qint64(1) << 40;
    std::unique_ptr<cNonVolatileStorageManager> store;
    std::unique_ptr<cRecordingNetObject> editor;
    std::unique_ptr<cRecordingPlaybackManager> manager;
};

// ---------------------------------------------------------------------------------------------
// Track names and the table

struct sNameCase
{
    const char* name;
    int number; // -1: not a track
};

class TrackNumberTest : public ::testing::TestWithParam<sNameCase>
{
};

TEST_P(TrackNumberTest, OnlyFiveDigitsThatFitASignedWordMakeATrack)
{
    // Preset to a value that no case expects, so a name that is accepted without its number being
    // written fails the comparison.
    UWORD number = 0xFFFF;
    const bool isTrack = cPlaybackManager::TrackNumberOfFileName(QString::fromUtf8(GetParam().name), &number);
    EXPECT_EQ(isTrack, GetParam().number >= 0);
    if (GetParam().number >= 0) {
        EXPECT_EQ(number, GetParam().number);
    }
}

// Numbers above 32767 or negative would travel as other numbers: they are no tracks.
INSTANTIATE_TEST_SUITE_P(Names, TrackNumberTest,
                         ::testing::Values(sNameCase{"00012 - Intro.wav", 12}, sNameCase{"32767 - Last.wav", 32767},
                                           sNameCase{"32768 - Wrap.wav", -1}, sNameCase{"99999 - Big.wav", -1},
                                           sNameCase{"-0001 - Negative.wav", -1}, sNameCase{"TMP00003 - a.wav", -1},
                                           sNameCase{" 0012 - Space.wav", -1}, sNameCase{"0012 - Four.wav", -1},
                                           sNameCase{"notes.txt", -1}, sNameCase{"00007", 7}));

TEST_F(PlaybackManagerTest, TableListsNumberedFilesInOrderAndNumbersTheNextAfterTheHighest)
{
    // An empty folder: an empty list (two bytes) and track 1 next.
    Make();
    // UpdateNewObject only queues the current value for this one subscriber; PollAll delivers it.
    manager->UpdateNewObject(0, editor->GetHandle(), 4096, 4096);
    cFrameworkScope::PollAll();
    ASSERT_EQ(Received(4096).size(), 1u);
    EXPECT_EQ(Received(4096).back().payload, (tBytes{0, 0}));
    EXPECT_EQ(manager->NextTrackNumber(), 1);

    // Written with the higher number first, so the ascending order checked below does not come
    // from the order of creation. The file numbered 40000 must not count for the next number
    // either: that is 11, not 40001.
    ASSERT_TRUE(WriteFile(folders.audio + "/00010 - b.wav", "bb"));
    ASSERT_TRUE(WriteFile(folders.audio + "/00003 - a.wav", "a"));
    ASSERT_TRUE(WriteFile(folders.audio + "/notes.txt", Pattern(5000)));
    ASSERT_TRUE(WriteFile(folders.audio + "/40000 - too big.wav", "x"));
    Make();
    manager->UpdateNewObject(0, editor->GetHandle(), 4096, 4096);
    cFrameworkScope::PollAll();
    EXPECT_EQ(LastTrackList(), (tTracks{{3, "a.wav"}, {10, "b.wav"}}));
    EXPECT_EQ(manager->NextTrackNumber(), 11);
    EXPECT_EQ(manager->GetFilePath(10), folders.audio + "/00010 - b.wav");
    // A number without a track gives an empty path rather than a made-up file name.
    EXPECT_TRUE(manager->GetFilePath(4).isEmpty());
}

TEST_F(PlaybackManagerTest, MissingAudioFolderIsMade)
{
    // The folders helper only puts the path together; the manager built in SetUp has created the
    // directory.
    EXPECT_TRUE(QFileInfo(folders.audio).isDir());
    EXPECT_EQ(manager->AudioFolder(), folders.audio);
}

TEST_F(PlaybackManagerTest, ListOverFortyThousandBytesIsNotSent)
{
    // 170 tracks of 246-byte names: 170 x 249 + 2 bytes.
    for (int i = 1; i <= 170; ++i)
        ASSERT_TRUE(WriteFile(folders.audio + QString("/%1 - ").arg(i, 5, 10, QLatin1Char('0')) +
                                  QString(242, QLatin1Char('n')) + ".wav",
                              "x"));
    // Made before the list is asked for, so that it catches the refusal. Each entry takes 2 bytes
    // of number, 246 of name and a closing zero: 170 x 249 + 2 = 42332 bytes. On disk a name has
    // 254 characters with its prefix, just within the usual limit of 255.
    cRecordingEventLogger log;
    Make();
    manager->UpdateNewObject(0, editor->GetHandle(), 4096, 4096);
    cFrameworkScope::PollAll();
    EXPECT_TRUE(Received(4096).empty());
    EXPECT_TRUE(log.Contains("Message too long"));

    // Below the limit it goes.
    SendFromEditor(cPlaybackManager::CMD_DELETE_TRACK, Word(1));
    for (int i = 2; i <= 20; ++i)
        SendFromEditor(cPlaybackManager::CMD_DELETE_TRACK, Word(UWORD(i)));
    // The lists start to go out during the deletions: 161 tracks still need 40091 bytes, 160
    // tracks 39842. With 150 left the last list has 37352.
    ASSERT_FALSE(Received(4096).empty());
    EXPECT_EQ(LastTrackList().size(), 150u);
}

// ---------------------------------------------------------------------------------------------
// Uploads

TEST_F(PlaybackManagerTest, NewTrackUploadIsNumberedRenamedAndAnnounced)
{
    // A single track with a high number shows that numbering goes on after the highest number and
    // does not fill the gaps below it.
    ASSERT_TRUE(WriteFile(folders.audio + "/00011 - Old.wav", "old"));
    Make();
    const QByteArray content = Pattern(100000); // three messages
    ASSERT_TRUE(Upload(Source("Intro.wav", content), cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK,
                       cPlaybackManager::CMD_UPLOAD_BODY_NEW_TRACK));

    EXPECT_EQ(Entries(folders.audio), (QStringList{"00011 - Old.wav", "00012 - Intro.wav"}));
    EXPECT_TRUE(ReadFile(folders.audio + "/00012 - Intro.wav") == content);
    EXPECT_EQ(LastTrackList(), (tTracks{{11, "Old.wav"}, {12, "Intro.wav"}}));
    EXPECT_EQ(manager->NextTrackNumber(), 13);
    EXPECT_FALSE(manager->IsUploading());
    // Disk usage follows the list: 100003 bytes are 98 kB rounded up.
    const auto usage = Received(cPlaybackManager::PARAM_DISK_USAGE);
    ASSERT_EQ(usage.size(), 1u);
    // Two big-endian 32-bit values, used and then free. 100003 bytes divided by 1024 are 97.7,
    // rounded up to 98; the quota of 2621440 kB less 98 leaves 2621342, which is 0x0027FF9E.
    EXPECT_EQ(usage.back().payload, (tBytes{0, 0, 0, 98, 0x00, 0x27, 0xFF, 0x9E})); // the quota less 98 kB
}

TEST_F(PlaybackManagerTest, KeptNameUploadDropsOnlyItsPrefixAndNeverReplacesAFile)
{
    // The file name brings its own number, so none is assigned: the upload is written with "TMP"
    // in front and loses just these three characters at the end.
    ASSERT_TRUE(Upload(Source("00005 - Bell.wav", "ding"), cPlaybackManager::PARAM_UPLOAD_HEADER_KEEP_NAME,
                       cPlaybackManager::PARAM_UPLOAD_BODY_KEEP_NAME));
    EXPECT_EQ(Entries(folders.audio), QStringList{"00005 - Bell.wav"});
    EXPECT_EQ(LastTrackList(), (tTracks{{5, "Bell.wav"}}));

    // The same name again: the upload stays under its "TMP" name, out of the list and the usage.
    ASSERT_TRUE(Upload(Source("00005 - Bell.wav", "dong"), cPlaybackManager::PARAM_UPLOAD_HEADER_KEEP_NAME,
                       cPlaybackManager::PARAM_UPLOAD_BODY_KEEP_NAME));
    // The transfer itself succeeded; it is the final rename that does not happen while the target
    // exists, so the older content stays as it was.
    EXPECT_EQ(Entries(folders.audio), (QStringList{"00005 - Bell.wav", "TMP00005 - Bell.wav"}));
    EXPECT_EQ(ReadFile(folders.audio + "/00005 - Bell.wav"), QByteArray("ding"));
    EXPECT_EQ(LastTrackList(), (tTracks{{5, "Bell.wav"}}));
    EXPECT_EQ(manager->KilobytesUsed(), 1);
}

TEST_F(PlaybackManagerTest, NonAsciiNameSurvivesUploadListAndDownload)
{
    // The name mixes characters of two and three UTF-8 bytes. It has to come through the transfer
    // header, the file system and the track list with its bytes unchanged.
    const QString name = QString::fromUtf8("Überspiel ♪ 東京.wav");
    const QByteArray content = Pattern(45000, 9);
    ASSERT_TRUE(Upload(Source(name, content), cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK,
                       cPlaybackManager::CMD_UPLOAD_BODY_NEW_TRACK));
    EXPECT_EQ(Entries(folders.audio), QStringList{"00001 - " + name});
    EXPECT_EQ(LastTrackList(), (tTracks{{1, name.toStdString()}}));

    const QString downloads = folders.root.path() + "/downloads";
    QDir().mkpath(downloads);
    cVNNetFileReceiver receiver("Editor Track Receiver", downloads);
    // The receiver's handle is the source of the request, so the manager sends the file there and
    // not to the editor object.
    Send(manager->GetHandle(), cPlaybackManager::PARAM_TRACK_DOWNLOAD, Word(1), receiver.GetHandle());
    // Stops as soon as a file appears and gives up after five ticks, so a download that never
    // starts fails the comparison below.
    for (int tick = 0; tick < 5 && Entries(downloads).isEmpty(); ++tick) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    EXPECT_EQ(Entries(downloads), QStringList{"00001 - " + name});
    EXPECT_TRUE(ReadFile(downloads + "/00001 - " + name) == content);
}

TEST_F(PlaybackManagerTest, EveryUploadMessageIsAnsweredOkOrFail)
{
    // 50000 bytes take two messages: the header, which already carries the first part of the data,
    // and one body. That gives one answer for each kind of message.
    const auto messages = Messages(Source("Two.wav", Pattern(50000)));
    ASSERT_EQ(messages.size(), 2u);
    SendFromEditor(cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK, messages[0]);
    EXPECT_TRUE(manager->IsUploading());
    SendFromEditor(cPlaybackManager::CMD_UPLOAD_BODY_NEW_TRACK, messages[1]);
    EXPECT_FALSE(manager->IsUploading());

    // A header whose name is nothing usable is refused; an empty message with nothing in
    // progress is not answered at all.
    tBytes bad = {0, 11, 0, 1, 0, 0, 0, 0, '.', '.', 0};
    // The first word is the length of the header, 8 + 2 + 1 = 11 for the name ".." with its
    // closing zero, so the header is well formed and it is the name that gets it refused.
    SendFromEditor(cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK, bad);
    SendFromEditor(cPlaybackManager::CMD_UPLOAD_BODY_NEW_TRACK, {});

    std::vector<UWORD> replies;
    for (const sSeenMessage& m : editor->Received())
        if (m.method == M_REPLY_OK || m.method == M_REPLY_FAIL) {
            replies.push_back(m.method);
            EXPECT_TRUE(m.payload.empty());
            EXPECT_EQ(m.source, manager->GetHandle());
        }
    // Four messages were sent and three were answered, in the order of sending; the empty body
    // leaves no trace.
    EXPECT_EQ(replies, (std::vector<UWORD>{M_REPLY_OK, M_REPLY_OK, M_REPLY_FAIL}));
    EXPECT_EQ(Entries(folders.audio), QStringList{"00001 - Two.wav"});
}

TEST_F(PlaybackManagerTest, UploadedNamesNeverLeaveTheAudioFolder)
{
    for (const char* name : {"../../Escape.wav", "..\\Escape2.wav", "/etc/Escape3.wav"}) {
        cVNNetMessage header;
        const QByteArray utf8(name);
        // The header length counts 8 fixed bytes, the name and its closing zero: 8 + 16 + 1 = 25
        // for the first name. One data byte follows, so this single message completes the upload
        // and the file appears under its final name.
        header.AppendDataBufferUWORD(UWORD(8 + utf8.size() + 1));
        header.AppendDataBufferUWORD(1);
        header.AppendDataBufferULONG(1);
        header.AppendDataBufferString(name);
        header.AppendDataBufferUBYTE('z');
        SendFromEditor(cPlaybackManager::PARAM_UPLOAD_HEADER_KEEP_NAME,
                       tBytes(header.GetDataBuffer(), header.GetDataBuffer() + header.GetLength()));
    }
    EXPECT_EQ(Entries(folders.audio), (QStringList{"Escape.wav", "Escape2.wav", "Escape3.wav"}));
    // The files are kept under the last part of their names, whichever kind of slash came before
    // it. The listing covers files and not folders, so the store file is all that may lie beside
    // the audio folder.
    EXPECT_EQ(Entries(folders.root.path()), QStringList{"nvram.bin"});
}

TEST_F(PlaybackManagerTest, NewHeaderAbandonsTheUnfinishedUploadAndItsPartialFile)
{
    const auto first = Messages(Source("First.wav", Pattern(90000, 1)));
    const QByteArray second = Pattern(10, 2);
    // Ten bytes fit into the header message, so sending it both abandons the first upload and
    // completes the second.
    const auto other = Messages(Source("Second.wav", second));
    SendFromEditor(cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK, first[0]);
    EXPECT_EQ(Entries(folders.audio), QStringList{"TMP00001 - First.wav"});

    SendFromEditor(cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK, other[0]);
    // The abandoned upload never became a track, so its number 1 is free for the next one.
    EXPECT_EQ(Entries(folders.audio), QStringList{"00001 - Second.wav"});
    EXPECT_TRUE(ReadFile(folders.audio + "/00001 - Second.wav") == second);
}

// The time-out runs on ticks the manager asks for only while an upload's time runs.
TEST_F(PlaybackManagerTest, UploadWithoutMessagesFor1750TicksLosesItsPartialFile)
{
    // A tick without an upload must not make the manager ask for more, or the unit would never
    // come to rest.
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_FALSE(manager->TakeTickDue()) << "no upload: at rest";
    const auto messages = Messages(Source("Slow.wav", Pattern(90000)));
    SendFromEditor(cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK, messages[0]);
    // Counts from 1 and stops short of the limit, so with 1750 ticks the loop runs 1749 times and
    // the upload survives. The single tick after the loop is the one that ends it.
    for (ULONG tick = 1; tick < cPlaybackManager::kUploadTimeoutTicks; ++tick) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    EXPECT_EQ(Entries(folders.audio), QStringList{"TMP00001 - Slow.wav"}) << "still within its time";
    EXPECT_TRUE(manager->IsUploading());

    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_TRUE(Entries(folders.audio).isEmpty());
    EXPECT_FALSE(manager->IsUploading());
    // The partial file was never in the track table, so removing it changes nothing for the
    // subscribers.
    EXPECT_TRUE(Received(4096).empty()) << "the track set is not announced again";
    EXPECT_FALSE(manager->TakeTickDue()) << "timed out: at rest again";
}

TEST_F(PlaybackManagerTest, NoNewTrackAfterTrack32767)
{
    ASSERT_TRUE(WriteFile(folders.audio + "/32767 - Last.wav", "x"));
    Make();
    // One past the largest number that may be used: the value stands for "no number left" and is
    // never given to a file.
    EXPECT_EQ(manager->NextTrackNumber(), 32768);
    const auto messages = Messages(Source("More.wav", "y"));
    SendFromEditor(cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK, messages[0]);
    // The refusal comes with the header, before any file is made, so no "TMP" file stays behind.
    EXPECT_EQ(Received(M_REPLY_FAIL).size(), 1u);
    EXPECT_EQ(Entries(folders.audio), QStringList{"32767 - Last.wav"});
    EXPECT_FALSE(manager->IsUploading());

    // A kept-name upload still goes.
    SendFromEditor(cPlaybackManager::PARAM_UPLOAD_HEADER_KEEP_NAME, Messages(Source("00002 - Two.wav", "2"))[0]);
    EXPECT_EQ(LastTrackList(), (tTracks{{2, "Two.wav"}, {32767, "Last.wav"}}));
}

// ---------------------------------------------------------------------------------------------
// Downloads and deletes

TEST_F(PlaybackManagerTest, UnknownTrackIsAnsweredEmptyAndABusySenderIgnoresRequests)
{
    // An unknown number is answered with an empty download message, so the requester need not wait
    // for a time-out.
    SendFromEditor(cPlaybackManager::PARAM_TRACK_DOWNLOAD, Word(9));
    auto answers = Received(cPlaybackManager::kDownloadMethod);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].payload.empty());

    // The editor stand-in never answers: the first download keeps sending, the second request
    // gets nothing.
    ASSERT_TRUE(WriteFile(folders.audio + "/00001 - a.wav", Pattern(60000)));
    Make();
    SendFromEditor(cPlaybackManager::PARAM_TRACK_DOWNLOAD, Word(1));
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    // The editor outlives the rebuilt manager, so the two messages are the empty answer from above
    // and the header of track 1.
    EXPECT_EQ(Received(cPlaybackManager::kDownloadMethod).size(), 2u) << "the header went out";
    // Track 9 is chosen on purpose: an idle manager would answer it at once with an empty message,
    // so an unchanged count proves that the request was ignored.
    SendFromEditor(cPlaybackManager::PARAM_TRACK_DOWNLOAD, Word(9));
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_EQ(Received(cPlaybackManager::kDownloadMethod).size(), 2u);
}

TEST_F(PlaybackManagerTest, DeleteRemovesTheFileThenTheEntryAndDeleteAllRestartsNumbering)
{
    ASSERT_TRUE(WriteFile(folders.audio + "/00003 - a.wav", "a"));
    ASSERT_TRUE(WriteFile(folders.audio + "/00010 - b.wav", "b"));
    ASSERT_TRUE(WriteFile(folders.audio + "/notes.txt", "n"));
    Make();
    SendFromEditor(cPlaybackManager::CMD_DELETE_TRACK, Word(3));
    EXPECT_EQ(LastTrackList(), (tTracks{{10, "b.wav"}}));
    // Deleting one track leaves files that are no tracks alone, whereas the delete-all below
    // empties the folder and takes notes.txt with it.
    EXPECT_EQ(Entries(folders.audio), (QStringList{"00010 - b.wav", "notes.txt"}));

    // Nothing to remove: nothing changes and nothing is sent.
    const size_t lists = Received(4096).size();
    // The number of lists is compared, not their content, because a repeated identical list would
    // otherwise go unnoticed.
    SendFromEditor(cPlaybackManager::CMD_DELETE_TRACK, Word(3));
    EXPECT_EQ(Received(4096).size(), lists);

    SendFromEditor(cPlaybackManager::CMD_DELETE_ALL_TRACKS, {});
    EXPECT_TRUE(QFileInfo(folders.audio).isDir());
    EXPECT_TRUE(Entries(folders.audio).isEmpty());
    EXPECT_EQ(LastTrackList(), tTracks{});
    EXPECT_EQ(manager->NextTrackNumber(), 1);

    // An upload straight after the delete-all shows that the folder can still be used and that the
    // restarted number really reaches the file name.
    ASSERT_TRUE(Upload(Source("New.wav", "n"), cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK,
                       cPlaybackManager::CMD_UPLOAD_BODY_NEW_TRACK));
    EXPECT_EQ(Entries(folders.audio), QStringList{"00001 - New.wav"});
}

// ---------------------------------------------------------------------------------------------
// Disk usage

struct sUsageCase
{
    // What the injected query returns for the volume, in bytes; the expected values below are in
    // kB.
    qint64 freeBytes;
    qint64 trackBytes; // one track of this size
    SLONG used;
    SLONG free;
};

// Inherits the whole fixture and adds the parameter, so the cases run against a manager set up as
// in the tests above.
class DiskUsageTest : public PlaybackManagerTest, public ::testing::WithParamInterface<sUsageCase>
{
};

TEST_P(DiskUsageTest, FreeLessTheReserveCappedByTheQuotaUsedRoundedUp)
{
    const sUsageCase& c = GetParam();
    QFile track(folders.audio + "/00001 - t.wav");
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    // Only the length matters, and it goes beyond 2 GB in the quota cases; growing the empty file
    // avoids writing that much data.
    ASSERT_TRUE(track.resize(c.trackBytes)); // sparse
    track.close();
    ASSERT_TRUE(WriteFile(folders.audio + "/other.bin", Pattern(4096)));
    freeBytes = c.freeBytes;
    // The manager was built in SetUp, before these files existed, so it has to read the folder
    // again. other.bin is no track and must not add its 4 kB to the usage.
    manager->RefreshTrackList();
    manager->UpdateNewObject(0, editor->GetHandle(), 4099, 4099);
    cFrameworkScope::PollAll();
    EXPECT_EQ(manager->KilobytesUsed(), c.used);
    EXPECT_EQ(manager->KilobytesFree(), c.free);
    const auto usage = Received(4099);
    ASSERT_EQ(usage.size(), 1u);
    // The payload is put back into a message so that the message class's own readers decode the
    // two values, at offsets 0 and 4.
    cVNNetMessage message;
    message.AppendDataBufferUBYTES(usage[0].payload.data(), UWORD(usage[0].payload.size()));
    EXPECT_EQ(message.GetDataBufferSLONG(0), c.used);
    EXPECT_EQ(message.GetDataBufferSLONG(4), c.free);
}

// Free is the volume's kB less a reserve of 50000, never below 0 and at most the quota less what
// is used: 60000 - 50000 = 10000, and 2621440 - 2621439 = 1. One byte over the quota counts as
// 2621441 kB used and gives 0 free, not -1.
INSTANTIATE_TEST_SUITE_P(Cases, DiskUsageTest,
                         ::testing::Values(sUsageCase{-1, 0, 0, 0},                             // volume unreadable
                                           sUsageCase{50000 * 1024LL, 1, 1, 0},                 // all reserved
                                           sUsageCase{50001 * 1024LL + 1023, 1024, 1, 1},       // kB rounded down
                                           sUsageCase{60000 * 1024LL, 1025, 2, 10000},          // used rounded up
                                           sUsageCase{1LL << 40, 2621439LL * 1024, 2621439, 1}, // quota caps free
                                           sUsageCase{1LL << 40, 2621440LL * 1024 + 1, 2621441, 0})); // over the quota

// ---------------------------------------------------------------------------------------------
// Split mono and the status block

TEST_F(PlaybackManagerTest, SplitMonoIsKeptAcrossRestartsAndAChangeStopsThePlayers)
{
    // Split mono is off in a fresh store, so the write of 0 that follows is no change and must
    // leave running players alone.
    EXPECT_FALSE(manager->SplitMono());
    SendFromEditor(cPlaybackManager::PARAM_SPLIT_MONO, {0});
    EXPECT_EQ(manager->mStops, 0) << "the same value stops nothing";
    SendFromEditor(cPlaybackManager::PARAM_SPLIT_MONO, {1});
    EXPECT_TRUE(manager->SplitMono());
    EXPECT_EQ(manager->mStops, 1);
    EXPECT_EQ(manager->mSplitMonoConfigurations, 1);

    // Passed on to the other subscribers, never back to the writer.
    cRecordingNetObject other("Other", 4);
    manager->AddObjectToInformList(0, other.GetHandle(), 4097, 4097, 0, 0, false);
    SendFromEditor(cPlaybackManager::PARAM_SPLIT_MONO, {1});
    // The value written was already 1, yet the other subscriber is told: passing on does not
    // depend on a change, while stopping the players does.
    EXPECT_EQ(other.CountReceived(4097), 1);
    EXPECT_EQ(Received(4097).size(), 0u);
    manager.reset();

    // The new store is opened on the same file as the old one, so the setting can only have come
    // from there.
    Make();
    EXPECT_TRUE(manager->SplitMono()) << "kept in the non-volatile store";

    // A damaged store starts from the default.
    manager.reset();
    // Made by hand because Make would open the store without the zero flag. The setting was 1
    // until now, so reading it as off shows that the old value is not taken over.
    store = folders.MakeStore(true);
    manager = std::make_unique<cRecordingPlaybackManager>(*store, false, folders.audio);
    EXPECT_FALSE(manager->SplitMono());
}

struct sStatusCase
{
    // Becomes the last part of the test's name, so it must be unique and consist of letters and
    // digits.
    const char* what;
    bool oldCodesAreStereo;
    // A full block has five bytes: version, track number with the high byte first, channel code
    // and split mono.
    tBytes block;
    // Selects the message: true restores the block with its split-mono byte and starts nothing;
    // false recalls the scene track, starts it if there is one, and leaves split mono as it is.
    bool applyAll;
    bool accepted;
    UWORD track;
    cPlayback::eChannel channel;
    bool started;
    bool splitMono;
};

class StatusTest : public PlaybackManagerTest, public ::testing::WithParamInterface<sStatusCase>
{
};

TEST_P(StatusTest, BlockSetsSceneTrackAndStartsItOnlyOnARecall)
{
    const sStatusCase& c = GetParam();
    // SetUp built the manager with the default meaning of old channel codes, so it is built again
    // with the one this case needs.
    Make(c.oldCodesAreStereo);
    cRecordingEventLogger log;
    SendFromEditor(c.applyAll ? M_ALL_SET_CURRENT_STORE : M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, c.block);

    EXPECT_EQ(manager->SceneTrack(), c.track);
    EXPECT_EQ(manager->SceneChannel(), c.channel);
    EXPECT_EQ(manager->SplitMono(), c.splitMono);
    if (c.started)
        EXPECT_EQ(manager->mStarts, (std::vector<std::pair<cPlayback::eChannel, UWORD>>{{c.channel, c.track}}));
    else
        EXPECT_TRUE(manager->mStarts.empty());
    // A refused block leaves the defaults checked above, track 0 and MonoLeft, and nothing is
    // sent. The log is checked just for a version above 2; for a short block or a bad channel no
    // text is demanded.
    if (!c.accepted) {
        EXPECT_TRUE(Received(4100).empty());
        if (!c.block.empty() && c.block[0] > 2) {
            EXPECT_TRUE(log.Contains(QString("Version number mismatch, Version  = %1").arg(c.block[0])));
        }
        return;
    }
    const auto scene = Received(4100);
    if (c.track != 0 || c.channel != cPlayback::MonoLeft) {
        ASSERT_EQ(scene.size(), 1u);
        // Track number with the high byte first, then the channel: the restored track 258 goes out
        // as 1, 2, 4.
        EXPECT_EQ(scene[0].payload, (tBytes{UBYTE(c.track >> 8), UBYTE(c.track), UBYTE(c.channel)}));
    }
    // Unlike a direct write of the parameter, a block that switches split mono on is announced to
    // the editor as well, although the editor sent it.
    EXPECT_EQ(Received(4097).size(), c.splitMono ? 1u : 0u);

    // The block read back is version 2.
    SendFromEditor(M_ALL_GET_CURRENT_STORE, {});
    const auto replies = Received(M_REPLY_OK);
    ASSERT_EQ(replies.size(), 1u);
    // A version 1 block comes back converted: with old codes read as stereo, {1, 0, 5, 1, 0} is
    // returned as {2, 0, 5, 4, 0}.
    EXPECT_EQ(replies[0].payload,
              (tBytes{2, UBYTE(c.track >> 8), UBYTE(c.track), UBYTE(c.channel), UBYTE(c.splitMono ? 1 : 0)}));
}

// Channel code 1 has three outcomes: in version 1 it becomes MonoRight or, where old codes are
// stereo, Stereo; in version 2 it is kept as OldMonoRight. RecallNoTrack shows that track 0 is
// accepted and stored but not started.
INSTANTIATE_TEST_SUITE_P(
    Blocks, StatusTest,
    ::testing::Values(
        sStatusCase{"Recall", false, {2, 0, 7, 3, 1}, false, true, 7, cPlayback::MonoRight, true, false},
        sStatusCase{"RecallNoTrack", false, {2, 0, 0, 4, 0}, false, true, 0, cPlayback::Stereo, false, false},
        sStatusCase{"Restore", false, {2, 1, 2, 4, 1}, true, true, 258, cPlayback::Stereo, false, true},
        sStatusCase{"V1Mono64", false, {1, 0, 5, 1, 0}, false, true, 5, cPlayback::MonoRight, true, false},
        sStatusCase{"V1Left64", false, {1, 0, 5, 0, 0}, true, true, 5, cPlayback::MonoLeft, false, false},
        sStatusCase{"V1Mono32", true, {1, 0, 5, 1, 0}, false, true, 5, cPlayback::Stereo, true, false},
        sStatusCase{"V2Kept32", true, {2, 0, 5, 1, 0}, true, true, 5, cPlayback::OldMonoRight, false, false},
        sStatusCase{"Version3", false, {3, 0, 5, 4, 1}, true, false, 0, cPlayback::MonoLeft, false, false},
        sStatusCase{"Short", false, {2, 0, 5, 4}, true, false, 0, cPlayback::MonoLeft, false, false},
        sStatusCase{"BadChannel", false, {2, 0, 5, 9, 0}, false, false, 0, cPlayback::MonoLeft, false, false}),
    [](const ::testing::TestParamInfo<sStatusCase>& info) { return std::string(info.param.what); });

TEST_F(PlaybackManagerTest, RequestsArePassedOnOrHandedToTheVariant)
{
    ASSERT_TRUE(WriteFile(folders.audio + "/00012 - Intro.wav", "riff"));
    Make(); // the track table now holds track 12
    cRecordingNetObject player("Soft Control", 4);
    for (UWORD method : {4101, 4102})
        manager->AddObjectToInformList(0, player.GetHandle(), method, method, 0, 0, false);
    // The two payloads differ in order: a play request has the channel mode before the track
    // number, a failure report has the track number first.
    SendFromEditor(cPlaybackManager::PARAM_PLAY_REQUEST, {4, 0, 12});
    SendFromEditor(cPlaybackManager::PARAM_PLAYBACK_FAILURE, {0, 12, 4});
    ASSERT_EQ(player.CountReceived(4102), 1);
    // The play request was sent first, so it is the player's first message, and it is passed on
    // byte for byte.
    EXPECT_EQ(player.Received()[0].payload, (tBytes{4, 0, 12}));
    EXPECT_EQ(player.CountReceived(4101), 1);
    // A play request starts its track (without it playback keys and scheduled tracks would do
    // nothing); an unknown mode or track is refused, reported, and not passed on.
    EXPECT_EQ(manager->mStarts, (std::vector<std::pair<cPlayback::eChannel, UWORD>>{{cPlayback::Stereo, 12}}));
    {
        vntest::cRecordingEventLogger log;
        SendFromEditor(cPlaybackManager::PARAM_PLAY_REQUEST, {5, 0, 12});
        SendFromEditor(cPlaybackManager::PARAM_PLAY_REQUEST, {2, 0, 13});
        EXPECT_TRUE(log.Contains("Play request for track 12 refused: unknown channel mode 5"));
        EXPECT_TRUE(log.Contains("Play request refused: no track 13"));
    }
    // Both counts still stand at one from the valid request, so neither refused request started
    // anything or reached the player.
    EXPECT_EQ(manager->mStarts.size(), 1u);
    EXPECT_EQ(player.CountReceived(4102), 1);

    // The first byte is the slot and the second the state. Of the three messages only this one may
    // reach the variant; an unknown state or a short payload is dropped before that.
    SendFromEditor(cPlaybackManager::PARAM_CHANGE_STATE, {1, cPlayback::Paused});
    SendFromEditor(cPlaybackManager::PARAM_CHANGE_STATE, {1, 7}); // no such state
    SendFromEditor(cPlaybackManager::PARAM_CHANGE_STATE, {1});    // short
    EXPECT_EQ(manager->mRequests, (std::vector<std::pair<UBYTE, cPlayback::ePlaybackState>>{{1, cPlayback::Paused}}));

    // A scene-track write stores without informing.
    SendFromEditor(cPlaybackManager::PARAM_SCENE_TRACK, {0, 9, 3});
    // Track 9 is not in the table, yet it is stored: a scene may name a track that does not exist
    // at the moment, whereas a play request for it would be refused.
    EXPECT_EQ(manager->SceneTrack(), 9);
    EXPECT_EQ(manager->SceneChannel(), cPlayback::MonoRight);
    EXPECT_TRUE(Received(4100).empty());
}

} // namespace

} // namespace PlaybackManagerTest
