#pragma once

#include "Common/Scenes/SceneHeader.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/Scenes/SafesFilterScreens.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QTimer;
class cCombinedSafesFiltersBackend;
class cEmbeddedRecallFormBackend;
class cConnectedUnit;
class cGridSelectionTabsBackend;
class cSafesFilterBackend;
class cUnitSceneSafesOrRecallFilter;
class cSceneManagerBackend;

/// One of the connected unit's 500 scenes as the Presets list shows it: the header's texts and
/// flags, written only by its backend's queued update; the screen's edits go to the backend.
/// Child of its backend; GUI thread.
class cSceneBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(int sceneNumber READ sceneNumber CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setNameFromUI NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescriptionFromUI NOTIFY descriptionChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLockedFromUI NOTIFY lockedChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY hasDataChanged)
    Q_PROPERTY(bool hasEmbeddedRecall READ hasEmbeddedRecall NOTIFY hasEmbeddedRecallChanged)
    Q_PROPERTY(bool hasExternalControl READ hasExternalControl NOTIFY hasExternalControlChanged)
    Q_PROPERTY(bool hasTrackPlayback READ hasTrackPlayback NOTIFY hasTrackPlaybackChanged)
    Q_PROPERTY(bool hasAllFiltersSet READ hasAllFiltersSet NOTIFY hasAllFiltersSetChanged)

public:
    cSceneBackend(cSceneManagerBackend& backend, int sceneNumber);

    int sceneNumber() const { return mSceneNumber; }
    QString name() const { return mName; }
    QString description() const { return mDescription; }
    bool locked() const { return mLocked; }
    bool hasData() const { return mHasData; }
    bool hasEmbeddedRecall() const { return mHasEmbeddedRecall; }
    bool hasExternalControl() const { return mHasExternalControl; }
    bool hasTrackPlayback() const { return mHasTrackPlayback; }
    bool hasAllFiltersSet() const { return mHasAllFiltersSet; }

    /// Shown at once (cut to 20 characters) and sent to the unit; one typed while the last is
    /// still waiting replaces it, so the unit gets the newest.
    void setNameFromUI(const QString& name);
    /// Shown at once (cut to 300 characters) and sent as the name is.
    void setDescriptionFromUI(const QString& description);
    /// Sent at once; the list follows when the unit reports the header changed.
    void setLockedFromUI(bool locked);

    Q_INVOKABLE void store();
    Q_INVOKABLE void recall();
    Q_INVOKABLE void deleteScene();

    /// The unit's header: each value that differs is kept and announced, in property order.
    /// Returns whether the name changed.
    bool Update(const QString& name, const QString& description, bool locked, bool hasData, bool hasEmbeddedRecall,
                bool hasExternalControl, bool hasTrackPlayback, bool hasAllFiltersSet);

signals:
    void nameChanged();
    void descriptionChanged();
    void lockedChanged();
    void hasDataChanged();
    void hasEmbeddedRecallChanged();
    void hasExternalControlChanged();
    void hasTrackPlaybackChanged();
    void hasAllFiltersSetChanged();

private:
    cSceneManagerBackend& mBackend;
    const int mSceneNumber;
    QString mName;
    QString mDescription;
    bool mLocked = false;
    bool mHasData = false;
    bool mHasEmbeddedRecall = false;
    bool mHasExternalControl = false;
    bool mHasTrackPlayback = false;
    bool mHasAllFiltersSet = false;
};

/// The scene labels every scene picker shows ("None", "5: Evening"); QML bindings that use it
/// are evaluated again on the backend's sceneNamesChanged. Child of its backend; GUI thread.
class cSceneNameBackend : public cQObjectCppOwned
{
    Q_OBJECT

public:
    explicit cSceneNameBackend(cSceneManagerBackend& backend);

    /// 65535: "None"; otherwise the number plus one, ": " and, for 0 to 499, the scene's name.
    Q_INVOKABLE QString sceneLabelForIndex(int Index) const;
    /// The scene's name when it holds data; empty otherwise.
    Q_INVOKABLE QString sceneNameForIndex(int Index) const;

private:
    cSceneManagerBackend& mBackend;
};

