/*
 * Copies the scenes of a unit into files of one folder, or puts such a folder back on the unit,
 * one scene at a time. Finding the scene manager starts the work, and from then on each reply
 * triggers the next step. mSceneNumber holds the place, while mAwaitingDownload and mRepliesDue
 * tell which kind of reply is due. The archive takes the current settings first, the restore takes
 * them last. Both directions end in Finish, which records a failure, clears the busy flag and
 * tells the progress listener.
 */
#include "SystemManager/Scenes/ScenesArchiverRestorer.h"

#include "Common/Misc/SaveFile.h"
#include "Common/Scenes/Scene.h"
#include "Common/Scenes/SceneUploaderDownloader.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

namespace {

constexpr UWORD kSceneDelete = 259;
constexpr UWORD kSceneHeaderDownload = 260;
constexpr UWORD kSceneDownload = 261;

/// The restore's order: scenes 0 to 499, the current settings, then done.
UWORD NextRestoreNumber(UWORD n)
{
    if (n == CURRENT_SETTINGS_SCENE)
        return cScenesArchiverRestorer::kAllScenesDone;
    return n + 1 == NUMBER_OF_USER_SCENES ? CURRENT_SETTINGS_SCENE : UWORD(n + 1);
}

} // namespace

cScenesArchiverRestorer::cScenesArchiverRestorer(const char* name, const char* path, QString folder, bool restore)
    : cSeekObject(name, 0, false, 0)
    , mRestore(restore)
    , mWorkScene(std::make_unique<cUnitScene>())
    , mTransfer(std::make_unique<cSceneUploaderDownloader>(*mWorkScene))
    , mFolder(std::move(folder))
{
    // The lookup starts last, when the members its answer in FoundObject relies on are in place.
    SeekObject(path);
}

cScenesArchiverRestorer::~cScenesArchiverRestorer()
{
    // Done here, while the members that EntrypointMessage uses still exist.
    Unregister();
}

QString cScenesArchiverRestorer::SceneFileName(UWORD sceneNumber)
{
    if (sceneNumber == CURRENT_SETTINGS_SCENE)
        return QString::fromLatin1(kCurrentSettingsFileName);
    // File names count from 1: scene 0 is Scene1.dat and scene 499 is Scene500.dat.
    return QStringLiteral("Scene%1.dat").arg(int(sceneNumber) + 1);
}

QString cScenesArchiverRestorer::FilePath(UWORD sceneNumber) const
{
    return QDir(mFolder).filePath(SceneFileName(sceneNumber));
}

bool cScenesArchiverRestorer::HasFailed() const
{
    std::lock_guard<std::mutex> lock(mFailureMutex);
    return mFailed;
}

QString cScenesArchiverRestorer::GetFailure() const
{
    std::lock_guard<std::mutex> lock(mFailureMutex);
    return mFailure;
}

// An empty text adds no failure, but it does not clear one that LoadScene recorded earlier. The
// failure is stored before mBusy is released, so a thread that sees the work ended through an
// acquiring read also sees the result. mFailureMutex is free again when the listener runs, so the
// listener may ask for the failure.
void cScenesArchiverRestorer::Finish(const QString& failure)
{
    mAwaitingDownload = false;
    mRepliesDue = 0;
    if (!failure.isEmpty()) {
        DEBUG_ERR_TRACE("Scenes %s failed: %s", mRestore ? "restore" : "archive", qPrintable(failure));
        std::lock_guard<std::mutex> lock(mFailureMutex);
        mFailed = true;
        mFailure = failure;
    }
    mBusy.store(false, std::memory_order_release);
    ReportProgress();
}

void cScenesArchiverRestorer::SetProgressListener(tProgressListener listener)
{
    std::lock_guard<std::mutex> lock(mListenerMutex);
    mListener = std::move(listener);
}

void cScenesArchiverRestorer::ReportProgress()
{
    // The listener runs with mListenerMutex held, so it must not call SetProgressListener, which
    // would deadlock. In return, once SetProgressListener has returned, the old listener is no
    // longer running.
    std::lock_guard<std::mutex> lock(mListenerMutex);
    if (mListener)
        mListener();
}

void cScenesArchiverRestorer::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    mFound = true;
    if (connectionId == 0xFFFF || handle == 0xFFFF) {
        // 0xFFFF names no connection: nothing is sent there and nothing waited for.
        Finish(QStringLiteral("\"%1\" was not found").arg(QString::fromLatin1(path ? path : "")));
        return;
    }
    mSceneManagerConnection = connectionId;
    mSceneManagerHandle = handle;
    // An archive begins with the current settings because the unit may refuse them; it then ends
    // before any scene file is touched. A restore begins with scene 0.
    if (mRestore) {
        mSceneNumber.store(0, std::memory_order_relaxed);
        ReportProgress();
        RestoreScenes();
    } else {
        mSceneNumber.store(CURRENT_SETTINGS_SCENE, std::memory_order_relaxed);
        ReportProgress();
        GetScenes();
    }
}

bool cScenesArchiverRestorer::IsFromSceneManager(const cVNNetMessage& message) const
{
    return message.GetConnectionId() == mSceneManagerConnection && message.GetSource() == mSceneManagerHandle;
}

// mFound separates the lookup's own answer from the replies about scenes. A reply from the scene
// manager when none is due goes on to the base class.
void cScenesArchiverRestorer::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if ((method == M_REPLY_OK || method == M_REPLY_FAIL) && IsBusy() && mFound && IsFromSceneManager(message)) {
        if (mAwaitingDownload) {
            if (method == M_REPLY_FAIL)
                SceneDoesNotExist();
            else
                SceneGotInfo(message);
            return;
        }
        if (mRepliesDue > 0) {
            RestoreReplyArrived(message);
            return;
        }
    }
    // The lookup's answer, and whatever else.
    cSeekObject::EntrypointMessage(message);
}

void cScenesArchiverRestorer::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    // Without this the work would stay busy, waiting for a reply that can no longer come.
    if (IsBusy() && mFound && connectionId == mSceneManagerConnection && connectionId != 0)
        Finish(QStringLiteral("the connection to the unit ended"));
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
}

void cScenesArchiverRestorer::SendToSceneManager(UWORD method, UWORD sceneNumber)
{
    // The message object is reused, so its length is reset; otherwise the scene number would be
    // appended behind the previous one.
    mMessage.SetLength(0);
    mMessage.SetConnectionId(mSceneManagerConnection);
    mMessage.SetDestination(mSceneManagerHandle);
    mMessage.SetSource(mHandle);
    mMessage.SetMethod(method);
    mMessage.AppendDataBufferUWORD(sceneNumber);
    SyscallSendMessage(mMessage);
}

void cScenesArchiverRestorer::AdvanceSceneNumber()
{
    // The archive's order: the current settings, then 0, 1, 2 and so on, until GetScenes meets
    // kAllScenesDone.
    const UWORD n = GetSceneNumber();
    mSceneNumber.store(n == CURRENT_SETTINGS_SCENE ? 0 : UWORD(n + 1), std::memory_order_relaxed);
    ReportProgress();
}

// ---- Archive: unit to files ----

void cScenesArchiverRestorer::GetScenes()
{
    if (GetSceneNumber() == kAllScenesDone) {
        Finish(QString());
        return;
    }
    GetScene();
}

void cScenesArchiverRestorer::GetScene()
{
    // Set before sending, so the reply is recognised however soon it comes. The work scene and the
    // transfer are reset, so nothing of the previous scene ends up in this file.
    mAwaitingDownload = true;
    mWorkScene->Reset();
    mTransfer->NewScene();
    SendToSceneManager(kSceneDownload, GetSceneNumber());
}

void cScenesArchiverRestorer::SceneGotInfo(cVNNetMessage& reply)
{
    const bool complete = mTransfer->SceneGotInfo(reply);
    if (mTransfer->HasFailed()) {
        Finish(QStringLiteral("the unit sent a damaged part of scene %1").arg(SceneFileName(GetSceneNumber())));
        return;
    }
    // More parts follow. mAwaitingDownload stays set, so the next reply comes here too.
    if (!complete)
        return;
    mAwaitingDownload = false;
    // StoreSceneToFile has already called Finish when it returns false.
    if (!StoreSceneToFile())
        return;
    AdvanceSceneNumber();
    GetScenes();
}

