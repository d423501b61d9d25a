// The unit's model of a remote-controller LCD, seen by recording objects in place of the
// controller's screen: the links it queues and what a fresh link fetches, each setter's message
// byte for byte, and what a later subscriber of each parameter gets from the stored state.
#include "UnitFirmware/Core/IPControllers/IPCtlrLCDScreenManager.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace IPCtlrLCDScreenManagerTest {
namespace {

using tBytes = std::vector<UBYTE>;
using tSeen = std::vector<std::pair<UWORD, tBytes>>;
using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;

// Texts travel with their terminating zero, so an empty text is still one byte.
tBytes Text(const std::string& text)
{
    tBytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

tBytes operator+(tBytes a, const tBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// The parameter messages an object received, in order.
tSeen ParameterMessages(const cRecordingNetObject& object)
{
    // Messages below PARAMETER_BASE are left out, so that the comparisons see parameter traffic
    // alone.
    tSeen seen;
    for (const vntest::sSeenMessage& message : object.Received())
        if (message.method >= PARAMETER_BASE)
            seen.emplace_back(message.method, message.payload);
    return seen;
}

// Links are made by object name, so this must be the name mScreen is built with.
const char* const kScreen = "IP Controller LCD Screen 01";

// Holds a manager and a recording object that plays the screen, unlinked at first: each test
// chooses how to subscribe it, if at all. The framework is declared first so that it is built
// before both objects and destroyed after them.
class LCDScreenManager : public ::testing::Test
{
protected:
    /// A subscriber of one parameter made after the fact, answered from the stored state.
    tSeen LateSubscriberOf(UWORD parameter)
    {
        // Lives on the stack, so it is taken off the inform list again before its handle goes
        // away.
        cRecordingNetObject late("LCD Simulator", 13);
        // The 1 asks for a sync-up, which makes the manager answer from its stored state; the
        // setter tests pass 0 there to get changes alone.
        mManager.AddObjectToInformList(0, late.GetHandle(), parameter, parameter, 0, 1, false);
        cFrameworkScope::PollAll();
        mManager.RemoveObjectFromInformList(0, late.GetHandle(), parameter, parameter, false);
        return ParameterMessages(late);
    }

    cFrameworkScope mFramework{true};
    cRecordingNetObject mScreen{kScreen, 13};
    cIPCtlrLCDScreenManager mManager{"RQA 07", 2};
};

TEST_F(LCDScreenManager, IsNamedAfterItsControllerAndLCD)
{
    EXPECT_STREQ(mManager.GetName(), "RQA 07 LCD Screen Manager 02");
    EXPECT_EQ(mManager.GetNumberOfParameters(), 13);
}

// Thirteen one-way links, the ten value links synchronised first; a fresh link fetches the state
// of a new manager and nothing of the button states or the meter.
TEST_F(LCDScreenManager, LinksEveryParameterAndAFreshLinkFetchesTheInitialState)
{
    mManager.LinkToLCDScreen(kScreen);
    std::vector<std::string> queued;
    // Reads the queue before Settle works it off. A two-way link would add "both" to its line, so
    // the expected lines without it show the links to be one-way.
    for (const sParameterLinkingCommand& c : cSystemBuilderTestPeer(*gSystemBuilder).Queue())
        queued.push_back(std::string(c.mSourcePath) + " " + std::to_string(c.SourceParam) + " > " + c.mDestinationPath +
                         " " + std::to_string(c.DestParam) + (c.Sync ? " sync" : "") + (c.Bidirect ? " both" : ""));
    const std::string from = "RQA 07 LCD Screen Manager 02 ";
    const std::string to = std::string(" > ") + kScreen + " ";
    std::vector<std::string> expected;
    for (int parameter : {4096, 4097, 4098, 4100, 4101, 4102, 4103, 4105, 4107, 4108})
        expected.push_back(from + std::to_string(parameter) + to + std::to_string(parameter) + " sync");
    for (int parameter : {4099, 4106, 4104})
        expected.push_back(from + std::to_string(parameter) + to + std::to_string(parameter));
    EXPECT_EQ(queued, expected);

    vntest::Settle();
    EXPECT_TRUE(cSystemBuilderTestPeer(*gSystemBuilder).Queue().empty());
    // The initial north and south widgets are of type 0 with an empty text: 4098 is the type and
    // the terminator, and 4105 has an alignment byte between them.
    const tSeen fetched = ParameterMessages(mScreen);
    EXPECT_EQ(fetched, (tSeen{{4096, {4}},
                              {4097, {0}},
                              {4098, {0, 0}},
                              {4100, {0}},
                              {4101, {0}},
                              {4102, {0}},
                              {4103, {0}},
                              {4105, {0, 0, 0}},
                              {4107, {0}},
                              {4108, {0}}}));
    for (UWORD parameter = 4096; parameter <= 4108; ++parameter)
        EXPECT_EQ(mManager.GetInformList(parameter).size(), 1u) << parameter;
}

// One setter call and its two effects: the message a linked screen gets at once, and what is kept
// for later subscribers. The two differ where the manager sends a value as given but stores it
// shortened or normalised.
struct sCase
{
    const char* label;
    std::function<void(cIPCtlrLCDScreenManager&)> set;
    UWORD parameter;
    std::vector<tBytes> sent;   // what the linked screen receives
    std::vector<tBytes> replay; // what a later subscriber of the parameter receives
    // One pattern has to cover the traces of both steps, since a single expectation spans them.
    const char* report;         // the error report the setter and the replay cause, or null
};

// Found by googletest through the argument's namespace; it prints the label in place of the
// object's raw bytes.
void PrintTo(const sCase& c, std::ostream* os)
{
    *os << c.label;
}

// Longer than both text limits, 11 and 10 characters. It must stay above kCases, whose
// initialisers read it, because statics in one file are initialised in order of definition.
const std::string kFourteen = "Fourteen chars";
// Matches what is traced when a subscriber asks for a sync-up of 4099, 4104 or 4106, which are not
// replayed by themselves.
const char* const kNoSync = ".*UpdateNewObject needs overloading.*|.*Object Name: \"RQA 07 LCD.*|.*Adjusted.*";

// Button messages are type, 0, image, state and text, so "Mute" makes 4 + 4 + 1 = 9 bytes. A north
// text is type and text; a south text has the alignment between them. A button state other than 0
// is stored as 1: state 5 goes out as 5 inside the widget message but is replayed as 1, while the
// separate state setters send 1 already.
const sCase kCases[] = {
    {"backlight colour",
     [](cIPCtlrLCDScreenManager& m) { m.SetLCDChannelColour(IPCTLR_LCD_BACKLIGHT_RED); },
     4096,
     {{1}},
     {{1}},
     nullptr},
    {"north button: nine bytes both times",
     [](cIPCtlrLCDScreenManager& m) { m.SetNorthWidget(LCD_NORTH_WIDGET_BUTTON, "Mute", LCD_BUTTON_IMAGE_GREEN, 1); },
     4098,
     {tBytes{1, 0, 2, 1} + Text("Mute")},
     {tBytes{1, 0, 2, 1} + Text("Mute")},
     nullptr},
    {"north button state 5: sent as given, kept as on",
     [](cIPCtlrLCDScreenManager& m) { m.SetNorthWidget(LCD_NORTH_WIDGET_BUTTON, "On", LCD_BUTTON_IMAGE_RED, 5); },
     4098,
     {tBytes{1, 0, 1, 5} + Text("On")},
     {tBytes{1, 0, 1, 1} + Text("On")},
     nullptr},
    {"north text: sent whole, kept to 11 characters",
     [](cIPCtlrLCDScreenManager& m) {
         // The image and state passed with a text widget have no effect on the message: neither is
         // in it.
         m.SetNorthWidget(LCD_NORTH_WIDGET_TEXT, kFourteen.c_str(), LCD_BUTTON_IMAGE_RED, 1);
     },
     4098,
     {tBytes{0} + Text(kFourteen)},
     {tBytes{0} + Text("Fourteen ch")},
     nullptr},
    {"north type 2: kept, reported, never sent",
     [](cIPCtlrLCDScreenManager& m) { m.SetNorthWidget(eLCDNorthWidgetType(2), "X", LCD_BUTTON_IMAGE_RED, 1); },
     4098,
     {},
     {},
     ".*Unknown LCD North Widget Type.*"},
    {"north state 5 is on", [](cIPCtlrLCDScreenManager& m) { m.SetNorthWidgetState(5); }, 4099, {{1}}, {}, kNoSync},
    {"north state off", [](cIPCtlrLCDScreenManager& m) { m.SetNorthWidgetState(0); }, 4099, {{0}}, {}, kNoSync},
    {"first middle text: sent whole, kept to 11 characters",
     [](cIPCtlrLCDScreenManager& m) { m.SetMidAreaText1(kFourteen.c_str()); },
     4100,
     {Text(kFourteen)},
     {Text("Fourteen ch")},
     nullptr},
    {"second middle text: sent whole, kept to 10 characters",
     [](cIPCtlrLCDScreenManager& m) { m.SetMidAreaText2(kFourteen.c_str()); },
     4101,
     {Text(kFourteen)},
     {Text("Fourteen c")},
     nullptr},
    {"short middle text",
     [](cIPCtlrLCDScreenManager& m) { m.SetMidAreaText1("-6 dB"); },
     4100,
     {Text("-6 dB")},
     {Text("-6 dB")},
     nullptr},
    {"east type",
     [](cIPCtlrLCDScreenManager& m) { m.SetEastWidgetType(LCD_EAST_WIDGET_FADER_AND_METER); },
     4102,
     {{3}},
     {{3}},
     nullptr},
    {"east fader", [](cIPCtlrLCDScreenManager& m) { m.SetEastWidgetFaderValue(200); }, 4103, {{200}}, {{200}}, nullptr},
    {"east meter", [](cIPCtlrLCDScreenManager& m) { m.SetEastWidgetMeterUpdate(77); }, 4104, {{77}}, {}, kNoSync},
    {"south text left-aligned",
     [](cIPCtlrLCDScreenManager& m) {
         m.SetSouthWidget(LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_LEFT, "Left", LCD_BUTTON_IMAGE_GREY, 0);
     },
     4105,
     {tBytes{0, 1} + Text("Left")},
     {tBytes{0, 1} + Text("Left")},
     nullptr},
    {"south text right-aligned, kept to 11 characters",
     [](cIPCtlrLCDScreenManager& m) {
         m.SetSouthWidget(LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_RIGHT, kFourteen.c_str(), LCD_BUTTON_IMAGE_GREY, 0);
     },
     4105,
     {tBytes{0, 2} + Text(kFourteen)},
     {tBytes{0, 2} + Text("Fourteen ch")},
     nullptr},
    {"south button",
     [](cIPCtlrLCDScreenManager& m) {
         // The alignment isn't sent for a button: the second byte is 0, although left, which is 1
         // in a text message, is passed.
         m.SetSouthWidget(LCD_SOUTH_WIDGET_BUTTON, TEXT_HALIGN_LEFT, "Src", LCD_BUTTON_IMAGE_YELLOW, 3);
     },
     4105,
     {tBytes{1, 0, 3, 3} + Text("Src")},
     {tBytes{1, 0, 3, 1} + Text("Src")},
     nullptr},
    {"south pan bar: the type byte alone",
     [](cIPCtlrLCDScreenManager& m) {
         // Text, image and state are dropped for a bar, whose value has a setter and a parameter
         // of its own, 4108 for pan and 4107 for gain.
         m.SetSouthWidget(LCD_SOUTH_WIDGET_PAN, TEXT_HALIGN_LEFT, "ignored", LCD_BUTTON_IMAGE_RED, 1);
     },
     4105,
     {{3}},
     {{3}},
     nullptr},
    {"south gain bar: the type byte alone",
     [](cIPCtlrLCDScreenManager& m) {
         m.SetSouthWidget(LCD_SOUTH_WIDGET_GAIN, TEXT_HALIGN_CENTRE, "", LCD_BUTTON_IMAGE_RED, 0);
     },
     4105,
     {{2}},
     {{2}},
     nullptr},
    {"south type 4: kept, reported, never sent",
     [](cIPCtlrLCDScreenManager& m) {
         // An unknown type sends nothing from the setter, nor to a later subscriber, whose sync-up
         // finds that type still stored.
         m.SetSouthWidget(eLCDSouthWidgetType(4), TEXT_HALIGN_CENTRE, "X", LCD_BUTTON_IMAGE_RED, 0);
     },
     4105,
     {},
     {},
     ".*Unknown LCD South Widget Type.*"},
    {"south state 9 is on", [](cIPCtlrLCDScreenManager& m) { m.SetSouthWidgetState(9); }, 4106, {{1}}, {}, kNoSync},
    {"south gain", [](cIPCtlrLCDScreenManager& m) { m.SetSouthGainWidgetValue(255); }, 4107, {{255}}, {{255}}, nullptr},
    {"pan fully left",
     [](cIPCtlrLCDScreenManager& m) { m.SetSouthPanWidgetValue(-128); },
     4108,
     {{0x80}},
     {{0x80}},
     nullptr},
    {"pan right", [](cIPCtlrLCDScreenManager& m) { m.SetSouthPanWidgetValue(127); }, 4108, {{0x7F}}, {{0x7F}}, nullptr},
};

class LCDScreenManagerSetters : public LCDScreenManager, public ::testing::WithParamInterface<sCase>
{
};

TEST_P(LCDScreenManagerSetters, SendAtOnceAndReplayTheStoredState)
{
    const sCase& c = GetParam();
    // Linked to every parameter without a sync-up: only the setter's message arrives.
    for (UWORD parameter = 4096; parameter <= 4108; ++parameter)
        mManager.AddObjectToInformList(0, mScreen.GetHandle(), parameter, parameter, 0, 0, false);

    // Declared at this level so that it outlives the setter and covers the late subscriber's
    // sync-up too, where the kNoSync traces arise.
    std::unique_ptr<cExpectErrorTraces> report;
    if (c.report)
        report = std::make_unique<cExpectErrorTraces>(c.report);
    c.set(mManager);
    cFrameworkScope::PollAll();
    tSeen sent;
    for (const tBytes& payload : c.sent)
        sent.emplace_back(c.parameter, payload);
    EXPECT_EQ(ParameterMessages(mScreen), sent);

    tSeen replay;
    for (const tBytes& payload : c.replay)
        replay.emplace_back(c.parameter, payload);
    EXPECT_EQ(LateSubscriberOf(c.parameter), replay);
}

// Each row runs as a test of its own with a new fixture, so rows can't inherit state from one
// another.
INSTANTIATE_TEST_SUITE_P(Setters, LCDScreenManagerSetters, ::testing::ValuesIn(kCases));

// The mix-send colour is never set: its subscriber gets 0, and a change of everything else leaves
// it unsent.
TEST_F(LCDScreenManager, AnswersTheMixSendColourWithZero)
{
    // Subscribed to 4097 alone, so the other parameters' messages can't arrive and an empty record
    // means the colour was not sent.
    mManager.AddObjectToInformList(0, mScreen.GetHandle(), 4097, 4097, 0, 0, false);
    for (const sCase& c : kCases) {
        cExpectErrorTraces reports; // the cases' own
        c.set(mManager);
    }
    cFrameworkScope::PollAll();
    EXPECT_TRUE(ParameterMessages(mScreen).empty());
    EXPECT_EQ(LateSubscriberOf(4097), (tSeen{{4097, {0}}}));
}

// A second screen linked after the state changed is painted with that state as a whole.
TEST_F(LCDScreenManager, AScreenLinkedLaterGetsTheStateAsItStands)
{
    mManager.SetLCDChannelColour(IPCTLR_LCD_BACKLIGHT_CYAN);
    mManager.SetNorthWidget(LCD_NORTH_WIDGET_BUTTON, "Mute", LCD_BUTTON_IMAGE_RED, 1);
    // Changes the state byte within the stored button: the 1 given above is replayed as 0, in {1,
    // 0, 1, 0}.
    mManager.SetNorthWidgetState(0);
    mManager.SetMidAreaText1("Main Hall");
    mManager.SetMidAreaText2("-10.0 dB");
    mManager.SetEastWidgetType(LCD_EAST_WIDGET_FADER);
    mManager.SetEastWidgetFaderValue(180);
    // The meter isn't stored for replay: this 90 must not be among what the second screen fetches.
    mManager.SetEastWidgetMeterUpdate(90);
    mManager.SetSouthWidget(LCD_SOUTH_WIDGET_TEXT, TEXT_HALIGN_RIGHT, "Zone 3", LCD_BUTTON_IMAGE_GREY, 0);
    // Kept although the south widget is a text at this point: gain and pan are replayed regardless
    // of it.
    mManager.SetSouthGainWidgetValue(12);
    // A signed value in one byte: -3 is sent as 256 - 3 = 253, which is 0xFD.
    mManager.SetSouthPanWidgetValue(-3);
    cFrameworkScope::PollAll();

    cRecordingNetObject second("IP Controller LCD Screen 02", 13);
    mManager.LinkToLCDScreen("IP Controller LCD Screen 02");
    vntest::Settle();
    EXPECT_EQ(ParameterMessages(second), (tSeen{{4096, {6}},
                                                {4097, {0}},
                                                {4098, tBytes{1, 0, 1, 0} + Text("Mute")},
                                                {4100, Text("Main Hall")},
                                                {4101, Text("-10.0 dB")},
                                                {4102, {2}},
                                                {4103, {180}},
                                                {4105, tBytes{0, 2} + Text("Zone 3")},
                                                {4107, {12}},
                                                {4108, {0xFD}}}));
    // The linked screen follows each change, the meter too.
    mManager.SetEastWidgetMeterUpdate(91);
    // The second screen is linked by now, so the new meter value reaches it as a live change, last
    // in its record.
    cFrameworkScope::PollAll();
    EXPECT_EQ(ParameterMessages(second).back(), (std::pair<UWORD, tBytes>{4104, {91}}));
    EXPECT_EQ(mManager.GetInformList(4104).size(), 1u);
}

} // namespace
} // namespace IPCtlrLCDScreenManagerTest
