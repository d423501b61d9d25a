// The offline unit of each size as the editor reaches it over loopback TCP: its "Email
// Notification Manager" hands a new subscriber the default settings, and, with no sender
// started, drops a test request without any answer.
#include "UnitFirmware/Core/Email/EmailNotificationManager.h"
#include "UnitFirmware/Core/Email/EmailNotificationSender.h"

#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"
#include "tests/support/FrameworkSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace EmailOfflineTest {
namespace {

using vntest::cLoopbackStack;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using vntest::WaitUntil;

using M = cEmailNotificationManager;

class EmailOffline : public ::testing::TestWithParam<nVDXUnitType::eVDXUnitType>
{
};

std::vector<UBYTE> Received(const cRecordingNetObject& client, UWORD method, sSeenMessage* last = nullptr)
{
    std::vector<UBYTE> payload;
    for (const sSeenMessage& seen : client.Received()) {
        if (seen.method == method) {
            payload = seen.payload;
            if (last)
                *last = seen;
        }
    }
    return payload;
}

TEST_P(EmailOffline, AWireClientGetsTheDefaultsAndATestRequestNoAnswer)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(GetParam(), true);
    ASSERT_NE(root->EmailNotificationManager(), nullptr);

    auto client = MakeNetObject<cRecordingNetObject>("SM Email Wire Client", 8);
    for (UWORD method : {UWORD(M::PARAM_SERVER_CONFIG), UWORD(M::PARAM_TEST_RESULT)}) {
        sParameterLinkingCommand link;
        link.SetSourcePath(cLoopbackStack::PathOf(M::kName).c_str());
        link.SourceParam = method;
        link.SetDestinationPath("SM Email Wire Client");
        link.DestParam = method;
        link.Sync = 1;
        cPollLockGuard lock;
        gSystemBuilder->AddLinkCommandToList(link, false);
    }
    ASSERT_TRUE(WaitUntil([&] { return client->CountReceived(M::PARAM_SERVER_CONFIG) > 0; }, 60000));
    sSeenMessage config;
    const std::vector<UBYTE> payload = Received(*client, M::PARAM_SERVER_CONFIG, &config);
    EXPECT_NE(config.connectionId, 0) << "it came over the connection";
    // The default profile with its password block, level 0, empty receiver.
    ASSERT_EQ(payload.size(), 267u);
    EXPECT_EQ(std::vector<UBYTE>(payload.begin(), payload.begin() + 8),
              (std::vector<UBYTE>{0x00, 0x01, 0xD1, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(std::vector<UBYTE>(payload.end() - 3, payload.end()), (std::vector<UBYTE>{0, 0, 0}));

    // A test request of those very settings, then a status request behind it on the same
    // connection: once the status answers, the request was handled, and it answered nothing.
    const auto send = [&](UWORD method, const std::vector<UBYTE>& bytes) {
        cPollLockGuard lock;
        cVNNetMessage message;
        message.SetConnectionId(config.connectionId);
        message.SetDestination(config.source);
        message.SetSource(client->GetHandle());
        message.SetMethod(method);
        vntest::AppendPayload(message, bytes);
        SyscallSendMessage(message);
    };
    std::vector<UBYTE> request(payload.begin(), payload.end());
    request.erase(request.begin() + 264); // no level in a test request
    send(M::PARAM_TEST_MESSAGE, request);
    send(M_ALL_GET_CURRENT_STORE, {});
    ASSERT_TRUE(WaitUntil([&] { return client->CountReceived(M_REPLY_OK) > 0; }, 60000));
    EXPECT_EQ(Received(*client, M_REPLY_OK).size(), 13u);
    EXPECT_EQ(client->CountReceived(M::PARAM_TEST_RESULT), 0);
    EXPECT_EQ(client->CountReceived(M_REPLY_OK), 1);

    // Nothing in the program starts a sender thread; one handed to the root is stopped by the
    // clean-up before the unit goes, and takes its sender back from the manager.
    auto* thread = new cEmailNotificationSenderThread(root->EmailNotificationManager());
    thread->start();
    root->SetEmailNotificationManagerThread(thread);
    ASSERT_TRUE(WaitUntil([&] { return root->EmailNotificationManager()->HasSender(); }, 60000));
    root->DestroyEmailNotificationManagerThread();
    EXPECT_FALSE(root->EmailNotificationManager()->HasSender());

    client.reset();
    root->DestroyTCPMIDIServerThread();
    root->DestroyEmailNotificationManagerThread();
    cPollLockGuard lock;
    root.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EmailOffline,
                         ::testing::Values(nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE,
                                           nVDXUnitType::VDX_T_TAVISH),
                         [](const ::testing::TestParamInfo<nVDXUnitType::eVDXUnitType>& info) {
                             return std::string(cZRBox::ModelName(info.param)).replace(3, 1, "");
                         });

} // namespace
} // namespace EmailOfflineTest
