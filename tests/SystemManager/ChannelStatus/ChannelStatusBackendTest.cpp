// The channel status backend over the editor's own expander status, Port B and socket-type
// objects, fed by unit objects played in this process over the real links: the answers follow
// the mirrors, the card and the socket types at each call, offline sources read as preamp inputs,
// and a burst of changes is passed on change by change with one combined report.
#include "SystemManager/ChannelStatus/ChannelStatusBackend.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "SystemManager/Core/HubBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/PortB/PortBBackend.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"

#include "tests/Common/Tether/TobrinRecord.h"
#include "tests/SystemManager/Core/FakeUnitObjects.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ChannelStatusBackendTest {
namespace {

using D = cChannelMapperDiscovery;
using vntest::cFakeExpanderStatus;
using vntest::cFakeUnitObject;
using vntest::cFrameworkScope;
using vntest::sTobrinRecord;

/// A unit in this process that may be running offline.
class cUnit : public vntest::cStubConnectedUnit
{
public:
    bool ConnectedOrConnectingOffline() const override { return mOffline; }
    bool mOffline = false;
};

/// An expander with an analogue input card (inputs 0-7), a digital input card (8-15), an
/// analogue output card in its third slot (outputs 48-55, from its output start 32) and a digital
/// output card (56-63).
sTobrinRecord Expander()
{
    sTobrinRecord r;
    r.present = true;
    r.productType = 0;
    r.locked = true;
    const UBYTE cards[4] = {1, 3, 2, 4};
    std::copy(cards, cards + 4, r.cards);
    r.outputStart = 32;
    return r;
}

class ChannelStatusBackend : public ::testing::Test
{
protected:
    ChannelStatusBackend()
    {
        mDiscovery.mValues[cPortBBackend::kCardIdMethod] = {0};
        mDante.mValues[cPortBBackend::kDanteBridgeMethod] = {0};
        mDante.mValues[cPortBBackend::kCardIdMethod] = {0};
        for (int channel = 0; channel < 128; ++channel)
            mSocketTypeObject.mValues[UWORD(4096 + channel)] = {0};
    }
    ~ChannelStatusBackend() override
    {
        if (mStatus)
            mStatus.release()->UnregisterAndDeleteLater();
        if (mPortB)
            mPortB.release()->UnregisterAndDeleteLater();
        if (mUnitPort)
            mUnitPort.release()->UnregisterAndDeleteLater();
        mSocketTypes.reset();
        Settle();
    }

