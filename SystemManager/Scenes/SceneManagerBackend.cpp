/*
 * Keeps a list of scene items in step with the unit's scene engine and carries user edits back to
 * it. The constructor starts a chain of object lookups; once the last is answered, a queue sends
 * one request at a time and each accepted answer starts the next. Replies and change notices come
 * in on the Syscall thread, work under mMutex, and hand their results to the GUI thread through
 * queued signals. Names, descriptions, stores and deletes go through the queue, whereas recall,
 * undo and lock commands go out at once. GUI-side callers take the poll lock before mMutex.
 */
#include "SystemManager/Scenes/SceneManagerBackend.h"

#include "AES-Standards/Convert.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Scenes/EmbeddedRecallFormBackend.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <limits>

namespace {

// Counted in QString's UTF-16 units and applied to typed text. Twenty of them can take up to 60
// bytes as UTF-8, so CutUtf8 applies a separate byte limit before sending.
constexpr int kMaxNameCharacters = 20;
constexpr int kMaxDescriptionCharacters = 300;

// High byte first: scene 299 (0x012B) becomes the bytes 0x01 0x2B.
QByteArray SceneNumberBytes(UWORD sceneNumber)
{
    QByteArray bytes;
    bytes.append(char(sceneNumber >> 8));
    bytes.append(char(sceneNumber & 0xFF));
    return bytes;
}

} // namespace

// Indexed by the target enumerators, and FoundObject stores the answers in the same order, so the
// order here must match the enumeration.
const char* const cSceneManagerBackend::kTargetNames[NUMBER_OF_TARGETS] = {"Unit Scene Manager", "Scene Custom MIDI",
                                                                           "Playback Manager", "Custom IP Send"};

// ---------------------------------------------------------------------------------------------
// List items

cSceneBackend::cSceneBackend(cSceneManagerBackend& backend, int sceneNumber)
    : cQObjectCppOwned(&backend)
    , mBackend(backend)
    , mSceneNumber(sceneNumber)
{
}

// Emits a change signal only for a value that differs, and stores the value first so that a
// handler reads the new one. The result tells the caller whether the name changed, as other views
// list the names too.
bool cSceneBackend::Update(const QString& name, const QString& description, bool locked, bool hasData,
                           bool hasEmbeddedRecall, bool hasExternalControl, bool hasTrackPlayback,
                           bool hasAllFiltersSet)
{
    const bool nameDiffers = name != mName;
    if (nameDiffers) {
        mName = name;
        emit nameChanged();
    }
    if (description != mDescription) {
        mDescription = description;
        emit descriptionChanged();
    }
    // Takes the signal as a member pointer so that the flags share one compare, store and emit
    // sequence.
    const auto follow = [this](bool& held, bool value, void (cSceneBackend::*changed)()) {
        if (held == value)
            return;
        held = value;
        (this->*changed)();
    };
    follow(mLocked, locked, &cSceneBackend::lockedChanged);
    follow(mHasData, hasData, &cSceneBackend::hasDataChanged);
    follow(mHasEmbeddedRecall, hasEmbeddedRecall, &cSceneBackend::hasEmbeddedRecallChanged);
    follow(mHasExternalControl, hasExternalControl, &cSceneBackend::hasExternalControlChanged);
    follow(mHasTrackPlayback, hasTrackPlayback, &cSceneBackend::hasTrackPlaybackChanged);
    follow(mHasAllFiltersSet, hasAllFiltersSet, &cSceneBackend::hasAllFiltersSetChanged);
    return nameDiffers;
}

// The item shows the cut text at once, without waiting for the unit. If the unit refuses it,
// TakeReplyFail has the header read again, which puts the unit's name back unless a newer text was
// typed meanwhile.
void cSceneBackend::setNameFromUI(const QString& name)
{
    if (name == mName)
        return;
    mName = name.left(kMaxNameCharacters);
    mBackend.SetSceneName(UWORD(mSceneNumber), mName);
    emit mBackend.sceneNameChanged(mSceneNumber);
    mBackend.NotifyOfSceneNamesChanged();
    emit nameChanged();
}

void cSceneBackend::setDescriptionFromUI(const QString& description)
{
    if (description == mDescription)
        return;
    mDescription = description.left(kMaxDescriptionCharacters);
    mBackend.SetSceneDescription(UWORD(mSceneNumber), mDescription);
    emit descriptionChanged();
}

