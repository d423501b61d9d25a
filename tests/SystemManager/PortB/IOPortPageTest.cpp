// The I/O Port tab headless over the Port B backend, fed by the unit's card objects played in this
// process: no card, a card without a page, the MADI page, the Dante page and the link card's page,
// each with a screenshot. Any QML warning fails the test.
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/PortB/MADIBackend.h"
#include "SystemManager/PortB/PortBBackend.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"

#include "tests/SystemManager/Core/FakeUnitObjects.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace IOPortPageTest {
namespace {

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "import ThemeColours 1.0\n"
                         "Window {\n"
                         "  width: 1024; height: 700; visible: true; color: Theme.backgroundColour\n"
                         "  property alias page: page\n"
                         "  IOPortPage { id: page; anchors.fill: parent; backend: portB }\n"
                         "}\n";

/// The cards' unit objects: every parameter starts at 0.
class cUnitCardObject : public vntest::cFakeUnitObject
{
public:
    cUnitCardObject(const char* name, UWORD parameters)
        : cFakeUnitObject(name, parameters, {0})
    {
    }
};

class IOPortPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterMetaTypes();
        const std::string version("4.2.1");
        mDante.mValues[4096] = std::vector<UBYTE>(version.c_str(), version.c_str() + version.size() + 1);
        mDante.mValues[4481] = {1};
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        if (mBackend)
            mBackend->UnregisterAndDeleteLater();
        Delivered();
    }
    /// The page over a Port B backend whose unit reports cardId (none: no report).
    void Show(int cardId)
    {
        if (cardId >= 0)
            mDiscovery.mValues[4096] = {UBYTE(cardId)};
        {
            cPollLockGuard lock;
            mBackend = new cPortBBackend(mUnit);
        }
        if (cardId >= 0)
            mBackend->Link();
        Delivered();
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("portB"), mBackend);
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    static void Delivered()
    {
        for (int i = 0; i < 6; ++i) {
            cParamHub::SendPendingEdits();
            vntest::cFrameworkScope::PollAll();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QQuickItem* Item(const QString& name) const
    {
        return vntest::FindItem(mRoot->property("page").value<QQuickItem*>(), name);
    }
    QString Text(const QString& name) const
    {
        QQuickItem* item = Item(name);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item ? item->property("text").toString() : QString();
    }
    bool Visible(const QString& name) const
    {
        QQuickItem* item = Item(name);
        return item && item->isVisible();
    }
    void Click(const QString& name)
    {
        QQuickItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        Delivered();
    }
    /// Which of the tab's views shows.
    std::string Shown() const
    {
        std::string shown;
        for (const char* view : {"ioPortNoCardText", "ioPortCardFittedText", "madiOptionCardPage",
                                 "danteOptionCardPage", "tetherOptionCardPage"})
            if (Visible(QString::fromLatin1(view)))
                shown += (shown.empty() ? "" : ",") + std::string(view);
        return shown;
    }

    vntest::cFrameworkScope mFramework{true};
    cUnitCardObject mDiscovery{"Option Card Discovery", 1};
    cUnitCardObject mDante{"Port B Dante", 400};
    cUnitCardObject mMadi{"Port B MADI Mk2", 36};
    // The link card's expander status object with no device on its link.
    vntest::cFakeExpanderStatus mLinkCard{cPortBBackend::kTobrinObject};
    vntest::cStubConnectedUnit mUnit;
    cPortBBackend* mBackend = nullptr;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
};

TEST_F(IOPortPage, WithoutACardItSaysSo)
{
    Show(-1);
    EXPECT_EQ(Shown(), "ioPortNoCardText");
    EXPECT_EQ(Text("ioPortNoCardText"), QStringLiteral("No I/O Port Card Fitted"));
    vntest::SaveScreenshot(mWindow, QStringLiteral("IOPortPage-no-card"));
}

// A card the editor has no page for is named; id 63 reads as no card.
TEST_F(IOPortPage, ACardWithoutAPageIsNamed)
{
    Show(34);
    EXPECT_EQ(Shown(), "ioPortCardFittedText");
    EXPECT_EQ(Text("ioPortCardFittedText"), QStringLiteral("I/O Port Card Fitted: Dante Brooklyn II (Not supported)"));
    mDiscovery.Publish(4096, {63});
    Delivered();
    EXPECT_EQ(Shown(), "ioPortNoCardText");
}

// The MADI page: the card's values from the unit, and the user's choices back to it.
TEST_F(IOPortPage, TheMADIPageShowsAndEditsTheCard)
{
    mMadi.mValues[4097] = {56};
    mMadi.mValues[4099] = {1}; // link 1 signal
    mMadi.mValues[4107] = {1}; // link 1 symbol error
    mMadi.mValues[4122] = {1}; // word clock out
    Show(42);
    EXPECT_EQ(Shown(), "madiOptionCardPage");
    EXPECT_EQ(Text("madiCardTitle"), QStringLiteral("MADI Option Card"));
    EXPECT_TRUE(Item("madiRate48k")->property("checked").toBool());
    EXPECT_TRUE(Item("madiSyncLink1")->property("checked").toBool());
    EXPECT_FALSE(Item("madiWordClockIn")->property("checked").toBool()) << "the word clock is an output";
    EXPECT_EQ(Text("madiLinkTitle0"), QStringLiteral("Link 1: 0 Channels"));
    EXPECT_EQ(Text("madiLinkTitle1"), QStringLiteral("Link 2: 56 Channels"));
    EXPECT_FALSE(Item("madiSymbolError0")->property("lit").toBool());
    EXPECT_TRUE(Item("madiSymbolError1")->property("lit").toBool());
    vntest::SaveScreenshot(mWindow, QStringLiteral("IOPortPage-madi"));

    // "96k SMUX" is 2 on the card, "Word Clock" sync 2; "IN" makes the word clock an input.
    Click("madiRate96kSMUX");
    Click("madiSyncWordClock");
    Click("madiWordClockIn");
    Click("madiIgnoreSymbolErrors1");
    EXPECT_EQ(mMadi.mValues[4120], std::vector<UBYTE>{2});
    EXPECT_EQ(mMadi.mValues[4121], std::vector<UBYTE>{2});
    EXPECT_EQ(mMadi.mValues[4122], std::vector<UBYTE>{0});
    EXPECT_EQ(mMadi.mValues[4125], std::vector<UBYTE>{1});
    EXPECT_EQ(mMadi.mValues[4124], std::vector<UBYTE>{0}) << "link 0's switch untouched";
    EXPECT_TRUE(Item("madiRate96kSMUX")->property("checked").toBool());
    EXPECT_FALSE(Item("madiRate48k")->property("checked").toBool());

    // "96k HiS" is 1, set on the unit.
    mMadi.Publish(4120, {1});
    Delivered();
    EXPECT_TRUE(Item("madiRate96kHiS")->property("checked").toBool());
}

// The Dante page: the card's name, version and bridge, which the page switches off.
TEST_F(IOPortPage, TheDantePageShowsTheCardAndItsBridge)
{
    Show(22);
    EXPECT_EQ(Shown(), "danteOptionCardPage");
    EXPECT_EQ(Text("danteCardTitle"), QStringLiteral("Dante 32x32 V3 Option Card"));
    EXPECT_EQ(Text("danteCardVersion"), QStringLiteral("4.2.1"));
    EXPECT_TRUE(Item("danteBridgeOn")->property("checked").toBool());
    EXPECT_FALSE(Item("danteBridgeOff")->property("checked").toBool());
    vntest::SaveScreenshot(mWindow, QStringLiteral("IOPortPage-dante"));
    Click("danteBridgeOff");
    EXPECT_FALSE(mBackend->bridgingActive());
    EXPECT_EQ(mDante.mValues[4481], std::vector<UBYTE>{0});
    EXPECT_TRUE(Item("danteBridgeOff")->property("checked").toBool());
}

// The link card's view is the Tether page under its own title.
TEST_F(IOPortPage, TheLinkCardShowsTheTetherPage)
{
    Show(40);
    EXPECT_EQ(Shown(), "tetherOptionCardPage");
    EXPECT_EQ(Text("tobrinStatusTitle"), QStringLiteral("Tether Option Card"));
    EXPECT_TRUE(Visible("tobrinNoDevicesText"));
    vntest::SaveScreenshot(mWindow, QStringLiteral("IOPortPage-link-card"));
}

} // namespace
} // namespace IOPortPageTest
