// The "UserProfileManagement" page, loaded headless from the program's QML resources against a real
// editor manager mirroring a unit's manager. Any QML warning fails the test.
#include "SystemManager/App/UIUserProfileManager.h"
#include "SystemManager/App/UserPermissionsQuery.h"

#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/PollLock.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// These tests drive the user profile page as an operator would, through its QML objects, and then
// check what reached the unit's manager. The fixture builds a framework, a unit manager holding
// two extra profiles and an editor manager that mirrors it, then loads the page in a small host
// window with the editor manager as a context property. An edit made in a dialog goes from the
// page to the editor manager, and arrives in the unit's manager once Settle has run the polls and
// events. The last test stands apart from the fixture and asks a permission query through the
// enumeration registered for QML.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);
// Googletest takes ownership of both environments and sets them up in the order they are
// registered, so the temporary home is in place before the theme.
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

ULONG Hash(const char* password)
{
    return cEncryption::EncryptPasswordText(QString::fromLatin1(password));
}

// The alias is how SetUp reaches the page from the window, and testManager must already be a
// context property when this text is loaded, or the binding raises a warning that fails the test.
const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 800; height: 560; visible: true\n"
                         "  property alias page: page\n"
                         "  UserProfileManagement { id: page; anchors.fill: parent; manager: testManager }\n"
                         "}\n";

class UserProfileManagementPage : public ::testing::Test
{
protected:
    // A failed assertion here skips the test body, but TearDown still runs and so has to cope with
    // members that were never filled.
    void SetUp() override
    {
        RegisterUserProfileTypes();
        // Done before either manager exists, so each test starts without a profile directory left
        // by another.
        QDir(cFileLocations::UserProfilesDirectory()).removeRecursively();
        mFramework = std::make_unique<vntest::cFrameworkScope>(true);
        {
            // The inner block ends the capture as soon as the unit's manager is made; traces from
            // later steps are not captured.
            vntest::cTraceCapture quiet;
            mUnit = MakeNetObject<cUserProfileManager>(false);
        }
        // The last argument is the active flag: Operator in slot 1 starts active and Former in
        // slot 2 inactive, which the activation test relies on. Slot 0 is not written here.
        mUnit->SetUserProfile(
            cUserProfile(QStringLiteral("Operator"), QStringLiteral("Runs the shows"), Hash("op"), {false}, true), 1);
        mUnit->SetUserProfile(
            cUserProfile(QStringLiteral("Former"), QStringLiteral("Left in May"), Hash("x"), {true}, false), 2);
        mManager = MakeNetObject<cUIUserProfileManager>(QString::fromLatin1(cUserProfileManager::kObjectName), 3);
        // The editor's first inquiry needs these rounds to be answered; the next line fails
        // without a finished mirror.
        Settle();
        ASSERT_TRUE(mManager->InitialInquiryComplete());
        // The page shows itself only while the administrator is the current user, so the login
        // comes before loading.
        ASSERT_TRUE(mManager->VerifyCredentialsAndSetCurrentUser(QStringLiteral("Admin"), Hash("")));

        mQml = std::make_unique<vntest::cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testManager"), mManager.get());
        // The URL names no real file. It gives the text a base in the resource root, where QML
        // looks for UserProfileManagement without an import.
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mPage = mRoot->property("page").value<QQuickItem*>();
        ASSERT_NE(mPage, nullptr);
    }

    void TearDown() override
    {
        if (mQml) {
            // Read before the engine is destroyed, because the engine helper holds the collected
            // warnings.
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        // Teardown runs against the order of creation: QML objects go before their engine, the
        // engine before the manager its context points to, and the framework last. mPage dangles
        // from here on, as it belongs to the root's tree.
        mRoot.reset();
        mQml.reset();
        mManager.reset();
        mUnit.reset();
        mFramework.reset();
        QDir(cFileLocations::UserProfilesDirectory()).removeRecursively();
    }

    // Runs a fixed number of rounds instead of waiting for a condition. Each round polls the
    // framework and then delivers Qt events, so an effect of one round's events can be picked up
    // by the next round's poll.
    static void Settle()
    {
        for (int i = 0; i < 4; ++i) {
            vntest::cFrameworkScope::PollAll();
            QCoreApplication::processEvents();
        }
    }

    QObject* Find(const char* name) const
    {
        // The search goes through QObject children at any depth, starting from the window.
        QObject* found = mRoot->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    /// The dialog's child named name (dialogs hold their content outside the page's tree).
    static QObject* In(QObject* dialog, const char* name)
    {
        // The dialog's own children are tried first, then the content item and the footer. Those
        // two are also compared by name themselves, since findChild looks only below the object it
        // is called on. The first match wins.
        QObject* found = dialog->findChild<QObject*>(QString::fromLatin1(name));
        if (!found) {
            const QVariant content = dialog->property("contentItem");
            const QVariant footer = dialog->property("footer");
            for (const QVariant& part : {content, footer})
                if (QObject* item = part.value<QObject*>())
                    if (!found)
                        found = item->objectName() == QLatin1String(name)
                                    ? item
                                    : item->findChild<QObject*>(QString::fromLatin1(name));
        }
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void Open(QObject* dialog, int index)
    {
        // An untyped parameter of a QML function is a QVariant to the meta-object system, so the
        // index must be passed as one for the call to be found.
        ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, index)));
        QCoreApplication::processEvents();
    }
    void Screenshot(const char* name)
    {
        // The cast works because the host's root element is a Window; an empty result from the
        // helper counts as failure.
        EXPECT_FALSE(
            vntest::SaveScreenshot(qobject_cast<QQuickWindow*>(mRoot.get()), QString::fromLatin1(name)).isEmpty());
    }

