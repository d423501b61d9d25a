#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/ScheduledEvents/PlaybackTrackNamesInterface.h"
#include "UnitFirmware/Core/Features/Playback/Playback.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <atomic>
#include <memory>
#include <string>

class cAudioPlaybackBackend;
class cConfigAudioDownloader;
class cUnitFactsInterface;
class cVNNetFileSender;

/// One track of the connected unit as the track lists show it. Child of its backend; GUI thread.
class cAudioPlaybackTrack : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(int uniqueIndex READ uniqueIndex CONSTANT)

public:
    cAudioPlaybackTrack(int uniqueIndex, const QString& name, QObject* parent);

    QString name() const { return mName; }
    int uniqueIndex() const { return mUniqueIndex; }

private:
    QString mName;
    int mUniqueIndex;
};

/// One player of the connected unit: what it plays, on which outputs, and whether. Its buttons
/// ask the backend to change the player's state. Child of its backend; GUI thread.
class cPlayingTrack : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(cPlayback::eChannel channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(cPlayback::ePlaybackState playState READ playState NOTIFY playStateChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)

public:
    cPlayingTrack(UBYTE slotNumber, QObject* parent);

    UBYTE SlotNumber() const { return mSlotNumber; }
    QString name() const { return mName; }
    cPlayback::eChannel channel() const { return mChannel; }
    cPlayback::ePlaybackState playState() const { return mPlayState; }
    /// "Mono 1", "Mono 2", "Stereo" or "Undefined", " - " and the name.
    QString label() const;
    static QString ChannelText(cPlayback::eChannel channel);

signals:
    void labelChanged();
    void nameChanged(QString);
    void playStateChanged(cPlayback::ePlaybackState);
    void requestStateChange(UBYTE SlotNumber, cPlayback::ePlaybackState);
    void channelChanged();

public slots:
    /// Playing pauses, paused plays, idle does nothing.
    void playPause();
    /// Stops unless idle.
    void stop();
    void setName(QString name);
    void setPlayState(cPlayback::ePlaybackState state);
    void setChannel(cPlayback::eChannel channel);

private:
    UBYTE mSlotNumber;
    QString mName;
    cPlayback::eChannel mChannel = cPlayback::MonoLeft;
    cPlayback::ePlaybackState mPlayState = cPlayback::Idle;
};

/// The track labels the pickers show. Child of its backend; GUI thread.
class cTrackNameBackend : public cQObjectCppOwned
{
    Q_OBJECT

public:
    explicit cTrackNameBackend(cAudioPlaybackBackend& backend);

    /// "No track chosen" for 0, "5: Rain" for a listed track, "5: <Track deleted>" otherwise.
    Q_INVOKABLE QString labelForUniqueIndex(int uniqueIndex) const;
    /// The listed track's name, otherwise "<Track deleted>".
    Q_INVOKABLE QString titleForUniqueIndex(int uniqueIndex) const;

private:
    cAudioPlaybackBackend& mBackend;
};

