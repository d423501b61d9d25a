#include "QtGUIComponents/QObjectCppOwned.h"

#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#include <gtest/gtest.h>

namespace {

/// Hands new objects to QML as a backend's invokable does: without a parent, which makes QML
/// take ownership of any object not marked as owned by native code.
class cHandOut : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QObject* nativeOwned()
    {
        mNativeOwned = new cQObjectCppOwned;
        return mNativeOwned;
    }
    Q_INVOKABLE QObject* plain()
    {
        mPlain = new QObject;
        return mPlain;
    }
    /// Made with a parent (as most backends and drivers are): not marked, kept by its parent.
    Q_INVOKABLE QObject* parented()
    {
        mParented = new cQObjectCppOwned(&mParent);
        return mParented;
    }
    /// Made with a parent that it leaves after QML has seen it, as an owner releasing it does.
    Q_INVOKABLE QObject* leaving()
    {
        mLeaving = new cQObjectCppOwned(&mParent);
        return mLeaving;
    }

    QObject mParent;
    QPointer<QObject> mNativeOwned;
    QPointer<QObject> mPlain;
    QPointer<cQObjectCppOwned> mParented;
    QPointer<cQObjectCppOwned> mLeaving;
};

TEST(QObjectCppOwned, SurvivesAGarbageCollectionThatDeletesAPlainObjectHandedTheSameWay)
{
    vntest::cQmlTestEngine qml;
    cHandOut handOut;
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("handOut"), &handOut);
    // Both results are dropped at once: nothing in QML refers to either object afterwards.
    auto root = qml.LoadData("import QtQuick 2.15\n"
                             "Item { Component.onCompleted: { handOut.nativeOwned(); handOut.plain() } }");
    ASSERT_TRUE(root);
    ASSERT_FALSE(handOut.mNativeOwned.isNull());
    ASSERT_FALSE(handOut.mPlain.isNull());

    qml.Engine()->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The plain object going shows that the collection did run and would have taken ours.
    EXPECT_TRUE(handOut.mPlain.isNull());
    ASSERT_FALSE(handOut.mNativeOwned.isNull());
    EXPECT_EQ(QQmlEngine::objectOwnership(handOut.mNativeOwned), QQmlEngine::CppOwnership);
    delete handOut.mNativeOwned; // its owner deletes it
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// Only parentless objects are marked: the engine never collects an object with a parent. This
// pins that reliance, and that an object leaving its parent is marked before it does.
TEST(QObjectCppOwned, AParentedObjectAndOneThatLeftItsParentSurviveAGarbageCollection)
{
    vntest::cQmlTestEngine qml;
    cHandOut handOut;
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("handOut"), &handOut);
    auto root = qml.LoadData("import QtQuick 2.15\n"
                             "Item { Component.onCompleted: { handOut.parented(); handOut.leaving(); handOut.plain() } }");
    ASSERT_TRUE(root);
    ASSERT_FALSE(handOut.mLeaving.isNull());
    handOut.mLeaving->LeaveParent();

    qml.Engine()->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(handOut.mPlain.isNull()) << "the collection ran";
    EXPECT_FALSE(handOut.mParented.isNull());
    ASSERT_FALSE(handOut.mLeaving.isNull());
    EXPECT_EQ(handOut.mLeaving->parent(), nullptr);
    delete handOut.mLeaving;
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace

#include "QObjectCppOwnedTest.moc"