    std::unique_ptr<vntest::cFrameworkScope> mFramework;
    // Tests read results from this side, which shows that an edit has left the editor and arrived.
    tNetObjectPtr<cUserProfileManager> mUnit;
    tNetObjectPtr<cUIUserProfileManager> mManager;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickItem* mPage = nullptr;
};

TEST_F(UserProfileManagementPage, ListsTheUsersForTheAdministrator)
{
    EXPECT_TRUE(mPage->isVisible());
    EXPECT_EQ(Find("profileList")->property("count").toInt(), 4);
    EXPECT_EQ(Find("selectedUserName")->property("text").toString(), QStringLiteral("Admin"));
    // The administrator can be neither renamed nor deactivated.
    EXPECT_FALSE(Find("changeNameButton")->property("visible").toBool());
    EXPECT_FALSE(Find("activateButton")->property("visible").toBool());
    EXPECT_TRUE(Find("changePasswordButton")->property("enabled").toBool());

    mPage->setProperty("selectedIndex", 2);
    EXPECT_EQ(Find("selectedUserName")->property("text").toString(), QStringLiteral("Former"));
    EXPECT_EQ(Find("selectedComment")->property("text").toString(), QStringLiteral("Left in May"));
    EXPECT_TRUE(Find("activateButton")->property("visible").toBool());
    EXPECT_EQ(Find("activateButton")->property("text").toString(), QStringLiteral("Activate user"));
    Screenshot("user-profile-management");

    // For anyone else the page is not shown.
    ASSERT_TRUE(mManager->VerifyCredentialsAndSetCurrentUser(QStringLiteral("Operator"), Hash("op")));
    // Checked without Settle: the page must hide as soon as the current user changes.
    EXPECT_FALSE(mPage->isVisible());
}

TEST_F(UserProfileManagementPage, ChangePasswordDialogChecksTheEntriesAndReportsARefusal)
{
    QObject* dialog = Find("changePasswordDialog");
    Open(dialog, 1);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Change Password for User 'Operator'"));
    QObject* ok = In(dialog, "okButton");
    In(dialog, "newPasswordField")->setProperty("text", QStringLiteral("fresh"));
    // One letter short of the new password, so the mismatch notice shows and OK is disabled until
    // the next entry corrects it.
    In(dialog, "confirmPasswordField")->setProperty("text", QStringLiteral("fres"));
    EXPECT_TRUE(In(dialog, "passwordsMustMatch")->property("visible").toBool());
    EXPECT_FALSE(ok->property("enabled").toBool());
    In(dialog, "confirmPasswordField")->setProperty("text", QStringLiteral("fresh"));
    EXPECT_FALSE(In(dialog, "passwordsMustMatch")->property("visible").toBool());
    EXPECT_TRUE(ok->property("enabled").toBool());
    Screenshot("user-profile-management-password");

    // The signal is declared in QML and has no C++ member to point to, hence the string form.
    QSignalSpy shown(mPage, SIGNAL(showMainDialog(QString)));
    In(dialog, "adminPasswordField")->setProperty("text", QStringLiteral("not it"));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "accept"));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("Failed to change password (admin password incorrect)"));

    // Reopening must discard the wrong administrator password typed above, because this pass
    // leaves that field alone and still expects acceptance.
    Open(dialog, 1);
    In(dialog, "newPasswordField")->setProperty("text", QStringLiteral("fresh"));
    In(dialog, "confirmPasswordField")->setProperty("text", QStringLiteral("fresh"));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "accept"));
    Settle();
    // Still the one message from the first attempt, so the second was not refused.
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(mUnit->GetUserProfile(1).GetPasswordHash(), Hash("fresh"));
}

TEST_F(UserProfileManagementPage, ChangeNameDialogRefusesBlankAndTakenNames)
{
    QObject* dialog = Find("changeNameDialog");
    Open(dialog, 2);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Change User Name for 'Former'"));
    QObject* field = In(dialog, "newNameField");
    QObject* problem = In(dialog, "nameProblem");
    QObject* ok = In(dialog, "okButton");
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Former"));
    EXPECT_EQ(field->property("maximumLength").toInt(), 16);
    // The profile's own current name does not count as taken.
    EXPECT_FALSE(problem->property("visible").toBool());

    struct sCase
    {
        const char* name;
        const char* problem; // null: accepted
    };
    // The accepted name has to stay last: accept below submits whatever the loop left in the
    // field.
    const sCase cases[] = {{"", "User name cannot be blank"},
                           {"Operator", "User name already in use"},
                           {"Admin", "User name already in use"},
                           {"Returned", nullptr}};
    for (const sCase& c : cases) {
        field->setProperty("text", QString::fromLatin1(c.name));
        EXPECT_EQ(problem->property("visible").toBool(), c.problem != nullptr) << c.name;
        EXPECT_EQ(ok->property("enabled").toBool(), c.problem == nullptr) << c.name;
        if (c.problem) {
            EXPECT_EQ(problem->property("text").toString(), QString::fromLatin1(c.problem)) << c.name;
        }
    }
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "accept"));
    Settle();
    EXPECT_STREQ(mUnit->GetUserProfile(2).GetUserName(), "Returned");
}

