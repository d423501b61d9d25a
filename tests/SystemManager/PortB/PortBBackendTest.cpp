// The Port B backend against the unit's card objects played in this process: the card id, the
// Dante version and the bridge switch reach it over the real links; the card table's texts, flags
// and channels; the bridge write; the link card's sub-backend and a second card id; the MADI
// card's backend over the unit's own MADI card object.
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/PortB/MADIBackend.h"
#include "SystemManager/PortB/PortBBackend.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusMADI.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"

#include "tests/Common/Tether/TobrinRecord.h"
#include "tests/SystemManager/Core/FakeUnitObjects.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace PortBBackendTest {
namespace {

using B = cPortBBackend;
using vntest::cFakeExpanderStatus;
using vntest::cFakeUnitObject;
using vntest::cFrameworkScope;

std::vector<UBYTE> Text(const char* text)
{
    std::string s(text);
    return std::vector<UBYTE>(s.c_str(), s.c_str() + s.size() + 1);
}

int Registered(const char* name)
{
    cPollLockGuard lock;
    return gRegistryRouter->GetObject(gRegistryRouter->GetHandle(name)) ? 1 : 0;
}

class PortBBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDante.mValues[4481] = {0};
        mDante.mValues[4096] = Text("");
        mWaves.mValues[4096] = {0};
        for (UWORD method = 4096; method < 4132; ++method)
            mMadi.mValues[method] = {0};
    }
    void TearDown() override { Drop(); }
    void Make(int cardId)
    {
        mDiscovery.mValues[4096] = {UBYTE(cardId)};
        {
            cPollLockGuard lock;
            mBackend.reset(new B(mUnit));
        }
        mBackend->Link();
        Settle();
    }
    void Drop()
    {
        if (mBackend)
            mBackend.release()->UnregisterAndDeleteLater();
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 6; ++i) {
            cParamHub::SendPendingEdits();
            cFrameworkScope::PollAll();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    /// The channels present among the first 129, as "first-last" runs.
    std::string Present(bool input) const
    {
        std::string runs;
        int start = -1;
        for (int channel = 0; channel <= 128; ++channel) {
            const bool present = channel < 128 && (input ? mBackend->IsInputConnected(UBYTE(channel))
                                                         : mBackend->IsOutputConnected(UBYTE(channel)));
            if (present && start < 0)
                start = channel;
            if (!present && start >= 0) {
                runs += (runs.empty() ? "" : ",") + std::to_string(start) + "-" + std::to_string(channel - 1);
                start = -1;
            }
        }
        return runs;
    }

    cFrameworkScope mFramework{true};
    cFakeUnitObject mDiscovery{"Option Card Discovery", 1};
    cFakeUnitObject mDante{"Port B Dante", 400};
    cFakeUnitObject mWaves{"Port B Waves3", 2};
    cFakeUnitObject mMadi{"Port B MADI Mk2", 36};
    cFakeExpanderStatus mLinkCard{cPortBBackend::kTobrinObject};
    vntest::cStubConnectedUnit mUnit;
    std::unique_ptr<B> mBackend;
};

TEST_F(PortBBackend, BeforeTheCardIdNothingIsFitted)
{
    {
        cPollLockGuard lock;
        mBackend.reset(new B(mUnit));
    }
    EXPECT_EQ(mBackend->optionCardID(), 0);
    EXPECT_FALSE(mBackend->optionCardPresent());
    EXPECT_EQ(mBackend->optionCardText(), "Unknown");
    EXPECT_EQ(Present(true), "");
    EXPECT_EQ(Present(false), "");
    EXPECT_EQ(Registered(B::kName), 1);
}

struct sCard
{
    int id;
    const char* text;
    bool present, dante, waves, madi, tether;
    const char* channels;
};

