// The connection's message dialog and status text headless, bound to a system manager that
// connects to an offline unit in this process and disconnects again. Any QML warning fails.
#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace ConnectionPagesTest {
namespace {

using namespace vntest;

// Loads a small QML window holding a status label and a message dialog, drives the manager both
// are bound to from C++, and reads back what they show. The fixture hands the manager to QML
// before the window is created, and the tests then reach the two items through QObject properties.
// One test follows a connection from start to disconnect, the other holds a message back behind
// the busy flag. Warnings gathered along the way are checked as each test is torn down.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
// GoogleTest owns both environments and sets them up in the order they are registered, so this one
// starts after the one above and is torn down before it.
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

// QML ids cannot be reached from C++, so the aliases expose the two items as window properties,
// and jumps counts the dialog's signal.
const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 480; height: 260; visible: true\n"
                         "  property alias dialog: dialog\n"
                         "  property alias status: status\n"
                         "  property int jumps: 0\n"
                         "  ConnectionStatusLabel { id: status; manager: systemManager; x: 10; y: 220 }\n"
                         "  MainMessageDialog { id: dialog; manager: systemManager; x: 30; y: 20;\n"
                         "                      onJumpToUnitTabRequested: jumps++ }\n"
                         "}\n";

class ConnectionPages : public ::testing::Test, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        mQml = std::make_unique<cQmlTestEngine>();
        // Must come before LoadData: the bindings look up systemManager while the window is being
        // created. The context does not take ownership of the manager.
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        mDialog = mRoot->property("dialog").value<QObject*>();
        mStatus = mRoot->property("status").value<QObject*>();
        ASSERT_NE(mDialog, nullptr);
        ASSERT_NE(mStatus, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        // The window goes before the engine that created it, and both go while the manager their
        // bindings use still exists.
        mRoot.reset();
        mQml.reset();
    }

    QString Status() const { return mStatus->property("text").toString(); }
    // Either property is enough, so a dialog that is visible but not yet reported as opened counts
    // as open.
    bool DialogOpen() const { return mDialog->property("opened").toBool() || mDialog->property("visible").toBool(); }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    // This and the two pointers below are borrowed from the tree under mRoot, valid only until
    // TearDown resets it.
    QQuickWindow* mWindow = nullptr;
    QObject* mDialog = nullptr;
    QObject* mStatus = nullptr;
};

TEST_F(ConnectionPages, StatusFollowsTheConnectionAndTheEndIsShown)
{
    EXPECT_EQ(Status(), QStringLiteral("Not Connected"));
    mManager->AdoptOfflineUnit(BuildUnit(kUnit16));
    mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
    ASSERT_TRUE(WaitForEnquiry());
    // The profiles are asked for, so the graph and its strips are still to come.
    ASSERT_EQ(mManager->ConnectionState(), eConnectionState::Connecting);
    // The percentage moves on while the connection goes on: the page shows one it has been told,
    // never more than the road has reached.
    const QRegularExpression connecting(QStringLiteral("^Connecting to Offline VDX-T\n\\((\\d+)%\\)$"));
    const QRegularExpressionMatch shown = connecting.match(Status());
    ASSERT_TRUE(shown.hasMatch()) << Status().toStdString();
    // The label was read before the manager is asked, so a label at 40 with the manager since at
    // 55 passes.
    EXPECT_LE(shown.captured(1).toInt(), mManager->connectionCompletionPercent());
    EXPECT_TRUE(SaveScreenshot(mWindow, QStringLiteral("ConnectionStatusConnecting")).size() > 0);

    // The input strips link and complete the connection.
    ASSERT_TRUE(WaitForSuccess());
    EXPECT_EQ(Status(), QStringLiteral("Connected to Offline VDX-T"));
    EXPECT_FALSE(DialogOpen());

    DisconnectFromUnit(*mManager);
    ASSERT_TRUE(WaitUntil([&] { return mDialog->property("opened").toBool(); }));
    EXPECT_EQ(mDialog->property("message").toString(), QStringLiteral("Disconnected from Offline VDX-T"));
    // The counter runs from the start of the test, so 1 also shows that connecting requested no
    // jump.
    EXPECT_EQ(mRoot->property("jumps").toInt(), 1);
    EXPECT_EQ(Status(), QStringLiteral("Not Connected"));
    EXPECT_TRUE(SaveScreenshot(mWindow, QStringLiteral("MainMessageDialog")).size() > 0);
}

TEST_F(ConnectionPages, AMessageWhileBusyWaitsUntilTheWorkIsDone)
{
    mManager->setBusy(true);
    mManager->showMainDialog(QStringLiteral("Invalid user/password"), false);
    // Gives the dialog a chance to open; without it the checks below could pass merely because no
    // event had run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(mDialog->property("opened").toBool());
    EXPECT_FALSE(mDialog->property("visible").toBool());
    EXPECT_EQ(mRoot->property("jumps").toInt(), 0);
    mManager->setBusy(false);
    ASSERT_TRUE(WaitUntil([&] { return mDialog->property("opened").toBool(); }));
    EXPECT_EQ(mDialog->property("message").toString(), QStringLiteral("Invalid user/password"));
}

} // namespace

} // namespace ConnectionPagesTest
