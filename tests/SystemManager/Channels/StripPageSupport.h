#pragma once

// Input strips shown by a QML page under test (see cInputStripFixture).

#include "tests/SystemManager/Channels/InputStripSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "SystemManager/App/RegisterMetaTypes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vntest {

/// The strips of a small unit on a page: the program's theme is made before them (their graphs
/// read their colours from it, as the program makes it before its pages) and released after them;
/// any QML warning of the page fails the test.
class cStripPageFixture : public ::testing::Test, public cInputStripFixture
{
protected:
    static void SetUpTestSuite() { RegisterMetaTypes(); }
    void SetUp() override
    {
        cThemeColours::CreateInstance();
        MakeStrips();
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        Release();
        cThemeColours::ReleaseInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Loads the page's host with object as the context property name; the window, or null when
    /// it does not come up.
    QQuickWindow* Load(const QByteArray& host, const QString& name, QObject* object)
    {
        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(name, object);
        mRoot = mQml->LoadData(host, QUrl(QStringLiteral("qrc:/Host.qml")));
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
};

} // namespace vntest
