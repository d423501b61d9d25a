#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class cParamHub;
class cParamHubDriver;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;
class cParamHubSWORDDriver;
class cParamHubMultiValDriver;
class cParamHubStringDriver;
class cParamHubRangeDriver;

/// Told of every parameter message any hub receives (Syscall thread); the system manager counts
/// connection progress with it.
class cParamHubUpdateCallback
{
public:
    virtual void ParamHubUpdateCallback() = 0;

protected:
    ~cParamHubUpdateCallback() = default;
};

/// Told by a plain call, on the GUI thread, right after a Boolean driver of a hub it watches has
/// emitted valueChanged (an edit or the unit's value): a watcher of many drivers costs one entry
/// instead of a Qt connection per driver.
class cParamHubBoolWatcher
{
public:
    /// index: the parameter's index (its method less 4096).
    virtual void BoolParamChanged(const cParamHub& hub, int index) = 0;
    /// A driver this watcher was set on (cParamHubBoolDriver::SetWatcher) is being destroyed.
    virtual void BoolDriverGone(const cParamHubBoolDriver& driver) { static_cast<void>(driver); }

protected:
    ~cParamHubBoolWatcher() = default;
};

/// One object's hold on one Boolean driver that it follows: the driver tells it of each change by
/// a plain call, as its watcher, and of its own end (Followed() then reads null). Only where
/// another already watches that driver does the follower connect to it instead. GUI thread.
class cParamHubBoolFollower : public cParamHubBoolWatcher
{
protected:
    ~cParamHubBoolFollower();
    /// Holds driver (may be null) and watches it; true when a connection must stand in.
    bool Follow(cParamHubBoolDriver* driver);
    cParamHubBoolDriver* Followed() const { return mFollowed; }
    /// The followed driver changed (told as its watcher).
    virtual void FollowedChanged() = 0;

private:
    void BoolParamChanged(const cParamHub& hub, int index) final;
    void BoolDriverGone(const cParamHubBoolDriver& driver) final;

    cParamHubBoolDriver* mFollowed = nullptr;
    bool mWatching = false;
};

/// The editor's mirror of N numbered parameters of one unit object: a local networked object
/// linked parameter by parameter to its target, lending one typed driver per parameter to QML.
/// Lives on the GUI thread (owned by its backend, disposed of with UnregisterAndDeleteLater);
/// EntrypointMessage and ActionTick run on the Syscall thread and reach the GUI thread only
/// through queued signals. Made with MakeNetObject (under the poll lock).
class cParamHub : public QObject, public cNetObject, public cNetObjectOwner
{
    Q_OBJECT

public:
    enum eParamHubDriverType
    {
        eNoDriver = 0,
        eBoolDriver = 1,
        eCCDriver = 2,
        eUBYTEDriver = 3,
        eSWORDDriver = 4,
        eMultiValDriver = 5,
        eStringDriver = 6,
        eRangeDriver = 7,
    };

    /// Any thread may read it; set by the system manager while it connects.
    static std::atomic<cParamHubUpdateCallback*> mUpdateCallback;

    cParamHub(const char* name, const char* targetPath, UWORD numberOfParameters, bool firstOption, bool secondOption);
    ~cParamHub() override;

    // Driver factories, GUI thread. Each takes the parameter's method (4096 + index) and returns
    // the driver, or null after a report.
    cParamHubBoolDriver* BoolDriverForParam(UWORD method, bool invert);
    cParamHubCCDriver* CCDriverForParam(UWORD method, UWORD min, UWORD max, bool zeroAtMin, bool zeroInfAtMax);
    cParamHubCCDriver* GainDriverForParam(UWORD method, UWORD min, UWORD max, bool zeroAtMin);
    cParamHubCCDriver* BalanceDriverForParam(UWORD method);
    cParamHubUBYTEDriver* UBYTEDriverForParam(UWORD method);
    cParamHubSWORDDriver* SWORDDriverForParam(UWORD method, SWORD min, SWORD max);
    cParamHubMultiValDriver* MultiValDriverForParam(UWORD method, bool isSigned, int itemSize, int count,
                                                    bool fixedSize);
    cParamHubMultiValDriver* MultiUBYTEDriverForParam(UWORD method, int count);
    cParamHubMultiValDriver* MultiUWORDDriverForParam(UWORD method, int count);
    cParamHubMultiValDriver* MultiSWORDDriverForParam(UWORD method, int count);
    cParamHubMultiValDriver* MultiFixedUBYTEDriverForParam(UWORD method, int count);
    cParamHubMultiValDriver* MultiFixedUWORDDriverForParam(UWORD method, int count);
    cParamHubMultiValDriver* MultiFixedSWORDDriverForParam(UWORD method, int count);
    cParamHubStringDriver* StringDriverForParam(UWORD method);
    cParamHubRangeDriver* RangeDriverForParam(UWORD method);

