// The "Zones Configuration" dialog headless, driven by mouse clicks from C++ against a system
// manager whose mixer configuration mirrors a unit's "Mixer Configuration" in this process. Any
// QML warning fails the test.
#include "SystemManager/App/RegisterMetaTypes.h"
#include "SystemManager/App/SystemManager.h"

#include "tests/SystemManager/Core/MixerConfigurationSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExpression>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ZonesConfigurationDialogTest {
namespace {

// The base address given at load decides where the two dialog types are looked up, since QML
// searches the directory of the loading document. The aliases are how C++ reaches each dialog,
// through property() on the root object.
const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 940; height: 600; visible: true\n"
                         "  property alias dialog: dialog\n"
                         "  property alias inputsDialog: inputsDialog\n"
                         "  ZonesConfigurationDialog { id: dialog; manager: systemManager; x: 30; y: 30 }\n"
                         "  InputStereoPairsDialog { id: inputsDialog; manager: systemManager; x: 30; y: 30 }\n"
                         "}\n";

// The base fixture supplies the manager and the unit, and this class puts a real window on top. A
// test calls Load() first, then Open(), then clicks by object name, with Settle() before it checks
// what the unit holds.
class ZonesConfigurationDialog : public ::testing::Test, public vntest::cMixerConfigurationFixture
{
protected:
    // The numbered grid's model type, as the program's entry point registers it.
    static void SetUpTestSuite() { RegisterMetaTypes(); }
    void Load(int mixes, int defaultZones)
    {
        MakeUnit(mixes, defaultZones);
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        // This has to come before LoadData(), because the host binds each dialog's manager to this
        // name while it is being created.
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        mDialog = mRoot->property("dialog").value<QObject*>();
        ASSERT_NE(mDialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    void TearDown() override
    {
        // mQml is still null if the test stopped before Load() created the engine.
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        // The QML objects go before the engine they belong to.
        mRoot.reset();
        mQml.reset();
    }

    void Open()
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(mDialog, "openDialog"));
        // A popup reports opened only once it has finished opening, so later clicks do not land
        // during a transition.
        ASSERT_TRUE(vntest::WaitUntil([&] { return mDialog->property("opened").toBool(); }));
    }
    /// The item named name in the visual tree under root (Repeater delegates are found only there).
    static QQuickItem* Find(QQuickItem* root, const QString& name)
    {
        // Accepting null lets ItemIn() pass on a header or footer that a dialog does not have.
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        // Depth first, so with duplicate names the first match in child order wins.
        for (QQuickItem* child : root->childItems())
            if (QQuickItem* found = Find(child, name))
                return found;
        return nullptr;
    }
    QQuickItem* Item(const char* name) const { return ItemIn(mDialog, name); }
    static QQuickItem* ItemIn(QObject* dialog, const char* name)
    {
        const QString wanted = QString::fromLatin1(name);
        // Content, footer and header are separate subtrees, searched in this order, so a name
        // found in the content hides the same name in the other two.
        QQuickItem* item = Find(dialog->property("contentItem").value<QQuickItem*>(), wanted);
        if (!item)
            item = Find(dialog->property("footer").value<QQuickItem*>(), wanted);
        if (!item)
            item = Find(dialog->property("header").value<QQuickItem*>(), wanted);
        // The function returns a value, so it cannot use a fatal ASSERT. The failure is recorded
        // and null goes back to the caller, which Click() then stops on.
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    void Click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        // Layouts place their items when the window is next polished, before the next frame.
        ASSERT_TRUE(vntest::WaitForFrame(mWindow));
        // The click is sent to a position, not to an item. With a hidden item it would hit
        // whatever else lies there, so a control on another tab needs its tab opened first.
        ASSERT_TRUE(item->isVisible()) << item->objectName().toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    void Click(const char* name) { Click(Item(name)); }
    /// Steps a spin box up (or down) by clicking its indicator.
    void Step(const char* spinBox, bool up)
    {
        // Up and down are grouped properties of the spin box, each with its own indicator item.
        // Clicking that tests the same path as a user's mouse.
        QQuickItem* spin = Item(spinBox);
        ASSERT_NE(spin, nullptr);
        auto* half = spin->property(up ? "up" : "down").value<QObject*>();
        ASSERT_NE(half, nullptr);
        Click(half->property("indicator").value<QQuickItem*>());
    }
    // Goes negative when the edited layout needs more outputs than the unit has.
    int Unused() const { return mDialog->property("unusedOutputs").toInt(); }

    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    // Declared after mQml so that it is also destroyed first if TearDown() has not released it.
    std::unique_ptr<QObject> mRoot;
    // Not owned: this is mRoot itself, and mDialog lives inside it, so both are invalid once mRoot
    // is reset.
    QQuickWindow* mWindow = nullptr;
    QObject* mDialog = nullptr;
};

TEST_F(ZonesConfigurationDialog, EditsAndSendsALayoutThatFits)
{
    Load(16, 16);
    // Sixteen zones, eight pair switches and sixteen ways values. Zero ways still takes one output
    // per zone, so 16 mixes leave none unused.
    mManager->setZonesConfig(16, QList<bool>{false, false, false, false, false, false, false, false},
                             QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Settle();
    Open();
    EXPECT_EQ(mDialog->property("zones").toInt(), 16);
    EXPECT_EQ(Unused(), 0);
    EXPECT_EQ(Item("unusedOutputs")->property("text").toString(),
              QStringLiteral("Unused processing outputs available:  0"));

    // Grid items carry the zone count twice in their name. Twelve zones of 16 outputs leave 4.
    Click("gridItem_12_12");
    EXPECT_EQ(mDialog->property("zones").toInt(), 12);
    EXPECT_EQ(Unused(), 4);
    EXPECT_FALSE(Item("zonePair6")->isVisible()) << "zones 13/14 are not in use";

    Click("zonePair1"); // zones 3 and 4 become a pair
    Click("waysTab");
    // Two extra ways on zone 1 bring the 4 unused outputs down to 2. The single step on the pair
    // below counts twice and uses up the rest.
    Step("zoneWays0", true);
    Step("zoneWays0", true);
    Step("zoneWays2", true); // the pair's ways: counted for both zones
    EXPECT_FALSE(Item("zoneWays3")->isVisible()) << "a pair's right zone takes its left's ways";
    EXPECT_EQ(Unused(), 0);
    EXPECT_TRUE(Item("okButton")->isEnabled());

    // One more way overshoots to -1, which must disable OK. Stepping back down must enable it
    // again.
    Step("zoneWays4", true);
    EXPECT_EQ(Unused(), -1);
    EXPECT_FALSE(Item("okButton")->isEnabled());
    EXPECT_TRUE(vntest::SaveScreenshot(mWindow, QStringLiteral("ZonesConfigurationDialog")).size() > 0);
    Step("zoneWays4", false);
    EXPECT_TRUE(Item("okButton")->isEnabled());

    Click("okButton");
    Settle();
    EXPECT_FALSE(mDialog->property("visible").toBool());
    EXPECT_EQ(mUnit->GetNumberOfZones(), 12);
    EXPECT_EQ(mUnit->GetXOverWays(0), 2);
    EXPECT_EQ(mUnit->GetXOverWays(2), 1);
    // Zone 4 was never stepped; its value comes from the left zone of its pair.
    EXPECT_EQ(mUnit->GetXOverWays(3), 1);
    // The index counts pairs, not zones: pair 1 is zones 3 and 4.
    EXPECT_TRUE(mUnit->IsZoneStereoPair(1));
    EXPECT_EQ(mManager->numberOfSpareChannels(), 0);

    // Opened again, it shows what the unit now holds.
    Open();
    EXPECT_EQ(mDialog->property("zones").toInt(), 12);
    EXPECT_EQ(Item("zoneWays0")->property("value").toInt(), 2);
    EXPECT_TRUE(Item("zonePair1")->property("checked").toBool());
}

TEST_F(ZonesConfigurationDialog, CancelSendsNothing)
{
    Load(16, 16);
    Open();
    // An edit is made first so that there is something for Cancel to discard.
    Click("gridItem_8_8");
    Click("cancelButton");
    Settle();
    EXPECT_FALSE(mDialog->property("visible").toBool());
    EXPECT_EQ(mUnit->GetNumberOfZones(), 16);
    EXPECT_FALSE(mManager->isBusy());
}

TEST_F(ZonesConfigurationDialog, InputPairsDialogSendsEverySwitch)
{
    Load(16, 16);
    // Pair 2 starts switched on, so the test covers switching off as well as on.
    mManager->setInputsStereoConfig({false, false, true});
    Settle();
    // Open() and Item() work on mDialog only, so this dialog is opened and searched directly.
    QObject* inputs = mRoot->property("inputsDialog").value<QObject*>();
    ASSERT_NE(inputs, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(inputs, "openDialog"));
    ASSERT_TRUE(vntest::WaitUntil([&] { return inputs->property("opened").toBool(); }));
    EXPECT_EQ(ItemIn(inputs, "inputPair0")->property("text").toString(), QStringLiteral("1/2"));
    // Pair n is labelled 2n+1/2n+2, so pair 7 reads 15/16.
    EXPECT_EQ(ItemIn(inputs, "inputPair7")->property("text").toString(), QStringLiteral("15/16"));
    EXPECT_TRUE(ItemIn(inputs, "inputPair2")->property("checked").toBool());

    Click(ItemIn(inputs, "inputPair0"));
    Click(ItemIn(inputs, "inputPair2"));
    Click(ItemIn(inputs, "inputPair7"));
    EXPECT_TRUE(vntest::SaveScreenshot(mWindow, QStringLiteral("InputStereoPairsDialog")).size() > 0);
    // Nothing reaches the unit before OK.
    Settle();
    // Pair 2 has already been clicked off in the dialog, so an early send would show here.
    EXPECT_TRUE(mUnit->IsInputStereoPair(2));
    Click(ItemIn(inputs, "okButton"));
    Settle();
    EXPECT_FALSE(inputs->property("visible").toBool());
    EXPECT_TRUE(mUnit->IsInputStereoPair(0));
    EXPECT_FALSE(mUnit->IsInputStereoPair(2));
    EXPECT_TRUE(mUnit->IsInputStereoPair(7));
    // The manager's own copy must agree with the unit, with all eight pairs listed although only
    // three were set at the start.
    EXPECT_EQ(mManager->inputsStereoConfig(), (QList<bool>{true, false, false, false, false, false, false, true}));
}

// What the network page asks of the system manager from QML.
TEST_F(ZonesConfigurationDialog, ValidatorsAnswerQml)
{
    Load(16, 16);
    struct sExpression
    {
        const char* mText;
        bool mResult;
    };
    const sExpression cases[] = {
        {"systemManager.isIPAddressValid('192.168.1.20')", true},
        {"systemManager.isIPAddressValid('192.168.1.255')", false},
        {"systemManager.isUnitNameValid('Main Hall')", true},
        {"systemManager.isUnitNameValid('Main/Hall')", false},
        {"systemManager.isIPControllerNameValid('')", false},
        {"systemManager.version === 'V1.41 - Rev. 78129'", true},
        {"systemManager.numberOfZones === 16 && systemManager.numberOfSpareChannels === 0", true},
    };
    for (const sExpression& c : cases) {
        // Evaluated in the root context with the host as scope, so systemManager resolves as it
        // does for the loaded QML.
        QQmlExpression expression(mQml->Engine()->rootContext(), mRoot.get(), QString::fromLatin1(c.mText));
        EXPECT_EQ(expression.evaluate().toBool(), c.mResult) << c.mText;
        // A failed expression yields an invalid value that converts to false, which would pass the
        // cases expecting false without this check.
        EXPECT_FALSE(expression.hasError()) << c.mText;
    }
}

struct sSizeCase
{
    int mMixes;
    int mDefaultZones;
    // The smallest zone count offered.
    int mFirst;
    // How many counts the grid offers, from mFirst up to mMixes inclusive: 64 - 12 + 1 = 53.
    int mCounts;
};

class ZonesConfigurationDialogSizes : public ZonesConfigurationDialog, public ::testing::WithParamInterface<sSizeCase>
{
};

TEST_P(ZonesConfigurationDialogSizes, OffersZoneCountsFromTheUnitsSmallestLayout)
{
    const sSizeCase& c = GetParam();
    Load(c.mMixes, c.mDefaultZones);
    Open();
    EXPECT_EQ(mDialog->property("minimumZones").toInt(), c.mFirst);
    EXPECT_EQ(mDialog->property("zones").toInt(), c.mDefaultZones);
    // The counts on the numbered grid, the present one highlighted.
    int counts = 0;
    for (QQuickItem* child : Item("zoneCountGrid")->childItems()) {
        // The prefix skips any child of the grid that is not a count.
        if (child->objectName().startsWith(QLatin1String("gridItem_"))) {
            ++counts;
            // Comparing two booleans checks both directions: the present count is highlighted and
            // no other one is.
            EXPECT_EQ(child->property("entry").value<QObject*>()->property("highlighted").toBool(),
                      child->objectName() == QStringLiteral("gridItem_%1_%1").arg(c.mDefaultZones));
        }
    }
    EXPECT_EQ(counts, c.mCounts);
    EXPECT_EQ(Unused(), c.mMixes - c.mDefaultZones);
    // Both %1 markers are replaced by the one arg() call. The temporary byte array lives until
    // Click() returns, so the pointer stays valid.
    Click(QString::fromLatin1("gridItem_%1_%1").arg(c.mFirst).toLatin1().constData());
    // For the first case 52 zones leave 12 unused, and choosing 12 zones leaves 52.
    EXPECT_EQ(Unused(), c.mMixes - c.mFirst);
}

INSTANTIATE_TEST_SUITE_P(UnitSizes, ZonesConfigurationDialogSizes,
                         ::testing::Values(sSizeCase{64, 52, 12, 53}, sSizeCase{32, 26, 10, 23},
                                           sSizeCase{16, 16, 8, 9}),
                         [](const ::testing::TestParamInfo<sSizeCase>& info) {
                             // Test names must be unique, so two cases may not share the same
                             // mMixes.
                             return "Mixes" + std::to_string(info.param.mMixes);
                         });

} // namespace

} // namespace ZonesConfigurationDialogTest
