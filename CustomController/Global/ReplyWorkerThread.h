#pragma once

#include "CustomController/Global/CustomControllerProtocol.h"
#include "VNNet/Core/RepeatedReports.h"
#include "VNNet/Core/TransmitRoom.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <variant>

class QFile;

namespace CustomController {

/// A configuration fetch: the whole file (257) or a runner's cut (256).
struct sReplyQueueItem
{
    /// Addressed to the runner (its connection and source handle) from the service's handle.
    cVNNetMessage mReply;
    bool mFull = false;
    UBYTE mDeviceType = DEVICE_DESKTOP;
    std::string mUserName;
    std::set<int> mHeldResourceIds;
};

/// A scene change: the runners to check for a changed set of matching layouts.
struct sSceneChangedQueueItem
{
    std::list<sRunnerInformItem> mRunners;
    UWORD mSceneNumber = kNoScene;
    std::string mSceneName;
    UWORD mServiceHandle = 0;
};

/// A connection has ended: its runners' sent layouts are forgotten, in turn with the other work.
struct sConnectionEndedQueueItem
{
    UWORD mConnectionId = 0;
};

/// A unit of work for the reply worker, held by value in its queue: one of the kinds above.
using tQueueItem = std::variant<sReplyQueueItem, sSceneChangedQueueItem, sConnectionEndedQueueItem>;

/// Reads, cuts and sends the custom-controller configuration document off the Syscall thread:
/// whole files, runners' copies (head without passwords, the layouts matching the runner's
/// device, user and the current scene, the resources those use) and scene-changed notices.
/// Owned by the configuration service, which starts it with QThread::InheritPriority; no Qt
/// parent. Items are queued on the Syscall thread and served in order on this thread. A fetch's
/// chunks keep pace with the runner's link (nTransmitPacing): the worker sends while its transmit
/// queue holds little and otherwise sleeps until the link wakes it, so a document of any size the
/// unit accepts leaves whole over a slow link, with a few MiB of it waiting at most. A fetch holds
/// the configuration file lock while it opens and cuts the file, not while it waits for the link:
/// it reads on from the file it opened, which the service replaces by a rename, never in place.
///
/// Lock order: the poll lock (never taken here; the Syscall thread takes the configuration file
/// lock only while holding it), then the configuration file lock, then mSceneMutex, then the unit
/// finder's lock. mQueueMutex is held with none of them; a link's wake takes it inside the
/// waiter's own mutex, and the worker looks at a link's room with neither held.
class cReplyWorkerThread : public QThread
{
public:
    /// configFileLock is borrowed (cFileLocations::mCustomControllerConfigFileMutex in the program).
    cReplyWorkerThread(UWORD sceneNumber, UWORD numberOfScenes, QString configPath, std::mutex* configFileLock);
    /// The program's configuration file and its lock (cFileLocations).
    cReplyWorkerThread(UWORD sceneNumber, UWORD numberOfScenes);
    /// Ends the worker: waits without limit for the item being served; reports what is left.
    ~cReplyWorkerThread() override;

    /// Fetches waiting, from one connection and in all: each is served by reading the file, far
    /// slower than a client can ask, and a runner's holds a copy of its resource ids (up to a
    /// megabyte for one message), so a client asking without end would grow the queue without
    /// bound. Runners ask once and again after a change; the editor asks for one file at a time.
    static constexpr int kMaxFetchesPerConnection = 16;
    static constexpr int kMaxFetches = 128;
    /// How long a fetch waits for a runner's link that writes nothing of what it holds before the
    /// fetch is given up (answered with a failure behind what was sent) and the next is served:
    /// a runner that reads nothing must not hold every other runner's fetch.
    static constexpr int kTransmitStallLimitMs = 30000;
    /// For every worker from now on (tests shorten it). Any thread.
    static void SetTransmitStallLimitMs(int ms);
    static int TransmitStallLimitMs();

    // Syscall thread (any thread): queue work and wake the worker. A fetch past the bounds is
    // not queued: false, and the caller answers it.
    bool AddRunnerReplyToQueue(const cVNNetMessage& reply, UBYTE deviceType, const std::string& user,
                               const std::set<int>& heldResourceIds);
    bool AddFullReplyToQueue(const cVNNetMessage& reply);
    /// Replaces a scene change still waiting; queued replies keep their places.
    void AddSceneChangedQueueItem(const std::list<sRunnerInformItem>& runners, UWORD scene, const std::string& name,
                                  UWORD serviceHandle);
    /// The runners of connectionId are gone: what was sent to them is forgotten, and a fetch of
    /// theirs being served ends.
    void ConnectionEnded(UWORD connectionId);
    void SetCurrentSceneNumberAndName(UWORD scene, const std::string& name, const std::list<sRunnerInformItem>& runners,
                                      UWORD serviceHandle);
    /// Stores the scene fields only (the service queues its own item after it).
    void SetCurrentScene(UWORD scene, const std::string& name);
    UWORD GetCurrentSceneNumber() const;
    std::string GetCurrentSceneName() const;
    UWORD GetNumberOfScenes() const;
    void Quit();
    /// Whether Quit (or the destructor) asked the worker to end.
    bool QuitRequested() const;

