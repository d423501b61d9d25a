// The PEQ band drivers: names by location, the hub's layout, and the round trip with one of the
// unit's EQs in this process, on a framework the test thread dispatches itself.
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/Misc/ParametricEqType.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/SystemManager/Processing/EQ/PEQUnitSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaEnum>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

namespace {

// A band driver interface is tested first against a stub unit, for its names, hub layout, ranges
// and signals, and then against a working EQ in the same process. Values set on the interface land
// in drivers of its parameter hub; CreateAssignments links these to the unit's object, after which
// changes travel both ways as messages. Those messages move only when Settle runs, so the tests
// with a unit call it between a change and its check. Teardown order matters throughout: the
// interface goes before the connection or unit it refers to, and the framework goes last.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

using vntest::cFrameworkScope;

using vntest::Settle;

// Members are built in the order declared, so the framework exists before everything else and is
// destroyed after it.
class PEQDrivers : public ::testing::Test
{
protected:
    ~PEQDrivers() override
    {
        mInterface.reset();
        mConnected.reset();
        // Objects released with deleteLater are freed only when this event is delivered. No event
        // loop runs during teardown, so without the flush they would outlast the framework.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The lock covers the event log server's removal and is released at the end of this body,
        // before the framework member is destroyed.
        cPollLockGuard lock;
        mEventLogServer.reset();
    }