// Each id over the link from "Option Card Discovery": its text, its flags and the Port B
// channels it has, inputs and outputs alike. A link card has none until its mirror fills.
TEST_F(PortBBackend, CardTableGivesTextsFlagsAndChannels)
{
    const sCard cards[] = {
        {0, "Unknown", false, false, false, false, false, ""},
        {21, "Dante 64x64 V3", true, true, false, false, false, "0-63"},
        {22, "Dante 32x32 V3", true, true, false, false, false, "0-31"},
        {32, "Dante 64x64 (Not supported)", true, false, false, false, false, ""},
        {33, "Waves", true, false, true, false, false, "0-63"},
        {34, "Dante Brooklyn II (Not supported)", true, false, false, false, false, ""},
        {35, "Waves V2", true, false, true, false, false, "0-63"},
        {37, "Dante 128x128 V2", true, true, false, false, false, "0-127"},
        {39, "Dante 32x32 V3", true, true, false, false, false, "0-31"},
        {40, "Tether", true, false, false, false, true, ""},
        {42, "MADI", true, false, false, true, false, "0-63"},
        {50, "Unknown", true, false, false, false, false, "0-127"},
        {63, "Unknown", false, false, false, false, false, ""},
    };
    for (const sCard& card : cards) {
        SCOPED_TRACE(card.id);
        Make(card.id);
        EXPECT_EQ(mBackend->optionCardID(), card.id);
        EXPECT_EQ(mBackend->optionCardText(), card.text);
        EXPECT_EQ(mBackend->optionCardPresent(), card.present);
        EXPECT_EQ(mBackend->danteCardPresent(), card.dante);
        EXPECT_EQ(mBackend->waves3CardPresent(), card.waves);
        EXPECT_EQ(mBackend->madiCardPresent(), card.madi);
        EXPECT_EQ(mBackend->tetherCardPresent(), card.tether);
        EXPECT_EQ(mBackend->tobrinStatusBackend() != nullptr, card.tether);
        EXPECT_EQ(Present(true), card.channels);
        EXPECT_EQ(Present(false), card.channels);
        EXPECT_FALSE(mBackend->OutputSupportsSRC(0));
        Drop();
        // The sub-backend goes with it: the next link card makes its own again.
        EXPECT_EQ(Registered(B::kTobrinName), 0);
    }
}

// The Dante card's version and bridge come over the links; a page write reaches the card even
// with the present value, and signals only a change.
TEST_F(PortBBackend, DanteVersionAndBridgeBothWays)
{
    mDante.mValues[4481] = {1};
    mDante.mValues[4096] = Text("4.2.1");
    Make(22);
    EXPECT_EQ(mBackend->optionCardVersion(), "4.2.1");
    EXPECT_TRUE(mBackend->bridgingActive());

    QSignalSpy changed(mBackend.get(), &B::bridgingActiveChanged);
    mBackend->setBridgingActive(true);
    Settle();
    EXPECT_EQ(changed.count(), 0);
    mBackend->setBridgingActive(false);
    Settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(mDante.mReceived, (std::vector<std::pair<UWORD, std::vector<UBYTE>>>{{4481, {1}}, {4481, {0}}}));

    mDante.Publish(4481, {1});
    Settle();
    EXPECT_TRUE(mBackend->bridgingActive());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(mWaves.mReceived.empty());
}

TEST_F(PortBBackend, WavesBridgeBothWays)
{
    mWaves.mValues[4096] = {1};
    Make(35);
    EXPECT_TRUE(mBackend->bridgingActive());
    mBackend->setBridgingActive(false);
    Settle();
    EXPECT_EQ(mWaves.mReceived, (std::vector<std::pair<UWORD, std::vector<UBYTE>>>{{4096, {0}}}));
    EXPECT_TRUE(mDante.mReceived.empty());
}

