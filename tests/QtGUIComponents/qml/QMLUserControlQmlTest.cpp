// A QML document bound to a continuous and a list-box backend, as a page binds them, and the
// variant list model that carries the list box's descriptions.
#include "QtGUIComponents/QmlVariantListModel.h"
#include "QtGUIComponents/qml/QMLUserControl.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace QMLUserControlQmlTest {
namespace {

// The names of the items the Repeater made, in child order. A Repeater adds its delegates to its
// own parent and is a child there itself, so the prefix is what separates them from it.
QStringList Delegates(QQuickItem& root)
{
    QStringList names;
    for (QQuickItem* child : root.childItems())
        if (child->objectName().startsWith(QLatin1String("d_")))
            names << child->objectName();
    return names;
}

// Follows changes in both directions: QML functions write to the backends, C++ calls change them
// directly, and each time the root's properties are read back to see whether the bindings
// followed.
TEST(QMLUserControlQml, ADocumentBindingBothBackendsLoadsAndFollowsThem)
{
    vntest::cQmlTestEngine qml;
    cQMLContinuousControllerBackend level(nullptr, cControlData(), 0, 1000, false);
    QObject owner;
    // The owner is passed as the parent of the list-box backend, so the test does not delete it.
    auto* choice = new cQMLListBoxBackend(nullptr, {"Low", "High"}, {10, 20}, cControlData(), &owner);
    // Both names must be in the context before the document loads, because its bindings look them
    // up while it is created.
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("level"), &level);
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("choice"), choice);
    // The root's properties mirror the backends so that C++ can read what QML sees. The functions
    // assign to the backend and not to the mirror, since assigning to levelValue would replace its
    // binding. The method names must match the backend's spelling exactly; QML resolves them only
    // when they are called.
    auto root = qml.LoadData("import QtQuick 2.15\n"
                             "Item {\n"
                             "  property real levelValue: level.value\n"
                             "  property int levelCode: level.network_value\n"
                             "  property real levelZero: level.zeroValue\n"
                             "  property int levelRange: level.range\n"
                             "  property bool levelShown: level.displayAsConnected\n"
                             "  property int choiceIndex: choice.currentIndex\n"
                             "  property string choiceText: choice.currentDescription\n"
                             "  property int choiceValue: choice.value\n"
                             "  property int choiceCount: choice.descriptions.count\n"
                             "  Repeater { model: choice.descriptions\n"
                             "    delegate: Item { objectName: 'd_' + qtVariant } }\n"
                             "  function press() { level.requstDisplayAsConnectedToExternalControl() }\n"
                             "  function release() { level.requstDisplayAsDisconnectedFromExternalControl() }\n"
                             "  function slide(position) { level.value = position }\n"
                             "  function pick(index) { choice.currentIndex = index }\n"
                             "}\n");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("levelRange").toInt(), 1000);
    EXPECT_DOUBLE_EQ(root->property("levelZero").toDouble(), 1.0);
    EXPECT_EQ(root->property("choiceText").toString(), QStringLiteral("Low"));
    EXPECT_EQ(root->property("choiceCount").toInt(), 2);
    auto* rootItem = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(rootItem, nullptr);
    // Each delegate's name is built from the model's qtVariant role, so this checks the role name
    // as well as the order.
    EXPECT_EQ(Delegates(*rootItem), (QStringList{"d_Low", "d_High"}));

    // Untyped parameters of a QML function are passed as QVariant. A position of 0.25 on the range
    // 0 to 1000 is code 250.
    QMetaObject::invokeMethod(root.get(), "slide", Q_ARG(QVariant, 0.25));
    EXPECT_EQ(root->property("levelCode").toInt(), 250);
    EXPECT_DOUBLE_EQ(root->property("levelValue").toDouble(), 0.25);
    // The opposite direction: code 750 set from C++ must reach the binding as 0.75.
    level.SetNetworkValue(750);
    EXPECT_DOUBLE_EQ(root->property("levelValue").toDouble(), 0.75);
    QMetaObject::invokeMethod(root.get(), "press");
    EXPECT_TRUE(root->property("levelShown").toBool());
    QMetaObject::invokeMethod(root.get(), "release");
    EXPECT_FALSE(root->property("levelShown").toBool());

    QMetaObject::invokeMethod(root.get(), "pick", Q_ARG(QVariant, 1));
    EXPECT_EQ(root->property("choiceIndex").toInt(), 1);
    EXPECT_EQ(root->property("choiceText").toString(), QStringLiteral("High"));
    EXPECT_EQ(root->property("choiceValue").toInt(), 20);
    // The Repeater must add a delegate for the new row while the document stays loaded.
    choice->AddItem(30, QStringLiteral("Top"));
    EXPECT_EQ(Delegates(*rootItem), (QStringList{"d_Low", "d_High", "d_Top"}));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
    // Destroys the document while the backends its bindings read still exist.
    root.reset();
}

