// The expander status from the link to the editor's rows: a 64-channel audio core with a link
// driver over a simulated link controller finds a KX-A and a KX-F cascaded behind it, its status
// object publishes their records, and the editor's backend and a plain mirror (as the unit root
// keeps one) both follow them; a lost link empties the list.
#include "SystemManager/Tether/TobrinStatusBackend.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/MIDI/AudioCoreMIDIOutput.h"
#include "UnitFirmware/Core/Root/Orvel/AudioCoreDMOrvel.h"
#include "UnitFirmware/Core/Tether/ExpanderPortDrivers.h"
#include "UnitFirmware/Core/Tether/TobrinNetObject.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"
#include "tests/support/unit/SimulatedLinkController.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace TobrinStatusEndToEndTest {
namespace {

using namespace vntest;

/// A link card whose link state the test sets; protocol requests are granted.
class cSwitchableLinkCard : public cTobrinLinkCard
{
public:
    bool IsLinkUp() const override { return mUp.load(); }
    bool RequestSnakeProtocolChange(eSnakeProtocol) override { return true; }
    void SetLinkDriver(cOptionCardLinkDriverInterface* driver) override { mDriver = driver; }

    std::atomic<bool> mUp{true};
    cOptionCardLinkDriverInterface* mDriver = nullptr;
};

class cSilentMIDI : public cAudioCoreMIDIOutput
{
public:
    void SendMicPreGain(UBYTE, SWORD) override { }
    void SendMicPrePad(UBYTE, bool) override { }
    void SendMicPrePP(UBYTE, bool) override { }
    void SendInputTrim(UBYTE, UWORD) override { }
};

class cNoSocketTypes : public cInputSocketTypeTable
{
public:
    void SetInputSocketType(UBYTE, UBYTE) override { }
};

class TobrinStatusEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        // The audio core's own start-up reports (no processor images, no scene manager here).
        cExpectErrorTraces coreReports;
        mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/NonVolatileRamFile"),
                                                                0x200000, false, true);
        mSPI.SetResponder([](const cRecordingSPIMaster::sTransaction&) { return std::vector<UBYTE>{1}; });
        mMicPres = std::make_unique<cOrvelUnitMicPreInputDriver>(&mSPI, &mGPIO, nVDXUnitType::VDX_REAL_HW);
        mSPI.SetResponder(nullptr);
        mCore = std::make_unique<cAudioCoreDMOrvel>(&mSPI, &mGPIO, *mStorage, mConfiguration, mMicPres.get(), nullptr);
        mCore->Initialise(nullptr, nullptr);
        cFrameworkScope::PollAll();
        // Its links to the root's objects, which are not here, would hold up the builder's queue.
        gSystemBuilder->AbortAllLinksAndExitbusy();
        mCore->SetMIDIOutput(&mMIDI);
        mLink = std::make_unique<cSimulatedLinkController>(mLinkSPI, SPI_CS_7);
        mPort = std::make_unique<cPortBPlusTobrinDriver>(
            &mLinkSPI, SPI_CS_7, *mStorage, mCore->GetChannelMapper(), mCore.get(), mCore.get(), UBYTE(0), kLink,
            "Test Link Analogue Input, Number %02d", "Test Link Digital Input, Number %02d",
            "Test Link Digital Output, Number %02d", &mCard, &mSockets);
        // The editor's backend and the unit root's kind of mirror, both linked to the status object.
        mBackend = new cTobrinStatusBackend(mUnit, cTobrinStatusManager::TOBRIN_LOCATION_UNIT,
                                            cTobrinStatusBackend::kUnitName, kLink);
        mMirror = std::make_unique<cTobrinStatusManager>(nullptr, cTobrinStatusManager::TOBRIN_LOCATION_UNIT,
                                                         "Unit Tobrin Status Manager", 10);
        mMirror->CreateAssignments(kLink);
        Deliver();
    }
    void TearDown() override
    {
        mBackend->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mMirror.reset();
        mPort.reset();
        mLink.reset();
        mCore.reset();
        mMicPres.reset();
    }
    /// The status object's tick, the messages, then the backend's rebuild on this thread.
    static void Deliver()
    {
        for (int i = 0; i < 3; ++i) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QStringList Rows() const
    {
        QStringList rows;
        for (QObject* object : mBackend->deviceBackends()) {
            auto* row = qobject_cast<cTobrinDeviceStatusBackend*>(object);
            rows << row->productType() + "|" + row->deviceType();
        }
        return rows;
    }

    static constexpr const char* kLink = "Test Tether Link";

    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingSPIMaster mSPI;
    cRecordingGPIODriver mGPIO;
    cMixerConfiguration mConfiguration{64, 64};
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUnitMicPreInputDriver> mMicPres;
    std::unique_ptr<cAudioCoreDMOrvel> mCore;
    cSilentMIDI mMIDI;
    cRecordingSPIMaster mLinkSPI;
    std::unique_ptr<cSimulatedLinkController> mLink;
    cSwitchableLinkCard mCard;
    cNoSocketTypes mSockets;
    std::unique_ptr<cPortBPlusTobrinDriver> mPort;
    cStubConnectedUnit mUnit;
    cTobrinStatusBackend* mBackend = nullptr;
    std::unique_ptr<cTobrinStatusManager> mMirror;
};