    /// The editor's objects as the object graph makes them: unit port (when asked), Port B
    /// (linked), the socket-type hub on the unit's socket types, then the channel status.
    void Make(bool unitPort, int cardId)
    {
        mDiscovery.mValues[cPortBBackend::kCardIdMethod] = {UBYTE(cardId)};
        {
            cPollLockGuard lock;
            mPortB.reset(new cPortBBackend(mUnit));
            if (unitPort)
                mUnitPort.reset(new cTobrinStatusBackend(mUnit, cTobrinStatusManager::TOBRIN_LOCATION_UNIT,
                                                         cTobrinStatusBackend::kUnitName,
                                                         cTobrinStatusBackend::kUnitObject));
            mSocketTypes = MakeParamHub("SM PortB Socket Type", nullptr, 128, true, true);
            for (int channel = 0; channel < 128; ++channel)
                mSocketTypes->UBYTEDriverForParam(UWORD(4096 + channel));
            mSocketTypes->Retarget("Port B Socket Type", false);
        }
        mPortB->Link();
        mStatus.reset(new cChannelStatusBackend(mUnit, mUnitPort.get(), mPortB.get(), mSocketTypes.get()));
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 6; ++i) {
            cFrameworkScope::PollAll();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    /// The channels among the first 129 for which the answer holds, as "first-last" runs.
    template <typename tAnswer>
    static std::string Runs(tAnswer answer)
    {
        std::string runs;
        int start = -1;
        for (int channel = 0; channel <= 128; ++channel) {
            const bool holds = channel < 128 && answer(channel);
            if (holds && start < 0)
                start = channel;
            if (!holds && start >= 0) {
                runs += (runs.empty() ? "" : ",") + std::to_string(start) + "-" + std::to_string(channel - 1);
                start = -1;
            }
        }
        return runs;
    }
    std::string Sources(eAudioSourceType type) const
    {
        return Runs([&](int c) { return mStatus->AudioSourcePresent({type, UWORD(c)}); });
    }
    std::string Outputs(int patchType) const
    {
        return Runs([&](int c) { return mStatus->OutputChannelPresent(patchType, c); });
    }
    std::string SampleRateOutputs(int patchType) const
    {
        return Runs([&](int c) { return mStatus->OutputChannelSupportsSRC(patchType, c); });
    }
    int InputType(eAudioSourceType type, int number) const
    {
        return mStatus->AudioSourceInputType({type, UWORD(number)});
    }

    cFrameworkScope mFramework{true};
    cFakeUnitObject mDiscovery{cPortBBackend::kDiscoveryObject, 1};
    cFakeUnitObject mDante{cPortBBackend::kDanteObject, 400};
    cFakeUnitObject mSocketTypeObject{"Port B Socket Type", 128};
    cFakeExpanderStatus mUnitPortObject{cTobrinStatusBackend::kUnitObject};
    cFakeExpanderStatus mLinkCardObject{cPortBBackend::kTobrinObject};
    cUnit mUnit;
    std::unique_ptr<cTobrinStatusBackend> mUnitPort;
    std::unique_ptr<cPortBBackend> mPortB;
    tNetOwnerPtr<cParamHub> mSocketTypes;
    std::unique_ptr<cChannelStatusBackend> mStatus;
};

// Sources and outputs other than those of the two ports are always there; local inputs are
// preamp inputs; no other kind of source has an input socket, and only the ports' outputs can
// offer a sample rate.
TEST_F(ChannelStatusBackend, OtherKindsAreAlwaysThere)
{
    Make(true, 0);
    for (eAudioSourceType type : {AUDIO_SOURCE_LOCAL_INPUT, AUDIO_SOURCE_MIXER_OUTPUT, AUDIO_SOURCE_PLAYBACK,
                                  AUDIO_SOURCE_SIGNAL_GENERATOR, AUDIO_SOURCE_ZONE_OUTPUT}) {
        EXPECT_EQ(Sources(type), "0-127") << type;
        EXPECT_EQ(InputType(type, 5), type == AUDIO_SOURCE_LOCAL_INPUT ? 2 : 0) << type;
    }
    for (int patch : {D::PATCH_TYPE_INPUT_CHANNEL, D::PATCH_TYPE_LOCAL_OUTPUT, D::PATCH_TYPE_AEC_INPUT}) {
        EXPECT_EQ(Outputs(patch), "0-127") << patch;
        EXPECT_EQ(SampleRateOutputs(patch), "") << patch;
    }
}

// The unit's own expander port: presence, input kinds and digital outputs follow its mirror as
// records arrive; a digital output shares its converter with its pair, never with the port.
TEST_F(ChannelStatusBackend, TheExpanderPortFollowsItsMirror)
{
    Make(true, 0);
    EXPECT_EQ(Sources(AUDIO_SOURCE_TETHER_INPUT), "");
    EXPECT_EQ(Outputs(D::PATCH_TYPE_TETHER_OUTPUT), "");
    EXPECT_EQ(InputType(AUDIO_SOURCE_TETHER_INPUT, 0), 0);
    QSignalSpy presences(mStatus.get(), &cChannelStatus::audioSourcePresencesChanged);

    mUnitPortObject.Publish(0, Expander());
    Settle();
    EXPECT_GE(presences.count(), 1);
    EXPECT_EQ(Sources(AUDIO_SOURCE_TETHER_INPUT), "0-15");
    EXPECT_EQ(Outputs(D::PATCH_TYPE_TETHER_OUTPUT), "48-63");
    EXPECT_EQ(InputType(AUDIO_SOURCE_TETHER_INPUT, 3), 2);
    EXPECT_EQ(InputType(AUDIO_SOURCE_TETHER_INPUT, 9), 1);
    EXPECT_EQ(InputType(AUDIO_SOURCE_TETHER_INPUT, 17), 0);
    EXPECT_EQ(SampleRateOutputs(D::PATCH_TYPE_TETHER_OUTPUT), "56-63");
    EXPECT_TRUE(mStatus->OutputChannelSRCSharedPair(D::PATCH_TYPE_TETHER_OUTPUT, 57));
    EXPECT_FALSE(mStatus->OutputChannelSRCSharedPair(D::PATCH_TYPE_TETHER_OUTPUT, 49));
    EXPECT_FALSE(mStatus->OutputChannelSRCSharedPort(D::PATCH_TYPE_TETHER_OUTPUT, 57));
    // The number's high byte is not a port: only its low byte is asked.
    EXPECT_TRUE(mStatus->AudioSourcePresent({AUDIO_SOURCE_TETHER_INPUT, UWORD(0x100 + 3)}));

    // Offline, its sources read as preamp inputs whatever the cards, yet presence still follows
    // the mirror.
    mUnit.mOffline = true;
    EXPECT_EQ(InputType(AUDIO_SOURCE_TETHER_INPUT, 9), 2);
    EXPECT_EQ(InputType(AUDIO_SOURCE_TETHER_INPUT, 40), 2);
    EXPECT_EQ(Sources(AUDIO_SOURCE_TETHER_INPUT), "0-15");
}

// A unit without its own expander port (the 32- and 16-channel sizes): every expander-port source
// and output is absent, with no input socket even offline (there are no preamp objects to link
// to) and no sample-rate choice.
TEST_F(ChannelStatusBackend, WithoutTheExpanderPortItsChannelsAreAbsent)
{
    Make(false, 0);
    mUnitPortObject.Publish(0, Expander());
    Settle();
    for (bool offline : {false, true}) {
        mUnit.mOffline = offline;
        EXPECT_EQ(Sources(AUDIO_SOURCE_TETHER_INPUT), "") << offline;
        EXPECT_EQ(Outputs(D::PATCH_TYPE_TETHER_OUTPUT), "") << offline;
        EXPECT_EQ(SampleRateOutputs(D::PATCH_TYPE_TETHER_OUTPUT), "") << offline;
        EXPECT_EQ(InputType(AUDIO_SOURCE_TETHER_INPUT, 3), 0) << offline;
    }
}

// Port B inputs take the unit's socket type of the channel, 3 (deluxe mic) passed on unchanged;
// offline they read as preamp inputs while the empty slot keeps them absent.
TEST_F(ChannelStatusBackend, PortBInputsTakeTheUnitsSocketTypes)
{
    Make(false, 0);
    EXPECT_EQ(InputType(AUDIO_SOURCE_IO_PORT_INPUT, 3), 0);
    QSignalSpy types(mStatus.get(), &cChannelStatus::audioSourceInputTypesChanged);
    mSocketTypeObject.Publish(4096 + 3, {1});
    mSocketTypeObject.Publish(4096 + 4, {3});
    mSocketTypeObject.Publish(4096 + 127, {2});
    Settle();
    EXPECT_EQ(types.count(), 3);
    EXPECT_EQ(InputType(AUDIO_SOURCE_IO_PORT_INPUT, 3), 1);
    EXPECT_EQ(InputType(AUDIO_SOURCE_IO_PORT_INPUT, 4), 3);
    EXPECT_EQ(InputType(AUDIO_SOURCE_IO_PORT_INPUT, 127), 2);
    EXPECT_EQ(InputType(AUDIO_SOURCE_IO_PORT_INPUT, 128), 0) << "past the socket types";
    EXPECT_EQ(Sources(AUDIO_SOURCE_IO_PORT_INPUT), "") << "no card";
    EXPECT_EQ(Outputs(D::PATCH_TYPE_IO_PORT_OUTPUT), "");

    mUnit.mOffline = true;
    EXPECT_EQ(InputType(AUDIO_SOURCE_IO_PORT_INPUT, 3), 2);
    EXPECT_EQ(InputType(AUDIO_SOURCE_IO_PORT_INPUT, 0), 2);
    EXPECT_EQ(Sources(AUDIO_SOURCE_IO_PORT_INPUT), "");
}

// A Dante 32x32 card in Port B: its 32 sources and outputs are there, the rest absent, and no
// Port B output offers a sample rate (only the link card's digital outputs do).
TEST_F(ChannelStatusBackend, Dante32x32)
{
    Make(true, 0);
    QSignalSpy outputs(mStatus.get(), &cChannelStatus::outputChannelPresencesChanged);
    mDiscovery.Publish(cPortBBackend::kCardIdMethod, {22});
    Settle();
    ASSERT_TRUE(mPortB->danteCardPresent());
    EXPECT_GE(outputs.count(), 1);
    EXPECT_EQ(Sources(AUDIO_SOURCE_IO_PORT_INPUT), "0-31");
    EXPECT_EQ(Outputs(D::PATCH_TYPE_IO_PORT_OUTPUT), "0-31");
    EXPECT_EQ(SampleRateOutputs(D::PATCH_TYPE_IO_PORT_OUTPUT), "");
    EXPECT_FALSE(mStatus->OutputChannelSRCSharedPair(D::PATCH_TYPE_IO_PORT_OUTPUT, 0));
}

// The link card in Port B: its channels and digital outputs follow the card's own expander
// status, which the Port B backend makes later; its changes reach this backend through Port B.
TEST_F(ChannelStatusBackend, TheLinkCardFollowsItsMirrorThroughPortB)
{
    Make(true, 40);
    ASSERT_NE(mPortB->tobrinStatusBackend(), nullptr);
    EXPECT_EQ(Sources(AUDIO_SOURCE_IO_PORT_INPUT), "");
    QSignalSpy presences(mStatus.get(), &cChannelStatus::audioSourcePresencesChanged);
    mLinkCardObject.Publish(0, Expander());
    Settle();
    EXPECT_GE(presences.count(), 1);
    EXPECT_EQ(Sources(AUDIO_SOURCE_IO_PORT_INPUT), "0-15");
    EXPECT_EQ(Outputs(D::PATCH_TYPE_IO_PORT_OUTPUT), "48-63");
    EXPECT_EQ(SampleRateOutputs(D::PATCH_TYPE_IO_PORT_OUTPUT), "56-63");
    EXPECT_TRUE(mStatus->OutputChannelSRCSharedPair(D::PATCH_TYPE_IO_PORT_OUTPUT, 56));
    EXPECT_FALSE(mStatus->OutputChannelSRCSharedPort(D::PATCH_TYPE_IO_PORT_OUTPUT, 56));
    // The unit port's mirror is another link's: its outputs stay absent.
    EXPECT_EQ(Outputs(D::PATCH_TYPE_TETHER_OUTPUT), "");
}

// Ten changes in a burst (each source kind among them) give ten of each specific signal at once
// and a single combined report once the event loop has run the delay; a later change starts a
// new report. Released, the backend passes nothing on.
TEST_F(ChannelStatusBackend, ABurstGivesOneCombinedReport)
{
    Make(true, 0);
    Settle();
    QSignalSpy presences(mStatus.get(), &cChannelStatus::audioSourcePresencesChanged);
    QSignalSpy types(mStatus.get(), &cChannelStatus::audioSourceInputTypesChanged);
    QSignalSpy outputs(mStatus.get(), &cChannelStatus::outputChannelPresencesChanged);
    QSignalSpy combined(mStatus.get(), &cChannelStatus::combinedStatusChanged);
    for (int i = 0; i < 8; ++i)
        mSocketTypes->UBYTEDriverForParam(UWORD(4096 + i))->setValueFromHub(UBYTE(1 + i % 2));
    emit mPortB->channelStatusChanged();
    emit mUnitPort->statusChanged();
    EXPECT_EQ(presences.count(), 10);
    EXPECT_EQ(types.count(), 10);
    EXPECT_EQ(outputs.count(), 10);
    EXPECT_EQ(combined.count(), 0) << "only after the delay";
    EXPECT_TRUE(mStatus->CombinedReportPending());

    ASSERT_TRUE(vntest::WaitUntil([&] { return combined.count() >= 1; }, 10000));
    EXPECT_EQ(combined.count(), 1);
    EXPECT_FALSE(mStatus->CombinedReportPending()) << "no timer left, so no second report";

    emit mPortB->channelStatusChanged();
    ASSERT_TRUE(vntest::WaitUntil([&] { return combined.count() >= 2; }, 10000));
    EXPECT_EQ(presences.count(), 11);

    QPointer<cChannelStatusBackend> alive(mStatus.get());
    mStatus.release()->UnregisterAndDeleteLater();
    emit mPortB->channelStatusChanged();
    EXPECT_EQ(presences.count(), 11);
    Settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(combined.count(), 2);
}

} // namespace
} // namespace ChannelStatusBackendTest
