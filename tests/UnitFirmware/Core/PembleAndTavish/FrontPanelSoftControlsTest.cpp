// The front panel's screen-taking soft keys over a real "Unit Front Panel" (temporary store, a
// drawing that records texts): the level bar and meter strips pixel by pixel as the records a
// subscriber gets, the links each control asks for, the level control's screen, the source
// control's level steps, list and choice, and the preset control's list and recall.
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelSoftControls.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/SoftControls/UnitSoftControlSetting.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXIToSPIVideoController.h"
#include "UnitFirmware/Core/PembleAndTavish/FPMainframeSceneHeaderGetter.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vntest;

namespace FrontPanelSoftControlsTest {
namespace {

using P = cFrontPanel;
using S = cSoftControlSetting;
using tBytes = std::vector<UBYTE>;
using cSource = cFrontPanelSourceSelectSoftControl;

// Registered while statics are initialised, before any test runs. googletest takes ownership of
// the environment, so nothing here may delete it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

// Qt's colours of these names.
constexpr ULONG kGray = 0xFFA0A0A4, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
// The bright shade marks lit meter rows and the dark shade below unlit ones. They differ only in
// 0xFF against 0x80, so an exact byte comparison tells lit from unlit.
constexpr ULONG kRed = 0xFFFF0000, kYellow = 0xFFFFFF00, kGreen = 0xFF00FF00;
constexpr ULONG kDarkRed = 0xFF800000, kDarkYellow = 0xFF808000, kDarkGreen = 0xFF008000;

// The arguments of one DrawText call. The colour is not kept, so tests check colours through the
// frames in the panel's mirror instead.
struct sText
{
    QRect rect;
    std::string text;
    int pixelSize;
    bool bold;
};

/// The built-in shapes; texts recorded, not drawn.
class cTextRecordingDrawing : public cScreenDrawing
{
public:
    // The image is left untouched, so no glyph changes a pixel and the pixel checks on the mirror
    // do not depend on a font.
    void DrawText(cScreenImage&, QRect rect, const QString& text, const sFont& font, ULONG) override
    {
        mTexts.push_back({rect, text.toStdString(), font.mPixelSize, font.mBold});
    }
    std::vector<sText> mTexts;
};

/// One run of rows of a strip in one colour.
struct sRows
{
    // Both ends are included and are screen rows, 20 to 99 for a strip, not offsets within it.
    int first;
    int last;
    ULONG colour;
};

/// The 1204-byte record of a 5 x 80 strip at column left whose columns are given top to bottom
/// (edge: the outer two columns, inside: the middle three).
tBytes Strip(int left, const std::vector<sRows>& edge, const std::vector<sRows>& inside)
{
    // Header of left, top, width and height, one byte each, then three bytes per pixel: 4 + 5 * 80
    // * 3 = 1204.
    tBytes record{UBYTE(left), 20, 5, 80};
    // Pixels go column by column: the outer loop is x, so the 80 rows of one column are written
    // before the next column starts.
    for (int x = 0; x < 5; ++x) {
        const std::vector<sRows>& rows = (x == 0 || x == 4) ? edge : inside;
        for (int y = 20; y <= 99; ++y) {
            ULONG colour = 0x12345678; // a row no run covers shows as a mismatch
            // Where runs overlap the later one wins, since the search does not stop at the first
            // match.
            for (const sRows& run : rows)
                if (y >= run.first && y <= run.last)
                    colour = run.colour;
            // Red, green, blue; the alpha byte is dropped, so a record cannot show a difference in
            // alpha.
            record.push_back(UBYTE(colour >> 16));
            record.push_back(UBYTE(colour >> 8));
            record.push_back(UBYTE(colour));
        }
    }
    return record;
}

// Builds a setting for a function code. The caller's fill writes the part of mData that belongs to
// the code, such as mLevel for a level and mSceneSelect for a preset range.
cUnitSoftControlSetting Setting(int code, const std::function<void(S::sData&)>& fill)
{
    cUnitSoftControlSetting setting;
    setting.mFunction = S::eSoftControlFunction(code);
    fill(setting.mData);
    return setting;
}

// A real panel with the editor as its subscriber, plus one control under test at a time. Members
// are destroyed in reverse order of declaration, so the framework and the directory outlive the
// objects that use them; what needs a stricter order is released in TearDown.
class PanelKeysBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        // Installed before the panel is made, so that any text drawn from its construction on goes
        // to the recorder.
        cScreenDrawing::Install(&mDrawing);
        // Zones 0 to 15 exist; FactoryRowsWithAPanel uses 16 as the first one past the end.
        mConfiguration.SetNumberOfZones(16);
        // Pair 1 is channels 2 and 3: channel 2 stands for the pair and has two meters, channel 3
        // is its right half and gets no control of its own.
        mConfiguration.SetInputStereoPair(1, true);
        mConfiguration.SetZoneStereoPair(1, true);
        mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
        cPollLockGuard lock;
        mPanel = MakeNetObject<P>(*mStore, mConfiguration, UBYTE(8), mVideo, nullptr, nullptr, mMapper, false);
        // The editor gets the screen records under their own method number, which is how
        // TakeRecords recognises them.
        mPanel->AddObjectToInformList(0, mEditor.GetHandle(), P::kScreen, P::kScreen, 0, 0, false);
    }
    // Users go before what they use: the control was given a raw pointer to the panel, and the
    // panel a reference to the store. The drawing is uninstalled last, before the member it points
    // to is destroyed.
    void TearDown() override
    {
        {
            cPollLockGuard lock;
            mControl.reset();
            mPanel.reset();
        }
        mStore.reset();
        cScreenDrawing::Install(nullptr);
    }
    /// Screen records (4116) received since the last call.
    std::vector<tBytes> TakeRecords()
    {
        // Records still queued would be missed without this poll.
        cFrameworkScope::PollAll();
        std::vector<tBytes> records;
        const std::vector<sSeenMessage> seen = mEditor.Received();
        for (size_t i = mSeen; i < seen.size(); ++i)
            if (seen[i].method == P::kScreen)
                records.push_back(seen[i].payload);
        // Moves past messages of other methods too, so each call starts at what arrived after the
        // previous one.
        mSeen = seen.size();
        return records;
    }
    // Empties the recorder without polling: texts are recorded the moment a control draws them.
    std::vector<std::string> TakeTexts()
    {
        std::vector<std::string> texts;
        for (const sText& text : mDrawing.mTexts)
            texts.push_back(text.text);
        mDrawing.mTexts.clear();
        return texts;
    }
    /// Messages the editor got from the control under test under method.
    std::vector<tBytes> Sent(UWORD method) const
    {
        // Unlike TakeRecords this consumes nothing and does not poll. It returns what came since
        // Make, so a second call repeats earlier messages and a test can check that the total has
        // not grown.
        std::vector<tBytes> values;
        const std::vector<sSeenMessage> seen = mEditor.Received();
        for (size_t i = mSentFrom; i < seen.size(); ++i)
            if (seen[i].method == method + 1000)
                values.push_back(seen[i].payload);
        return values;
    }
    /// Makes the control under test, and subscribes the editor to its parameters (as method
    /// + 1000, apart from the panel's records).
    template <typename T, typename... tArgs>
    T* Make(tArgs&&... args)
    {
        cPollLockGuard lock;
        // The old control goes first, so two controls of one name never exist together;
        // SourceLevelSteps makes "Source Key" once per case.
        mControl.reset();
        // What earlier controls sent stays in the editor's list, so Sent starts counting from
        // here.
        mSentFrom = mEditor.Received().size();
        auto control = MakeNetObject<T>(std::forward<tArgs>(args)...);
        // Valid until the next Make or TearDown; mControl keeps the ownership.
        T* raw = control.get();
        // The offset is needed because a source control has a parameter 4116 of its own, which
        // would otherwise be taken for a screen record.
        for (UWORD method = 4096; method < 4096 + raw->GetNumberOfParameters(); ++method)
            raw->AddObjectToInformList(0, mEditor.GetHandle(), UWORD(method + 1000), method, 0, 0, false);
        mControl = std::move(control);
        return raw;
    }
    // Addresses the control by name through the framework, so a control must have been made first.
    void To(UWORD method, const tBytes& payload) { SendFrom(mClient, mControl->GetName(), method, payload); }
    /// Hands the message to the control at once, leaving the system builder's queue as it is.
    void Deliver(UWORD method, const tBytes& payload)
    {
        // Calls the control's entry point directly instead of polling, so that links the handler
        // queues can still be read by LinksTo afterwards.
        cVNNetMessage message;
        message.SetMethod(method);
        vntest::AppendPayload(message, payload);
        cPollLockGuard lock;
        mControl->EntrypointMessage(message);
    }
    /// Links queued for the control under test, as "source:parameter>own[s][b]".
    std::vector<std::string> LinksTo(const char* name) const
    {
        // Reads the queue without emptying it and keeps its order, which the tests compare too.
        // Links of earlier controls remain in it, so a test that checks links needs a name of its
        // own for each control.
        std::vector<std::string> links;
        for (const sParameterLinkingCommand& link : cSystemBuilderTestPeer(*gSystemBuilder).Queue())
            if (std::strcmp(link.mDestinationPath, name) == 0)
                links.push_back(std::string(link.mSourcePath) + ":" + std::to_string(link.SourceParam) + ">" +
                                std::to_string(link.DestParam) + (link.Sync ? "s" : "") + (link.Bidirect ? "b" : ""));
        return links;
    }

    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cTextRecordingDrawing mDrawing;
    cMixerConfiguration mConfiguration{32, 32};
    cLinuxMemoryMapper mMapper;
    cAXIToSPIVideoController mVideo{mMapper};
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    tNetObjectPtr<P> mPanel;
    tNetObjectPtr<cNetObject> mControl;
    // Subscriber to both the panel's screen records and the parameters of the control under test.
    cRecordingNetObject mEditor{"Editor", 64};
    // Sender of the messages in To, apart from the editor so that what a test sends does not mix
    // with what the editor receives.
    cRecordingNetObject mClient{"Client", 4};
    // Index into the editor's messages of the first one TakeRecords has not looked at.
    size_t mSeen = 0;
    // Index into the editor's messages at the time of the last Make, where Sent begins.
    size_t mSentFrom = 0;
};

