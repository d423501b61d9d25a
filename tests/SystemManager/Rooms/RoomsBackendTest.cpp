// The rooms backend against the unit's "Room Combiner", "Room Dividers" and zone name manager built
// in this process: the configuration and groups arriving, writing a configuration, the validity
// texts, the links panel and labels that follow the zone names.
#include "SystemManager/Rooms/RoomsBackend.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "UnitFirmware/Core/Features/NameColourManager.h"
#include "UnitFirmware/Core/Features/RoomCombiner.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include "QtGUIComponents/Common/ThemeColours.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtGui/QImage>
#include <QtQuick/QQuickWindow>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using vntest::cFrameworkScope;

/// A layout with the given cells set (index, room), the rest empty.
QList<int> Layout(std::initializer_list<std::pair<int, int>> cells)
{
    QList<int> grid;
    for (int i = 0; i < 256; ++i)
        grid.append(255);
    for (const auto& [index, room] : cells)
        grid[index] = room;
    return grid;
}

QList<int> Zones(std::initializer_list<std::pair<int, int>> rooms)
{
    QList<int> zones;
    for (int i = 0; i < 16; ++i)
        zones.append(255);
    for (const auto& [room, zone] : rooms)
        zones[room] = zone;
    return zones;
}

class RoomsBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
        mConfiguration.SetNumberOfZones(4);
        cPollLockGuard lock;
        mZoneNames = MakeNetObject<cNameColourManager>(cNameColourManager::kZoneManagerName, UBYTE(16), UBYTE(4),
                                                       "Zone ", *mStore, 1);
        mCombiner =
            MakeNetObject<cRoomCombinerController>(cRoomCombinerController::kName, *mStore, mConfiguration, nullptr);
        mBackend = new cRoomsBackend(mUnit);
    }
    void TearDown() override
    {
        mBackend->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mCombiner.reset();
        mZoneNames.reset();
    }
    static bool BuilderIdle()
    {
        cPollLockGuard lock;
        return !gSystemBuilder->IsBusy();
    }
    /// Delivers messages and the hubs' sends until the builder has made every link.
    static void Settle()
    {
        for (int i = 0; i < 40; ++i) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
            QCoreApplication::processEvents();
            if (i > 8 && BuilderIdle())
                break;
        }
        for (int i = 0; i < 4; ++i) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
            QCoreApplication::processEvents();
        }
    }
    cRoomDividers& Dividers() { return *mCombiner->GetRoomDividers(); }
    QStringList LinkPairs(QObject* model)
    {
        QStringList pairs;
        for (cRoomLink* link : static_cast<cQmlObjectListModel<cRoomLink>*>(model)->toList())
            pairs.append(QStringLiteral("%1-%2").arg(link->roomLow()).arg(link->roomHigh()));
        return pairs;
    }

    vntest::cRecordingEventLogger mLogger;
    cFrameworkScope mFramework{true};
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    cMixerConfiguration mConfiguration{16, 16};
    tNetObjectPtr<cNameColourManager> mZoneNames;
    tNetObjectPtr<cRoomCombinerController> mCombiner;
    vntest::cFakeChannels mChannels;
    vntest::cFakeConnectedUnit mUnit{mChannels};
    cRoomsBackend* mBackend = nullptr;
};