// The link card's channels and SRC answers come from its expander status mirror once a device
// record arrives, and each change of the mirror says the channel answers changed.
TEST_F(PortBBackend, LinkCardChannelsFollowItsMirror)
{
    Make(40);
    ASSERT_NE(mBackend->tobrinStatusBackend(), nullptr);
    EXPECT_EQ(Present(true), "");
    QSignalSpy channels(mBackend.get(), &B::channelStatusChanged);

    vntest::sTobrinRecord kxa;
    kxa.present = true;
    kxa.productType = 0;
    kxa.locked = true;
    const UBYTE cards[4] = {1, 3, 2, 4};
    std::copy(cards, cards + 4, kxa.cards);
    kxa.outputStart = 32;
    mLinkCard.Publish(0, kxa);
    Settle();
    EXPECT_GE(channels.count(), 1);
    EXPECT_EQ(Present(true), "0-15");
    EXPECT_TRUE(mBackend->IsOutputConnected(48));
    EXPECT_FALSE(mBackend->IsOutputConnected(32));
    EXPECT_TRUE(mBackend->OutputSupportsSRC(56));
    EXPECT_FALSE(mBackend->OutputSupportsSRC(48));
}

// A second, different card id on one connection drops the earlier sub-backend before making the
// new one, and the same id again makes nothing: two objects of one registry name would clash,
// and a second set of Dante links would send each bridge write twice.
TEST_F(PortBBackend, ASecondCardIdReplacesTheSubBackendOnce)
{
    Make(40);
    QSignalSpy subBackend(mBackend.get(), &B::tobrinStatusBackendChanged);
    QSignalSpy channels(mBackend.get(), &B::channelStatusChanged);
    cTobrinStatusBackend* first = mBackend->tobrinStatusBackend();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Registered(B::kTobrinName), 1);

    mDiscovery.Publish(4096, {41});
    Settle();
    EXPECT_EQ(mBackend->optionCardID(), 41);
    EXPECT_EQ(mBackend->tobrinStatusBackend(), first) << "one link card follows another: the same backend";
    EXPECT_EQ(subBackend.count(), 0);
    EXPECT_EQ(channels.count(), 1);

    mDiscovery.Publish(4096, {22});
    Settle();
    EXPECT_EQ(mBackend->tobrinStatusBackend(), nullptr);
    EXPECT_EQ(Registered(B::kTobrinName), 0);
    EXPECT_EQ(subBackend.count(), 1);

    mDiscovery.Publish(4096, {21});
    Settle();
    mBackend->setBridgingActive(true);
    Settle();
    EXPECT_EQ(mDante.mReceived, (std::vector<std::pair<UWORD, std::vector<UBYTE>>>{{4481, {1}}}))
        << "one set of Dante links";

    mDiscovery.Publish(4096, {40});
    Settle();
    ASSERT_NE(mBackend->tobrinStatusBackend(), nullptr);
    EXPECT_EQ(Registered(B::kTobrinName), 1);
    mBackend->setBridgingActive(false);
    Settle();
    EXPECT_EQ(mDante.mReceived.size(), 1u) << "the Dante links went with the Dante card";
}

// Damaged messages from the unit are refused with a report and change nothing.
TEST_F(PortBBackend, EmptyMessagesAreRefused)
{
    Make(22);
    vntest::cExpectErrorTraces reports("empty message", 2);
    for (UWORD method : {B::kCardIdMethod, B::kBridgeMethod}) {
        cVNNetMessage empty;
        empty.SetMethod(method);
        mBackend->EntrypointMessage(empty);
    }
    Settle();
    EXPECT_EQ(mBackend->optionCardID(), 22);
}