TEST_F(UserProfileManagementPage, ActivationAndCommentDialogs)
{
    QSignalSpy shown(mPage, SIGNAL(showMainDialog(QString)));
    QObject* active = Find("activeDialog");
    Open(active, 2);
    EXPECT_EQ(active->property("title").toString(), QStringLiteral("Confirm Activate User 'Former'"));
    In(active, "activeAdminPasswordField")->setProperty("text", QStringLiteral("bad"));
    ASSERT_TRUE(QMetaObject::invokeMethod(active, "accept"));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("Failed to activate user (Admin password incorrect)"));
    Open(active, 2);
    ASSERT_TRUE(QMetaObject::invokeMethod(active, "accept"));
    Settle();
    EXPECT_TRUE(mUnit->GetUserProfile(2).IsActive());
    // The same slot now offers deactivation, which shows that the new state has come back to the
    // editor's mirror.
    Open(active, 2);
    EXPECT_EQ(active->property("title").toString(), QStringLiteral("Confirm Deactivate User 'Former'"));
    ASSERT_TRUE(QMetaObject::invokeMethod(active, "reject"));

    QObject* comment = Find("commentDialog");
    Open(comment, 1);
    EXPECT_EQ(comment->property("title").toString(), QStringLiteral("Edit Comment for User 'Operator'"));
    QObject* area = In(comment, "commentArea");
    EXPECT_EQ(area->property("text").toString(), QStringLiteral("Runs the shows"));
    area->setProperty("text", QString(150, QLatin1Char('c')));
    // Each insertion below goes in at the cursor, so it must stand at the end for the letters to
    // be appended.
    area->setProperty("cursorPosition", 150);
    // Typing past 154 characters is taken back.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(QMetaObject::invokeMethod(area, "insert", Q_ARG(int, area->property("cursorPosition").toInt()),
                                              Q_ARG(QString, QStringLiteral("k"))));
    // Of the eight letters typed, four fit (150 + 4 = 154) and the other four are dropped.
    EXPECT_EQ(area->property("text").toString(), QString(150, QLatin1Char('c')) + QStringLiteral("kkkk"));
    Screenshot("user-profile-management-comment");
    ASSERT_TRUE(QMetaObject::invokeMethod(comment, "accept"));
    Settle();
    EXPECT_EQ(QByteArray(mUnit->GetUserProfile(1).GetComment()), QByteArray(150, 'c') + "kkkk");
    // The spy covers both dialogs, so only the bad password produced a message.
    EXPECT_EQ(shown.count(), 1);
}

// Pages gate themselves with the current user's permissions through the registered enumeration.
TEST(UserPermissionsInQml, PagesAskThePermissionQueryByTheRegisteredEnumeration)
{
    RegisterUserProfileTypes();
    vntest::cQmlTestEngine qml;
    cUserPermissionsQuery permissions;
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("permissions"), &permissions);
    auto root =
        qml.LoadData("import QtQuick 2.15\nimport OrvelEnums 1.0\n"
                     "Item {\n"
                     "  property int configValue: UserPermissions.CONFIG_PERMISSION\n"
                     "  property int countValue: UserPermissions.NUMBER_OF_PERMISSIONS\n"
                     "  function allowed() { return permissions.hasPermission(UserPermissions.CONFIG_PERMISSION) }\n"
                     "}\n");
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    // With the configuration permission at 0 and a count of 1, the one-element list set below
    // covers every permission.
    EXPECT_EQ(root->property("configValue").toInt(), 0);
    EXPECT_EQ(root->property("countValue").toInt(), 1);
    QVariant allowed;
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "allowed", Q_RETURN_ARG(QVariant, allowed)));
    // Nothing has been granted yet, and the query denies by default.
    EXPECT_FALSE(allowed.toBool());
    permissions.setPermissions({true});
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "allowed", Q_RETURN_ARG(QVariant, allowed)));
    EXPECT_TRUE(allowed.toBool());
    // Must precede the next load, which raises a warning on purpose.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();

    // The enumeration's type cannot be created, and says why.
    EXPECT_FALSE(qml.LoadData("import QtQuick 2.15\nimport OrvelEnums 1.0\nUserPermissions {}\n"));
    EXPECT_TRUE(qml.Warnings().join('\n').contains(QStringLiteral("Not creatable as it is an enum type")))
        << qml.Warnings().join('\n').toStdString();
}

} // namespace