/// "SM Scene Manager": the editor's mirror of the connected unit's scene engine ("Unit Scene
/// Manager") and the Presets screen's backend. Keeps the unit's 500 scene headers, publishes one
/// list item per scene, and sends every request that expects an answer through a queue with at
/// most one request outstanding (headers first: one bulk read, then any header the unit reports
/// changed; then renames, descriptions, stores and deletes). Made and released by the per-unit
/// object graph under the poll lock. Properties, invokables and list items on the GUI thread;
/// EntrypointMessage and FoundObject on the Syscall thread, which hands values over by queued
/// signals.
///
/// Lock order: the poll lock before mMutex, on both threads (the Syscall thread holds the poll
/// lock while it dispatches; the GUI thread takes it before the mutex).
class cSceneManagerBackend : public cQObjectCppOwned, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* sceneBackends READ sceneBackends CONSTANT)
    Q_PROPERTY(
        int powerUpSceneNumber READ powerUpSceneNumber WRITE setPowerUpSceneNumber NOTIFY powerUpSceneNumberChanged)
    Q_PROPERTY(QObject* sceneNameBackend READ sceneNameBackend NOTIFY sceneNamesChanged)
    /// The longest name the Presets screen's name field takes.
    Q_PROPERTY(int maxNameFieldLength READ maxNameFieldLength CONSTANT)
    Q_PROPERTY(int lastSceneNumberRecalled READ lastSceneNumberRecalled NOTIFY lastRecalledSceneNumberSignal)
    Q_PROPERTY(bool trackEmbeddedRecallsOption READ trackEmbeddedRecallsOption WRITE setTrackEmbeddedRecallsOption
                   NOTIFY trackEmbeddedRecallsOptionChanged)
    Q_PROPERTY(QObject* combinedSafesFiltersBackend READ combinedSafesFiltersBackendObject NOTIFY
                   combinedSafesFiltersBackendChanged)
    // The chosen scene's control strings and track playback, as last read or written.
    Q_PROPERTY(QList<int> customMIDIForScene READ customMIDIForScene NOTIFY customMIDIForSceneChanged)
    Q_PROPERTY(QString customIPAddressForScene READ customIPAddressForScene NOTIFY customIPForSceneChanged)
    Q_PROPERTY(QList<int> customIPMessageForScene READ customIPMessageForScene NOTIFY customIPForSceneChanged)
    Q_PROPERTY(bool customIPIsTCPForScene READ customIPIsTCPForScene NOTIFY customIPForSceneChanged)
    Q_PROPERTY(int customIPPortForScene READ customIPPortForScene NOTIFY customIPForSceneChanged)
    Q_PROPERTY(int playbackTrackForScene READ playbackTrackForScene NOTIFY playbackInfoForSceneChanged)
    Q_PROPERTY(int playbackChannelForScene READ playbackChannelForScene NOTIFY playbackInfoForSceneChanged)
    /// The embedded recall popup's backend, made with this one.
    Q_PROPERTY(QObject* embeddedRecallBackend READ embeddedRecallBackendObject CONSTANT)
    /// The last refusal of a preset record (a write the unit or the checks refused, a damaged
    /// reply), for the screen to show; empty while none.
    Q_PROPERTY(QString lastRecordError READ lastRecordError NOTIFY lastRecordErrorChanged)