// High byte first: 32768 becomes 0x80, 0x00.
tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value)};
}

// Includes the terminating zero; DamagedMessagesToEveryParameter sends text without one on
// purpose.
tBytes Text(const char* text)
{
    tBytes bytes(text, text + std::strlen(text));
    bytes.push_back(0);
    return bytes;
}

// ---- Bars ----

TEST(FrontPanelBars, PixelCounts)
{
    // There are 256 level steps to a dB, so the 69 dB from 17664 to 35328 spread over 80 pixels at
    // 220.8 steps each, rounded down. 220 steps above the bottom (17884) still give 0, 221 give 1,
    // and 32768 gives 15104 / 220.8 = 68.
    struct sCase
    {
        UWORD level;
        int pixels;
    };
    // -59 dB and below nothing; 0 dB 68; +10 dB the whole 80; the top word 216, kept in a byte.
    for (const sCase& c : {sCase{0, 0}, sCase{17664, 0}, sCase{17665, 0}, sCase{17884, 0}, sCase{17885, 1},
                           sCase{32768, 68}, sCase{35328, 80}, sCase{65535, 216}})
        EXPECT_EQ(nFrontPanelBars::LevelPixels(c.level), c.pixels) << c.level;
    // The meter runs from -12288 to 0 over 80 pixels, 153.6 steps each, rounded down: -4096 is
    // 8192 steps up and gives 53, -768 gives exactly 75. Unlike the level, values above the top
    // are held at 80.
    struct sMeter
    {
        SWORD value;
        int pixels;
    };
    for (const sMeter& c : {sMeter{-32768, 0}, sMeter{-12288, 0}, sMeter{-12287, 0}, sMeter{-4096, 53},
                            sMeter{-1024, 73}, sMeter{-768, 75}, sMeter{-1, 79}, sMeter{0, 80}, sMeter{32767, 80}})
        EXPECT_EQ(nFrontPanelBars::MeterPixels(c.value), c.pixels) << c.value;
}