// The hubs as the unit's screens need them, and the unit's empty configuration arriving.
TEST_F(RoomsBackend, HubsAndAFreshUnit)
{
    EXPECT_STREQ(mBackend->CombinerHub()->GetName(), "SM Room Combiner HUB");
    EXPECT_EQ(mBackend->CombinerHub()->GetParamCount(), 818);
    EXPECT_FALSE(mBackend->CombinerHub()->FirstOption());
    EXPECT_STREQ(mBackend->DividersHub()->GetName(), "SM Room Dividers HUB");
    EXPECT_EQ(mBackend->DividersHub()->GetParamCount(), 256);
    EXPECT_TRUE(mBackend->DividersHub()->FirstOption());
    EXPECT_TRUE(mBackend->DividersHub()->HasTarget());
    QSignalSpy config(mBackend, &cRoomsBackend::configChanged);
    Settle();
    ASSERT_TRUE(BuilderIdle());
    EXPECT_GE(config.count(), 1);
    EXPECT_TRUE(mBackend->noRoomsInLayout());
    EXPECT_EQ(mBackend->lowestConnectedRoomLookup().size(), 16);
    EXPECT_EQ(mBackend->linksPanelRoom(), -1);
    EXPECT_EQ(mBackend->roomColour(1), QColor(0, 110, 0));
    EXPECT_FALSE(mBackend->roomColour(16).isValid());
    EXPECT_EQ(mBackend->textColour(0), QColor(QStringLiteral("#aaffffff")));
    EXPECT_EQ(mBackend->zoneConfiguredForRoom(16), -1);
}

// Rooms 1 and 3 only: two room strings (rooms 2 and 4), panel room 0 with room 1's links; the unit
// stores what was written; a room painted nowhere loses its zone; rooms that touch share a shown link.
TEST_F(RoomsBackend, WritingAConfiguration)
{
    Settle();
    mBackend->setRoomConfig(Layout({{0, 1}, {1, 1}, {2, 3}}), Zones({{1, 0}, {3, 2}, {7, 5}}));
    Settle();
    EXPECT_EQ(mCombiner->GetRoomZone(1), 0);
    EXPECT_EQ(mCombiner->GetRoomZone(3), 2);
    EXPECT_EQ(mCombiner->GetRoomZone(7), 255) << "room 7 has no cell";
    EXPECT_EQ(mCombiner->GetLayoutCell(2), 3);
    EXPECT_EQ(mBackend->roomStrings(), (QStringList{"Room 2", "Room 4"}));
    EXPECT_EQ(mBackend->linksPanelRoom(), 0);
    EXPECT_EQ(LinkPairs(mBackend->linksPanelPartyLinks()), QStringList{"1-3"});
    EXPECT_EQ(mBackend->zoneConfiguredForRoom(3), 2);
    EXPECT_EQ(mBackend->zoneConfiguredForRoom(7), -1);
    const auto* tiles = static_cast<cQmlObjectListModel<cRoomTile>*>(mBackend->roomTiles());
    EXPECT_EQ(tiles->count(), 3);
    EXPECT_EQ(mBackend->usedArea(), QRect(0, 0, 3, 1));
    EXPECT_EQ(LinkPairs(mBackend->layoutRoomLinks()), QStringList{"1-3"});

    // A divider opened on the unit between room 3 and room 7 (absent) is closed by the next write,
    // even with the same zones; the unit then recolours nothing.
    {
        cPollLockGuard lock;
        Dividers().MIDINewDivider(3, 7, false);
    }
    Settle();
    ASSERT_FALSE(Dividers().IsClosed(3, 7));
    mBackend->setRoomConfig(Layout({{0, 1}, {1, 1}, {2, 3}}), Zones({{1, 0}, {3, 2}}));
    Settle();
    EXPECT_TRUE(Dividers().IsClosed(3, 7));

    // Lists of other sizes are refused and nothing is written.
    mBackend->setRoomConfig(Layout({}).mid(0, 255), Zones({}));
    Settle();
    EXPECT_EQ(mCombiner->GetRoomZone(1), 0);
    EXPECT_TRUE(mLogger.Contains("Room configuration refused: 255 cells and 16 zones"));
}

