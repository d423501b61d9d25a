// The list model that backends hand to QML: change notices every view can follow, and the
// count, get(i) and qtObject role that pages read.
#include "QtGUIComponents/QmlObjectListModel.h"

#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using tModel = cQmlObjectListModel<QObject>;

/// Items with names, owned by the test (the model owns nothing).
std::vector<std::unique_ptr<QObject>> MakeItems(std::initializer_list<const char*> names)
{
    std::vector<std::unique_ptr<QObject>> items;
    for (const char* name : names) {
        items.push_back(std::make_unique<QObject>());
        items.back()->setObjectName(QString::fromLatin1(name));
    }
    return items;
}

QStringList Names(const cQmlObjectListModelBase& model)
{
    QStringList names;
    for (int i = 0; i < model.count(); ++i)
        names << model.get(i)->objectName();
    return names;
}

// The model tester fails the test on any notice that does not match the change (rows inserted
// where they land, resets, removals), which is what views rely on to follow the list.
TEST(QmlObjectListModel, NoticesEveryAppendClearAndRemoval)
{
    tModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy counts(&model, &cQmlObjectListModelBase::countChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    auto items = MakeItems({"a", "b", "c", "d"});

    model.append(items[0].get());
    model.append(QList<QObject*>{items[1].get(), nullptr, items[2].get()});
    EXPECT_EQ(Names(model), (QStringList{"a", "b", "c"})) << "appended in order, null left out";
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 2);
    EXPECT_EQ(counts.size(), 2);
    model.append(QList<QObject*>{});
    model.append(static_cast<QObject*>(nullptr));
    EXPECT_EQ(counts.size(), 2) << "nothing appended, nothing told";

    EXPECT_EQ(model.get(-1), nullptr);
    EXPECT_EQ(model.get(3), nullptr);
    EXPECT_EQ(model.at(2), items[2].get());
    EXPECT_EQ(model.indexOf(items[1].get()), 1);
    EXPECT_EQ(model.indexOf(items[3].get()), -1);
    EXPECT_EQ(model.data(model.index(1, 0), cQmlObjectListModelBase::kObjectRole).value<QObject*>(), items[1].get());
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.roleNames().value(cQmlObjectListModelBase::kObjectRole), QByteArray("qtObject"));

    // An item deleted while listed leaves the list rather than leaving a dangling row.
    items[1].reset();
    EXPECT_EQ(Names(model), (QStringList{"a", "c"}));
    EXPECT_EQ(counts.size(), 3);

    model.clear();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(counts.size(), 4);
    ASSERT_NE(items[0], nullptr) << "clearing deletes no item";
    model.clear();
    EXPECT_EQ(counts.size(), 4);

    // A cleared item is no longer watched: its deletion changes nothing.
    items[0].reset();
    EXPECT_EQ(counts.size(), 4);
}

/// The names of a Repeater's delegates, in the order they stand.
QStringList Delegates(const QQuickItem& root)
{
    QStringList names;
    for (QQuickItem* child : root.childItems())
        if (child->objectName().startsWith("d_"))
            names << child->objectName();
    return names;
}

// What the pages rely on: count, get(i) and each delegate seeing its item as qtObject, all
// following appends and clears at once.
TEST(QmlObjectListModel, QmlViewsFollowTheList)
{
    vntest::cQmlTestEngine qml;
    tModel model;
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("listModel"), &model);
    auto root = qml.LoadData("import QtQuick 2.15\n"
                             "Item {\n"
                             "  property int count: listModel.count\n"
                             "  property string second: listModel.count > 1 ? listModel.get(1).objectName : \"\"\n"
                             "  Repeater { model: listModel\n"
                             "    delegate: Item { objectName: 'd_' + qtObject.objectName } }\n"
                             "}\n");
    ASSERT_TRUE(root);
    auto items = MakeItems({"x", "y", "z"});
    model.append(items[0].get());
    model.append(QList<QObject*>{items[1].get(), items[2].get()});
    EXPECT_EQ(root->property("count").toInt(), 3);
    EXPECT_EQ(root->property("second").toString(), "y");
    auto* rootItem = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(rootItem, nullptr);
    EXPECT_EQ(Delegates(*rootItem), (QStringList{"d_x", "d_y", "d_z"}));

    model.clear();
    EXPECT_EQ(root->property("count").toInt(), 0);
    EXPECT_EQ(root->property("second").toString(), "");
    EXPECT_TRUE(Delegates(*rootItem).isEmpty());
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace
