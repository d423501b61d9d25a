#pragma once

#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class cSceneUploaderDownloader;
class cUnitScene;

/// Copies a unit's 500 scenes and its current settings into a folder of scene files ("Scene%1.dat"
/// for scenes 0 to 499 as 1 to 500, "CurrentSettings.dat"), or pushes such a folder back into a
/// unit. One run per object: the lookup of the unit's scene manager starts it. Made and deleted
/// by its owner under the poll lock (MakeNetObject); the run goes on the Syscall thread; the
/// owner hears of its progress and its end through the progress listener, and reads IsBusy,
/// GetSceneNumber and, once the run has ended, HasFailed and GetFailure from any thread.
///
/// Failures are never silent: a lookup that fails, a download the unit refuses or answers with a
/// damaged part, a file that cannot be written, a folder without any scene file and a connection
/// that goes away end the run with HasFailed and a report. A restore sends one scene at a time:
/// after each it asks that scene's header and goes on when the answer arrives, so that 500 scenes
/// never queue at once on a link.
class cScenesArchiverRestorer : public cSeekObject
{
public:
    static constexpr const char* kName = "SM Scenes Archiver";
    static constexpr const char* kSceneManagerName = "Unit Scene Manager";
    static constexpr const char* kCurrentSettingsFileName = "CurrentSettings.dat";
    /// The scene number once every scene is done.
    static constexpr UWORD kAllScenesDone = 500;

    /// path: "Unit Scene Manager" for the offline unit, otherwise the unit's name, a slash and it.
    cScenesArchiverRestorer(const char* name, const char* path, QString folder, bool restore);
    ~cScenesArchiverRestorer() override;

    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void EntrypointMessage(cVNNetMessage& message) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    // Any thread.
    bool IsBusy() const { return mBusy.load(std::memory_order_acquire); }
    /// 0 to 499, 0xFFFE for the current settings, 500 when done.
    UWORD GetSceneNumber() const { return mSceneNumber.load(std::memory_order_relaxed); }
    /// Once the run has ended: whether it failed, and why.
    bool HasFailed() const;
    QString GetFailure() const;

    using tProgressListener = std::function<void()>;
    /// Any thread. listener is called on the Syscall thread each time the scene number moves on
    /// and when the run ends, with none of the archiver's locks held but the listener's own (so
    /// that one replaced is not called after); it must not block. Null for none.
    void SetProgressListener(tProgressListener listener);

    /// "Scene%1.dat" with %1 the scene number plus one, or "CurrentSettings.dat".
    static QString SceneFileName(UWORD sceneNumber);

private:
    // Archive direction.
    void GetScenes();
    void GetScene();
    void SceneGotInfo(cVNNetMessage& reply);
    bool StoreSceneToFile();
    // Restore direction.
    void RestoreScenes();
    /// Sends the scene of the current number (or deletes it) and asks its header.
    void RestoreNextScene();
    void RestoreReplyArrived(const cVNNetMessage& reply);
    /// 0: no file; 1: loaded; -1: damaged (reported).
    int LoadScene();
    void SendScene();
    void DeleteScene();
    void AskHeader();
    void AdvanceSceneNumber();
    void SceneDoesNotExist();

    /// Ends the run; an empty failure is success.
    void Finish(const QString& failure);
    void ReportProgress();
    void SendToSceneManager(UWORD method, UWORD sceneNumber);
    bool IsFromSceneManager(const cVNNetMessage& message) const;
    QString FilePath(UWORD sceneNumber) const;

    bool mRestore;
    std::atomic<bool> mBusy{true};
    UWORD mSceneManagerConnection = 0xFFFF;
    UWORD mSceneManagerHandle = 0xFFFF;
    bool mFound = false;
    std::unique_ptr<cUnitScene> mWorkScene;
    std::unique_ptr<cSceneUploaderDownloader> mTransfer;
    std::atomic<UWORD> mSceneNumber{0xFFFF};
    bool mAwaitingDownload = false;
    /// Restore: answers still due for the scene just sent (the delete's, the header's).
    int mRepliesDue = 0;
    /// Restore: the scene just sent was a delete.
    bool mDeleting = false;
    QString mFolder;
    cVNNetMessage mMessage;
    mutable std::mutex mFailureMutex; // guards mFailed and mFailure
    std::mutex mListenerMutex;        // guards mListener, held while it is called
    tProgressListener mListener;
    bool mFailed = false;
    QString mFailure;
};