// Each strip as the one 1204-byte record a subscriber gets, pixel by pixel.
TEST_F(PanelKeysBench, LevelBarStrips)
{
    // The edge columns carry the gray outline and the inside columns the black well. Lit rows turn
    // white in both, counted upwards from row 99, and the gray line in row 32 stays on top
    // whatever the level: 68 pixels reach up to row 32 but show white from 33.
    struct sCase
    {
        UWORD level;
        std::vector<sRows> edge;
        std::vector<sRows> inside;
    };
    const sCase cases[] = {
        // 0 dB: white from row 32, the 0 dB line on its top edge.
        {32768,
         {{20, 31, kGray}, {32, 32, kGray}, {33, 99, kWhite}},
         {{20, 20, kGray}, {21, 31, kBlack}, {32, 32, kGray}, {33, 99, kWhite}}},
        // Nothing lit: black inside, the outline and the line gray.
        {17664,
         {{20, 99, kGray}},
         {{20, 20, kGray}, {21, 31, kBlack}, {32, 32, kGray}, {33, 98, kBlack}, {99, 99, kGray}}},
        {0, {{20, 99, kGray}}, {{20, 20, kGray}, {21, 31, kBlack}, {32, 32, kGray}, {33, 98, kBlack}, {99, 99, kGray}}},
        {17884,
         {{20, 99, kGray}},
         {{20, 20, kGray}, {21, 31, kBlack}, {32, 32, kGray}, {33, 98, kBlack}, {99, 99, kGray}}},
        // 216 pixels: the outline's top whitened too.
        {65535,
         {{20, 31, kWhite}, {32, 32, kGray}, {33, 99, kWhite}},
         {{20, 31, kWhite}, {32, 32, kGray}, {33, 99, kWhite}}},
    };
    for (const sCase& c : cases) {
        // Drops earlier records, so that the count below is of this one drawing.
        TakeRecords();
        {
            cPollLockGuard lock;
            nFrontPanelBars::DrawLevelBar(*mPanel, nFrontPanelBars::LevelPixels(c.level));
        }
        const std::vector<tBytes> records = TakeRecords();
        // The whole strip must come as one record, not one per rectangle drawn.
        ASSERT_EQ(records.size(), 1u) << c.level;
        ASSERT_EQ(records[0].size(), 1204u);
        EXPECT_EQ(records[0], Strip(132, c.edge, c.inside)) << c.level;
    }
}

TEST_F(PanelKeysBench, MeterStrips)
{
    // All five columns are alike, without an outline. Red is rows 20 to 25, yellow 26 to 45 and
    // green 46 to 99, and each row has its own zone's colour, bright when lit. For -4096, 53
    // pixels light rows 47 to 99, so row 46 is the one dark green row.
    struct sCase
    {
        SWORD value;
        bool right;
        std::vector<sRows> rows;
    };
    // -1024 gives 73 pixels, rows 27 to 99, which leaves one yellow row dark; -768 gives 75, rows
    // 25 to 99, which lights the lowest red row.
    const sCase cases[] = {
        {0, false, {{20, 25, kRed}, {26, 45, kYellow}, {46, 99, kGreen}}},
        {-4096, true, {{20, 25, kDarkRed}, {26, 45, kDarkYellow}, {46, 46, kDarkGreen}, {47, 99, kGreen}}},
        {-1024, false, {{20, 25, kDarkRed}, {26, 26, kDarkYellow}, {27, 45, kYellow}, {46, 99, kGreen}}},
        {-768, false, {{20, 24, kDarkRed}, {25, 25, kRed}, {26, 45, kYellow}, {46, 99, kGreen}}},
        {-20000, true, {{20, 25, kDarkRed}, {26, 45, kDarkYellow}, {46, 99, kDarkGreen}}},
    };
    for (const sCase& c : cases) {
        TakeRecords();
        {
            cPollLockGuard lock;
            nFrontPanelBars::DrawMeter(*mPanel, c.right, nFrontPanelBars::MeterPixels(c.value));
        }
        const std::vector<tBytes> records = TakeRecords();
        ASSERT_EQ(records.size(), 1u) << c.value;
        const int left = c.right ? 148 : 140;
        EXPECT_EQ(records[0], Strip(left, c.rows, c.rows)) << c.value;
    }
}

// ---- Level ----

