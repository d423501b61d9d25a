// The limiter, ambient-noise compensation, signal generator and GEQ-PEQ pages loaded headless
// from the program's QML resources against real backends: any QML warning fails, each page
// leaves a screenshot, and the pages show and write the backends' values.
#include "SystemManager/Channels/SourceSelectorBackend.h"
#include "SystemManager/Processing/Dynamics/AmbientCompensatorBackend.h"
#include "SystemManager/Processing/Dynamics/LimiterBackend.h"
#include "SystemManager/Processing/Dynamics/LimiterQmlBackEnd.h"
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"
#include "SystemManager/Processing/EQ/GEQDriver.h"
#include "SystemManager/Processing/EQ/GEQFormBackend.h"
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"

#include "Common/EventLog/EventLogServer.h"
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/SystemManager/Processing/Dynamics/ZoneTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainterPath>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

class ZonePages : public ::testing::Test
{
protected:
    ZonePages()
    {
        cThemeColours::CreateInstance();
        cPollLockGuard lock;
        mLevels = new cParamHub("SM XOver Levels 03", nullptr, 8, true, true);
        mZones.ZoneAt(2).mLevels = mLevels;
    }
    ~ZonePages() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        for (const auto& report : mLogger.Reports())
            EXPECT_FALSE(report.level == 2 || report.level == 4) << report.text.toStdString();
        mRoot.reset();
        mQml.reset();
        for (cNetObjectOwner* backend : mBackends)
            backend->UnregisterAndDeleteLater();
        mLevels->UnregisterAndDeleteLater();
        mUnit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            cPollLockGuard lock;
            mMeterRepeater.reset();
            mEventLogServer.reset();
        }
        cThemeColours::ReleaseInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <typename tBackend>
    tBackend* Keep(tBackend* backend)
    {
        mBackends.push_back(backend);
        return backend;
    }
    /// Loads page (a type of the program's resources) with property set to backend; null on
    /// failure.
    QQuickWindow* Load(QObject* backend, const char* page, int width, int height, bool fill = true)
    {
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testBackend"), backend);
        const QByteArray shown = QByteArray("  ") + page + " { id: page; objectName: \"page\"; " +
                                 (fill ? "anchors.fill: parent; " : "") + "backend: testBackend }\n";
        mRoot = mQml->LoadData(vntest::HostWindow(width, height, "  color: \"#303030\"\n" + shown),
                               QUrl(QStringLiteral("qrc:/Host.qml")));
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        if (window)
            QCoreApplication::processEvents();
        return window;
    }
    /// The page's object of that name, also among the items a Repeater made (which are no QObject
    /// children of the page); a missing one fails the test here and gives a stand-in.
    template <typename tObject = QObject>
    tObject* Find(const char* name)
    {
        tObject* object = mRoot->findChild<tObject*>(QString::fromLatin1(name));
        if (!object)
            if (auto* window = qobject_cast<QQuickWindow*>(mRoot.get()))
                object = qobject_cast<tObject*>(FindItem(window->contentItem(), QString::fromLatin1(name)));
        EXPECT_TRUE(object) << "no object " << name;
        if (!object) {
            mMissing.push_back(std::make_unique<tObject>());
            return static_cast<tObject*>(mMissing.back().get());
        }
        return object;
    }

    static QQuickItem* FindItem(QQuickItem* item, const QString& name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = FindItem(child, name))
                return found;
        return nullptr;
    }
    /// A button of the page pressed as a user would: its state toggled, then its signal.
    void Toggle(const char* name)
    {
        QObject* button = Find(name);
        QMetaObject::invokeMethod(button, "toggle");
        QMetaObject::invokeMethod(button, "toggled");
    }

    vntest::cRecordingEventLogger mLogger;
    vntest::cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cMeterRepeaterStandIn> mMeterRepeater = MakeNetObject<vntest::cMeterRepeaterStandIn>();
    vntest::cFakeZones mZones;
    std::unique_ptr<vntest::cFakeZoneUnit> mUnit = std::make_unique<vntest::cFakeZoneUnit>(mZones);
    cParamHub* mLevels = nullptr;
    std::vector<cNetObjectOwner*> mBackends;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    std::vector<std::unique_ptr<QObject>> mMissing;
};