    // The worker's own operations; public for tests, which call them on a worker not started.
    void SendFullConfigData(cVNNetMessage& reply);
    /// The whole cut of a runner's copy and its sending, under the configuration file lock.
    void SendRunnerConfigData(cVNNetMessage& reply, UBYTE deviceType, const std::string& user,
                              const std::set<int>& heldResourceIds);
    void SendSceneChange(const sSceneChangedQueueItem& item);
    /// Sets the chunk payload and sends it.
    void SendConfigDataMessage(cVNNetMessage& reply, const QByteArray& data, int index, int lastIndex);
    /// Opens the configuration file to send it; false once reply has answered instead: an empty
    /// document when there is none, a failure when it does not open.
    bool OpenConfigToSend(cVNNetMessage& reply, QFile& file);
    std::list<int> GetMatchingLayoutIndices(const sRunnerInformItem& runner);
    std::list<int> GetCurrentLayoutIndices(const sRunnerInformItem& runner) const;
    /// Layouts recorded as sent to the runners of connectionId; worker thread, or once it has
    /// served what was queued.
    size_t SentLayoutCount(UWORD connectionId) const;

    // The document's cut, step by step.
    static bool GetTopLevelTag(QFile& file, QString& tag);
    static void GetDataUpToLayouts(QFile& file, QStringList& head);
    static void AddUnitIpAddressesAndRemovePasswords(QStringList& head);
    void GetLayoutData(QFile& file, UBYTE deviceType, const std::string& user, QByteArray& layoutData,
                       std::set<int>& resourceIds, std::list<int>& layoutIndices) const;
    bool DoesLayoutDataMatch(const QByteArray& layout, UBYTE deviceType, const std::string& user,
                             int& orientation) const;
    static void AppendResourceIds(const QByteArray& layout, std::set<int>& resourceIds);
    /// The resource ids of one Widget line.
    static void AppendWidgetResourceIds(const QString& line, std::set<int>& resourceIds);
    /// Total bytes of the wanted resource lines (64 bits: the document is outside input).
    static qint64 GetResourceSeekPositionsAndLength(QFile& file, std::set<int> resourceIds,
                                                    std::list<qint64>& positions);
    bool SceneInSceneString(const std::string& scenes, UWORD scene, const std::string& sceneName) const;

protected:
    void run() override;

private:
    /// Sends the reply as an empty M_REPLY_FAIL.
    static void SendFailure(cVNNetMessage& reply);
    /// Queues fetch unless the bounds are reached.
    bool QueueFetch(sReplyQueueItem fetch);
    /// Serves one item taken off the queue; the queue lock free.
    void Serve(tQueueItem& item);
    /// Before each chunk of a fetch: sleeps while the runner's link holds the high-water mark
    /// unwritten. False when the fetch ends here: the runner's connection has ended, the worker
    /// is to end while the link has no room, or the link wrote nothing for
    /// TransmitStallLimitMs() (reported, and answered with a failure).
    bool AwaitTransmitRoom(cVNNetMessage& reply);
    /// The link's wake, on the link's thread.
    void TransmitRoomWoken();
    /// Whether the fetch being served is to end; mQueueMutex held.
    bool ServedFetchEnds() const { return mQuit || (mServingFetch && mServingConnectionEnded); }

    // std::mutex rather than QMutex: ThreadSanitizer sees it (the distribution's Qt is not
    // instrumented).
    std::deque<tQueueItem> mQueue; // guarded by mQueueMutex
    mutable std::mutex mQueueMutex;
    std::condition_variable mQueueCondition;
    bool mQuit = false; // guarded by mQueueMutex
    /// Refused fetches, folded per peer (a client asking without end writes no flood of reports).
    cRepeatedReports mRefusalReports;
    bool mRoomWoken = false; // guarded by mQueueMutex
    // The item being served, as ConnectionEnded needs it; guarded by mQueueMutex.
    bool mServingFetch = false;
    UWORD mServingConnection = 0;
    bool mServingConnectionEnded = false;
    /// Shared with the links a fetch waits on; cancelled before the worker goes.
    const std::shared_ptr<cTransmitRoomWaiter> mRoomWaiter;

    mutable std::mutex mSceneMutex; // guards the three scene fields
    UWORD mCurrentSceneNumber;
    UWORD mNumberOfScenes;
    std::string mCurrentSceneName;

    const QString mConfigPath;
    std::mutex* const mConfigFileLock;

    /// Layout indices last sent to each runner (connection id, handle), in sending order.
    /// Worker thread only.
    std::multimap<std::pair<UWORD, UWORD>, int> mSentLayouts;
};

} // namespace CustomController
