// The configuration client as the editor uses it: requests from this (the GUI) thread while the
// Syscall thread delivers the service's replies and the client's signals.
#include "CustomController/AppCommon/ConfigClient.h"
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace CustomController;
using namespace vntest;

namespace {

TEST(ConfigClientThreads, DownloadsFromThisThreadWhileTheSyscallThreadDelivers)
{
    cRunningFramework framework(false);
    QTemporaryDir dir;
    const QString path = dir.path() + "/CustomControllerConfig.xml";
    // A document the service can read (it looks for its user-list flag in it), three chunks long.
    QByteArray document = "<?xml version=\"1.0\"?><Config><!-- ";
    for (int i = 0; document.size() < 70000; ++i)
        document.append(char('a' + i % 17));
    document.append(" --></Config>");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(document), document.size());
    }
    std::mutex fileLock;
    auto service = MakeNetObject<cFakeConfigManager>(path, &fileLock);
    auto client = MakeNetObject<cEditorCustomControllerConfigClient>("SM CC Config Client");

    // Counted where they are emitted (the Syscall thread).
    std::atomic<int> found{0}, loggedIn{0}, downloaded{0}, failed{0};
    QObject::connect(client.get(), &cCustomControllerConfigClient::SeekSuccessful, [&] { ++found; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::Authenticated, [&] { ++loggedIn; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful, [&] { ++downloaded; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::DownloadConfigFailed, [&] { ++failed; });
    {
        cPollLockGuard lock;
        client->SeekObject(cCustomControllerConfigClient::kServiceName);
    }
    // The version check's end comes to this thread as an event, as to the editor's GUI thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return found.load() == 1; }, 20000));
    client->Authenticate(cConfigManager::Hash("Admin").toBase64().toStdString(),
                         cConfigManager::Hash("940653622").toBase64().toStdString());
    ASSERT_TRUE(WaitWithoutEvents([&] { return loggedIn.load() == 1; }));

    for (int round = 1; round <= 10; ++round) {
        client->DownloadConfig();
        // Queries from this thread while the chunks land.
        ASSERT_TRUE(WaitWithoutEvents([&] {
            (void)client->RequestInProgress();
            (void)client->FailureReasonCode();
            return downloaded.load() + failed.load() >= round;
        }));
        ASSERT_EQ(failed.load(), 0);
        std::lock_guard<std::mutex> lock(client->StorageLock());
        EXPECT_EQ(client->DownloadedConfigData(), document) << round;
    }
    client.reset();
    service.reset();
}

} // namespace