/// "SM Audio Playback": the editor's mirror of the connected unit's "Playback Manager" and the
/// Playback page's backend: the unit's tracks and disk space, uploads of audio files, deletes,
/// the players and the split-mono setting, and the download of every track for a configuration
/// save. Made and released by the per-unit object graph under the poll lock. Properties,
/// invokables and list models on the GUI thread; EntrypointMessage and FoundObject on the
/// Syscall thread, which hands everything over by queued signals.
class cAudioPlaybackBackend : public cQObjectCppOwned, public cSeekObject, public cPlaybackTrackNamesInterface
{
    Q_OBJECT
    Q_PROPERTY(QObject* trackNameBackend READ trackNameBackend NOTIFY trackNamesChanged)
    Q_PROPERTY(bool splitMono READ splitMono WRITE setSplitMono NOTIFY splitMonoChanged)
    Q_PROPERTY(cQmlObjectListModelBase* trackList READ trackList CONSTANT)
    Q_PROPERTY(QStringList trackListStrings READ trackListStrings NOTIFY trackListStringsChanged)
    Q_PROPERTY(QStringList trackListStringsWithID READ trackListStringsWithID NOTIFY trackListStringsChanged)
    Q_PROPERTY(float fileProgress READ fileProgress NOTIFY fileProgressChanged)
    Q_PROPERTY(UBYTE filesRemaining READ filesRemaining NOTIFY filesRemainingChanged)
    Q_PROPERTY(int kBytesUsed READ kBytesUsed NOTIFY kBytesUsedChanged)
    Q_PROPERTY(int kBytesFree READ kBytesFree NOTIFY kBytesFreeChanged)
    Q_PROPERTY(QString kBytesUsedText READ kBytesUsedText NOTIFY kBytesUsedChanged)
    Q_PROPERTY(QString kBytesFreeText READ kBytesFreeText NOTIFY kBytesFreeChanged)
    Q_PROPERTY(bool connectedToRemote READ connectedToRemote NOTIFY connectedToRemoteChanged)
    Q_PROPERTY(bool exclusiveSplitMono READ exclusiveSplitMono CONSTANT)
    Q_PROPERTY(bool supportsFLAC READ supportsFLAC CONSTANT)
    Q_PROPERTY(cQmlObjectListModelBase* currentlyPlaying READ currentlyPlaying CONSTANT)
    Q_PROPERTY(int currentlyPlayingCount READ currentlyPlayingCount NOTIFY currentlyPlayingCountChanged)
    Q_PROPERTY(bool currentlyPlayingMaximum READ currentlyPlayingMaximum NOTIFY currentlyPlayingCountChanged)

public:
    static constexpr const char* kName = "SM Audio Playback";
    static constexpr const char* kUploaderName = "SM Audio Playback Uploader";
    static constexpr const char* kDownloaderName = "SM Audio Playback Downloader";
    static constexpr const char* kUnitObjectName = "Playback Manager";
    static constexpr UWORD kNumberOfParameters = 12;
    static constexpr UWORD kNotFound = 0xFFFF;
    /// The 64-channel unit: split mono is exclusive there, and it plays FLAC.
    static constexpr int kLargeUnitType = 1;

    enum : UWORD
    {
        PARAM_TRACK_LIST = 4096,
        PARAM_SPLIT_MONO = 4097,
        PARAM_PLAYBACK_STATE = 4098,
        PARAM_DISK_USAGE = 4099,
        PARAM_PLAY_REQUEST = 4102,
        PARAM_CHANGE_STATE = 4103,
        PARAM_TRACK_DOWNLOAD = 4104,
        PARAM_UPLOAD_BODY_KEEP_NAME = 4105,
        PARAM_UPLOAD_HEADER_KEEP_NAME = 4106,
        PARAM_UPLOAD_HEADER_NEW_TRACK = 4107,
        CMD_UPLOAD_BODY_NEW_TRACK = 256,
        CMD_DELETE_TRACK = 257,
        CMD_DELETE_ALL_TRACKS = 258,
    };

    /// Seeks the unit's manager, makes the uploader and the players and queues the six links;
    /// poll lock held (it registers).
    explicit cAudioPlaybackBackend(const cUnitFactsInterface& facts, QObject* parent = nullptr);
    ~cAudioPlaybackBackend() override;

    QObject* trackNameBackend() const;
    bool splitMono() const { return mSplitMono; }
    /// Sends the setting through the link unless it is the one held.
    void setSplitMono(bool splitMono);
    cQmlObjectListModelBase* trackList() const { return mTrackList; }
    QList<cAudioPlaybackTrack*> Tracks() const { return mTrackList->toList(); }
    QStringList trackListStrings() const;
    QStringList trackListStringsWithID() const;
    float fileProgress() const;
    UBYTE filesRemaining() const;
    int kBytesUsed() const { return mKBytesUsed; }
    int kBytesFree() const { return mKBytesFree; }
    QString kBytesUsedText() const { return SizeText(mKBytesUsed); }
    QString kBytesFreeText() const { return SizeText(mKBytesFree); }
    /// A size in kilobytes as the page shows it: "699kB", "0.7MB" from 700 kB, "0.7GB" from
    /// 700 MB, with one decimal.
    static QString SizeText(qint64 kilobytes);
    bool connectedToRemote() const { return mConnectedToRemote; }
    bool exclusiveSplitMono() const;
    bool supportsFLAC() const;
    cQmlObjectListModelBase* currentlyPlaying() const { return mCurrentlyPlaying; }
    int currentlyPlayingCount() const;
    bool currentlyPlayingMaximum() const;

    Q_INVOKABLE void startPlayingTrack(int Channel, int TrackNumber);
    Q_INVOKABLE void deleteTrack(UWORD TrackNumber);
    Q_INVOKABLE void deleteAllTracks();
    /// The list position of a track number; -1 when it is not listed.
    Q_INVOKABLE int positionForUniqueIndex(int uniqueIndex) const;
    /// The listed track of that number, or null.
    cAudioPlaybackTrack* Track(int uniqueIndex) const;
    /// The scheduled events' view of the tracks: the first listed track's name with this unique
    /// index, and trackNamesChanged.
    bool FindTrackName(int uniqueIndex, QString& name) const override;
    QMetaObject::Connection OnTrackNamesChanged(QObject* receiver, std::function<void()> call) override;