TEST_F(ZonePages, LimiterFormShowsBothSidesOfAStereoWay)
{
    auto* limiter = Keep(new cLimiterBackend(*mUnit, &mZones.ZoneAt(2), 1));
    limiter->SetChannelDirectory(&mZones);
    limiter->RecreateLinks();
    limiter->thresholdDriver()->setValueFromHub(0x8000 - 6 * 256);
    QQuickWindow* window = Load(limiter, "LimiterForm", 1200, 520);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    // The curve follows the threshold: -6 dB is 16/42 of the way up the graph.
    auto* curve = Find<cLimiterQMLBackEnd>("LimiterCurve");
    EXPECT_FLOAT_EQ(curve->threshold(), -6.0f);
    ASSERT_GT(curve->height(), 0.0);
    EXPECT_NEAR(curve->yPixelCoords()->painterPath().currentPosition().y(),
                curve->height() * (1.0 - double(float(16.0 / 42.0))), 1e-6);
    EXPECT_TRUE(Find<QQuickItem>("LimiterRightLabel")->isVisible());
    EXPECT_TRUE(Find<QQuickItem>("LimiterHistoryRHS")->isVisible());
    EXPECT_TRUE(Find<QQuickItem>("LimiterPolarity")->isVisible());
    EXPECT_EQ(Find("LimiterLevelTitle")->property("text").toString(), QStringLiteral("Level"));
    vntest::SaveScreenshot(window, QStringLiteral("LimiterFormStereoWay"));

    // The page writes the limiter.
    Toggle("LimiterIn");
    EXPECT_TRUE(limiter->bypassDriver()->value());
    Toggle("LimiterPolarity");
    EXPECT_TRUE(limiter->polarityDriver()->value());
}

TEST_F(ZonePages, LimiterOfAMonoZoneHidesTheRightSide)
{
    auto* limiter = Keep(new cLimiterBackend(*mUnit, &mZones.ZoneAt(0), -1));
    limiter->SetChannelDirectory(&mZones);
    limiter->RecreateLinks();
    QQuickWindow* window = Load(limiter, "LimiterPopup", 1200, 560, false);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    QObject* popup = Find("page");
    popup->setProperty("outputName", QStringLiteral("1: Zone 1"));
    popup->setProperty("width", 1150);
    popup->setProperty("height", 520);
    QMetaObject::invokeMethod(popup, "open");
    QCoreApplication::processEvents();
    EXPECT_EQ(Find("LimiterPopupTitle")->property("text").toString(), QStringLiteral("1: Zone 1 Limiter"));
    EXPECT_FALSE(Find<QQuickItem>("LimiterRightLabel")->isVisible());
    EXPECT_FALSE(Find<QQuickItem>("LimiterHistoryRHS")->isVisible());
    EXPECT_FALSE(Find<QQuickItem>("LimiterPolarity")->isVisible());
    EXPECT_EQ(Find("LimiterLevelTitle")->property("text").toString(), QStringLiteral("Main Level"));
    vntest::SaveScreenshot(window, QStringLiteral("LimiterPopupMono"));
}

