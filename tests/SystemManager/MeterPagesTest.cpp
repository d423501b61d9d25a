// The analyser, chromatic-meter and meter-ballistics pages headless, bound to a system manager
// connected to an offline unit in this process. Any QML warning fails; screenshots are saved.
#include "tests/SystemManager/ConnectionSupport.h"
#include "SystemManager/RegisterMetaTypes.h"
#include "tests/SystemManager/ThemeSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

// The page takes its data from a property named manager, so the context property has the different
// name systemManager; the same name on both sides would bind the property to itself.
QByteArray Host(const char* page)
{
    return QByteArray("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                      "Window {\n  width: 1300; height: 420; visible: true\n  property alias page: page\n  ") +
           page + " { id: page; manager: systemManager; anchors.fill: parent }\n}\n";
}

/// Visible items of that name under item (a repeater's delegates are visual children only).
int CountNamed(QQuickItem* item, const QString& name)
{
    // isVisible is also false when an ancestor is hidden, so items in a hidden part of the page
    // are not counted. The walk goes on below a match.
    int count = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += CountNamed(child, name);
    return count;
}

class MeterPages : public ::testing::Test, public cConnectionFixture
{
protected:
    // A fatal failure here skips the test body, but TearDown still runs, which is why it checks
    // mQml for null.
    void SetUp() override
    {
        // A static local is initialised once, so the types are registered by the first test of the
        // process that gets here and not again.
        static const bool registered = (RegisterMetaTypes(), true);
        (void)registered;
        // release() gives up ownership of the unit to the manager. The unit must be in place
        // before the connection is started.
        mManager->AdoptOfflineUnit(BuildUnit(sUnitSize{"16", nVDXUnitType::VDX_T_TAVISH, 16, 8, 8, "Offline VDX-T"})
                                       .release());
        // This only starts the connection; the two waits follow its stages, and the page is loaded
        // after both have passed.
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForSuccess());
        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
    }
    // An ASSERT here leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Load(const char* page)
    {
        mRoot = mQml->LoadData(Host(page), QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        // The page and its engine go before the disconnect, so no binding is left to react to the
        // manager losing its unit.
        mRoot.reset();
        mQml.reset();
        mManager->disconnectFromUnit();
        DeliverDeletes();
    }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    // Points into mRoot, so it is invalid once mRoot is reset.
    QQuickWindow* mWindow = nullptr;
};

TEST_F(MeterPages, AnalyserShowsBothRowsOfBandsAndTheMonitorPoint)
{
    ASSERT_NO_FATAL_FAILURE(Load("RTAForm"));
    // Two rows of 31 bands.
    EXPECT_EQ(CountNamed(mWindow->contentItem(), QStringLiteral("rtaMeter")), 62);
    // The channel counts from zero, so 0 appears as "I/P1" in the text; point 6 is the one shown
    // as "Post PEQ".
    mManager->monitorInputPoint(0, 6);
    // The text follows some time after the call, and the item is looked up again on each try so
    // that a missing one counts as not ready.
    ASSERT_TRUE(WaitUntil([&] {
        auto* text = mRoot->findChild<QObject*>(QStringLiteral("rtaMonitorPoint"));
        return text && text->property("text").toString().endsWith(QLatin1String("Post PEQ"));
    }));
    EXPECT_TRUE(mRoot->findChild<QObject*>(QStringLiteral("rtaMonitorPoint"))
                    ->property("text").toString().startsWith(QLatin1String("Monitor Point:\nI/P1")));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("RTAForm")).isEmpty());
}

TEST_F(MeterPages, ChromaticMeterShowsItsStepsAndFollowsTheStatus)
{
    ASSERT_NO_FATAL_FAILURE(Load("ChromaticMeterConfig"));
    EXPECT_EQ(CountNamed(mWindow->contentItem(), QStringLiteral("chromaticStepColour")), 5);
    QObject* backend = mManager->chromaticMeterBackend();
    ASSERT_NE(backend, nullptr);
    // Loading the page has switched the updates on; the test itself does not ask for them.
    EXPECT_TRUE(backend->property("currentStatusUpdatesActive").toBool()) << "the status dot is shown";
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ChromaticMeterConfig")).isEmpty());
    // Destroying the page must switch the updates off at once, as nothing is waited for before the
    // next check. The screenshot has to come earlier, because the window goes with the root.
    mRoot.reset();
    EXPECT_FALSE(backend->property("currentStatusUpdatesActive").toBool()) << "the page went, and the updates";
}

TEST_F(MeterPages, MeteringBallisticsShowsItsSettings)
{
    ASSERT_NO_FATAL_FAILURE(Load("MeteringConfig"));
    // The field is filled after loading, so the test waits for text in it; which value is shown is
    // not checked.
    ASSERT_TRUE(WaitUntil([&] {
        auto* text = mRoot->findChild<QObject*>(QStringLiteral("ballisticsPeakHold"));
        return text && !text->property("text").toString().isEmpty();
    }));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("MeteringConfig")).isEmpty());
}

} // namespace
