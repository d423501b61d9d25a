// The manager built with its event-log link, as a unit that starts a sender would build it: its
// "Unit Email Event Log Client" follows the local "Event Log Server", a report of the process
// becomes a mail through the real copy request and its answer.
#include "UnitFirmware/Core/Email/EmailNotificationManager.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/EventLog/EventLoggerController.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Email/EmailNotificationSender.h"
#include "VNNet/Core/EventLogger.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"

#include "tests/Common/EventLog/EventLogPeerSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <vector>

namespace EmailEventLogLinkTest {
namespace {

using namespace vntest;

using M = cEmailNotificationManager;

/// Keeps the mails handed to it.
class cKeepingSender : public cEmailNotificationSender
{
public:
    cKeepingSender()
        : cEmailNotificationSender(QString())
    {
    }
    void SendEmail(const cEmailConnectionProfile&, const QVector<sRecipient>&, const QString& subject,
                   const QString& body, const QVector<sFileAttachment>&, bool) override
    {
        mSubjects.push_back(subject);
        mBodies.push_back(body);
    }
    std::vector<QString> mSubjects;
    std::vector<QString> mBodies;
};

TEST(EmailEventLogLink, AReportedEventBecomesAMailThroughTheCopiedLogs)
{
    cTestLogger* logger = new cTestLogger;
    std::unique_ptr<cEventLoggerController> controller(cEventLoggerController::InitEventLogger(logger));
    cLoopbackStack stack;
    auto server = MakeNetObject<cEventLogServer>("Event Log Server");
    QTemporaryDir dir;
    auto store = std::make_unique<cNonVolatileStorageManager>(dir.filePath(QStringLiteral("NonVolatileRamFile")),
                                                              qint64(4096), false, true);
    auto manager = MakeNetObject<M>(M::kName, QStringLiteral("Unit 9"), false, *store);
    cKeepingSender sender;
    manager->SetEmailNotificationSender(&sender);
    std::vector<int> timers;
    manager->SetTimerStarter([&](int ms) { timers.push_back(ms); });
    {
        // Level 2: errors and notifications.
        cPollLockGuard lock;
        ASSERT_NE(gRegistryRouter->GetHandle("Unit Email Event Log Client"), cRegistryRouter::kInvalidHandle);
        cVNNetMessage settings;
        manager->PackServerConfig(settings);
        settings.SetDataBufferUBYTE(2, cEmailConnectionProfile().GetConnectionProfileMessageSize());
        settings.SetConnectionId(0);
        settings.SetDestination(manager->GetHandle());
        settings.SetSource(manager->GetHandle());
        settings.SetMethod(M::PARAM_SERVER_CONFIG);
        SyscallSendMessage(settings);
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            cPollLockGuard lock;
            return manager->StoredLevel() == 2;
        },
        60000));

    // The client links without the recent list: only reports made from now on count. Each report
    // is sent until the client has passed one on (the links are made on the Syscall thread).
    ASSERT_TRUE(WaitUntil(
        [&] {
            cEventLogger::Instance()->EventLoggerReportNotification("Amplifier 2 protection");
            return !timers.empty();
        },
        60000));
    EXPECT_EQ(timers.front(), 1000);
    EXPECT_EQ(manager->Stage(), 1);

    // The quick second ends: the copy goes to the server, whose logger answers; the copied file
    // is in the export folder by then.
    manager->CooldownTimeout();
    ASSERT_TRUE(manager->IsBusy());
    {
        QFile file(QDir(cFileLocations::EventExportDirectory()).filePath(cFileLocations::UnitEventLogFileName()));
        QDir().mkpath(cFileLocations::EventExportDirectory());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream stream(&file);
        sTraceEvent old("Fan 1 slow", EventLogger::ErrorEvent, 0);
        stream << old;
    }
    ASSERT_TRUE(WaitUntil([&] { return !manager->IsBusy(); }, 60000));
    ASSERT_EQ(sender.mSubjects.size(), 1u);
    EXPECT_EQ(sender.mSubjects[0], QStringLiteral("VDX Event Notification from Unit 9"));
    EXPECT_TRUE(sender.mBodies[0].startsWith(QStringLiteral("Email prompted by:\n")));
    EXPECT_TRUE(sender.mBodies[0].contains(QStringLiteral(" (NOTIFICATION):Amplifier 2 protection\n")));
    EXPECT_TRUE(sender.mBodies[0].contains(QStringLiteral(" (ERROR)       :Fan 1 slow\n")));

    manager->SetEmailNotificationSender(nullptr);
    manager.reset();
    server.reset();
    store.reset();
}

} // namespace
} // namespace EmailEventLogLinkTest
