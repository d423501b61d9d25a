// The compressor and gate pages loaded headless from the program's QML resources against real
// backends: any QML warning fails, each page leaves a screenshot, and the pages show and write the
// backends' values.
#include "SystemManager/Processing/Dynamics/CompQmlBackEnd.h"
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "SystemManager/Processing/Dynamics/SideChainPEQDriverInterface.h"

#include "Common/EventLog/EventLogServer.h"
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "SystemManager/Core/ParamHubDrivers.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Puts a page into the QML text of a window, loads it against a real backend and checks both
// directions. Values set on the drivers with setValueFromHub must show in the page's objects, and
// signals invoked on its controls must come back as driver values. A test builds its backend on
// the fixture's connected unit, calls Load, and only then looks objects up with Find, which needs
// the loaded root. TearDown ends each test by checking QML warnings and logged reports, then takes
// everything down from the page inwards.
QByteArray Host(const char* page, const char* extra, int width, int height)
{
    // The extra text lands inside the page's braces after the backend binding, so it has to be QML
    // property text such as "overviewMode: true"; an empty one adds nothing. The page fills the
    // window, so the width and height given to the window are the page's own.
    const QByteArray shown = QByteArray("  ") + page +
                             " { id: page; objectName: \"page\"; anchors.fill: parent; backend: testBackend; " + extra +
                             " }\n";
    return vntest::HostWindow(width, height, "  color: \"#303030\"\n  property alias page: page\n" + shown);
}

class DynamicsPages : public ::testing::Test
{
protected:
    // Made before a test body can load a page, and released in TearDown only after the page, the
    // engine and the backends are gone.
    void SetUp() override { cThemeColours::CreateInstance(); }
    void TearDown() override
    {
        // Null when a test stopped before Load. The warnings are kept by the engine, so they have
        // to be read before it is reset below.
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        // Nor may the pages make the graphs or backends report a fault.
        for (const auto& report : mLogger.Reports())
            EXPECT_FALSE(report.level == 2 || report.level == 4) << report.text.toStdString();
        // The order matters: the page goes before the engine that runs it, and the engine before
        // the backends its context property points to, so no binding can run against a destroyed
        // backend. The backends in turn go before the connected unit they were built on.
        mRoot.reset();
        mQml.reset();
        mCompressor.reset();
        mGate.reset();
        mConnected.reset();
        // No event loop runs here, so objects given to deleteLater would linger. Delivering their
        // deletions by hand removes them while the event log server and the framework still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            // The inner block keeps the guard only while the two net objects are dropped; it is
            // gone again before the theme colours are released.
            cPollLockGuard lock;
            mMeterRepeater.reset();
            mEventLogServer.reset();
        }
        cThemeColours::ReleaseInstance();
        // A second round, for deletions posted since the first one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Loads page (a type of the program's resources) with backend; null on failure.
    QQuickWindow* Load(QObject* backend, const char* page, int width, int height, const char* extra = "")
    {
        // Call Load once per test: a second call would replace the engine while mRoot still held
        // the page made by the first.
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        // Set before the text is loaded, so that the page's "backend: testBackend" resolves the
        // first time it is evaluated. The context takes no ownership: the backend stays with the
        // fixture and must outlive the engine.
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testBackend"), backend);
        mRoot = mQml->LoadData(Host(page, extra, width, height), QUrl(QStringLiteral("qrc:/Host.qml")));
        // Null both when loading failed and when the root is not a window, which is why the tests
        // assert on the result and print the engine's warnings.
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        if (window)
            QCoreApplication::processEvents();
        return window;
    }
    /// The page's object of that name; a missing one fails the test here and gives a stand-in.
    template <typename tObject = QObject>
    tObject* Find(const char* name)
    {
        // The search goes through all descendants and matches type as well as name, so an object
        // of the right name but another type counts as missing too.
        tObject* object = mRoot->findChild<tObject*>(QString::fromLatin1(name));
        EXPECT_TRUE(object) << "no object " << name;
        if (!object) {
            // A default-constructed object lets the caller go on dereferencing the result after
            // the failed expectation. It is kept in mMissing, so the pointer stays valid until the
            // fixture goes.
            mMissing.push_back(std::make_unique<tObject>());
            return static_cast<tObject*>(mMissing.back().get());
        }
        return object;
    }

