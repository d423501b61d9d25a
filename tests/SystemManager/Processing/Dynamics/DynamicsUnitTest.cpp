// The compressor and gate backends retargeted to the unit's dynamics intermediates in this
// process, with the program's threads running (the Syscall thread dispatching, the tick driver
// ticking): a change made in the editor reaches the unit, and the compressor's links are
// reported complete exactly once in its life.
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "SystemManager/Processing/Dynamics/SideChainPEQDriverInterface.h"

#include "Common/EventLog/EventLogServer.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DynamicsOnUnit : public ::testing::Test
{
protected:
    void TearDown() override
    {
        mCompressor.reset();
        mZoneCompressor.reset();
        mGate.reset();
        mConnected.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            cPollLockGuard lock;
            mMeterRepeater.reset();
            mEventLogServer.reset();
        }
        mUnit.reset();
        mFramework.Stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// The error reports so far.
    QStringList Errors() const
    {
        QStringList errors;
        for (const auto& report : mLogger.Reports())
            if (report.level == 2 || report.level == 4)
                errors << report.text;
        return errors;
    }

    static bool BuilderIdle()
    {
        cPollLockGuard lock;
        return !gSystemBuilder->IsBusy();
    }

    /// The unit's copy of a parameter, read under the poll lock.
    template <typename tIntermediate>
    static UWORD Copy(const tNetObjectPtr<tIntermediate>& object, UWORD method)
    {
        cPollLockGuard lock;
        return object->GetCopy(method);
    }

    vntest::cRecordingEventLogger mLogger;
    vntest::cRunningFramework mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cMeterRepeaterStandIn> mMeterRepeater = MakeNetObject<vntest::cMeterRepeaterStandIn>();
    std::unique_ptr<vntest::cDynamicsUnit> mUnit = std::make_unique<vntest::cDynamicsUnit>();
    // Offline: no unit name, so every path names the local object.
    vntest::cFakeChannels mChannels;
    std::unique_ptr<vntest::cFakeConnectedUnit> mConnected = std::make_unique<vntest::cFakeConnectedUnit>(mChannels);
    std::unique_ptr<cCompressorBackend> mCompressor;
    std::unique_ptr<cCompressorBackend> mZoneCompressor;
    std::unique_ptr<cGateBackend> mGate;
};

TEST_F(DynamicsOnUnit, CompressorChangesReachTheUnitAndLinksCompleteOnce)
{
    ASSERT_TRUE(vntest::WaitUntil(BuilderIdle));
    mCompressor = std::make_unique<cCompressorBackend>(*mConnected, &mChannels.InputChannel(0), nullptr);
    mZoneCompressor = std::make_unique<cCompressorBackend>(*mConnected, nullptr, &mChannels.ZoneChannel(0));
    mCompressor->SetChannelDirectory(&mChannels);
    mZoneCompressor->SetChannelDirectory(&mChannels);
    QSignalSpy completed(mCompressor.get(), &cCompressorBackend::initialLinksCompleted);
    QSignalSpy zoneCompleted(mZoneCompressor.get(), &cCompressorBackend::initialLinksCompleted);

    mCompressor->RecreateLinks();
    mZoneCompressor->RecreateLinks();
    ASSERT_TRUE(vntest::WaitUntil([&] { return completed.count() == 1 && zoneCompleted.count() == 1; }));
    {
        // The select hubs' first values are on their way to this thread once the Syscall thread
        // has let go; a source chosen before they land would be overwritten by them.
        cPollLockGuard lock;
    }
    QCoreApplication::processEvents();
    // The unit's first values arrived with the links: its band-pass frequency and the source.
    ASSERT_TRUE(vntest::WaitUntil([&] {
        return mCompressor->SideChainFilter()->bandPassFreqDriver()->valueUWORD() ==
               cCompressorIntermediate::kInitialBandPassFrequency;
    }));
    EXPECT_EQ(mCompressor->sideChainSourceString(), QStringLiteral("Self Keyed"));

    // The editor's changes reach the unit's intermediate.
    mCompressor->thresholdDriver()->setValueUWORD(0x7A00);
    mCompressor->setRatio(10.0f, 40.0f);
    mCompressor->bypassDriver()->setValue(true); // the unit's in-switch goes off
    mCompressor->gridItemChosen(2, 3, 1);
    mZoneCompressor->gainDriver()->setValueUWORD(0x8600);
    EXPECT_TRUE(vntest::WaitUntil([&] {
        return Copy(mUnit->mInputCompressor, cCompressorBackend::kThresholdMethod) == 0x7A00 &&
               Copy(mUnit->mInputCompressor, cCompressorBackend::kRatioMethod) == 24 &&
               Copy(mUnit->mInputCompressor, cCompressorBackend::kSwitchMethod) == 0 &&
               Copy(mUnit->mZoneCompressor, cCompressorBackend::kGainMethod) == 0x8600;
    }));
    EXPECT_TRUE(vntest::WaitUntil([&] {
        cPollLockGuard lock;
        return mUnit->mInputCompressorSelect->GetCopy(cCompressorBackend::kSourceMethod) != 0;
    }));
    EXPECT_EQ(mCompressor->sideChainSourceString(), QStringLiteral("4: Zone 4"));

    // The meters are linked only while shown: hidden, the repeater's parameters of this channel
    // have no subscriber.
    const auto meters = {mCompressor->meterGRDriver(), mCompressor->meterSCDriver(), mZoneCompressor->meterGRDriver()};
    const auto subscribed = [&](bool wanted) {
        return vntest::WaitUntil([&] {
            cPollLockGuard lock;
            return !gSystemBuilder->IsBusy() && mMeterRepeater->HasSubscribers(4616) == wanted &&
                   mMeterRepeater->HasSubscribers(4488) == wanted && mMeterRepeater->HasSubscribers(5320) == wanted;
        });
    };
    EXPECT_TRUE(subscribed(false));
    for (cHistoryMeterDriver* meter : meters)
        meter->AddViewer();
    ASSERT_TRUE(subscribed(true));
    // Shown, they are fed from those parameters; the gain reduction also fills its history on the
    // GUI thread.
    mMeterRepeater->SendMeter(4616, -1536, -1536);
    mMeterRepeater->SendMeter(4488, -3072, -3072);
    mMeterRepeater->SendMeter(5320, -512, -512);
    EXPECT_TRUE(vntest::WaitUntil([&] {
        const auto gr = mCompressor->meterGRDriver()->History();
        const auto sc = mCompressor->meterSCDriver()->History();
        const auto zone = mZoneCompressor->meterGRDriver()->History();
        return !gr.empty() && gr.back() == -1536 && !sc.empty() && sc.back() == -3072 && !zone.empty() &&
               zone.back() == -512;
    }));

    // Linking again (as after a new mixer configuration) brings the values again but no second
    // completion: the zone's gain comes back from the unit after the editor moved it.
    mZoneCompressor->RecreateLinks();
    mCompressor->RecreateLinks();
    mZoneCompressor->gainDriver()->setValueFromHub(0x8000);
    ASSERT_TRUE(vntest::WaitUntil([&] { return mZoneCompressor->gainDriver()->valueUWORD() == 0x8600; }));
    ASSERT_TRUE(vntest::WaitUntil(BuilderIdle));
    QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(zoneCompleted.count(), 1);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();
}