public:
    static constexpr const char* kName = "SM Scene Manager";
    static constexpr int kNumberOfScenes = 500;
    static constexpr UWORD kNoScene = 0xFFFF;
    static constexpr UWORD kNotFound = 0xFFFF;
    static constexpr int kNamesCollationMs = 50;
    /// The unit's texts are at most this many bytes of UTF-8.
    static constexpr int kMaxNameBytes = cSceneHeader::kMaxNameLength;
    static constexpr int kMaxDescriptionBytes = cSceneHeader::kMaxDescriptionLength;
    static constexpr int kMaxNameFieldLength = 16;
    int maxNameFieldLength() const { return kMaxNameFieldLength; }
    /// What the unit's "Scene Custom MIDI" object takes; a stored record may announce up to 50.
    static constexpr int kMaxControlStringBytes = 49;
    static constexpr int kMaxStoredControlStringBytes = 50;
    static constexpr int kMaxIPStringBytes = 1000;
    /// The track picker's page size.
    static constexpr int kTracksPerPage = 32;
    /// The pickers' grid types, as gridItemChosen gets them.
    enum eGridType
    {
        GRID_STARTUP_SCENE = 0,
        GRID_TRACK = 1,
        GRID_FILTER_COPY = 2,
    };

    // The unit's scene engine: commands and parameters.
    enum : UWORD
    {
        CMD_ADD_OBJECT = 256,
        CMD_REMOVE_OBJECT = 257,
        CMD_STORE_ALL = 258,
        CMD_DELETE = 259,
        CMD_HEADER = 260,
        CMD_SET_NAME = 268,
        CMD_SET_DESCRIPTION = 269,
        CMD_SET_LOCKED = 270,
        CMD_DOWNLOAD_OBJECT = 262,
        CMD_GET_RECALL_FILTERS = 271,
        CMD_SET_RECALL_FILTERS = 272,
        CMD_UNDO_RECALL = 273,
        UNIT_PARAM_RECALL = 4096,
        UNIT_PARAM_POWER_UP = 4097,
        UNIT_PARAM_HEADER_CHANGED = 4100,
        UNIT_PARAM_LAST_RECALLED = 4101,
        UNIT_PARAM_EMBEDDED_RECALLS_SET_LAST = 4108,
        UNIT_PARAM_BULK_HEADERS = 4109,
    };
    // Own parameters, filled through the links.
    enum : UWORD
    {
        PARAM_HEADER_CHANGED = 4096,
        PARAM_POWER_UP = 4097,
        PARAM_LAST_RECALLED = 4098,
        PARAM_TRACK_EMBEDDED_RECALLS = 4099,
    };
    /// The kinds of request the queue serves.
    enum eRequest
    {
        NO_REQUEST = 0,
        BULK_HEADERS = 1,
        SINGLE_HEADER = 2,
        RECALL_FILTER_READ = 3,
        CONTROL_STRING_READ = 4,
        PLAYBACK_READ = 5,
        IP_STRING_READ = 6,
        CONTROL_STRING_WRITE = 7,
        PLAYBACK_WRITE = 8,
        IP_STRING_WRITE = 9,
        NAME_WRITE = 10,
        DESCRIPTION_WRITE = 11,
        STORE = 12,
        DELETE = 13,
    };
    /// The unit objects looked up, in lookup order.
    enum eTarget
    {
        UNIT_SCENE_MANAGER,
        SCENE_CUSTOM_MIDI,
        PLAYBACK_MANAGER,
        CUSTOM_IP_SEND,
        NUMBER_OF_TARGETS
    };
    static const char* const kTargetNames[NUMBER_OF_TARGETS];

    /// Starts the lookups and queues the four links; poll lock held (it registers).
    explicit cSceneManagerBackend(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cSceneManagerBackend() override;

    cQmlObjectListModelBase* sceneBackends() const { return mScenes; }
    cSceneBackend* Scene(int sceneNumber) const;
    int powerUpSceneNumber() const { return mPowerUpScene; }
    /// Sends the start-up preset to the unit (-1: none) unless it is the one held.
    void setPowerUpSceneNumber(int sceneNumber);
    QObject* sceneNameBackend() const;
    cEmbeddedRecallFormBackend* embeddedRecallBackend() const { return mEmbeddedRecall; }
    QObject* embeddedRecallBackendObject() const;
    int lastSceneNumberRecalled() const { return mLastRecalledScene; }
    bool trackEmbeddedRecallsOption() const { return mTrackEmbeddedRecalls; }
    void setTrackEmbeddedRecallsOption(bool track);

    Q_INVOKABLE void undoRecall();
    /// False for an index outside 0 to 499.
    Q_INVOKABLE bool sceneHasData(int Index) const;

    // For other native code; GUI thread. A scene number above 499 is refused where the unit
    // would take it for one of its special scenes.
    void SetSceneName(UWORD sceneNumber, const QString& name);
    void SetSceneDescription(UWORD sceneNumber, const QString& description);
    void DeleteScene(UWORD sceneNumber);
    void SceneStoreAll(UWORD sceneNumber);
    void Recall(UWORD sceneNumber);
    void SetLocked(UWORD sceneNumber, bool locked);
    /// Collates name changes: one sceneNamesChanged 50 ms after the first.
    void NotifyOfSceneNamesChanged();
    /// Leaves the registry (takes the poll lock) and deletes the backend later.
    void UnregisterAndDeleteLater();

    // ---- Control strings, track playback and recall scope of one scene ----
    QList<int> customMIDIForScene() const { return mCustomMIDI; }
    QString customIPAddressForScene() const { return mCustomIPAddress; }
    QList<int> customIPMessageForScene() const { return mCustomIPMessage; }
    bool customIPIsTCPForScene() const { return mCustomIPIsTCP; }
    int customIPPortForScene() const { return mCustomIPPort; }
    int playbackTrackForScene() const { return mPlaybackTrack; }
    int playbackChannelForScene() const { return mPlaybackChannel; }
    QString lastRecordError() const { return mLastRecordError; }

    /// Reads the scene's control string and IP string (customMIDIAndIPReady after both).
    Q_INVOKABLE void requestCustomMIDIAndIPForScene(int SceneIndex);
    /// Checks, keeps and writes both strings. Refused whole, reported and nothing sent, when the
    /// control string has more than 49 bytes or a number outside 0 to 255, the IP string more than
    /// 1000 or such a number, the port is outside 0 to 65535, or the address (needed when the IP
    /// string is not empty) is not dotted IPv4 of at most 15 characters. Returns whether it went.
    Q_INVOKABLE bool setCustomMIDIAndIPForScene(int SceneIndex, QList<int> MIDIString, QString IPAddress, bool IPIsTCP,
                                                int IPPort, QList<int> IPString);
    Q_INVOKABLE void requestPlaybackInfoForScene(int SceneIndex);
    /// Track 0 removes the scene's playback; a track outside 0 to 65535 or a mode outside 0 to 4
    /// is refused and reported.
    Q_INVOKABLE bool setPlaybackInfoForScene(int SceneIndex, int Track, int Mode);
    /// Drops the scope editor and reads the scene's recall scope.
    Q_INVOKABLE void setSafesFiltersFromScene(int ChosenScene);
    /// Writes the edited scope to the scene and drops the editor; nothing without an editor.
    Q_INVOKABLE void applySafesFiltersToScene(int ChosenScene);
    Q_INVOKABLE cGridSelectionTabsBackend* createUnitStartupSceneGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createFilterCopyFromGridSelection();
    Q_INVOKABLE cGridSelectionTabsBackend* createFilterCopyToGridSelection();
    /// The unit's tracks, 32 a page, with "Select None" (0) above them.
    Q_INVOKABLE cGridSelectionTabsBackend* createTrackGridSelection();
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);
    // ---- The dialogs' checks and choices, so that the pages decode nothing ----
    /// Empty when the control string in Base (16 or 10) is valid and at most 49 bytes; else the
    /// message the dialog shows.
    Q_INVOKABLE static QString controlStringError(QString Text, int Base);
    /// The same for the IP string in Base 16 or 10, or as plain text for Base 0 (at most 1000).
    Q_INVOKABLE static QString ipStringError(QString Text, int Base);
    /// Empty for a port of 0 to 65535 typed as a number.
    Q_INVOKABLE static QString portError(QString Text);
    /// The dialog's mode choices "Mono1", "Mono2", "Stereo" and the channel modes they stand for;
    /// any other received mode shows as "Stereo".
    Q_INVOKABLE static QStringList playbackModeNames();
    Q_INVOKABLE static int playbackModeIndex(int Mode);
    Q_INVOKABLE static int playbackModeForIndex(int Index);
    /// On the 64-input unit, the warning for a mode that does not suit the split-mono setting;
    /// empty otherwise.
    Q_INVOKABLE QString playbackModeWarning(int Mode, bool SplitMono) const;
    Q_INVOKABLE void gridItemsChosen(int gridType, QList<int> params);

    /// Queues the recall-scope read of the scene without dropping the editor.
    void GetRecallFilter(UWORD sceneNumber);
    /// Sends the block to the scene (request 272, not answered). False, reported, when no unit
    /// address is known or the scene is not one of the 500.
    bool SetUnitSceneSafesOrRecallFilter(UWORD sceneNumber, const cUnitSceneSafesOrRecallFilter& filter);
    /// The block last read (GUI thread, after gotRecallFilterSignal).
    const cUnitSceneSafesOrRecallFilter& ReceivedRecallFilter() const { return mShownRecallFilter; }
    // The recall-scope screens of a scene's safes and recall-filter block (cSafesFilterScreens,
    // one table of the screens): each screen is a child of this backend. GUI thread.
    /// Builds the screens the unit has now, in order, into a new combined backend that replaces
    /// the one held (that one goes with its screens).
    cCombinedSafesFiltersBackend* CreateCombinedSafesFiltersBackend(const cUnitSceneSafesOrRecallFilter& block);
    /// Drops the combined backend with its screens.
    void ReleaseCombinedSafesFiltersBackend();
    cCombinedSafesFiltersBackend* combinedSafesFiltersBackend() const;
    /// Writes every screen of the combined backend into block. False, reported, with the block
    /// unchanged, when there are none, when they are not the screens the unit has, or when its
    /// inputs, zones, stereo pairs or type changed since they were built: send nothing then.
    bool ApplyAllFilters(cUnitSceneSafesOrRecallFilter& block);
    QObject* combinedSafesFiltersBackendObject() const;

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    // State for tests and diagnostics; any thread (they take the mutex).
    int ActiveRequest() const;
    int BulkCount() const;
    bool AllHeadersFetched() const;
    bool LookupsDone() const;
    /// The UTF-8 bytes of text cut to at most maxBytes on a character boundary.
    static QByteArray CutUtf8(const QString& text, int maxBytes);