    // Declared first and so destroyed last: it is there before the framework starts and still
    // there when the framework ends.
    vntest::cRecordingEventLogger mLogger;
    vntest::cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cMeterRepeaterStandIn> mMeterRepeater = MakeNetObject<vntest::cMeterRepeaterStandIn>();
    // Declared before the connected unit, which is built on it; the tests also take their
    // backends' channels from here.
    vntest::cFakeChannels mChannels;
    // Held by pointer so that TearDown can drop it at a chosen moment, after the backends and
    // before the deferred deletions.
    std::unique_ptr<vntest::cFakeConnectedUnit> mConnected = std::make_unique<vntest::cFakeConnectedUnit>(mChannels);
    std::unique_ptr<cCompressorBackend> mCompressor;
    std::unique_ptr<cGateBackend> mGate;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    std::vector<std::unique_ptr<QObject>> mMissing;
};

TEST_F(DynamicsPages, CompressorFormShowsAndWritesTheCompressor)
{
    mCompressor = std::make_unique<cCompressorBackend>(*mConnected, &mChannels.InputChannel(4), nullptr);
    mCompressor->SetChannelDirectory(&mChannels);
    // Values as the unit would send them.
    mCompressor->thresholdDriver()->setValueFromHub(0x8000 - 10 * 256);
    // An index into the ratios, not a ratio: 24 shows as 4.0:1 and 40, further down, as Infinite.
    mCompressor->ratioDriver()->setValueFromHub(24);
    // 0x8000 is 0 dB and 256 codes make a dB, so this is 0x8600, which the curve must give back as
    // 6.0.
    mCompressor->gainDriver()->setValueFromHub(0x8000 + 6 * 256);
    mCompressor->typeDriver()->setValueFromHub(1);
    // The second number counts from 0: {1, 3} has to show as "4: Zone 4".
    mCompressor->SideChainSourceDriver()->setValueFromHub({1, 3});
    mCompressor->SideChainFilter()->hpfFreqDriver()->setValueFromHub(20000);
    mCompressor->SideChainFilter()->lpfFreqDriver()->setValueFromHub(50000);
    // Both band types start away from 17 and 18, so the clicks below have something to change.
    mCompressor->SideChainFilter()->highPassBandTypeDriver()->setValueFromHub(10);
    mCompressor->SideChainFilter()->lowPassBandTypeDriver()->setValueFromHub(4);
    QQuickWindow* window = Load(mCompressor.get(), "CompressorForm", 1400, 700);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();

    // The curve follows the drivers: 4 : 1 at -10 dB, one point per pixel column.
    auto* curve = Find<cCompQmlBackEnd>("CompressorCurve");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->ratio(), 24);
    EXPECT_FLOAT_EQ(curve->threshold(), -10.0f);
    EXPECT_FLOAT_EQ(curve->makeUpGain(), 6.0f);
    EXPECT_EQ(curve->numberOfPoints(), 330);
    EXPECT_GT(curve->yPixelCoords()->painterPath().elementCount(), 300);
    EXPECT_EQ(Find("CompressorRatio")->property("displayText").toString(), QStringLiteral("4.0:1"));
    EXPECT_TRUE(Find("CompressorTypeRMS")->property("checked").toBool());
    EXPECT_EQ(Find("SideChainSource")->property("text").toString(), QStringLiteral("4: Zone 4"));
    EXPECT_TRUE(Find<QQuickItem>("SideChainBandsGraph")->isVisible());
    EXPECT_FALSE(Find<QQuickItem>("SideChainBandPassGraph")->isVisible());
    vntest::SaveScreenshot(window, QStringLiteral("CompressorForm"));

    // The side-chain buttons: a contour for band 0, then band-pass, which the outer button ends.
    QMetaObject::invokeMethod(Find("SideChainLowButton"), "clicked");
    EXPECT_EQ(mCompressor->SideChainFilter()->highPassBandTypeDriver()->value(), 17);
    // Invoking the signal by name runs the page's handler at once, without a mouse, so the driver
    // can be read on the next line.
    QMetaObject::invokeMethod(Find("SideChainHighButton"), "clicked");
    EXPECT_EQ(mCompressor->SideChainFilter()->lowPassBandTypeDriver()->value(), 18);
    QMetaObject::invokeMethod(Find("SideChainBandPassButton"), "clicked");
    EXPECT_TRUE(mCompressor->SideChainFilter()->bandPassEnableDriver()->value());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Find<QQuickItem>("SideChainBandPassGraph")->isVisible());
    vntest::SaveScreenshot(window, QStringLiteral("CompressorFormBandPass"));
    // The same button as before, but with band-pass on it only ends band-pass: the band type must
    // still be the 18 of the first click.
    QMetaObject::invokeMethod(Find("SideChainHighButton"), "clicked");
    EXPECT_FALSE(mCompressor->SideChainFilter()->bandPassEnableDriver()->value());
    EXPECT_EQ(mCompressor->SideChainFilter()->lowPassBandTypeDriver()->value(), 18);

    // The unit's soft knee and ratio reach the curve.
    mCompressor->softKneeDriver()->setValueFromHub(true);
    mCompressor->ratioDriver()->setValueFromHub(40);
    // No events are processed first: the curve has to change together with the drivers.
    EXPECT_TRUE(curve->softKnee());
    EXPECT_EQ(curve->ratio(), 40);
    EXPECT_EQ(Find("CompressorRatio")->property("displayText").toString(), QStringLiteral("Infinite"));
}