TEST_F(DynamicsOnUnit, GateChangesReachTheUnitsGateSelectAndFilter)
{
    ASSERT_TRUE(vntest::WaitUntil(BuilderIdle));
    mGate = std::make_unique<cGateBackend>(*mConnected, &mChannels.InputChannel(0), nullptr);
    mGate->SetChannelDirectory(&mChannels);
    // The filter hub's last linked parameter: once the unit has answered it, every link is made.
    // A write before that could meet no subscriber and be overwritten by the unit's answer.
    mGate->SideChainFilterHub()->RequestSignalOnFirstMessage(cGateBackend::kLowPassTypeMethod);
    QSignalSpy linked(mGate->SideChainFilterHub(), &cParamHub::firstMessageReceivedSignal);
    mGate->RecreateLinks();
    ASSERT_TRUE(vntest::WaitUntil([&] { return linked.count() == 1; }));
    {
        // The answer's value is on its way to this thread once the Syscall thread has let go.
        cPollLockGuard lock;
    }
    QCoreApplication::processEvents();
    // The unit's first key-filter frequency arrived with its link.
    EXPECT_EQ(mGate->SideChainFilter()->hpfFreqDriver()->valueUWORD(), cSideChainPEQIntermediate::kInitialFrequency);
    mGate->typeDriver()->setValue(1);
    mGate->depthDriver()->setValueUWORD(0x9000);
    mGate->holdDriver()->setValueUWORD(30000);
    mGate->gridItemChosen(2, 2, 0);
    mGate->SideChainFilter()->SetBandFreq(0, 20000);
    mGate->SideChainFilter()->SetBandType(1, 18);
    EXPECT_TRUE(vntest::WaitUntil([&] {
        return Copy(mUnit->mGate, cGateBackend::kTypeMethod) == 1 &&
               Copy(mUnit->mGate, cGateBackend::kDepthMethod) == 0x9000 &&
               Copy(mUnit->mGate, cGateBackend::kHoldMethod) == 30000 &&
               Copy(mUnit->mGateFilter, cGateBackend::kHpfFreqMethod) == 20000 &&
               Copy(mUnit->mGateFilter, cGateBackend::kLowPassTypeMethod) == 18;
    }));
    EXPECT_TRUE(vntest::WaitUntil([&] {
        cPollLockGuard lock;
        return mUnit->mGateSelect->GetCopy(cGateBackend::kSourceMethod) == 0x0002;
    }));
    EXPECT_EQ(mGate->sideChainSourceString(), QStringLiteral("3: Mic 3"));
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();
}

} // namespace
