// The configuration client as the editor uses it: requests from this (the GUI) thread while the
// Syscall thread delivers the service's replies and the client's signals.
#include "CustomController/AppCommon/ConfigClient.h"
#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>

using namespace CustomController;
using namespace vntest;

namespace {

/// Finds the service and logs in as the editor does. The counters are shared with the slots,
/// which the Syscall thread may still be leaving when this returns.
::testing::AssertionResult FindAndLogIn(cEditorCustomControllerConfigClient& client)
{
    auto found = std::make_shared<std::atomic<int>>(0);
    auto loggedIn = std::make_shared<std::atomic<int>>(0);
    QObject::connect(&client, &cCustomControllerConfigClient::SeekSuccessful, [found] { ++*found; });
    QObject::connect(&client, &cCustomControllerConfigClient::Authenticated, [loggedIn] { ++*loggedIn; });
    {
        cPollLockGuard lock;
        client.SeekObject(cCustomControllerConfigClient::kServiceName);
    }
    // The version check's end comes to this thread as an event, as to the editor's GUI thread.
    if (!QTest::qWaitFor([&] { return found->load() == 1; }, 20000))
        return ::testing::AssertionFailure() << "the service was not found";
    client.Authenticate(cConfigManager::Hash("Admin").toBase64().toStdString(),
                        cConfigManager::Hash("940653622").toBase64().toStdString());
    if (!WaitWithoutEvents([&] { return loggedIn->load() == 1; }))
        return ::testing::AssertionFailure() << "the login was not answered";
    return ::testing::AssertionSuccess();
}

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
    std::atomic<int> downloaded{0}, failed{0};
    QObject::connect(client.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful, [&] { ++downloaded; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::DownloadConfigFailed, [&] { ++failed; });
    ASSERT_TRUE(FindAndLogIn(*client));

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

/// A runner widget; called on this thread only.
class cThreadWidget : public cVNNetWidgetClientInterface
{
public:
    void NetObjectNameAndParameterReceived(UWORD status, const tNameParamEntries& entries) override
    {
        mReceived.emplace_back(status, entries);
    }
    std::vector<std::pair<UWORD, tNameParamEntries>> mReceived;
};

TEST(ConfigClientThreads, SubscriptionsAndAnUploadFromThisThreadWhileTheSyscallThreadDelivers)
{
    cRunningFramework framework(false);
    QTemporaryDir dir;
    std::mutex fileLock;
    auto service = MakeNetObject<cFakeConfigManager>(dir.path() + "/CustomControllerConfig.xml", &fileLock);
    auto client = MakeNetObject<cEditorCustomControllerConfigClient>("SM CC Config Client");
    std::atomic<int> uploaded{0}, uploadFailed{0};
    QObject::connect(client.get(), &cCustomControllerConfigClient::UploadConfigSuccessful, [&] { ++uploaded; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::UploadConfigFailed, [&] { ++uploadFailed; });
    ASSERT_TRUE(FindAndLogIn(*client));

    // Requests, removals and updates interleaved with the replies that the Syscall thread queues
    // and this thread's event loop delivers; an upload of three chunks runs through it.
    QByteArray document = "<Config><!-- ";
    while (document.size() < 70000)
        document += "abcdefghij";
    document += " --></Config>";
    std::array<cThreadWidget, 8> widgets;
    for (int round = 0; round < 400; ++round) {
        cThreadWidget& widget = widgets[size_t(round % 8)];
        client->RequestNetObjectNameAndParameter(round % 3 == 0 ? "Other" : "Input 1/Gain", &widget);
        if (round % 5 == 0)
            client->RemoveNetObjectNameAndParameterListener(&widgets[size_t((round + 3) % 8)]);
        if (round % 10 == 0) {
            cPollLockGuard lock;
            for (const sParamChangeInformItem& item : service->ParameterChangeInformList())
                service->SendNameParamChangeMessage(item, 0, {{"Input 1", 4097}});
        }
        if (round == 100) {
            ASSERT_TRUE(client->UploadConfig(document));
        }
        QCoreApplication::processEvents();
    }
    // Every widget asks once more: its last answer is the one it asked for.
    for (cThreadWidget& widget : widgets) {
        widget.mReceived.clear();
        client->RequestNetObjectNameAndParameter("Input 1/Gain", &widget);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const cThreadWidget& widget : widgets)
                if (widget.mReceived.empty())
                    return false;
            return uploaded.load() + uploadFailed.load() > 0;
        },
        20000));
    EXPECT_EQ(uploaded.load(), 1);
    for (const cThreadWidget& widget : widgets) {
        EXPECT_EQ(widget.mReceived.back().second, (tNameParamEntries{{"Input 1", 4097}}));
    }
    for (cThreadWidget& widget : widgets)
        client->RemoveNetObjectNameAndParameterListener(&widget);
    client.reset();
    service.reset();
}

} // namespace
