#pragma once

// The event-log view of a system manager fed with records: helpers to make records, a recorder
// of the view's signals in a short step language, and a peer that reaches what the connection
// road sets.

#include "SystemManager/App/EventLogItem.h"
#include "SystemManager/App/SystemManager.h"

#include "Common/EventLog/EventLogClient.h"
#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/TraceEvent.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/App/ServicesTestPeers.h"
#include "tests/support/FrameworkSupport.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QCoreApplication>

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <memory>

class cEventLogClient;

/// Reaches what the connection road sets.
class cSystemManagerTestPeer
{
public:
    static void SetConnected(cSystemManager& manager, const QString& unitName)
    {
        cConnectionRoadTestPeer::SetState(manager.Road(), eConnectionState::Connected);
        cConnectionRoadTestPeer::SetConnectedUnitName(manager.Road(), unitName);
    }
    static void SetDisconnected(cSystemManager& manager)
    {
        cConnectionRoadTestPeer::SetState(manager.Road(), eConnectionState::NotConnected);
    }
    /// A unit's event-log client, wired as the connection road wires it.
    static void AdoptUnitEventLogClient(cSystemManager& manager, cEventLogClient* client)
    {
        manager.EventLog().AdoptUnitClient(tNetOwnerPtr<cEventLogClient>(client));
    }
    static void ClearUnitEventLogs(cSystemManager& manager) { manager.EventLog().ClearUnitLists(); }
};

namespace vntest {

/// A system manager on a framework nothing dispatches by itself: records go straight to its
/// slots. Main (GUI) thread.
class cEventLogViewFixture
{
public:
    cEventLogViewFixture() = default;
    ~cEventLogViewFixture() { Release(); }
    cEventLogViewFixture(const cEventLogViewFixture&) = delete;
    cEventLogViewFixture& operator=(const cEventLogViewFixture&) = delete;

    /// A new manager in place of the last (whose client must go first: names are unique), with
    /// its client's links to the (silent) server made.
    void Fresh()
    {
        mManager.reset();
        mManager = std::make_unique<cSystemManager>();
        for (int i = 0; i < 100 && gSystemBuilder->IsBusy(); ++i) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
        EXPECT_FALSE(gSystemBuilder->IsBusy());
        QCoreApplication::processEvents();
    }

    void Release()
    {
        mManager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mServer.reset();
    }

    /// Items alive under the manager, those deleted later excluded.
    int LiveItems()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return mManager->EventLog().findChildren<cEventLogItem*>(QString(), Qt::FindDirectChildrenOnly).size();
    }

    cFrameworkScope mFramework{true};
    // No event logger: the server takes the links and answers nothing.
    tNetObjectPtr<cEventLogServer> mServer = MakeNetObject<cEventLogServer>("Event Log Server");
    std::unique_ptr<cSystemManager> mManager;
};

/// 13/12/2026 09:00:00 local time plus seconds.
inline QDateTime EventTime(int seconds)
{
    return QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0), Qt::LocalTime).addSecs(seconds);
}

/// A record as a log server delivers it; index below 0: read back from an earlier run.
inline sTraceEvent Record(const char* text, int level, const QDateTime& time, int index = 0)
{
    sTraceEvent event;
    event.SetText(text);
    event.Level = EventLogger::eEventLogLevel(level);
    event.DateTime = time;
    event.Value = 0;
    event.Index = index;
    return event;
}

inline sTraceEvent Record(const char* text, int level = 3, int seconds = 0, int index = 0)
{
    return Record(text, level, EventTime(seconds), index);
}

inline sTraceEvent Marker(int seconds)
{
    return Record(cEventLogItem::kSuppressionMarkerText, 3, seconds);
}

/// The texts of a list, each with "U:" or "L:" for its origin.
inline QStringList Texts(const QList<QObject*>& list)
{
    QStringList texts;
    for (const QObject* object : list) {
        const auto* item = qobject_cast<const cEventLogItem*>(object);
        texts << (item ? (item->isUnitEvent() ? QStringLiteral("U:") : QStringLiteral("L:")) + item->text()
                       : QStringLiteral("<not an item>"));
    }
    return texts;
}

/// The records one side keeps after count new ones into an empty side: each one beyond the bound
/// takes the oldest trim-count away.
inline int KeptAfter(int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (++kept > cEventLogView::kMaxEventLogItemsPerSide)
            kept -= cEventLogView::kEventLogTrimCount;
    return kept;
}

/// A unit event-log client wired to the manager as the connection road wires it (not linked:
/// the test emits its records).
inline cEventLogClient* AdoptedUnitClient(cSystemManager& manager)
{
    cEventLogClient* client = nullptr;
    {
        cPollLockGuard lock;
        client = new cEventLogClient("SM Unit Event Log Client");
    }
    cSystemManagerTestPeer::AdoptUnitEventLogClient(manager, client);
    return client;
}

/// count reports "Report <i>" from the client, one second apart, as fast as it can emit them:
/// each reaches the view queued, as from the Syscall thread.
inline void Burst(cEventLogClient& client, int count)
{
    for (int i = 0; i < count; ++i)
        emit client.EventOccurred(Record(QByteArray("Report " + QByteArray::number(i)).constData(), 3, i));
}

/// The texts of a row model's records, each with "U:" or "L:" for its origin.
inline QStringList ModelTexts(const QAbstractItemModel& model)
{
    QList<QObject*> records;
    const int role = model.roleNames().key("record", -1);
    for (int row = 0; row < model.rowCount(); ++row)
        records << model.data(model.index(row, 0), role).value<QObject*>();
    return Texts(records);
}

/// Records the view's signals as steps: "E3u" errorOccurred at combined entry 3 with the unit's
/// text ("l" the editor's, "p" the unit's earlier errors), "B2" an error among the editor's
/// earlier records, "N" a notification, "L"/"U" a new record of the editor/unit, "S" suppressed.
class cViewSignalLog : public QObject
{
public:
    explicit cViewSignalLog(cSystemManager& manager)
    {
        connect(&manager, &cSystemManager::errorOccurred, this, [this](int entry, const QString& text) {
            mSteps << QStringLiteral("E%1%2").arg(entry).arg(Kind(text));
        });
        connect(&manager, &cSystemManager::errorOccurredBeforeStartedSignal, this,
                [this](int entry, const QString&) { mSteps << QStringLiteral("B%1").arg(entry); });
        connect(&manager, &cSystemManager::notificationOccurred, this, [this] { mSteps << QStringLiteral("N"); });
        connect(&manager, &cSystemManager::localEventOccurred, this, [this] { mSteps << QStringLiteral("L"); });
        connect(&manager, &cSystemManager::unitEventOccurred, this, [this] { mSteps << QStringLiteral("U"); });
        connect(&manager, &cSystemManager::oldEventsSuppressed, this, [this] { mSteps << QStringLiteral("S"); });
    }

    QString Steps() const { return mSteps.join(QLatin1Char(' ')); }
    void Clear() { mSteps.clear(); }

private:
    static QString Kind(const QString& text)
    {
        if (text == QLatin1String("Error occurred, review Event Logs for more information"))
            return QStringLiteral("l");
        if (text == QLatin1String("Unit error occurred, review Event Logs for more information"))
            return QStringLiteral("u");
        if (text == QLatin1String("Unit Errors occurred prior to connection, review Event Logs for more information"))
            return QStringLiteral("p");
        return QStringLiteral("?") + text;
    }

    QStringList mSteps;
};

} // namespace vntest
