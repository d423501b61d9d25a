// The configuration client's request-path subscriptions over real TCP to "Unit A", a second
// process (UnitAHelper.cpp) found by its announcement. Where the machine allows it, the test runs
// again inside a private network namespace of its own (unshare -rn), so that nothing else on the
// host's loopback takes part; otherwise on the host's loopback. And the editor's restore and
// read-back of the largest document the unit takes, over a slow link to the unit's port.
#include "CustomController/AppCommon/ConfigClient.h"
#include "CustomController/Global/ConfigManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/QT/ConnectionThreads.h"
#include "VNNet/QT/FindMe.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include "tests/CustomController/Global/ConfigServiceSupport.h"
#include "tests/VNNet/QT/DiscoveryTestPeer.h"
#include "tests/VNNet/QT/LinkTestSupport.h"
#include "tests/VNNet/QT/PeerProcessSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>

using namespace CustomController;

namespace ConfigClientTcpTest {
namespace {

constexpr const char* kInsideVariable = "VN_CC_PRIVATE_NETWORK";
constexpr int kWaitMs = 60000;
/// For a document of the largest size over the slow link, under a sanitizer on a busy machine.
constexpr int kTransferWaitMs = 180000;

class cWidget : public cVNNetWidgetClientInterface
{
public:
    void NetObjectNameAndParameterReceived(UWORD status, const tNameParamEntries& entries) override
    {
        mReceived.emplace_back(status, entries);
    }
    std::vector<std::pair<UWORD, tNameParamEntries>> mReceived;
};

std::string Base64Hash(const char* text)
{
    return cConfigManager::Hash(QByteArray(text)).toBase64().toStdString();
}

/// Whether a private network namespace with its loopback up can be made here.
bool PrivateNetworkAvailable()
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        return false;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {"-rn", "ip", "link", "set", "lo", "up"});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

void Subscriptions()
{
    vntest::cHelperProcess unit(QStringLiteral(VN_CC_UNIT_A), {});
    ASSERT_NE(unit.Port(), 0);
    // Made after the unit and so shut down before it: this side ends the connection.
    vntest::cLocalStack stack;
    stack.KnockOn(unit.Port());
    // "Unit A" is a name: the finder's found list turns it into the helper's address.
    cMultiUnitFinder finder(0, nullptr);
    finder.StartFindingUnits(QStringLiteral("Orvel Find"));
    vntest::cLoopbackPeer announcer;
    ASSERT_TRUE(announcer.IsBound());
    ASSERT_TRUE(announcer.SendTo(
        finder.GetDiscoveryPort(),
        cFindMe::MakeAnnouncement(QStringLiteral("Orvel Find"), QStringLiteral("Unit A"), QStringLiteral("v1"))));
    ASSERT_TRUE(vntest::WaitUntil([&] { return !finder.GetFoundUnits().isEmpty(); }, kWaitMs));
    gMultiUnitFinder = &finder;
    SetConnectionUnitFinder(&finder);

    auto client = MakeNetObject<cEditorCustomControllerConfigClient>("SM CC Config Client");
    std::atomic<int> found{0}, loggedIn{0}, refused{0};
    QObject::connect(client.get(), &cCustomControllerConfigClient::SeekSuccessful, [&] { ++found; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::SeekFailed, [&] { ++refused; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::Authenticated, [&] { ++loggedIn; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::AuthenticationFailed, [&] { ++refused; });
    {
        cPollLockGuard lock;
        client->SeekObject((std::string("Unit A/") + cCustomControllerConfigClient::kServiceName).c_str());
    }
    const auto finish = [&] {
        {
            cPollLockGuard lock;
            client.reset();
        }
        SetConnectionUnitFinder(nullptr);
        gMultiUnitFinder = nullptr;
    };
    // The service answers a path only after a login.
    const bool ready = vntest::WaitUntil([&] { return found.load() == 1 || refused.load() > 0; }, kWaitMs) &&
                       found.load() == 1 &&
                       (client->Authenticate(Base64Hash("Admin"), Base64Hash("940653622")),
                        vntest::WaitUntil([&] { return loggedIn.load() + refused.load() > 0; }, kWaitMs)) &&
                       loggedIn.load() == 1;
    if (!ready) {
        finish();
        FAIL() << "no login at Unit A" << unit.Tail();
    }

    cWidget first, second, third, gone, marker;
    for (cWidget* widget : {&first, &second, &third})
        client->RequestNetObjectNameAndParameter("Mixer/Gain", widget);
    const auto delivered = [&](std::initializer_list<cWidget*> widgets, size_t count) {
        return vntest::WaitUntil(
            [&] {
                for (cWidget* widget : widgets)
                    if (widget->mReceived.size() < count)
                        return false;
                return true;
            },
            kWaitMs);
    };
    const bool replied = delivered({&first, &second, &third}, 1);
    EXPECT_TRUE(replied) << unit.Tail();
    EXPECT_EQ(unit.LinesStartingWith("NAMEPARAM "),
              (std::vector<std::string>{"0 Mixer/Gain", "1 Mixer/Gain", "2 Mixer/Gain"}));
    const tNameParamEntries mixer{{"Unit A/Mixer", 28672}};
    for (cWidget* widget : {&first, &second, &third}) {
        if (widget->mReceived.empty())
            continue;
        EXPECT_EQ(widget->mReceived[0].first, 0);
        EXPECT_EQ(widget->mReceived[0].second, mixer);
    }

    // An update of the path reaches all three.
    unit.Command("update Mixer/Gain");
    EXPECT_TRUE(unit.WaitForLine("UPDATED 1")) << unit.Tail();
    EXPECT_TRUE(delivered({&first, &second, &third}, 2)) << unit.Tail();
    for (cWidget* widget : {&first, &second, &third}) {
        if (widget->mReceived.size() == 2) {
            EXPECT_EQ(widget->mReceived[1].second, (tNameParamEntries{{"Unit A/Mixer", 28673}}));
        }
    }

    // A reply whose widget went before it arrived reaches nobody; the marker's reply comes after
    // it over the same connection.
    client->RequestNetObjectNameAndParameter("Mixer/Gain", &gone);
    client->RemoveNetObjectNameAndParameterListener(&gone);
    client->RequestNetObjectNameAndParameter("Marker", &marker);
    EXPECT_TRUE(delivered({&marker}, 1)) << unit.Tail();
    EXPECT_TRUE(gone.mReceived.empty());
    if (!marker.mReceived.empty()) {
        EXPECT_EQ(marker.mReceived[0].first, 1) << "not found";
    }

    // The service forgets the path only when its last widget leaves.
    client->RemoveNetObjectNameAndParameterListener(&first);
    client->RemoveNetObjectNameAndParameterListener(&second);
    client->RequestNetObjectNameAndParameter("Marker", &marker);
    EXPECT_TRUE(unit.WaitForLine("NAMEPARAM 5 Marker")) << unit.Tail();
    EXPECT_EQ(unit.Count("FORGET Mixer/Gain"), 0);
    client->RemoveNetObjectNameAndParameterListener(&third);
    EXPECT_TRUE(unit.WaitForLine("FORGET Mixer/Gain")) << unit.Tail();
    unit.Command("update Mixer/Gain");
    EXPECT_TRUE(unit.WaitForLine("UPDATED 0")) << "nobody subscribed" << unit.Tail();
    client->RemoveNetObjectNameAndParameterListener(&marker);
    finish();
}

TEST(ConfigClientTcp, SubscriptionsAtUnitA)
{
    if (qEnvironmentVariableIsSet(kInsideVariable)) {
        // Inside the namespace no thread may raise its priority: the heartbeat's notice of it is
        // no error, and the error watch of this program fails the case on any error report.
        Subscriptions();
        return;
    }
    if (!PrivateNetworkAvailable()) {
        std::printf("No private network namespace here: on the host's loopback.\n");
        Subscriptions();
        return;
    }
    // The same case again, inside a network namespace of its own with only its loopback.
    QProcess inside;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    inside.start(QStringLiteral("unshare"),
                 {"-rn", "sh", "-c",
                  "ip link set lo up && exec \"$0\" --gtest_filter=ConfigClientTcp.SubscriptionsAtUnitA", self});
    ASSERT_TRUE(inside.waitForFinished(300000));
    const QByteArray output = inside.readAll();
    EXPECT_EQ(inside.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// The editor restores a configuration holding the largest document the unit takes, over a link
// slower than the program writes, and reads it back. The client sent every chunk at once, into a
// transmit queue that holds half of them, and the editor's link ended as one whose queue was full;
// the unit's worker did the same to the read-back. Both now keep pace with what their link writes.
TEST(ConfigClientTcp, TheLargestDocumentIsRestoredAndReadBackOverASlowLink)
{
    vntest::cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    vntest::cSlowLinkRelay link(stack.ServerPort(), 32 * 1000 * 1000);
    ASSERT_NE(link.Port(), 0);
    sClientConnectionSettings settings;
    settings.mPort = link.Port();
    stack.Table()->SetClientConnectionSettings(settings);
    QTemporaryDir dir;
    const QString path = dir.path() + "/CustomControllerConfig.xml";
    std::mutex fileLock;
    auto service = MakeNetObject<vntest::cFakeConfigManager>(path, &fileLock);
    const QByteArray head = "<Config>\n";
    const QByteArray tail = "\n</Config>\n";
    QByteArray document = head + QByteArray(int(kMaxConfigDocumentBytes) - head.size() - tail.size(), 'c') + tail;
    for (int at = head.size(); at < document.size() - tail.size(); at += 1000)
        document[at] = '\n';

    auto client = MakeNetObject<cEditorCustomControllerConfigClient>("SM CC Config Client");
    std::atomic<int> found{0}, loggedIn{0}, stored{0}, downloaded{0}, failed{0};
    QObject::connect(client.get(), &cCustomControllerConfigClient::SeekSuccessful, [&] { ++found; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::Authenticated, [&] { ++loggedIn; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::UploadConfigSuccessful, [&] { ++stored; });
    QObject::connect(client.get(), &cCustomControllerConfigClient::DownloadConfigSuccessful, [&] { ++downloaded; });
    for (auto failure :
         {&cCustomControllerConfigClient::SeekFailed, &cCustomControllerConfigClient::AuthenticationFailed,
          &cCustomControllerConfigClient::UploadConfigFailed, &cCustomControllerConfigClient::DownloadConfigFailed})
        QObject::connect(client.get(), failure, [&] { ++failed; });
    {
        cPollLockGuard lock;
        client->SeekObject(vntest::cLoopbackStack::PathOf(cCustomControllerConfigClient::kServiceName).c_str());
    }
    ASSERT_TRUE(vntest::WaitUntil([&] { return found.load() + failed.load() > 0; }, kWaitMs));
    ASSERT_EQ(found.load(), 1);
    client->Authenticate(Base64Hash("Admin"), Base64Hash("940653622"));
    ASSERT_TRUE(vntest::WaitUntil([&] { return loggedIn.load() + failed.load() > 0; }, kWaitMs));
    ASSERT_EQ(loggedIn.load(), 1);

    // Should the dispatcher fall behind the link for a moment (a loaded machine), the receiving
    // link holds its reading, as it is made to, and reports it.
    vntest::cExpectErrorTraces held("TCP link \\d+: reading held while the message queue is full \\(\\d+ messages "
                                    "queued\\)",
                                    0);
    ASSERT_TRUE(client->UploadConfig(document));
    ASSERT_TRUE(vntest::WaitUntil([&] { return stored.load() + failed.load() > 0; }, kTransferWaitMs));
    ASSERT_EQ(stored.load(), 1) << "failure reason " << client->FailureReasonCode();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), document.size());
    EXPECT_TRUE(file.readAll() == document) << "the stored document differs";
    file.close();

    client->DownloadConfig();
    ASSERT_TRUE(vntest::WaitUntil([&] { return downloaded.load() + failed.load() > 0; }, kTransferWaitMs));
    ASSERT_EQ(downloaded.load(), 1) << "failure reason " << client->FailureReasonCode();
    {
        std::lock_guard<std::mutex> lock(client->StorageLock());
        EXPECT_EQ(client->DownloadedConfigData().size(), document.size());
        EXPECT_TRUE(client->DownloadedConfigData() == document) << "the read-back differs";
    }

    {
        cPollLockGuard lock;
        client.reset();
        service.reset();
    }
}

} // namespace
} // namespace ConfigClientTcpTest