// One operation on a list that starts as "a", 2, with the whole list expected afterwards and the
// number of countChanged signals. The text in what becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct sModelCase
{
    const char* what;
    std::function<void(QQmlVariantListModel&)> act;
    QVariantList items;
    int countChanges;
};

class VariantListModel : public ::testing::TestWithParam<sModelCase>
{
};

// Runs one case and compares every way of reading the list: list(), rowCount(), get() and data()
// with the variant role.
TEST_P(VariantListModel, ChangesAreNoticedAndTheListFollows)
{
    const sModelCase& c = GetParam();
    QQmlVariantListModel model;
    // Filled before the tester and the spy are attached, so this append is not counted.
    model.appendList({"a", 2});
    // Checks the model's consistency at every change signal; in Fatal mode a violation aborts the
    // test program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy count(&model, &QQmlVariantListModel::countChanged);
    c.act(model);
    EXPECT_EQ(model.list(), c.items);
    EXPECT_EQ(model.rowCount(), c.items.size());
    EXPECT_EQ(count.count(), c.countChanges);
    for (int i = 0; i < c.items.size(); ++i) {
        EXPECT_EQ(model.get(i), c.items.at(i));
        EXPECT_EQ(model.data(model.index(i), QQmlVariantListModel::kVariantRole), c.items.at(i));
    }
    // The first index past the end and -1 both give an invalid variant. After Clear the first of
    // them is index 0.
    EXPECT_FALSE(model.get(c.items.size()).isValid());
    EXPECT_FALSE(model.get(-1).isValid());
}

// countChanged must follow the size and not the content: replacing an item or appending an empty
// list gives no signal, while one append, removal or clear gives one.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantListModel,
    ::testing::Values(
        sModelCase{"Append", [](QQmlVariantListModel& m) { m.append(QStringLiteral("c")); }, {"a", 2, "c"}, 1},
        sModelCase{"AppendNothing", [](QQmlVariantListModel& m) { m.appendList({}); }, {"a", 2}, 0},
        sModelCase{"Replace", [](QQmlVariantListModel& m) { m.replace(1, 3.5); }, {"a", 3.5}, 0},
        sModelCase{"Remove", [](QQmlVariantListModel& m) { m.remove(0); }, {2}, 1},
        sModelCase{"Clear",
                   [](QQmlVariantListModel& m) {
                       m.clear();
                       // The list is already empty here, so the expected count stays at 1.
                       m.clear();
                   },
                   {},
                   1},
        sModelCase{"OutOfRange",
                   [](QQmlVariantListModel& m) {
                       // Capturing starts before the calls so that both reports are caught. With
                       // two items, index 2 is the first invalid one; both calls must leave the
                       // list and its count as they were.
                       vntest::cTraceCapture capture;
                       m.replace(2, 1);
                       m.remove(-1);
                       const QString reported = capture.Stop();
                       EXPECT_TRUE(reported.contains("Variant list index 2 out of range (2 items)"))
                           << reported.toStdString();
                       EXPECT_TRUE(reported.contains("Variant list index -1 out of range (2 items)"))
                           << reported.toStdString();
                   },
                   {"a", 2},
                   0}),
    [](const ::testing::TestParamInfo<sModelCase>& info) { return std::string(info.param.what); });

} // namespace
} // namespace QMLUserControlQmlTest