TEST_F(PanelKeysBench, LevelControlLinksPerFunction)
{
    // a is the channel, group or room; for a crosspoint a is the source side and b the destination
    // side.
    struct sCase
    {
        int code;
        UBYTE a;
        UBYTE b;
        std::vector<std::string> links;
    };
    const std::string in = "Input Channel Name Colour Manager", zn = "Zone Channel Name Colour Manager",
                      gr = "Group Channel Name Colour Manager", mr = "Metering Repeater", rc = "Room Combiner";
    // The control's own parameters are 4096 level, 4097 and 4098 names, 4099 and 4100 their
    // colours, 4101 and 4102 left and right meter. The level link goes both ways, because the keys
    // change the level; the meters are linked without sync. Groups and crosspoints have no meter,
    // crosspoints have both names, and zone 5 is mono.
    const sCase cases[] = {
        // Input 0 is mono: no right meter; input 2 is the left of a stereo pair.
        {S::IP_LEVEL, 0, 0, {"Mixer:28672>4096sb", in + ":4096>4097s", in + ":4160>4099s", mr + ":4680>4101"}},
        {S::IP_LEVEL_UP,
         2,
         0,
         {"Mixer:28674>4096sb", in + ":4098>4097s", in + ":4162>4099s", mr + ":4682>4101", mr + ":4683>4102"}},
        {S::ZONE_LEVEL,
         2,
         0,
         {"Mixer:28930>4096sb", zn + ":4098>4097s", zn + ":4162>4099s", mr + ":5130>4101", mr + ":5131>4102"}},
        {S::ZONE_LEVEL_DOWN, 5, 0, {"Mixer:28933>4096sb", zn + ":4101>4097s", zn + ":4165>4099s", mr + ":5133>4101"}},
        {S::CONTROL_GROUP_LEVEL, 3, 0, {"Mixer:29315>4096sb", gr + ":4099>4097s", gr + ":4131>4099s"}},
        {S::IP_XPOINT_LEVEL,
         1,
         4,
         {"Mixer:8260>4096sb", in + ":4097>4097s", in + ":4161>4099s", zn + ":4100>4098s", zn + ":4164>4100s"}},
        {S::ZONE_XPOINT_UP,
         1,
         4,
         {"Mix Mixer:8260>4096sb", zn + ":4097>4097s", zn + ":4161>4099s", zn + ":4100>4098s", zn + ":4164>4100s"}},
        {S::ROOM_LEVEL,
         3,
         0,
         {rc + ":4116>4096sb", rc + ":4164>4097s", rc + ":4180>4099s", rc + ":4132>4101", rc + ":4148>4102"}},
    };
    for (const sCase& c : cases) {
        // Code and channel make the name unique, since links of the earlier cases are still in the
        // queue.
        const std::string name = "Level Key " + std::to_string(c.code) + "/" + std::to_string(c.a);
        Make<cFrontPanelLevelSoftControl>(name.c_str(), true, S::eSoftControlFunction(c.code), c.a, c.b, 17664, 35328,
                                          false, mPanel.get(), UBYTE(0), mConfiguration);
        EXPECT_EQ(LinksTo(name.c_str()), c.links) << name;
    }
    // A code that is no level function links nothing but the report.
    cExpectErrorTraces unknown("Unknown mLevelFunctionType = 3", 2);
    Make<cFrontPanelLevelSoftControl>("Level Key Odd", true, S::PRESET_RECALL, UBYTE(0), UBYTE(0), 0, 0, false,
                                      mPanel.get(), UBYTE(0), mConfiguration);
    EXPECT_TRUE(LinksTo("Level Key Odd").empty());
}

// The factory with a panel: level codes give the panel's level control, 29/30/32 their
// screen-taking controls; a right half or a zone past the zone count none.
TEST_F(PanelKeysBench, FactoryRowsWithAPanel)
{
    // Held for the whole test, so the objects the factory returns are made and destroyed under the
    // lock.
    cPollLockGuard lock;
    // Every object gets the same name, which is why each one is reset before the next that is
    // expected to exist is made.
    auto make = [&](const cUnitSoftControlSetting& setting) {
        return setting.CreateSoftControl("Factory Key", true, nullptr, mConfiguration, mPanel.get(),
                                         mPanel->GetSceneHeaderGetter(), 2);
    };
    auto zoneLevel = make(Setting(S::ZONE_LEVEL, [](S::sData& d) { d.mLevel.mChannel = 0; }));
    ASSERT_NE(dynamic_cast<cFrontPanelLevelSoftControl*>(zoneLevel.get()), nullptr);
    // The key index is the last argument given to the factory, passed on to the control.
    EXPECT_EQ(static_cast<cFrontPanelLevelSoftControl&>(*zoneLevel).GetKeyIndex(), 2);
    zoneLevel.reset();
    EXPECT_EQ(make(Setting(S::ZONE_LEVEL, [](S::sData& d) { d.mLevel.mChannel = 3; })), nullptr)
        << "the right half of zone pair 1";
    // Channel 2 is the left half of zone pair 1 and so gets a control, while 3 below gets none.
    auto source = make(Setting(S::ZONE_SOURCE_SELECTOR, [](S::sData& d) { d.mZoneControlSource.mChannel = 2; }));
    EXPECT_NE(dynamic_cast<cSource*>(source.get()), nullptr);
    source.reset();
    EXPECT_EQ(make(Setting(S::ZONE_SOURCE_SELECTOR, [](S::sData& d) { d.mZoneControlSource.mChannel = 3; })), nullptr);
    EXPECT_EQ(make(Setting(S::ZONE_SOURCE_SELECTOR, [](S::sData& d) { d.mZoneControlSource.mChannel = 16; })), nullptr);
    auto room = make(Setting(S::ROOM_SOURCE_SELECTOR, [](S::sData& d) { d.mZoneControlSource.mChannel = 5; }));
    EXPECT_NE(dynamic_cast<cSource*>(room.get()), nullptr);
    room.reset();
    // The pair is the first and last preset; a new control starts with the first as its current
    // one.
    auto preset = make(Setting(S::PRESET_SELECT, [](S::sData& d) { d.mSceneSelect = {4, 9}; }));
    ASSERT_NE(dynamic_cast<cFrontPanelSceneSelectSwitch*>(preset.get()), nullptr);
    EXPECT_EQ(static_cast<cFrontPanelSceneSelectSwitch&>(*preset).GetCurrent(), 4);
}