// Opening the divider between two rooms on the unit gives both tiles the lower room's colour.
TEST_F(RoomsBackend, CombinedRoomsTakeTheLowerRoomsColour)
{
    Settle();
    mBackend->setRoomConfig(Layout({{0, 1}, {1, 2}}), Zones({{1, 0}, {2, 2}}));
    Settle();
    const auto* tiles = static_cast<cQmlObjectListModel<cRoomTile>*>(mBackend->roomTiles());
    ASSERT_EQ(tiles->count(), 2);
    EXPECT_EQ(tiles->at(1)->colour(), mBackend->roomColour(2));
    cRoomLink* link = static_cast<cQmlObjectListModel<cRoomLink>*>(mBackend->layoutRoomLinks())->at(0);
    ASSERT_NE(link->dividerDriver(), nullptr);
    EXPECT_TRUE(link->dividerDriver()->value());
    link->dividerDriver()->setValue(false);
    Settle();
    EXPECT_FALSE(Dividers().IsClosed(1, 2));
    EXPECT_EQ(mBackend->LowestCombinedRoom(2), 1);
    EXPECT_EQ(tiles->at(0)->colour(), mBackend->roomColour(1));
    EXPECT_EQ(tiles->at(1)->colour(), mBackend->roomColour(1));
}

// Labels name the zone and follow its name without a new layout; an unassigned room says so.
TEST_F(RoomsBackend, LabelsNameTheRoomAndItsZone)
{
    Settle();
    mBackend->setRoomConfig(Layout({{0, 0}, {17, 5}, {34, 6}}), Zones({{0, 1}, {6, 9}}));
    Settle();
    const auto* labels = static_cast<cQmlObjectListModel<cRoomLabel>*>(mBackend->roomLabels());
    ASSERT_EQ(labels->count(), 3);
    // These zones have no strip of their own here (the strips follow their renames: see the
    // connected window's test); a zone the unit does not have shows its number.
    EXPECT_EQ(labels->at(0)->text(), QStringLiteral("1: Zone 2"));
    EXPECT_EQ(labels->at(1)->text(), QStringLiteral("6: Zone Not Assigned"));
    EXPECT_EQ(labels->at(2)->text(), QStringLiteral("7: Zone 10"));
    EXPECT_EQ(labels->at(0)->extent(), QRectF(0, 0, 1, 1)) << "the whole one-cell room";
}

