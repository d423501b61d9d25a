// The event-log view of the system manager: the unit's and the editor's records as item lists
// for QML, merged in time order, kept bounded, hidden behind suppression markers and exported
// as text. GUI thread only; the clients' records arrive through queued connections.
#include "SystemManager/EventLogItem.h"
#include "SystemManager/SystemManager.h"

#include "Common/EventLog/EventLogClient.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QSaveFile>

#include <algorithm>

namespace {

const cEventLogItem* Item(const QObject* object)
{
    return static_cast<const cEventLogItem*>(object);
}

/// Each label is 26 characters, so that the texts line up in the export.
const char* LevelLabel(int level)
{
    switch (level) {
    case EventLogger::History:
        return "       (HISTORY)         :";
    case EventLogger::Notification:
        return "     (NOTIFICATION)      :";
    case EventLogger::ErrorEvent:
        return "*****INTERNAL ERROR***** :";
    case EventLogger::Event:
        return "*****  DIAGNOSTIC  ***** :";
    case EventLogger::ExplicitErrorEvent:
        return "*****EXPLICIT ERROR***** :";
    default:
        return "***** UNKNOWN TYPE ***** :";
    }
}

/// One section of the export: the hidden records, then the shown ones, newest first; the
/// records of earlier runs follow their own heading.
void WriteSection(QString& out, const QString& title, const QList<QObject*>& current,
                  const QList<QObject*>& suppressed, bool sourceTags)
{
    out += QStringLiteral("\n\n######################  ") + title + QStringLiteral("  ######################\n\n");
    out += QStringLiteral("START OF EVENTS FROM MOST RECENT BOOT\n\n");
    QList<QObject*> all = suppressed;
    all += current;
    bool previousBootsStarted = false;
    for (int i = all.size() - 1; i >= 0; --i) {
        const cEventLogItem* item = Item(all.at(i));
        if (item->old() && !previousBootsStarted) {
            out += QStringLiteral("\n\nSTART OF EVENTS FROM PREVIOUS BOOTS\n\n");
            previousBootsStarted = true;
        }
        out += item->date().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss "));
        out += QLatin1String(LevelLabel(item->level()));
        if (sourceTags)
            out += item->isUnitEvent() ? QStringLiteral(": [UNIT] ") : QStringLiteral(": [MNGR] ");
        out += item->text();
        out += QLatin1Char('\n');
    }
}

const QString kLocalErrorText = QStringLiteral("Error occurred, review Event Logs for more information");
const QString kUnitErrorText = QStringLiteral("Unit error occurred, review Event Logs for more information");
const QString kUnitPriorErrorText =
    QStringLiteral("Unit Errors occurred prior to connection, review Event Logs for more information");

} // namespace

void cSystemManager::ConnectEventLogClient(cEventLogClient* client, bool unitSide)
{
    RegisterTraceEventMetaTypes();
    // The client emits on the Syscall thread: the lists change here only.
    if (unitSide) {
        connect(client, &cEventLogClient::PriorEventsOccurred, this, &cSystemManager::PriorEventsOccurredUnit,
                Qt::QueuedConnection);
        connect(client, &cEventLogClient::EventOccurred, this, &cSystemManager::EventOccurredUnit,
                Qt::QueuedConnection);
    } else {
        connect(client, &cEventLogClient::PriorEventsOccurred, this, &cSystemManager::PriorEventsOccurredLocal,
                Qt::QueuedConnection);
        connect(client, &cEventLogClient::EventOccurred, this, &cSystemManager::EventOccurredLocal,
                Qt::QueuedConnection);
    }
}

cEventLogItem* cSystemManager::MakeEventLogItem(const sTraceEvent& event, bool unitSide)
{
    return new cEventLogItem(event, unitSide, this);
}

void cSystemManager::CleanUpEventLog(QList<QObject*>& list)
{
    for (QObject* item : qAsConst(list))
        item->deleteLater();
    list.clear();
}

void cSystemManager::ClearUnitEventLogs()
{
    if (mEventLogUnit.isEmpty() && mEventLogUnitSuppressed.isEmpty())
        return;
    CleanUpEventLog(mEventLogUnit);
    CleanUpEventLog(mEventLogUnitSuppressed);
    MergeUnitAndManagerLogs();
    emit eventLogUnitChanged();
    emit eventLogCombinedChanged();
}