TEST_F(ZonePages, AmbientCompensationShowsThePointAndWritesIt)
{
    auto* compensator = Keep(new cAmbientCompensatorBackend(*mUnit, &mZones.ZoneAt(2)));
    compensator->SetChannelDirectory(&mZones);
    QQuickWindow* window = Load(compensator, "AmbientCompensation", 900, 620);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    // Shown: the drivers exist.
    ASSERT_NE(compensator->bypassDriver(), nullptr);
    compensator->bypassDriver()->setValueFromHub(false);
    compensator->samplingActiveDriver()->setValueFromHub(true);
    compensator->ambientPointTypeDriver()->setValueFromHub(2);
    compensator->ambientPointIndexDriver()->setValueFromHub(1);
    compensator->gapTimeDriver()->setValueFromHub(75);
    QCoreApplication::processEvents();
    // The gap time counts 20 ms frames: shown in seconds and frames, and a step is one frame.
    QObject* gapTime = Find("AmbientTime");
    EXPECT_EQ(gapTime->property("displayText").toString(), QStringLiteral("1s 25f"));
    ASSERT_TRUE(QMetaObject::invokeMethod(gapTime, "increase"));
    ASSERT_TRUE(QMetaObject::invokeMethod(gapTime, "valueModified"));
    EXPECT_EQ(compensator->gapTimeDriver()->valueUWORD(), 76);
    EXPECT_EQ(gapTime->property("displayText").toString(), QStringLiteral("1s 26f"));
    EXPECT_EQ(Find("AmbientPointChannel")->property("text").toString(), QStringLiteral("2: Mic 2 Right"));
    EXPECT_TRUE(Find("AmbientSamplingIndicator")->property("lit").toBool());
    EXPECT_TRUE(Find("AmbientMeterPoint1")->property("checked").toBool());
    vntest::SaveScreenshot(window, QStringLiteral("AmbientCompensation"));

    // The third tap of the inputs, then a zone from the popup: the point becomes a zone's.
    Toggle("AmbientMeterPoint2");
    EXPECT_EQ(compensator->ambientPointTypeDriver()->value(), 4);
    QSignalSpy popup(Find("page"), SIGNAL(gridPopupRequested(QObject*)));
    QMetaObject::invokeMethod(Find("AmbientPointChannel"), "clicked");
    ASSERT_EQ(popup.count(), 1);
    std::unique_ptr<QObject> model(popup[0][0].value<QObject*>());
    ASSERT_TRUE(qobject_cast<cGridSelectionTabsBackend*>(model.get()));
    compensator->gridItemChosen(0, 1, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(Find("AmbientPointChannel")->property("text").toString(), QStringLiteral("6: Zone 6 Right"));
    EXPECT_EQ(Find("AmbientMeterPoint0")->property("text").toString(), QStringLiteral("Zone Post PEQ"));
    EXPECT_TRUE(Find("AmbientMeterPoint0")->property("checked").toBool());
}

TEST_F(ZonePages, SignalGeneratorPageChoosesTheGeneratorAndItsSignal)
{
    auto* generator = Keep(new cSignalGeneratorBackend(*mUnit));
    generator->frequencyDriver()->setValueFromHub(31249);
    QQuickWindow* window = Load(generator, "SignalGenerator", 900, 360);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    EXPECT_TRUE(Find<QQuickItem>("SignalGeneratorFrequency")->isVisible());
    // The frequency steps by a 72nd of an octave, the gain by half a dB: the drivers' steps.
    EXPECT_EQ(Find("SignalGeneratorFrequency")->property("stepSize").toInt(), 64);
    EXPECT_EQ(Find("SignalGeneratorGain")->property("stepSize").toInt(), 128);
    vntest::SaveScreenshot(window, QStringLiteral("SignalGenerator"));

    // Generator 3, pink noise, -20 dB: the frequency goes for a noise without a band.
    Toggle("SignalGenerator3");
    EXPECT_EQ(generator->index(), 2);
    Toggle("SignalGeneratorType2");
    EXPECT_EQ(generator->signalTypeDriver()->value(), 2);
    generator->gainDriver()->setDB(-20.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Find("SignalGeneratorGain")->property("value").toInt(), 0x6C00);
    EXPECT_FALSE(Find<QQuickItem>("SignalGeneratorFrequency")->isVisible());
    vntest::SaveScreenshot(window, QStringLiteral("SignalGeneratorPinkNoise"));
}

// The source selector page against a fake of the unit's source-select controller: it lists the
// sources the selector holds and a current source chosen on the page reaches the controller as
// parameter 4160 alone; the on level of "All off" is not offered.
TEST_F(ZonePages, SourceSelectorPageChoosesTheCurrentSource)
{
    tNetObjectPtr<vntest::cRecordingNetObject> controller;
    {
        cPollLockGuard lock;
        controller = MakeNetObject<vntest::cRecordingNetObject>("Source Select Controller 01", 86);
    }
    auto selector = std::make_unique<cSourceSelectorBackend>(nullptr, *mUnit, 0, "SM Source Select Ctlr 01",
                                                             "Source Select Controller 01");
    const auto settle = [] {
        for (int i = 0; i < 8; ++i) {
            vntest::cFrameworkScope::PostTick();
            vntest::cFrameworkScope::PollAll();
            QCoreApplication::processEvents();
        }
    };
    selector->LinkToUnit();
    settle();
    ASSERT_TRUE(vntest::WaitUntil([&] {
        cPollLockGuard lock;
        return selector->HasSubscribers(cSourceSelectorBackend::kCurrentSourceMethod);
    }));
    settle();
    // The fake answers the links' sync with empty payloads, which the selector reports and ignores
    // (its own tests pin that); nothing else may have been reported.
    for (const auto& report : mLogger.Reports())
        EXPECT_TRUE(report.text.contains(QStringLiteral(" 0 bytes, "))) << report.text.toStdString();
    mLogger.PermanentlyRemoveAllLogs();
    // A preset and "All off", as the popups answer.
    selector->gridItemsChosen(1, {3});
    selector->gridItemsChosen(0, {5, 0});
    settle();
    ASSERT_EQ(selector->SourceCount(), 2);

    QQuickWindow* window = Load(selector.get(), "SourceSelector", 900, 520);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    EXPECT_EQ(Find("sourcesList")->property("count").toInt(), 2);
    // Neither a preset nor "All off" has an on level; "All off" has no channel to pick.
    struct sCase
    {
        int mSlot;
        bool mPickable;
    };
    for (const sCase& c : {sCase{0, true}, sCase{1, false}}) {
        Find("page")->setProperty("selectedSlot", c.mSlot);
        QCoreApplication::processEvents();
        EXPECT_EQ(Find("sourceChannelButton")->property("text").toString(), selector->Source(c.mSlot)->channelName());
        EXPECT_EQ(Find<QQuickItem>("sourceChannelButton")->isEnabled(), c.mPickable) << c.mSlot;
        EXPECT_FALSE(Find<QQuickItem>("sourceOnLevel")->isVisible()) << c.mSlot;
    }
    EXPECT_EQ(selector->Source(1)->channelName(), QStringLiteral("All Off"));

    const size_t before = controller->Received().size();
    Find("currentSourceBox")->setProperty("value", 1);
    ASSERT_TRUE(QMetaObject::invokeMethod(Find("currentSourceBox"), "valueModified"));
    settle();
    const std::vector<vntest::sSeenMessage> all = controller->Received();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back().method, cSourceSelectorBackend::kCurrentSourceMethod);
    EXPECT_EQ(all.back().payload, std::vector<UBYTE>{1});
    EXPECT_TRUE(Find("sourceRow1")->property("current").toBool());
    vntest::SaveScreenshot(window, QStringLiteral("SourceSelector"));

    EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
    mRoot.reset();
    mQml.reset();
    selector.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    cPollLockGuard lock;
    controller.reset();
}

