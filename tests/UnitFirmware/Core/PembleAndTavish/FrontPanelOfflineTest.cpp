// The offline 32- and 16-channel units' front panel as the editor reaches it over loopback TCP:
// a client subscribing to the screen gets the whole screen in two halves, and a press of the
// Down key written to "Unit Front Panel Down Switch" brings the Versions page to it.
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"

#include "UnitFirmware/Core/Root/ZRBox.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace FrontPanelOfflineTest {

using vntest::cLoopbackStack;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using vntest::WaitUntil;

using P = cFrontPanel;

/// Text as a white block over its rectangle, so that a page shows in the records.
class cBlockTextDrawing : public cScreenDrawing
{
public:
    void DrawText(cScreenImage& image, QRect rect, const QString&, const sFont&, ULONG colour) override
    {
        FillRect(image, rect, colour);
    }
};

class FrontPanelOffline : public ::testing::TestWithParam<nVDXUnitType::eVDXUnitType>
{
protected:
    void SetUp() override { cScreenDrawing::Install(&mDrawing); }
    void TearDown() override { cScreenDrawing::Install(nullptr); }

    cBlockTextDrawing mDrawing;
};

std::vector<sSeenMessage> Records(const cRecordingNetObject& client, UWORD method)
{
    std::vector<sSeenMessage> records;
    for (const sSeenMessage& seen : client.Received())
        if (seen.method == method)
            records.push_back(seen);
    return records;
}

/// The red byte of pixel (x, y) of a 160-wide, 64-row half.
UBYTE Red(const std::vector<UBYTE>& half, int x, int y)
{
    return half[size_t(4 + 3 * (x * 64 + y))];
}

TEST_P(FrontPanelOffline, AWireClientGetsTheScreenAndTheVersionsPageAfterDown)
{
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(GetParam(), true);
    auto client = MakeNetObject<cRecordingNetObject>("SM Panel Wire Client", 32);
    for (UWORD method : {P::kScreenFirstHalf, P::kScreen}) {
        sParameterLinkingCommand link;
        link.SetSourcePath(cLoopbackStack::PathOf(P::kName).c_str());
        link.SourceParam = method;
        link.SetDestinationPath("SM Panel Wire Client");
        link.DestParam = method;
        link.Sync = 1;
        cPollLockGuard lock;
        gSystemBuilder->AddLinkCommandToList(link, false);
    }
    // The tick after the subscription sends the whole screen: the upper half, then the lower.
    // (The two links are made one after the other: a tick between them sends the halves to the
    // first only, and the second's subscription sends them again.)
    ASSERT_TRUE(WaitUntil([&] { return client->CountReceived(P::kScreen) > 0; }, 60000));
    std::vector<sSeenMessage> upper = Records(*client, P::kScreenFirstHalf);
    std::vector<sSeenMessage> lower = Records(*client, P::kScreen);
    ASSERT_FALSE(upper.empty());
    ASSERT_FALSE(lower.empty());
    ASSERT_EQ(upper.back().payload.size(), 30724u);
    EXPECT_EQ(std::vector<UBYTE>(upper.back().payload.begin(), upper.back().payload.begin() + 4),
              (std::vector<UBYTE>{0, 0, 160, 64}));
    EXPECT_EQ(std::vector<UBYTE>(lower.back().payload.begin(), lower.back().payload.begin() + 4),
              (std::vector<UBYTE>{0, 64, 160, 64}));
    EXPECT_NE(lower.back().connectionId, 0) << "it came over the connection";
    EXPECT_EQ(Red(upper.back().payload, 80, 8), 0) << "the animation page, black without a movie";
    const int lowers = client->CountReceived(P::kScreen);

    // Down, written to the key's switch object over the connection.
    {
        cPollLockGuard lock;
        cVNNetMessage press;
        press.SetConnectionId(lower.back().connectionId);
        press.SetDestination(gRegistryRouter->GetHandle(P::kDownSwitchName));
        press.SetSource(client->GetHandle());
        press.SetMethod(4096);
        press.AppendDataBufferUBYTE(1);
        SyscallSendMessage(press);
    }
    // A resend still due from the subscription may come first: the page is the last record's.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<sSeenMessage> halves = Records(*client, P::kScreenFirstHalf);
            return client->CountReceived(P::kScreen) > lowers && Red(halves.back().payload, 80, 8) == 0xFF;
        },
        60000));
    upper = Records(*client, P::kScreenFirstHalf);
    // The Versions page: its title block across the top, its two lines below, nothing further.
    EXPECT_EQ(Red(upper.back().payload, 80, 8), 0xFF);
    EXPECT_EQ(Red(upper.back().payload, 80, 35), 0xFF);
    EXPECT_EQ(Red(upper.back().payload, 80, 20), 0);
    EXPECT_EQ(static_cast<cZRBoxPemble&>(*root).FrontPanel()->GetPage(), P::PAGE_VERSIONS);

    client.reset();
    root->DestroyTCPMIDIServerThread();
    cPollLockGuard lock;
    root.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrontPanelOffline,
                         ::testing::Values(nVDXUnitType::VDX_M_PEMBLE, nVDXUnitType::VDX_T_TAVISH),
                         [](const ::testing::TestParamInfo<nVDXUnitType::eVDXUnitType>& info) {
                             return std::string(cZRBox::ModelName(info.param)).replace(3, 1, "");
                         });

} // namespace FrontPanelOfflineTest
