// A link card's Port B link with its expander: the link's tick on a thread of its own (as the
// unit's tick drives it) while the Syscall side writes preamps, applies digital pairs and runs the
// status object's tick. Run under ThreadSanitizer.
#include "UnitFirmware/Core/Tether/ExpanderPortDrivers.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Tether/TobrinNetObject.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingSPIMaster.h"
#include "tests/support/unit/SimulatedLinkController.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ExpanderPortThreadTest {
namespace {

using namespace vntest;

class cUpLinkCard : public cTobrinLinkCard
{
public:
    bool IsLinkUp() const override { return true; }
    bool RequestSnakeProtocolChange(eSnakeProtocol) override { return true; }
    void SetLinkDriver(cOptionCardLinkDriverInterface*) override { }
};

TEST(ExpanderPortThreads, PreampsAndStatusOnTheSyscallSideWhileTheLinkTicks)
{
    cFrameworkScope framework;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.path() + "/nv", 65536, true, true);
    cRecordingSPIMaster master;
    cSimulatedLinkController link(master, SPI_CS_7);
    cUpLinkCard card;
    cPortBPlusTobrinDriver driver(&master, SPI_CS_7, storage, nullptr, nullptr, nullptr, 0, "Threaded Port B Link",
                                  "Threaded Analogue Input %02d", "Threaded Digital Input %02d",
                                  "Threaded Digital Output %02d", &card, nullptr);
    cRecordingNetObject status("Threaded Status", 31);
    for (UWORD method = 4116; method <= 4126; ++method)
        driver.GetTobrinNetObject()->AddObjectToInformList(0, status.GetHandle(), method, method, 0, 0, false);
    sScriptedExpander kxa;
    kxa.mCode = 1;
    kxa.mMac = 0x0000A1B2C3D40001ull;
    link.AddExpander(kxa);

    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        while (!stop.load()) {
            driver.TickEvent();
            ++ticks;
        }
    });
    // The Syscall side: preamps and pairs through the driver, the status object's tick.
    int round = 0;
    const bool present = WaitWithoutEvents(
        [&] {
            const UWORD port = UWORD(round % 16);
            driver.SetGain(port, SWORD((round % 61) * 256));
            driver.SetPad(port, round % 2 == 0);
            driver.SetSRCBypass(UWORD(round % 8), round % 3 == 0);
            driver.MuteInput(port);
            driver.UnMuteInput(port);
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
            ++round;
            return driver.GetDeviceManager()->GetDevicePresent(0) && status.CountReceived(4117) > 0 && round > 200;
        },
        20000);
    stop.store(true);
    tick.join();
    EXPECT_TRUE(present);
    EXPECT_GT(ticks.load(), 0);
    // The last record published shows the device present.
    const auto received = status.Received();
    bool sawPresent = false;
    for (const auto& message : received)
        if (message.method == 4117 && message.payload.size() == 32 && message.payload[9] == 1)
            sawPresent = true;
    EXPECT_TRUE(sawPresent);
}

} // namespace
} // namespace ExpanderPortThreadTest