TEST_F(DynamicsPages, StripOverviewCurveIsNotSquare)
{
    // A zone's compressor: the input channel is null and the zone channel given, the reverse of
    // the other tests.
    mCompressor = std::make_unique<cCompressorBackend>(*mConnected, nullptr, &mChannels.ZoneChannel(2));
    mCompressor->thresholdDriver()->setValueFromHub(0x8000);
    mCompressor->ratioDriver()->setValueFromHub(39);
    // The 66 dB of each axis fall on 120 columns and 40 rows, 0.55 dB to a column but 1.65 dB to a
    // row. A curve that used one size for both directions would fail one of the two checks on its
    // size below.
    QQuickWindow* window = Load(mCompressor.get(), "CompressorGraph", 120, 40, "overviewMode: true");
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    auto* curve = Find<cCompQmlBackEnd>("CompressorCurve");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->numberOfPoints(), 120);
    EXPECT_EQ(curve->height(), 40.0);
    EXPECT_FALSE(Find<QQuickItem>("CompressorRatioHandle")->isVisible());
    vntest::SaveScreenshot(window, QStringLiteral("CompressorStripOverview"));
}

TEST_F(DynamicsPages, MakeUpGainLiftsTheDrawnCurve)
{
    // The curve is drawn twice, faint as computed and in full lifted by the make-up gain: a page
    // that moved a shape its anchors hold in place drew both at the same height.
    mCompressor = std::make_unique<cCompressorBackend>(*mConnected, &mChannels.InputChannel(0), nullptr);
    mCompressor->thresholdDriver()->setValueFromHub(0x8000 - 10 * 256);
    mCompressor->ratioDriver()->setValueFromHub(24);
    mCompressor->gainDriver()->setValueFromHub(0x8000 + 6 * 256);
    QQuickWindow* window = Load(mCompressor.get(), "CompressorGraph", 330, 330);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    auto* curve = Find<cCompQmlBackEnd>("CompressorCurve");
    ASSERT_TRUE(curve);
    // The graph fills the window, so the path's coordinates serve directly as image coordinates.
    const QImage image = vntest::GrabWindow(window);
    ASSERT_FALSE(image.isNull());
    // Whether the line is drawn in full at a point: one of the rows it crosses there is.
    const auto full = [&image](int x, double y) {
        // The margin allows for a line lying between rows: y = 132.5 looks at rows 131 to 134. It
        // must stay well under the 30 rows between the two curves, or one could be taken for the
        // other.
        for (int row = int(std::floor(y - 1)); row <= int(std::ceil(y + 1)); ++row) {
            const QRgb pixel = image.pixel(x, row);
            if (qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) < 60)
                return true;
        }
        return false;
    };
    // 6 dB of the 66 shown is 30 rows.
    const QPainterPath& path = curve->yPixelCoords()->painterPath();
    // At 0.2 dB to a column the threshold of -10 dB is column 180, so two of these lie below it
    // and two above.
    for (int column : {60, 150, 250, 320}) {
        // The path ends with one element per column, so columns are counted back from the end and
        // leading elements do not shift them.
        const QPainterPath::Element point = path.elementAt(path.elementCount() - 330 + column);
        SCOPED_TRACE(column);
        EXPECT_TRUE(full(column, point.y - 30));
        EXPECT_FALSE(full(column, point.y));
    }
}

