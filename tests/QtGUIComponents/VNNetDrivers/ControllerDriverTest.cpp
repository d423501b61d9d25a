/*
 * Drives a continuous controller driver the way QML, the network and an encoder do, and checks
 * what it stores, sends and announces. Tables of cases build a driver with given bounds, apply
 * writes or encoder deltas, and compare the stored code together with the signals, the remainder,
 * or the gain and text. A fixture then links drivers to a simulated unit, where a QML write waits
 * for the tick, so the order of Settle, PollAll and Tick matters. Throughout, QML writes are held
 * in the range and dropped when equal, while network values are stored as they come.
 */
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/QtGUIComponents/VNNetDrivers/DriverTestSupport.h"

#include <QtCore/QVariant>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ControllerDriverTest {
namespace {

using vntest::cDriverFixture;
using vntest::cFrameworkScope;
using vntest::cSignalLog;
using vntest::cTraceCapture;
using vntest::cUnitParameterObject;
using vntest::tBytes;
using vntest::Word;

using tDriver = cQtSignalSlotContinuousControllerDriver;
using tAction = std::function<void(tDriver&)>;

// ---------------------------------------------------------------------------------------------
// Writes from QML and from the network: what is stored, what the network reads, what is emitted

struct sWriteCase
{
    const char* what;
    UWORD min;
    UWORD max;
    // In a level-type range the bottom means off and goes out as 0.
    bool levelType;
    UWORD initial; // written from the network before the write
    tAction write;
    // Differs from read when a level's bottom comes from the network: 0x0100 stays stored, but 0
    // is sent.
    UWORD stored;
    UWORD read; // what the controller object sends
    // The signals in the order they must come; an empty list means that the write announces
    // nothing.
    QStringList emitted;
};

class ControllerWrites : public ::testing::TestWithParam<sWriteCase>
{
};

TEST_P(ControllerWrites, StoreReadAndEmitAsTheTableSays)
{
    const sWriteCase& c = GetParam();
    tDriver driver(nullptr, c.min, c.max, c.levelType, 50);
    // The start value is written before the log exists, so its signals don't count among those of
    // the write under test.
    driver.WriteControllerValue(c.initial);
    cSignalLog log(&driver);
    c.write(driver);
    EXPECT_EQ(log.Take(), c.emitted);
    EXPECT_EQ(driver.GetNetworkValue(), c.stored);
    EXPECT_EQ(driver.ReadControllerValue(), c.read);
}

// Takes an int so that the table can go beyond the codes: as a UWORD, 70000 would already have
// wrapped to 4464 before the driver could hold it at the top.
tAction Network(int value)
{
    return [=](tDriver& d) { d.SetNetworkValue(value); };
}
tAction Position(float value)
{
    return [=](tDriver& d) { d.SetValue(value); };
}
tAction Property(const char* name, const QVariant& value)
{
    // setProperty() returns false for a name the class does not declare, so a misspelt or removed
    // property fails here. ASSERT needs a function returning void, which this lambda is.
    return [=](tDriver& d) { ASSERT_TRUE(d.setProperty(name, value)); };
}
// The three signals of one change, in order: the code, the position from 0 to 1, and the
// notification for the properties. Changed(250, "0.25") starts with "ValueChanged(250)" and
// "ValueChanged(0.25)", the two overloads told apart by their argument.
QStringList Changed(int code, const char* position)
{
    return {QStringLiteral("ValueChanged(%1)").arg(code), QStringLiteral("ValueChanged(%1)").arg(position),
            QStringLiteral("ValuePropertyChanged()")};
}

// A position becomes min + position * range, rounded: 0.5 between 10 and 15 is 12.5, stored as 13,
// and the position announced is that of the stored code, 3 / 5 = 0.6. From the network, 500 is
// stored although the top is 200, and only the position is held at 1. An equal value is silent
// from QML but announced from the network. A new range leaves a value inside it alone and emits no
// ValueChanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerWrites,
    ::testing::Values(
        sWriteCase{"NetworkValue", 0, 1000, false, 0, Network(250), 250, 250, Changed(250, "0.25")},
        sWriteCase{"NetworkValueEqual", 0, 1000, false, 250, Network(250), 250, 250, {}},
        sWriteCase{"NetworkValueAboveTheTop", 0x4400, 0x8A00, false, 0x4400, Network(70000), 0x8A00, 0x8A00,
                   Changed(0x8A00, "1")},
        sWriteCase{"NetworkValueBelowTheBottom", 100, 200, false, 150, Network(-5), 100, 100, Changed(100, "0")},
        sWriteCase{"LevelBottomIsOff", 0x0100, 0x8A00, true, 0x2000, Network(0x0100), 0, 0, Changed(0, "0")},
        sWriteCase{"LevelPositionZeroIsOff", 0x0100, 0x8A00, true, 0x2000, Position(0.0f), 0, 0, Changed(0, "0")},
        sWriteCase{"Position", 0, 1000, false, 0, Position(0.25f), 250, 250, Changed(250, "0.25")},
        sWriteCase{"PositionRoundsHalfAway", 10, 15, false, 10, Position(0.5f), 13, 13, Changed(13, "0.6")},
        sWriteCase{"PositionAboveOne", 0, 1000, false, 0, Position(1.5f), 1000, 1000, Changed(1000, "1")},
        sWriteCase{"PositionBelowZero", 0, 1000, false, 500, Position(-1.0f), 0, 0, Changed(0, "0")},
        // QML can hand over a number that is none; it is rejected, not taken as a position.
        sWriteCase{
            "PositionNotANumber", 0, 1000, false, 500, Position(std::numeric_limits<float>::quiet_NaN()), 500, 500, {}},
        sWriteCase{"PropertyNetworkValue", 0, 1000, false, 0, Property("networkValue", 300), 300, 300,
                   Changed(300, "0.3")},
        sWriteCase{"PropertyNetwork_value", 0, 1000, false, 0, Property("network_value", 400), 400, 400,
                   Changed(400, "0.4")},
        sWriteCase{"PropertyValue", 0, 1000, false, 0, Property("value", 0.5), 500, 500, Changed(500, "0.5")},
        sWriteCase{"FromTheNetworkEvenWhenEqual", 0, 1000, false, 250, [](tDriver& d) { d.WriteControllerValue(250); },
                   250, 250, Changed(250, "0.25")},
        sWriteCase{"FromTheNetworkOutsideTheBounds", 100, 200, false, 150,
                   [](tDriver& d) { d.WriteControllerValue(500); }, 500, 500, Changed(500, "1")},
        sWriteCase{"LevelBottomFromTheNetworkReadsAsOff", 0x0100, 0x8A00, true, 0x2000,
                   [](tDriver& d) { d.WriteControllerValue(0x0100); }, 0x0100, 0, Changed(0x0100, "0")},
        sWriteCase{"RangeFromQmlAnnouncesTwice",
                   0,
                   1000,
                   false,
                   50,
                   [](tDriver& d) { d.setRange(0, 100, false); },
                   50,
                   50,
                   {"rangeChanged()", "rangeChanged()"}},
        sWriteCase{"RangeFromTheNetworkAnnouncesOnce",
                   0,
                   1000,
                   false,
                   50,
                   [](tDriver& d) { d.WriteControllerRange(0, 100, true); },
                   50,
                   50,
                   {"rangeChanged()"}}),
    [](const ::testing::TestParamInfo<sWriteCase>& info) { return std::string(info.param.what); });

