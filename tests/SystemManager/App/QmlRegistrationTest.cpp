// The types the program registers for QML and for queued connections, seen from QML as the
// pages use them, and the double-click thief driven by synthesised clicks.
#include "SystemManager/App/RegisterMetaTypes.h"

#include "Common/EventLog/TraceEvent.h"
#include "Common/Misc/VDXUnitType.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/App/AvailableUnit.h"
#include "SystemManager/Core/DoubleClickThief.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Library/LibraryManager.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"
#include "VNNet/Core/VNTypes.h"

#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QMetaType>
#include <QtGui/QPainterPath>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

/// Registration happens once per process, before any engine, as at start-up.
class cRegistration : public ::testing::Environment
{
public:
    // gtest calls this once before the first test, so both the name lookups and the engines below
    // find the types registered.
    void SetUp() override { RegisterMetaTypes(); }
};

// gtest owns the environment and deletes it. The initialiser registers it before main runs.
const auto* const kRegistration = ::testing::AddGlobalTestEnvironment(new cRegistration);

// Names that queued connections and QML properties look types up by.
TEST(RegisterMetaTypes, TypesAreKnownByTheirNames)
{
    // Each id comes from the C++ type at compile time and each name is looked up at run time, so a
    // row ties the two together. GAIN is paired with SWORD: the name must be an alias of that
    // type, not a type of its own.
    const struct
    {
        const char* name;
        int id;
    } types[] = {
        {"UBYTE", qMetaTypeId<UBYTE>()},
        {"UWORD", qMetaTypeId<UWORD>()},
        {"GAIN", qMetaTypeId<SWORD>()},
        {"SLONG", qMetaTypeId<SLONG>()},
        {"sTraceEvent", qMetaTypeId<sTraceEvent>()},
        {"QList<sTraceEvent>", qMetaTypeId<QList<sTraceEvent>>()},
        {"nVDXUnitType::eVDXUnitType", qMetaTypeId<nVDXUnitType::eVDXUnitType>()},
        {"cParamHubBoolDriver*", qMetaTypeId<cParamHubBoolDriver*>()},
        {"cParamHubUBYTEDriver*", qMetaTypeId<cParamHubUBYTEDriver*>()},
        {"cParamHubCCDriver*", qMetaTypeId<cParamHubCCDriver*>()},
        {"cAvailableUnit*", qMetaTypeId<cAvailableUnit*>()},
        {"cQmlObjectListModel<cAvailableUnit>*", qMetaTypeId<cQmlObjectListModel<cAvailableUnit>*>()},
        {"cAMMInputBackend*", qMetaTypeId<cAMMInputBackend*>()},
        {"cAMMManagerBackend*", qMetaTypeId<cAMMManagerBackend*>()},
        {"cAECBackend*", qMetaTypeId<cAECBackend*>()},
        {"cAECChannelBackend*", qMetaTypeId<cAECChannelBackend*>()},
        {"cLibraryManager*", qMetaTypeId<cLibraryManager*>()},
    };
    for (const auto& type : types) {
        // An unregistered name gives UnknownType. Checking that first tells a missing name apart
        // from one that is bound to a different type, which the next line catches.
        EXPECT_NE(QMetaType::type(type.name), QMetaType::UnknownType) << type.name;
        EXPECT_EQ(QMetaType::type(type.name), type.id) << type.name;
    }
    // Registered under these names only, without a declaration to compare with.
    EXPECT_EQ(QMetaType::sizeOf(QMetaType::type("std::string")), int(sizeof(std::string)));
    // An unknown name has size 0, so the size comparison also fails when the registration is
    // missing.
    EXPECT_EQ(QMetaType::sizeOf(QMetaType::type("QPainterPath")), int(sizeof(QPainterPath)));
    EXPECT_EQ(QMetaType::sizeOf(QMetaType::type("GAIN")), 2);
}