TEST_F(PanelKeysBench, LevelControlTakesTheScreen)
{
    auto* control = Make<cFrontPanelLevelSoftControl>("Level Key", true, S::ZONE_LEVEL, UBYTE(2), UBYTE(0), 17664,
                                                      35328, false, mPanel.get(), UBYTE(0), mConfiguration);
    // Stored without the screen, drawn nothing.
    To(4097, Text("Lobby Left Long"));
    // Colour index 1 is the red that the outer frame shows further down.
    To(4099, {1});
    To(4096, Word(32768));
    To(4101, Word(0));
    EXPECT_TRUE(TakeRecords().empty());
    EXPECT_STREQ(control->GetFirstName(), "Lobby Le") << "at most 8 characters";
    {
        cPollLockGuard lock;
        EXPECT_TRUE(control->ScreenControl(true));
    }
    // The meter value sent earlier brings no strip record of its own; a strip comes with the next
    // meter value.
    std::vector<tBytes> records = TakeRecords();
    ASSERT_EQ(records.size(), 2u) << "the lower half of the screen, then the bar";
    ASSERT_EQ(mDrawing.mTexts.size(), 1u);
    EXPECT_EQ(mDrawing.mTexts[0].rect, QRect(0, 40, 100, 50));
    EXPECT_EQ(mDrawing.mTexts[0].pixelSize, 20);
    mDrawing.mTexts.clear();
    // The frame in the first colour (red), the inner frame in the second (black).
    EXPECT_EQ(mPanel->GetMirror().Pixel(0, 0), kRed);
    // Column 3 already lies in the outer frame's colour, while the crosspoint test finds the inner
    // frame at column 5.
    EXPECT_EQ(mPanel->GetMirror().Pixel(3, 64), kRed);
    EXPECT_EQ(mPanel->GetMirror().Pixel(133, 33), kWhite) << "the level bar at 0 dB";
    EXPECT_EQ(mPanel->GetMirror().Pixel(133, 31), kBlack);
    // A meter value now draws its strip; a level its bar.
    To(4101, Word(0));
    records = TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    // The first byte of a record is its left column: 132 is the level bar, 140 the left meter, 148
    // the right.
    EXPECT_EQ(records[0][0], 140);
    To(4102, Word(0));
    records = TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][0], 148);
    // 17664 is the bottom of the scale and lights 0 pixels, so the row just below the 0 dB line
    // turns black again.
    To(4096, Word(17664));
    records = TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][0], 132);
    EXPECT_EQ(mPanel->GetMirror().Pixel(133, 33), kBlack);
    // Select gives the screen back.
    cPollLockGuard lock;
    // True means the control is done with the screen; the source and preset controls return false
    // here because their Select stays on their own screen.
    EXPECT_TRUE(control->SelSwitchStateChanged(true));
}

TEST_F(PanelKeysBench, CrosspointScreenShowsBothNames)
{
    Make<cFrontPanelLevelSoftControl>("Crosspoint Key", true, S::IP_XPOINT_LEVEL, UBYTE(1), UBYTE(4), 17664, 35328,
                                      false, mPanel.get(), UBYTE(0), mConfiguration);
    To(4097, Text("Mic 2"));
    To(4098, Text("Bar"));
    {
        cPollLockGuard lock;
        static_cast<cFrontPanelLevelSoftControl&>(*mControl).ScreenControl(true);
    }
    // Recorded in drawing order: both names, then the small label. With two names the first moves
    // up from row 40, where a lone name stands, to 20.
    ASSERT_EQ(mDrawing.mTexts.size(), 3u);
    EXPECT_EQ(mDrawing.mTexts[0].text, "Mic 2");
    EXPECT_EQ(mDrawing.mTexts[0].rect, QRect(0, 20, 100, 50));
    EXPECT_EQ(mDrawing.mTexts[1].text, "Bar");
    EXPECT_EQ(mDrawing.mTexts[1].rect, QRect(0, 60, 100, 50));
    EXPECT_EQ(mDrawing.mTexts[2].text, "To:");
    EXPECT_EQ(mDrawing.mTexts[2].pixelSize, 10);
    // A name change while it holds the screen redraws the whole screen.
    mDrawing.mTexts.clear();
    // 4100 is the second name's colour, and index 2 is green.
    To(4100, {2});
    EXPECT_EQ(mDrawing.mTexts.size(), 3u);
    EXPECT_EQ(mPanel->GetMirror().Pixel(5, 64), kGreen) << "the inner frame in the second colour";
}

// ---- Source selection ----

TEST_F(PanelKeysBench, SourceLevelSteps)
{
    // The limits are lower and 35328, and level 0 is off. offBelow says whether stepping down past
    // lower switches off or stops at lower.
    struct sCase
    {
        const char* what;
        UWORD start;
        UWORD lower;
        bool offBelow;
        bool up;
        std::vector<UWORD> sent; // after the press, then one tick
    };
    // The upward tick adds 76, from 17664 to 17740. Down from 100 has to stop at 0, as an unsigned
    // word would wrap to near the top of its range and be sent as a very high level. Once off or
    // at the upper limit, the following tick sends nothing.
    const sCase cases[] = {
        {"up from off jumps to the lower limit", 0, 17664, false, true, {17664, 17740}},
        {"down below the limit with off-below", 17700, 17664, true, false, {0}},
        // Held at the limit, each tick sends the limit again.
        {"down below the limit without it", 17700, 17664, false, false, {17664, 17664}},
        {"down from 100 with lower 0 never wraps", 100, 0, false, false, {0}},
        {"up near the upper limit stops at it", 35300, 17664, false, true, {35328}},
        {"at the upper limit nothing", 35328, 17664, false, true, {}},
        {"down from off nothing", 0, 17664, true, false, {}},
    };
    for (const sCase& c : cases) {
        auto* control = Make<cSource>("Source Key", true, S::ZONE_SOURCE_SELECTOR, UBYTE(0), c.lower, UWORD(35328),
                                      c.offBelow, mPanel.get(), false);
        // A level received from outside is not passed on to subscribers; otherwise it would come
        // first in what is compared below.
        To(cSource::kLevel, Word(c.start));
        {
            cPollLockGuard lock;
            if (c.up)
                control->UpSwitchStateChanged(true);
            else
                control->DownSwitchStateChanged(true);
            // Stands for the key being held: the press does one step and each tick another until
            // the release.
            control->ActionTick();
        }
        cFrameworkScope::PollAll();
        std::vector<UWORD> sent;
        for (const tBytes& value : Sent(cSource::kLevel))
            sent.push_back(UWORD(value.at(0) << 8 | value.at(1)));
        EXPECT_EQ(sent, c.sent) << c.what;
        cPollLockGuard lock;
        control->UpSwitchStateChanged(false);
        // Stepping the level must not open the source list.
        EXPECT_FALSE(control->IsSelecting());
    }
}

