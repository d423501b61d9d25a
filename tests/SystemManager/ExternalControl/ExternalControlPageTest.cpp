// The external-control security page headless, bound to a system manager connected to an offline
// unit in this process: its level choices and notes follow the unit's status, a refused file is
// named, and an upload from the page ends in the unit's answer. Any QML warning fails;
// screenshots are saved.
#include "SystemManager/ExternalControl/SSLMIDIBackend.h"

#include "Common/Misc/FileLocations.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ExternalControlPageTest {
namespace {

using namespace vntest;

// Googletest owns environments registered this way and sets them up in registration order before
// the first test, so the temporary home is in place before the theme environment runs; teardown
// goes in reverse.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

// Drives the real page against a real backend. Every test builds its own unit, connection, QML
// engine and window in SetUp, so what one test does to the level or the chosen files does not
// reach the next. The status comes either from the offline unit itself or from Status(), which
// posts one in its name.
class ExternalControlPage : public ::testing::Test, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        // SetUp runs per test, but the static initialiser runs once per process; the comma
        // expression only gives the registration call a value to store.
        static const bool registered = (RegisterMetaTypes(), true);
        (void)registered;
        ASSERT_TRUE(mFiles.isValid());
        // The unit keeps level 2: external control disabled, so no server and no port.
        QDir().mkpath(QFileInfo(cFileLocations::NetworkSecuritySettingsFilePath()).absolutePath());
        QFile level(cFileLocations::NetworkSecuritySettingsFilePath());
        ASSERT_TRUE(level.open(QIODevice::WriteOnly | QIODevice::Truncate));
        level.write("<Network Security>\n2\n");
        // Closed before the unit is built on the next line, so the buffered text is on disk by
        // then.
        level.close();
        mManager->AdoptOfflineUnit(BuildUnit(kUnit16));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForSuccess());
        mBackend = qobject_cast<cSSLMIDIBackend*>(mManager->sslMIDIBackend());
        ASSERT_NE(mBackend, nullptr);
        // The level reaches the backend through messages after connecting, so it is waited for.
        // Loading the page only afterwards means its first bindings see the unit's level and not
        // the backend's starting value.
        ASSERT_TRUE(WaitUntil([&] { return mBackend->securityLevel() == 2; }));
        mQml = std::make_unique<cQmlTestEngine>();
        // Must precede LoadData: the host's "manager: systemManager" binding is evaluated during
        // loading and would warn about an unknown name, which TearDown turns into a failure.
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        // A minimal host window. The alias lets the test fetch the page through the root's "page"
        // property, and the URL is the base against which the inline source resolves relative
        // names.
        mRoot =
            mQml->LoadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                           "Window {\n  width: 1100; height: 560; visible: true\n  property alias page: page\n"
                           "  ExternalControlSecurity { id: page; manager: systemManager; anchors.fill: parent }\n}\n",
                           QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
        mPage = mRoot->property("page").value<QObject*>();
        ASSERT_NE(mPage, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so the engine may not exist yet.
        // The warnings are read here because the engine is destroyed a few lines below.
        if (mQml) {
            const QStringList warnings = vntest::PageWarnings(mQml->Warnings());
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
        // The window goes before its engine, and both go before the disconnect, so no binding is
        // left to react while the manager drops the unit.
        mRoot.reset();
        mQml.reset();
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
        QFile::remove(cFileLocations::NetworkSecuritySettingsFilePath());
    }
    QQuickItem* Item(const char* name)
    {
        QQuickItem* item = FindItem(mWindow->contentItem(), QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // A missing item fails the test inside Item(), so expecting false here cannot pass through a
    // misspelt name. isVisible() also takes hidden parents into account.
    bool Shown(const char* name)
    {
        QQuickItem* item = Item(name);
        return item && item->isVisible();
    }
    QString Text(const char* name)
    {
        QQuickItem* item = Item(name);
        return item ? item->property("text").toString() : QString();
    }
    // The assertions here leave only this helper, not the calling test; a caller that must stop
    // wraps the call in ASSERT_NO_FATAL_FAILURE.
    void Click(const char* name)
    {
        QQuickItem* item = Item(name);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible() && item->isEnabled()) << name;
        // A frame is awaited so that pending layout is done before the centre is mapped; an item
        // of 100 by 40 is clicked at its own (50, 20), converted to scene coordinates.
        ASSERT_TRUE(vntest::WaitForFrame(mWindow));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    /// The unit's status as its identity sends it.
    void Status(std::vector<UBYTE> status)
    {
        cPollLockGuard lock;
        cVNNetMessage message;
        message.AppendDataBufferUBYTES(status.data(), UWORD(status.size()));
        message.SetConnectionId(0);
        message.SetSource(gRegistryRouter->GetHandle("Box Identification"));
        message.SetDestination(mBackend->GetHandle());
        message.SetMethod(cSSLMIDIBackend::kStatusMethod);
        SyscallSendMessage(message);
    }
    // Writes size bytes of filler and returns a local file URL. The QFile closes on return, so the
    // contents are complete when the page reads them.
    QUrl File(const char* name, int size)
    {
        QFile file(mFiles.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'k'));
        return QUrl::fromLocalFile(file.fileName());
    }

    QTemporaryDir mFiles;
    cSSLMIDIBackend* mBackend = nullptr;
    // The engine is declared before the root object, so the root is destroyed first even without
    // TearDown. mWindow and mPage only point into the tree mRoot owns.
    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
    QObject* mPage = nullptr;
};

TEST_F(ExternalControlPage, TheLevelsAndNotesFollowTheUnitsStatus)
{
    EXPECT_EQ(Text("externalControlTitle"), QStringLiteral("External Control Security Configuration"));
    // No credentials: no SSL choice, and the note why.
    EXPECT_TRUE(Shown("securityLevel0"));
    EXPECT_FALSE(Shown("securityLevel1"));
    EXPECT_TRUE(Shown("securityLevel2"));
    EXPECT_TRUE(Item("securityLevel2")->property("checked").toBool()) << "the unit's kept level";
    EXPECT_TRUE(Shown("sslUnavailableNote"));
    // The unit runs at 0, level 2 is chosen.
    EXPECT_TRUE(Shown("levelRebootWarning"));
    EXPECT_TRUE(Text("levelRebootWarning").endsWith(QLatin1String("current unit level is NO SECURITY")));
    EXPECT_FALSE(Shown("credentialsRebootWarning"));
    EXPECT_EQ(Text("certificateFileName"), QStringLiteral("Certificate file:  <No file selected>"));
    EXPECT_FALSE(Item("uploadButton")->isEnabled());
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ExternalControlSecurity")).isEmpty());
    // Each file dialog exists only while it is open: a closed one went on watching the folder it
    // browsed and woke the program.
    for (const auto& [button, name] :
         {std::pair<const char*, const char*>{"selectCertificateButton", "certificateFileDialog"},
          {"selectKeyButton", "keyFileDialog"}}) {
        // Looks the dialog up afresh on each call, as a kept pointer would dangle once the dialog
        // is destroyed. The init-capture copies the name because capturing a structured binding
        // directly is not portable before C++20.
        const auto dialog = [&, name = name] { return mPage->findChild<QObject*>(QString::fromLatin1(name)); };
        EXPECT_EQ(dialog(), nullptr) << name;
        QMetaObject::invokeMethod(Item(button), "clicked");
        ASSERT_NE(dialog(), nullptr) << name;
        EXPECT_TRUE(dialog()->property("visible").toBool()) << name;
        QMetaObject::invokeMethod(dialog(), "reject");
        EXPECT_TRUE(WaitUntil([&] { return dialog() == nullptr; })) << name;
    }

    // The unit runs at 2 with a pending upload: SSL offered; choosing it warns of the reboot.
    Status({2, 0, 1});
    // The posted status is handled later, so its first visible effect is awaited; the checks below
    // then read the result of that same status.
    ASSERT_TRUE(WaitUntil([&] { return Shown("securityLevel1"); }));
    EXPECT_FALSE(Shown("sslUnavailableNote"));
    EXPECT_TRUE(Shown("credentialsRebootWarning"));
    EXPECT_FALSE(Shown("levelRebootWarning")) << "chosen and running agree";
    // The chosen level becomes 1 while the unit still runs at 2, so the level warning, absent
    // while both were 2, has to appear.
    Click("securityLevel1");
    EXPECT_EQ(mBackend->securityLevel(), 1);
    ASSERT_TRUE(WaitUntil([&] { return Shown("levelRebootWarning"); }));
    EXPECT_EQ(Text("levelRebootWarning"),
              QStringLiteral("Chosen Security Level will not become active until unit is rebooted - current unit "
                             "level is EXTERNAL CONTROL DISABLED"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ExternalControlSecurityPending")).isEmpty());
}

TEST_F(ExternalControlPage, ARefusedFileIsNamedAndAnUploadEndsInTheUnitsAnswer)
{
    // Unlike Item(), these two lookups tolerate a missing object, since they are polled before the
    // dialog may exist.
    auto dialogText = [&] {
        QObject* text = mRoot->findChild<QObject*>(QStringLiteral("externalControlMessage"));
        return text ? text->property("text").toString() : QString();
    };
    auto dialogOpen = [&] {
        QObject* dialog = mRoot->findChild<QObject*>(QStringLiteral("externalControlMessageDialog"));
        return dialog && dialog->property("visible").toBool();
    };
    // Functions declared in QML take their arguments as QVariant, hence the double wrapping.
    // Calling takeKey directly bypasses the file dialog; 10001 bytes are refused here, while 900
    // are accepted below.
    QMetaObject::invokeMethod(mPage, "takeKey", Q_ARG(QVariant, QVariant(File("large.key", 10001))));
    ASSERT_TRUE(WaitUntil(dialogOpen));
    EXPECT_EQ(dialogText(), QStringLiteral("Invalid Key File"));
    EXPECT_EQ(Text("keyFileName"), QStringLiteral("Key file:  <No file selected>"));
    // The first message must be gone, or the later dialogOpen() checks would see it in place of
    // the upload's answer.
    QMetaObject::invokeMethod(mRoot->findChild<QObject*>(QStringLiteral("externalControlMessageDialog")), "close");
    ASSERT_TRUE(WaitUntil([&] { return !dialogOpen(); }));

    QMetaObject::invokeMethod(mPage, "takeCertificate", Q_ARG(QVariant, QVariant(File("unit.pem", 1200))));
    QMetaObject::invokeMethod(mPage, "takeKey", Q_ARG(QVariant, QVariant(File("unit.key", 900))));
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(Text("certificateFileName"), QStringLiteral("Certificate file:  unit.pem"));
    EXPECT_EQ(Text("keyFileName"), QStringLiteral("Key file:  unit.key"));
    ASSERT_NO_FATAL_FAILURE(Click("uploadButton"));
    // The unit refuses every pair; its text comes up, and the button is there again.
    ASSERT_TRUE(WaitUntil(dialogOpen, 30000));
    EXPECT_EQ(dialogText(), QStringLiteral("Credentials invalid"));
    EXPECT_TRUE(Item("uploadButton")->isEnabled());
    EXPECT_FALSE(Shown("cancelUploadButton"));
    EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("ExternalControlSecurityResult")).isEmpty());
}

} // namespace

} // namespace ExternalControlPageTest
