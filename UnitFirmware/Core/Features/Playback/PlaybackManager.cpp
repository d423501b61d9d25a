/*
 * Keeps a folder of numbered audio files and a table of them in step, and answers the net messages
 * that list, upload, download, delete and play them. Messages come in through EntrypointMessage,
 * which checks lengths and passes them to a handler; a change to the files ends in
 * InformTrackSetChanged, which rescans the folder and tells the subscribers. Starting and stopping
 * sound is left to the virtual methods of a derived class. Broadcasts are built in one shared
 * message and answers in another, so each must be sent before the next is begun. An upload lives
 * across many messages and is ended by its last part, a new header or the tick's time-out.
 */
#include "UnitFirmware/Core/Features/Playback/PlaybackManager.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/System/DiskUtilities.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

cPlaybackManager::cPlaybackManager(cNonVolatileStorageManager& storage, bool oldCodesAreStereo,
                                   const QString& audioFolder)
    : cNetObject(kObjectName, kNumberOfParameters, true, false)
    , mOldCodesAreStereo(oldCodesAreStereo)
    , mAudioFolder(QDir::cleanPath(audioFolder.isEmpty() ? cFileLocations::AudioFileDirectory() : audioFolder))
    , mRecord(storage, kStartSentinel, kEndSentinel)
{
    // The cell has to be allocated before Close, which ends the record's layout.
    mSplitMono = mRecord.Allocate<UBYTE>();
    if (!mRecord.Close()) {
        // The default is stored before the sentinels are written, so they never mark a record
        // whose cell is still unset.
        mSplitMono.Set(0);
        mRecord.WriteSentinels();
    }
    // The folder has to exist before it is scanned. The scan also sets the number for the next new
    // track; disk usage is not measured until someone asks for it or the tracks change.
    EnsureAudioFolder();
    RefreshTrackList();
}

void cPlaybackManager::TickOnlyForUploads()
{
    SetTicksOnRequest();
    // A countdown already running needs its next tick asked for, or it would stand still after the
    // switch to ticks on request.
    if (mUploadTimeout != 0)
        RequestOwnTick();
}

cPlaybackManager::~cPlaybackManager()
{
    // Comes first, while the sender and the transfer that the message handlers use still exist.
    Unregister();
    // A partial upload stays on disk under its "TMP" name: it is neither listed nor counted.
    mDownloadSender.reset();
    mTransfer.reset();
}

void cPlaybackManager::EnsureAudioFolder()
{
    if (QFileInfo(mAudioFolder).isDir())
        return;
    // The folder itself is looked at again after mkpath, so success means a directory is really
    // there. Failure is reported but not fatal: the scan then finds no files and the list stays
    // empty.
    if (!QDir().mkpath(mAudioFolder) || !QFileInfo(mAudioFolder).isDir())
        DEBUG_ERR_TRACE("%s does not exist and could not be created",
                        qPrintable(QFileInfo(mAudioFolder).absoluteFilePath()));
}

// ---------------------------------------------------------------------------------------------
// Track table

