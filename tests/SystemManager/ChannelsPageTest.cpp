// The Channels page headless against input strips of a small unit (stand-ins for the unit's
// objects): one strip per shown input, a stereo pair as one, each strip's controls bound to its
// drivers both ways. Any QML warning fails the test; the page is saved as a screenshot.
#include "tests/SystemManager/InputStripSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "SystemManager/ParamHubDrivers.h"
#include "SystemManager/RegisterMetaTypes.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 820; height: 640; visible: true\n"
                         "  property alias page: page\n"
                         "  ChannelsPage { id: page; anchors.fill: parent; manager: systemManager }\n"
                         "}\n";

QList<QQuickItem*> FindAll(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem* child : root->childItems())
        found.append(FindAll(child, name));
    return found;
}

class ChannelsPage : public ::testing::Test, public cInputStripFixture
{
protected:
    static void SetUpTestSuite() { RegisterMetaTypes(); }
    void SetUp() override { MakeStrips(); }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        Release();
    }

    /// The strip of a backend on the page.
    QQuickItem* StripOf(const cInputChannelBackend& backend)
    {
        for (QQuickItem* strip : FindAll(Page(), QStringLiteral("InputStrip")))
            if (strip->property("backend").value<QObject*>() == &backend)
                return strip;
        return nullptr;
    }
    QQuickItem* Page() { return mRoot->property("page").value<QQuickItem*>(); }
    static QQuickItem* In(QQuickItem* strip, const char* name)
    {
        const QList<QQuickItem*> found = FindAll(strip, QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.first();
    }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
};

TEST_F(ChannelsPage, ShowsAStripPerInputBoundToItsDrivers)
{
    Strip(0).setName(QStringLiteral("Lectern"));
    Strip(0).setColourIndex(4);
    Strip(2).SetSource({AUDIO_SOURCE_LOCAL_INPUT, 2});
    Strip(3).SetSource({AUDIO_SOURCE_PLAYBACK, 0});
    Settle();

    mQml = std::make_unique<cQmlTestEngine>();
    mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
    mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
    ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Inputs 1 and 2 are a stereo pair: one strip for both.
    EXPECT_EQ(FindAll(Page(), QStringLiteral("strips")).first()->property("count").toInt(), kInputs - 1);
    QQuickItem* pair = StripOf(Strip(0));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(StripOf(Strip(1)), nullptr);
    EXPECT_EQ(In(pair, "nameLabel")->property("text").toString(), QStringLiteral("1/2: Lectern"));
    EXPECT_EQ(In(pair, "nameBox")->property("color").value<QColor>(), mManager->colourForIndex(4));
    EXPECT_TRUE(In(pair, "stereoImage")->isVisible());
    EXPECT_TRUE(Strip(0).LinksCreated()) << "a shown strip links";

    QQuickItem* mic = StripOf(Strip(2));
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(In(mic, "sourceLabel")->property("text").toString(), QStringLiteral("Local Input 3"));
    EXPECT_TRUE(In(mic, "micPre")->isEnabled());
    EXPECT_FALSE(In(mic, "stereoImage")->isVisible());
    EXPECT_FALSE(In(StripOf(Strip(3)), "micPre")->isEnabled()) << "playback has no mic pre";
    for (const char* control : {"trimSlider", "polarityButton", "peqButton", "gateButton", "compressorButton",
                                "delayButton", "delayLabel", "directOutSlider", "fader", "meter", "muteButton"})
        EXPECT_NE(In(mic, control), nullptr) << control;
    SaveScreenshot(window, QStringLiteral("ChannelsPage"));

    // The page writes the drivers: the 48 V of input 3 reaches the unit's third analogue input,
    // the mute the mixer hub's driver.
    QQuickItem* phantom = In(mic, "phantomButton");
    phantom->setProperty("checked", true);
    ASSERT_TRUE(QMetaObject::invokeMethod(phantom, "toggled"));
    QQuickItem* mute = In(mic, "muteButton");
    mute->setProperty("checked", true);
    ASSERT_TRUE(QMetaObject::invokeMethod(mute, "toggled"));
    Settle();
    EXPECT_EQ(Last("Unit Analogue Input, Number 03", 4099), std::vector<UBYTE>{1});
    EXPECT_TRUE(qobject_cast<cParamHubBoolDriver*>(Strip(2).muteSwitchDriver())->value());

    // And shows what the drivers report.
    qobject_cast<cQtSignalSlotContinuousControllerDriver*>(Strip(2).trimDriver())->SetNetworkValue(0x9000);
    QCoreApplication::processEvents();
    EXPECT_EQ(In(mic, "trimSlider")->property("value").toInt(), 0x9000);
}

} // namespace