TEST(ControllerDriver, BoundsPositionsAndTheirProperties)
{
    // Built without arguments, as QML does it: the bounds span all the codes.
    tDriver qml;
    EXPECT_EQ(qml.property("min").toInt(), 0);
    EXPECT_EQ(qml.property("max").toInt(), 0xFFFF);
    EXPECT_EQ(qml.property("networkValue").toInt(), 0);

    tDriver level(nullptr, 0x0100, 0x8A00, true, 50);
    EXPECT_EQ(level.property("range").toInt(), 0x8900);
    EXPECT_EQ(level.valueFromNetworkValue(0), 0.0f);
    EXPECT_EQ(level.valueFromNetworkValue(0x8A00), 1.0f);
    EXPECT_EQ(level.valueFromNetworkValue(70000), 1.0f);
    // The middle of the range: (0x4580 - 0x0100) / 0x8900 = 17536 / 35072 = 0.5.
    EXPECT_FLOAT_EQ(level.valueFromNetworkValue(0x4580), 0.5f);

    // Equal bounds: no range, every position 0, no step.
    tDriver flat(nullptr, 7, 7, false, 50);
    // 9 lies above both bounds, yet the position stays 0: with a range of 0 there is nothing to
    // divide by.
    flat.WriteControllerValue(9);
    EXPECT_EQ(flat.property("range").toInt(), 0);
    EXPECT_EQ(flat.property("value").toFloat(), 0.0f);
    // Bounds upside down are taken over here, as the new minimum shows, but the range reads 0 and
    // not -5.
    flat.setRange(10, 5, false);
    EXPECT_EQ(flat.property("range").toInt(), 0);
    EXPECT_EQ(flat.property("min").toInt(), 10);
}

