// The I/O page, a zone's outputs and its routing popup headless against the offline VDX-M in this
// process, as a new user would use them: zone 1 to local outputs 1 and 2 with a Shift line, local
// input 5 to input channel 1 by a click, local input 1's header popup with its mic pre; zone 1's
// outputs then name both outputs; inputs 1 to 3 routed into zone 2 from its crosspoint page. Any
// QML warning fails; each page leaves a screenshot.
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Routing/IOGridBackend.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace IOPagesTest {
namespace {

using namespace vntest;
using ePatch = cChannelMapperDiscovery::ePatchType;

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "import QtQuick.Layouts 1.15\n"
                         "Window {\n"
                         "  width: 1600; height: 900; visible: true; color: \"#303030\"\n"
                         "  RowLayout {\n"
                         "    anchors.fill: parent\n"
                         "    IOGridPage { objectName: \"io\"; grid: testGrid;\n"
                         "                 Layout.fillHeight: true; Layout.preferredWidth: 800 }\n"
                         "    ZoneCrossover { objectName: \"crossover\"; backend: testZone;\n"
                         "                    Layout.fillHeight: true; Layout.preferredWidth: 450 }\n"
                         "    CrosspointStrips { objectName: \"crosspoints\"; zone: testRouted;\n"
                         "                       Layout.fillHeight: true; Layout.fillWidth: true }\n"
                         "  }\n"
                         "}\n";

class IOPages : public ::testing::Test, public cConnectionFixture
{
protected:
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
    }
    /// The offline VDX-M connected in this process, and its I/O grid.
    void Connect()
    {
        mManager->AdoptOfflineUnit(BuildUnit(kUnit32));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitForSuccess());
        mGrid = qobject_cast<cIOGridBackend*>(mManager->ioGrid());
        ASSERT_NE(mGrid, nullptr);
    }
    /// The pages in their window, the crossover on one zone and the crosspoint strips on another.
    void Load(QObject* zone, QObject* routed)
    {
        static const bool registered = (RegisterMetaTypes(), true);
        ASSERT_TRUE(registered);
        mQml = std::make_unique<cQmlTestEngine>();
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testGrid"), mGrid);
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testZone"), zone);
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testRouted"), routed);
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    QQuickItem* Item(const char* name)
    {
        QQuickItem* item = FindItem(mWindow->contentItem(), QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    QObject* Object(const char* name)
    {
        QObject* object = mRoot->findChild<QObject*>(QString::fromLatin1(name));
        // A popup's content lives under the window's overlay.
        if (!object)
            object = FindItem(mWindow->contentItem(), QString::fromLatin1(name));
        EXPECT_NE(object, nullptr) << name;
        return object ? object : &mMissing;
    }
    /// The window point of a place inside an item.
    QPoint At(QQuickItem* item, qreal x, qreal y) { return item->mapToScene(QPointF(x, y)).toPoint(); }
    QPoint Centre(QQuickItem* item) { return At(item, item->width() / 2, item->height() / 2); }
    /// The centre of the cell at row and column of the grid's body.
    QPoint Cell(int row, int column)
    {
        QQuickItem* mouse = Item("ioCellMouse");
        const qreal w = Item("io")->property("cellWidth").toReal();
        const qreal h = Item("io")->property("cellHeight").toReal();
        return At(mouse, (column + 0.5) * w, (row + 0.5) * h);
    }
    bool Holds(int type, int index, sAudioSource source) const
    {
        cChannelMapper* unit = mManager->OfflineUnitRoot()->AudioCore()->GetChannelMapper();
        return WaitUntil([&] {
            cPollLockGuard lock;
            return unit->GetPatchSource(cChannelMapperDiscovery::PatchTableOfType(ePatch(type)), UWORD(index)) ==
                       source &&
                   mManager->ChannelMapperManager()->GetSourceForPatch(ePatch(type), UWORD(index)) == source;
        });
    }
    int VisibleCells()
    {
        int shown = 0;
        for (cIOGridCellBackend* cell : mGrid->Cells())
            shown += cell->active() && cell->displayed();
        return shown;
    }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
    cIOGridBackend* mGrid = nullptr;
    QObject mMissing;
};

TEST_F(IOPages, TheNewUsersPatchesAndRoutingShow)
{
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(mManager->numberOfZones(), 2);
    auto* zone1 = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(0));
    auto* zone2 = qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackend(1));
    ASSERT_TRUE(zone1 && zone2);
    // Local outputs 1 and 2 free, input channel 1 on local input 1.
    cChannelMapperManager* mapper = mManager->ChannelMapperManager();
    for (int i : {0, 1})
        mapper->SetSourceForPatch(ePatch(4), UWORD(i), kNoAudioSource);
    mapper->SetSourceForPatch(ePatch(0), 0, {AUDIO_SOURCE_LOCAL_INPUT, 0});
    ASSERT_TRUE(Holds(4, 1, kNoAudioSource));

    Load(zone1, zone2);
    ASSERT_FALSE(HasFatalFailure());

    // The page shows the grid: zones to local outputs.
    EXPECT_TRUE(mGrid->showing());
    EXPECT_EQ(mGrid->ModeSourceType(), AUDIO_SOURCE_ZONE_OUTPUT);
    EXPECT_EQ(mGrid->Columns().size(), 12);
    EXPECT_EQ(mGrid->Rows().at(0)->label(), QStringLiteral("1: ") + zone1->name());
    // Zone 1 to local outputs 1 and 2 with a Shift line.
    QTest::mousePress(mWindow, Qt::LeftButton, Qt::ShiftModifier, Cell(0, 0));
    QTest::mouseRelease(mWindow, Qt::LeftButton, Qt::ShiftModifier, Cell(0, 1));
    const sAudioSource zone1Output{AUDIO_SOURCE_ZONE_OUTPUT, 0};
    EXPECT_TRUE(Holds(4, 0, zone1Output));
    EXPECT_TRUE(Holds(4, 1, zone1Output));
    EXPECT_TRUE(WaitUntil([&] { return mGrid->valueAt(0, 0) && mGrid->valueAt(0, 1); }));
    SaveScreenshot(mWindow, QStringLiteral("IOGridPage-Zones"));

    // Input channels: local input 5 to input channel 1 by a click.
    Object("ioModeBar")->setProperty("currentIndex", 3);
    ASSERT_TRUE(WaitUntil([&] { return mGrid->ModePatchType() == 0 && mGrid->Rows().size() > 0; }));
    // Clicks go to what a frame has laid out: until then the new mode's column headers all sit at
    // the row's start, the last one on top, and a click on the first opened the twelfth's popup.
    ASSERT_TRUE(WaitForFrame(mWindow));
    QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Cell(0, 4));
    EXPECT_TRUE(Holds(0, 0, (sAudioSource{AUDIO_SOURCE_LOCAL_INPUT, 4})));
    EXPECT_TRUE(WaitUntil([&] { return mGrid->valueAt(0, 4); }));
    EXPECT_GE(VisibleCells(), 1);
    // Local input 1's header popup, with its mic pre.
    QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(Item("ioColumn_0")));
    ASSERT_TRUE(WaitUntil([&] { return Object("ioHeaderPopup")->property("visible").toBool(); }));
    EXPECT_EQ(Object("ioPopupTitle")->property("text").toString(),
              mManager->LabelForAudioSource({AUDIO_SOURCE_LOCAL_INPUT, 0}));
    EXPECT_TRUE(Object("ioPopupMicPre")->property("visible").toBool());
    EXPECT_FALSE(Object("ioPopupPolarity")->property("visible").toBool());
    EXPECT_TRUE(
        WaitUntil([&] { return mGrid->popupMicPreGainDriver() && mGrid->popupMicPreGainDriver()->answered(); }));
    SaveScreenshot(mWindow, QStringLiteral("IOGridPage-MicPrePopup"));
    // The gain as the input gets it, in whole dB: the pad takes 20 dB off, a half rounds away
    // from zero and a gain just under 0 dB keeps its sign, as the page always showed it.
    struct sGainCase
    {
        int code;
        bool pad;
        const char* text;
    } gains[] = {
        {0x8500, false, "5 dB"}, {0x8500, true, "-15 dB"}, {0x9400, true, "0 dB"},   {0x9480, true, "1 dB"},
        {0x9380, true, "-1 dB"}, {0x93C0, true, "-0 dB"},  {0x9480, false, "21 dB"}, {0xBC00, false, "60 dB"},
    };
    const int startGain = mGrid->popupMicPreGainDriver()->valueUWORD();
    for (const sGainCase& c : gains) {
        mGrid->popupMicPrePadDriver()->setValue(c.pad);
        mGrid->popupMicPreGainDriver()->setValueUWORD(c.code);
        EXPECT_TRUE(WaitUntil([&] {
            return Object("ioPopupGainText")->property("text").toString() == QLatin1String(c.text);
        })) << std::hex
            << c.code << (c.pad ? " with the pad: " : ": ") << c.text << " shows "
            << Object("ioPopupGainText")->property("text").toString().toStdString();
    }
    mGrid->popupMicPrePadDriver()->setValue(false);
    mGrid->popupMicPreGainDriver()->setValueUWORD(startGain);
    QMetaObject::invokeMethod(Object("ioHeaderPopup"), "close");
    EXPECT_TRUE(WaitUntil([&] { return mGrid->popupMicPreGainDriver() == nullptr; }));

    // Zone 1's outputs name both local outputs; its popup opens marked.
    EXPECT_TRUE(WaitUntil([&] {
        return Object("zoneOutputPatch0")->property("text").toString() ==
               QStringLiteral("Local Output 1, Local Output 2");
    }));
    QMetaObject::invokeMethod(Object("zoneOutputPatch0"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return Object("zoneOutputsPopup")->property("visible").toBool(); }));
    auto* outputs =
        qobject_cast<cGridSelectionTabsBackend*>(Object("zoneOutputsPopup")->property("model").value<QObject*>());
    ASSERT_NE(outputs, nullptr);
    EXPECT_TRUE(outputs->Grids().at(0)->Items().at(1)->selected());
    SaveScreenshot(mWindow, QStringLiteral("ZoneOutputsPopup"));
    QMetaObject::invokeMethod(Object("zoneOutputsPopup"), "close");

    // Inputs 1 to 3 routed into zone 2 from its crosspoint page.
    QMetaObject::invokeMethod(Object("mixRoutingButton"), "clicked");
    ASSERT_TRUE(WaitUntil([&] { return Object("mixRoutingPopup")->property("visible").toBool(); }));
    auto* routing =
        qobject_cast<cGridSelectionTabsBackend*>(Object("mixRoutingPopup")->property("model").value<QObject*>());
    ASSERT_NE(routing, nullptr);
    SaveScreenshot(mWindow, QStringLiteral("MixRoutingPopup"));
    for (int i : {0, 1, 2})
        routing->Grids().at(0)->Items().at(i)->setSelected(true);
    ASSERT_TRUE(routing->applySelection(false));
    QMetaObject::invokeMethod(Object("mixRoutingPopup"), "close");
    cMixer* mixer = mManager->OfflineUnitRoot()->AudioCore()->GetMixer();
    EXPECT_TRUE(WaitUntil([&] {
        cPollLockGuard lock;
        return mixer->Input(0).mXpointOn[1] && mixer->Input(1).mXpointOn[1] && mixer->Input(2).mXpointOn[1];
    }));
    EXPECT_TRUE(WaitUntil([&] { return Object("crosspointStripList")->property("count").toInt() == 3; }));
    SaveScreenshot(mWindow, QStringLiteral("CrosspointStrips-Routed"));
}

