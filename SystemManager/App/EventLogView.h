#pragma once

#include "Common/EventLog/TraceEvent.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <string>

class QTimer;
class cEventLogClient;
class cEventLogItem;
class cEventLogListModel;

/// The event-log view: the editor's and the connected unit's records as item lists for QML (each
/// side, and both merged in time order), kept bounded, hidden behind suppression markers and
/// exported as text; and the two event-log clients the records come from ("SM Local Event Log
/// Client" for the editor's own server, made with the view; "SM Unit Event Log Client" while a
/// unit is followed). Owned by the system manager; GUI thread, the clients' records arriving
/// through queued connections. The page shows the lists through row models that follow them at
/// most once a frame while records arrive (and at once before trimmed or cleared items go), with
/// the lists' change signals; nothing is due while no record comes.
class cEventLogView : public QObject
{
    Q_OBJECT

public:
    /// Items one side (unit or editor) keeps, shown and hidden together; a new event beyond it
    /// removes kEventLogTrimCount of the oldest, hidden ones first.
    static constexpr int kMaxEventLogItemsPerSide = 3000;
    static constexpr int kEventLogTrimCount = 500;
    /// The models and the lists' change signals follow the records at most this often.
    static constexpr int kFlushIntervalMs = 16;

    /// What the export's header says of the connection.
    struct sExportHeader
    {
        bool mConnected = false;
        QString mUnitName;
        QString mUnitAddress;
    };

    /// Makes the local client (under the poll lock) and links it to the editor's "Event Log
    /// Server".
    explicit cEventLogView(QObject* parent = nullptr);
    /// Deletes both clients under the poll lock, and the items.
    ~cEventLogView() override;

    /// Lists of cEventLogItem, oldest first: the unit's and the editor's events since their last
    /// suppression marker, and both merged in time order (sharing the items).
    QList<QObject*> Unit() const { return mUnit; }
    QList<QObject*> Local() const { return mLocal; }
    QList<QObject*> Combined() const { return mCombined; }
    /// Hidden by a suppression marker: never shown, only counted and exported.
    const QList<QObject*>& SuppressedUnitEvents() const { return mUnitSuppressed; }
    const QList<QObject*>& SuppressedLocalEvents() const { return mLocalSuppressed; }
    /// The three lists as row models for the page (owned by the view).
    cEventLogListModel* UnitModel() const { return mUnitModel; }
    cEventLogListModel* LocalModel() const { return mLocalModel; }
    cEventLogListModel* CombinedModel() const { return mCombinedModel; }
    /// Brings the models to the lists now and emits the change signals of the lists that changed.
    void Flush();

    // ---- The unit's log ----
    /// Follows the unit's log: makes the unit's client when there is none (under the poll lock)
    /// and links it to serverPath, the unit's "Event Log Server".
    void FollowUnitLog(const std::string& serverPath);
    /// Takes a unit client made elsewhere, wired as FollowUnitLog wires its own; not linked.
    void AdoptUnitClient(tNetOwnerPtr<cEventLogClient> client);
    /// The unit's client has received the unit's list of earlier events (false without one).
    bool IsUnitLogSynced() const;
    cEventLogClient* UnitClient() const { return mUnitClient.get(); }
    /// Unwires the unit's client and releases it (nothing when there is none).
    void DropUnitClient();
    /// The unit lists of the previous unit go before a new connection.
    void ClearUnitLists();

    /// Has both logs add a suppression marker; without a unit client the unit list is emptied.
    void SuppressOldEvents();
    /// The whole export text.
    QByteArray ExportText(const sExportHeader& header) const;
    /// Writes the export text to the local file of location (an existing file is replaced only
    /// once the whole text is written). An empty text on success; otherwise the reason, which is
    /// also reported.
    QString Export(const QUrl& location, const sExportHeader& header) const;

    /// Rebuilds the combined list from the unit and local lists.
    void MergeUnitAndManagerLogs();
    /// Trims one side to its limit; true when the current list was touched (a merge is due).
    static bool CheckEventLogLimits(QList<QObject*>& current, QList<QObject*>& suppressed);
    /// Empties list and deletes its items later.
    static void CleanUpEventLog(QList<QObject*>& list);

signals:
    void unitEventOccurred();
    void localEventOccurred();
    void notificationOccurred();
    void oldEventsSuppressed();
    void eventLogUnitChanged();
    void eventLogLocalChanged();
    void eventLogCombinedChanged();
    /// whichComboEntry: the index of the reported entry in the combined list.
    void errorOccurred(int whichComboEntry, QString errorText);
    /// An error among the editor's earlier records, raised before the interface may listen.
    void errorOccurredBeforeStartedSignal(int whichComboEntry, QString errorText);

public slots:
    // From the clients, queued onto the GUI thread.
    void PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool Last);
    void EventOccurredLocal(sTraceEvent Event);
    void PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Last);
    void EventOccurredUnit(sTraceEvent Event);

private:
    /// Wires a client's record signals to the slots of its side (queued); before it links.
    void ConnectClient(cEventLogClient* client, bool unitSide);
    /// Appends every current item of a side to its hidden list, then merges.
    void MoveBehindSuppressionMarker(QList<QObject*>& current, QList<QObject*>& suppressed);
    cEventLogItem* MakeItem(const sTraceEvent& event, bool unitSide);
    /// Notes the lists that changed and starts the frame's flush when none is due.
    void Changed(bool unitSide, bool combined);
    /// Trims the side after a new record; flushes at once when items went, which are deleted later.
    void Trim(QList<QObject*>& current, QList<QObject*>& suppressed);

    tNetObjectPtr<cEventLogClient> mLocalClient;
    tNetOwnerPtr<cEventLogClient> mUnitClient;
    QList<QObject*> mUnit;
    QList<QObject*> mLocal;
    QList<QObject*> mCombined;
    QList<QObject*> mUnitSuppressed;
    QList<QObject*> mLocalSuppressed;
    cEventLogListModel* mUnitModel;
    cEventLogListModel* mLocalModel;
    cEventLogListModel* mCombinedModel;
    QTimer* mFlushTimer;
    bool mUnitChanged = false;
    bool mLocalChanged = false;
    bool mCombinedChanged = false;
};
