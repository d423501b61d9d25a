// The soft-control setting's selection popups headless in the program's grid-selection popup, on a
// system manager connected to an offline unit of each size: the input popup with both halves of a
// stereo pair, the zones of a pair for paging, the rooms; a click on an item reaches the backend
// and the unit manager's tables. Any QML warning fails; screenshots are saved.
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/Core/GridSelectionBackend.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/SystemManager/IPController/IPCTestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace IPCSoftControlPopupsTest {
namespace {

using namespace vntest;
namespace N = nSystemManagerControllers;
using cSCS = cSoftControlSetting;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 1024; height: 768; visible: true\n"
                         "  property alias popup: popup\n"
                         "  function openInputs() { popup.show(backend.createInputChannelGridSelection(true)) }\n"
                         "  function openPaging() { popup.show(backend.createPagingZonesGridSelection()) }\n"
                         "  function openRoomsB() { popup.show(backend.createRoomHighGridSelection()) }\n"
                         "  function openGroups() { popup.show(backend.createGroupChannelGridSelection()) }\n"
                         "  GridSelectionTabs { id: popup; x: 20; y: 20 }\n"
                         "}\n";

class SoftControlPopups : public ::testing::TestWithParam<sUnitSize>, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        static const bool registered = (RegisterMetaTypes(), true);
        (void)registered;
        mManager->AdoptOfflineUnit(BuildUnit(GetParam()));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForSuccess());
        // Zones 1/2 a stereo pair, zone 3 alone.
        mManager->setZonesConfig(3, {true, false, false, false}, {0, 0, 0, 0, 0, 0, 0, 0});
        auto* hub = qobject_cast<cIPCStatusHub*>(mManager->ipcHub());
        ASSERT_NE(hub, nullptr);
        mUnitManager = hub->selectedUnitManager();
        ASSERT_NE(mUnitManager, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return mManager->numberOfZones() == 3; }));
        // The slot's settings arrive from the unit once its links are made (the 64-channel unit
        // is still linking its pages at the connection's end): a choice made before them would be
        // replaced by the unit's first values.
        ASSERT_TRUE(WaitUntil([] { return SystemBuilderIdle(); }, 60000));
        mBackend = std::make_unique<cIPCSoftControlSettingBackend>(*mManager, *mUnitManager);
        // RQC slot 1, key 0: a Paging press.
        cSCS paging;
        paging.mFunction = cSCS::PAGING;
        mBackend->setFromSoftControlSetting(N::RQ_C_TYPE, 0, 0, cIPCSoftControlSettingBackend::kPress, paging, false);

        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("backend"), mBackend.get());
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        mPopup = mRoot->property("popup").value<QObject*>();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        mBackend.reset();
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
    }
    /// Opens a popup through the window's function; its model, null with a failure.
    cGridSelectionTabsBackend* Open(const char* function)
    {
        if (!QMetaObject::invokeMethod(mRoot.get(), function) ||
            !WaitUntil([&] { return mPopup->property("opened").toBool(); })) {
            ADD_FAILURE() << "no popup from " << function;
            return nullptr;
        }
        auto* model = qobject_cast<cGridSelectionTabsBackend*>(mPopup->property("model").value<QObject*>());
        EXPECT_TRUE(model);
        if (model) {
            // The popup fits the program's smallest screen.
            EXPECT_LE(mPopup->property("width").toReal(), 1024);
            EXPECT_LE(mPopup->property("height").toReal(), 768);
        }
        return model;
    }
    QQuickItem* Cell(int param1)
    {
        auto* content = mPopup->property("contentItem").value<QQuickItem*>();
        return content ? FindItem(content, QStringLiteral("gridItem_%1_0").arg(param1)) : nullptr;
    }
    void Click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(vntest::WaitForFrame(mWindow));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    QString Shot(const char* name) const
    {
        return SaveScreenshot(mWindow,
                              QStringLiteral("ipc_softcontrol_%1_%2").arg(QLatin1String(name)).arg(GetParam().mInputs));
    }
    bool Close()
    {
        QMetaObject::invokeMethod(mPopup, "close");
        return WaitUntil([&] { return !mPopup->property("visible").toBool(); });
    }

    cIPCUnitManager* mUnitManager = nullptr;
    std::unique_ptr<cIPCSoftControlSettingBackend> mBackend;
    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
    QObject* mPopup = nullptr;
};

TEST_P(SoftControlPopups, ChoicesReachTheBackendAndTheTables)
{
    // Inputs, every one shown (the level-sensing form): a click sets the input channel.
    cGridSelectionTabsBackend* inputs = Open("openInputs");
    ASSERT_NE(inputs, nullptr);
    ASSERT_EQ(inputs->Grids().size(), 1);
    EXPECT_EQ(inputs->Grids()[0]->Items().size(), GetParam().mInputs);
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("inputs").isEmpty());
    Click(Cell(2));
    ASSERT_TRUE(WaitUntil([&] { return mBackend->inputChannel() == 2; }));
    EXPECT_EQ(mUnitManager->GetSoftSwitchSetting(0, 0, true).mData.mPaging.mInputChannel, 2);
    ASSERT_TRUE(Close());

    // Paging zones: the pair's right half is kept invisible; choosing zone 0 sets both halves.
    cGridSelectionTabsBackend* paging = Open("openPaging");
    ASSERT_NE(paging, nullptr);
    const auto zones = paging->Grids()[0]->Items();
    ASSERT_EQ(zones.size(), 3);
    EXPECT_FALSE(zones[1]->visible());
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("paging").isEmpty());
    mBackend->gridItemsChosen(5, {0, 2});
    EXPECT_EQ(mBackend->pagingZonesLabel(), QStringLiteral("Zn 1,2,3"));
    const cSCS stored = mUnitManager->GetSoftSwitchSetting(0, 0, true);
    EXPECT_TRUE(stored.mData.mPaging.mZones[1]);
    EXPECT_TRUE(stored.mData.mPaging.mZones[2]);
    ASSERT_TRUE(Close());

    // Room B: room 1 cannot be chosen; room 5 can.
    mBackend->setFunctionIndex(cSCS::ROOM_COMBINE);
    cGridSelectionTabsBackend* rooms = Open("openRoomsB");
    ASSERT_NE(rooms, nullptr);
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("rooms").isEmpty());
    Click(Cell(0));
    EXPECT_EQ(mBackend->roomIndexHigh(), 15) << "not selectable";
    Click(Cell(4));
    ASSERT_TRUE(WaitUntil([&] { return mBackend->roomIndexHigh() == 4; }));
    EXPECT_EQ(mUnitManager->GetSoftSwitchSetting(0, 0, true).mData.mRoomDivider.mSecondRoom, 4);
    ASSERT_TRUE(Close());

    cGridSelectionTabsBackend* groups = Open("openGroups");
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->Grids()[0]->Items().size(), 32);
    ASSERT_TRUE(vntest::WaitForFrame(mWindow));
    EXPECT_FALSE(Shot("groups").isEmpty());
    ASSERT_TRUE(Close());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SoftControlPopups, ::testing::Values(kUnit64, kUnit32, kUnit16), UnitSizeTestName);

} // namespace
} // namespace IPCSoftControlPopupsTest
