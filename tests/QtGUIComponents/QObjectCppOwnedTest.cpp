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

/// QML calls some of handOut's makers and drops every result at once: nothing in QML refers to
/// the objects afterwards; Collect then runs the engine's garbage collection.
class QObjectCppOwned : public ::testing::Test
{
protected:
    QObjectCppOwned() { mQml.Engine()->rootContext()->setContextProperty(QStringLiteral("handOut"), &mHandOut); }
    ~QObjectCppOwned() override { EXPECT_TRUE(mQml.Warnings().isEmpty()) << mQml.Warnings().join('\n').toStdString(); }

    bool HandOut(const char* calls)
    {
        mRoot = mQml.LoadData(QByteArray("import QtQuick 2.15\nItem { Component.onCompleted: { ") + calls + " } }");
        return bool(mRoot);
    }
    void Collect()
    {
        mQml.Engine()->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    vntest::cQmlTestEngine mQml;
    cHandOut mHandOut;
    std::unique_ptr<QObject> mRoot;
};

TEST_F(QObjectCppOwned, SurvivesAGarbageCollectionThatDeletesAPlainObjectHandedTheSameWay)
{
    ASSERT_TRUE(HandOut("handOut.nativeOwned(); handOut.plain()"));
    ASSERT_FALSE(mHandOut.mNativeOwned.isNull());
    ASSERT_FALSE(mHandOut.mPlain.isNull());

    Collect();

    // The plain object going shows that the collection did run and would have taken ours.
    EXPECT_TRUE(mHandOut.mPlain.isNull());
    ASSERT_FALSE(mHandOut.mNativeOwned.isNull());
    EXPECT_EQ(QQmlEngine::objectOwnership(mHandOut.mNativeOwned), QQmlEngine::CppOwnership);
    delete mHandOut.mNativeOwned; // its owner deletes it
}

// Only parentless objects are marked: the engine never collects an object with a parent. This
// pins that reliance, and that an object leaving its parent is marked before it does.
TEST_F(QObjectCppOwned, AParentedObjectAndOneThatLeftItsParentSurviveAGarbageCollection)
{
    ASSERT_TRUE(HandOut("handOut.parented(); handOut.leaving(); handOut.plain()"));
    ASSERT_FALSE(mHandOut.mLeaving.isNull());
    mHandOut.mLeaving->LeaveParent();

    Collect();

    EXPECT_TRUE(mHandOut.mPlain.isNull()) << "the collection ran";
    EXPECT_FALSE(mHandOut.mParented.isNull());
    ASSERT_FALSE(mHandOut.mLeaving.isNull());
    EXPECT_EQ(mHandOut.mLeaving->parent(), nullptr);
    delete mHandOut.mLeaving;
}

} // namespace

#include "QObjectCppOwnedTest.moc"