TEST_F(TobrinStatusEndToEnd, ACascadedPairReachesTheBackendAndTheMirrorAndALostLinkEmptiesThem)
{
    EXPECT_TRUE(mBackend->deviceBackends().isEmpty());
    EXPECT_FALSE(mBackend->hasConnections());

    sScriptedExpander kxa;
    kxa.mCode = 1; // KX-A
    kxa.mMac = 0x0000A1B2C3D40001ull;
    kxa.mCards[0] = 1;
    kxa.mCards[1] = 2;
    kxa.mThruMode = 1;
    sScriptedExpander kxf;
    kxf.mCode = 4; // KX-F, behind it on the same link
    kxf.mMac = 0x0000A1B2C3D40002ull;
    mLink->AddExpander(kxa);
    mLink->AddExpander(kxf);
    cTobrinDeviceManager& devices = *mPort->GetDeviceManager();
    for (int i = 0; i < 1000 && !(devices.GetDevicePresent(0) && devices.GetDevicePresent(1)); ++i)
        mPort->TickEvent();
    ASSERT_TRUE(devices.GetDevicePresent(0) && devices.GetDevicePresent(1));
    EXPECT_EQ(mPort->GetTobrinNetObject()->GetInformList(4117).size(), 2u) << "the backend and the mirror";
    for (int i = 0; i < 200; ++i)
        mPort->TickEvent();
    Deliver();

    EXPECT_EQ(Rows(), (QStringList{"KXA|KX 1 Primary", "KXB|KX 1 Secondary"}));
    EXPECT_TRUE(mBackend->hasConnections());
    auto* first = qobject_cast<cTobrinDeviceStatusBackend*>(mBackend->deviceBackends().value(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ioCardDescriptions(), (QStringList{"Z-AIN", "Z-AOUT", "Not Fitted", "Not Fitted"}));
    // The plain mirror holds the same records.
    for (UBYTE slot : {0, 1}) {
        const auto& mirrored = mMirror->GetDeviceStatus(slot);
        EXPECT_TRUE(mirrored.Present) << int(slot);
        EXPECT_EQ(mirrored.ProductType, mBackend->GetDeviceStatus(slot).ProductType) << int(slot);
        EXPECT_EQ(mirrored.InputStart, mBackend->GetDeviceStatus(slot).InputStart) << int(slot);
    }
    EXPECT_EQ(mMirror->GetFloorboxProductType(UBYTE(0)), FLOORBOX_KX_A);
    EXPECT_EQ(mMirror->GetFloorboxProductType(UBYTE(1)), FLOORBOX_KX_F);
    EXPECT_TRUE(mBackend->inputConnected(0)) << "the KX-A's analogue card";
    EXPECT_FALSE(mBackend->inputConnected(8)) << "its output card";
    EXPECT_EQ(mBackend->inputConnected(32), mMirror->IsInputConnected(32));

    // The link goes down: both devices go, and with them every row.
    mCard.mUp.store(false);
    mPort->LinkDown();
    for (int i = 0; i < 50; ++i)
        mPort->TickEvent();
    Deliver();
    EXPECT_TRUE(mBackend->deviceBackends().isEmpty());
    EXPECT_FALSE(mBackend->hasConnections());
    EXPECT_TRUE(mBackend->connectionsStatusGood());
    EXPECT_FALSE(mMirror->AreAnyTobrinDevicesPresent());
}

} // namespace
} // namespace TobrinStatusEndToEndTest