void cSystemManager::MergeUnitAndManagerLogs()
{
    mEventLogCombined.clear();
    mEventLogCombined.reserve(mEventLogUnit.size() + mEventLogLocal.size());
    int u = 0;
    int l = 0;
    while (u < mEventLogUnit.size() || l < mEventLogLocal.size()) {
        bool takeLocal;
        if (u == mEventLogUnit.size()) {
            takeLocal = true;
        } else if (l == mEventLogLocal.size()) {
            takeLocal = false;
        } else {
            const cEventLogItem* unitItem = Item(mEventLogUnit.at(u));
            const cEventLogItem* localItem = Item(mEventLogLocal.at(l));
            // Records of earlier runs come first whatever their clocks said; equal times put
            // the unit's record first.
            if (unitItem->old() != localItem->old())
                takeLocal = localItem->old();
            else
                takeLocal = localItem->date() < unitItem->date();
        }
        mEventLogCombined.append(takeLocal ? mEventLogLocal.at(l++) : mEventLogUnit.at(u++));
    }
}

bool cSystemManager::CheckEventLogLimits(QList<QObject*>& current, QList<QObject*>& suppressed)
{
    if (current.size() + suppressed.size() <= kMaxEventLogItemsPerSide)
        return false;
    const int fromSuppressed = std::min(int(suppressed.size()), kEventLogTrimCount);
    for (int i = 0; i < fromSuppressed; ++i)
        suppressed.at(i)->deleteLater();
    suppressed.erase(suppressed.begin(), suppressed.begin() + fromSuppressed);
    const int fromCurrent = std::min(int(current.size()), kEventLogTrimCount - fromSuppressed);
    for (int i = 0; i < fromCurrent; ++i)
        current.at(i)->deleteLater();
    current.erase(current.begin(), current.begin() + fromCurrent);
    return !current.isEmpty();
}

void cSystemManager::MoveBehindSuppressionMarker(QList<QObject*>& current, QList<QObject*>& suppressed)
{
    suppressed += current;
    current.clear();
    MergeUnitAndManagerLogs();
}

void cSystemManager::EventOccurredLocal(sTraceEvent Event)
{
    cEventLogItem* item = MakeEventLogItem(Event, false);
    mEventLogLocal.append(item);
    mEventLogCombined.append(item);
    if (CheckEventLogLimits(mEventLogLocal, mEventLogLocalSuppressed))
        MergeUnitAndManagerLogs();

    if (item->IsSuppressionMarker()) {
        MoveBehindSuppressionMarker(mEventLogLocal, mEventLogLocalSuppressed);
    } else {
        if (item->error() && !item->old())
            emit errorOccurred(mEventLogCombined.lastIndexOf(item), kLocalErrorText);
        else if (item->notification() && !item->old())
            emit notificationOccurred();
        emit localEventOccurred();
    }
    emit eventLogLocalChanged();
    emit eventLogCombinedChanged();
}

void cSystemManager::EventOccurredUnit(sTraceEvent Event)
{
    cEventLogItem* item = MakeEventLogItem(Event, true);
    mEventLogUnit.append(item);
    mEventLogCombined.append(item);
    if (CheckEventLogLimits(mEventLogUnit, mEventLogUnitSuppressed))
        MergeUnitAndManagerLogs();

    if (item->IsSuppressionMarker()) {
        MoveBehindSuppressionMarker(mEventLogUnit, mEventLogUnitSuppressed);
    } else {
        if (item->error())
            emit errorOccurred(mEventLogCombined.lastIndexOf(item), kUnitErrorText);
        else if (item->notification())
            emit notificationOccurred();
        emit unitEventOccurred();
    }
    emit eventLogUnitChanged();
    emit eventLogCombinedChanged();
}

