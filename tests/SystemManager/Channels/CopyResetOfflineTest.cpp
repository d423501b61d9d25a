// Copy and reset, and the direct outputs' settings, against the offline unit of each size with the
// Syscall thread running: a PEQ copied to two inputs reaches their blocks, a zone limiter reset
// takes the unit's block back to its defaults, and the direct outputs' tap point and follow
// options reach "Global Direct Outputs" and are read back by a backend made afresh.
#include "SystemManager/Channels/CopyResetBackend.h"
#include "SystemManager/Channels/DirectOutFormBackend.h"

#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "UnitFirmware/Core/Audio/Blocks/DirectOutputGlobal.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vntest::WaitUntil;
using tBytes = std::vector<UBYTE>;

/// The offline unit's counts; no channel backends (no stereo pairs, no crossover ways).
class cOfflineUnit : public vntest::cStubConnectedUnit
{
public:
    explicit cOfflineUnit(int channels)
        : mChannels(channels)
    {
    }
    int unitNumberOfInputs() const override { return mChannels; }
    int unitNumberOfMixes() const override { return mChannels; }
    int numberOfZones() const override { return mChannels; }
    QObject* inputChannelBackend(int) const override { return nullptr; }
    QObject* zoneChannelBackend(int) const override { return nullptr; }

private:
    int mChannels;
};

class CopyResetOffline : public ::testing::TestWithParam<nVDXUnitType::eVDXUnitType>
{
protected:
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(GetParam(), true);
        mClient = MakeNetObject<vntest::cRecordingNetObject>("SM Copy Test Client", 0);
        mUnit = std::make_unique<cOfflineUnit>(mRoot->NumberOfInputs());
        cPollLockGuard lock;
        mBackend.reset(new cCopyResetBackend("SM Copy Reset", *mUnit));
    }
    void TearDown() override
    {
        mBackend.release()->UnregisterAndDeleteLater();
        EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mFramework.Stop();
        {
            cPollLockGuard lock;
            mRoot.reset();
        }
        mClient.reset();
    }

    void Send(const char* object, UWORD method, const tBytes& payload)
    {
        cPollLockGuard lock;
        vntest::QueueFrom(*mClient, object, method, payload);
    }
    /// The object's current store, as it answers a get.
    tBytes Store(const char* object)
    {
        const int answered = mClient->CountReceived(M_REPLY_OK);
        Send(object, M_ALL_GET_CURRENT_STORE, {});
        if (!WaitUntil([&] { return mClient->CountReceived(M_REPLY_OK) > answered; }, 10000))
            return {};
        tBytes store;
        for (const vntest::sSeenMessage& seen : mClient->Received())
            if (seen.method == M_REPLY_OK)
                store = seen.payload;
        return store;
    }
    bool Idle()
    {
        cPollLockGuard lock;
        return mBackend->State() == cCopyResetBackend::STATE_IDLE && mBackend->QueuedActions() == 0;
    }

    vntest::cRunningFramework mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    tNetObjectPtr<vntest::cRecordingNetObject> mClient;
    std::unique_ptr<cOfflineUnit> mUnit;
    std::unique_ptr<cCopyResetBackend> mBackend;
};

