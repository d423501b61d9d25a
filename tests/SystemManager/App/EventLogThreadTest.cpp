// The event-log view behind the program's own threads: the editor's log server on the logger's
// thread and its records reaching the system manager's two clients through the Syscall thread,
// queued onto this (the GUI) thread, and the suppression markers making the round trip.
#include "tests/SystemManager/App/EventLogViewSupport.h"

#include "Common/EventLog/BaseEventLogger.h"
#include "Common/EventLog/EventLogClient.h"
#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/EventLoggerController.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vntest;

int IndexOf(const QList<QObject*>& list, const QString& text, bool unit)
{
    for (int i = 0; i < list.size(); ++i) {
        const auto* item = static_cast<const cEventLogItem*>(list.at(i));
        if (item->text().contains(text) && item->isUnitEvent() == unit)
            return i;
    }
    return -1;
}

int Count(const QList<QObject*>& list, const QString& text)
{
    int count = 0;
    for (const QObject* object : list)
        count += static_cast<const cEventLogItem*>(object)->text() == text ? 1 : 0;
    return count;
}

class EventLogThreads : public ::testing::Test
{
protected:
    void TearDown() override
    {
        mManager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            cPollLockGuard lock;
            mServer.reset();
        }
        mFramework.Stop();
    }

    std::unique_ptr<cEventLoggerController> mLogger{cEventLoggerController::InitEventLogger(new cBaseEventLogger())};
    cRunningFramework mFramework{true};
    tNetObjectPtr<cEventLogServer> mServer = MakeNetObject<cEventLogServer>("Event Log Server");
    std::unique_ptr<cSystemManager> mManager;
};

TEST_F(EventLogThreads, RecordsOfBothClientsReachTheListsAndTheMarkersHideThem)
{
    DEBUG_ERR_TRACE("logged before the view");
    mManager = std::make_unique<cSystemManager>();
    QSignalSpy errors(mManager.get(), &cSystemManager::errorOccurred);
    QSignalSpy suppressed(mManager.get(), &cSystemManager::oldEventsSuppressed);
    const QString before = QStringLiteral("logged before the view");

    // The editor's earlier error reaches the interface from the event loop.
    ASSERT_TRUE(
        WaitUntil([&] { return IndexOf(mManager->eventLogLocal(), before, false) >= 0 && errors.count() >= 1; }));
    EXPECT_EQ(errors.first().at(1).toString(),
              QStringLiteral("Error occurred, review Event Logs for more information"));

    // A unit client, here linked to the same server, as the connection road wires it.
    cEventLogClient* unitClient = nullptr;
    {
        cPollLockGuard lock;
        unitClient = new cEventLogClient("SM Unit Event Log Client");
    }
    cSystemManagerTestPeer::AdoptUnitEventLogClient(*mManager, unitClient);
    unitClient->LinkToServer("Event Log Server", true, true);
    ASSERT_TRUE(WaitUntil([&] { return IndexOf(mManager->eventLogUnit(), before, true) >= 0; }));
    // Equal times after the merge: the unit's copy first.
    const QList<QObject*> combined = mManager->eventLogCombined();
    EXPECT_GE(IndexOf(combined, before, true), 0);
    EXPECT_LT(IndexOf(combined, before, true), IndexOf(combined, before, false));

    errors.clear();
    DEBUG_ERR_TRACE("logged while the view runs");
    const QString during = QStringLiteral("logged while the view runs");
    ASSERT_TRUE(WaitUntil([&] {
        return IndexOf(mManager->eventLogLocal(), during, false) >= 0 &&
               IndexOf(mManager->eventLogUnit(), during, true) >= 0 && errors.count() >= 2;
    }));
    // Each error names its own entry of the combined list.
    for (const QList<QVariant>& error : qAsConst(errors)) {
        const int entry = error.at(0).toInt();
        ASSERT_GE(entry, 0);
        ASSERT_LT(entry, mManager->eventLogCombined().size());
        const auto* item = static_cast<const cEventLogItem*>(mManager->eventLogCombined().at(entry));
        EXPECT_TRUE(item->text().contains(during)) << item->text().toStdString();
        EXPECT_EQ(error.at(1).toString(),
                  item->isUnitEvent() ? QStringLiteral("Unit error occurred, review Event Logs for more information")
                                      : QStringLiteral("Error occurred, review Event Logs for more information"));
    }

    // Both clients ask the one server here: two markers come back to each side.
    mManager->suppressOldEvents();
    EXPECT_EQ(suppressed.count(), 1);
    const QString marker = QString::fromLatin1(cEventLogItem::kSuppressionMarkerText);
    ASSERT_TRUE(WaitUntil([&] {
        return Count(mManager->SuppressedLocalEvents(), marker) == 2 &&
               Count(mManager->SuppressedUnitEvents(), marker) == 2;
    }));
    EXPECT_TRUE(mManager->eventLogLocal().isEmpty());
    EXPECT_TRUE(mManager->eventLogUnit().isEmpty());
    EXPECT_TRUE(mManager->eventLogCombined().isEmpty());
    EXPECT_GE(IndexOf(mManager->SuppressedLocalEvents(), during, false), 0);
    EXPECT_GE(IndexOf(mManager->SuppressedUnitEvents(), during, true), 0);
}

} // namespace