void cSystemManager::PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool)
{
    for (const sTraceEvent& event : qAsConst(Events)) {
        cEventLogItem* item = MakeEventLogItem(event, false);
        mEventLogLocal.append(item);
        mEventLogCombined.append(item);
        if (item->IsSuppressionMarker()) {
            MoveBehindSuppressionMarker(mEventLogLocal, mEventLogLocalSuppressed);
        } else if (item->error() && !item->old()) {
            // The QML interface may not listen yet: the signal reaches it as errorOccurred
            // from the event loop.
            emit errorOccurredBeforeStartedSignal(mEventLogCombined.lastIndexOf(item), kLocalErrorText);
        } else if (item->notification() && !item->old()) {
            emit notificationOccurred();
        }
    }
    emit localEventOccurred();
    emit eventLogLocalChanged();
    emit eventLogCombinedChanged();
}

void cSystemManager::PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Last)
{
    for (const sTraceEvent& event : qAsConst(Events)) {
        cEventLogItem* item = MakeEventLogItem(event, true);
        mEventLogUnit.append(item);
        if (item->IsSuppressionMarker())
            MoveBehindSuppressionMarker(mEventLogUnit, mEventLogUnitSuppressed);
    }
    if (Last) {
        MergeUnitAndManagerLogs();
        // Every recent notification of the unit lights its indicator; the newest error is the
        // one the user is sent to.
        for (int i = mEventLogCombined.size() - 1; i >= 0; --i) {
            const cEventLogItem* item = Item(mEventLogCombined.at(i));
            if (!item->isUnitEvent() || item->old())
                continue;
            if (item->notification()) {
                emit notificationOccurred();
            } else if (item->error()) {
                emit errorOccurred(i, kUnitPriorErrorText);
                break;
            }
        }
    }
    emit unitEventOccurred();
    emit eventLogUnitChanged();
    emit eventLogCombinedChanged();
}

void cSystemManager::suppressOldEvents()
{
    // Each server logs a marker that comes back as a new record and hides what came before.
    if (mLocalEventLogClient)
        mLocalEventLogClient->AddSuppressionMarker();
    if (mUnitEventLogClient) {
        mUnitEventLogClient->AddSuppressionMarker();
    } else {
        CleanUpEventLog(mEventLogUnit);
        MergeUnitAndManagerLogs();
        emit eventLogUnitChanged();
        emit eventLogCombinedChanged();
    }
    emit oldEventsSuppressed();
}

QByteArray cSystemManager::EventLogExportText() const
{
    QString out = QStringLiteral("System Manager Event Logs ") + QLatin1String(kVersionText) + QLatin1Char('\n');
    if (connectedToUnit())
        out += QStringLiteral("Connected to unit '") + connectedUnitName() + QStringLiteral("' at ") +
               connectedUnitIPAddress() + QLatin1Char('\n');
    else
        out += QStringLiteral("Not connected to unit\n");
    out += QStringLiteral("Total System Manager Events: %1\n")
               .arg(mEventLogLocal.size() + mEventLogLocalSuppressed.size());
    out += QStringLiteral("Total Unit Events: %1\n\n").arg(mEventLogUnit.size() + mEventLogUnitSuppressed.size());

    WriteSection(out, QStringLiteral("System Manager Events"), mEventLogLocal, mEventLogLocalSuppressed, false);
    if (connectedToUnit()) {
        WriteSection(out, QStringLiteral("Unit Events"), mEventLogUnit, mEventLogUnitSuppressed, false);
        WriteSection(out, QStringLiteral("Combined Events (NOTE: omits cleared events)"), mEventLogCombined, {},
                     true);
    }
    return out.toUtf8();
}

QString cSystemManager::writeEventLogs(QUrl Location)
{
    setBusy(false);
    const QString path = Location.toLocalFile();
    QString reason;
    if (path.isEmpty()) {
        reason = QStringLiteral("Unable to export the event logs: %1 is not a local file")
                     .arg(Location.toDisplayString());
    } else {
        // A failed export leaves an earlier file as it was, rather than cut short.
        QSaveFile file(path);
        file.setDirectWriteFallback(true);
        const QByteArray text = EventLogExportText();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() || !file.commit())
            reason = QStringLiteral("Unable to export the event logs to %1: %2").arg(path, file.errorString());
    }
    if (!reason.isEmpty()) {
        DEBUG_ERR_TRACE("%s", reason.toUtf8().constData());
        showMainDialog(reason, false);
    }
    return reason;
}