TEST_P(CopyResetOffline, APEQCopyReachesTheTargetsBlocksAndALimiterResetItsDefaults)
{
    const char* source = "Parametric EQ, Input Channel 01";
    const tBytes defaults = Store(source);
    ASSERT_FALSE(defaults.empty());
    // Input 1's EQ bypassed: its store differs from input 2's and 3's.
    Send(source, PARAMETER_BASE + 2, {1});
    ASSERT_TRUE(WaitUntil([&] { return Store(source) != defaults; }));
    const tBytes changed = Store(source);
    EXPECT_EQ(Store("Parametric EQ, Input Channel 02"), defaults);

    // The "copy to" popup of input 1: inputs 2 and 3 chosen.
    mBackend->gridItemsChosen(
        cCopyResetBackend::GridType(cCopyResetBackend::CHANNEL_COPY_PEQ, 0, -1, -1, mUnit->unitNumberOfMixes()),
        {1, 0, 2, 0});
    EXPECT_TRUE(WaitUntil([&] { return Idle() && Store("Parametric EQ, Input Channel 03") == changed; }));
    EXPECT_EQ(Store("Parametric EQ, Input Channel 02"), changed);
    EXPECT_EQ(Store("Parametric EQ, Input Channel 04"), defaults) << "not chosen";
    // Input 2's PEQ reset.
    mBackend->resetInputElement(1, cCopyResetBackend::CHANNEL_COPY_PEQ);
    EXPECT_TRUE(WaitUntil([&] { return Idle() && Store("Parametric EQ, Input Channel 02") == defaults; }));

    // Zone 1's limiter threshold changed, copied to zone 2, then reset.
    const char* limiter = "Limiter, Zone 01";
    const tBytes limiterDefaults = Store(limiter);
    ASSERT_FALSE(limiterDefaults.empty());
    Send(limiter, PARAMETER_BASE + 0, {0x70, 0x00});
    ASSERT_TRUE(WaitUntil([&] { return Store(limiter) != limiterDefaults; }));
    mBackend->gridItemChosen(
        cCopyResetBackend::GridType(cCopyResetBackend::CHANNEL_COPY_LIMITER, -1, 1, -1, mUnit->unitNumberOfMixes()), 0,
        1);
    EXPECT_TRUE(WaitUntil([&] { return Idle() && Store("Limiter, Zone 02") == Store(limiter); }));
    mBackend->resetZoneElement(0, cCopyResetBackend::CHANNEL_COPY_LIMITER);
    EXPECT_TRUE(WaitUntil([&] { return Idle() && Store(limiter) == limiterDefaults; }));
    EXPECT_NE(Store("Limiter, Zone 02"), limiterDefaults) << "only zone 1 was reset";
}

TEST_P(CopyResetOffline, DirectOutputsTapPointAndFollowOptionsReachTheUnit)
{
    const auto global = [] {
        return dynamic_cast<cDirectOutputGlobal*>(
            gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cDirectOutputGlobal::kName)));
    };
    const auto linked = [] { return !gSystemBuilder->IsBusy(); };
    auto form = std::make_unique<cDirectOutFormBackend>("", nullptr);
    // The unit's default, "Post Gate", arrives.
    EXPECT_TRUE(WaitUntil([&] { return linked() && form->sourceIndex() == 1; }));
    EXPECT_EQ(form->sourcePoints().at(form->sourceIndex()), QStringLiteral("Post Gate"));

    struct sCase
    {
        int index;
        UBYTE unitValue;
    };
    for (const sCase& c : {sCase{6, 7}, sCase{0, 0}, sCase{3, 4}, sCase{6, 7}}) {
        form->setSourceIndex(c.index);
        EXPECT_TRUE(WaitUntil([&] {
            cPollLockGuard lock;
            return global() && global()->GetSourcePoint() == c.unitValue;
        })) << c.index;
    }
    // A value without an entry changes nothing; nor does an index outside the list.
    form->SetSourceIndex(1);
    EXPECT_EQ(form->sourceIndex(), 6);
    form->setSourceIndex(7);
    form->setSourceIndex(-1);
    EXPECT_EQ(form->sourceIndex(), 6);

    // Follow options: mute off, fader on, all on.
    form->followChMute()->setValue(false);
    form->followChFader()->setValue(true);
    form->followAllSwitch()->setValue(true);
    EXPECT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return global() && !global()->GetFollowMute() && global()->GetFollowFader() &&
               global()->GetFollowControlGroups();
    }));

    // After DestroyDrivers the properties are null; a backend made afresh reads the unit's values.
    form->DestroyDrivers();
    EXPECT_EQ(form->followAllSwitch(), nullptr);
    EXPECT_EQ(form->followChFader(), nullptr);
    EXPECT_EQ(form->followChMute(), nullptr);
    EXPECT_EQ(form->SourceDriver(), nullptr);
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto again = std::make_unique<cDirectOutFormBackend>("", nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        return linked() && again->sourceIndex() == 6 && again->followAllSwitch()->GetValue() &&
               !again->followChMute()->GetValue();
    }));
    again.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(EachSize, CopyResetOffline,
                         ::testing::Values(nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE,
                                           nVDXUnitType::VDX_T_TAVISH));

} // namespace
