/*
 * Shows a unit's audio playback manager to QML: its tracks, its players, its disk usage and the
 * split mono setting, with uploads, deletions and a download of all tracks. Reports from the unit
 * are checked and decoded in EntrypointMessage on the Syscall thread, then cross to the GUI thread
 * as queued Internal signals, whose slots alone change the models. Play, state and split mono
 * requests leave through parameter links, while deletions are addressed straight to the manager
 * and need FoundObject to have reported it. The poll lock is held while the networked objects are
 * made, used for sending and taken down at the end.
 */
#include "SystemManager/Playback/AudioPlaybackBackend.h"

#include "AES-Standards/Convert.h"
#include "SystemManager/Core/UnitFactsInterface.h"
#include "SystemManager/Playback/ConfigAudioDownloader.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include <QtCore/QFileInfo>

#include <cstring>

namespace {

// High byte first: track 300, which is 0x012C, becomes the bytes 01 2C.
QByteArray WordBytes(UWORD value)
{
    QByteArray bytes;
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
    return bytes;
}

/// The NUL-terminated text at offset, as UTF-8; false when no terminator follows inside the
/// message.
bool ReadTerminatedText(const cVNNetMessage& message, int offset, QString& text, int& next)
{
    const int length = message.GetLength();
    // An offset equal to the length is refused as well, since even an empty text needs its
    // terminator.
    if (offset < 0 || offset >= length)
        return false;
    const char* start = reinterpret_cast<const char*>(message.GetDataBuffer()) + offset;
    // The search is bounded by the bytes left in the message, so an unterminated text cannot run
    // past its end. The text "Intro" at offset 4 has size 5, and next becomes 10, one past the
    // terminator. When this returns false, neither output has been written.
    const void* nul = std::memchr(start, 0, size_t(length - offset));
    if (!nul)
        return false;
    const int size = int(static_cast<const char*>(nul) - start);
    text = QString::fromUtf8(start, size);
    next = offset + size + 1;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Items

cAudioPlaybackTrack::cAudioPlaybackTrack(int uniqueIndex, const QString& name, QObject* parent)
    : cQObjectCppOwned(parent)
    , mName(name)
    , mUniqueIndex(uniqueIndex)
{
}

cPlayingTrack::cPlayingTrack(UBYTE slotNumber, QObject* parent)
    : cQObjectCppOwned(parent)
    , mSlotNumber(slotNumber)
{
}

// Only asks for the change: mPlayState moves when a player report reaches setPlayState. An idle
// player ignores the call, because there is nothing to pause or resume; a track is started with
// startPlayingTrack.
void cPlayingTrack::playPause()
{
    if (mPlayState == cPlayback::Playing)
        emit requestStateChange(mSlotNumber, cPlayback::Paused);
    else if (mPlayState == cPlayback::Paused)
        emit requestStateChange(mSlotNumber, cPlayback::Playing);
}

void cPlayingTrack::stop()
{
    if (mPlayState != cPlayback::Idle)
        emit requestStateChange(mSlotNumber, cPlayback::Idle);
}

void cPlayingTrack::setName(QString name)
{
    if (name == mName)
        return;
    mName = name;
    emit nameChanged(mName);
    // The label contains the name, so a new name changes both.
    emit labelChanged();
}

QString cPlayingTrack::ChannelText(cPlayback::eChannel channel)
{
    switch (channel) {
    case cPlayback::MonoLeft: return QStringLiteral("Mono 1");
    case cPlayback::MonoRight: return QStringLiteral("Mono 2");
    case cPlayback::Stereo: return QStringLiteral("Stereo");
    default: return QStringLiteral("Undefined");
    }
}

// Put together on each read from the channel mode and the name, for example "Stereo - Intro".
// Nothing is cached, so both setters have to emit labelChanged.
QString cPlayingTrack::label() const
{
    return ChannelText(mChannel) + QStringLiteral(" - ") + mName;
}

void cPlayingTrack::setPlayState(cPlayback::ePlaybackState state)
{
    if (state == mPlayState)
        return;
    mPlayState = state;
    emit playStateChanged(mPlayState);
}

void cPlayingTrack::setChannel(cPlayback::eChannel channel)
{
    if (channel == mChannel)
        return;
    mChannel = channel;
    emit channelChanged();
    emit labelChanged();
}

cTrackNameBackend::cTrackNameBackend(cAudioPlaybackBackend& backend)
    : cQObjectCppOwned(&backend)
    , mBackend(backend)
{
}

QString cTrackNameBackend::labelForUniqueIndex(int uniqueIndex) const
{
    // Index 0 means that no track is chosen and is answered before the lookup, so a track numbered
    // 0 would not be named here.
    if (uniqueIndex == 0)
        return QStringLiteral("No track chosen");
    // The number is filled in first and the name last, so a percent sign inside a name is not
    // taken for a place marker.
    if (const cAudioPlaybackTrack* track = mBackend.Track(uniqueIndex))
        return QStringLiteral("%1: %2").arg(uniqueIndex).arg(track->name());
    return QStringLiteral("%1: <Track deleted>").arg(uniqueIndex);
}

QString cTrackNameBackend::titleForUniqueIndex(int uniqueIndex) const
{
    // Index 0 skips the lookup and gets the same text as a track that is no longer in the list.
    if (const cAudioPlaybackTrack* track = uniqueIndex == 0 ? nullptr : mBackend.Track(uniqueIndex))
        return track->name();
    return QStringLiteral("<Track deleted>");
}

// ---------------------------------------------------------------------------------------------
// Construction and tear-down

cAudioPlaybackBackend::cAudioPlaybackBackend(const cUnitFactsInterface& facts, QObject* parent)
    : cQObjectCppOwned(parent)
    , cSeekObject(kName, kNumberOfParameters, false, 0)
    , mFacts(facts)
    , mUnitType(facts.UnitType())
    , mManagerPath(facts.ConnectedUnitPath(kUnitObjectName))
    , mTrackList(new cQmlObjectListModel<cAudioPlaybackTrack>(this))
    , mCurrentlyPlaying(new cQmlObjectListModel<cPlayingTrack>(this))
{
    ConnectToRemote();
    QList<cPlayingTrack*> players;
    // Each player sits at the list index equal to its slot number.
    // InternalSlotPlaybackStateChangedSlot relies on this when it finds a player by the slot in a
    // report.
    for (int slot = 0; slot < mFacts.NumberOfPlaybackSlots(); ++slot) {
        auto* player = new cPlayingTrack(UBYTE(slot), this);
        connect(player, &cPlayingTrack::requestStateChange, this, &cAudioPlaybackBackend::requestStateChangeSlot);
        players.append(player);
    }
    mCurrentlyPlaying->append(players);

    // The four Internal signals are emitted on the Syscall thread. Queued connections carry copies
    // of their arguments to the GUI thread, where the models and the items QML shows may be
    // changed.
    connect(this, &cAudioPlaybackBackend::InternalSlotPlaybackStateChangedSignal, this,
            &cAudioPlaybackBackend::InternalSlotPlaybackStateChangedSlot, Qt::QueuedConnection);
    connect(this, &cAudioPlaybackBackend::InternalDiskUsageChangedSignal, this,
            &cAudioPlaybackBackend::InternalDiskUsageChangedSlot, Qt::QueuedConnection);
    connect(this, &cAudioPlaybackBackend::InternalSplitMonoChangedSignal, this,
            &cAudioPlaybackBackend::InternalSplitMonoChangedSlot, Qt::QueuedConnection);
    connect(this, &cAudioPlaybackBackend::InternalTrackListChangedSignal, this,
            &cAudioPlaybackBackend::InternalTrackListChangedSlot, Qt::QueuedConnection);
    // Comes after the connections, so that the first values the links bring find their slots
    // attached.
    CreateAssignments();
    mTrackNameBackend = new cTrackNameBackend(*this);
}

cAudioPlaybackBackend::~cAudioPlaybackBackend()
{
    // Serves a backend destroyed without UnregisterAndDeleteLater; otherwise both transfer objects
    // are gone by now and the two resets do nothing.
    cPollLockGuard lock;
    mUploader.reset();
    mDownloader.reset();
    Unregister();
}

void cAudioPlaybackBackend::ConnectToRemote()
{
    {
        cPollLockGuard lock;
        SeekObject(mManagerPath.c_str());
        // A repeated call seeks the manager again but keeps the uploader, so its signals are not
        // connected a second time.
        if (!mUploader) {
            mUploader.reset(new cVNNetFileSender(kUploaderName, mManagerPath.c_str(), CMD_UPLOAD_BODY_NEW_TRACK));
            // The sender reports from either thread: QML hears of it on its own.
            connect(mUploader.get(), &cVNNetFileSenderBase::filesRemainingChanged, this,
                    &cAudioPlaybackBackend::filesRemainingChanged, Qt::QueuedConnection);
            connect(mUploader.get(), &cVNNetFileSenderBase::fileProgressChanged, this,
                    &cAudioPlaybackBackend::fileProgressChanged, Qt::QueuedConnection);
            connect(mUploader.get(), &cVNNetFileSenderBase::Finished, this, &cAudioPlaybackBackend::uploadEnded,
                    Qt::QueuedConnection);
            connect(mUploader.get(), &cVNNetFileSenderBase::errorEncountered, this, &cAudioPlaybackBackend::uploadEnded,
                    Qt::QueuedConnection);
        }
    }
    // The flag records that this method has run, not that the manager was found; that is known
    // only once FoundObject is called. The signal goes out after the poll lock is released, so
    // handlers do not run under it.
    if (!mConnectedToRemote) {
        mConnectedToRemote = true;
        emit connectedToRemoteChanged();
    }
}

void cAudioPlaybackBackend::CreateAssignments()
{
    // Without a system builder there is nowhere to queue links, and the backend stays unlinked.
    if (!gSystemBuilder)
        return;
    struct sLink
    {
        UWORD mParameter;
        bool mFromUnit;
        bool mSync;
        bool mBoth;
    };
    // Reports come from the unit and requests go to it, with the same parameter number at both
    // ends. The four reports ask for a sync, and of these split mono and disk usage are marked as
    // linked both ways. The two requests carry neither flag: they are one-time orders, not values
    // to keep equal.
    for (const sLink& link :
         {sLink{PARAM_TRACK_LIST, true, true, false}, sLink{PARAM_PLAYBACK_STATE, true, true, false},
          sLink{PARAM_SPLIT_MONO, true, true, true}, sLink{PARAM_DISK_USAGE, true, true, true},
          sLink{PARAM_PLAY_REQUEST, false, false, false}, sLink{PARAM_CHANGE_STATE, false, false, false}}) {
        const char* unit = mManagerPath.c_str();
        QueueParameterLink(link.mFromUnit ? unit : kName, link.mParameter, link.mFromUnit ? kName : unit,
                           link.mParameter, link.mSync, link.mBoth);
    }
}

void cAudioPlaybackBackend::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        // A running send is cancelled before its sender is destroyed, and both transfers go before
        // this object unregisters, all within one hold of the poll lock. The deletion itself waits
        // for the event loop, so a caller still inside one of the backend's own signals returns to
        // a live object.
        if (mUploader)
            mUploader->CancelSend();
        mUploader.reset();
        mDownloader.reset();
        Unregister();
    }
    deleteLater();
}