// QML reads each enumeration key through the registered name.
TEST(RegisterMetaTypes, QmlReadsTheEnumerationsByName)
{
    // The ConfigOptions values are single bits from 1 to 64, so they can be combined in one
    // number. NUMBER_OF_LIBRARY_ENTRY_TYPES must stay one above the last entry, here 12 + 1.
    const struct
    {
        const char* expression;
        int value;
    } keys[] = {
        {"ConfigOptions.CONFIG_OPTIONS_AUDIO", 1},
        {"ConfigOptions.CONFIG_OPTIONS_USERS", 2},
        {"ConfigOptions.CONFIG_OPTIONS_CUSTOM_CONTROLLER", 4},
        {"ConfigOptions.CONFIG_OPTIONS_CLEAR_AUDIO_ON_RESTORE", 8},
        {"ConfigOptions.CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXT", 16},
        {"ConfigOptions.CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXM", 32},
        {"ConfigOptions.CONFIG_OPTIONS_DIFFERENT_UNIT_TYPE_VDXL", 64},
        {"LibraryEntryType.LIBRARY_ENTRY_INPUT", 0},
        {"LibraryEntryType.LIBRARY_ENTRY_XOVER_4WAY", 4},
        {"LibraryEntryType.LIBRARY_ENTRY_GEQ", 6},
        {"LibraryEntryType.LIBRARY_ENTRY_ANC", 11},
        {"LibraryEntryType.LIBRARY_ENTRY_SOURCE_SELECT", 12},
        {"LibraryEntryType.NUMBER_OF_LIBRARY_ENTRY_TYPES", 13},
        {"VDXUnitType.VDX_REAL_HW", 0},
        {"VDXUnitType.VDX_M_PEMBLE", 2},
        {"VDXUnitType.VDX_T_TAVISH", 3},
    };
    // Builds one object with a property per key, named by its index: the first line reads
    // "property int v0: ConfigOptions.CONFIG_OPTIONS_AUDIO". One load then evaluates the whole
    // table.
    QByteArray document = "import QtQml 2.15\nimport Orvel 1.0\nQtObject {\n";
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
        document += "  property int v" + QByteArray::number(int(i)) + ": " + keys[i].expression + "\n";
    document += "}\n";
    vntest::cQmlTestEngine qml;
    auto root = qml.LoadData(document);
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    // The index leads from the property back to its row, so this loop must number the rows as the
    // one above does.
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
        EXPECT_EQ(root->property(("v" + std::to_string(i)).c_str()).toInt(), keys[i].value) << keys[i].expression;
    // A key QML does not know is undefined, which leaves the int property at 0 with a warning. For
    // keys whose value is 0, such as VDX_REAL_HW, the comparison above would still pass, and only
    // this check would fail.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// The enumeration holders can be named but not made; QML says why.
TEST(RegisterMetaTypes, EnumerationHoldersCannotBeMadeAndSayWhy)
{
    // The reason is the text QML reports when a page tries to make the type. It is matched as a
    // part of the message, since QML adds the place of the error around it.
    const struct
    {
        const char* type;
        const char* reason;
    } holders[] = {
        {"LibraryEntryType", "Library Enum definitions only"},
        {"ConfigOptions", "Config restore/write options definitions only"},
        {"VDXUnitType", "Unit type enum definitions"},
        {"SystemManagerControllers", "IP GPIO controller enum definitions"},
    };
    for (const auto& holder : holders) {
        // A new engine for each holder keeps the warnings apart, so one holder's message cannot
        // satisfy the check of the next.
        vntest::cQmlTestEngine qml;
        // Using the type as a property's value makes the whole document fail to load, so no root
        // object comes back.
        auto root = qml.LoadData(QByteArray("import QtQml 2.15\nimport Orvel 1.0\nQtObject {\n"
                                            "  property QtObject made: ") +
                                 holder.type + " {}\n}\n");
        EXPECT_FALSE(root) << holder.type;
        EXPECT_TRUE(qml.Warnings().join('\n').contains(QLatin1String(holder.reason)))
            << holder.type << ": " << qml.Warnings().join('\n').toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// DoubleClickThief

enum class eGesture
{
    eDoubleClick,
    eRightClick,
    eLeftClick,
    eRightDoubleClick
};

// One gesture with the thief's two settings, and the counts expected afterwards on both sides: the
// signals the thief raised and the events its child received.
struct sThiefCase
{
    // Also becomes the test's name through the generator at the end of the suite, so it must be
    // unique and hold only characters gtest allows in a name.
    const char* name;
    bool stealDoubleClick;
    bool stealRightClick;
    eGesture gesture;
    int doubleClicked; // signals of the thief
    // Raised on each right press that is taken. A right double click has two presses, so it counts
    // 2 here, besides the one double click.
    int rightMouseClicked;
    // Taking a double click does not hold back its presses: the child still sees 2 presses and 2
    // releases and loses only the double click itself. With stealRightClick on, a right press and
    // its release do not reach the child at all.
    int childPresses; // what the wrapped item still saw
    int childReleases;
    int childDoubleClicks;
};

// gtest finds this overload by argument lookup and prints the case's name when a test fails,
// instead of the raw bytes of the struct.
void PrintTo(const sThiefCase& c, std::ostream* os)
{
    *os << c.name;
}

class DoubleClickThiefTest : public ::testing::TestWithParam<sThiefCase>
{
};

// A mouse area inside the thief counts what reaches it; the thief's signals count what it took.
TEST_P(DoubleClickThiefTest, TakesTheClicksItIsSetToTake)
{
    const sThiefCase& c = GetParam();
    vntest::cQmlTestEngine qml;
    // The counters sit on the window, the root object, so that the test can read them with
    // property(). The MouseArea is a child of the thief and fills it, so every click lands on both
    // and the thief decides whether the child gets it. The child accepts both buttons; otherwise a
    // right click would not be counted there even when the thief lets it through.
    auto root = qml.LoadData(QByteArray("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport Orvel 1.0\n"
                                        "Window {\n"
                                        "  width: 100; height: 100; visible: true\n"
                                        "  property alias thief: thief\n"
                                        "  property int presses: 0\n"
                                        "  property int releases: 0\n"
                                        "  property int doubleClicks: 0\n"
                                        "  property int thiefDoubleClicks: 0\n"
                                        "  property int thiefRightClicks: 0\n"
                                        "  DoubleClickThief {\n"
                                        "    id: thief\n"
                                        "    anchors.fill: parent\n"
                                        "    stealDoubleClick: ") +
                             (c.stealDoubleClick ? "true" : "false") +
                             "\n    stealRightClick: " + (c.stealRightClick ? "true" : "false") +
                             "\n"
                             "    onDoubleClicked: thiefDoubleClicks++\n"
                             "    onRightMouseClicked: thiefRightClicks++\n"
                             "    MouseArea {\n"
                             "      anchors.fill: parent\n"
                             "      acceptedButtons: Qt.LeftButton | Qt.RightButton\n"
                             "      onPressed: presses++\n"
                             "      onReleased: releases++\n"
                             "      onDoubleClicked: doubleClicks++\n"
                             "    }\n"
                             "  }\n"
                             "}\n");
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    // Synthesised clicks go through the window's own event delivery, so it has to be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The middle of the 100 by 100 window, inside both the thief and the mouse area.
    const QPoint centre(50, 50);
    switch (c.gesture) {
    case eGesture::eDoubleClick: QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centre); break;
    case eGesture::eRightDoubleClick: QTest::mouseDClick(window, Qt::RightButton, Qt::NoModifier, centre); break;
    case eGesture::eRightClick: QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, centre); break;
    case eGesture::eLeftClick: QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre); break;
    }
    EXPECT_EQ(root->property("thiefDoubleClicks").toInt(), c.doubleClicked);
    EXPECT_EQ(root->property("thiefRightClicks").toInt(), c.rightMouseClicked);
    EXPECT_EQ(root->property("presses").toInt(), c.childPresses);
    EXPECT_EQ(root->property("releases").toInt(), c.childReleases);
    EXPECT_EQ(root->property("doubleClicks").toInt(), c.childDoubleClicks);
    // A misspelt handler or property in the document would show up here, not merely as a counter
    // left at 0.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// A double click arrives as press, release, press, double click, release.
INSTANTIATE_TEST_SUITE_P(
    Clicks, DoubleClickThiefTest,
    ::testing::Values(
        sThiefCase{"DefaultTakesDoubleClick", true, false, eGesture::eDoubleClick, 1, 0, 2, 2, 0},
        sThiefCase{"DefaultLetsRightClickThrough", true, false, eGesture::eRightClick, 0, 0, 1, 1, 0},
        sThiefCase{"DoubleClickLeftAlone", false, false, eGesture::eDoubleClick, 0, 0, 2, 2, 1},
        sThiefCase{"RightClickTakenWithoutSignalOnPress", false, true, eGesture::eRightClick, 0, 1, 0, 0, 0},
        sThiefCase{"LeftClickPassesWhenStealingRight", false, true, eGesture::eLeftClick, 0, 0, 1, 1, 0},
        sThiefCase{"RightDoubleClickTakenWhateverTheButton", true, true, eGesture::eRightDoubleClick, 1, 2, 0, 0, 0}),
    [](const ::testing::TestParamInfo<sThiefCase>& info) { return info.param.name; });

TEST(DoubleClickThief, PropertiesStartAsSpecifiedAndNotifyWrites)
{
    // Made without an engine or a window, so the values read here are those the constructor sets.
    cDoubleClickThief thief;
    EXPECT_TRUE(thief.stealDoubleClick());
    EXPECT_FALSE(thief.stealRightClick());
    // Without this flag Qt Quick does not offer a child's mouse events to the parent first, and
    // the thief could take nothing from the item it wraps.
    EXPECT_TRUE(thief.filtersChildMouseEvents());
    // A QQuickItem accepts no mouse buttons by default, so the constructor has to ask for both.
    EXPECT_EQ(thief.acceptedMouseButtons(), Qt::LeftButton | Qt::RightButton);
    int notices = 0;
    QObject::connect(&thief, &cDoubleClickThief::stealRightClickChanged, [&] { ++notices; });
    QObject::connect(&thief, &cDoubleClickThief::stealDoubleClickChanged, [&] { ++notices; });
    // Both writes turn the default round, so each is a real change and must notify once: 2 in all.
    // Writing a value that is already set is not covered here.
    thief.setStealRightClick(true);
    thief.setStealDoubleClick(false);
    EXPECT_TRUE(thief.stealRightClick());
    EXPECT_FALSE(thief.stealDoubleClick());
    EXPECT_EQ(notices, 2);
}

} // namespace