TEST_F(DynamicsPages, GateFormShowsAndWritesTheGate)
{
    mGate = std::make_unique<cGateBackend>(*mConnected, &mChannels.InputChannel(1), nullptr);
    mGate->SetChannelDirectory(&mChannels);
    mGate->thresholdDriver()->setValueFromHub(0x8000 - 30 * 256);
    mGate->depthDriver()->setValueFromHub(0x8000 + 40 * 256);
    mGate->typeDriver()->setValueFromHub(0);
    mGate->bypassDriver()->setValueFromHub(false);
    // The gate is built on InputChannel(1), and {0, 1} is expected to read as "Self Keyed" instead
    // of a channel's name.
    mGate->SideChainSourceDriver()->setValueFromHub({0, 1});
    QQuickWindow* window = Load(mGate.get(), "GateForm", 1400, 700);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    EXPECT_EQ(Find("SideChainSource")->property("text").toString(), QStringLiteral("Self Keyed"));
    EXPECT_TRUE(Find("GateTypeGate")->property("checked").toBool());
    auto* graph = Find("GateDuckerGraph");
    ASSERT_TRUE(graph);
    EXPECT_NEAR(graph->property("thresholdDb").toDouble(), -30.0, 1e-9);
    EXPECT_NEAR(graph->property("depthDb").toDouble(), 40.0, 0.01);
    EXPECT_EQ(Find("GateDepth")->property("displayText").toString(), QStringLiteral("40.0 dB"));
    // Times and frequencies show in the drivers' own formats: the page decodes no code.
    auto* filter = qobject_cast<cSideChainPEQDriverInterface*>(mGate->sideChainPEQBackend());
    // The table below calls through this pointer, so a failed cast has to stop the test here.
    ASSERT_TRUE(filter);
    const struct
    {
        const char* box;
        cParamHubCCDriver* driver;
        UWORD code;
        const char* text;
    } values[] = {
        {"GateAttack", mGate->attackDriver(), 17875, "1.00 ms"},
        {"GateHold", mGate->holdDriver(), 23832, "10.0 ms"},
        {"GateRelease", mGate->releaseDriver(), 35747, "1.00 s"},
        {"SideChainLowFrequency", filter->hpfFreqDriver(), 10699, "20.0 Hz"},
        {"SideChainHighFrequency", filter->lpfFreqDriver(), 50500, "7.96 kHz"},
    };
    for (const auto& v : values) {
        // Set after loading, so this checks that a box already shown follows its driver.
        v.driver->setValueFromHub(v.code);
        QCoreApplication::processEvents();
        EXPECT_EQ(Find(v.box)->property("displayText").toString(), QString::fromLatin1(v.text)) << v.box;
    }
    // A step is the driver's, in codes: half a dB, 64 codes of a time, a 60th of an octave.
    const struct
    {
        const char* box;
        int step;
    } steps[] = {{"GateThreshold", 128},
                 {"GateDepth", 128},
                 {"GateAttack", 64},
                 {"GateHold", 64},
                 {"GateRelease", 64},
                 {"SideChainLowFrequency", 77},
                 {"SideChainHighFrequency", 77}};
    // Half of 256 codes to the dB is 128. For the frequencies, the codes above put 20.0 Hz at
    // 10699 and 7.96 kHz at 50500: 39801 codes for about 8.64 octaves, or some 4608 an octave, and
    // a 60th of that is 76.8, rounded to 77.
    for (const auto& s : steps)
        EXPECT_EQ(Find(s.box)->property("stepSize").toInt(), s.step) << s.box;
    vntest::SaveScreenshot(window, QStringLiteral("GateForm"));

    // Ducker: the page's selector writes the type.
    QMetaObject::invokeMethod(Find("GateTypeDucker"), "toggle");
    // The toggle method changes the checked state without emitting toggled, which Qt Quick
    // Controls keeps for toggling by the user, so the signal is invoked separately to run the
    // page's handler.
    QMetaObject::invokeMethod(Find("GateTypeDucker"), "toggled");
    EXPECT_EQ(mGate->typeDriver()->value(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(graph->property("isGate").toBool());
    vntest::SaveScreenshot(window, QStringLiteral("GateFormDucker"));
}

} // namespace