// ---------------------------------------------------------------------------------------------
// Properties

QObject* cAudioPlaybackBackend::trackNameBackend() const
{
    return mTrackNameBackend;
}

QStringList cAudioPlaybackBackend::trackListStrings() const
{
    QStringList names;
    for (const cAudioPlaybackTrack* track : mTrackList->toList())
        names.append(track->name());
    return names;
}

QStringList cAudioPlaybackBackend::trackListStringsWithID() const
{
    QStringList names;
    for (const cAudioPlaybackTrack* track : mTrackList->toList())
        names.append(QStringLiteral("%1: %2").arg(track->uniqueIndex()).arg(track->name()));
    return names;
}

float cAudioPlaybackBackend::fileProgress() const
{
    // The uploader is gone between UnregisterAndDeleteLater and the actual deletion. The three
    // upload properties can still be read then and give idle values.
    return mUploader ? mUploader->fileProgress() : 0.0f;
}

UBYTE cAudioPlaybackBackend::filesRemaining() const
{
    return mUploader ? mUploader->filesRemaining() : 0;
}

bool cAudioPlaybackBackend::uploadingFiles() const
{
    return mUploader && mUploader->uploadingFiles();
}

QString cAudioPlaybackBackend::SizeText(qint64 kilobytes)
{
    // The unit changes at 700 rather than 1024, so large values stay short: 699 gives "699kB", 700
    // gives "0.7MB", and 716800, which is 700 * 1024, gives "0.7GB".
    constexpr qint64 kSwitch = 700;
    if (kilobytes < kSwitch)
        return QStringLiteral("%1kB").arg(kilobytes);
    if (kilobytes < kSwitch * 1024)
        return QStringLiteral("%1MB").arg(double(kilobytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1GB").arg(double(kilobytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

bool cAudioPlaybackBackend::exclusiveSplitMono() const
{
    // Takes both the large unit type and at least two players; a large unit with a single slot
    // does not qualify.
    return mUnitType == kLargeUnitType && mCurrentlyPlaying->count() >= 2;
}

bool cAudioPlaybackBackend::supportsFLAC() const
{
    return mUnitType == kLargeUnitType;
}

int cAudioPlaybackBackend::currentlyPlayingCount() const
{
    int count = 0;
    for (const cPlayingTrack* player : mCurrentlyPlaying->toList())
        if (player->playState() != cPlayback::Idle)
            ++count;
    return count;
}

bool cAudioPlaybackBackend::currentlyPlayingMaximum() const
{
    // With no players at all, 0 equals 0 and this is true.
    return currentlyPlayingCount() == mCurrentlyPlaying->count();
}

int cAudioPlaybackBackend::positionForUniqueIndex(int uniqueIndex) const
{
    // A track's number is not its place in the list: with tracks 3, 7 and 9, number 7 gives
    // position 1. An unknown number gives -1, which Track turns into null.
    const QList<cAudioPlaybackTrack*> tracks = mTrackList->toList();
    for (int i = 0; i < tracks.size(); ++i)
        if (tracks[i]->uniqueIndex() == uniqueIndex)
            return i;
    return -1;
}

cAudioPlaybackTrack* cAudioPlaybackBackend::Track(int uniqueIndex) const
{
    const int position = positionForUniqueIndex(uniqueIndex);
    // The pointer is good only until the next track list arrives, because
    // InternalTrackListChangedSlot deletes all the old items. Look the track up again instead of
    // keeping it.
    return position < 0 ? nullptr : mTrackList->at(position);
}

bool cAudioPlaybackBackend::FindTrackName(int uniqueIndex, QString& name) const
{
    for (const cAudioPlaybackTrack* track : Tracks()) {
        if (track->uniqueIndex() == uniqueIndex) {
            name = track->name();
            return true;
        }
    }
    // name keeps what the caller had in it when no track matches.
    return false;
}

QMetaObject::Connection cAudioPlaybackBackend::OnTrackNamesChanged(QObject* receiver, std::function<void()> call)
{
    // The receiver is the connection's context: call runs in the receiver's thread, and the
    // connection ends when the receiver is destroyed.
    return connect(this, &cAudioPlaybackBackend::trackNamesChanged, receiver, std::move(call));
}

// ---------------------------------------------------------------------------------------------
// Sends

void cAudioPlaybackBackend::InformLinked(UWORD method, const QByteArray& payload)
{
    // Goes to whatever is linked to the parameter, which CreateAssignments sets up, so no handle
    // is needed here. Unlike SendToManager, it does not ask whether the manager was found.
    cPollLockGuard lock;
    InformOtherObjects(method, reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
}

void cAudioPlaybackBackend::SendToManager(UWORD method, const QByteArray& payload)
{
    // Nothing goes to a manager that was not found.
    if (!IsFound()) {
        DEBUG_ERR_TRACE("The unit's playback manager has not been found; command %d not sent", method);
        return;
    }
    cPollLockGuard lock;
    cVNNetMessage message;
    // Connection and handle are the pair that FoundObject stores from the Syscall thread, hence
    // the atomic loads.
    message.SetConnectionId(mConnection.load());
    message.SetDestination(mObjectHandle.load());
    message.SetSource(mHandle);
    message.SetMethod(method);
    if (!payload.isEmpty())
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
    SyscallSendMessage(message);
}

void cAudioPlaybackBackend::startPlayingTrack(int Channel, int TrackNumber)
{
    // Three bytes: the channel, then the track number with its high byte first. Channel 1 with
    // track 300 gives 01 01 2C. Both values are narrowed, so the caller keeps Channel within 0 to
    // 255 and TrackNumber within 0 to 65535.
    InformLinked(PARAM_PLAY_REQUEST, QByteArray(1, char(UBYTE(Channel))) + WordBytes(UWORD(TrackNumber)));
}

void cAudioPlaybackBackend::requestStateChangeSlot(UBYTE SlotNumber, cPlayback::ePlaybackState State)
{
    // Two bytes, slot then wanted state. The player itself is left unchanged until the unit
    // reports back.
    QByteArray payload;
    payload.append(char(SlotNumber));
    payload.append(char(UBYTE(State)));
    InformLinked(PARAM_CHANGE_STATE, payload);
}

void cAudioPlaybackBackend::setSplitMono(bool splitMono)
{
    if (splitMono == mSplitMono)
        return;
    // The new value is sent and then shown at once, without waiting for the unit. If the same
    // value comes back, InternalSplitMonoChangedSlot sees no difference and stays silent.
    InformLinked(PARAM_SPLIT_MONO, QByteArray(1, char(BoolToUBYTE(splitMono))));
    mSplitMono = splitMono;
    emit splitMonoChanged();
}

void cAudioPlaybackBackend::deleteTrack(UWORD TrackNumber)
{
    // The local list is not touched. The track leaves it when the next track list arrives without
    // it.
    SendToManager(CMD_DELETE_TRACK, WordBytes(TrackNumber));
}

void cAudioPlaybackBackend::deleteAllTracks()
{
    SendToManager(CMD_DELETE_ALL_TRACKS, QByteArray());
}

// ---------------------------------------------------------------------------------------------
// Uploads

qint64 cAudioPlaybackBackend::KilobytesNeeded(const QStringList& paths)
{
    qint64 kilobytes = 0;
    // Rounded up file by file: 1 byte and 1024 bytes both count as 1 kB, 1025 bytes as 2. A file
    // that does not exist has size 0 and adds nothing.
    for (const QString& path : paths)
        kilobytes += (QFileInfo(path).size() + 1023) / 1024;
    return kilobytes;
}

bool cAudioPlaybackBackend::UploadFilesToUnit(const QStringList& paths, bool keepNames, bool usedCountsAsFree)
{
    if (!mUploader) {
        DEBUG_ERR_TRACE("Could not upload file");
        return false;
    }
    if (keepNames)
        mUploader->SetDualFileTransferParameter(PARAM_UPLOAD_HEADER_KEEP_NAME, PARAM_UPLOAD_BODY_KEEP_NAME);
    else
        mUploader->SetDualFileTransferParameter(PARAM_UPLOAD_HEADER_NEW_TRACK, CMD_UPLOAD_BODY_NEW_TRACK);
    // Files still waiting in the uploader will take space as well, so they are counted with the
    // new ones.
    const qint64 needed = KilobytesNeeded(paths) + KilobytesNeeded(mUploader->FilePathsRemaining());
    // With 1000 kB free and 500 kB used, 1200 kB is accepted only when the used space counts as
    // free, because then 1500 kB are available. Both figures are the last ones the unit reported.
    const qint64 available = qint64(mKBytesFree) + (usedCountsAsFree ? qint64(mKBytesUsed) : 0);
    if (needed > available) {
        // When names are kept, a lack of space is only traced and the caller learns of it from the
        // result; otherwise QML is told through notEnoughSpace.
        if (keepNames)
            DEBUG_ERR_TRACE("Unable to restore config audio, needed %d kB but only %d available (Free: %d Used: %d)",
                            int(needed), int(available), mKBytesFree, mKBytesUsed);
        else
            emit notEnoughSpace();
        return false;
    }
    // From here the sender works on its own: true means that the files were handed to it, not that
    // they have arrived.
    mUploader->SendFiles(paths);
    return true;
}

void cAudioPlaybackBackend::uploadFiles(QList<QUrl> Urls)
{
    QStringList paths;
    for (const QUrl& url : Urls)
        paths.append(url.toLocalFile());
    // These become new tracks and may use free space only.
    UploadFilesToUnit(paths, false, false);
    if (!paths.isEmpty())
        emit audioFileChosen(paths.first());
}

// ---------------------------------------------------------------------------------------------
// Download of every track

void cAudioPlaybackBackend::DownloadAllAudio(const QString& folder)
{
    // One download at a time: a call while one exists is ignored, and the running one keeps its
    // folder.
    if (mDownloader)
        return;
    // Numbers are taken rather than item pointers, since the items are deleted whenever a new
    // track list arrives.
    QList<int> tracks;
    for (const cAudioPlaybackTrack* track : mTrackList->toList())
        tracks.append(track->uniqueIndex());
    {
        cPollLockGuard lock;
        mDownloader.reset(
            new cConfigAudioDownloader(kDownloaderName, mConnection.load(), mObjectHandle.load(), folder, tracks));
    }
    // Connected before BeginDownload, so that an early end is not missed. The queued connection
    // also lets downloadAllAudioCompletedSlot destroy the downloader without doing so inside the
    // downloader's own signal.
    connect(mDownloader.get(), &cConfigAudioDownloader::completed, this,
            &cAudioPlaybackBackend::downloadAllAudioCompletedSlot, Qt::QueuedConnection);
    connect(mDownloader.get(), &cConfigAudioDownloader::progressChanged, this,
            &cAudioPlaybackBackend::downloadAllAudioProgressChanged, Qt::QueuedConnection);
    mDownloader->BeginDownload();
}

int cAudioPlaybackBackend::DownloadAllAudioStatus() const
{
    return mDownloader ? mDownloader->Status() : cConfigAudioDownloader::NO_DOWNLOAD;
}

int cAudioPlaybackBackend::DownloadAllAudioProgress() const
{
    return mDownloader ? mDownloader->progress() : 0;
}

void cAudioPlaybackBackend::downloadAllAudioCompletedSlot()
{
    // Read before the reset, after which the status would be NO_DOWNLOAD and a finished download
    // would be announced as failed. With the downloader gone before the signals go out, a handler
    // can start the next download at once.
    const int status = DownloadAllAudioStatus();
    mDownloader.reset();
    if (status == cConfigAudioDownloader::COMPLETE)
        emit downloadAllAudioComplete();
    else
        emit downloadAllAudioFailed();
}

// ---------------------------------------------------------------------------------------------
// The Syscall thread

void cAudioPlaybackBackend::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    // The result is stored even when the search failed, so an address from an earlier search does
    // not linger.
    mObjectHandle.store(handle);
    mConnection.store(connectionId);
    if (connectionId == kNotFound || handle == kNotFound)
        DEBUG_ERR_TRACE("The unit's playback manager was not found");
}

bool cAudioPlaybackBackend::DecodeTrackList(const cVNNetMessage& message, QMap<UWORD, QString>& tracks)
{
    tracks.clear();
    if (message.GetLength() < 2) {
        DEBUG_ERR_TRACE("Track list of %d bytes is short; dropped", message.GetLength());
        return false;
    }
    // A count word comes first, then for each entry a number word and a terminated name. A list
    // holding only track 7, "Intro", takes 2 + 2 + 6 = 10 bytes. Bytes after the last counted
    // entry are not looked at.
    const int count = message.GetDataBufferUWORD(0);
    int offset = 2;
    for (int i = 0; i < count; ++i) {
        QString name;
        const bool numbered = offset + 2 <= message.GetLength();
        const UWORD number = message.GetDataBufferUWORD(offset);
        if (!numbered || !ReadTerminatedText(message, offset + 2, name, offset)) {
            DEBUG_ERR_TRACE("Track list of %d bytes ends inside entry %d of %d; dropped", message.GetLength(), i,
                            count);
            // A list cut short is dropped whole, so the tracks on show stay as they were instead
            // of shrinking to the part that arrived.
            tracks.clear();
            return false;
        }
        // A number that comes twice keeps its last name, and the map later yields the tracks in
        // ascending number order whatever their order in the message.
        tracks.insert(number, name);
    }
    return true;
}

void cAudioPlaybackBackend::EntrypointMessage(cVNNetMessage& message)
{
    // Runs on the Syscall thread, so it only checks lengths, decodes and emits; the models are
    // left to the slots.
    switch (message.GetMethod()) {
    case PARAM_TRACK_LIST: {
        QMap<UWORD, QString> tracks;
        if (DecodeTrackList(message, tracks))
            emit InternalTrackListChangedSignal(tracks);
        return;
    }
    case PARAM_SPLIT_MONO:
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Short split mono message; dropped");
            return;
        }
        emit InternalSplitMonoChangedSignal(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        return;
    case PARAM_PLAYBACK_STATE: {
        QString name;
        int next = 0;
        // Six bytes are the least possible: five before the name, then the terminator of an empty
        // name. Slot, channel mode and state are bytes 0, 3 and 4; bytes 1 and 2 are not used
        // here.
        if (message.GetLength() < 6 || !ReadTerminatedText(message, 5, name, next)) {
            DEBUG_ERR_TRACE("Player state of %d bytes is damaged; dropped", message.GetLength());
            return;
        }
        emit InternalSlotPlaybackStateChangedSignal(message.GetDataBufferUBYTE(0), message.GetDataBufferUBYTE(3),
                                                    message.GetDataBufferUBYTE(4), name);
        return;
    }
    case PARAM_DISK_USAGE:
        if (message.GetLength() < 8) {
            DEBUG_ERR_TRACE("Disk usage of %d bytes is short; dropped", message.GetLength());
            return;
        }
        // Used kilobytes come first and free kilobytes second, four bytes each.
        emit InternalDiskUsageChangedSignal(message.GetDataBufferSLONG(0), message.GetDataBufferSLONG(4));
        return;
    default: cSeekObject::EntrypointMessage(message); return;
    }
}

// ---------------------------------------------------------------------------------------------
// The GUI thread

void cAudioPlaybackBackend::InternalTrackListChangedSlot(QMap<UWORD, QString> Tracks)
{
    // The old items leave the model before they are deleted, so a view never holds a deleted
    // track. All items are made anew even if just one name changed.
    const QList<cAudioPlaybackTrack*> old = mTrackList->toList();
    mTrackList->clear();
    qDeleteAll(old);
    QList<cAudioPlaybackTrack*> tracks;
    for (auto it = Tracks.constBegin(); it != Tracks.constEnd(); ++it)
        tracks.append(new cAudioPlaybackTrack(it.key(), it.value(), this));
    mTrackList->append(tracks);
    emit trackListStringsChanged();
    emit trackNamesChanged();
}

void cAudioPlaybackBackend::InternalSlotPlaybackStateChangedSlot(UBYTE Slot, UBYTE Channel, UBYTE NewState,
                                                                 QString TrackName)
{
    // A report for a slot this backend has no player for is ignored.
    if (Slot >= mCurrentlyPlaying->count())
        return;
    // Both bytes are checked before the casts below, so a player only holds values its enums
    // define.
    if (Channel >= cPlayback::kNumberOfChannelModes || NewState >= cPlayback::kNumberOfPlaybackStates) {
        DEBUG_ERR_TRACE("Player %d reports channel mode %d and state %d; dropped", Slot, Channel, NewState);
        return;
    }
    cPlayingTrack* player = mCurrentlyPlaying->at(Slot);
    player->setName(TrackName);
    player->setPlayState(cPlayback::ePlaybackState(NewState));
    player->setChannel(cPlayback::eChannel(Channel));
    // Sent for each accepted report, even if the count itself came out the same.
    emit currentlyPlayingCountChanged();
}

void cAudioPlaybackBackend::InternalDiskUsageChangedSlot(int KBUsed, int KBFree)
{
    // Both figures are set before either is announced, so a handler that reads the two gets a
    // matching pair.
    mKBytesUsed = KBUsed;
    mKBytesFree = KBFree;
    emit kBytesUsedChanged();
    emit kBytesFreeChanged();
}

void cAudioPlaybackBackend::InternalSplitMonoChangedSlot(bool SplitMono)
{
    // The unit's value is shown but not sent on; going through setSplitMono would send it straight
    // back.
    if (SplitMono == mSplitMono)
        return;
    mSplitMono = SplitMono;
    emit splitMonoChanged();
}