// The zone popup over the unit's four zones (1/2 a stereo pair, 3, 4): a pair is chosen through its
// left half, which stays selectable for the room holding it; a zone another present room holds is
// not, one held by a room without cells is.
TEST_F(RoomsBackend, TheZonePopupOffersTheZonesNoOtherRoomHolds)
{
    using tFlags = std::vector<bool>;
    struct sCase
    {
        const char* what;
        int room;
        QList<int> zones;
        QList<bool> present;
        bool unassignedActive;
        tFlags selectable;
        tFlags highlighted;
    };
    const QList<bool> rooms012 = {true,  true,  true,  false, false, false, false, false,
                                  false, false, false, false, false, false, false, false};
    const sCase cases[] = {
        {"the room holds the pair",
         0,
         Zones({{0, 0}}),
         rooms012,
         false,
         {true, false, true, true},
         {true, false, false, false}},
        {"another room holds zone 3",
         0,
         Zones({{1, 2}}),
         rooms012,
         true,
         {true, false, false, true},
         {false, false, false, false}},
        {"another room holds the pair's right half",
         0,
         Zones({{2, 1}}),
         rooms012,
         true,
         {false, false, true, true},
         {false, false, false, false}},
        {"a room without cells holds zone 4",
         0,
         Zones({{5, 3}}),
         rooms012,
         true,
         {true, false, true, true},
         {false, false, false, false}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<cGridSelectionTabsBackend> popup(
            mBackend->createRoomZoneGridSelection(c.room, c.zones, c.present));
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->title(), QStringLiteral("Select zone channel for Room 1"));
        EXPECT_EQ(popup->gridType(), 0);
        EXPECT_TRUE(popup->isSingleSelectionMode());
        EXPECT_EQ(popup->topLevelChoice(), QStringLiteral("Unassigned"));
        EXPECT_EQ(popup->topLevelChoiceActive(), c.unassignedActive);
        EXPECT_EQ(popup->topLevelChoiceParam1(), 255);
        EXPECT_EQ(popup->topLevelChoiceParam2(), c.room);
        ASSERT_EQ(popup->Grids().size(), 1);
        const cGridSelectionBackend* grid = popup->Grids().first();
        EXPECT_EQ(grid->columns(), 8);
        EXPECT_EQ(grid->itemWidth(), 100);
        EXPECT_EQ(grid->itemHeight(), 30);
        const QList<cGridSelectionBackendItem*> items = grid->Items();
        ASSERT_EQ(items.size(), 4);
        tFlags selectable, highlighted;
        for (const cGridSelectionBackendItem* item : items) {
            selectable.push_back(item->selectable());
            highlighted.push_back(item->highlighted());
            EXPECT_EQ(item->param2(), c.room);
            EXPECT_FALSE(item->selected());
        }
        EXPECT_EQ(selectable, c.selectable);
        EXPECT_EQ(highlighted, c.highlighted);
        EXPECT_FALSE(items.at(1)->visible()) << "the pair's right half keeps its place, unseen";
        EXPECT_TRUE(items.at(1)->text().isEmpty());
        EXPECT_FALSE(items.at(1)->hasBorderColour());
        EXPECT_EQ(items.at(2)->text(), QStringLiteral("3: Zone 3"));
        EXPECT_EQ(items.at(2)->borderColour(), mChannels.ZoneChannel(2).colour());
        EXPECT_EQ(items.at(3)->minimumPixelSize(), 10);
    }

    QSignalSpy made(mBackend, &cRoomsBackend::zoneAssignmentMade);
    mBackend->gridItemChosen(0, 3, 4);
    mBackend->gridItemChosen(1, 2, 4);
    ASSERT_EQ(made.count(), 1) << "only the zone popup's grid type";
    EXPECT_EQ(made.at(0), QVariantList({4, 3}));

    EXPECT_EQ(mBackend->createRoomZoneGridSelection(16, Zones({}), rooms012), nullptr);
    EXPECT_TRUE(mLogger.Contains("Zone popup refused: room 16, 16 zones and 16 presence flags"));
    EXPECT_EQ(mBackend->createRoomZoneGridSelection(0, {1, 2}, rooms012), nullptr);
    EXPECT_TRUE(mLogger.Contains("Zone popup refused: room 0, 2 zones and 16 presence flags"));
}