TEST_F(ZonePages, GEQFormSwitchesBetweenFadersAndTheSecondPEQ)
{
    auto* form = Keep(new cGEQFormBackend(*mUnit, &mZones.ZoneAt(2), -1));
    form->SetChannelDirectory(&mZones);
    qobject_cast<cParamHubCCDriver*>(form->geqBackend()->faderDrivers()[4])->setValueFromHub(0x8600);
    QQuickWindow* window = Load(form, "GEQForm", 1300, 760);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    EXPECT_TRUE(Find<QQuickItem>("GEQFaders")->isVisible());
    EXPECT_FALSE(Find<QQuickItem>("GEQSecondPEQ")->isVisible());
    EXPECT_EQ(Find("GEQFaderText4")->property("text").toString(), QStringLiteral("6.0"));
    // Every fader is labelled with its band's centre, as the graph's grid is; the widest gains
    // keep clear of their neighbours.
    const QStringList bands{"31",   "40",  "50",  "63",  "80",  "100", "125",  "160", "200", "250",
                            "315",  "400", "500", "630", "800", "1k",  "1k25", "1k6", "2k",  "2k5",
                            "3k15", "4k",  "5k",  "6k3", "8k",  "10k", "12k5", "16k"};
    for (QObject* driver : form->geqBackend()->faderDrivers())
        qobject_cast<cParamHubCCDriver*>(driver)->setValueFromHub(0x7433); // -11.8 dB
    // The columns take their texts' new widths when the window next polishes its layouts, which
    // one round of events need not reach.
    const auto textsFit = [&] {
        for (int band = 0; band < 28; ++band)
            for (const char* kind : {"GEQBandLabel", "GEQFaderText"}) {
                auto* text = Find<QQuickItem>((kind + QByteArray::number(band)).constData());
                if (text->width() < text->property("contentWidth").toDouble())
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(vntest::WaitUntil(textsFit));
    auto sceneSpan = [](QQuickItem* item) {
        const QPointF left = item->mapToScene(QPointF(0, 0));
        return std::pair<double, double>(left.x(), left.x() + item->width());
    };
    for (int band = 0; band < 28; ++band) {
        const QByteArray label = "GEQBandLabel" + QByteArray::number(band);
        const QByteArray gain = "GEQFaderText" + QByteArray::number(band);
        EXPECT_EQ(Find(label.constData())->property("text").toString(), bands[band]) << band;
        EXPECT_EQ(Find(gain.constData())->property("text").toString(), QStringLiteral("-11.8")) << band;
        if (band == 27)
            continue;
        for (const char* kind : {"GEQBandLabel", "GEQFaderText"}) {
            auto* here = Find<QQuickItem>((kind + QByteArray::number(band)).constData());
            auto* next = Find<QQuickItem>((kind + QByteArray::number(band + 1)).constData());
            EXPECT_GE(here->width(), here->property("contentWidth").toDouble()) << kind << band;
            EXPECT_LT(sceneSpan(here).second, sceneSpan(next).first) << kind << band;
        }
    }
    // The level lines' labels: +12, 0 and -12 dB.
    EXPECT_EQ(Find("GEQLevelLabel0")->property("text").toString(), QStringLiteral("12"));
    EXPECT_EQ(Find("GEQLevelLabel1")->property("text").toString(), QStringLiteral("0"));
    EXPECT_EQ(Find("GEQLevelLabel2")->property("text").toString(), QStringLiteral("-12"));
    // The response graph draws the curve of the unit's bands: a flat line for bands that pass
    // the signal unchanged, which bends with a boosted band.
    QObject* curve = Find("GEQGraphCurve");
    auto* path = curve->property("path").value<QPainterPathWrapper*>();
    ASSERT_NE(path, nullptr);
    double flat = -1.0;
    ASSERT_TRUE(
        QMetaObject::invokeMethod(curve, "getGraphPosFromGain", Q_RETURN_ARG(double, flat), Q_ARG(double, 0.0)));
    cGEQDriver* driver = form->geqGraphDriver();
    for (int band = 0; band < 28; ++band)
        driver->WriteBandData(UBYTE(band), SLONG(1) << 28, 0, 0, 0, 0);
    driver->RequestRedraw();
    ASSERT_TRUE(vntest::WaitUntil([&] {
        const QPainterPath& drawn = path->painterPath();
        return drawn.elementCount() == 2 && qFuzzyCompare(drawn.elementAt(0).y, flat) &&
               qFuzzyCompare(drawn.elementAt(1).y, flat);
    })) << path->painterPath().elementCount();
    // Band 15 (1 kHz) at twice the gain: +6 dB across the graph.
    driver->WriteBandData(15, SLONG(1) << 29, 0, 0, 0, 0);
    driver->RequestRedraw();
    ASSERT_TRUE(vntest::WaitUntil([&] { return path->painterPath().elementAt(0).y < flat - 1.0; }));
    EXPECT_FALSE(Find<QQuickItem>("GEQResponse")->property("rtaBands").value<QObject*>())
        << "no analyser without a system manager";
    // The 0 dB line lies where the backend puts 0 dB.
    EXPECT_DOUBLE_EQ(Find<QQuickItem>("GEQLevelLine1")->parentItem()->y(), flat);
    vntest::SaveScreenshot(window, QStringLiteral("GEQForm"));

    // A fader moved on the page reaches its driver.
    QObject* fader = Find("GEQFader10");
    fader->setProperty("value", 1.0);
    QMetaObject::invokeMethod(fader, "moved");
    EXPECT_EQ(qobject_cast<cParamHubCCDriver*>(form->geqBackend()->faderDrivers()[10])->valueUWORD(), 0x8C00);

    // The PEQ mode shows the second PEQ's bands.
    Toggle("GEQModePEQ");
    EXPECT_EQ(form->ModeDriver()->value(), 4);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Find<QQuickItem>("GEQFaders")->isVisible());
    EXPECT_TRUE(Find<QQuickItem>("GEQSecondPEQ")->isVisible());
    EXPECT_EQ(Find("GEQPEQForm")->property("bandDrivers").value<QObject*>(), form->peqBackend()->bands()[0]);
    vntest::SaveScreenshot(window, QStringLiteral("GEQFormPEQ"));
}

} // namespace
