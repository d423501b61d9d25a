// The Tether page headless over the expander status backend, fed by a unit expander status
// object in this process ("VK Net Object"): with no device it says so; with two it shows a tab
// for each and the chosen device's texts. Any QML warning fails the test.
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"

#include "tests/Common/Tether/TobrinRecord.h"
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

#include <memory>

namespace TobrinStatusPageTest {
namespace {

using vntest::sTobrinRecord;

// The host puts the page in a visible 800 by 500 window, so item visibility, clicks and
// screenshots work on a real scene. The alias `page` is how Item() reaches the page from the root
// object, and `tetherBackend` resolves to the context property that Show() sets.
const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "import ThemeColours 1.0\n"
                         "Window {\n"
                         "  width: 800; height: 500; visible: true; color: Theme.backgroundColour\n"
                         "  property alias page: page\n"
                         "  TobrinStatusPage { id: page; anchors.fill: parent; backend: tetherBackend }\n"
                         "}\n";

// A published record travels from mUnitStatus as messages that move when Delivered() polls, then
// into mBackend's device list, and from there through QML bindings to the items the test reads.
// mFramework is declared first so that it is destroyed after every other member here.
class TobrinStatusPage : public ::testing::Test
{
protected:
    // The status object is made before the backend that is given its name to link to; the poll
    // then handles what the two have queued.
    void SetUp() override
    {
        mUnitStatus = std::make_unique<vntest::cFakeExpanderStatus>();
        mBackend = new cTobrinStatusBackend(mUnit, cTobrinStatusManager::TOBRIN_LOCATION_UNIT,
                                            cTobrinStatusBackend::kUnitName, cTobrinStatusBackend::kUnitObject);
        vntest::cFrameworkScope::PollAll();
    }
    // The order matters: warnings are read while the engine still exists, the QML objects go
    // before their engine, and both go before the backend their bindings read. The backend is only
    // scheduled for deletion, so the deferred deletes are run here, while the framework and mUnit
    // are still alive.
    void TearDown() override
    {
        // mQml is null if a test never called Show().
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        mBackend->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mUnitStatus.reset();
    }
    // The image provider and the context property must be in place before the load, because
    // bindings are evaluated during it: an unknown `tetherBackend` would raise a QML warning,
    // which TearDown() turns into a failure.
    void Show()
    {
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("tetherBackend"), mBackend);
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    // Searches afresh on each call, so the checks after a rebuild don't rely on item pointers
    // taken before it.
    QQuickItem* Item(const QString& name) const
    {
        return vntest::FindItem(mRoot->property("page").value<QQuickItem*>(), name);
    }
    // A missing item records a failure and reads as an empty string, so the test goes on without
    // dereferencing null.
    QString Text(const QString& name) const
    {
        QQuickItem* item = Item(name);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item ? item->property("text").toString() : QString();
    }
    static void Delivered() { vntest::cFrameworkScope::PollAll(); }
    // True only if the item exists and its ancestors are visible too. A false result therefore
    // covers both a hidden item and one that was not created.
    bool Visible(const QString& name) const
    {
        QQuickItem* item = Item(name);
        return item && item->isVisible();
    }