/// The unit's MADI card driver and its "Port B MADI Mk2" over a recording SPI master: the card
/// answers each frame exchange with the two links' status words the test sets.
class PortBMADICard : public PortBBackend
{
protected:
    void SetUp() override
    {
        PortBBackend::SetUp();
        {
            cPollLockGuard lock;
            mMadi.Unregister(); // the unit's own card object takes its name
        }
        ASSERT_TRUE(mDir.isValid());
        mSPI.SetResponder([this](const vntest::cRecordingSPIMaster::sTransaction& t) -> std::vector<UBYTE> {
            if (t.mConfig.mChipSelect == SPI_CS_7 && t.mLength == 7) {
                const UWORD a = mStatus[0], b = mStatus[1];
                return {0x01, 0x00, UBYTE(a >> 8), UBYTE(a), 0, UBYTE(b >> 8), UBYTE(b)};
            }
            return {};
        });
        mStorage =
            std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/nv"), 0x10000, false, true);
        mDriver = std::make_unique<cPortBPlusMADIMk2Driver>(&mSPI, SPI_CS_6, SPI_CS_7);
        mDriver->CreateNetObjects(*mStorage);
        Settle();
        ASSERT_NE(mDriver->GetMADIObject(), nullptr);
    }
    void TearDown() override
    {
        PortBBackend::TearDown();
        mDriver.reset();
    }
    /// The card reports the links' status words; the driver reads them, the card object informs.
    void CardReports(UWORD link0, UWORD link1)
    {
        mStatus[0] = link0;
        mStatus[1] = link1;
        mDriver->SendMADIControlMessage();
        {
            cPollLockGuard lock;
            mDriver->GetMADIObject()->ActionTick();
        }
        Settle();
    }
    cMADIBackend* Madi() const { return mBackend->madiBackend(); }

    QTemporaryDir mDir;
    vntest::cRecordingSPIMaster mSPI;
    std::atomic<UWORD> mStatus[2] = {{0}, {0}};
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cPortBPlusMADIMk2Driver> mDriver;
};

// Card id 42 makes the MADI backend on the unit's card object: the card's settings and each
// link's lamps and switches reach the page's drivers and go back to the card, link 1 on its own
// parameters (its symbol error 4107, its ignore 4125).
TEST_F(PortBMADICard, TheMADIBackendFollowsTheCardBothWays)
{
    Make(42);
    ASSERT_NE(Madi(), nullptr);
    EXPECT_EQ(Registered(cMADIBackend::kHubName), 1);
    ASSERT_EQ(Madi()->madiLinkBackends()->count(), 2);
    EXPECT_EQ(Madi()->Link(0)->linkNumber(), 0);
    EXPECT_EQ(Madi()->Link(1)->linkNumber(), 1);
    EXPECT_TRUE(Madi()->wordClockOut()->value()) << "the card's default, read at the link";
    EXPECT_FALSE(Madi()->redundant()->value());
    EXPECT_EQ(Madi()->rxMode()->value(), 0);

    // Link 0: 64 channels, signal, lock and OK; link 1: 56 channels, clock and a symbol error.
    // Both links move in one exchange: the card driver once kept only link 0's word then.
    CardReports(0x0D40, 0x0200 | 0x0080 | 56);
    cMADILinkBackend* link0 = Madi()->Link(0);
    cMADILinkBackend* link1 = Madi()->Link(1);
    EXPECT_EQ(link0->channelCount()->value(), 64);
    EXPECT_EQ(link1->channelCount()->value(), 56);
    EXPECT_TRUE(link0->signalStatus()->value());
    EXPECT_FALSE(link0->clockStatus()->value());
    EXPECT_TRUE(link0->streamLockStatus()->value());
    EXPECT_TRUE(link0->streamOKStatus()->value());
    EXPECT_FALSE(link0->symbolErrorStatus()->value());
    EXPECT_FALSE(link1->signalStatus()->value());
    EXPECT_TRUE(link1->clockStatus()->value());
    EXPECT_TRUE(link1->symbolErrorStatus()->value());
    CardReports(0x0D40 | 0x1000 | 0x2000, 56);
    EXPECT_TRUE(link0->parityErrorStatus()->value());
    EXPECT_TRUE(link0->parityInvertedStatus()->value());
    EXPECT_FALSE(link1->symbolErrorStatus()->value()) << "cleared on the card, cleared here";
    EXPECT_FALSE(link1->parityErrorStatus()->value());

    // Link 1's ignore-symbol-errors switch sets that link's bit only; link 0's parity switch its own.
    const UBYTE link0Before = mDriver->GetLinkControl(0);
    link1->ignoreSymbolErrors()->setValue(true);
    Settle();
    EXPECT_EQ(mDriver->GetLinkControl(1) & 0x0F, 0x08);
    EXPECT_EQ(mDriver->GetLinkControl(0), link0Before);
    link0->ignoreParity()->setValue(true);
    link1->ignoreActive()->setValue(true);
    Settle();
    EXPECT_EQ(mDriver->GetLinkControl(0) & 0x0F, 0x01);
    EXPECT_EQ(mDriver->GetLinkControl(1) & 0x0F, 0x0C);

    // rxMode 2 is 96 kHz SMUX on the card; sync source 2 is word clock; the switches go as they are.
    Madi()->rxMode()->setValue(2);
    Madi()->syncSourceLinkNumber()->setValue(2);
    Madi()->wordClockOut()->setValue(false);
    Madi()->redundant()->setValue(true);
    Settle();
    EXPECT_EQ(mDriver->GetRateControl(), 0xF0);
    EXPECT_EQ(mDriver->GetLinkControl(0) & 0xF0, 0x20);
    EXPECT_EQ(mDriver->GetLinkControl(1) & 0xF0, 0x20);
    EXPECT_EQ(mDriver->GetGeneralControl(), 0x06) << "word clock in, redundant, sync source 2";
    std::vector<UBYTE> store;
    mDriver->GetMADIObject()->GetStatus(store);
    // Kept by the card: version, rate, sync, word clock, redundant, then link 0's ignores and link 1's.
    EXPECT_EQ(store, (std::vector<UBYTE>{1, 2, 2, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1}));
}