signals:
    /// NameTyped and DescriptionTyped: how many texts of the kind had been typed for the scene
    /// when the header was read, or -1 while one of them waited for the unit.
    void UpdateSceneInternalSignal(int SceneNumber, QString Name, QString Description, bool Locked, bool HasData,
                                   bool HasEmbeddedRecall, bool HasExternalControl, bool HasTrackPlayback,
                                   bool HasAllFiltersSet, int NameTyped, int DescriptionTyped);
    void PowerUpSceneNumberInternalSignal(int SceneNumber);
    void powerUpSceneNumberChanged();
    void lastRecalledSceneNumberSignal();
    void trackEmbeddedRecallsOptionChanged();
    void sceneNameChanged(int);
    void sceneNamesChanged();
    // The unit's last recalled scene and option, handed to the GUI thread.
    void LastRecalledInternalSignal(int SceneNumber);
    void TrackEmbeddedRecallsInternalSignal(bool Track);
    // Values read on the Syscall thread, handed to the GUI thread (queued).
    void customMIDIReceivedSignal(QList<int> MIDIString);
    void customIPReceivedSignal(QString Address, bool IsTCP, int Port, QList<int> Bytes);
    void playbackInfoReceivedSignal(int Track, int Mode);
    void gotRecallFilterSignal();
    void RecordErrorInternalSignal(QString Text);
    void customMIDIForSceneChanged();
    void customIPForSceneChanged();
    void customMIDIAndIPReady();
    void playbackInfoForSceneChanged();
    void playbackInfoReady();
    void combinedSafesFiltersBackendChanged();
    void trackPopupSelectedItem(int Track);
    void lastRecordErrorChanged();

