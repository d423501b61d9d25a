/*
 * Downloads a list of tracks one at a time. BeginDownload sends the first request; after that each
 * incoming file message drives the next step: the base receiver handles it, and once no file is
 * open RequestNextTrack asks for another track. The status leaves RUNNING when the list is used up
 * or a step fails, and completed follows in both cases, so a listener must read Status to tell
 * them apart.
 */
#include "SystemManager/Playback/ConfigAudioDownloader.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

cConfigAudioDownloader::cConfigAudioDownloader(const char* name, UWORD managerConnection, UWORD managerHandle,
                                               const QString& folder, const QList<int>& tracks, QObject* parent)
    : cQObjectCppOwned(parent)
    , cVNNetFileReceiver(name, folder)
    , mTracks(tracks)
    , mManagerConnection(managerConnection)
    , mManagerHandle(managerHandle)
{
}

cConfigAudioDownloader::~cConfigAudioDownloader() = default;

void cConfigAudioDownloader::BeginDownload()
{
    bool done = false;
    {
        cPollLockGuard lock;
        done = RequestNextTrack();
    }
    // Emitted after the guard's scope has closed, so a directly connected slot does not run under
    // this lock.
    if (done)
        emit completed();
}

void cConfigAudioDownloader::Finish(eStatus status)
{
    mStatus.store(status);
}

bool cConfigAudioDownloader::RequestNextTrack()
{
    // The count of requests is also the index of the next track: with three tracks, the fourth
    // call finds 3 >= 3 and completes.
    if (mRequestsSent >= mTracks.size()) {
        Finish(COMPLETE);
        return true;
    }
    // Nothing goes to a manager that was never found: the download fails instead.
    if (mManagerConnection == 0xFFFF || mManagerHandle == 0xFFFF) {
        DEBUG_ERR_TRACE("The unit's playback manager has not been found; no track is downloaded");
        Finish(FAILED);
        return true;
    }
    // The message object is reused, so its old payload is cleared before the new track number is
    // appended.
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(mManagerConnection);
    mOutgoingMessage.SetDestination(mManagerHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(PARAM_TRACK_DOWNLOAD);
    mOutgoingMessage.AppendDataBufferUWORD(UWORD(mTracks[mRequestsSent]));
    ++mRequestsSent;
    SyscallSendMessage(mOutgoingMessage);
    return false;
}

void cConfigAudioDownloader::UpdateProgress()
{
    if (mTracks.isEmpty())
        return;
    // The track in flight is not counted as done: third of four requested and 0.5 received gives
    // (2 + 0.5) * 100 / 4 = 62.
    const double done = double(std::max(mRequestsSent - 1, 0)) + double(ReceivingProgress());
    mProgress.store(int(done * 100.0 / double(mTracks.size())));
    emit progressChanged();
}

void cConfigAudioDownloader::EntrypointMessage(cVNNetMessage& message)
{
    if (message.GetMethod() != kTransferMethod) {
        cVNNetFileReceiver::EntrypointMessage(message);
        return;
    }
    if (mStatus.load() != RUNNING) {
        DEBUG_TRACE("A track file message after the download ended; ignored");
        return;
    }
    if (!IsReceiving() && message.GetLength() == 0) {
        // The unit has no such track (it was deleted after the list was read).
        DEBUG_ERR_TRACE("The unit has no track %d to download", mTracks.value(mRequestsSent - 1));
        Finish(FAILED);
        emit completed();
        return;
    }
    // Must run first: LastResult and IsReceiving are read below for the message just handled.
    cVNNetFileReceiver::EntrypointMessage(message);
    bool done = false;
    if (!LastResult()) {
        // A refused message, or a transfer the sender gave up inside the file: that track is
        // not in the folder, so the download has failed.
        Finish(FAILED);
        done = true;
    } else if (!IsReceiving()) {
        done = RequestNextTrack();
    }
    UpdateProgress();
    if (done)
        emit completed();
}