// A second, different card id drops the earlier sub-backend first, the same id makes nothing new:
// two hubs named "MADI Backend Hub" (or two link-card backends) would clash in the registry.
TEST_F(PortBMADICard, ASecondCardIdReplacesTheMADIBackendOnce)
{
    Make(40);
    QSignalSpy madi(mBackend.get(), &B::madiBackendChanged);
    QSignalSpy tobrin(mBackend.get(), &B::tobrinStatusBackendChanged);
    mDiscovery.Publish(4096, {42});
    Settle();
    EXPECT_EQ(mBackend->tobrinStatusBackend(), nullptr);
    EXPECT_EQ(Registered(B::kTobrinName), 0);
    ASSERT_NE(Madi(), nullptr);
    EXPECT_EQ(Registered(cMADIBackend::kHubName), 1);
    EXPECT_EQ(madi.count(), 1);
    EXPECT_EQ(tobrin.count(), 1);

    cMADIBackend* first = Madi();
    mDiscovery.Publish(4096, {42});
    Settle();
    EXPECT_EQ(Madi(), first);
    EXPECT_EQ(madi.count(), 1);
    EXPECT_EQ(Registered(cMADIBackend::kHubName), 1);

    mDiscovery.Publish(4096, {35});
    Settle();
    EXPECT_EQ(Madi(), nullptr);
    EXPECT_EQ(Registered(cMADIBackend::kHubName), 0);
    EXPECT_EQ(madi.count(), 2);

    mDiscovery.Publish(4096, {42});
    Settle();
    ASSERT_NE(Madi(), nullptr);
    EXPECT_EQ(Registered(cMADIBackend::kHubName), 1);
    EXPECT_TRUE(Madi()->wordClockOut()->value()) << "the new hub is linked to the card";
    Drop();
    EXPECT_EQ(Registered(cMADIBackend::kHubName), 0) << "the hub goes with the Port B backend";
}

} // namespace
} // namespace PortBBackendTest
