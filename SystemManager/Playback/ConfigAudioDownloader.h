#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/VNTypes.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>

/// Fetches the connected unit's track files into a folder for a configuration save, one track
/// after another: asks the unit's "Playback Manager" for a track (4104), receives the file its
/// sender sends back (method 256) and then asks for the next, with progress and a final status.
/// Made by the playback backend under the poll lock and deleted once it has completed.
/// BeginDownload on the GUI thread; messages on the Syscall thread; status and progress may be
/// read from any thread.
class cConfigAudioDownloader : public cQObjectCppOwned, public cVNNetFileReceiver
{
    Q_OBJECT

public:
    enum eStatus
    {
        NO_DOWNLOAD = 0,
        RUNNING = 1,
        COMPLETE = 2,
        FAILED = 3,
    };
    static constexpr UWORD PARAM_TRACK_DOWNLOAD = 4104;

    /// Registers under name; poll lock held.
    cConfigAudioDownloader(const char* name, UWORD managerConnection, UWORD managerHandle, const QString& folder,
                           const QList<int>& tracks, QObject* parent = nullptr);
    ~cConfigAudioDownloader() override;

    /// Asks for the first track (an empty list completes at once); takes the poll lock.
    void BeginDownload();
    int Status() const { return mStatus.load(); }
    int progress() const { return mProgress.load(); }

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;

signals:
    void completed();
    void progressChanged();

private:
    /// Poll lock held: asks for the next track; true when none is left (status complete).
    bool RequestNextTrack();
    void UpdateProgress();
    /// Ends the download with status; completed is emitted by the caller.
    void Finish(eStatus status);

    const QList<int> mTracks;
    int mRequestsSent = 0;
    std::atomic<int> mStatus{RUNNING};
    std::atomic<int> mProgress{0};
    const UWORD mManagerConnection;
    const UWORD mManagerHandle;
};
