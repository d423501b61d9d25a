#pragma once

#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Features/Playback/Playback.h"
#include "VNNet/Core/NetObject.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>

class cNonVolatileStorageManager;
class cVNNetFileTransfer;
class cVNNetFileSenderWithoutSeek;

/// "Playback Manager": keeps the unit's numbered track files in its audio folder (upload, list,
/// download, delete, disk usage), the split-mono setting and the track a scene starts, and leaves
/// the playing to a variant per unit size. Owned by the unit's root; Syscall thread (made and
/// deleted under the poll lock).
class cPlaybackManager : public cNetObject
{
public:
    static constexpr const char* kObjectName = "Playback Manager";
    static constexpr const char* kFileSenderName = "Playback Manager File Sender";
    static constexpr UWORD kNumberOfParameters = 12;

    enum eParameter : UWORD
    {
        PARAM_TRACK_LIST = 4096,
        PARAM_SPLIT_MONO = 4097,
        PARAM_PLAYBACK_STATE = 4098,
        PARAM_DISK_USAGE = 4099,
        PARAM_SCENE_TRACK = 4100,
        PARAM_PLAYBACK_FAILURE = 4101,
        PARAM_PLAY_REQUEST = 4102,
        PARAM_CHANGE_STATE = 4103,
        PARAM_TRACK_DOWNLOAD = 4104,
        PARAM_UPLOAD_BODY_KEEP_NAME = 4105,
        PARAM_UPLOAD_HEADER_KEEP_NAME = 4106,
        PARAM_UPLOAD_HEADER_NEW_TRACK = 4107,
    };
    enum eCommand : UWORD
    {
        CMD_UPLOAD_BODY_NEW_TRACK = 256,
        CMD_DELETE_TRACK = 257,
        CMD_DELETE_ALL_TRACKS = 258,
    };
    /// The method of every message of a track download, and of the empty answer for no track.
    static constexpr UWORD kDownloadMethod = 256;

    static constexpr UWORD kStartSentinel = 0x55F7;
    static constexpr UWORD kEndSentinel = 0x45F5;
    static constexpr UBYTE kStatusVersion = 2;
    static constexpr UWORD kStatusLength = 5;
    static constexpr ULONG kUploadTimeoutTicks = 1750; // 35 s
    static constexpr int kMaxTrackListLength = 40000;
    static constexpr SLONG kReservedKilobytes = 50000;
    static constexpr SLONG kQuotaKilobytes = 2621440;
    static constexpr int kHighestTrackNumber = 32767;
    /// Five digits, " - ", then the uploaded name.
    static constexpr int kNameOffset = 8;
    static constexpr const char* kUploadPrefix = "TMP";

    struct sTrack
    {
        UWORD mNumber = 0;
        QString mName;
        QString mPath;
    };

    /// Bytes free on the volume holding a path; -1 when it cannot be read.
    using tFreeSpaceQuery = std::function<qint64(const QString& path)>;

    /// audioFolder empty: the configured unit's cFileLocations::AudioFileDirectory(). The folder
    /// is made when missing; oldCodesAreStereo turns first-version channel codes into Stereo.
    cPlaybackManager(cNonVolatileStorageManager& storage, bool oldCodesAreStereo,
                     const QString& audioFolder = QString());
    ~cPlaybackManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// The upload's time-out; asks for the next tick while an upload's time runs.
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    virtual void StartPlaying(cPlayback::eChannel channel, UWORD track) = 0;
    virtual void StopAllSlots() = 0;
    virtual void RequestChangePlaybackState(UBYTE slot, cPlayback::ePlaybackState state) = 0;
    virtual void SetSplitMonoConfiguration() { }

    /// The full path of a track's file; empty when the number is not in the table.
    QString GetFilePath(UWORD track) const;
    /// The track number a file name starts with: five decimal digits that fit 1..32767 (0 too).
    static bool TrackNumberOfFileName(const QString& fileName, UWORD* number);
    /// The uploaded name inside a track's file name.
    static QString TrackNameOfFileName(const QString& fileName) { return fileName.mid(kNameOffset); }

    /// The playback state message of one player; the name goes out in Latin-1.
    static void PackPlaybackStateMessage(cVNNetMessage& message, UBYTE slot, UWORD track, cPlayback::eChannel channel,
                                         cPlayback::ePlaybackState state, const QString& name);
    /// The track list; false, with the report "Message too long", over 40000 bytes.
    bool PackTrackList(cVNNetMessage& message) const;