// The divider, 3 here, thins out the signal and not the reads: seven reads all return the value
// but emit only twice.
TEST(ControllerDriver, ReadsEmitControllerValueReadEveryDividerthTime)
{
    tDriver driver(nullptr, 0x0100, 0x8A00, true, 3);
    driver.WriteControllerValue(0x0100);
    QList<int> reads;
    QObject::connect(&driver, &tDriver::ControllerValueRead, [&](int value) { reads << value; });
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(driver.ReadControllerValue(), 0);
    // The stored code, not the level-type form that goes on the network.
    EXPECT_EQ(reads, (QList<int>{0x0100, 0x0100}));
    // Applying a delta reads too.
    driver.WriteControllerDelta(1);
    // The count goes on from the seven reads above, so the read made by the delta brings the third
    // signal.
    EXPECT_EQ(reads.size(), 3);
}

// ---------------------------------------------------------------------------------------------
// Encoder deltas

struct sDeltaCase
{
    const char* what;
    UWORD min;
    UWORD max;
    bool levelType;
    UWORD start;
    std::vector<SWORD> deltas;
    std::vector<int> values; // stored after each delta
    // The detents not yet used for a step after the last delta, signed like the turn they came
    // from. They count toward the next step.
    SWORD remainder;
};

class ControllerDeltas : public ::testing::TestWithParam<sDeltaCase>
{
};