    // The returned reference is valid until the next Make or the end of the test. A second call
    // would build the new interface before the old one is destroyed, so the two would briefly
    // exist together.
    cPEQBandDriverInterface& Make(ePEQLocation location, int channel, int way,
                                  const char* seekName = "SM PEQ INTERFACE Input 01")
    {
        mInterface = std::make_unique<cPEQBandDriverInterface>(nullptr, *mConnected, seekName, location, channel, way);
        return *mInterface;
    }

    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    std::unique_ptr<vntest::cStubConnectedUnit> mConnected = std::make_unique<vntest::cStubConnectedUnit>();
    std::unique_ptr<cPEQBandDriverInterface> mInterface;
};

// ---------------------------------------------------------------------------------------------
// Names

struct sNameCase
{
    ePEQLocation location;
    // Channel and way count from 0 while the names count from 1: channel 11 becomes "12". A way of
    // -1 means no crossover way and selects the plain names of a location.
    int channel;
    int way;
    // Only the sought name depends on the number of ways: channel 2, way 1 of 3 gives "Zone 03 Way
    // 02 - 03". The hub and intermediate names are formed without it.
    int ways;
    const char* hub;
    const char* target;
    const char* sought;
};

void PrintTo(const sNameCase& c, std::ostream* os)
{
    *os << c.hub;
}

class PEQNames : public PEQDrivers, public ::testing::WithParamInterface<sNameCase>
{
};

TEST_P(PEQNames, HubTargetAndSoughtObjectByLocation)
{
    const sNameCase& c = GetParam();
    mConnected->SetUnitPathName("Unit7");
    cPEQBandDriverInterface& peq = Make(c.location, c.channel, c.way);
    EXPECT_EQ(peq.HubName(), c.hub);
    EXPECT_EQ(peq.IntermediateName(), c.target);
    EXPECT_EQ(peq.UnitObjectName(c.ways), c.sought);
    // The hub is registered under its name, with the 62 parameters of the intermediate.
    EXPECT_NE(gRegistryRouter->GetHandle(c.hub), 0xFFFF);
    EXPECT_EQ(peq.Hub()->GetParamCount(), 62);
    // Linking asks for the object by the unit's address.
    vntest::cSendRecorder sent(true);
    peq.CreateAssignments(c.ways);
    // The recorder is created just before linking, so exactly one request for this object must
    // come from CreateAssignments.
    EXPECT_EQ(sent.FindRequestsFor(std::string("Unit7/") + c.sought), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, PEQNames,
    ::testing::Values(sNameCase{PEQ_LOCATION_INPUT, 0, -1, 0, "SM PEQ HUB IP 01",
                                "Parametric EQ, Input Channel 01 - Intermediate", "Parametric EQ, Input Channel 01"},
                      sNameCase{PEQ_LOCATION_ZONE, 11, -1, 0, "SM PEQ HUB ZN 12",
                                "Parametric EQ, Zone Channel 12 - Intermediate", "Parametric EQ, Zone 12"},
                      sNameCase{PEQ_LOCATION_ZONE_SECOND, 4, -1, 0, "SM PEQ HUB ZN SEC 05",
                                "Second Parametric EQ, Zone Channel 05 - Intermediate", "GEQ-PEQ, Zone 05"},
                      sNameCase{PEQ_LOCATION_ZONE_SECOND, 2, 1, 3, "SM PEQ HUB ZN SEC XO 02 03",
                                "Second Parametric EQ,, XOver 03 Way 02 - Intermediate",
                                "GEQ-PEQ, XOver Zone 03 Way 02 - 03"}));

// ---------------------------------------------------------------------------------------------
// Band drivers

TEST_F(PEQDrivers, TypeMenuAndDriverRanges)
{
    cPEQBandDriverInterface& peq = Make(PEQ_LOCATION_INPUT, 0, -1);
    cPEQBandDrivers* band = peq.Band(3);
    // The menu holds seven types, and its positions are not the type bytes: 10 is entry 5 and 16
    // is entry 6. A type the unit may hold but the menu lacks reads as -1.
    const struct
    {
        UBYTE type;
        int menu;
    } types[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {10, 5}, {16, 6}, {12, -1}, {17, -1}};
    for (const auto& t : types) {
        band->bandTypeDriver()->setValue(t.type);
        EXPECT_EQ(band->peqTypeValue(), t.menu) << int(t.type);
    }
    band->setPeqTypeValue(6);
    EXPECT_EQ(peq.GetType(3), 16);
    {
        vntest::cTraceCapture quiet;
        band->setPeqTypeValue(7); // off the menu: nothing changes
    }
    EXPECT_EQ(peq.GetType(3), 16);
    // The hub's parameter layout and the drivers' first ranges.
    EXPECT_EQ(band->gainDriver()->Index(), 4102 + 3 - 4096);
    EXPECT_EQ(band->frequencyDriver()->Index(), 4110 + 3 - 4096);
    EXPECT_EQ(band->widthDriver()->Index(), 4118 + 3 - 4096);
    EXPECT_EQ(band->bandTypeDriver()->Index(), 4126 + 3 - 4096);
    EXPECT_EQ(band->bypassDriver()->Index(), 4134 + 3 - 4096);
    EXPECT_EQ(peq.Hub()->TypeOfIndex(4142 + 3 - 4096), cParamHub::eRangeDriver);
    EXPECT_EQ(peq.Hub()->TypeOfIndex(4150 + 3 - 4096), cParamHub::eRangeDriver);
    EXPECT_EQ(peq.bypassDriver()->Index(), 3);
    EXPECT_EQ(band->frequencyDriver()->min(), 10699);
    EXPECT_EQ(band->frequencyDriver()->max(), 56622);
    EXPECT_EQ(band->widthDriver()->min(), 128);
    // The driver stores gain offset by 0x8000, in 1/256 dB: 0x8000 - 0x7100 is 3840, or 15 dB, and
    // 0x8F00 lies as far above.
    EXPECT_EQ(band->gainDriver()->min(), 0x7100);
    EXPECT_EQ(band->gainDriver()->max(), 0x8F00);
    // Off: the UWORD 0, which the gain driver holds to its -15 dB.
    peq.SetBandGain(3, 256);
    peq.SetBandGain(3, -32767);
    EXPECT_EQ(band->gainDriver()->valueUWORD(), 0x7100);
    EXPECT_EQ(peq.GetGain(3), -15 * 256);
}

// What the band form shows comes from the drivers, so no page decodes a code: the frequency in the
// driver's format, a bell's Q in 8.8 fixed point, a notch's width as its menu entry both ways.
TEST_F(PEQDrivers, TheFormsTextsAndTheNotchMenuComeFromTheDrivers)
{
    cPEQBandDriverInterface& peq = Make(PEQ_LOCATION_INPUT, 0, -1);
    cPEQBandDrivers* band = peq.Band(2);
    // 36864 / 4608 is 8 octaves above 4 Hz, so 1024 Hz; 23040 is 5 octaves, so 128 Hz.
    EXPECT_EQ(band->frequencyDriver()->textOf(36864), QStringLiteral("1.02 kHz"));
    EXPECT_EQ(band->frequencyDriver()->textOf(23040), QStringLiteral("128 Hz"));
    const struct
    {
        int code;
        const char* q;
        // The entry is the width divided by 256, truncated and held to 3: 511 stays at 1 although
        // its Q text rounds to 2.00, and 1536 would otherwise be 6.
        int notchIndex;
    } widths[] = {{128, "0.50", 0}, {256, "1.00", 1}, {511, "2.00", 1}, {768, "3.00", 3}, {1536, "6.00", 3}};
    QSignalSpy indexChanged(band, &cPEQBandDrivers::notchWidthIndexChanged);
    for (const auto& w : widths) {
        EXPECT_EQ(band->qTextOf(w.code), QString::fromLatin1(w.q)) << w.code;
        band->widthDriver()->setValueUWORD(w.code);
        EXPECT_EQ(band->notchWidthIndex(), w.notchIndex) << w.code;
    }
    // The signal follows the width and not the index: it also comes for 256 to 511 and for 768 to
    // 1536, where the entry stays the same.
    EXPECT_EQ(indexChanged.count(), int(std::size(widths)));
    band->setNotchWidthIndex(2);
    EXPECT_EQ(band->widthDriver()->valueUWORD(), 512);
    {
        vntest::cTraceCapture quiet;
        band->setNotchWidthIndex(4); // off the menu: nothing changes
    }
    EXPECT_EQ(band->widthDriver()->valueUWORD(), 512);
}

TEST_F(PEQDrivers, ChangesAreSignalledPerBandOnceWatchedAndRangesStayTheUnits)
{
    cPEQBandDriverInterface& peq = Make(PEQ_LOCATION_ZONE, 0, -1);
    auto* band5 = qobject_cast<cPEQBandDrivers*>(peq.bands().value(5));
    ASSERT_NE(band5, nullptr);
    // Nobody listens yet: the drivers' changes are not followed (no connection to disconnect).
    EXPECT_FALSE(QObject::disconnect(band5->frequencyDriver(), nullptr, &peq, nullptr));
    EXPECT_FALSE(peq.IsWatched());

    // Connecting a spy is what starts the watching; no explicit call is made before IsWatched
    // turns true.
    QSignalSpy freq(&peq, &cPEQDriverInterface::FreqChanged);
    QSignalSpy range(&peq, &cPEQDriverInterface::FreqRangeChanged);
    QSignalSpy bypass(&peq, &cPEQDriverInterface::FullyBypassedChanged);
    EXPECT_TRUE(peq.IsWatched());
    peq.Watch(); // a graph asking again: still one signal per change
    peq.SetFullyBypassed(true);
    EXPECT_EQ(bypass.count(), 1);
    peq.SetBandFreq(5, 30000);
    ASSERT_EQ(freq.count(), 1);
    EXPECT_EQ(freq[0][0].toUInt(), 5u);
    EXPECT_EQ(freq[0][1].value<UWORD>(), 30000);
    // Setting a frequency also announces that band's range, once.
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range[0][0].toUInt(), 5u);
    // The requested range is ignored: the limits stay as they were, and 30000 is not pulled down
    // to 25000.
    peq.SetBandFreqRange(5, 20000, 25000);
    EXPECT_EQ(peq.GetFreqMin(5), 10699);
    EXPECT_EQ(peq.GetFreqMax(5), 56622);
    EXPECT_EQ(peq.GetFreq(5), 30000);
    // A graph of more bands than the EQ has: reported, nothing read or written past the eight.
    vntest::cTraceCapture traces;
    peq.SetBandFreq(8, 30000);
    // Reads outside the eight bands return 0 or false.
    EXPECT_EQ(peq.GetFreq(8), 0);
    EXPECT_FALSE(peq.IsBypassed(9));
    EXPECT_TRUE(traces.Stop().contains("Band index out of range 8"));
}

TEST_F(PEQDrivers, CopyFromLeavesTheBandBypassAlone)
{
    cPEQBandDriverInterface& peq = Make(PEQ_LOCATION_INPUT, 0, -1);
    cPEQBandDriverInterface other(nullptr, *mConnected, "SM PEQ INTERFACE Input 02", PEQ_LOCATION_INPUT, 1, -1);
    other.SetFullyBypassed(true);
    // Each band gets its own values, so a copy that mixed up two bands would fail. Every band of
    // the source is bypassed, while the target has only band 2 bypassed, which must be all that
    // remains after the copy.
    for (uint band = 0; band < 8; ++band) {
        other.SetBandType(band, UBYTE(band));
        other.SetBandFreq(band, UWORD(20000 + 1000 * band));
        other.SetBandQualityFactor(band, UWORD(300 + band));
        other.SetBandGain(band, GAIN(256 * band));
        other.SetBandBypassed(band, true);
    }
    peq.SetBandBypassed(2, true);
    peq.CopyFrom(&other);
    EXPECT_TRUE(peq.IsFullyBypassed());
    for (uint band = 0; band < 8; ++band) {
        EXPECT_EQ(peq.GetType(band), band);
        EXPECT_EQ(peq.GetFreq(band), 20000 + 1000 * band);
        EXPECT_EQ(peq.GetQualityFactor(band), 300 + band);
        EXPECT_EQ(peq.GetGain(band), GAIN(256 * band));
        EXPECT_EQ(peq.IsBypassed(band), band == 2) << band;
    }
}

// The names QML reads the band types by, and the bytes the unit's filters take for them.
TEST(PEQTypes, EveryNameCarriesItsWireByte)
{
    const struct
    {
        const char* name;
        int byte;
    } kTypes[] = {
        {"PEQ_BELL", 0},           {"PEQ_BELL_CONSTANT_Q", 1}, {"PEQ_LFSHELF", 2},        {"PEQ_HFSHELF", 3},
        {"PEQ_LPASS_BUTT_12", 4},  {"PEQ_LPASS_BUTT_18", 5},   {"PEQ_LPASS_BUTT_24", 6},  {"PEQ_LPASS_LWR_12", 7},
        {"PEQ_LPASS_LWR_24", 8},   {"PEQ_LPASS_1ST_ORDER", 9}, {"PEQ_HPASS_BUTT_12", 10}, {"PEQ_HPASS_BUTT_18", 11},
        {"PEQ_HPASS_BUTT_24", 12}, {"PEQ_HPASS_LWR_12", 13},   {"PEQ_HPASS_LWR_24", 14},  {"PEQ_HPASS_1ST_ORDER", 15},
        {"PEQ_NOTCH", 16},         {"PEQ_LOW_CONTOUR", 17},    {"PEQ_HIGH_CONTOUR", 18},  {"PEQ_LPASS_BUTT_48", 19},
        {"PEQ_HPASS_BUTT_48", 20},
    };
    const QMetaEnum types = QMetaEnum::fromType<nPEQ::eParametricEqType>();
    // Comparing the counts catches a name added to the enum but not to this table; the loop
    // catches a missing name or a changed value.
    EXPECT_EQ(types.keyCount(), int(std::size(kTypes)));
    for (const auto& type : kTypes) {
        bool known = false;
        EXPECT_EQ(types.keyToValue(type.name, &known), type.byte) << type.name;
        EXPECT_TRUE(known) << type.name;
    }
}

// ---------------------------------------------------------------------------------------------
// With the unit's EQ

class PEQWithUnit : public PEQDrivers
{
protected:
    // The unit belongs to this derived class and would be gone before the base destructor runs. So
    // the interface is released here first, and Settle lets its last messages be handled while the
    // unit still exists.
    ~PEQWithUnit() override
    {
        mInterface.reset();
        Settle();
        mUnit.reset();
    }