public slots:
    /// The item keeps a text the user typed since the header was read, or that was not yet
    /// answered then: the unit's older one would overwrite the box.
    void UpdateSceneInternalSlot(int SceneNumber, QString Name, QString Description, bool Locked, bool HasData,
                                 bool HasEmbeddedRecall, bool HasExternalControl, bool HasTrackPlayback,
                                 bool HasAllFiltersSet, int NameTyped, int DescriptionTyped);
    void PowerUpSceneNumberInternalSlot(int SceneNumber);
    void sceneNamesChangedCollationSlot();
    void LastRecalledInternalSlot(int SceneNumber);
    void TrackEmbeddedRecallsInternalSlot(bool Track);
    void customMIDIReceivedSlot(QList<int> MIDIString);
    void customIPReceivedSlot(QString Address, bool IsTCP, int Port, QList<int> Bytes);
    void playbackInfoReceivedSlot(int Track, int Mode);
    void gotRecallFilterSlot();
    void RecordErrorInternalSlot(QString Text);

private:
    friend class cSceneBackend;

    struct sTarget
    {
        UWORD mConnection = kNotFound;
        UWORD mHandle = kNotFound;
        bool mFound = false;
    };
    /// The renames (or descriptions) typed and not yet answered: the newest text of each scene
    /// waits, in the order first typed, so the unit ends with the last text the user typed.
    struct sPendingText
    {
        std::vector<std::pair<int, QByteArray>> mWaiting;
        /// Texts typed per scene; a header read before the newest was answered carries an older
        /// text, which the item does not take.
        std::array<int, kNumberOfScenes> mTyped{};
    };
    struct sPendingScene
    {
        bool mPending = false;
        int mScene = -1;
    };

    /// mMutex held: starts the next request when none is active.
    void UpdateActiveRequest();
    /// mMutex held: whether the unit's scene engine has an address requests may go to.
    bool SceneEngineReachable() const;
    /// mMutex held, poll lock held: sends method with payload to the unit's scene engine.
    void SendToSceneEngine(UWORD method, const QByteArray& payload);
    /// mMutex held: the active request has had its answer; serves the next.
    void FinishActiveRequest();
    /// Syscall thread, mMutex held.
    void TakeReplyOK(cVNNetMessage& message);
    void TakeReplyFail();
    void TakeHeader(int sceneNumber, const cSceneHeader& header);
    void SendImmediate(UWORD method, const QByteArray& payload);
    /// Keeps text as the scene's newest of its kind (name or description) and serves the queue.
    void QueueText(sPendingText& slot, UWORD sceneNumber, const QByteArray& text);
    /// mMutex held: the texts of the kind typed for the scene, or -1 while one waits or is sent.
    int TextsTyped(const sPendingText& slot, int request, int sceneNumber) const;
    /// mMutex held: sends the oldest waiting text of the slot as request; false when none waits.
    bool StartTextWrite(sPendingText& slot, int request, UWORD method);
    void QueueScene(sPendingScene& slot, UWORD sceneNumber);
    /// Sends value under method through the links (poll lock held).
    void InformLinked(UWORD method, const QByteArray& payload);
    /// mMutex held, poll lock held: sends method with payload to one of the looked-up objects;
    /// false when it was not found.
    bool SendToTarget(eTarget target, UWORD method, const QByteArray& payload);
    /// mMutex held, poll lock held: starts one of the requests of codes 3 to 9; false when none waits.
    bool StartRecordRequest();
    /// Syscall thread, mMutex held: the reply (null for FAIL) to a request of codes 3 to 9.
    void TakeRecordReply(const cVNNetMessage* reply);
    /// Reports text (error trace and lastRecordError); any thread.
    void ReportRecordError(const QString& text);
    void QueueSceneRead(sPendingScene& slot, int sceneNumber);
    cGridSelectionTabsBackend* SceneGrid(const QString& title, int gridType, int currentScene, bool withNone,
                                         bool noneChosen, bool allScenes, bool several);

    cConnectedUnit& mUnit;
    /// The unit paths of the targets, fixed at construction.
    std::array<std::string, NUMBER_OF_TARGETS> mTargetPaths;
    /// The request mutex (see the lock order above); a standard mutex, which ThreadSanitizer sees.
    mutable std::mutex mMutex;
    // Guarded by mMutex.
    std::array<sTarget, NUMBER_OF_TARGETS> mTargets;
    std::array<cSceneHeader, kNumberOfScenes> mHeaders;
    std::array<bool, kNumberOfScenes> mFetched{};
    int mBulkCount = 0;
    int mActiveRequest = NO_REQUEST;
    int mActiveScene = 0;
    sPendingText mNameWrite;
    sPendingText mDescriptionWrite;
    sPendingScene mStore;
    sPendingScene mDelete;
    sPendingScene mFilterRead;
    sPendingScene mControlStringRead;
    sPendingScene mPlaybackRead;
    sPendingScene mIPStringRead;
    struct sPendingControlString
    {
        bool mPending = false;
        int mScene = -1;
        QByteArray mBytes;
    } mControlStringWrite;
    struct sPendingIPString
    {
        bool mPending = false;
        int mScene = -1;
        QByteArray mAddress;
        bool mTCP = false;
        UWORD mPort = 0;
        QByteArray mBytes;
    } mIPStringWrite;
    struct sPendingPlayback
    {
        bool mPending = false;
        int mScene = -1;
        UWORD mTrack = 0;
        UBYTE mMode = 0;
    } mPlaybackWrite;
    /// Written by the Syscall thread under mMutex; read on the GUI thread after gotRecallFilterSignal.
    cUnitSceneSafesOrRecallFilter mRecallFilter;
    int mNextLookup = 0;

    // GUI thread.
    cQmlObjectListModel<cSceneBackend>* mScenes;
    int mPowerUpScene = -1;
    int mLastRecalledScene = kNoScene;
    bool mTrackEmbeddedRecalls = false;
    cSceneNameBackend* mNameBackend;
    cEmbeddedRecallFormBackend* mEmbeddedRecall;
    QTimer* mNamesTimer;
    bool mNamesChangedPending = false;
    QList<int> mCustomMIDI;
    QString mCustomIPAddress;
    QList<int> mCustomIPMessage;
    bool mCustomIPIsTCP = false;
    int mCustomIPPort = 0;
    int mPlaybackTrack = 0;
    int mPlaybackChannel = 0;
    cUnitSceneSafesOrRecallFilter mShownRecallFilter;
    QString mLastRecordError;
    // The recall-scope screens.
    cSafesFilterScreens mSafesFilterScreens{mUnit, this};
    QPointer<cCombinedSafesFiltersBackend> mCombinedSafesFilters;
};