TEST_F(PanelKeysBench, SourceListAndChoice)
{
    auto* control = Make<cSource>("Source Key", true, S::ZONE_SOURCE_SELECTOR, UBYTE(2), UWORD(17664), UWORD(35328),
                                  false, mPanel.get(), true);
    const std::vector<std::string> before = LinksTo("Source Key");
    // The controller's number is the zone index plus one, so zone 2 uses 03. The level is linked
    // both ways because Up and Down change it.
    const std::vector<std::string> construction = {"Source Select Controller 03:4159>4096s",
                                                   "Metering Repeater:5130>4138", "Metering Repeater:5131>4139",
                                                   "Mixer:28930>4140sb"};
    EXPECT_EQ(before, construction);
    // The name and colour links depend on how many sources there are, so they are asked for when
    // the count arrives. Deliver keeps them in the queue to be checked.
    Deliver(cSource::kCount, {3});
    std::vector<std::string> links = LinksTo("Source Key");
    // A name and a colour for each of the 3 sources, then the current source and the zone's name
    // and colour: 3 * 2 + 3 = 9.
    ASSERT_EQ(links.size(), 4u + 9u);
    links.erase(links.begin(), links.begin() + 4);
    EXPECT_EQ(links, (std::vector<std::string>{
                         "Source Select Controller 03:4117>4098s", "Source Select Controller 03:4137>4118s",
                         "Source Select Controller 03:4118>4099s", "Source Select Controller 03:4138>4119s",
                         "Source Select Controller 03:4119>4100s", "Source Select Controller 03:4139>4120s",
                         "Source Select Controller 03:4160>4097sb", "Zone Channel Name Colour Manager:4098>4141s",
                         "Zone Channel Name Colour Manager:4162>4142s"}));
    To(4098, Text("Radio One Extra Long"));
    To(4099, Text("CD"));
    To(4100, Text("Mic"));
    // Names start at 4098 and colours at 4118, so this gives source 1 ("CD") colour index 2,
    // green.
    To(4119, {2});
    To(4141, Text("Bar"));
    To(4097, {1});
    EXPECT_STREQ(control->GetSourceName(0), "Radio One Extra ") << "at most 16 characters";
    EXPECT_TRUE(TakeRecords().empty()) << "nothing drawn without the screen";

    // The key's press: the selected screen with the current source.
    {
        cPollLockGuard lock;
        // The screen comes before the press, since the control draws nothing without it.
        control->ScreenControl(true);
        control->SwitchStateChanged(true);
    }
    EXPECT_EQ(TakeTexts(), (std::vector<std::string>{"Bar", "Source:", "CD"}));
    EXPECT_EQ(mPanel->GetMirror().Pixel(4, 30), kGreen) << "the source frame in its colour";
    TakeRecords();
    // Select opens the list; Up and Down move in it within the ends.
    {
        cPollLockGuard lock;
        // False: the control keeps the screen for its list.
        EXPECT_FALSE(control->SelSwitchStateChanged(true));
        // Drawn as title, previous, next and the highlighted name last. The list opens on the
        // current source, 1.
        EXPECT_EQ(TakeTexts(), (std::vector<std::string>{"Source Sel", "Radio One Extra ", "Mic", "CD"}));
        control->DownSwitchStateChanged(true);
        EXPECT_EQ(control->GetHighlighted(), 2);
        EXPECT_EQ(TakeTexts(), (std::vector<std::string>{"Source Sel", "CD", "Mic"})) << "no next name at the end";
        control->DownSwitchStateChanged(true);
        EXPECT_EQ(control->GetHighlighted(), 2) << "no step past the last";
        // A step that is refused must not redraw either.
        EXPECT_TRUE(TakeTexts().empty());
        control->UpSwitchStateChanged(true);
        control->UpSwitchStateChanged(true);
        // From 2 the three presses go to 1, 0 and 0.
        control->UpSwitchStateChanged(true);
        EXPECT_EQ(control->GetHighlighted(), 0) << "no step before the first";
        TakeTexts();
    }
    EXPECT_EQ(Sent(cSource::kLevel).size(), 0u) << "Up and Down move the list, not the level";
    // A meter while selecting is not drawn; the level bar is.
    TakeRecords();
    // The list takes the place of the meters, so a strip drawn now would paint over it.
    To(4138, Word(0));
    EXPECT_TRUE(TakeRecords().empty());
    To(4140, Word(32768));
    EXPECT_EQ(TakeRecords().size(), 1u);
    // Select chooses: 4097 sent with the highlighted index and shown at once.
    {
        cPollLockGuard lock;
        EXPECT_FALSE(control->SelSwitchStateChanged(true));
    }
    cFrameworkScope::PollAll();
    ASSERT_EQ(Sent(4097).size(), 1u);
    EXPECT_EQ(Sent(4097)[0], tBytes{0});
    // Set by the control itself, without waiting for the selector to answer.
    EXPECT_EQ(control->GetCurrent(), 0);
    EXPECT_EQ(TakeTexts(), (std::vector<std::string>{"Bar", "Source:", "Radio One Extra "}));
    // Not selecting, the meter is drawn.
    TakeRecords();
    To(4138, Word(0));
    EXPECT_EQ(TakeRecords().size(), 1u);
    // The key's press during a selection ends it without choosing.
    {
        cPollLockGuard lock;
        // Opens the list at source 0 and moves to 1, so that the key's press has something to
        // discard.
        control->SelSwitchStateChanged(true);
        control->DownSwitchStateChanged(true);
        control->SwitchStateChanged(true);
    }
    EXPECT_FALSE(control->IsSelecting());
    EXPECT_EQ(control->GetHighlighted(), 0);
    cFrameworkScope::PollAll();
    // Still the one choice from before: a cancelled selection sends nothing.
    EXPECT_EQ(Sent(4097).size(), 1u);
}