// The grid's empty places are one item crossed by a line between each two rows and columns: a
// rectangle per place made thousands of items on every change of mode on the larger units, and
// the script engine's garbage they left made its collector run in later visits of the I/O tabs.
// Each mode makes items by its rows and columns (and its cells), not by its places, and still
// shows every empty place in its own border.
TEST_F(IOPages, AChangeOfModeMakesNoItemPerPlace)
{
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    Load(mManager->zoneChannelBackend(0), mManager->zoneChannelBackend(1));
    ASSERT_FALSE(HasFatalFailure());
    QQuickItem* page = Item("io");
    ASSERT_NE(page, nullptr);
    std::vector<std::unique_ptr<QSignalSpy>> delegates;
    for (QObject* object : page->findChildren<QObject*>())
        if (object->inherits("QQuickRepeater"))
            delegates.push_back(std::make_unique<QSignalSpy>(object, SIGNAL(itemAdded(int, QQuickItem*))));
    ASSERT_FALSE(delegates.empty());
    const auto delegatesMade = [&] {
        int made = 0;
        for (const auto& spy : delegates)
            made += spy->count();
        return made;
    };
    const int w = page->property("cellWidth").toInt();
    const int h = page->property("cellHeight").toInt();
    const QColor placeColour = cThemeColours::Instance()->property("gridCellColour").value<QColor>();
    const QColor borderColour = cThemeColours::Instance()->property("gridCellBorderColour").value<QColor>();
    ASSERT_NE(placeColour, borderColour);

    struct sMode
    {
        const char* name;
        int tab;
        std::function<bool()> ready;
    };
    const sMode modes[] = {
        {"direct outputs", 1, [&] { return mGrid->ModeSourceType() != AUDIO_SOURCE_ZONE_OUTPUT; }},
        {"input channels", 3, [&] { return mGrid->ModePatchType() == 0; }},
        {"zones", 0, [&] { return mGrid->ModeSourceType() == AUDIO_SOURCE_ZONE_OUTPUT; }},
        {"input channels again", 3, [&] { return mGrid->ModePatchType() == 0; }},
    };
    int placesOverLines = 0;
    for (const sMode& mode : modes) {
        const int made = delegatesMade();
        Object("ioModeBar")->setProperty("currentIndex", mode.tab);
        ASSERT_TRUE(WaitUntil([&] { return mode.ready() && !mGrid->Rows().isEmpty() && !mGrid->Columns().isEmpty(); }))
            << mode.name;
        ASSERT_TRUE(WaitForFrame(mWindow)) << mode.name;
        const int rows = mGrid->Rows().size();
        const int columns = mGrid->Columns().size();
        const int cells = mGrid->Cells().size();
        // Headers, the lines between them and the cells; a rectangle per place makes rows x columns.
        EXPECT_LE(delegatesMade() - made, 2 * (rows + columns) + cells)
            << mode.name << ": " << rows << " x " << columns;
        placesOverLines += rows * columns > 2 * (rows + columns);

        // An empty place: its own colour inside, a line of the border's colour on each side.
        int row = -1;
        int column = -1;
        for (int r = 0; r < rows && row < 0; ++r)
            for (int c = 0; c + 1 < columns && row < 0; ++c)
                if (!mGrid->valueAt(r, c) && !mGrid->valueAt(r, c + 1)) {
                    row = r;
                    column = c;
                }
        ASSERT_GE(row, 0) << mode.name << ": an empty place beside another";
        const QImage image = GrabWindow(mWindow);
        ASSERT_FALSE(image.isNull());
        const qreal scale = image.width() / qreal(mWindow->width());
        const auto pixel = [&](int x, int y) {
            const QPointF at = Item("ioCellMouse")->mapToScene(QPointF(x + 0.5, y + 0.5)) * scale;
            return image.pixelColor(int(std::floor(at.x())), int(std::floor(at.y())));
        };
        const int x0 = column * w;
        const int y0 = row * h;
        EXPECT_EQ(pixel(x0 + w / 2, y0 + h / 2), placeColour) << mode.name;
        EXPECT_EQ(pixel(x0 + 2, y0 + h / 2), placeColour) << mode.name;
        EXPECT_EQ(pixel(x0 + w - 1, y0 + h / 2), borderColour) << mode.name << ": its right border";
        EXPECT_EQ(pixel(x0 + w, y0 + h / 2), borderColour) << mode.name << ": its neighbour's left border";
        EXPECT_EQ(pixel(x0 + w + 1, y0 + h / 2), placeColour) << mode.name;
        EXPECT_EQ(pixel(x0 + w / 2, y0), borderColour) << mode.name << ": its top border";
        EXPECT_EQ(pixel(x0 + w / 2, y0 + h - 1), borderColour) << mode.name << ": its bottom border";
    }
    EXPECT_GT(placesOverLines, 0) << "a mode with more places than headers and lines";
    SaveScreenshot(mWindow, QStringLiteral("IOGridPage-InputChannels"));
}

} // namespace

} // namespace IOPagesTest
