/*
 * Turns the trace events of two event-log clients, the editor's and a unit's, into items held in
 * one list per side and in a merged one. Records enter through four queued slots, which hide, trim
 * and merge as needed, raise the error and notification signals and mark the lists as changed.
 * Flush then brings the row models to the lists. Removed items go through deleteLater, so a path
 * that removes some must flush before control returns to the event loop.
 */
#include "SystemManager/App/EventLogView.h"

#include "Common/EventLog/EventLogClient.h"
#include "Common/Misc/SaveFile.h"
#include "SystemManager/App/EventLogItem.h"
#include "SystemManager/App/EventLogListModel.h"
#include "SystemManager/App/ProgramVersion.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QSaveFile>
#include <QtCore/QTimer>

#include <algorithm>
#include <utility>

namespace {

const cEventLogItem* Item(const QObject* object)
{
    return static_cast<const cEventLogItem*>(object);
}

/// Each label is 26 characters, so that the texts line up in the export.
const char* LevelLabel(int level)
{
    switch (level) {
    case EventLogger::History: return "       (HISTORY)         :";
    case EventLogger::Notification: return "     (NOTIFICATION)      :";
    case EventLogger::ErrorEvent: return "*****INTERNAL ERROR***** :";
    case EventLogger::Event: return "*****  DIAGNOSTIC  ***** :";
    case EventLogger::ExplicitErrorEvent: return "*****EXPLICIT ERROR***** :";
    default: return "***** UNKNOWN TYPE ***** :";
    }
}

/// One section of the export: the hidden records, then the shown ones, newest first; the
/// records of earlier runs follow their own heading.
void WriteSection(QString& out, const QString& title, const QList<QObject*>& current, const QList<QObject*>& suppressed,
                  bool sourceTags)
{
    out += QStringLiteral("\n\n######################  ") + title + QStringLiteral("  ######################\n\n");
    out += QStringLiteral("START OF EVENTS FROM MOST RECENT BOOT\n\n");
    // A marker moves the whole shown list behind it, so a side's hidden records came before its
    // shown ones: hidden plus shown is oldest first, and the backward walk gives newest first.
    QList<QObject*> all = suppressed;
    all += current;
    bool previousBootsStarted = false;
    for (int i = all.size() - 1; i >= 0; --i) {
        const cEventLogItem* item = Item(all.at(i));
        // The heading is written once, at the first old record met from the newest end. This
        // relies on old records standing before the recent ones in the list.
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

cEventLogView::cEventLogView(QObject* parent)
    : QObject(parent)
    , mLocalClient(MakeNetObject<cEventLogClient>("SM Local Event Log Client"))
    , mUnitModel(new cEventLogListModel(mUnit, this))
    , mLocalModel(new cEventLogListModel(mLocal, this))
    , mCombinedModel(new cEventLogListModel(mCombined, this))
    , mFlushTimer(new QTimer(this))
{
    mFlushTimer->setSingleShot(true);
    mFlushTimer->setInterval(kFlushIntervalMs);
    connect(mFlushTimer, &QTimer::timeout, this, &cEventLogView::Flush);
    // Wired before it is linked, so that no record arrives while nothing listens.
    ConnectClient(mLocalClient.get(), false);
    mLocalClient->LinkToServer("Event Log Server", true, true);
}

cEventLogView::~cEventLogView() = default;

void cEventLogView::ConnectClient(cEventLogClient* client, bool unitSide)
{
    // Queued connections store copies of their arguments, for which Qt must know the types;
    // without the registration the records would not be delivered.
    RegisterTraceEventMetaTypes();
    // The client emits on the Syscall thread: the lists change here only.
    if (unitSide) {
        connect(client, &cEventLogClient::PriorEventsOccurred, this, &cEventLogView::PriorEventsOccurredUnit,
                Qt::QueuedConnection);
        connect(client, &cEventLogClient::EventOccurred, this, &cEventLogView::EventOccurredUnit, Qt::QueuedConnection);
    } else {
        connect(client, &cEventLogClient::PriorEventsOccurred, this, &cEventLogView::PriorEventsOccurredLocal,
                Qt::QueuedConnection);
        connect(client, &cEventLogClient::EventOccurred, this, &cEventLogView::EventOccurredLocal,
                Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------------
// The unit's log

void cEventLogView::FollowUnitLog(const std::string& serverPath)
{
    // An existing client is kept and only linked to the new path. Wiring it again would connect
    // its signals twice and list each record twice.
    if (!mUnitClient) {
        {
            cPollLockGuard lock;
            mUnitClient.reset(new cEventLogClient("SM Unit Event Log Client"));
        }
        ConnectClient(mUnitClient.get(), true);
    }
    mUnitClient->LinkToServer(serverPath.c_str(), true, true);
}

void cEventLogView::AdoptUnitClient(tNetOwnerPtr<cEventLogClient> client)
{
    DropUnitClient();
    mUnitClient = std::move(client);
    if (mUnitClient)
        ConnectClient(mUnitClient.get(), true);
}

bool cEventLogView::IsUnitLogSynced() const
{
    cPollLockGuard lock;
    return mUnitClient && mUnitClient->IsSynced();
}

void cEventLogView::DropUnitClient()
{
    if (!mUnitClient)
        return;
    // Disconnected first, so that nothing the client emits while it goes is sent here. The unit
    // lists stay until ClearUnitLists.
    disconnect(mUnitClient.get(), nullptr, this, nullptr);
    mUnitClient.reset();
}

void cEventLogView::ClearUnitLists()
{
    if (mUnit.isEmpty() && mUnitSuppressed.isEmpty())
        return;
    // The items are only scheduled for deletion here. The merge takes them out of the combined
    // list and the flush out of the rows, both before the event loop can delete them.
    CleanUpEventLog(mUnit);
    CleanUpEventLog(mUnitSuppressed);
    MergeUnitAndManagerLogs();
    Changed(true, true);
    Flush();
}

// ---------------------------------------------------------------------------------------------
// The lists

cEventLogItem* cEventLogView::MakeItem(const sTraceEvent& event, bool unitSide)
{
    return new cEventLogItem(event, unitSide, this);
}

void cEventLogView::Changed(bool unitSide, bool combined)
{
    (unitSide ? mUnitChanged : mLocalChanged) = true;
    mCombinedChanged = mCombinedChanged || combined;
    // A running timer is not restarted: ten records 1 ms apart give one flush 16 ms after the
    // first, while a restart at each record would put the flush off as long as records keep
    // coming.
    if (!mFlushTimer->isActive())
        mFlushTimer->start();
}

void cEventLogView::Flush()
{
    mFlushTimer->stop();
    // The flags are read and cleared before any signal goes out, so a receiver that causes a
    // further change sets them anew and starts the timer for another flush.
    const bool unit = std::exchange(mUnitChanged, false);
    const bool local = std::exchange(mLocalChanged, false);
    const bool combined = std::exchange(mCombinedChanged, false);
    if (unit) {
        mUnitModel->Sync();
        emit eventLogUnitChanged();
    }
    if (local) {
        mLocalModel->Sync();
        emit eventLogLocalChanged();
    }
    if (combined) {
        mCombinedModel->Sync();
        emit eventLogCombinedChanged();
    }
}

void cEventLogView::Trim(QList<QObject*>& current, QList<QObject*>& suppressed)
{
    // The sizes are compared because the result of CheckEventLogLimits tells whether to merge, not
    // whether items went.
    const int before = current.size() + suppressed.size();
    if (CheckEventLogLimits(current, suppressed))
        MergeUnitAndManagerLogs();
    // The trimmed items are deleted once this returns to the event loop: no row may hold them.
    if (current.size() + suppressed.size() < before) {
        // The side is told by the address of the list, so callers must pass the member lists
        // themselves, not copies.
        Changed(&current == &mUnit, true);
        Flush();
    }
}

void cEventLogView::CleanUpEventLog(QList<QObject*>& list)
{
    // Deletion is deferred since the combined list and the row models may still hold the pointers;
    // the caller has to merge and flush before it returns to the event loop.
    for (QObject* item : qAsConst(list))
        item->deleteLater();
    list.clear();
}

void cEventLogView::MergeUnitAndManagerLogs()
{
    // A two-way merge of lists that are each in order already: unit records of 10:00 and 10:05
    // with a local one of 10:02 give 10:00, 10:02, 10:05. Dates are compared across the sides
    // only, so the records of one side keep their order of arrival. Hidden records are left out.
    mCombined.clear();
    mCombined.reserve(mUnit.size() + mLocal.size());
    int u = 0;
    int l = 0;
    while (u < mUnit.size() || l < mLocal.size()) {
        bool takeLocal;
        if (u == mUnit.size()) {
            takeLocal = true;
        } else if (l == mLocal.size()) {
            takeLocal = false;
        } else {
            const cEventLogItem* unitItem = Item(mUnit.at(u));
            const cEventLogItem* localItem = Item(mLocal.at(l));
            // Records of earlier runs come first whatever their clocks said; equal times put
            // the unit's record first.
            if (unitItem->old() != localItem->old())
                takeLocal = localItem->old();
            else
                takeLocal = localItem->date() < unitItem->date();
        }
        mCombined.append(takeLocal ? mLocal.at(l++) : mUnit.at(u++));
    }
}

bool cEventLogView::CheckEventLogLimits(QList<QObject*>& current, QList<QObject*>& suppressed)
{
    if (current.size() + suppressed.size() <= kMaxEventLogItemsPerSide)
        return false;
    // With 200 hidden and 2801 shown items, 3001 in all, the 200 hidden and the 300 oldest shown
    // ones go and 2501 remain. At most 500 go in one call, so a side far over the limit shrinks
    // over several new events.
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

void cEventLogView::MoveBehindSuppressionMarker(QList<QObject*>& current, QList<QObject*>& suppressed)
{
    // The marker itself is already the last entry of current, so it is hidden too. The items stay
    // alive, and since the merge reads only the shown lists they leave the combined one.
    suppressed += current;
    current.clear();
    MergeUnitAndManagerLogs();
}

void cEventLogView::EventOccurredLocal(sTraceEvent Event)
{
    cEventLogItem* item = MakeItem(Event, false);
    mLocal.append(item);
    mCombined.append(item);
    // Trimming comes before the signals because it can rebuild the combined list and shift
    // positions; the index sent with an error is looked up afterwards. The new record is the last
    // of its list and survives the trim.
    Trim(mLocal, mLocalSuppressed);

    if (item->IsSuppressionMarker()) {
        MoveBehindSuppressionMarker(mLocal, mLocalSuppressed);
    } else {
        if (item->error() && !item->old())
            emit errorOccurred(mCombined.lastIndexOf(item), kLocalErrorText);
        else if (item->notification() && !item->old())
            emit notificationOccurred();
        emit localEventOccurred();
    }
    Changed(false, true);
}

void cEventLogView::EventOccurredUnit(sTraceEvent Event)
{
    cEventLogItem* item = MakeItem(Event, true);
    mUnit.append(item);
    mCombined.append(item);
    Trim(mUnit, mUnitSuppressed);

    if (item->IsSuppressionMarker()) {
        MoveBehindSuppressionMarker(mUnit, mUnitSuppressed);
    } else {
        if (item->error())
            emit errorOccurred(mCombined.lastIndexOf(item), kUnitErrorText);
        else if (item->notification())
            emit notificationOccurred();
        emit unitEventOccurred();
    }
    Changed(true, true);
}

void cEventLogView::PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool)
{
    // Each record joins the combined list before its signal, so that the index is valid when sent.
    // A batch of A, B, marker, C leaves C shown and hides the other three.
    for (const sTraceEvent& event : qAsConst(Events)) {
        cEventLogItem* item = MakeItem(event, false);
        mLocal.append(item);
        mCombined.append(item);
        if (item->IsSuppressionMarker()) {
            MoveBehindSuppressionMarker(mLocal, mLocalSuppressed);
        } else if (item->error() && !item->old()) {
            // The QML interface may not listen yet: the signal reaches it as errorOccurred
            // from the event loop.
            emit errorOccurredBeforeStartedSignal(mCombined.lastIndexOf(item), kLocalErrorText);
        } else if (item->notification() && !item->old()) {
            emit notificationOccurred();
        }
    }
    emit localEventOccurred();
    Changed(false, true);
}

void cEventLogView::PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Last)
{
    // These records are not appended to the combined list one by one; the merge at the last batch
    // places them by time among the editor's records.
    for (const sTraceEvent& event : qAsConst(Events)) {
        cEventLogItem* item = MakeItem(event, true);
        mUnit.append(item);
        if (item->IsSuppressionMarker())
            MoveBehindSuppressionMarker(mUnit, mUnitSuppressed);
    }
    if (Last) {
        MergeUnitAndManagerLogs();
        // Every recent notification of the unit lights its indicator; the newest error is the
        // one the user is sent to.
        for (int i = mCombined.size() - 1; i >= 0; --i) {
            // The combined list is walked rather than mUnit, so that i can be sent unchanged as
            // the index errorOccurred carries.
            const cEventLogItem* item = Item(mCombined.at(i));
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
    Changed(true, true);
}

void cEventLogView::SuppressOldEvents()
{
    // Each server logs a marker that comes back as a new record and hides what came before.
    if (mLocalClient)
        mLocalClient->AddSuppressionMarker();
    if (mUnitClient) {
        mUnitClient->AddSuppressionMarker();
    } else {
        // Without a unit client no marker can come back, so the shown unit records are deleted
        // instead of hidden. Those hidden earlier stay and still count in the export.
        CleanUpEventLog(mUnit);
        MergeUnitAndManagerLogs();
        Changed(true, true);
        Flush();
    }
    emit oldEventsSuppressed();
}

// ---------------------------------------------------------------------------------------------
// Export

QByteArray cEventLogView::ExportText(const sExportHeader& header) const
{
    QString out =
        QStringLiteral("System Manager Event Logs ") + QLatin1String(nProgramVersion::kText) + QLatin1Char('\n');
    if (header.mConnected)
        out += QStringLiteral("Connected to unit '") + header.mUnitName + QStringLiteral("' at ") +
               header.mUnitAddress + QLatin1Char('\n');
    else
        out += QStringLiteral("Not connected to unit\n");
    out += QStringLiteral("Total System Manager Events: %1\n").arg(mLocal.size() + mLocalSuppressed.size());
    out += QStringLiteral("Total Unit Events: %1\n\n").arg(mUnit.size() + mUnitSuppressed.size());

    WriteSection(out, QStringLiteral("System Manager Events"), mLocal, mLocalSuppressed, false);
    if (header.mConnected) {
        WriteSection(out, QStringLiteral("Unit Events"), mUnit, mUnitSuppressed, false);
        WriteSection(out, QStringLiteral("Combined Events (NOTE: omits cleared events)"), mCombined, {}, true);
    }
    return out.toUtf8();
}

QString cEventLogView::Export(const QUrl& location, const sExportHeader& header) const
{
    const QString path = location.toLocalFile();
    QString reason;
    if (path.isEmpty()) {
        reason =
            QStringLiteral("Unable to export the event logs: %1 is not a local file").arg(location.toDisplayString());
    } else {
        // A failed export leaves an earlier file as it was, rather than cut short.
        QSaveFile file(path);
        // Lets Qt write straight into the target where the folder takes no temporary file, instead
        // of failing at open.
        file.setDirectWriteFallback(true);
        const QByteArray text = ExportText(header);
        // Stops at the first step that fails, a short write included. Path and error text go into
        // one arg call, so a %2 in the path is not taken for a placeholder.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() || !CommitWhole(file))
            reason = QStringLiteral("Unable to export the event logs to %1: %2").arg(path, file.errorString());
    }
    if (!reason.isEmpty())
        DEBUG_ERR_TRACE("%s", reason.toUtf8().constData());
    return reason;
}