    void RefreshTrackList();
    void RefreshDiskUsage();
    /// Replaces how free space is read (tests); null restores the volume query.
    void SetFreeSpaceQuery(tFreeSpaceQuery query);

    const std::map<UWORD, sTrack>& Tracks() const { return mTracks; }
    /// 32768 once track 32767 exists: then no new track can be numbered.
    int NextTrackNumber() const { return mNextTrackNumber; }
    QString AudioFolder() const { return mAudioFolder; }
    SLONG KilobytesUsed() const { return mKilobytesUsed; }
    SLONG KilobytesFree() const { return mKilobytesFree; }
    bool SplitMono() const { return mSplitMono.Get() != 0; }
    UWORD SceneTrack() const { return mSceneTrack; }
    cPlayback::eChannel SceneChannel() const { return mSceneChannel; }
    bool IsUploading() const { return mTransfer != nullptr; }
    /// The 5-byte status block (version 2).
    void PackStatus(cVNNetMessage& message) const;
    /// Applies a status block: applyAll for a configuration restore, false for a scene recall
    /// (which may start the scene's track). False, reported, for a bad block.
    bool SetStatus(cVNNetMessage& message, bool applyAll);

protected:
    /// For a unit whose tick has no players to watch: the tick runs for this object only while an
    /// upload's time runs. Under the poll lock or on the Syscall thread.
    void TickOnlyForUploads();
    /// Sends parameter 4098 with one player's state to every subscriber.
    void InformPlaybackState(UBYTE slot, UWORD track, cPlayback::eChannel channel, cPlayback::ePlaybackState state,
                             const QString& name);
    /// Sends one player's state to a new subscriber of 4098.
    void SendPlaybackStateTo(UWORD connectionId, UWORD handle, UWORD method, UBYTE slot, UWORD track,
                             cPlayback::eChannel channel, cPlayback::ePlaybackState state, const QString& name);
    /// Whether the first-version codes become Stereo.
    bool OldCodesAreStereo() const { return mOldCodesAreStereo; }

private:
    void HandleUpload(cVNNetMessage& message, bool header, bool newTrack);
    /// Ends the upload in progress, removing its partial file when it never finished.
    void DropUpload(bool removePartialFile);
    void FinishUpload();
    void HandleDownloadRequest(cVNNetMessage& message);
    void DeleteTrack(cVNNetMessage& message);
    void DeleteAllTracks();
    void HandleSplitMono(cVNNetMessage& message);
    void HandleSceneTrackWrite(cVNNetMessage& message);
    void ApplySplitMono(bool splitMono);
    void InformTrackSetChanged();
    void PackDiskUsage(cVNNetMessage& message) const;
    void SendSceneTrack();
    /// Makes the folder (with parents) when missing; reports when that fails.
    void EnsureAudioFolder();
    /// Inform message addressed to all subscribers of method.
    cVNNetMessage& BeginInform(UWORD method);
    cVNNetMessage& BeginUpdate(UWORD connectionId, UWORD handle, UWORD method);
    /// Starts the track of a play request (channel mode, track); false, reported, for an unknown
    /// mode or track.
    bool StartRequestedTrack(const cVNNetMessage& request);
    static bool IsValidChannel(int channel) { return channel >= 0 && channel < cPlayback::kNumberOfChannelModes; }

    const bool mOldCodesAreStereo;
    QString mAudioFolder;
    std::map<UWORD, sTrack> mTracks;
    int mNextTrackNumber = 1;
    SLONG mKilobytesUsed = 0;
    SLONG mKilobytesFree = 1;
    UWORD mSceneTrack = 0;
    cPlayback::eChannel mSceneChannel = cPlayback::MonoLeft;
    std::unique_ptr<cVNNetFileTransfer> mTransfer;
    QString mUploadFileName; // in the audio folder, with its "TMP" prefix; empty before the header
    std::unique_ptr<cVNNetFileSenderWithoutSeek> mDownloadSender;
    ULONG mUploadTimeout = 0;
    tFreeSpaceQuery mFreeSpaceQuery;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UBYTE> mSplitMono;
    cVNNetMessage mInformMessage;
};
