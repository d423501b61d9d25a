// The GEQ form backend of a zone and of its crossover ways, on a framework the test thread
// dispatches: names, the hub and faders as the unit lays them out, the mode and the combined
// bypass, the reset of the unit's GEQ, what is left unlinked for blocks the unit does not have,
// the round trip with the unit's GEQ intermediate in this process, and the graph driver's
// messages, bad ones included.
#include "SystemManager/Processing/EQ/GEQDriver.h"
#include "SystemManager/Processing/EQ/GEQFormBackend.h"
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"

#include "Common/EventLog/EventLogServer.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEqIntermediate.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/SystemManager/Processing/Dynamics/ZoneTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace vntest {
/// The error reports so far that contain text.
int ErrorsMatching(const cRecordingEventLogger& logger, const char* text)
{
    int count = 0;
    for (const auto& report : logger.Reports())
        if ((report.level == 2 || report.level == 4) && report.text.contains(QString::fromUtf8(text)))
            ++count;
    return count;
}
} // namespace vntest

namespace {

using vntest::cFrameworkScope;

void SettleLinks()
{
    vntest::Settle();
}

bool BuilderIdle()
{
    cPollLockGuard lock;
    return !gSystemBuilder->IsBusy();
}

/// A message to a local object, as the unit's intermediate would send it.
void Send(const cNetObject* to, UWORD method, const std::vector<UBYTE>& payload)
{
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(to->GetHandle());
    message.SetSource(0);
    message.SetMethod(method);
    message.SetLength(0);
    vntest::AppendPayload(message, payload);
    cPollLockGuard lock;
    SyscallSendMessage(message);
}

/// A band message: band byte, then five big-endian words.
std::vector<UBYTE> BandPayload(UBYTE band, const SLONG (&words)[5])
{
    std::vector<UBYTE> payload{band};
    for (SLONG word : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            payload.push_back(UBYTE(ULONG(word) >> shift));
    return payload;
}

class GEQForms : public ::testing::Test
{
protected:
    ~GEQForms() override
    {
        for (cGEQFormBackend* form : mForms)
            form->UnregisterAndDeleteLater();
        mUnit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mIntermediates.clear();
        mObjects.clear();
        mQuiet.clear();
        mMeterRepeater.reset();
        mEventLogServer.reset();
    }

    cGEQFormBackend& Form(int zone, int way)
    {
        auto* form = new cGEQFormBackend(*mUnit, &mZones.ZoneAt(zone), way);
        form->SetChannelDirectory(&mZones);
        mForms.push_back(form);
        return *form;
    }
    vntest::cRecordingNetObject& Object(const char* name, UWORD parameters)
    {
        mObjects.push_back(MakeNetObject<vntest::cRecordingNetObject>(name, parameters));
        return *mObjects.back();
    }
    /// The unit's objects a zone's or a way's form links to, as stand-ins: the GEQ intermediate
    /// (over a quiet block), the second PEQ's intermediate and the unit's GEQ.
    cGraphicEqIntermediate& UnitBlock(const std::string& intermediate, const std::string& peq,
                                      const std::string& unitGEQ)
    {
        cPollLockGuard lock;
        mObjects.push_back(MakeNetObject<vntest::cRecordingNetObject>(unitGEQ.c_str(), UWORD(60)));
        mQuiet.push_back(MakeNetObject<vntest::cQuietBlock>(peq.c_str(), UWORD(62)));
        const std::string block = "Test " + unitGEQ;
        mQuiet.push_back(MakeNetObject<vntest::cQuietBlock>(block.c_str(), UWORD(60)));
        mIntermediates.push_back(MakeNetObject<cGraphicEqIntermediate>(intermediate.c_str(), block.c_str(), ""));
        return *mIntermediates.back();
    }
    int ErrorsMatching(const char* text) const { return vntest::ErrorsMatching(mLogger, text); }
    int ResetsReceived(const char* name)
    {
        for (const auto& object : mObjects)
            if (std::string(object->GetName()) == name)
                return object->CountReceived(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
        return -1;
    }

    vntest::cRecordingEventLogger mLogger;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cMeterRepeaterStandIn> mMeterRepeater = MakeNetObject<vntest::cMeterRepeaterStandIn>();
    vntest::cFakeZones mZones;
    std::unique_ptr<vntest::cFakeZoneUnit> mUnit = std::make_unique<vntest::cFakeZoneUnit>(mZones);
    std::vector<cGEQFormBackend*> mForms;
    std::vector<tNetObjectPtr<vntest::cRecordingNetObject>> mObjects;
    std::vector<tNetObjectPtr<vntest::cQuietBlock>> mQuiet;
    std::vector<tNetObjectPtr<cGraphicEqIntermediate>> mIntermediates;
};

TEST_F(GEQForms, NamesOfTheZoneAndOfAWay)
{
    struct sCase
    {
        int zone;
        int way;
        const char* hub;
        const char* graphDriver;
        const char* reset;
        const char* peqSeek;
        const char* intermediate;
        const char* unitGEQ;
        const char* leftMeter;
        const char* rightMeter;
    };
    // Zone 1 with three ways here.
    mZones.ZoneAt(0).mWays = 3;
    const sCase cases[] = {
        {2, -1, "SM GEQ Hub Zone 03", "SM GEQ Graph Driver 03", "SM Reset GEQ 03", "SM PEQ INTERFACE ZN SEC 03",
         "GEQ, Zone Channel 03 - Intermediate", "GEQ, Zone 03", "SM Zone Meter GEQ 03", "SM Zone Meter GEQRHS 03"},
        // Zone 1 with three ways: its first way.
        {0, 0, "SM GEQ Hub Zone 01 XO01", "SM GEQ Graph Driver 01 XO01", "SM Reset GEQ 01 XO 01",
         "SM PEQ INTERFACE XO 01 01", "GEQ, XOver 01 Way 01 - Intermediate", "GEQ, XOver Zone 01 Way 01 - 03",
         "SM ZoneXOver GEQMeter Out 1 1", "SM ZoneXOver GEQMeter OutRHS 1 1"},
    };
    for (const sCase& c : cases) {
        cGEQFormBackend& form = Form(c.zone, c.way);
        EXPECT_EQ(form.HubName(), c.hub);
        EXPECT_EQ(form.GraphDriverName(), c.graphDriver);
        EXPECT_EQ(form.ResetSeekName(), c.reset);
        EXPECT_EQ(form.PEQSeekName(), c.peqSeek);
        EXPECT_EQ(form.IntermediateName(), c.intermediate);
        EXPECT_EQ(form.UnitObjectName(), c.unitGEQ);
        EXPECT_EQ(form.MeterName(false), c.leftMeter);
        EXPECT_EQ(form.MeterName(true), c.rightMeter);
        // The networked objects made at once are registered under their names.
        cPollLockGuard lock;
        for (const char* name : {c.hub, c.graphDriver, c.reset, c.peqSeek})
            EXPECT_NE(gRegistryRouter->GetHandle(name), 0xFFFF) << name;
    }
}

TEST_F(GEQForms, HubAndFadersAsTheUnitLaysThemOut)
{
    cGEQFormBackend& form = Form(2, -1);
    EXPECT_EQ(form.Hub()->GetParamCount(), 61);
    EXPECT_FALSE(form.Hub()->HasTarget());
    const QList<QObject*> faders = form.geqBackend()->faderDrivers();
    ASSERT_EQ(faders.size(), 28);
    for (int band = 0; band < 28; ++band) {
        auto* fader = qobject_cast<cParamHubCCDriver*>(faders[band]);
        ASSERT_NE(fader, nullptr) << band;
        EXPECT_EQ(fader->Index(), 33 + band) << band; // 4129 + band
        EXPECT_EQ(fader->min(), 0x7400);
        EXPECT_EQ(fader->max(), 0x8C00);
        EXPECT_FALSE(fader->zeroAtMin());
        EXPECT_FALSE(fader->zeroInfAtMax());
    }
    EXPECT_EQ(form.GEQBypassDriver()->Index(), 0);
    EXPECT_EQ(form.ModeDriver()->Index(), 2);
    // The meters have no networked objects before the links.
    EXPECT_TRUE(form.meterOutputDriver()->netObjectName().isEmpty());
    EXPECT_TRUE(form.RightMeter()->netObjectName().isEmpty());
    // Zone 3 is a stereo left half: its right meter shows; zone 1's does not.
    EXPECT_NE(form.meterOutputRHSDriver(), nullptr);
    EXPECT_EQ(Form(0, -1).meterOutputRHSDriver(), nullptr);
}

TEST_F(GEQForms, ModeIsWrittenOnlyWhenItChanges)
{
    struct sCase
    {
        UBYTE unitMode;
        bool readsGEQ;
        bool write;
        bool written;
        UBYTE modeAfter;
    };
    const sCase cases[] = {
        {0, true, true, false, 0}, // already a graphic EQ: nothing written
        {7, true, true, false, 7}, // any mode but 4 is a graphic EQ
        {7, true, false, true, 4}, // to the parametric mode
        {4, false, true, true, 0}, // back to a graphic EQ
        {4, false, false, false, 4},
    };
    for (const sCase& c : cases) {
        cGEQFormBackend& form = Form(2, -1);
        QSignalSpy changed(&form, &cGEQFormBackend::geqTypeChanged);
        form.ModeDriver()->setValueFromHub(c.unitMode);
        // A change from the unit is announced as well.
        EXPECT_EQ(changed.count(), c.unitMode != 0 ? 1 : 0) << int(c.unitMode);
        EXPECT_EQ(form.unitTypeIsGEQ(), c.readsGEQ) << int(c.unitMode);
        changed.clear();
        form.setUnitTypeIsGEQ(c.write);
        EXPECT_EQ(form.ModeDriver()->value(), c.modeAfter) << int(c.unitMode) << " " << c.write;
        EXPECT_EQ(changed.count() > 0, c.written) << int(c.unitMode) << " " << c.write;
        EXPECT_EQ(form.unitTypeIsGEQ(), c.write) << int(c.unitMode) << " " << c.write;
    }
}

TEST_F(GEQForms, BypassIsBothTheGEQsAndTheSecondPEQs)
{
    cGEQFormBackend& form = Form(2, -1);
    cGEQPEQBypassDriver* bypass = form.bypassDriver();
    QSignalSpy changed(bypass, &cGEQPEQBypassDriver::valueChanged);
    struct sCase
    {
        bool geq;
        bool peq;
        bool bypassed;
    };
    for (const sCase& c :
         {sCase{false, false, false}, sCase{true, false, false}, sCase{false, true, false}, sCase{true, true, true}}) {
        form.GEQBypassDriver()->setValueFromHub(c.geq);
        form.peqBackend()->bypassDriver()->setValueFromHub(c.peq);
        EXPECT_EQ(bypass->value(), c.bypassed) << c.geq << c.peq;
        EXPECT_EQ(form.bypassed(), c.bypassed) << c.geq << c.peq;
    }
    EXPECT_GE(changed.count(), 3);
    form.GEQBypassDriver()->setValueFromHub(false);
    form.peqBackend()->bypassDriver()->setValueFromHub(false);
    bypass->setValue(true);
    EXPECT_TRUE(form.GEQBypassDriver()->value());
    EXPECT_TRUE(form.peqBackend()->IsFullyBypassed());
    form.setBypassed(false);
    EXPECT_FALSE(form.GEQBypassDriver()->value());
    EXPECT_FALSE(form.peqBackend()->IsFullyBypassed());
}

TEST_F(GEQForms, ResetBeforeTheLinksIsSentOnceTheUnitsGEQIsFound)
{
    UnitBlock("GEQ, Zone Channel 03 - Intermediate", "Second Parametric EQ, Zone Channel 03 - Intermediate",
              "GEQ, Zone 03");
    cGEQFormBackend& form = Form(2, -1);
    // The second PEQ's unit object is not known yet either: it says so.
    form.reset();
    EXPECT_EQ(ErrorsMatching("the unit's EQ object is not found yet"), 1);
    SettleLinks();
    EXPECT_TRUE(form.ResetSeek().IsResetPending());
    EXPECT_EQ(ResetsReceived("GEQ, Zone 03"), 0);
    form.RecreateLinks();
    SettleLinks();
    EXPECT_TRUE(form.ResetSeek().IsFound());
    EXPECT_FALSE(form.ResetSeek().IsResetPending());
    EXPECT_EQ(ResetsReceived("GEQ, Zone 03"), 1);
    // Found: the next reset goes at once.
    form.reset();
    SettleLinks();
    EXPECT_EQ(ResetsReceived("GEQ, Zone 03"), 2);
}

TEST_F(GEQForms, AResetStaysPendingWhileTheUnitsGEQIsNotFound)
{
    UnitBlock("GEQ, Zone Channel 03 - Intermediate", "Second Parametric EQ, Zone Channel 03 - Intermediate",
              "GEQ, Zone 03 elsewhere");
    cGEQFormBackend& form = Form(2, -1);
    form.RecreateLinks();
    SettleLinks();
    // The seek's not-found answer is ignored: nothing is sent to a connection 0xFFFF.
    EXPECT_FALSE(form.ResetSeek().IsFound());
    form.reset();
    EXPECT_EQ(ErrorsMatching("the unit's EQ object is not found yet"), 1);
    SettleLinks();
    EXPECT_TRUE(form.ResetSeek().IsResetPending());
}

TEST_F(GEQForms, BlocksTheUnitDoesNotHaveLinkNothing)
{
    // Their intermediates do not exist on the unit: a link to one would hold the system
    // builder's queue for ever, and with it every later link.
    mZones.SetZonesInUse(7);
    struct sCase
    {
        int zone;
        int way;
        const char* why;
    };
    const sCase cases[] = {
        {7, -1, "a zone beyond those in use"},         {3, -1, "the right half of a stereo pair"},
        {3, 1, "a way of a stereo pair's right half"}, {0, 3, "a way beyond the zone's ways"},
        {1, 0, "a way of a zone without ways"},
    };
    for (const sCase& c : cases) {
        cGEQFormBackend& form = Form(c.zone, c.way);
        QSignalSpy meters(&form, &cGEQFormBackend::meterOutputRHSDriverChanged);
        form.RecreateLinks();
        EXPECT_FALSE(form.Hub()->HasTarget()) << c.why;
        EXPECT_FALSE(form.peqBackend()->Hub()->HasTarget()) << c.why;
        EXPECT_TRUE(form.meterOutputDriver()->netObjectName().isEmpty()) << c.why;
        EXPECT_EQ(meters.count(), 0) << c.why;
    }
    SettleLinks();
    EXPECT_TRUE(BuilderIdle());
}

TEST_F(GEQForms, FadersAndModeReachTheUnitsIntermediateAndBack)
{
    // The stereo zone 3's second way, carried by mix 10.
    cGraphicEqIntermediate& unit =
        UnitBlock("GEQ, XOver 03 Way 02 - Intermediate", "Second Parametric EQ,, XOver 03 Way 02 - Intermediate",
                  "GEQ, XOver Zone 03 Way 02 - 02");
    cGEQFormBackend& form = Form(2, 1);
    QSignalSpy meters(&form, &cGEQFormBackend::meterOutputRHSDriverChanged);
    form.RecreateLinks();
    SettleLinks();
    ASSERT_TRUE(BuilderIdle());
    EXPECT_EQ(meters.count(), 1);
    // The meters: the GEQ output of mix 10, and its right half two ways on.
    EXPECT_EQ(form.meterOutputDriver()->netObjectName(), QStringLiteral("SM ZoneXOver GEQMeter Out 3 2"));
    // Fed only while an item shows them: hidden, then shown, hidden and shown again.
    EXPECT_TRUE(mMeterRepeater->GetInformList(4946).empty());
    EXPECT_TRUE(mMeterRepeater->GetInformList(4948).empty());
    for (bool shown : {true, false, true}) {
        for (cQtSignalSlotMeterDriver* meter : {form.meterOutputDriver(), form.meterOutputRHSDriver()})
            if (shown)
                meter->AddViewer();
            else
                meter->RemoveViewer();
        SettleLinks();
        EXPECT_EQ(mMeterRepeater->GetInformList(4946).empty(), !shown);
        EXPECT_EQ(mMeterRepeater->GetInformList(4948).empty(), !shown);
    }
    mMeterRepeater->SendMeter(4946, -1024, -1024);
    mMeterRepeater->SendMeter(4948, -2048, -2048);
    cFrameworkScope::PollAll();
    EXPECT_EQ(form.meterOutputDriver()->GetGainValue(), -1024);
    EXPECT_EQ(form.meterOutputRHSDriver()->GetGainValue(), -2048);

    // The graph driver received every band's words when it was linked.
    for (UBYTE band = 0; band < 28; ++band) {
        const cGraphicEQUnit::sBandWords words = cGraphicEQUnit::DefaultWords(band);
        const sGEQBandData data = form.geqGraphDriver()->GetBandData(band);
        EXPECT_EQ(data.A0, words.mWords[0]) << int(band);
        EXPECT_EQ(data.B2, words.mWords[4]) << int(band);
    }

    // The editor's changes reach the intermediate.
    auto* fader = qobject_cast<cParamHubCCDriver*>(form.geqBackend()->faderDrivers()[5]);
    fader->setValueUWORD(0x8400);
    form.setUnitTypeIsGEQ(false);
    SettleLinks();
    {
        cPollLockGuard lock;
        EXPECT_EQ(unit.GetFader(5), 0x8400);
        EXPECT_EQ(unit.GetType(), 4);
    }
    // The intermediate's changes reach the editor: a fader moved on the unit.
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(unit.GetHandle());
        message.SetSource(0);
        message.SetMethod(UWORD(cGraphicEqIntermediate::kFader + 7));
        message.SetLength(0);
        message.AppendDataBufferUBYTE(0x78);
        message.AppendDataBufferUBYTE(0x00);
        cPollLockGuard lock;
        SyscallSendMessage(message);
    }
    SettleLinks();
    EXPECT_EQ(qobject_cast<cParamHubCCDriver*>(form.geqBackend()->faderDrivers()[7])->valueUWORD(), 0x7800);
    EXPECT_FALSE(form.unitTypeIsGEQ());
}

TEST_F(GEQForms, ReleaseTakesEveryNetworkedObjectOutAtOnce)
{
    UnitBlock("GEQ, Zone Channel 03 - Intermediate", "Second Parametric EQ, Zone Channel 03 - Intermediate",
              "GEQ, Zone 03");
    cGEQFormBackend& form = Form(2, -1);
    form.RecreateLinks();
    SettleLinks();
    mForms.clear();
    form.UnregisterAndDeleteLater();
    cPollLockGuard lock;
    for (const char* name : {"SM GEQ Hub Zone 03", "SM GEQ Graph Driver 03", "SM Reset GEQ 03", "SM PEQ HUB ZN SEC 03",
                             "SM Zone Meter GEQ 03", "SM Zone Meter GEQRHS 03"})
        EXPECT_EQ(gRegistryRouter->GetHandle(name), 0xFFFF) << name;
}

// ---------------------------------------------------------------------------------------------
// The graph driver's messages

class GEQGraphDriver : public ::testing::Test
{
protected:
    ~GEQGraphDriver() override
    {
        mDriver.reset();
        cPollLockGuard lock;
        mEventLogServer.reset();
    }
    const cNetObject* Object() const { return mDriver->GetAudioObject(); }

    vntest::cRecordingEventLogger mLogger;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    std::unique_ptr<cGEQDriver> mDriver = std::make_unique<cGEQDriver>("SM GEQ Graph Driver 09", UBYTE(28));
};

TEST_F(GEQGraphDriver, BandsBypassAndRedrawFromTheirMessages)
{
    QSignalSpy bands(mDriver.get(), &cGEQDriver::BandDataChanged);
    QSignalSpy bypassed(mDriver.get(), &cGEQDriver::BypassedChanged);
    QSignalSpy redraws(mDriver.get(), &cGEQDriver::RedrawRequested);
    const SLONG words[5] = {0x10000000, -0x1F000000, 0x0F000000, 0x1E000000, -0x0E000000};
    Send(Object(), 4097, BandPayload(27, words));
    Send(Object(), 4097, BandPayload(27, words)); // the same again: no signal
    Send(Object(), 4096, {1});
    Send(Object(), 4096, {1});
    Send(Object(), 4098, {});
    cFrameworkScope::PollAll();
    ASSERT_EQ(bands.count(), 1);
    EXPECT_EQ(bands[0][0].value<UBYTE>(), 27);
    EXPECT_EQ(bands[0][2].value<SLONG>(), -0x1F000000);
    const sGEQBandData data = mDriver->GetBandData(27);
    EXPECT_EQ(data, (sGEQBandData{0x10000000, -0x1F000000, 0x0F000000, 0x1E000000, -0x0E000000}));
    EXPECT_EQ(bypassed.count(), 1);
    EXPECT_TRUE(mDriver->GetBypassed());
    EXPECT_EQ(redraws.count(), 1);
    // Beyond the bands: zeros.
    EXPECT_EQ(mDriver->GetBandData(28), sGEQBandData());
}

TEST_F(GEQGraphDriver, ShortMessagesAndBandsBeyondTheEQAreRejected)
{
    QSignalSpy bands(mDriver.get(), &cGEQDriver::BandDataChanged);
    QSignalSpy bypassed(mDriver.get(), &cGEQDriver::BypassedChanged);
    const SLONG words[5] = {1, 2, 3, 4, 5};
    const SLONG kept[5] = {6, 7, 8, 9, 10};
    Send(Object(), 4097, BandPayload(3, kept));
    cFrameworkScope::PollAll();
    std::vector<UBYTE> cut = BandPayload(3, words);
    cut.pop_back(); // 20 bytes
    Send(Object(), 4097, cut);
    Send(Object(), 4097, {3});
    Send(Object(), 4096, {});
    Send(Object(), 4097, BandPayload(28, words));
    cFrameworkScope::PollAll();
    EXPECT_EQ(vntest::ErrorsMatching(mLogger, "Short message rejected"), 3);
    EXPECT_EQ(vntest::ErrorsMatching(mLogger, "band 28 of 28 rejected"), 1);
    // What was kept before survives.
    EXPECT_EQ(bands.count(), 1);
    EXPECT_EQ(bypassed.count(), 0);
    EXPECT_EQ(mDriver->GetBandData(3), (sGEQBandData{6, 7, 8, 9, 10}));
}

TEST_F(GEQGraphDriver, LinksNeedTheNetworkedObject)
{
    mDriver->DestroyDriver();
    EXPECT_EQ(mDriver->GetAudioObject(), nullptr);
    EXPECT_FALSE(mDriver->Link("GEQ, Zone Channel 01 - Intermediate", 4096, 4099, 4100, 0));
    EXPECT_EQ(vntest::ErrorsMatching(mLogger, "Audio object not created!"), 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The graph driver fed by the Syscall thread

namespace {

/// Takes the driver's band signals on the GUI thread and checks that each band arrived whole:
/// the feeder sends words k, k+1, ..., k+4.
class cBandReceiver : public QObject
{
    Q_OBJECT

public:
    int mReceived = 0;
    int mTorn = 0;

public slots:
    void bandDataChanged(UBYTE, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2)
    {
        ++mReceived;
        if (A1 != A0 + 1 || A2 != A0 + 2 || B1 != A0 + 3 || B2 != A0 + 4)
            ++mTorn;
    }
};

TEST(GEQGraphDriverThreads, BandsFromTheSyscallThreadArriveWhole)
{
    vntest::cRecordingEventLogger logger;
    vntest::cRunningFramework framework{false};
    auto driver = std::make_unique<cGEQDriver>("SM GEQ Graph Driver 10", UBYTE(28));
    cBandReceiver receiver;
    QObject::connect(driver.get(), &cGEQDriver::BandDataChanged, &receiver, &cBandReceiver::bandDataChanged,
                     Qt::QueuedConnection);
    const cNetObject* object = driver->GetAudioObject();
    constexpr int kMessages = 2000;
    // The messages are dispatched on the Syscall thread while this thread reads the bands.
    std::thread feeder([object] {
        for (int k = 1; k <= kMessages; ++k) {
            const SLONG words[5] = {k, k + 1, k + 2, k + 3, k + 4};
            Send(object, 4097, BandPayload(UBYTE(k % 28), words));
        }
    });
    int torn = 0;
    const auto whole = [&] {
        for (UBYTE band = 0; band < 28; ++band) {
            const sGEQBandData data = driver->GetBandData(band);
            if (data.A1 != (data.A0 ? data.A0 + 1 : 0) || data.B2 != (data.A0 ? data.A0 + 4 : 0))
                ++torn;
        }
        QCoreApplication::processEvents();
        return receiver.mReceived == kMessages;
    };
    EXPECT_TRUE(vntest::WaitUntil(whole));
    feeder.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(receiver.mTorn, 0);
    // The last band written of each band index is what the driver holds.
    EXPECT_EQ(driver->GetBandData(UBYTE(kMessages % 28)).A0, kMessages);
    driver.reset();
    framework.Stop();
}

} // namespace

#include "GEQFormTest.moc"