    // Messages are delivered on this thread, by Delivered().
    vntest::cFrameworkScope mFramework{true};
    vntest::cStubConnectedUnit mUnit;
    std::unique_ptr<vntest::cFakeExpanderStatus> mUnitStatus;
    // Not owned by a smart pointer: TearDown() releases it through UnregisterAndDeleteLater().
    cTobrinStatusBackend* mBackend = nullptr;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    // The same object as mRoot, seen as a window; mRoot owns it.
    QQuickWindow* mWindow = nullptr;
};

TEST_F(TobrinStatusPage, ShowsNoDevicesThenTwoDevicesWithTheirDetails)
{
    // Shown before anything is published, so the first checks see the empty list.
    Show();
    EXPECT_EQ(Text("tobrinStatusTitle"), QStringLiteral("Tether"));
    EXPECT_TRUE(Visible("tobrinNoDevicesText"));
    EXPECT_EQ(Text("tobrinNoDevicesText"), QStringLiteral("No devices present"));
    EXPECT_FALSE(Visible("tobrinConnectionsStatusIcon"));
    EXPECT_FALSE(Visible("tobrinDeviceTabs"));
    vntest::SaveScreenshot(mWindow, QStringLiteral("TobrinStatusPage-none"));

    // A KX-A with its cards and a KX-F cascaded behind it, both in sync.
    sTobrinRecord kxa;
    kxa.present = true;
    kxa.productType = FLOORBOX_KX_A;
    // psu2 is left at its default, which is what the "Fail/Not Present" check below relies on.
    kxa.locked = kxa.psu1 = true;
    // The array index is one less than the card number on the page: cards[0] = 1 reads "Card 1:
    // Z-AIN" and cards[3] = 4 reads "Card 4: Z-DOUT".
    const UBYTE cards[4] = {1, 3, 0, 4};
    std::copy(cards, cards + 4, kxa.cards);
    kxa.updateState = 2;
    sTobrinRecord kxf;
    kxf.present = true;
    kxf.productType = FLOORBOX_KX_F;
    kxf.locked = true;
    kxf.thru = true;
    kxf.inputStart = 32;
    mUnitStatus->Publish(0, kxa);
    mUnitStatus->Publish(1, kxf);
    // Polling inside the condition is what lets the messages arrive while waiting.
    ASSERT_TRUE(vntest::WaitUntil([&] {
        Delivered();
        return mBackend->deviceBackends().size() == 2;
    }));
    // The backend's list and the page's tabs are waited for separately, since the tab items may
    // appear after the list has changed.
    ASSERT_TRUE(vntest::WaitUntil([&] {
        Delivered();
        return Visible("tobrinDeviceTab1");
    }));
    EXPECT_FALSE(Visible("tobrinNoDevicesText"));
    EXPECT_TRUE(Visible("tobrinConnectionsStatusIcon"));
    EXPECT_EQ(Item("tobrinConnectionsStatusIcon")->property("source").toUrl(),
              QUrl(QStringLiteral("qrc:/Tick_Icon.svg")));
    EXPECT_EQ(Item("tobrinDeviceTab0")->property("text").toString(), QStringLiteral("KXA\nKX 1 Primary"));
    // The second record's product type is FLOORBOX_KX_F, yet its tab is expected to read KXB.
    EXPECT_EQ(Item("tobrinDeviceTab1")->property("text").toString(), QStringLiteral("KXB\nKX 1 Secondary"));

    EXPECT_EQ(Text("tobrinProductText"), QStringLiteral("Product: KXA"));
    EXPECT_EQ(Text("tobrinCardText0"), QStringLiteral("Card 1: Z-AIN"));
    EXPECT_EQ(Text("tobrinCardText3"), QStringLiteral("Card 4: Z-DOUT"));
    EXPECT_EQ(Text("tobrinUpdateStateText"), QStringLiteral("Update Started"));
    EXPECT_TRUE(Visible("tobrinAudioSyncRow"));
    EXPECT_EQ(Text("tobrinPSU1Text"), QStringLiteral("PSU1 Status: Good"));
    EXPECT_EQ(Text("tobrinPSU2Text"), QStringLiteral("PSU2 Status: Fail/Not Present"));
    EXPECT_FALSE(Visible("tobrinThruModeText"));
    vntest::SaveScreenshot(mWindow, QStringLiteral("TobrinStatusPage-two-devices"));

    // The second device's page: its mode, no cards and no power supplies.
    QQuickItem* second = Item("tobrinDeviceTab1");
    // The tab's centre is mapped to scene coordinates because mouseClick() takes a position in the
    // window.
    QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier,
                      second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint());
    // No Delivered() here: the choice is made within the page and needs no message from the unit.
    ASSERT_TRUE(vntest::WaitUntil([&] { return Text("tobrinProductText") == QStringLiteral("Product: KXB"); }));
    EXPECT_EQ(Text("tobrinProductText"), QStringLiteral("Product: KXB"));
    EXPECT_TRUE(vntest::WaitUntil([&] { return !Visible("tobrinCardText0"); }));
    EXPECT_EQ(Text("tobrinThruModeText"), QStringLiteral("Mode: Cascade"));
    EXPECT_FALSE(Visible("tobrinPSU1Text"));
    EXPECT_FALSE(Visible("tobrinUpdateStateText"));

    // It loses sync: a cross, after a rebuild that replaced the rows the page showed.
    kxf.locked = false;
    // Only record 1 is sent again. Record 0 stays locked, so this shows that one device out of
    // sync is enough to turn the overall status bad.
    mUnitStatus->Publish(1, kxf);
    ASSERT_TRUE(vntest::WaitUntil([&] {
        Delivered();
        return !mBackend->connectionsStatusGood();
    }));
    EXPECT_EQ(Item("tobrinConnectionsStatusIcon")->property("source").toUrl(),
              QUrl(QStringLiteral("qrc:/Icons/Red_cross.svg")));
    // The rebuild keeps the chosen device.
    EXPECT_EQ(Text("tobrinProductText"), QStringLiteral("Product: KXB"));
    // The index is checked as well as the text, because replacing the rows could otherwise send
    // the tab bar back to 0.
    EXPECT_EQ(Item("tobrinDeviceTabs")->property("currentIndex").toInt(), 1);
    EXPECT_EQ(Item("tobrinAudioSyncIcon")->property("source").toUrl(),
              QUrl(QStringLiteral("qrc:/Icons/Red_cross.svg")));
    vntest::SaveScreenshot(mWindow, QStringLiteral("TobrinStatusPage-out-of-sync"));

    // The link goes down: the unit empties both records and the list empties.
    mUnitStatus->Publish(0, sTobrinRecord{});
    // A default record has `present` unset, which is how an empty slot is published; both slots
    // must be emptied before hasConnections() turns false.
    mUnitStatus->Publish(1, sTobrinRecord{});
    ASSERT_TRUE(vntest::WaitUntil([&] {
        Delivered();
        return !mBackend->hasConnections();
    }));
    EXPECT_TRUE(vntest::WaitUntil([&] {
        Delivered();
        return Visible("tobrinNoDevicesText");
    }));
    EXPECT_FALSE(Visible("tobrinDeviceTabs"));
}

} // namespace
} // namespace TobrinStatusPageTest