    std::unique_ptr<vntest::cPEQUnit> mUnit = std::make_unique<vntest::cPEQUnit>();
};

TEST_F(PEQWithUnit, BandsFollowTheUnitAndChangesReachIt)
{
    Settle();
    cPEQBandDriverInterface& peq = Make(PEQ_LOCATION_INPUT, 0, -1);
    // Linking only sends the request; the bands hold the unit's values after the Settle that
    // follows.
    peq.CreateAssignments();
    Settle();
    for (UBYTE band = 0; band < 8; ++band) {
        const sEqBand unit = mUnit->Band(band);
        EXPECT_EQ(peq.GetFreq(band), unit.mFrequency) << int(band);
        EXPECT_EQ(peq.GetType(band), unit.mType) << int(band);
        EXPECT_EQ(peq.GetQualityFactor(band), unit.mQ) << int(band);
    }
    peq.SetBandGain(2, GAIN(6 * 256));
    peq.SetBandType(2, nPEQ::PEQ_NOTCH);
    Settle();
    EXPECT_EQ(mUnit->Band(2).mGain, 6 * 256);
    EXPECT_EQ(mUnit->Band(2).mType, nPEQ::PEQ_NOTCH);
    // The unit announces the notch's width range, and the width driver follows it.
    EXPECT_EQ(peq.Band(2)->widthDriver()->min(), 0);
    // Before the type changed, the lower limit was 128. A notch needs values below that, since its
    // first menu entry is reached by widths under 256.
    EXPECT_EQ(peq.Band(2)->widthDriver()->max(), 896);
}

TEST_F(PEQWithUnit, ResetRestoresTheUnitsDefaultsOnceTheObjectIsFound)
{
    Settle();
    cPEQBandDriverInterface& peq = Make(PEQ_LOCATION_INPUT, 0, -1);
    // The defaults are read before anything is written, because the unit's current values still
    // equal them at this point.
    const sEqBand defaults = mUnit->Band(1);
    UWORD connection = 0;
    UWORD handle = 0;
    peq.UnitObjectAddress(connection, handle);
    EXPECT_EQ(connection, 0xFFFF);
    EXPECT_EQ(handle, 0xFFFF);
    {
        // Not found yet: nothing may be sent to the address 0xFFFF.
        vntest::cSendRecorder sent;
        vntest::cTraceCapture quiet;
        peq.reset();
        EXPECT_TRUE(sent.WithMethod(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE).empty());
    }
    peq.CreateAssignments();
    Settle();
    peq.UnitObjectAddress(connection, handle);
    EXPECT_EQ(connection, 0);
    EXPECT_EQ(handle, gRegistryRouter->GetHandle(vntest::cPEQUnit::kBlockName));
    peq.SetBandGain(1, GAIN(-9 * 256));
    peq.SetBandFreq(1, 40000);
    Settle();
    // If the changes had not arrived, the comparison after the reset would pass without proving
    // anything, so the test stops here.
    ASSERT_EQ(mUnit->Band(1).mGain, -9 * 256);
    peq.reset();
    Settle();
    EXPECT_EQ(mUnit->Band(1).mGain, defaults.mGain);
    EXPECT_EQ(mUnit->Band(1).mFrequency, defaults.mFrequency);
    // The interface is checked too: the restored values must come back from the unit to its
    // drivers.
    EXPECT_EQ(peq.GetGain(1), defaults.mGain);
    EXPECT_EQ(peq.GetFreq(1), defaults.mFrequency);
}

TEST_F(PEQWithUnit, AFailedSeekLeavesNothingToReset)
{
    // No object answers for zone 31, so the address stays at 0xFFFF even after the seek has had
    // time to finish.
    cPEQBandDriverInterface& peq = Make(PEQ_LOCATION_ZONE, 30, -1, "SM PEQ INTERFACE Zone 31");
    peq.CreateAssignments();
    Settle();
    UWORD connection = 0;
    UWORD handle = 0;
    peq.UnitObjectAddress(connection, handle);
    EXPECT_EQ(connection, 0xFFFF);
    EXPECT_EQ(handle, 0xFFFF);
    // Recording starts after the failed seek, so the check covers only what reset itself sends.
    vntest::cSendRecorder sent;
    vntest::cTraceCapture quiet;
    peq.reset();
    EXPECT_TRUE(sent.WithMethod(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE).empty());
}

} // namespace