// Leaves the item's own flag alone: it follows through Update once a header with the new state has
// been read.
void cSceneBackend::setLockedFromUI(bool locked)
{
    mBackend.SetLocked(UWORD(mSceneNumber), locked);
}

void cSceneBackend::store()
{
    mBackend.SceneStoreAll(UWORD(mSceneNumber));
}

void cSceneBackend::recall()
{
    mBackend.Recall(UWORD(mSceneNumber));
}

void cSceneBackend::deleteScene()
{
    mBackend.DeleteScene(UWORD(mSceneNumber));
}

// ---------------------------------------------------------------------------------------------
// Labels

cSceneNameBackend::cSceneNameBackend(cSceneManagerBackend& backend)
    : cQObjectCppOwned(&backend)
    , mBackend(backend)
{
}

// Labels count from 1: index 4 gives "5: " and the name. An index without an item still gets its
// number, with no name after it.
QString cSceneNameBackend::sceneLabelForIndex(int Index) const
{
    if (Index == cSceneManagerBackend::kNoScene)
        return QStringLiteral("None");
    const cSceneBackend* scene = mBackend.Scene(Index);
    return QStringLiteral("%1: ").arg(Index + 1) + (scene ? scene->name() : QString());
}

// Unlike the label, this is empty for a scene that holds no data, even if the item has a name.
QString cSceneNameBackend::sceneNameForIndex(int Index) const
{
    const cSceneBackend* scene = mBackend.Scene(Index);
    return scene && scene->hasData() ? scene->name() : QString();
}

// ---------------------------------------------------------------------------------------------
// Construction and tear-down