    // Linking, GUI thread.
    /// Unlinks every driven parameter from the old target unless keepLinks, then links them to
    /// targetPath (null or empty: no target).
    void Retarget(const char* targetPath, bool keepLinks);
    /// Unlinks and links the parameter again, so that the target sends its current value.
    void RefreshLink(UWORD method);
    /// Unlinks the parameter and deletes its driver later.
    void ClearParam(UWORD method);
    /// Takes effect on the parameter's next link.
    void SetSyncForParam(UWORD method, bool sync);
    /// firstMessageReceivedSignal follows, once, the first message for method (0: any parameter).
    void RequestSignalOnFirstMessage(UWORD method);
    /// Poll lock held: leaves the registry and forgets its drivers, which are deleted later
    /// (UnregisterAndDeleteLater).
    void UnregisterNetObjects() override;
    static const char* NameForType(eParamHubDriverType type);
    void ReportParamUsage(bool) { }

    // Sending, GUI thread; each send takes the poll lock for one message.
    /// Sends at once what every hub holds of the user's edits, which otherwise waits for the
    /// hub's next tick: a disconnection takes them to the unit rather than dropping them.
    static void SendPendingEdits();
    void setDirty(int index);
    void setValueForBoolFromDriver(int index, bool value);
    void setValueForCCFromDriver(int index, UWORD value);
    void setValueForUBYTEFromDriver(int index, UBYTE value);
    void setValueForSWORDFromDriver(int index, SWORD value);
    void setValueForMultiUBYTEFromDriver(int index, QList<int> value);
    void setValueForMultiUWORDFromDriver(int index, QList<int> value);
    void setValueForMultiSWORDFromDriver(int index, QList<int> value);
    /// Sent as Latin-1 and a NUL; characters outside Latin-1 leave as '?'.
    void setValueForStringFromDriver(int index, QString value);

    /// Syscall thread, dispatch lock held.
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Syscall thread: asks the GUI thread to send when anything is dirty.
    void ActionTick() override;

    UWORD GetParamCount() const { return mParamCount; }
    bool HasTarget() const { return mHasTarget; }
    /// The driver type of a parameter index; eNoDriver out of range. GUI thread.
    eParamHubDriverType TypeOfIndex(int index) const;
    /// Values from the unit the hub has room for without allocating (both halves of its arrival
    /// queue); after a burst it gives back all but a few. GUI thread.
    size_t ArrivalCapacity();
    bool FirstOption() const { return mFirstOption; }
    /// A watcher told of every Boolean driver's change on this hub, until removed. GUI thread.
    void AddBoolWatcher(cParamHubBoolWatcher* watcher);
    void RemoveBoolWatcher(cParamHubBoolWatcher* watcher);
    /// The Boolean driver of index changed: tells the hub's watchers. GUI thread.
    void BoolDriverChanged(int index);
    bool SecondOption() const { return mSecondOption; }

signals:
    void setValueForBoolFromNWSignal(int HubIndex, bool Value);
    void setValueForCCFromNWSignal(int CCHubIndex, UWORD Value);
    void setValueForUBYTEFromNWSignal(int HubIndex, UBYTE Value);
    void setValueForSWORDFromNWSignal(int HubIndex, SWORD Value);
    void setValueForMultiValFromNWSignal(int HubIndex, QList<int> Value);
    void setValueForStringFromNWSignal(int HubIndex, QString Value);
    void setValueForRangeFromNWSignal(int HubIndex, UWORD Min, UWORD Max, bool IsLevelType);
    void actionTickSignal();
    void firstMessageReceivedSignal();
    void firstMessageReceivedInternalSignal();

public slots:
    void setValueForBoolFromNWSlot(int HubIndex, bool Value);
    void setValueForCCFromNWSlot(int CCHubIndex, UWORD Value);
    void setValueForUBYTEFromNWSlot(int HubIndex, UBYTE Value);
    void setValueForSWORDFromNWSlot(int HubIndex, SWORD Value);
    void setValueForMultiValFromNWSlot(int HubIndex, QList<int> Value);
    void setValueForStringFromNWSlot(int HubIndex, QString Value);
    void setValueForRangeFromNWSlot(int HubIndex, UWORD Min, UWORD Max, bool ZeroAtMin);
    void actionTickSlot();
    void firstMessageReceivedInternalSlot();

protected:
    /// The only custom event posted to a hub (one kind, never read): sends what the last tick
    /// found dirty, then applies the values from the unit that arrived since the last time.
    void customEvent(QEvent* event) override;

private:
    /// One value from the unit on its way to the GUI thread; only the fields of its type are used.
    /// mType kFirstMessageMark stands for the first message awaited by RequestSignalOnFirstMessage.
    struct sArrived
    {
        UWORD mIndex = 0;
        UBYTE mType = eNoDriver;
        bool mFlag = false;
        UWORD mFirst = 0;
        UWORD mSecond = 0;
        QList<int> mList;
        QString mText;
    };
    static constexpr UBYTE kFirstMessageMark = 0xFF;
    /// Capacity of arrival storage kept for the next batch; more is given back once applied.
    static constexpr size_t kKeptArrivals = 8;