// The validity texts: zones missing for one room or several, then the first split room.
TEST_F(RoomsBackend, ValidityTexts)
{
    struct sCase
    {
        QList<int> grid;
        QList<int> zones;
        QString text;
    };
    const sCase cases[] = {
        {Layout({{0, 0}}), Zones({{0, 3}}), QString()},
        {Layout({{0, 2}, {1, 4}}), Zones({}), "Rooms 3, 5 appear in layout but are not assigned zones"},
        {Layout({{0, 0}, {2, 0}, {1, 1}}), Zones({{0, 3}}),
         "Room 2 appears in layout but is not assigned a zone\nInvalid Layout - Room 1 appears as multiple "
         "unconnected regions"},
        {Layout({{0, 1}, {2, 1}, {5, 0}, {7, 0}}), Zones({{0, 1}, {1, 2}}),
         "Invalid Layout - Room 2 appears as multiple unconnected regions"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(mBackend->roomConfigValidity(c.grid, c.zones), c.text);
    EXPECT_FALSE(mBackend->roomConfigValidity(Layout({}), Zones({}).mid(0, 15)).isEmpty());
    QSignalSpy chosen(mBackend, &cRoomsBackend::zoneAssignmentMade);
    mBackend->gridItemChosen(0, 6, 2);
    mBackend->gridItemChosen(1, 6, 2);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 2);
    EXPECT_EQ(chosen.at(0).at(1).toInt(), 6);
}

// What the unit sends is checked before use: a configuration other than 272 values and a group
// table other than 16 are refused with a report and change nothing; a lead above 15 colours nothing.
TEST_F(RoomsBackend, BadValuesFromTheUnitAreRefused)
{
    Settle();
    mBackend->setRoomConfig(Layout({{0, 0}, {1, 1}}), Zones({{0, 0}, {1, 1}}));
    Settle();
    const auto* tiles = static_cast<cQmlObjectListModel<cRoomTile>*>(mBackend->roomTiles());
    ASSERT_EQ(tiles->count(), 2);
    cParamHubMultiValDriver* configuration = mBackend->CombinerHub()->MultiUBYTEDriverForParam(4096, 272);
    configuration->setValueFromHub(QList<int>{1, 2, 3});
    EXPECT_TRUE(mLogger.Contains("Room configuration of 3 values refused"));
    EXPECT_EQ(mBackend->zoneConfiguredForRoom(1), 1);
    cParamHubMultiValDriver* lowest = mBackend->CombinerHub()->MultiUBYTEDriverForParam(4913, 16);
    lowest->setValueFromHub(QList<int>{0});
    EXPECT_TRUE(mLogger.Contains("Room groups of 1 values refused"));
    QList<int> groups{0, 20, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    lowest->setValueFromHub(groups);
    EXPECT_TRUE(mLogger.Contains("Room 1's group led by room 20 refused"));
    EXPECT_EQ(tiles->at(1)->colour(), mBackend->roomColour(1));
}

// The rooms view headless: with no backend it shows nothing and warns of nothing; with the unit's
// rooms 1 to 3 painted in a row it draws three tiles, walls, labels and two divider buttons, and a
// press on the first opens that divider on the unit, recolouring room 2's tile.
class RoomsPage : public RoomsBackend
{
protected:
    void SetUp() override
    {
        cThemeColours::CreateInstance();
        RoomsBackend::SetUp();
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        RoomsBackend::TearDown();
        cThemeColours::ReleaseInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QQuickWindow* Load(QObject* backend)
    {
        mRoot.reset();
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testBackend"), backend);
        mRoot = mQml->LoadData(vntest::HostWindow(1200, 900,
                                                  "  color: \"#303030\"\n  RoomsView { anchors.fill: "
                                                  "parent; backend: testBackend }\n"),
                               QUrl(QStringLiteral("qrc:/Host.qml")));
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        if (window)
            QCoreApplication::processEvents();
        return window;
    }
    QQuickItem* Item(const char* name)
    {
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        const QList<QQuickItem*> items =
            window ? vntest::FindItems(window->contentItem(), QString::fromLatin1(name)) : QList<QQuickItem*>();
        EXPECT_FALSE(items.isEmpty()) << "no item " << name;
        return items.isEmpty() ? nullptr : items.first();
    }

    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
};

TEST_F(RoomsPage, WithoutABackendShowsNoRooms)
{
    QQuickWindow* empty = Load(nullptr);
    ASSERT_TRUE(empty) << mQml->Warnings().join('\n').toStdString();
    EXPECT_TRUE(Item("RoomsEmpty")->isVisible());
    EXPECT_FALSE(Item("RoomLinksPanel")->isVisible()) << "no headings over nothing";
    vntest::SaveScreenshot(empty, QStringLiteral("RoomsViewEmpty"));
}

// The links panel says when a list of its room is empty (its headings once stood over nothing),
// and the page shows the window's background as the other pages do (it was painted black).
TEST_F(RoomsPage, EmptyLinkListsSaySoOverTheWindowsBackground)
{
    Settle();
    // Two rooms side by side: room 1 shares a wall with room 2 and has no other room.
    mBackend->setRoomConfig(Layout({{0, 0}, {1, 1}}), Zones({{0, 0}, {1, 1}}));
    Settle();
    QQuickWindow* window = Load(mBackend);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    ASSERT_TRUE(vntest::WaitForFrame(window));
    EXPECT_TRUE(Item("RoomLinksPanel")->isVisible());
    EXPECT_FALSE(Item("RoomPartyWallsEmpty")->isVisible()) << "room 2 shares a wall";
    EXPECT_TRUE(Item("RoomOtherRoomsEmpty")->isVisible());
    EXPECT_EQ(Item("RoomOtherRoomsEmpty")->property("text").toString(),
              QStringLiteral("None: no room without a shared wall"));
    const QImage shown = vntest::GrabWindow(window);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(QColor(shown.pixel(shown.width() - 4, shown.height() - 4)), QColor(QStringLiteral("#303030")))
        << "the page's own background covers the window's";
    vntest::SaveScreenshot(window, QStringLiteral("RoomsViewLinks"));
}

TEST_F(RoomsPage, DrawsTheRoomsAndOpensADivider)
{
    Settle();
    mBackend->setRoomConfig(
        Layout({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {16, 0}, {17, 0}, {18, 1}, {19, 1}, {20, 2}, {21, 2}}),
        Zones({{0, 0}, {1, 1}, {2, 2}}));
    Settle();
    QQuickWindow* window = Load(mBackend);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    EXPECT_FALSE(Item("RoomsEmpty")->isVisible());
    EXPECT_EQ(Item("RoomTiles")->property("count").toInt(), 12);
    EXPECT_EQ(Item("RoomDividerButtons")->property("count").toInt(), 2);
    vntest::SaveScreenshot(window, QStringLiteral("RoomsView"));

    QQuickItem* divider = Item("RoomDivider0_1");
    ASSERT_TRUE(divider);
    QMetaObject::invokeMethod(divider, "clicked");
    Settle();
    EXPECT_FALSE(Dividers().IsClosed(0, 1));
    EXPECT_EQ(mBackend->LowestCombinedRoom(1), 0);
    const auto* tiles = static_cast<cQmlObjectListModel<cRoomTile>*>(mBackend->roomTiles());
    EXPECT_EQ(tiles->at(2)->colour(), mBackend->roomColour(0)) << "room 2 in room 1's colour";
    QCoreApplication::processEvents();
    vntest::SaveScreenshot(window, QStringLiteral("RoomsViewCombined"));

    // "Room/Zone Assignments": room 1 takes zone 3 from room 3 through the zone popup.
    QMetaObject::invokeMethod(Item("RoomConfigurationButton"), "clicked");
    QCoreApplication::processEvents();
    QQuickItem* roomZone = Item("RoomZone0");
    ASSERT_TRUE(roomZone);
    EXPECT_EQ(roomZone->property("text").toString(), QStringLiteral("Zone 1"));
    QMetaObject::invokeMethod(roomZone, "clicked");
    QCoreApplication::processEvents();
    QObject* picker = mRoot->findChild<QObject*>(QStringLiteral("roomZonePicker"));
    ASSERT_TRUE(picker);
    auto* model = qvariant_cast<QObject*>(picker->property("model"));
    ASSERT_TRUE(model);
    EXPECT_TRUE(picker->property("opened").toBool() || picker->property("visible").toBool());
    EXPECT_EQ(model->property("title").toString(), QStringLiteral("Select zone channel for Room 1"));
    vntest::SaveScreenshot(window, QStringLiteral("RoomsViewZonePopup"));
    QMetaObject::invokeMethod(picker, "finishChoice", Q_ARG(QVariant, 2), Q_ARG(QVariant, 0));
    QCoreApplication::processEvents();
    QObject* configuration = mRoot->findChild<QObject*>(QStringLiteral("RoomConfigurationPopup"));
    ASSERT_TRUE(configuration);
    QList<int> zones;
    for (const QVariant& zone : configuration->property("zones").toList())
        zones.append(zone.toInt());
    EXPECT_EQ(zones, Zones({{0, 2}, {1, 1}})) << "room 3 gave zone 3 up";
    EXPECT_EQ(Item("RoomZone0")->property("text").toString(), QStringLiteral("Zone 3"));
    EXPECT_EQ(Item("RoomZone2")->property("text").toString(), QStringLiteral("Unassigned"));
}

} // namespace