// Counts past the twenty kept, and current sources past them, are reported; no link or index
// goes past the twentieth name (the selector's parameters beyond belong to other things, and the
// names array ends there).
TEST_F(PanelKeysBench, SourceCountAndCurrentPastTwenty)
{
    auto* control = Make<cSource>("Room Key", true, S::ROOM_SOURCE_SELECTOR, UBYTE(1), UWORD(17664), UWORD(35328),
                                  false, mPanel.get(), false);
    // Both meters are linked for the room although the last argument is false. The parameters
    // follow the room number; LevelControlLinksPerFunction finds room 3 two further on for the
    // same meters and level.
    EXPECT_EQ(LinksTo("Room Key"), (std::vector<std::string>{"Room Combiner:4194>4096s", "Room Combiner:4130>4138",
                                                             "Room Combiner:4146>4139", "Room Combiner:4114>4140sb"}));
    {
        cExpectErrorTraces many("Room Key: 25 sources, only 20 are shown");
        Deliver(cSource::kCount, {25});
    }
    EXPECT_EQ(control->GetCount(), 20);
    const std::vector<std::string> links = LinksTo("Room Key");
    // The 4 construction links, 20 names and 20 colours in turn, then the current source and the
    // room's name and colour.
    ASSERT_EQ(links.size(), 4u + 40u + 3u);
    EXPECT_EQ(links[4], "Room Combiner:4245>4098s");
    EXPECT_EQ(links[5], "Room Combiner:4565>4118s");
    // The twentieth name. A twenty-first would land on 4118, the first colour.
    EXPECT_EQ(links[4 + 38], "Room Combiner:4264>4117s");
    EXPECT_EQ(links[44], "Room Combiner:4866>4097sb");
    EXPECT_EQ(links[45], "Room Combiner:4162>4141s");
    To(4097, {3});
    {
        cExpectErrorTraces past("Room Key: no source 20");
        // 20 is the first index past the names kept; it must leave the current source as it was.
        To(4097, {20});
    }
    EXPECT_EQ(control->GetCurrent(), 3);
    // No sources: selecting shows "No Sources".
    auto* empty = Make<cSource>("Empty Key", true, S::ROOM_SOURCE_SELECTOR, UBYTE(2), UWORD(17664), UWORD(35328), false,
                                mPanel.get(), false);
    cPollLockGuard lock;
    empty->ScreenControl(true);
    empty->SwitchStateChanged(true);
    // Discards the texts of the selected screen, so that only the list's are compared.
    TakeTexts();
    empty->SelSwitchStateChanged(true);
    // With a count of 0 the last index would be -1, so Down has to leave the highlight at 0 and
    // draw nothing more.
    empty->DownSwitchStateChanged(true);
    EXPECT_EQ(empty->GetHighlighted(), 0);
    EXPECT_EQ(TakeTexts(), (std::vector<std::string>{"No Sources"}));
}

// ---- Preset selection ----

