#pragma once

#include "Common/EventLog/TraceEvent.h"
#include "UnitFirmware/Core/Email/EmailConnectionProfile.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "VNNet/Core/NetObject.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <functional>
#include <mutex>

class cEmailNotificationSender;
class cEventLogClient;
class cNonVolatileStorageManager;

/// "Email Notification Manager": keeps the unit's SMTP settings in non-volatile cells, exchanges
/// them with the editor (4096 settings, 4097 test mail, 4098 test result), saves and restores them
/// with the unit's store, and turns event-log events into notification mails. Owned by the unit
/// root. The net object side runs on the Syscall thread; the slots and timers on the thread that
/// made it, taking the poll lock for sends and settings reads.
class cEmailNotificationManager : public QObject, public cNetObject
{
    Q_OBJECT

public:
    static constexpr const char* kName = "Email Notification Manager";
    static constexpr const char* EMAIL_TRACE_SUBSTRING = "EMAIL SYSTEM: ";
    static constexpr const char* EMAIL_REQUEST_LOGS_STRING = "EMAIL SYSTEM: SCHEDULED EMAIL OF LOGS REQUESTED";
    static constexpr UWORD kNumberOfParameters = 3;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr int kMaxPendingEvents = 20;
    static constexpr int kMaxLogEvents = 1000;
    static constexpr int kQuickMs = 1000;
    static constexpr int kCooldownMs = 60000;

    enum : UWORD
    {
        PARAM_SERVER_CONFIG = 4096,
        PARAM_TEST_MESSAGE = 4097,
        PARAM_TEST_RESULT = 4098,
    };

    /// withoutEventLog true: no event-log client, so no notification mails (the offline unit).
    cEmailNotificationManager(const char* name, QString unitName, bool withoutEventLog,
                              cNonVolatileStorageManager& storage);
    ~cEmailNotificationManager() override;

    /// Any thread: the sender to send through (null: none); its results come back queued.
    void SetEmailNotificationSender(cEmailNotificationSender* sender);
    /// Any thread: whether a sender was handed over.
    bool HasSender();

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Writes the server configuration (with the password block) from the cells into message.
    void PackServerConfig(cVNNetMessage& message);

    // Poll lock or Syscall thread: the stored settings.
    cEmailConnectionProfile StoredProfile() const;
    sRecipient StoredReceiver() const;
    UBYTE StoredLevel() const { return mLevel.Get(); }

    /// The notification level an event level needs (4 for an unknown one).
    static int NeededLevel(int eventLevel);
    /// One mail line: time, level label, text, "\n".
    static QString LogEntry(const sTraceEvent& event);
    /// Appends the records of a log file; reports one that cannot be opened.
    static void ReadLogFile(const QString& path, QVector<sTraceEvent>& events);

    // Seams for the engine's timeline: the single-shot timer (default: QTimer on this thread)
    // and the log copy request (default: the event-log client's SafeCopyEvents).
    using tTimerStarter = std::function<void(int ms)>;
    void SetTimerStarter(tTimerStarter starter) { mStartTimer = std::move(starter); }
    void SetLogCopyRequester(std::function<void()> requester) { mRequestLogCopy = std::move(requester); }

    // The engine's state, for tests and diagnostics (manager's thread).
    int Stage() const { return mStage; }
    int PendingCount() const { return mPendingCount; }
    bool IsBusy() const { return mBusy; }
    const QList<sTraceEvent>& PendingEvents() const { return mPendingEvents; }

public slots:
    void EventOccurredSlot(sTraceEvent Event);
    void PriorEventsOccurred(QList<sTraceEvent> Events, bool Synced);
    void EventLogsCopiedSlot();
    void CooldownTimeout();
    void MessageResultSlot(bool PassToUI, bool Error, QString Result);

private:
    void LoadDefaults();
    /// 4096 from a peer: false, reported, nothing stored when it is short or malformed.
    bool SetServerConfig(const cVNNetMessage& message);
    void GetStatus(const cVNNetMessage& request);
    void SetStatus(const cVNNetMessage& message);
    void SendTestMessage(const cVNNetMessage& message);
    void SendServerConfigToSubscribers();
    int CooldownTime() const;
    void StartTimer(int ms);
    void ClearExportFolder() const;
    /// The copied log files to read, older first.
    QStringList CopiedLogFiles() const;
    QString BuildMailBody(const QVector<sTraceEvent>& logs) const;

    // Guards mSender. Lock order: the poll lock (a 4097 on the Syscall thread), this, then the
    // sender's queue mutex.
    std::mutex mSenderMutex;
    cEmailNotificationSender* mSender = nullptr;
    QString mUnitName;
    cEventLogClient* mEventLogClient = nullptr;
    cNonVolatileRecord mRecord;
    UBYTE* mProfileCell = nullptr;
    UBYTE* mReceiverCell = nullptr;
    tNonVolatileCell<UBYTE> mLevel;

    // Notification engine, manager's thread only.
    int mPendingCount = 0;
    int mLowestPendingLevel = 3;
    SBYTE mStage = 0;
    int mTriggerLevel = 3;
    QList<sTraceEvent> mPendingEvents;
    QList<sTraceEvent> mMailEvents;
    bool mBusy = false;
    int mMailCount = 0;
    tTimerStarter mStartTimer;
    std::function<void()> mRequestLogCopy;
};