bool cPlaybackManager::TrackNumberOfFileName(const QString& fileName, UWORD* number)
{
    // Only the first five characters count: "00012 - Song.wav" gives 12, while "TMP00012 -
    // Song.wav" fails at the T, which keeps unfinished uploads out of the list.
    if (fileName.size() < 5)
        return false;
    int value = 0;
    for (int i = 0; i < 5; ++i) {
        const QChar c = fileName.at(i);
        // Compared with the ASCII digits because QChar::isDigit would also accept digits of other
        // scripts, for which the subtraction below gives wrong values.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    // Numbers are signed 16-bit everywhere they travel: a larger one would come back as another.
    if (value > kHighestTrackNumber)
        return false;
    // A null pointer is allowed for callers that only want to know whether the name is a track's.
    if (number)
        *number = UWORD(value);
    return true;
}

void cPlaybackManager::RefreshTrackList()
{
    // Adds and replaces; entries leave the table only through the delete commands.
    int highest = 0;
    // The order is unspecified, so when two files start with the same number the one read last
    // takes the table entry.
    const QFileInfoList files = QDir(mAudioFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& file : files) {
        UWORD number = 0;
        if (!TrackNumberOfFileName(file.fileName(), &number))
            continue;
        sTrack& track = mTracks[number];
        track.mNumber = number;
        track.mName = TrackNameOfFileName(file.fileName());
        track.mPath = mAudioFolder + QLatin1Char('/') + file.fileName();
        highest = std::max(highest, int(number));
    }
    // Counts from the files on disk, not from the table: with 3 and 7 present the next is 8, and
    // the gap is not filled. Once 7 is deleted the next is 4. An empty folder gives 1.
    mNextTrackNumber = highest + 1;
}

bool cPlaybackManager::StartRequestedTrack(const cVNNetMessage& request)
{
    // A play request starts its track (else playback keys and scheduled tracks would do nothing).
    const UBYTE channel = request.GetDataBufferUBYTE(0);
    // Byte 0 is the channel mode and bytes 1 and 2 the track. The caller has already made sure
    // that three bytes are there.
    const UWORD track = request.GetDataBufferUWORD(1);
    if (!IsValidChannel(channel)) {
        DEBUG_ERR_TRACE("Play request for track %d refused: unknown channel mode %d", track, channel);
        return false;
    }
    // Asks the table, not the disk, so a file copied into the folder by other means is unknown
    // until the next scan.
    if (GetFilePath(track).isEmpty()) {
        DEBUG_ERR_TRACE("Play request refused: no track %d", track);
        return false;
    }
    StartPlaying(cPlayback::eChannel(channel), track);
    return true;
}

QString cPlaybackManager::GetFilePath(UWORD track) const
{
    const auto found = mTracks.find(track);
    return found == mTracks.end() ? QString() : found->second.mPath;
}

bool cPlaybackManager::PackTrackList(cVNNetMessage& message) const
{
    // Two bytes for the count, then two for each number plus its packed name. The sum is taken
    // before the message is touched and kept in an int, so it cannot wrap; the limit of 40000 also
    // makes the cast to UWORD below lossless.
    int length = 2;
    for (const auto& entry : mTracks)
        length += 2 + cVNNetMessage::GetQStringLength(entry.second.mName);
    if (length > kMaxTrackListLength) {
        DEBUG_ERR_TRACE("Message too long");
        // The caller must not send the message after this, as it holds no list.
        return false;
    }
    message.SetLength(0);
    message.SetMinCapacity(UWORD(length));
    message.AppendDataBufferUWORD(UWORD(mTracks.size()));
    for (const auto& entry : mTracks) {
        message.AppendDataBufferUWORD(entry.first);
        message.AppendDataBufferQString(entry.second.mName);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Disk usage

void cPlaybackManager::SetFreeSpaceQuery(tFreeSpaceQuery query)
{
    mFreeSpaceQuery = std::move(query);
}

void cPlaybackManager::RefreshDiskUsage()
{
    const qint64 freeBytes = mFreeSpaceQuery ? mFreeSpaceQuery(mAudioFolder) : DetermineFreeDiskSpace(mAudioFolder);
    // An unreadable volume reports -1, which counts as nothing free.
    const qint64 freeKilobytes = freeBytes > 0 ? freeBytes / 1024 : 0;
    // Part of the volume is held back from uploads. With 1048576 KB free, 998576 KB remain after
    // the 50000 KB reserve; below the reserve the result is 0, not negative.
    qint64 available = std::max<qint64>(freeKilobytes - kReservedKilobytes, 0);

    qint64 usedBytes = 0;
    const QFileInfoList files = QDir(mAudioFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& file : files) {
        if (TrackNumberOfFileName(file.fileName(), nullptr))
            usedBytes += file.size();
    }
    // The total is rounded up once, not per file: 1025 bytes in all count as 2 KB.
    const qint64 used = (usedBytes + 1023) / 1024;
    const qint64 quotaLeft = std::max<qint64>(kQuotaKilobytes - used, 0);
    // The tighter of the two limits wins: with 998576 KB available on the volume but 2000000 KB of
    // the quota used, 621440 KB are reported.
    available = std::min(available, quotaLeft);

    mKilobytesUsed = SLONG(std::min<qint64>(used, 0x7FFFFFFF));
    mKilobytesFree = SLONG(available);
}

// Sends the figures of the last RefreshDiskUsage, used before free, so callers refresh first when
// they need current ones.
void cPlaybackManager::PackDiskUsage(cVNNetMessage& message) const
{
    message.SetLength(0);
    message.AppendDataBufferSLONG(mKilobytesUsed);
    message.AppendDataBufferSLONG(mKilobytesFree);
}

// ---------------------------------------------------------------------------------------------
// Messages

cVNNetMessage& cPlaybackManager::BeginInform(UWORD method)
{
    // No connection and no source: InformOtherObjects then skips no subscriber.
    mInformMessage.SetLength(0);
    mInformMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mInformMessage.SetSource(cVNNetMessage::kNoHandle);
    mInformMessage.SetDestination(cVNNetMessage::kNoHandle);
    mInformMessage.SetMethod(method);
    // Callers append their data to this reference or send mInformMessage directly; both are the
    // same object, and the next call empties it.
    return mInformMessage;
}

// The counterpart of BeginInform for a single receiver: it addresses one handle on one connection
// and names this object as the source. The same rule holds, send before beginning another.
cVNNetMessage& cPlaybackManager::BeginUpdate(UWORD connectionId, UWORD handle, UWORD method)
{
    mReplyMessage.SetLength(0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(method);
    return mReplyMessage;
}

void cPlaybackManager::PackPlaybackStateMessage(cVNNetMessage& message, UBYTE slot, UWORD track,
                                                cPlayback::eChannel channel, cPlayback::ePlaybackState state,
                                                const QString& name)
{
    // Layout: slot at byte 0, track at 1, channel at 3, state at 4, then the name. Broadcasts and
    // first updates both go through here, so subscribers see one format.
    message.SetLength(0);
    message.AppendDataBufferUBYTE(slot);
    message.AppendDataBufferUWORD(track);
    message.AppendDataBufferUBYTE(UBYTE(channel));
    message.AppendDataBufferUBYTE(UBYTE(state));
    // Held in a local variable because constData points into it until the append is done.
    const QByteArray latin1 = name.toLatin1();
    message.AppendDataBufferString(latin1.constData());
}

void cPlaybackManager::InformPlaybackState(UBYTE slot, UWORD track, cPlayback::eChannel channel,
                                           cPlayback::ePlaybackState state, const QString& name)
{
    PackPlaybackStateMessage(BeginInform(PARAM_PLAYBACK_STATE), slot, track, channel, state, name);
    InformOtherObjects(mInformMessage);
}

void cPlaybackManager::SendPlaybackStateTo(UWORD connectionId, UWORD handle, UWORD method, UBYTE slot, UWORD track,
                                           cPlayback::eChannel channel, cPlayback::ePlaybackState state,
                                           const QString& name)
{
    cVNNetMessage& message = BeginUpdate(connectionId, handle, method);
    PackPlaybackStateMessage(message, slot, track, channel, state, name);
    SyscallSendMessage(message);
}

void cPlaybackManager::InformTrackSetChanged()
{
    // Adds and replaces entries but removes none, so a delete must take its entry out of mTracks
    // before calling this method.
    RefreshTrackList();
    // A list too long to pack is not sent, but the disk usage still goes out below.
    if (PackTrackList(BeginInform(PARAM_TRACK_LIST)))
        InformOtherObjects(mInformMessage);
    RefreshDiskUsage();
    PackDiskUsage(BeginInform(PARAM_DISK_USAGE));
    InformOtherObjects(mInformMessage);
}

void cPlaybackManager::SendSceneTrack()
{
    cVNNetMessage& message = BeginInform(PARAM_SCENE_TRACK);
    // The same three bytes that HandleSceneTrackWrite reads: track at 0, channel at 2.
    message.AppendDataBufferUWORD(mSceneTrack);
    message.AppendDataBufferUBYTE(UBYTE(mSceneChannel));
    InformOtherObjects(message);
}

void cPlaybackManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    switch (sourceMethod) {
    case PARAM_TRACK_LIST:
        if (PackTrackList(BeginUpdate(connectionId, handle, destinationMethod)))
            SyscallSendMessage(mReplyMessage);
        return;
    case PARAM_SPLIT_MONO:
        BeginUpdate(connectionId, handle, destinationMethod).AppendDataBufferUBYTE(UBYTE(SplitMono() ? 1 : 0));
        SyscallSendMessage(mReplyMessage);
        return;
    case PARAM_DISK_USAGE:
        // Measured afresh for each new subscriber, which means a scan of the folder.
        RefreshDiskUsage();
        PackDiskUsage(BeginUpdate(connectionId, handle, destinationMethod));
        SyscallSendMessage(mReplyMessage);
        return;
    case PARAM_SCENE_TRACK:
        BeginUpdate(connectionId, handle, destinationMethod).AppendDataBufferUWORD(mSceneTrack);
        mReplyMessage.AppendDataBufferUBYTE(UBYTE(mSceneChannel));
        SyscallSendMessage(mReplyMessage);
        return;
    // PARAM_PLAYBACK_STATE ends up here too, since this class holds no player state; a derived
    // class that has players overrides this method to answer it.
    default: cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
}

void cPlaybackManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case PARAM_SPLIT_MONO: HandleSplitMono(message); return;
    case PARAM_SCENE_TRACK: HandleSceneTrackWrite(message); return;
    case PARAM_PLAYBACK_FAILURE:
    case PARAM_PLAY_REQUEST:
        // One byte of channel mode and two of track, which StartRequestedTrack reads without
        // checking again.
        if (message.GetLength() < 3) {
            DEBUG_ERR_TRACE("Short playback message, method %d, %d bytes", method, message.GetLength());
            return;
        }
        // A refused request is not passed on, so subscribers hear of a play request only once its
        // track was handed to StartPlaying. Failure messages are passed on without any action
        // here.
        if (method == PARAM_PLAY_REQUEST && !StartRequestedTrack(message))
            return;
        InformOtherObjects(message);
        return;
    case PARAM_CHANGE_STATE:
        if (message.GetLength() < 2) {
            DEBUG_ERR_TRACE("Short playback state request, %d bytes", message.GetLength());
            return;
        }
        // Checked before the cast to the enum. The slot is passed on as received, so each override
        // has to expect any value from 0 to 255.
        if (message.GetDataBufferUBYTE(1) >= cPlayback::kNumberOfPlaybackStates) {
            DEBUG_ERR_TRACE("Unknown playback state %d", message.GetDataBufferUBYTE(1));
            return;
        }
        RequestChangePlaybackState(message.GetDataBufferUBYTE(0),
                                   cPlayback::ePlaybackState(message.GetDataBufferUBYTE(1)));
        return;
    case PARAM_TRACK_DOWNLOAD: HandleDownloadRequest(message); return;
    case PARAM_UPLOAD_BODY_KEEP_NAME: HandleUpload(message, false, false); return;
    case PARAM_UPLOAD_HEADER_KEEP_NAME: HandleUpload(message, true, false); return;
    case PARAM_UPLOAD_HEADER_NEW_TRACK: HandleUpload(message, true, true); return;
    case CMD_UPLOAD_BODY_NEW_TRACK: HandleUpload(message, false, true); return;
    case CMD_DELETE_TRACK: DeleteTrack(message); return;
    case CMD_DELETE_ALL_TRACKS: DeleteAllTracks(); return;
    // Both store commands share SetStatus: this one restores a configuration including split mono,
    // the next recalls a scene and may start its track.
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); return;
    case M_ALL_GET_CURRENT_STORE:
        PackStatus(BeginUpdate(message.GetConnectionId(), message.GetSource(), M_REPLY_OK));
        SyscallSendMessage(mReplyMessage);
        return;
    case M_REPLY_OK:
    case M_REPLY_FAIL:
        // The answer of a receiver to the empty message for an unknown track: nothing to do.
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

// ---------------------------------------------------------------------------------------------
// Uploads

void cPlaybackManager::HandleUpload(cVNNetMessage& message, bool header, bool newTrack)
{
    if (!mTransfer) {
        // With no upload open, an empty message has nothing to add or end, so it is dropped
        // without an answer.
        if (message.GetLength() == 0)
            return;
        mTransfer = cVNNetFileTransfer::Construct();
        mUploadFileName.clear();
    } else if (header && !mTransfer->IsDone()) {
        // A new file starts: what came of the earlier one is given up.
        DropUpload(true);
        mTransfer = cVNNetFileTransfer::Construct();
    }
    // Each message restarts the full time, taken or not. 1750 ticks for 35 s make a tick of 20 ms.
    mUploadTimeout = kUploadTimeoutTicks;
    RequestOwnTick();

    bool taken = false;
    // True while the file has yet to be opened; only then can a file name come back or a new track
    // number be used up.
    const bool opensFile = !mTransfer->IsHeaderDone() && message.GetLength() > 0;
    if (opensFile && newTrack && mNextTrackNumber > kHighestTrackNumber) {
        // The next number would not read back as a track: the file would be lost from the list.
        DEBUG_ERR_TRACE("No track number left for a new track after %d", kHighestTrackNumber);
        // Nothing is unpacked on this path, so taken stays false and the sender gets M_REPLY_FAIL.
        mTransfer->Close();
    } else {
        // With 12 as the next number, "Song.wav" is stored as "TMP00012 - Song.wav". An upload
        // that keeps its name gets just "TMP" in front, so that name must bring its own five
        // digits to be listed later.
        const QString prefix = newTrack ? QStringLiteral("TMP%1 - ").arg(mNextTrackNumber, 5, 10, QLatin1Char('0'))
                                        : QString::fromLatin1(kUploadPrefix);
        QString name;
        taken = mTransfer->UnpackMessage(message, QDir(mAudioFolder), prefix, opensFile ? &name : nullptr);
        // Remembered only when the message was taken, so that DropUpload never deletes a file this
        // upload did not open.
        if (opensFile && taken)
            mUploadFileName = name;
    }
    // The sender gets its answer before FinishUpload scans the folder and broadcasts the new list.
    SendNotice(taken ? M_REPLY_OK : M_REPLY_FAIL, message.GetConnectionId(), message.GetSource());

    if (mTransfer->IsDone())
        FinishUpload();
}

void cPlaybackManager::DropUpload(bool removePartialFile)
{
    // Has to be read before the reset, which destroys the object that knows it.
    const bool finished = mTransfer && mTransfer->IsDone();
    mTransfer.reset(); // closes the file
    // Done after the reset, because some platforms refuse to remove a file that is still open.
    if (removePartialFile && !finished && !mUploadFileName.isEmpty())
        QFile::remove(mAudioFolder + QLatin1Char('/') + mUploadFileName);
    mUploadFileName.clear();
}

void cPlaybackManager::FinishUpload()
{
    // Lets go of the file before it is renamed. It also makes IsUploading false and lets the next
    // message start a fresh transfer.
    mTransfer.reset();
    if (!mUploadFileName.isEmpty()) {
        const QString from = mAudioFolder + QLatin1Char('/') + mUploadFileName;
        // Cuts off the three letters of the prefix: "TMP00012 - Song.wav" becomes "00012 -
        // Song.wav", which the scan below then recognises as track 12.
        const QString to = mAudioFolder + QLatin1Char('/') + mUploadFileName.mid(int(qstrlen(kUploadPrefix)));
        // A name already taken leaves the upload under its "TMP" name, out of the list.
        if (QFileInfo::exists(from) && !QFileInfo::exists(to) && !QFile::rename(from, to))
            DEBUG_ERR_TRACE("Could not rename %s", qPrintable(from));
    }
    mUploadFileName.clear();
    InformTrackSetChanged();
    // Stops the countdown; a tick already asked for finds 0 and does nothing.
    mUploadTimeout = 0;
}

void cPlaybackManager::ActionTick()
{
    if (mUploadTimeout == 0)
        return;
    // The zero check above keeps this unsigned counter from wrapping. Subscribers are not told
    // when an upload is dropped, as its file was never in the list.
    if (--mUploadTimeout == 0 && mTransfer) {
        DEBUG_ERR_TRACE("Track upload timed out");
        DropUpload(true);
    }
    // Each request is good for one tick, so a running countdown renews it every time.
    if (mUploadTimeout != 0)
        RequestOwnTick();
}

// ---------------------------------------------------------------------------------------------
// Downloads and deletes

void cPlaybackManager::HandleDownloadRequest(cVNNetMessage& message)
{
    if (message.GetLength() < 2) {
        DEBUG_ERR_TRACE("Short track download request, %d bytes", message.GetLength());
        return;
    }
    // One download runs at a time; a request that comes in meanwhile gets no answer.
    if (mDownloadSender && mDownloadSender->uploadingFiles())
        return;
    // The finished sender goes before a new one is made under the same object name.
    mDownloadSender.reset();
    const QString path = GetFilePath(message.GetDataBufferUWORD(0));
    if (path.isEmpty()) {
        // An empty message under the download method tells the receiver that there is no such
        // track.
        SendNotice(kDownloadMethod, message.GetConnectionId(), message.GetSource());
        return;
    }
    mDownloadSender = std::make_unique<cVNNetFileSenderWithoutSeek>(kFileSenderName, message.GetConnectionId(),
                                                                    message.GetSource(), kDownloadMethod);
    mDownloadSender->SendFiles({path});
}

void cPlaybackManager::DeleteTrack(cVNNetMessage& message)
{
    if (message.GetLength() < 2) {
        DEBUG_ERR_TRACE("Short track delete request, %d bytes", message.GetLength());
        return;
    }
    const UWORD track = message.GetDataBufferUWORD(0);
    const QString path = GetFilePath(track);
    // When the file cannot be removed its entry stays, so the list keeps matching the disk.
    if (path.isEmpty() || !QFile::remove(path))
        return;
    // The file is already gone here, so the rescan cannot bring the entry back.
    mTracks.erase(track);
    InformTrackSetChanged();
}

void cPlaybackManager::DeleteAllTracks()
{
    // Takes the folder itself and everything in it, "TMP" files and subfolders included, which is
    // why it is made again right after.
    if (!QDir(mAudioFolder).removeRecursively())
        DEBUG_ERR_TRACE("Failed to delete some of the Audio directory");
    EnsureAudioFolder();
    // Emptied before the rescan, so files that could not be deleted come back into the list and
    // the rest stay out. With none left, numbering starts at 1 again.
    mTracks.clear();
    InformTrackSetChanged();
}

// ---------------------------------------------------------------------------------------------
// Settings and status

void cPlaybackManager::ApplySplitMono(bool splitMono)
{
    // Stored first, so that the two virtual calls below already see the new value through
    // SplitMono().
    mSplitMono.Set(UBYTE(splitMono ? 1 : 0));
    StopAllSlots();
    SetSplitMonoConfiguration();
}

void cPlaybackManager::HandleSplitMono(cVNNetMessage& message)
{
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("Short split mono message");
        return;
    }
    const bool splitMono = UBYTEToBool(message.GetDataBufferUBYTE(0));
    // Applying stops all slots, so a message that repeats the current setting must not interrupt
    // playback. It is still passed on to the subscribers.
    if (splitMono != SplitMono())
        ApplySplitMono(splitMono);
    InformOtherObjects(message);
}

void cPlaybackManager::HandleSceneTrackWrite(cVNNetMessage& message)
{
    if (message.GetLength() < 3 || !IsValidChannel(message.GetDataBufferUBYTE(2))) {
        DEBUG_ERR_TRACE("Bad scene track message, %d bytes", message.GetLength());
        return;
    }
    // Only remembered, nothing starts here. The number is not looked up, so a scene may name a
    // track that is uploaded later.
    mSceneTrack = message.GetDataBufferUWORD(0);
    mSceneChannel = cPlayback::eChannel(message.GetDataBufferUBYTE(2));
}

void cPlaybackManager::PackStatus(cVNNetMessage& message) const
{
    // One byte of version, two of track, one of channel and one of split mono make the 5 bytes of
    // kStatusLength. SetStatus reads them at 0, 1, 3 and 4, so both have to change together.
    message.SetLength(0);
    message.AppendDataBufferUBYTE(kStatusVersion);
    message.AppendDataBufferUWORD(mSceneTrack);
    message.AppendDataBufferUBYTE(UBYTE(mSceneChannel));
    message.AppendDataBufferUBYTE(UBYTE(SplitMono() ? 1 : 0));
}

bool cPlaybackManager::SetStatus(cVNNetMessage& message, bool applyAll)
{
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("Empty playback status block");
        return false;
    }
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != 1 && version != 2) {
        DEBUG_ERR_TRACE("Version number mismatch, Version  = %d", version);
        return false;
    }
    // Both versions have the same length; extra bytes at the end are ignored.
    if (message.GetLength() < kStatusLength) {
        DEBUG_ERR_TRACE("Short playback status block, %d bytes", message.GetLength());
        return false;
    }
    const UWORD track = message.GetDataBufferUWORD(1);
    int channel = message.GetDataBufferUBYTE(3);
    const bool splitMono = UBYTEToBool(message.GetDataBufferUBYTE(4));
    // The last check before anything is changed: a refused block leaves the scene track and the
    // split-mono setting as they were.
    if (!IsValidChannel(channel)) {
        DEBUG_ERR_TRACE("Bad playback channel %d in status block", channel);
        return false;
    }
    // First-version codes are turned into today's before anyone sees them.
    if (version == 1) {
        // A first-version code 1 becomes Stereo (4) on a unit with this flag and MonoRight (3) on
        // others. Without the flag, codes 2 to 4 stay as they are.
        if (mOldCodesAreStereo)
            channel = cPlayback::Stereo;
        else if (channel == cPlayback::OldMonoLeft)
            channel = cPlayback::MonoLeft;
        else if (channel == cPlayback::OldMonoRight)
            channel = cPlayback::MonoRight;
    }
    // Compared after the conversion, so an old block that means the current setting causes no
    // message.
    if (track != mSceneTrack || channel != mSceneChannel) {
        mSceneTrack = track;
        mSceneChannel = cPlayback::eChannel(channel);
        SendSceneTrack();
    }
    // A scene recall starts its track even when it is the same as before; track 0 stands for none.
    // The number is not checked against the table, so StartPlaying has to cope with an unknown
    // one.
    if (!applyAll && mSceneTrack != 0)
        StartPlaying(mSceneChannel, mSceneTrack);
    // A scene recall leaves split mono alone, as changing it would stop all slots.
    if (applyAll && splitMono != SplitMono()) {
        ApplySplitMono(splitMono);
        BeginInform(PARAM_SPLIT_MONO).AppendDataBufferUBYTE(UBYTE(SplitMono() ? 1 : 0));
        InformOtherObjects(mInformMessage);
    }
    return true;
}