    /// Queues paths on the uploader: keepNames for a configuration restore (the names go with the
    /// files), usedCountsAsFree when the unit's tracks are deleted first. False, reported (or
    /// notEnoughSpace for an upload from the page), when they do not fit or nothing can send.
    bool UploadFilesToUnit(const QStringList& paths, bool keepNames, bool usedCountsAsFree);
    /// The kilobytes the files take on the unit: each file rounded up to a whole kilobyte.
    static qint64 KilobytesNeeded(const QStringList& paths);
    bool uploadingFiles() const;

    /// Fetches every listed track into folder, one after another; nothing when a download runs.
    void DownloadAllAudio(const QString& folder);
    /// The download's status (1 running, 2 complete, 3 failed), 0 without one.
    int DownloadAllAudioStatus() const;
    /// Its progress in percent, 0 without one.
    int DownloadAllAudioProgress() const;

    /// Cancels and drops the uploader and the downloader, leaves the registry and deletes the
    /// backend later; takes the poll lock.
    void UnregisterAndDeleteLater();

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    bool IsFound() const { return mConnection.load() != kNotFound && mObjectHandle.load() != kNotFound; }

    /// The track list of a 4096 message; false, reported, for a damaged one (counted entries past
    /// the end, a name without its terminator). Any thread.
    static bool DecodeTrackList(const cVNNetMessage& message, QMap<UWORD, QString>& tracks);

signals:
    void trackNamesChanged();
    void splitMonoChanged();
    void trackListStringsChanged();
    void fileProgressChanged();
    void filesRemainingChanged();
    void kBytesUsedChanged();
    void kBytesFreeChanged();
    void connectedToRemoteChanged();
    void currentlyPlayingCountChanged();
    void notEnoughSpace();
    void downloadAllAudioComplete();
    void downloadAllAudioFailed();
    /// The uploader ended a file or stopped (a refused file, a receiver that went): whether it
    /// is still uploading (uploadingFiles) may have changed. For C++ steps that wait for it.
    void uploadEnded();
    void downloadAllAudioProgressChanged();
    /// An upload from the page: the folder of its first file is the one to open next time.
    void audioFileChosen(QString path);

    void InternalSlotPlaybackStateChangedSignal(UBYTE Slot, UBYTE Channel, UBYTE NewState, QString TrackName);
    void InternalDiskUsageChangedSignal(int KBUsed, int KBFree);
    void InternalSplitMonoChangedSignal(bool SplitMono);
    void InternalTrackListChangedSignal(QMap<UWORD, QString> Tracks);

public slots:
    void uploadFiles(QList<QUrl> Urls);
    void ConnectToRemote();

    void InternalSlotPlaybackStateChangedSlot(UBYTE Slot, UBYTE Channel, UBYTE NewState, QString TrackName);
    void InternalDiskUsageChangedSlot(int KBUsed, int KBFree);
    void InternalSplitMonoChangedSlot(bool SplitMono);
    void InternalTrackListChangedSlot(QMap<UWORD, QString> Tracks);
    void downloadAllAudioCompletedSlot();
    void requestStateChangeSlot(UBYTE SlotNumber, cPlayback::ePlaybackState State);

private:
    /// Sends method with payload through the links (poll lock taken).
    void InformLinked(UWORD method, const QByteArray& payload);
    /// Sends method with payload to the unit's manager, when it was found (poll lock taken).
    void SendToManager(UWORD method, const QByteArray& payload);
    void CreateAssignments();

    const cUnitFactsInterface& mFacts;
    const int mUnitType;
    const std::string mManagerPath;
    std::atomic<UWORD> mConnection{kNotFound};
    std::atomic<UWORD> mObjectHandle{kNotFound};
    bool mSplitMono = false;
    int mKBytesUsed = 0;
    int mKBytesFree = 1;
    tNetOwnerPtr<cVNNetFileSender> mUploader;
    bool mConnectedToRemote = false;
    cQmlObjectListModel<cAudioPlaybackTrack>* mTrackList;
    cQmlObjectListModel<cPlayingTrack>* mCurrentlyPlaying;
    cTrackNameBackend* mTrackNameBackend = nullptr;
    tNetObjectPtr<cConfigAudioDownloader> mDownloader;
};