    bool ValidMethod(UWORD method, const char* function) const;
    /// The driver of index, or null; any thread that may read the tables. index must be valid.
    cParamHubDriver* DriverAt(int index) const
    {
        const UWORD slot = mSlotOf[size_t(index)];
        return slot ? mDrivers[slot - 1u] : nullptr;
    }
    /// The type of the driver of index (eNoDriver without one); index must be valid.
    eParamHubDriverType TypeAt(int index) const
    {
        const UWORD slot = mSlotOf[size_t(index)];
        return slot ? eParamHubDriverType(mDriverTypes[slot - 1u]) : eNoDriver;
    }
    /// The driver of index when it has type; null otherwise. GUI thread.
    template <typename tDriver>
    tDriver* DriverOf(int index, eParamHubDriverType type) const;
    /// The sync byte sent with the links of index (255 unless SetSyncForParam changed it).
    UBYTE SyncOf(int index) const;
    /// For a value from the unit: the driver of index, marked answered, when it has type and no
    /// edit of it waits to be sent; null otherwise. GUI thread.
    template <typename tDriver>
    tDriver* DriverToShow(int index, eParamHubDriverType type);
    /// Steps common to every factory; make creates the driver, matches reports a settings mismatch.
    template <typename tDriver, typename tMake, typename tMatches>
    tDriver* DriverForParam(UWORD method, eParamHubDriverType type, const char* function, tMake make, tMatches matches);
    /// Queues a link (or unlink) of one parameter against the current source path.
    void QueueLink(UWORD method, bool remove);
    /// Stores or clears a driver; under the poll lock, as the Syscall thread reads the table.
    void StoreDriver(int index, cParamHubDriver* driver, eParamHubDriverType type);
    /// Whether anyone subscribes to parameter index. Takes the poll lock.
    bool Heard(int index);
    /// Composes the parameter message of index from payload and informs the subscribers.
    void SendParam(int index, const UBYTE* payload, int length);
    void SendMultiVal(int index, const QList<int>& value, int itemSize);
    /// Decodes one parameter message for index, whose driver and its type are given; false (and
    /// a report) when it is short.
    bool DecodeAndSignal(int index, const cParamHubDriver& driver, eParamHubDriverType type, cVNNetMessage& message);
    /// Syscall thread: queues a decoded value for the GUI thread, posting one event to this hub
    /// when the queue was empty.
    void Arrive(sArrived&& value);
    /// Posts the hub's one kind of event to itself (any thread).
    void PostToSelf();
    /// GUI thread: applies the queued values in the order they came.
    void ApplyArrived();

    UWORD mParamCount;
    bool mHasTarget = false;
    bool mFirstOption;
    bool mSecondOption;
    // The source path of the hub's links (its target); the destination is the hub's own name.
    std::string mTargetPath;
    // The tables, written on the GUI thread under the poll lock, read there freely and on the
    // Syscall thread under the dispatch lock. Most parameters of a hub never get a driver, so a
    // parameter costs two bytes and only a driven one a pointer more:
    // per parameter 0 (never driven) or 1 + the position of its driver in mDrivers, which keeps
    // the position (null once cleared) for the parameter's next driver; the driver's type at the
    // same position in mDriverTypes (read here rather than from the driver, whose memory the GUI
    // thread writes with every value).
    std::vector<UWORD> mSlotOf;
    std::vector<cParamHubDriver*> mDrivers;
    std::vector<UBYTE> mDriverTypes;
    // Parameters whose sync byte is not 255 (SetSyncForParam), with that byte: few, and read only
    // when a link is queued. GUI thread.
    std::vector<std::pair<UWORD, UBYTE>> mSyncBytes;
    // GUI thread only.
    std::vector<bool> mDirtyBits;
    std::vector<int> mDirtyList;
    std::vector<cParamHubBoolWatcher*> mBoolWatchers;
    // Set on the GUI thread, read by ActionTick on the Syscall thread.
    std::atomic<bool> mAnyDirty{false};
    /// Something is to be sent: the next tick hands it to the GUI thread.
    void MarkAnyDirty();
    /// Puts the hub on the list SendPendingEdits walks, or takes it off.
    void ListAsEditing(bool listed);
    // Under the list's own mutex (ParamHub.cpp).
    bool mListedAsEditing = false;
    // Values from the unit decoded on the Syscall thread, applied on the GUI thread in arrival
    // order by one posted event per batch rather than one queued call each.
    std::mutex mArrivedMutex;
    std::vector<sArrived> mArrived;
    // GUI thread: the batch being applied (kept, up to kKeptArrivals, to reuse its storage).
    std::vector<sArrived> mApplying;
    // A tick found something dirty and posted the event that sends it; cleared by that event.
    std::atomic<bool> mTickPosted{false};
    // Under the poll lock.
    bool mFirstMessageArmed = false;
    UWORD mFirstMessageMethod = 0;
};