bool cScenesArchiverRestorer::StoreSceneToFile()
{
    // A scene the unit does not hold has no file: a restore deletes the scenes without one.
    if (GetSceneNumber() < NUMBER_OF_USER_SCENES && !mWorkScene->mHeader.mHasData) {
        // A file left by an earlier archive in the same folder would make a restore bring back a
        // scene that the unit no longer holds.
        QFile::remove(FilePath(GetSceneNumber()));
        return true;
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier file as it
    // was.
    QSaveFile file(FilePath(GetSceneNumber()));
    if (!file.open(QIODevice::WriteOnly) || !mWorkScene->WriteStream(file) || !CommitWhole(file)) {
        Finish(QStringLiteral("could not write %1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    return true;
}

void cScenesArchiverRestorer::SceneDoesNotExist()
{
    // The unit refuses the current settings while it is busy: an archive without them (or
    // without any scene) is no archive.
    Finish(QStringLiteral("the unit refused %1").arg(SceneFileName(GetSceneNumber())));
}

// ---- Restore: files to unit ----

void cScenesArchiverRestorer::RestoreScenes()
{
    // A folder without a single scene file would otherwise delete every scene of the unit. An
    // archive of a unit that holds no scene has only the current settings.
    bool any = QFile::exists(FilePath(CURRENT_SETTINGS_SCENE));
    for (UWORD n = 0; n < NUMBER_OF_USER_SCENES && !any; ++n)
        any = QFile::exists(FilePath(n));
    if (!any) {
        Finish(QStringLiteral("%1 holds no scene file; the unit's scenes are left as they are").arg(mFolder));
        return;
    }
    RestoreNextScene();
}

// Returns 1 for a loaded scene, 0 for no file and -1 for an unreadable one. RestoreNextScene
// deletes the unit's scene only on 0, so a damaged file must not be reported as a missing one. The
// failure noted here does not stop the restore; the text of the last bad file is kept for the end.
int cScenesArchiverRestorer::LoadScene()
{
    QFile file(FilePath(GetSceneNumber()));
    if (!file.exists())
        return 0;
    // A fresh scene for each file: an older stream leaves no field of the file before.
    mWorkScene->Reset();
    if (!file.open(QIODevice::ReadOnly) || !mWorkScene->ReadStream(file)) {
        DEBUG_ERR_TRACE("Scene file %s could not be read; the unit's scene is left as it is",
                        qPrintable(file.fileName()));
        std::lock_guard<std::mutex> lock(mFailureMutex);
        mFailed = true;
        mFailure = QStringLiteral("%1 could not be read").arg(file.fileName());
        return -1;
    }
    return 1;
}

void cScenesArchiverRestorer::SendScene()
{
    mTransfer->SendScene(mSceneManagerConnection, mSceneManagerHandle, GetSceneNumber(), mHandle);
}

void cScenesArchiverRestorer::DeleteScene()
{
    SendToSceneManager(kSceneDelete, GetSceneNumber());
}

void cScenesArchiverRestorer::AskHeader()
{
    SendToSceneManager(kSceneHeaderDownload, GetSceneNumber());
}

// Loops only over scenes for which nothing is sent. As soon as something goes out it returns, and
// RestoreReplyArrived continues from there.
void cScenesArchiverRestorer::RestoreNextScene()
{
    for (;;) {
        const UWORD n = GetSceneNumber();
        if (n == kAllScenesDone) {
            // Unreadable files did not stop the run, so their failure is handed on now.
            Finish(HasFailed() ? GetFailure() : QString());
            return;
        }
        const int loaded = LoadScene();
        if (loaded > 0) {
            SendScene();
            mDeleting = false;
            // One reply is counted after an upload, the one to AskHeader. A delete has a reply of
            // its own as well, so 2 are counted: the first brings the count to 1, the second to 0,
            // and the restore moves on.
            mRepliesDue = 1;
        } else if (loaded == 0 && n != CURRENT_SETTINGS_SCENE) {
            DeleteScene();
            mDeleting = true;
            mRepliesDue = 2;
        }
        if (mRepliesDue > 0) {
            AskHeader();
            return;
        }
        // A damaged file, or no current settings: nothing sent, on to the next.
        mSceneNumber.store(NextRestoreNumber(n), std::memory_order_relaxed);
        ReportProgress();
    }
}

void cScenesArchiverRestorer::RestoreReplyArrived(const cVNNetMessage& reply)
{
    const UWORD n = GetSceneNumber();
    // A count of 2 identifies the reply to the delete itself. A refusal there is only traced, and
    // the restore goes on.
    if (mDeleting && mRepliesDue == 2 && reply.GetMethod() == M_REPLY_FAIL)
        DEBUG_TRACE("Scene %d is locked on the unit and was not deleted", int(n) + 1);
    if (--mRepliesDue > 0)
        return;
    mSceneNumber.store(NextRestoreNumber(n), std::memory_order_relaxed);
    ReportProgress();
    RestoreNextScene();
}