cSceneManagerBackend::cSceneManagerBackend(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cSeekObject(kName, 4, false, 0)
    , mUnit(unit)
    , mScenes(new cQmlObjectListModel<cSceneBackend>(this))
    , mNameBackend(nullptr)
    , mEmbeddedRecall(new cEmbeddedRecallFormBackend(unit, this))
    , mNamesTimer(new QTimer(this))
{
    // Items are appended in ascending order so that the row in the list equals the scene number;
    // Scene() relies on it.
    QList<cSceneBackend*> scenes;
    for (int n = 0; n < kNumberOfScenes; ++n)
        scenes.append(new cSceneBackend(*this, n));
    mScenes->append(scenes);

    // These signals must stay queued. Several are emitted on the Syscall thread with mMutex held,
    // and UpdateSceneInternalSlot locks mMutex itself, so a direct call would lock a non-recursive
    // mutex twice and run GUI code on the wrong thread.
    connect(this, &cSceneManagerBackend::UpdateSceneInternalSignal, this,
            &cSceneManagerBackend::UpdateSceneInternalSlot, Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::PowerUpSceneNumberInternalSignal, this,
            &cSceneManagerBackend::PowerUpSceneNumberInternalSlot, Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::LastRecalledInternalSignal, this,
            &cSceneManagerBackend::LastRecalledInternalSlot, Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::TrackEmbeddedRecallsInternalSignal, this,
            &cSceneManagerBackend::TrackEmbeddedRecallsInternalSlot, Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::customMIDIReceivedSignal, this, &cSceneManagerBackend::customMIDIReceivedSlot,
            Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::customIPReceivedSignal, this, &cSceneManagerBackend::customIPReceivedSlot,
            Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::playbackInfoReceivedSignal, this,
            &cSceneManagerBackend::playbackInfoReceivedSlot, Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::gotRecallFilterSignal, this, &cSceneManagerBackend::gotRecallFilterSlot,
            Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::RecordErrorInternalSignal, this,
            &cSceneManagerBackend::RecordErrorInternalSlot, Qt::QueuedConnection);
    mNamesTimer->setSingleShot(true);
    mNamesTimer->setInterval(kNamesCollationMs);
    connect(mNamesTimer, &QTimer::timeout, this, &cSceneManagerBackend::sceneNamesChangedCollationSlot);

    // The paths are stored before the first search because FoundObject reads the later ones from
    // here as the chain goes on.
    for (int target = 0; target < NUMBER_OF_TARGETS; ++target)
        mTargetPaths[size_t(target)] = mUnit.ConnectedUnitPath(kTargetNames[target]);
    const std::string& engine = mTargetPaths[UNIT_SCENE_MANAGER];
    {
        // Poll lock first, then mMutex, as in QueueText, QueueScene and SendImmediate. Reversing
        // the order on one of these paths could deadlock with another thread.
        cPollLockGuard lock;
        std::unique_lock<std::mutex> locker(mMutex);
        // Names the target whose answer is awaited. It must be set before the search starts, since
        // FoundObject uses it to choose where to store the result.
        mNextLookup = UNIT_SCENE_MANAGER;
        SeekObject(engine.c_str());
    }

    struct sLink
    {
        UWORD mOwn;
        UWORD mUnitParameter;
        bool mBoth;
        bool mSync;
    };
    // mBoth is set for the two values that are also changed from here, the power-up scene and the
    // tracking option, which InformLinked sends out. The header change and the last recalled scene
    // are only taken in.
    for (const sLink& link : {sLink{PARAM_HEADER_CHANGED, UNIT_PARAM_HEADER_CHANGED, false, false},
                              sLink{PARAM_POWER_UP, UNIT_PARAM_POWER_UP, true, true},
                              sLink{PARAM_LAST_RECALLED, UNIT_PARAM_LAST_RECALLED, false, true},
                              sLink{PARAM_TRACK_EMBEDDED_RECALLS, UNIT_PARAM_EMBEDDED_RECALLS_SET_LAST, true, true}}) {
        sParameterLinkingCommand command;
        // The engine's parameter is the source and this object's own parameter the destination, so
        // the unit's changes reach EntrypointMessage under the own number.
        command.SourceParam = link.mUnitParameter;
        command.DestParam = link.mOwn;
        command.SetSourcePath(engine.c_str());
        command.SetDestinationPath(kName);
        command.Sync = link.mSync ? 1 : 0;
        if (gSystemBuilder)
            gSystemBuilder->AddLinkCommandToList(command, link.mBoth);
    }

    mNameBackend = new cSceneNameBackend(*this);
}

// After UnregisterAndDeleteLater this is a second Unregister; for an object destroyed directly it
// is the first.
cSceneManagerBackend::~cSceneManagerBackend()
{
    cPollLockGuard lock;
    Unregister();
}

void cSceneManagerBackend::UnregisterAndDeleteLater()
{
    // Stopped first so that no collected name change is announced during the tear-down.
    mNamesTimer->stop();
    // Before the poll lock: a loop search under way takes it to end.
    mEmbeddedRecall->DeleteNetObjects();
    {
        cPollLockGuard lock;
        Unregister();
    }
    deleteLater();
}

// Returns null outside the list, which callers use as their range check.
cSceneBackend* cSceneManagerBackend::Scene(int sceneNumber) const
{
    return sceneNumber >= 0 && sceneNumber < mScenes->count() ? mScenes->at(sceneNumber) : nullptr;
}

QObject* cSceneManagerBackend::embeddedRecallBackendObject() const
{
    return mEmbeddedRecall;
}

QObject* cSceneManagerBackend::sceneNameBackend() const
{
    return mNameBackend;
}

bool cSceneManagerBackend::sceneHasData(int Index) const
{
    const cSceneBackend* scene = Scene(Index);
    return scene && scene->hasData();
}

// Cuts to at most maxBytes without splitting a character. With maxBytes 4, "abcé" is 61 62 63 C3
// A9: the byte at index 4 is a continuation byte, so the cut moves back to 3 and leaves "abc".
// Text after an embedded NUL is dropped first, because the text is sent NUL-terminated.
QByteArray cSceneManagerBackend::CutUtf8(const QString& text, int maxBytes)
{
    QByteArray utf8 = text.toUtf8();
    const int nul = utf8.indexOf('\0');
    if (nul >= 0)
        utf8.truncate(nul);
    if (utf8.size() <= maxBytes)
        return utf8;
    int cut = maxBytes;
    // A continuation byte starts no character: the cut goes before the character it belongs to.
    while (cut > 0 && (UBYTE(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    utf8.truncate(cut);
    return utf8;
}

// ---------------------------------------------------------------------------------------------
// State for tests

int cSceneManagerBackend::ActiveRequest() const
{
    std::unique_lock<std::mutex> locker(mMutex);
    return mActiveRequest;
}

int cSceneManagerBackend::BulkCount() const
{
    std::unique_lock<std::mutex> locker(mMutex);
    return mBulkCount;
}

bool cSceneManagerBackend::AllHeadersFetched() const
{
    // Can turn false again later: a header change notice or a refused text write clears the
    // scene's flag until its header has been read once more.
    std::unique_lock<std::mutex> locker(mMutex);
    return std::all_of(mFetched.begin(), mFetched.end(), [](bool fetched) { return fetched; });
}

bool cSceneManagerBackend::LookupsDone() const
{
    // Counts answered lookups, including those that found nothing.
    std::unique_lock<std::mutex> locker(mMutex);
    return mNextLookup >= NUMBER_OF_TARGETS;
}

// ---------------------------------------------------------------------------------------------
// The queue

bool cSceneManagerBackend::SceneEngineReachable() const
{
    // mFound only means that the lookup was answered. A failed one is answered with kNotFound, so
    // the connection and the handle are checked as well. Callers hold mMutex.
    const sTarget& engine = mTargets[UNIT_SCENE_MANAGER];
    return engine.mFound && engine.mConnection != kNotFound && engine.mHandle != kNotFound;
}

void cSceneManagerBackend::SendToSceneEngine(UWORD method, const QByteArray& payload)
{
    const sTarget& engine = mTargets[UNIT_SCENE_MANAGER];
    cVNNetMessage message;
    message.SetConnectionId(engine.mConnection);
    message.SetDestination(engine.mHandle);
    // The reply is addressed to the source, so this object's own handle brings it back to
    // EntrypointMessage.
    message.SetSource(mHandle);
    message.SetMethod(method);
    if (!payload.isEmpty())
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
    SyscallSendMessage(message);
}

// Starts the next request if none is under way. Callers hold mMutex. Whatever adds work calls
// this, and FinishActiveRequest calls it after an answer, so work added while the queue is busy is
// picked up later. Headers come before edits, so a header marked for reading is fetched before the
// next write goes out.
void cSceneManagerBackend::UpdateActiveRequest()
{
    // Nothing goes to a lookup that failed: the queue then has no answer to wait for.
    if (mActiveRequest != NO_REQUEST || mNextLookup < NUMBER_OF_TARGETS || !SceneEngineReachable())
        return;
    // QueueText and QueueScene already hold this lock when they get here, so it has to be
    // re-entrant.
    cPollLockGuard lock;
    if (mBulkCount < kNumberOfScenes) {
        mActiveRequest = BULK_HEADERS;
        // The payload is the first and the last scene number of the range, two bytes each, hence
        // the minus one.
        SendToSceneEngine(UNIT_PARAM_BULK_HEADERS, SceneNumberBytes(0) + SceneNumberBytes(kNumberOfScenes - 1));
        return;
    }
    // Reads marked headers one by one, lowest number first. With scenes 3 and 7 marked, 3 is asked
    // for now, and its answer leads back here for 7.
    for (int n = 0; n < kNumberOfScenes; ++n) {
        if (!mFetched[size_t(n)]) {
            mActiveScene = n;
            mActiveRequest = SINGLE_HEADER;
            SendToSceneEngine(CMD_HEADER, SceneNumberBytes(UWORD(n)));
            return;
        }
    }
    // True means that a record request has taken the queue, so nothing else may start now.
    if (StartRecordRequest())
        return;
    // The short-circuit matters: once a name write has started, the description write must not be
    // started as well.
    if (StartTextWrite(mNameWrite, NAME_WRITE, CMD_SET_NAME) ||
        StartTextWrite(mDescriptionWrite, DESCRIPTION_WRITE, CMD_SET_DESCRIPTION))
        return;
    // The pending flag is cleared on sending, not on the answer, and the scene is copied to
    // mActiveScene. The slot can therefore take a new request while this one is under way. A
    // waiting store goes before a waiting delete, whichever was asked for first.
    if (mStore.mPending) {
        mStore.mPending = false;
        mActiveRequest = STORE;
        mActiveScene = mStore.mScene;
        SendToSceneEngine(CMD_STORE_ALL, SceneNumberBytes(UWORD(mActiveScene)));
    } else if (mDelete.mPending) {
        mDelete.mPending = false;
        mActiveRequest = DELETE;
        mActiveScene = mDelete.mScene;
        SendToSceneEngine(CMD_DELETE, SceneNumberBytes(UWORD(mActiveScene)));
    }
}

// The request must be cleared before the queue is run, as UpdateActiveRequest returns at once
// while one is active.
void cSceneManagerBackend::FinishActiveRequest()
{
    mActiveRequest = NO_REQUEST;
    UpdateActiveRequest();
}

// Sends the oldest waiting text and returns false if there is none. The entry leaves the list
// before sending, so a newer text for the same scene becomes a new entry and leaves the one under
// way alone.
bool cSceneManagerBackend::StartTextWrite(sPendingText& slot, int request, UWORD method)
{
    if (slot.mWaiting.empty())
        return false;
    const std::pair<int, QByteArray> write = std::move(slot.mWaiting.front());
    slot.mWaiting.erase(slot.mWaiting.begin());
    mActiveRequest = request;
    mActiveScene = write.first;
    // Scene number, text and a closing NUL: "Hall" for scene 2 is sent as 00 02 48 61 6C 6C 00.
    SendToSceneEngine(method, SceneNumberBytes(UWORD(write.first)) + write.second + QByteArray(1, '\0'));
    return true;
}

// Tells UpdateSceneInternalSlot whether a header's text may replace the item's. While a write for
// the scene is under way or waiting, the header may still hold the old text, so the result is -1.
// Otherwise it is the count of texts queued so far, which the slot compares with the count at its
// own time.
int cSceneManagerBackend::TextsTyped(const sPendingText& slot, int request, int sceneNumber) const
{
    if (mActiveRequest == request && mActiveScene == sceneNumber)
        return -1;
    for (const auto& waiting : slot.mWaiting)
        if (waiting.first == sceneNumber)
            return -1;
    return slot.mTyped[size_t(sceneNumber)];
}

void cSceneManagerBackend::QueueText(sPendingText& slot, UWORD sceneNumber, const QByteArray& text)
{
    if (sceneNumber >= kNumberOfScenes)
        return;
    cPollLockGuard lock;
    std::unique_lock<std::mutex> locker(mMutex);
    // Before the engine's lookup is answered the text is not queued. The typed count stays as it
    // was, so the header read later puts the unit's text back on the item.
    if (!mTargets[UNIT_SCENE_MANAGER].mFound)
        return;
    int& typed = slot.mTyped[sceneNumber];
    // Wraps to 0 after the largest int, so the count never becomes negative; negative values mean
    // that a write is pending.
    typed = typed == std::numeric_limits<int>::max() ? 0 : typed + 1;
    // A text typed while an older one of the scene waits replaces it: the unit gets the newest
    // once the write before it is answered. At most one text per scene waits.
    auto waiting = std::find_if(slot.mWaiting.begin(), slot.mWaiting.end(),
                                [sceneNumber](const auto& write) { return write.first == int(sceneNumber); });
    if (waiting != slot.mWaiting.end())
        waiting->second = text;
    else
        slot.mWaiting.emplace_back(int(sceneNumber), text);
    UpdateActiveRequest();
}

void cSceneManagerBackend::QueueScene(sPendingScene& slot, UWORD sceneNumber)
{
    if (sceneNumber >= kNumberOfScenes)
        return;
    cPollLockGuard lock;
    std::unique_lock<std::mutex> locker(mMutex);
    // There is one slot for stores and one for deletes. A request made while one of its kind still
    // waits to be sent is ignored, even if it names another scene.
    if (!mTargets[UNIT_SCENE_MANAGER].mFound || slot.mPending)
        return;
    slot.mPending = true;
    slot.mScene = sceneNumber;
    UpdateActiveRequest();
}

void cSceneManagerBackend::SetSceneName(UWORD sceneNumber, const QString& name)
{
    QueueText(mNameWrite, sceneNumber, CutUtf8(name, kMaxNameBytes));
}

void cSceneManagerBackend::SetSceneDescription(UWORD sceneNumber, const QString& description)
{
    QueueText(mDescriptionWrite, sceneNumber, CutUtf8(description, kMaxDescriptionBytes));
}

void cSceneManagerBackend::SceneStoreAll(UWORD sceneNumber)
{
    QueueScene(mStore, sceneNumber);
}

void cSceneManagerBackend::DeleteScene(UWORD sceneNumber)
{
    QueueScene(mDelete, sceneNumber);
}

// ---------------------------------------------------------------------------------------------
// Immediate commands

void cSceneManagerBackend::SendImmediate(UWORD method, const QByteArray& payload)
{
    cPollLockGuard lock;
    std::unique_lock<std::mutex> locker(mMutex);
    // Leaves mActiveRequest alone, so the command goes out even while a queued request awaits its
    // answer. If the engine is not reachable, the command is dropped and not kept for later.
    if (!SceneEngineReachable())
        return;
    SendToSceneEngine(method, payload);
}

void cSceneManagerBackend::Recall(UWORD sceneNumber)
{
    SendImmediate(UNIT_PARAM_RECALL, SceneNumberBytes(sceneNumber));
}

void cSceneManagerBackend::undoRecall()
{
    SendImmediate(CMD_UNDO_RECALL, QByteArray());
}

void cSceneManagerBackend::SetLocked(UWORD sceneNumber, bool locked)
{
    if (sceneNumber >= kNumberOfScenes)
        return;
    SendImmediate(CMD_SET_LOCKED, SceneNumberBytes(sceneNumber) + QByteArray(1, char(BoolToUBYTE(locked))));
}

// Sends through the parameter links that the constructor asked for, not to the engine's handle, so
// it needs the poll lock but not mMutex or a finished lookup.
void cSceneManagerBackend::InformLinked(UWORD method, const QByteArray& payload)
{
    cPollLockGuard lock;
    InformOtherObjects(method, reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
}

void cSceneManagerBackend::setPowerUpSceneNumber(int sceneNumber)
{
    // Ends the round trip when a control writes back a value that has just come from the unit.
    if (sceneNumber == mPowerUpScene)
        return;
    mPowerUpScene = sceneNumber;
    // Numbers that do not fit a UWORD go out as kNoScene, so -1 clears the choice.
    // EntrypointMessage does the reverse and turns kNoScene into -1.
    InformLinked(PARAM_POWER_UP,
                 SceneNumberBytes(sceneNumber < 0 || sceneNumber > 0xFFFF ? kNoScene : UWORD(sceneNumber)));
    emit powerUpSceneNumberChanged();
}

void cSceneManagerBackend::setTrackEmbeddedRecallsOption(bool track)
{
    if (track == mTrackEmbeddedRecalls)
        return;
    mTrackEmbeddedRecalls = track;
    // The option travels as a single byte, the length that EntrypointMessage checks for on the way
    // back.
    InformLinked(PARAM_TRACK_EMBEDDED_RECALLS, QByteArray(1, char(BoolToUBYTE(track))));
    emit trackEmbeddedRecallsOptionChanged();
}

// ---------------------------------------------------------------------------------------------
// The Syscall thread

void cSceneManagerBackend::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    std::unique_lock<std::mutex> locker(mMutex);
    // An answer after the last target has no place in mTargets and is ignored.
    if (mNextLookup >= NUMBER_OF_TARGETS)
        return;
    sTarget& target = mTargets[size_t(mNextLookup)];
    target.mConnection = connectionId;
    target.mHandle = handle;
    target.mFound = true;
    // The failure is only logged. The chain goes on with the other targets, and
    // SceneEngineReachable then keeps the queue from sending.
    if (mNextLookup == UNIT_SCENE_MANAGER && (connectionId == kNotFound || handle == kNotFound))
        DEBUG_ERR_TRACE("The unit's scene engine was not found; no preset requests are sent");
    ++mNextLookup;
    if (mNextLookup < NUMBER_OF_TARGETS) {
        // The next search starts only after the previous answer, so mNextLookup is enough to tell
        // which target an answer belongs to.
        SeekObject(mTargetPaths[size_t(mNextLookup)].c_str());
        return;
    }
    // The last target's answer is what first lets the queue run; until then UpdateActiveRequest
    // returns early.
    UpdateActiveRequest();
}

void cSceneManagerBackend::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_REPLY_OK:
    case M_REPLY_FAIL: {
        // While a search runs, replies belong to the base class. They are passed on before mMutex
        // is taken, because FoundObject takes it.
        if (IsSeekPending()) {
            cSeekObject::EntrypointMessage(message);
            return;
        }
        std::unique_lock<std::mutex> locker(mMutex);
        const sTarget& engine = mTargets[UNIT_SCENE_MANAGER];
        // Only the scene engine answers the queue; anything else is no answer of ours.
        if (mActiveRequest == NO_REQUEST || message.GetConnectionId() != engine.mConnection ||
            message.GetSource() != engine.mHandle) {
            // Released before the base class gets the message, for the same reason as above:
            // FoundObject would lock mMutex a second time.
            locker.unlock();
            cSeekObject::EntrypointMessage(message);
            return;
        }
        // mMutex stays held while the answer is taken and the next request is sent, so the GUI
        // thread cannot queue work halfway through the change of request.
        if (method == M_REPLY_OK)
            TakeReplyOK(message);
        else
            TakeReplyFail();
        return;
    }
    case PARAM_HEADER_CHANGED: {
        if (message.GetLength() < 2) {
            DEBUG_ERR_TRACE("Short scene header change of %d bytes", message.GetLength());
            return;
        }
        const UWORD sceneNumber = message.GetDataBufferUWORD(0);
        if (sceneNumber >= kNumberOfScenes)
            return;
        std::unique_lock<std::mutex> locker(mMutex);
        // The notice carries no header data, so the scene is only marked and the queue reads it
        // when its turn comes. Several notices before that turn cost one read.
        mFetched[sceneNumber] = false;
        UpdateActiveRequest();
        return;
    }
    case PARAM_POWER_UP: {
        if (message.GetLength() < 2) {
            DEBUG_ERR_TRACE("Short power-up scene of %d bytes", message.GetLength());
            return;
        }
        const UWORD sceneNumber = message.GetDataBufferUWORD(0);
        emit PowerUpSceneNumberInternalSignal(sceneNumber == kNoScene ? -1 : int(sceneNumber));
        return;
    }
    case PARAM_LAST_RECALLED:
        if (message.GetLength() < 2) {
            DEBUG_ERR_TRACE("Short last recalled scene of %d bytes", message.GetLength());
            return;
        }
        // Passed on unchanged, without the turn to -1 that the power-up scene gets;
        // sceneLabelForIndex shows kNoScene as "None".
        emit LastRecalledInternalSignal(message.GetDataBufferUWORD(0));
        return;
    case PARAM_TRACK_EMBEDDED_RECALLS:
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Short embedded recall option");
            return;
        }
        emit TrackEmbeddedRecallsInternalSignal(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        return;
    default: cSeekObject::EntrypointMessage(message); return;
    }
}

// Callers hold mMutex, so the typed counts belong to the same moment as the header. They travel
// with the signal because the user may type before the slot runs.
void cSceneManagerBackend::TakeHeader(int sceneNumber, const cSceneHeader& header)
{
    mFetched[size_t(sceneNumber)] = true;
    emit UpdateSceneInternalSignal(sceneNumber, QString::fromUtf8(header.mName.c_str()),
                                   QString::fromUtf8(header.mDescription.c_str()), header.mLocked, header.mHasData,
                                   header.mHasEmbeddedRecall, header.mHasExternalControl, header.mHasTrackPlayback,
                                   header.mAllFiltersSet, TextsTyped(mNameWrite, NAME_WRITE, sceneNumber),
                                   TextsTyped(mDescriptionWrite, DESCRIPTION_WRITE, sceneNumber));
}

// The active request alone decides how a reply is read. Payload lengths sort out replies that do
// not fit it; those leave the request waiting for its own answer.
void cSceneManagerBackend::TakeReplyOK(cVNNetMessage& message)
{
    switch (mActiveRequest) {
    case BULK_HEADERS: {
        message.ResetReadPosition();
        cSceneHeader header;
        // The headers follow one another in the message without a scene number being read, so
        // position decides which scene each belongs to. The count is tested first to keep the
        // index within mHeaders.
        while (mBulkCount < kNumberOfScenes && header.UnpackBulkVNNetMessage(message)) {
            mHeaders[size_t(mBulkCount)] = header;
            TakeHeader(mBulkCount, header);
            ++mBulkCount;
            // Clears the shared header so that nothing of one scene carries over into the next.
            header.Reset();
        }
        FinishActiveRequest();
        return;
    }
    case SINGLE_HEADER: {
        // A late piece of a bulk answer is no header of the scene asked for.
        if (message.GetLength() != cSceneHeader::kMessageLength) {
            DEBUG_TRACE("A reply of %d bytes answers no header request; ignored", message.GetLength());
            return;
        }
        cSceneHeader& header = mHeaders[size_t(mActiveScene)];
        if (!header.UnpackVNNetMessage(message))
            return;
        TakeHeader(mActiveScene, header);
        FinishActiveRequest();
        return;
    }
    case RECALL_FILTER_READ:
    case CONTROL_STRING_READ:
    case PLAYBACK_READ:
    case IP_STRING_READ: TakeRecordReply(&message); return;
    case CONTROL_STRING_WRITE:
    case PLAYBACK_WRITE:
    case IP_STRING_WRITE:
        if (message.GetLength() != 0) {
            DEBUG_TRACE("A reply of %d bytes answers no preset record write; ignored", message.GetLength());
            return;
        }
        TakeRecordReply(&message);
        return;
    default:
        // A rename, description, store or delete is answered without payload; a reply that
        // carries one is a late piece of a header answer.
        if (message.GetLength() != 0) {
            DEBUG_TRACE("A reply of %d bytes answers no preset command; ignored", message.GetLength());
            return;
        }
        FinishActiveRequest();
        return;
    }
}

void cSceneManagerBackend::TakeReplyFail()
{
    switch (mActiveRequest) {
    case BULK_HEADERS:
    case SINGLE_HEADER: {
        const int sceneNumber = mActiveRequest == BULK_HEADERS ? 0 : mActiveScene;
        // A refused single header counts as an empty one and is marked as fetched; otherwise the
        // queue would ask for the same scene over and over.
        mHeaders[size_t(sceneNumber)].Reset();
        TakeHeader(sceneNumber, mHeaders[size_t(sceneNumber)]);
        FinishActiveRequest();
        return;
    }
    case NAME_WRITE:
    case DESCRIPTION_WRITE:
        // The item shows the refused text: the header is read again, so the list shows what the
        // unit holds.
        mFetched[size_t(mActiveScene)] = false;
        FinishActiveRequest();
        return;
    case RECALL_FILTER_READ:
    case CONTROL_STRING_READ:
    case PLAYBACK_READ:
    case IP_STRING_READ:
    case CONTROL_STRING_WRITE:
    case PLAYBACK_WRITE:
    // The null pointer tells the record handler that the unit refused the request.
    case IP_STRING_WRITE: TakeRecordReply(nullptr); return;
    // A refused store or delete is simply finished, so the queue can go on with the next request.
    default: FinishActiveRequest(); return;
    }
}

// ---------------------------------------------------------------------------------------------
// The GUI thread

void cSceneManagerBackend::UpdateSceneInternalSlot(int SceneNumber, QString Name, QString Description, bool Locked,
                                                   bool HasData, bool HasEmbeddedRecall, bool HasExternalControl,
                                                   bool HasTrackPlayback, bool HasAllFiltersSet, int NameTyped,
                                                   int DescriptionTyped)
{
    cSceneBackend* scene = Scene(SceneNumber);
    if (!scene)
        return;
    {
        // The typed counts are also read on the Syscall thread. The lock ends before Update, whose
        // signals may lead to handlers that queue a text and take mMutex themselves.
        std::unique_lock<std::mutex> locker(mMutex);
        // Keeps the item's own text if the user typed after the header was taken. A header posted
        // at count 3 finds count 4 here once another name has been queued, so the older name from
        // the unit is not shown.
        if (NameTyped < 0 || NameTyped != mNameWrite.mTyped[size_t(SceneNumber)])
            Name = scene->name();
        if (DescriptionTyped < 0 || DescriptionTyped != mDescriptionWrite.mTyped[size_t(SceneNumber)])
            Description = scene->description();
    }
    if (scene->Update(Name, Description, Locked, HasData, HasEmbeddedRecall, HasExternalControl, HasTrackPlayback,
                      HasAllFiltersSet)) {
        // Announces the single scene at once, while the signal for the whole set of names is
        // collected by the timer.
        emit sceneNameChanged(SceneNumber);
        NotifyOfSceneNamesChanged();
    }
}

// Only stores and announces the value. Using the setter here would send the unit's own value back
// to it.
void cSceneManagerBackend::PowerUpSceneNumberInternalSlot(int SceneNumber)
{
    mPowerUpScene = SceneNumber;
    emit powerUpSceneNumberChanged();
}

void cSceneManagerBackend::LastRecalledInternalSlot(int SceneNumber)
{
    mLastRecalledScene = SceneNumber;
    // Emitted without a comparison, so recalling the same scene twice is announced twice.
    emit lastRecalledSceneNumberSignal();
}

void cSceneManagerBackend::TrackEmbeddedRecallsInternalSlot(bool Track)
{
    mTrackEmbeddedRecalls = Track;
    emit trackEmbeddedRecallsOptionChanged();
}

void cSceneManagerBackend::NotifyOfSceneNamesChanged()
{
    // The running timer is not restarted, so the first change sets the deadline and a steady
    // stream of changes cannot put the signal off for ever. Reading many headers in a row thus
    // gives few signals.
    if (mNamesChangedPending)
        return;
    mNamesChangedPending = true;
    mNamesTimer->start();
}

void cSceneManagerBackend::sceneNamesChangedCollationSlot()
{
    // Cleared before the signal, so that a name change made by a handler starts a new round and is
    // not lost.
    mNamesChangedPending = false;
    emit sceneNamesChanged();
}
