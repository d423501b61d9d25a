// One input strip headless against stand-ins of the unit's objects: its values show no number,
// and its sliders take no edit, until the unit has sent them, as its meter shows nothing until
// then. Any QML warning fails the test; the strip is saved as a screenshot.
#include "tests/SystemManager/Channels/StripPageSupport.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "SystemManager/Core/ParamHub.h"

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

namespace InputStripValuesTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 140; height: 700; visible: true\n"
                         "  InputStrip { objectName: \"strip\"; anchors.fill: parent; backend: stripBackend }\n"
                         "}\n";

constexpr UWORD kMixerParameters = 33505;

class InputStripValues : public cStripPageFixture
{
protected:
    void SetUp() override
    {
        cStripPageFixture::SetUp();
        {
            cPollLockGuard lock;
            mUnitObjects["Mixer"] = std::make_unique<cUnitStandIn>("Mixer", kMixerParameters);
        }
        mManager->MixerHub()->Retarget("Mixer", false);
        Settle();
    }
    /// Shows the strip of one input; false when the window did not come up.
    bool Show(int input) { return Load(kHost, QStringLiteral("stripBackend"), &Strip(input)) != nullptr; }
    QQuickItem* In(const char* name) const { return mRoot->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    QString Text(const char* name) const { return In(name)->property("text").toString(); }
    bool Enabled(const char* name) const { return In(name)->isEnabled(); }
};

TEST_F(InputStripValues, ShowNothingUntilTheUnitHasSentThem)
{
    // Input 3: a local input with a preamplifier; its delay's intermediate never answers here.
    Strip(2).SetSource({AUDIO_SOURCE_LOCAL_INPUT, 2});
    Settle();
    ASSERT_TRUE(Show(2)) << (mQml ? mQml->Warnings().join('\n').toStdString() : std::string());
    for (const char* label : {"trimLabel", "faderLabel", "delayLabel"})
        ASSERT_NE(In(label), nullptr) << label;

    // The trim's driver starts at the bottom of its range, -24 dB; that is no value of the unit's.
    EXPECT_EQ(Text("trimLabel"), QStringLiteral("Trim "));
    EXPECT_EQ(Text("gainLabel"), QStringLiteral("Gain "));
    EXPECT_EQ(Text("delayLabel"), QString());
    EXPECT_EQ(Text("faderLabel"), QString());
    EXPECT_EQ(Text("directOutButton"), QStringLiteral("Direct Out "));
    for (const char* slider : {"trimSlider", "micPreGainSlider", "directOutSlider", "fader"})
        EXPECT_FALSE(Enabled(slider)) << slider;

    Unit("Digital Attenuator Input Channel 03").Change(PARAMETER_BASE, {0x80, 0x00});
    Unit("Unit Analogue Input, Number 03").Change(PARAMETER_BASE + 1, {0x8A, 0x00});
    Unit("Direct Output, Input Channel 03").Change(PARAMETER_BASE + 1, {0x80, 0x00});
    Unit("Mixer").Change(UWORD(0x7000 + 2), {0x7A, 0x00});
    Settle();
    EXPECT_EQ(Text("trimLabel"), QStringLiteral("Trim 0.0 dB"));
    EXPECT_EQ(Text("gainLabel"), QStringLiteral("Gain 10 dB"));
    EXPECT_EQ(Text("delayLabel"), QString()) << "the delay has still not been sent";
    // The fader and the direct out show their levels, as the zone and group faders do.
    EXPECT_EQ(Text("faderLabel"), QStringLiteral("-6.0 dB"));
    EXPECT_EQ(Text("directOutButton"), QStringLiteral("Direct Out 0.0 dB"));
    for (const char* slider : {"trimSlider", "micPreGainSlider", "directOutSlider", "fader"})
        EXPECT_TRUE(Enabled(slider)) << slider;
    EXPECT_EQ(In("fader")->property("value").toInt(), 0x7A00);
    // The delay counts samples at 96 kHz: 1200 samples are 12.5 ms.
    // (Its intermediate has no stand-in here: the amount arrives as the network delivers it.)
    Strip(2).delayValueDriver()->WriteControllerValue(1200);
    Settle();
    EXPECT_EQ(Text("delayLabel"), QStringLiteral("Delay 12.5 ms"));
    SaveScreenshot(qobject_cast<QQuickWindow*>(mRoot.get()), QStringLiteral("InputStripValues"));

    // A new preamplifier is unknown again until it answers.
    Strip(2).SetSource({AUDIO_SOURCE_LOCAL_INPUT, 5});
    Settle();
    EXPECT_EQ(Text("gainLabel"), QStringLiteral("Gain "));
    EXPECT_FALSE(Enabled("micPreGainSlider"));
}

} // namespace

} // namespace InputStripValuesTest