// One driver takes the whole sequence, because the remainder of one delta carries over into the
// next. The value is noted after each delta, the remainder only at the end.
TEST_P(ControllerDeltas, MoveTheValueAsTheRangeAndTurnSay)
{
    const sDeltaCase& c = GetParam();
    tDriver driver(nullptr, c.min, c.max, c.levelType, 50);
    driver.WriteControllerValue(c.start);
    std::vector<int> values;
    for (SWORD delta : c.deltas) {
        driver.WriteControllerDelta(delta);
        values.push_back(driver.GetNetworkValue());
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(driver.GetDeltaRemainder(), c.remainder);
}

std::vector<SWORD> Repeat(SWORD delta, int times)
{
    return std::vector<SWORD>(size_t(times), delta);
}
// Joins runs of deltas into one sequence. JoinValues() does the same for the expected values, and
// both must come out equally long: the case over a range of 13 has 9 + 1 + 9 + 1 = 20 of each.
std::vector<SWORD> Join(std::initializer_list<std::vector<SWORD>> parts)
{
    std::vector<SWORD> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
std::vector<int> Same(int value, int times)
{
    return std::vector<int>(size_t(times), value);
}
std::vector<int> JoinValues(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Up to a range of 135, a step takes 136 / range detents, but at most 10. A range of 46 needs 2,
// so -3 moves one step down and leaves -1; a range of 10 would need 13 but needs 10, so 25 moves
// two steps and leaves 5. Above 135 no remainder is kept, and the share grows faster than the
// turn: in a range of 1000, 10 detents move 40, 13 move 67, 27 move 175 and 76 all of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerDeltas,
    ::testing::Values(
        sDeltaCase{"NoRange", 5, 5, false, 5, {1, -1, 100, 0}, {5, 5, 5, 5}, 0},
        // 136 / 13 = 10 detents per step; turning back starts from the remainder.
        sDeltaCase{"Range13", 0, 13, false, 0, Join({Repeat(1, 9), {1}, Repeat(-1, 9), {-1}}),
                   JoinValues({Same(0, 9), {1}, Same(1, 9), {0}}), 0},
        sDeltaCase{"Range46TwoDetentsPerStep", 0, 46, false, 10, {1, 1, 1, 1, -3}, {10, 11, 11, 12, 11}, -1},
        sDeltaCase{"Range100OneDetentPerStep", 0, 100, false, 50, {1, 3, -2}, {51, 54, 52}, 0},
        sDeltaCase{"Range10AtMostTenDetents", 0, 10, false, 0, {9, 1, 25}, {0, 1, 3}, 5},
        sDeltaCase{"Range135OneDetentPerStep", 0, 135, false, 0, {0, 2}, {0, 2}, 0},
        // Above 135: slow turns move their own size, fast ones a share of the range. A turn down
        // moves as far as the same turn up (taken from the turn's size, not from a negative share).
        sDeltaCase{"Range1000SlowTurnsBothWays", 0, 1000, false, 500, {1, 2, 3, -3, -1}, {501, 503, 506, 503, 502}, 0},
        // A zero delta is no turn: it moves nothing.
        sDeltaCase{"Range1000ZeroDelta", 0, 1000, false, 500, {0, 0}, {500, 500}, 0},
        sDeltaCase{"Range1000FastTurns", 0, 1000, false, 500, {10, -10, 13, 27, -27}, {540, 500, 567, 742, 567}, 0},
        sDeltaCase{"Range1000SeventySixDetentsCrossIt", 0, 1000, false, 0, {76, -76}, {1000, 0}, 0},
        sDeltaCase{"AtTheTop", 0, 1000, false, 1000, {1, 5}, {1000, 1000}, 0},
        sDeltaCase{"AtTheBottom", 0, 1000, false, 0, {-1, -50}, {0, 0}, 0},
        // A full-scale turn in one message.
        sDeltaCase{"FullScale", 0, 1000, false, 500, {32767, -32768}, {1000, 0}, 0},
        // Off is the bottom of a level-type range: a turn up from it moves into the range.
        sDeltaCase{"LevelTypeFromOff", 0x0100, 0x0200, true, 0, {1, -1, -1, 2}, {0x0101, 0x0100, 0x0100, 0x0102}, 0}),
    [](const ::testing::TestParamInfo<sDeltaCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------------------------
// A unit parameter and its range, linked through the system builder

class ControllerNetwork : public cDriverFixture
{
protected:
    // The unit's parameters: its value, the range of that value, and an encoder that reports turns
    // rather than positions.
    static constexpr UWORD kValue = PARAMETER_BASE;
    static constexpr UWORD kRange = PARAMETER_BASE + 1;
    static constexpr UWORD kEncoder = PARAMETER_BASE + 2;

    ControllerNetwork()
    {
        // What the unit holds before anything is linked; a driver linked to it takes this over.
        mUnit.Keep(kValue, Word(0x6000));
        // Five bytes: the lower and the upper bound, high byte first, then the level-type flag.
        // Here 0x4400 to 0x8A00, not a level.
        mUnit.Keep(kRange, {0x44, 0x00, 0x8A, 0x00, 0});
    }

    cUnitParameterObject mUnit{"Unit Gain", 3};
};

// Follows one value in both directions. What the driver is told by the unit must not go back to
// it, while what QML or the encoder changes must reach it.
TEST_F(ControllerNetwork, ValueRangeAndDeltasFlowBothWaysWithoutEcho)
{
    tDriver driver;
    // The encoder's link below finds the driver by this name, so it is set before any linking.
    driver.setNetObjectName("SM Gain Driver");
    QList<int> rangeChanges;
    QObject::connect(&driver, &tDriver::rangeChanged, [&] { rangeChanges << driver.GetMaximum(); });
    driver.LinkRange("Unit Gain", kRange, 0);
    driver.Link("Unit Gain", kValue, 0, true);
    // Link() connects the value only, so the encoder gets a link of its own, from the unit's
    // parameter to the driver's delta input.
    sParameterLinkingCommand encoder;
    encoder.SetSourcePath("Unit Gain");
    encoder.SourceParam = kEncoder;
    encoder.SetDestinationPath("SM Gain Driver");
    encoder.DestParam = M_CONTINUOUS_CONTROLLER_DELTA;
    gSystemBuilder->AddLinkCommandToList(encoder, false);
    // Carries out the links and brings the unit's range and value over; the checks that follow
    // rest on it.
    Settle();
    EXPECT_EQ(rangeChanges, QList<int>{0x8A00});
    EXPECT_EQ(driver.GetMinimum(), 0x4400);
    EXPECT_EQ(driver.GetNetworkValue(), 0x6000);
    // Gives an echo of the 0x6000 just received its chance to go out. The empty list checked below
    // shows that there was none.
    Tick();

    driver.SetNetworkValue(0x7000);
    driver.SetNetworkValue(0x7100);
    // Polling alone sends nothing: both writes wait for the tick, which then sends just the last
    // one, 0x7100.
    cFrameworkScope::PollAll();
    EXPECT_TRUE(mUnit.Received(kValue).empty());
    Tick();
    EXPECT_EQ(mUnit.Received(kValue), std::vector<tBytes>{Word(0x7100)});

    mUnit.Change(kValue, Word(0x5000));
    Tick();
    EXPECT_EQ(driver.GetNetworkValue(), 0x5000);
    // Still only the 0x7100 from before: the 0x5000 came from the unit and is not sent back.
    EXPECT_EQ(mUnit.Received(kValue).size(), 1u);

    // An encoder turn moves the value, which goes to the unit on the tick: ten detents in a
    // range of 0x4600 codes are 4 % of it.
    mUnit.Change(kEncoder, Word(10));
    Tick();
    // 4 % of 0x4600 = 17920 codes is 716.8, rounded to 717.
    EXPECT_EQ(driver.GetNetworkValue(), 0x5000 + 717);
    EXPECT_EQ(mUnit.Received(kValue).back(), Word(0x5000 + 717));

    // A level-type range: the bottom goes out as 0.
    mUnit.Change(kRange, {0x44, 0x00, 0x8A, 0x00, 0xFF});
    // The flag has to arrive before the write, or 0x4400 would be taken as an ordinary value and
    // go out unchanged.
    cFrameworkScope::PollAll();
    driver.SetNetworkValue(0x4400);
    Tick();
    EXPECT_EQ(mUnit.Received(kValue).back(), Word(0));

    // A range upside down is reported and leaves the bounds.
    cTraceCapture capture;
    // Lower 0x8000, upper 0x1000. The message is dropped as a whole: its level-type flag is 0, yet
    // the driver remains a level type.
    mUnit.Change(kRange, {0x80, 0x00, 0x10, 0x00, 0});
    cFrameworkScope::PollAll();
    EXPECT_TRUE(capture.Stop().contains("ControllerRangeUpper = 4096, is lower than ControllerRangeLower = 32768"));
    EXPECT_EQ(driver.GetMinimum(), 0x4400);
    EXPECT_EQ(driver.GetMaximum(), 0x8A00);
    EXPECT_TRUE(driver.GetLevelType());
}

// With reverse links the driver is the source, so linking gives the unit the driver's value and
// range instead of the other way round.
TEST_F(ControllerNetwork, NamedAtConstructionLinksAndReverseLinks)
{
    tDriver driver("SM Monitor Level Driver", 0x4400, 0x8A00, false, 50, nullptr);
    // Unlike the 0x6000 the unit keeps, so the check below can tell which side has won.
    driver.WriteControllerValue(0x5555);
    driver.ReverseLink("Unit Gain", kValue, 0, false);
    driver.ReverseLinkRange("Unit Gain", kRange, 0);
    Settle();
    EXPECT_EQ(mUnit.Received(kValue), std::vector<tBytes>{Word(0x5555)});
    // The bounds and flag given to the constructor, in the same five-byte layout the unit uses for
    // its own range.
    EXPECT_EQ(mUnit.Received(kRange), (std::vector<tBytes>{{0x44, 0x00, 0x8A, 0x00, 0}}));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The gain and text QML reads in place of decoding the code, and dB writes

namespace {

struct sGainFaceCase
{
    const char* what;
    UWORD min;
    UWORD max;
    bool levelType;
    tAction write;
    // The stored code is listed beside the gain because they can part: a level's bottom stored as
    // 0x0100 still shows as off.
    UWORD stored;
    double dB;
    const char* text;
};

class ControllerGainFace : public ::testing::TestWithParam<sGainFaceCase>
{
};

TEST_P(ControllerGainFace, ShowsTheStoredCodeAsAGain)
{
    const sGainFaceCase& c = GetParam();
    tDriver driver(nullptr, c.min, c.max, c.levelType, 50);
    c.write(driver);
    EXPECT_EQ(driver.GetNetworkValue(), c.stored);
    // Through the properties, as QML reads them.
    EXPECT_DOUBLE_EQ(driver.property("dB").toDouble(), c.dB);
    EXPECT_EQ(driver.property("text").toString(), QString::fromLatin1(c.text));
}

// The three ways a value arrives: from the network, as a code from QML, and in dB from QML. Each
// captures its argument by value, since the action runs long after the call that made it.
const auto kNetwork = [](UWORD code) { return tAction([code](tDriver& d) { d.WriteControllerValue(code); }); };
const auto kQmlCode = [](int code) { return tAction([code](tDriver& d) { d.setProperty("networkValue", code); }); };
const auto kQmlDb = [](double dB) { return tAction([dB](tDriver& d) { d.setProperty("dB", dB); }); };

// A dB write goes to the nearest code and is then held in the range: 0.3 * 256 = 76.8 becomes 77,
// which is 0x804D, and 40 dB ends at the top, 24 dB. In the level range the bottom overrides the
// plain conversion: 0x0100 would be -127 dB by its code but reads as off. From QML the bottom is
// stored as 0, from the network as it came.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerGainFace,
    ::testing::Values(
        // A trim: -24 to +24 dB.
        sGainFaceCase{"unity", 0x6800, 0x9800, false, kQmlCode(0x8000), 0x8000, 0.0, "0.0 dB"},
        sGainFaceCase{"bottom", 0x6800, 0x9800, false, kQmlCode(0x6800), 0x6800, -24.0, "-24.0 dB"},
        sGainFaceCase{"top", 0x6800, 0x9800, false, kNetwork(0x9800), 0x9800, 24.0, "24.0 dB"},
        sGainFaceCase{"half a dB", 0x6800, 0x9800, false, kNetwork(0x7F80), 0x7F80, -0.5, "-0.5 dB"},
        sGainFaceCase{"dB write", 0x6800, 0x9800, false, kQmlDb(-6.0), 0x7A00, -6.0, "-6.0 dB"},
        sGainFaceCase{"dB write to 1/256", 0x6800, 0x9800, false, kQmlDb(0.3), 0x804D, 77.0 / 256, "0.3 dB"},
        sGainFaceCase{"dB write above the top", 0x6800, 0x9800, false, kQmlDb(40.0), 0x9800, 24.0, "24.0 dB"},
        sGainFaceCase{"dB write below the bottom", 0x6800, 0x9800, false, kQmlDb(-90.0), 0x6800, -24.0, "-24.0 dB"},
        // A level: its bottom is off, however it arrives.
        sGainFaceCase{"off from the network", 0x0100, 0x8A00, true, kNetwork(0), 0, cCodeText::kOffDb, "-Inf dB"},
        sGainFaceCase{"bottom from the network", 0x0100, 0x8A00, true, kNetwork(0x0100), 0x0100, cCodeText::kOffDb,
                      "-Inf dB"},
        sGainFaceCase{"bottom from QML", 0x0100, 0x8A00, true, kQmlCode(0x0100), 0, cCodeText::kOffDb, "-Inf dB"},
        sGainFaceCase{"off as dB", 0x0100, 0x8A00, true, kQmlDb(-200.0), 0, cCodeText::kOffDb, "-Inf dB"},
        sGainFaceCase{"above the bottom", 0x0100, 0x8A00, true, kQmlDb(-60.0), 0x4400, -60.0, "-60.0 dB"},
        sGainFaceCase{"level top", 0x0100, 0x8A00, true, kNetwork(0x8A00), 0x8A00, 10.0, "10.0 dB"}),
    [](const ::testing::TestParamInfo<sGainFaceCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a case name, so "dB write to
        // 1/256" becomes "dB_write_to_1_256". Two descriptions must not become the same name, as
        // names have to be unique.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The gain and the text have no signal of their own here: a page bound to them relies on
// ValuePropertyChanged(), which therefore has to follow a dB write too.
TEST(ControllerGainFace, AnnouncesTheGainWithTheCode)
{
    tDriver driver(nullptr, 0x6800, 0x9800, false, 50);
    cSignalLog log(&driver);
    driver.setProperty("dB", 3.0);
    EXPECT_TRUE(log.Take().contains(QStringLiteral("ValuePropertyChanged()")));
    // The same code again is no change.
    driver.setProperty("dB", 3.0);
    // 3.0 dB gives 0x8300 both times, and an equal code from QML is dropped. Take() above has
    // emptied the log, so only the second write counts.
    EXPECT_TRUE(log.Take().isEmpty());
}

// textOf() gives the text of a code that is not stored, for instance for a scale beside a fader,
// in the same format as the text property.
TEST(ControllerGainFace, TextOfAnyCodeInItsMakersFormat)
{
    tDriver driver(nullptr, 0x8500, 0xBC00, false, 50);
    const cVNCCFormat wholeDb(cVNCCFormat::GAIN_OFFSET_DB, cVNCCFormat::NO_DECIMAL_PLACES, false);
    QString text;
    // Called by name through the meta-object, as QML reaches it. 0x8A80 is 0xA80 / 256 = 10.5 dB.
    QMetaObject::invokeMethod(&driver, "textOf", Q_RETURN_ARG(QString, text), Q_ARG(int, 0x8A80));
    EXPECT_EQ(text, QStringLiteral("10.5 dB"));
    driver.SetFormat(&wholeDb);
    QMetaObject::invokeMethod(&driver, "textOf", Q_RETURN_ARG(QString, text), Q_ARG(int, 0x8A80));
    // Cut, not rounded: 10.5 dB shows as 10 in whole dB.
    EXPECT_EQ(text, QStringLiteral("10 dB"));
    driver.WriteControllerValue(0x9000);
    // The text property follows the new format as well: 0x9000 is 0x1000 / 256 = 16 dB.
    EXPECT_EQ(driver.property("text").toString(), QStringLiteral("16 dB"));
}

} // namespace

} // namespace ControllerDriverTest