TEST_F(PanelKeysBench, PresetListRecallAndHeaders)
{
    // The key covers presets 4 to 6, both ends included.
    auto* control = Make<cFrontPanelSceneSelectSwitch>("Preset Key", true, UWORD(4), UWORD(6), mPanel.get(),
                                                       mPanel->GetSceneHeaderGetter());
    EXPECT_EQ(LinksTo("Preset Key"), (std::vector<std::string>{"Unit Scene Manager:4096>4096sb"}));
    // A recall from elsewhere: in range it becomes current, outside it is ignored.
    To(4096, Word(5));
    EXPECT_EQ(control->GetCurrent(), 5);
    // 7 is the first number past the range.
    To(4096, Word(7));
    EXPECT_EQ(control->GetCurrent(), 5);
    EXPECT_TRUE(mDrawing.mTexts.empty()) << "nothing drawn without the screen";
    {
        cPollLockGuard lock;
        control->NewSceneHeader(5);
    }
    EXPECT_TRUE(mDrawing.mTexts.empty()) << "a header redraws only with the screen";

    cPollLockGuard lock;
    control->ScreenControl(true);
    // Unlike the source control's key, this press opens the list at once, on the current preset 5
    // with 4 before it and 6 after it.
    control->SwitchStateChanged(true);
    EXPECT_TRUE(control->IsSelecting());
    ASSERT_EQ(mDrawing.mTexts.size(), 4u) << "title, previous, next, highlighted";
    EXPECT_EQ(mDrawing.mTexts[0].text, "Preset Sel");
    EXPECT_EQ(mDrawing.mTexts[1].rect, QRect(4, 33, 160, 18));
    EXPECT_EQ(mDrawing.mTexts[2].rect, QRect(4, 90, 160, 18));
    EXPECT_EQ(mDrawing.mTexts[3].rect, QRect(4, 60, 152, 25));
    EXPECT_TRUE(mDrawing.mTexts[3].bold);
    mDrawing.mTexts.clear();
    control->DownSwitchStateChanged(true);
    control->DownSwitchStateChanged(true);
    EXPECT_EQ(control->GetHighlighted(), 6);
    // The first Down moves to 6 and draws title, previous and highlighted; the second is refused
    // at the end and adds nothing.
    EXPECT_EQ(mDrawing.mTexts.size(), 3u) << "no next name at the last";
    control->NewSceneHeader(9);
    control->NewSceneHeader(3);
    EXPECT_EQ(mDrawing.mTexts.size(), 3u) << "headers out of range redraw nothing";
    // 4 is neither of the names shown while 6 is highlighted, yet the list is drawn again: the
    // test is the key's range, not what is visible.
    control->NewSceneHeader(4);
    EXPECT_EQ(mDrawing.mTexts.size(), 6u);
    mDrawing.mTexts.clear();
    EXPECT_FALSE(control->SelSwitchStateChanged(true));
    EXPECT_FALSE(control->IsSelecting());
    EXPECT_EQ(control->GetCurrent(), 6);
    ASSERT_EQ(mDrawing.mTexts.size(), 1u) << "the current name only";
    EXPECT_EQ(mDrawing.mTexts[0].rect, QRect(4, 60, 152, 25));
    cFrameworkScope::PollAll();
    // One message only: the recall of 5 sent to the control earlier was not passed on to its
    // subscribers.
    ASSERT_EQ(Sent(4096).size(), 1u);
    EXPECT_EQ(Sent(4096)[0], Word(6)) << "the recall";
    // Select again starts a selection at the current preset.
    EXPECT_FALSE(control->SelSwitchStateChanged(true));
    EXPECT_TRUE(control->IsSelecting());
    control->UpSwitchStateChanged(true);
    EXPECT_EQ(control->GetHighlighted(), 5);
}

// ---- Damaged messages ----

// Every parameter of each control, holding the screen and while selecting, gets payloads that
// are empty, one byte, unterminated text longer than any name and a count of 255: nothing is
// read past a payload or written past a name (AddressSanitizer), names stay within their sizes,
// and counts and indexes stay within the twenty kept.
TEST_F(PanelKeysBench, DamagedMessagesToEveryParameter)
{
    // Declared first so that it covers every report that the damaged counts, indexes and method
    // numbers may call up below.
    cExpectErrorTraces reports(".*(sources, only 20|no source|Unknown Method).*", 0);
    const tBytes longText(300, 'A');
    // The three-byte payload is a valid word with a byte too many, and {0xFF, 0xFF} is the top
    // word, the level that gives 216 pixels.
    const std::vector<tBytes> payloads = {{}, {0xFF}, {0xFF, 0xFF}, longText, {0x80, 0x00, 0x01}};
    // Sends each payload to each parameter in two rounds and then works the keys. parameters has
    // to match the control's own count.
    auto hammer = [&](auto* control, UWORD parameters) {
        for (int round = 0; round < 2; ++round) {
            {
                cPollLockGuard lock;
                control->ScreenControl(true);
                control->SwitchStateChanged(true);
                // For the source control this opens the list, so its handlers meet the damaged
                // messages on both of its screens.
                if (round == 1)
                    control->SelSwitchStateChanged(true);
            }
            // Runs two methods past the last parameter to reach the path for unknown methods.
            for (UWORD method = 4096; method < 4096 + parameters + 2; ++method)
                for (const tBytes& payload : payloads)
                    Deliver(method, payload);
            cPollLockGuard lock;
            // The keys come after the damage because a bad count or index left behind would be
            // used here, when the list steps and names are read.
            control->DownSwitchStateChanged(true);
            control->ActionTick();
            control->UpSwitchStateChanged(true);
            control->DownSwitchStateChanged(false);
            control->SelSwitchStateChanged(true);
        }
    };
    auto* level = Make<cFrontPanelLevelSoftControl>("Damaged Level", true, S::ZONE_XPOINT_LEVEL, UBYTE(0), UBYTE(1),
                                                    17664, 35328, true, mPanel.get(), UBYTE(0), mConfiguration);
    hammer(level, 7);
    EXPECT_LE(std::strlen(level->GetFirstName()), 8u);
    EXPECT_LE(std::strlen(level->GetSecondName()), 8u);
    auto* source = Make<cSource>("Damaged Source", true, S::ZONE_SOURCE_SELECTOR, UBYTE(0), UWORD(17664), UWORD(35328),
                                 true, mPanel.get(), false);
    // Parameters 4096 to 4142: count, current, 20 names, 20 colours, two meters, level, and the
    // zone's name and colour.
    hammer(source, 47);
    EXPECT_LE(source->GetCount(), 20);
    // Strictly below 20, as these are indexes into the twenty names; the count itself may be 20.
    EXPECT_LT(source->GetCurrent(), 20);
    EXPECT_LT(source->GetHighlighted(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_LE(std::strlen(source->GetSourceName(i)), 16u);
    // The range ends at the top of the word, so {0xFF, 0xFF} names the last preset. A step past it
    // would wrap to 0, below the first preset 498, which the check on GetCurrent would show.
    auto* preset = Make<cFrontPanelSceneSelectSwitch>("Damaged Preset", true, UWORD(498), UWORD(0xFFFF), mPanel.get(),
                                                      mPanel->GetSceneHeaderGetter());
    hammer(preset, 1);
    EXPECT_GE(preset->GetCurrent(), 498);
}

} // namespace
} // namespace FrontPanelSoftControlsTest
