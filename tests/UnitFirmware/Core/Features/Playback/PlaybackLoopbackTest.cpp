// The track store reached the long way, as an editor reaches a unit: over loopback TCP through the
// running Syscall thread, with the editor's own sender, link and receiver.
#include "UnitFirmware/Core/Features/Playback/OrvelPlaybackManager.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include "tests/UnitFirmware/Core/Features/Playback/PlaybackTestSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace PlaybackLoopbackTest {
namespace {

using namespace playbacktest;
using vntest::cLoopbackStack;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using vntest::WaitUntil;

// GoogleTest takes ownership of the environment, so nothing here deletes it. The namespace-scope
// initialiser registers it before the tests are started.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

TEST(PlaybackOverTcp, UploadListAndDownloadATrack)
{
    sPlaybackFolders folders;
    auto store = folders.MakeStore();
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    auto manager = MakeNetObject<cOrvelPlaybackManager>(*store, folders.audio);
    {
        // The Syscall thread is already running and can reach the manager, so the query is
        // exchanged under the poll lock. It reports 2^40 bytes free, which keeps the upload
        // independent of the host's real disk.
        cPollLockGuard lock;
        manager->SetFreeSpaceQuery([](const QString&) { return qint64(1) << 40; });
    }

    // Upload as the editor does: header as a new track, bodies by command.
    const QString name = QString::fromUtf8("Ansage Straße.wav");
    const QByteArray content = Pattern(120000, 5);
    QDir().mkpath(folders.root.path() + "/send");
    ASSERT_TRUE(WriteFile(folders.root.path() + "/send/" + name, content));
    // The lambdas below are connected without a context object, so they run in whichever thread
    // emits the signal. The counters are therefore atomic, and they are declared outside the block
    // so that they outlive the sender.
    std::atomic<int> finished{0};
    std::atomic<int> errors{0};
    {
        auto sender = MakeNetObject<cVNNetFileSender>("Editor Track Sender",
                                                      cLoopbackStack::PathOf(cPlaybackManager::kObjectName).c_str(),
                                                      UWORD(cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK));
        sender->SetDualFileTransferParameter(cPlaybackManager::PARAM_UPLOAD_HEADER_NEW_TRACK,
                                             cPlaybackManager::CMD_UPLOAD_BODY_NEW_TRACK);
        QObject::connect(sender.get(), &cVNNetFileSenderBase::Finished, [&] { ++finished; });
        QObject::connect(sender.get(), &cVNNetFileSenderBase::errorEncountered, [&] { ++errors; });
        sender->SendFiles({folders.root.path() + "/send/" + name});
        // An error ends the wait as well, so a failed transfer shows up at once in the check below
        // instead of using up the whole minute.
        ASSERT_TRUE(WaitUntil([&] { return finished.load() == 1 || errors.load() > 0; }, 60000));
        EXPECT_EQ(errors.load(), 0);
    }
    // The audio folder started empty, so the new track gets number 1, written with five digits in
    // front of the name that was sent.
    EXPECT_EQ(Entries(folders.audio), QStringList{"00001 - " + name});
    EXPECT_TRUE(ReadFile(folders.audio + "/00001 - " + name) == content);

    // The list, through a link with sync-up.
    auto editor = MakeNetObject<cRecordingNetObject>("SM Playback Hub", 16);
    sParameterLinkingCommand link;
    link.SetSourcePath(cLoopbackStack::PathOf(cPlaybackManager::kObjectName).c_str());
    link.SourceParam = cPlaybackManager::PARAM_TRACK_LIST;
    link.SetDestinationPath("SM Playback Hub");
    link.DestParam = 4096;
    link.Sync = 1;
    gSystemBuilder->AddLinkCommandToList(link, false);
    ASSERT_TRUE(WaitUntil([&] { return editor->CountReceived(4096) > 0; }, 60000));
    sSeenMessage list;
    // The list may have arrived more than once by now; the loop keeps the last one, whose
    // connection and source also serve as the address for the download.
    for (const sSeenMessage& m : editor->Received())
        if (m.method == 4096)
            list = m;
    std::vector<std::pair<int, std::string>> tracks;
    ASSERT_TRUE(ParseTrackList(list.payload, &tracks));
    EXPECT_EQ(tracks, (std::vector<std::pair<int, std::string>>{{1, name.toStdString()}}));
    EXPECT_NE(list.connectionId, 0) << "it came over the connection";

    // The download, asked for over the same connection by the editor's receiver.
    const QString downloads = folders.root.path() + "/downloads";
    QDir().mkpath(downloads);
    auto receiver = MakeNetObject<cVNNetFileReceiver>("SM Track Receiver", downloads);
    {
        // The request is built by hand from the addresses in the received list: its connection
        // leads back to the unit, its source is the manager. The receiver's own handle goes in as
        // the source, so the file is sent there and not to the hub object.
        cPollLockGuard lock;
        cVNNetMessage request;
        request.SetConnectionId(list.connectionId);
        request.SetDestination(list.source);
        request.SetSource(receiver->GetHandle());
        request.SetMethod(cPlaybackManager::PARAM_TRACK_DOWNLOAD);
        request.AppendDataBufferUWORD(1);
        SyscallSendMessage(request);
    }
    // A file that does not exist yet or is half written simply compares unequal, so polling the
    // content also waits for the last message.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(downloads + "/00001 - " + name) == content; }, 60000));

    // The network objects go first, while the stack, the store and the folders they work with
    // still exist.
    receiver.reset();
    editor.reset();
    manager.reset();
}

} // namespace

} // namespace PlaybackLoopbackTest
