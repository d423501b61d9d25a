// The editor's user-profile manager against the unit's, linked by the real system builder: on
// one thread dispatching by hand, with the Syscall thread, and over a loopback TCP connection.
#include "SystemManager/App/UIUserProfileManager.h"

#include "Common/Misc/Encryption.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Misc/ProgramGlobals.h"
#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/App/UserPermissionsQuery.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/SystemManager/App/DamagedProfilesSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Handed to GoogleTest during static initialisation, so it is in place before the first test runs;
// GoogleTest then owns the object and deletes it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

constexpr UWORD kProfiles = cUserProfileManager::kNumberOfProfiles;

// Logins and stored profiles carry this hash instead of the text, so one helper serves both sides:
// what a test puts into the unit can be compared with what a login sends.
ULONG Hash(const char* password)
{
    return cEncryption::EncryptPasswordText(QString::fromLatin1(password));
}

// Builds a profile whose comment follows from its name: User("Iris", "pw", true, true) gets the
// comment "about Iris". config becomes the single entry of the permission list and is off unless
// asked for.
cUserProfile User(const char* name, const char* password, bool active, bool config = false)
{
    return cUserProfile(QString::fromLatin1(name), QStringLiteral("about ") + QString::fromLatin1(name), Hash(password),
                        {config}, active);
}

// The unit keeps its profiles in a file, so a folder left over from an earlier test would replace
// the default profiles that the expectations rely on. Removing a folder that does not exist does
// no harm.
void CleanProfileFolder()
{
    QDir(cFileLocations::UserProfilesDirectory()).removeRecursively();
}

/// The unit's manager and the editor's, on a framework whose queue the test thread dispatches:
/// the test thread is the Syscall and the GUI thread, so each step runs to its end.
class UIUserProfileManagerTest : public ::testing::Test
{
protected:
    // The folder is emptied before the unit's manager is made, so that it starts from defaults,
    // and the framework exists before the first net object. The trace capture lasts until the end
    // of this method and so covers the manager's construction.
    void SetUp() override
    {
        CleanProfileFolder();
        mFramework = std::make_unique<vntest::cFrameworkScope>(true);
        vntest::cTraceCapture quiet;
        mUnit = MakeNetObject<cUserProfileManager>(false);
    }
    // Takes things down in the reverse of the order they were made: editor, unit, framework, and
    // the folder last, when there is no manager left to write into it.
    void TearDown() override
    {
        mEditor.reset();
        // No event loop runs here and processEvents does not carry out deferred deletes, so a
        // pending one has to be run by hand while the unit and the framework still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mUnit.reset();
        mFramework.reset();
        CleanProfileFolder();
    }

    /// Makes the editor's manager for a unit of type and lets the unit's profiles arrive.
    void Connect(int type = nVDXUnitType::VDX_L_ORVEL)
    {
        // The editor's manager is made under the unit manager's own object name, which is how the
        // two find each other. A test that wants particular profiles to arrive with the first
        // inquiry must therefore set them in the unit before calling Connect.
        mEditor = MakeNetObject<cUIUserProfileManager>(QString::fromLatin1(cUserProfileManager::kObjectName), type);
        // Attached before Settle dispatches anything: the completion is announced once, and a spy
        // made later would count zero.
        mInquiry = std::make_unique<QSignalSpy>(mEditor.get(), &cUIUserProfileManager::InitialInquiryCompleteSignal);
        Settle();
    }

    // Each round first dispatches the framework's messages and then the Qt events. One round is
    // not enough for an exchange, because an edit has to reach the unit and the unit's answer has
    // to come back, so the pair is repeated.
    static void Settle()
    {
        for (int i = 0; i < 4; ++i) {
            vntest::cFrameworkScope::PollAll();
            QCoreApplication::processEvents();
        }
    }

    // Passes the hash of the password, as the manager expects, and returns whether the login was
    // accepted.
    bool Login(const char* name, const char* password)
    {
        return mEditor->VerifyCredentialsAndSetCurrentUser(QString::fromLatin1(name), Hash(password));
    }

    // Declared first, so that it would also be destroyed last if the members went without
    // TearDown: the net objects below depend on it.
    std::unique_ptr<vntest::cFrameworkScope> mFramework;
    tNetObjectPtr<cUserProfileManager> mUnit;
    tNetObjectPtr<cUIUserProfileManager> mEditor;
    // Counts the completions of the editor made by the latest Connect; a new Connect replaces it.
    std::unique_ptr<QSignalSpy> mInquiry;
};

TEST_F(UIUserProfileManagerTest, ShowsFourSixteenOrThirtyTwoItemsByUnitType)
{
    struct sCase
    {
        int type;
        int items;
    };
    // The last entry is the number of types and not a type itself: a value the manager does not
    // know gets the full 32 items.
    const sCase cases[] = {{nVDXUnitType::VDX_T_TAVISH, 4},
                           {nVDXUnitType::VDX_M_PEMBLE, 16},
                           {nVDXUnitType::VDX_L_ORVEL, 32},
                           {nVDXUnitType::VDX_REAL_HW, 32},
                           {nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES, 32}};
    for (const sCase& c : cases) {
        // Nothing is dispatched while this editor lives, so the checks below see the state the
        // constructor leaves: the administrator already has its one permission, the other items
        // have an empty list until their profile arrives.
        cUIUserProfileManager editor(QString::fromLatin1(cUserProfileManager::kObjectName), c.type);
        EXPECT_EQ(editor.ItemCount(), c.items) << c.type;
        EXPECT_EQ(editor.userProfiles().size(), c.items) << c.type;
        EXPECT_TRUE(editor.Item(0)->isAdmin());
        EXPECT_EQ(editor.Item(0)->permissions(), QList<bool>{true});
        EXPECT_FALSE(editor.Item(1)->isAdmin());
        EXPECT_TRUE(editor.Item(1)->permissions().isEmpty());
        EXPECT_EQ(editor.currentUserProfile(), nullptr);
        EXPECT_EQ(editor.CurrentUserIndex(), cUIUserProfileManager::kNoUser);
        // Valid indexes run from 0 to c.items - 1, so this is the first one outside, and it must
        // give null.
        EXPECT_EQ(editor.Item(c.items), nullptr);
    }
    cUIUserProfileManager editor(QString::fromLatin1(cUserProfileManager::kObjectName), 1);
    EXPECT_EQ(editor.textForPermission(0), QStringLiteral("Unit configuration"));
    EXPECT_EQ(editor.textForPermission(1), QStringLiteral("Unknown Permission Item"));
    EXPECT_EQ(editor.textForPermission(-1), QStringLiteral("Unknown Permission Item"));
}

TEST_F(UIUserProfileManagerTest, MirrorsTheUnitsProfilesAndCompletesTheInquiryOnce)
{
    mUnit->SetUserProfile(User("Iris", "pw", true, true), 2);
    // Profile 9 exists in the unit but has no item in an editor of four. Its arrival must neither
    // add an item nor disturb the inquiry.
    mUnit->SetUserProfile(User("Beyond", "pw", true), 9);
    Connect(nVDXUnitType::VDX_T_TAVISH);

    ASSERT_EQ(mEditor->ItemCount(), 4);
    EXPECT_EQ(mInquiry->count(), 1);
    EXPECT_TRUE(mEditor->InitialInquiryComplete());
    EXPECT_EQ(mEditor->Item(0)->userName(), QStringLiteral("Admin"));
    EXPECT_TRUE(mEditor->Item(0)->isActive());
    EXPECT_EQ(mEditor->Item(0)->password(), nProgramGlobals::BLANK_PASSWORD_HASH);
    // Default names count from one while indexes count from zero, so the untouched profile 1 is
    // "User 2" and profile 3 is "User 4". Such a profile is inactive yet has the configuration
    // permission.
    EXPECT_EQ(mEditor->Item(1)->userName(), QStringLiteral("User 2"));
    EXPECT_FALSE(mEditor->Item(1)->isActive());
    EXPECT_EQ(mEditor->Item(1)->permissions(), QList<bool>{true});
    EXPECT_EQ(mEditor->Item(2)->userName(), QStringLiteral("Iris"));
    EXPECT_EQ(mEditor->Item(2)->comment(), QStringLiteral("about Iris"));
    EXPECT_EQ(mEditor->Item(2)->password(), Hash("pw"));
    EXPECT_EQ(mEditor->Item(3)->userName(), QStringLiteral("User 4"));

    // A later profile 31 (here sent again by the unit) only updates.
    mUnit->SetUserProfile(User("Last", "pw", true), 31);
    {
        // Each entry of the inform list names one subscriber by connection, handle and method, and
        // the profile goes out to each again. The lock is held while the list is walked and
        // released by the inner scope before Settle dispatches. The method number is
        // PARAMETER_BASE plus the profile's index.
        cPollLockGuard lock;
        for (const sInformListEntry& entry : mUnit->GetInformList(PARAMETER_BASE + 31))
            mUnit->UpdateNewObject(entry.mConnectionId, entry.mHandle, entry.mDestinationMethod, PARAMETER_BASE + 31);
    }
    Settle();
    EXPECT_EQ(mInquiry->count(), 1);
}

// Each login must match name and password in the same active profile. The three profiles called
// "Twin" separate the rules: 2 and 3 are equal, so the lower index wins, while 4 shares the name
// and is reached by its own password.
TEST_F(UIUserProfileManagerTest, LoginTakesTheFirstActiveProfileWithExactlyThatNameAndPassword)
{
    mUnit->SetUserProfile(User("Sleeper", "pw", false), 1);
    mUnit->SetUserProfile(User("Twin", "same", true), 2);
    mUnit->SetUserProfile(User("Twin", "same", true), 3);
    mUnit->SetUserProfile(User("Twin", "other", true), 4);
    // An active profile with an empty name and an empty password is a valid login, so the ("", "")
    // case below expects index 5 and not a refusal.
    mUnit->SetUserProfile(User("", "", true), 5);
    Connect();

    struct sCase
    {
        const char* name;
        const char* password;
        int index; // -1: refused
    };
    const sCase cases[] = {
        {"Admin", "", 0},                              // never-changed administrator, empty password
        {"Admin", "   ", 0},                           // spaces pad to the same sixteen bytes
        {"admin", "", -1},                             // names are case-sensitive
        {"Admin", "wrong", -1}, {"Sleeper", "pw", -1}, // inactive
        {"Twin", "same", 2},                           // the lower of two equal profiles
        {"Twin", "other", 4},   {"Twin", "", -1},      {"", "", 5}, {"Nobody", "", -1},
    };
    for (const sCase& c : cases) {
        // Start from the administrator, so that a refusal shows it keeps the current user.
        ASSERT_TRUE(Login("Admin", ""));
        // Made after the administrator's login, so it counts the tried login alone.
        QSignalSpy changed(mEditor.get(), &cUIUserProfileManager::currentUserProfileChanged);
        const bool ok = Login(c.name, c.password);
        EXPECT_EQ(ok, c.index >= 0) << c.name << "/" << c.password;
        // The signal comes with every accepted login, even one that changes nothing: the first
        // case logs in "Admin" while "Admin" is already current and still expects a count of 1.
        EXPECT_EQ(changed.count(), ok ? 1 : 0) << c.name;
        EXPECT_EQ(mEditor->CurrentUserIndex(), ok ? c.index : 0) << c.name << "/" << c.password;
        EXPECT_EQ(mEditor->currentUserProfile(), mEditor->Item(int(mEditor->CurrentUserIndex())));
    }
}

TEST_F(UIUserProfileManagerTest, NoLoginBeforeTheProfilesArrive)
{
    mEditor = MakeNetObject<cUIUserProfileManager>(QString::fromLatin1(cUserProfileManager::kObjectName), 1);
    // The items hold no name and no password yet: nothing can match.
    EXPECT_FALSE(Login("Admin", ""));
    // Empty credentials must not match the still empty items, although an active profile that
    // really has them does log in.
    EXPECT_FALSE(Login("", ""));
    EXPECT_EQ(mEditor->currentUserProfile(), nullptr);
}

// Follows the edits from the editor to the unit's stored profile. Each call that can be refused
// takes the index, the current administrator password and the new value. The administrator's
// password starts out blank, so the empty QString() is the right one until it is changed below.
TEST_F(UIUserProfileManagerTest, TheAdministratorEditsProfilesAndTheUnitStoresThem)
{
    Connect();
    ASSERT_TRUE(Login("Admin", ""));

    EXPECT_TRUE(mEditor->changeUserName(3, QString(), QStringLiteral("Carla")));
    EXPECT_TRUE(mEditor->setUserActive(3, QString(), true));
    EXPECT_TRUE(mEditor->changeUserPassword(3, QString(), QStringLiteral("c-pass")));
    mEditor->changeComment(3, QStringLiteral("front desk"));
    mEditor->setPermissions(3, {false});
    // The five edits are made without dispatching in between, so the checks after this also show
    // that a later edit does not undo an earlier one.
    Settle();
    const cUserProfile carla = mUnit->GetUserProfile(3);
    EXPECT_STREQ(carla.GetUserName(), "Carla");
    EXPECT_TRUE(carla.IsActive());
    EXPECT_EQ(carla.GetPasswordHash(), Hash("c-pass"));
    EXPECT_STREQ(carla.GetComment(), "front desk");
    // Default profiles have this permission, so finding it gone proves that the {false} list
    // arrived.
    EXPECT_FALSE(carla.HasPermission(cUserProfile::CONFIG_PERMISSION));
    EXPECT_EQ(mEditor->Item(3)->permissions(), QList<bool>{false});

    // The administrator's own password: the unit takes it, so the old one no longer logs in.
    EXPECT_TRUE(mEditor->changeUserPassword(0, QString(), QStringLiteral("new admin")));
    Settle();
    EXPECT_EQ(mUnit->GetUserProfile(0).GetPasswordHash(), Hash("new admin"));
    // A comment needs no password, so this goes through although the administrator's password has
    // just changed.
    mEditor->changeComment(0, QStringLiteral("x"));
    // The empty password was right before the change and is refused now; the next line shows that
    // "new admin" is accepted in its place.
    EXPECT_FALSE(mEditor->changeUserPassword(0, QString(), QStringLiteral("again")));
    EXPECT_TRUE(mEditor->changeUserPassword(0, QStringLiteral("new admin"), QStringLiteral("again")));

    // Permissions of the administrator never change; the profile is still sent.
    mEditor->setPermissions(0, {false});
    // Also delivers the change to "again" from above, which had not been dispatched yet; the last
    // check of this test relies on it.
    Settle();
    EXPECT_EQ(mEditor->Item(0)->permissions(), QList<bool>{true});
    EXPECT_TRUE(mUnit->GetUserProfile(0).HasPermission(cUserProfile::CONFIG_PERMISSION));
    EXPECT_STREQ(mUnit->GetUserProfile(0).GetComment(), "x");
    EXPECT_EQ(mUnit->GetUserProfile(0).GetPasswordHash(), Hash("again"));
}

// Removes one condition at a time: nobody logged in, the wrong user, an index outside the items,
// the wrong password. After each attempt the unit and the item are both looked at, since a refused
// edit must leave no trace on either side.
TEST_F(UIUserProfileManagerTest, EditsAreRefusedWithoutTheAdministratorOrItsPassword)
{
    mUnit->SetUserProfile(User("Operator", "op", true, true), 1);
    Connect(nVDXUnitType::VDX_T_TAVISH);

    // Every edit, as (index, current password); only the comment and permissions need none.
    const auto tryAll = [&](int index, const char* password) {
        const QString current = QString::fromLatin1(password);
        // Counts the three edits that report whether they were accepted. The comment and the
        // permissions report nothing, so whether those were refused shows only in the profile
        // afterwards.
        int accepted = 0;
        accepted += mEditor->changeUserPassword(index, current, QStringLiteral("p")) ? 1 : 0;
        accepted += mEditor->changeUserName(index, current, QStringLiteral("Renamed")) ? 1 : 0;
        accepted += mEditor->setUserActive(index, current, true) ? 1 : 0;
        mEditor->changeComment(index, QStringLiteral("changed"));
        mEditor->setPermissions(index, {false});
        Settle();
        return accepted;
    };

    // Compares the unit's profile with its default and also the item's texts, so an edit that
    // changed the item without being sent is noticed too. For index 2 the expected name is "User
    // 3".
    const auto unchanged = [&](int index) {
        return mUnit->GetUserProfile(UWORD(index)) == cUserProfileManager::GetDefaultUserProfile(UWORD(index)) &&
               mEditor->Item(index)->userName() == QStringLiteral("User %1").arg(index + 1) &&
               mEditor->Item(index)->comment().isEmpty();
    };

    // The empty password is the administrator's correct one here, so the missing login alone must
    // cause the refusal.
    EXPECT_EQ(tryAll(2, ""), 0) << "nobody logged in";
    EXPECT_TRUE(unchanged(2));
    ASSERT_TRUE(Login("Operator", "op"));
    // The operator is active, has the configuration permission and gives its own correct password;
    // being someone other than the administrator is enough to be refused.
    EXPECT_EQ(tryAll(2, "op"), 0) << "not the administrator";
    EXPECT_TRUE(unchanged(2));
    ASSERT_TRUE(Login("Admin", ""));
    EXPECT_EQ(tryAll(-1, ""), 0) << "negative index";
    EXPECT_EQ(tryAll(4, ""), 0) << "beyond the four items";
    // Index 4 is a real profile in the unit, and just the editor's four items stop the edit from
    // reaching it.
    EXPECT_STREQ(mUnit->GetUserProfile(4).GetUserName(), "User 5");
    EXPECT_TRUE(unchanged(2));

    // With a wrong password only the edits that ask for none go through.
    EXPECT_EQ(tryAll(2, "wrong"), 0) << "wrong administrator password";
    const cUserProfile after = mUnit->GetUserProfile(2);
    EXPECT_STREQ(after.GetUserName(), "User 3");
    EXPECT_FALSE(after.IsActive());
    EXPECT_EQ(after.GetPasswordHash(), nProgramGlobals::BLANK_PASSWORD_HASH);
    EXPECT_STREQ(after.GetComment(), "changed");
    EXPECT_FALSE(after.HasPermission(cUserProfile::CONFIG_PERMISSION));
}

// The check runs without a login. Keeping one's own name is allowed, so index 3 may take "User 4",
// its present name, but not "User 2", which belongs to index 1. The comparison is case-sensitive,
// so "user 2" is free. Indexes -1 and 4 lie outside the four items and are refused whatever the
// name.
TEST_F(UIUserProfileManagerTest, NewUserNamesMustBeUniqueAndNotEmpty)
{
    Connect(nVDXUnitType::VDX_T_TAVISH);
    struct sCase
    {
        int index;
        const char* name;
        bool ok;
    };
    const sCase cases[] = {
        {3, "Admin", false},  {3, "User 4", true}, {3, "User 2", false}, {3, "", false},      {3, "user 2", true},
        {-1, "Fresh", false}, {4, "Fresh", false}, {0, "Fresh", true},   {1, "Admin", false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(mEditor->verifyNewUserName(c.index, QString::fromLatin1(c.name)), c.ok) << c.index << c.name;
}

// The name literal below is written in two pieces because a hexadecimal escape takes in every hex
// digit after it: joined to \xAC, the letters "abcdef" would become part of the escape.
TEST_F(UIUserProfileManagerTest, TextsAreSentAsTheUnitKeepsThem)
{
    Connect();
    ASSERT_TRUE(Login("Admin", ""));
    // Latin-1 both ways; a character outside it, a line break or an overlong text cannot reach
    // the unit's file, and the item shows what the unit keeps.
    EXPECT_TRUE(mEditor->changeUserName(6, QString(),
                                        QString::fromUtf8("Ren\xC3\xA9\n\xE2\x82\xAC"
                                                          "abcdefghijklmn")));
    // The carriage return and the line feed are replaced one by one, so two spaces stand between
    // the words.
    mEditor->changeComment(6, QString::fromUtf8("caf\xC3\xA9\r\nok"));
    Settle();
    // The accented letter becomes one Latin-1 byte, the line break a space and the euro sign a
    // question mark. These six characters and the ten letters "abcdefghij" make sixteen, and the
    // remaining "klmn" is cut off.
    EXPECT_EQ(QByteArray(mUnit->GetUserProfile(6).GetUserName()), QByteArray("Ren\xE9 ?abcdefghij"));
    EXPECT_EQ(mEditor->Item(6)->userName(), QString::fromLatin1("Ren\xE9 ?abcdefghij"));
    EXPECT_EQ(QByteArray(mUnit->GetUserProfile(6).GetComment()), QByteArray("caf\xE9  ok"));
    EXPECT_EQ(mEditor->Item(6)->comment(), QString::fromLatin1("caf\xE9  ok"));

    // And a Latin-1 name from the unit comes back unchanged.
    mUnit->SetUserProfile(User("Gr\xFC\xDF", "pw", true), 7);
    {
        // Sends profile 7 again to its subscribers, with the lock held while the list is walked
        // and released before dispatching.
        cPollLockGuard lock;
        for (const sInformListEntry& entry : mUnit->GetInformList(PARAMETER_BASE + 7))
            mUnit->UpdateNewObject(entry.mConnectionId, entry.mHandle, entry.mDestinationMethod, PARAMETER_BASE + 7);
    }
    Settle();
    EXPECT_EQ(mEditor->Item(7)->userName(), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"));
}

// A damaged or wrong-version profile from the unit is reported and leaves the item as it was.
TEST_F(UIUserProfileManagerTest, DamagedProfileMessagesAreRejected)
{
    Connect();
    vntest::cTraceCapture quiet;
    vntest::cRecordingEventLogger log;
    // The first payload starts with 2, the number the version report below repeats. The second
    // starts with 1 and ends after two bytes, so it is a profile cut short.
    const std::vector<UBYTE> payloads[] = {{2, 'X', 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 1}, {1, 'X'}};
    for (const std::vector<UBYTE>& payload : payloads) {
        cVNNetMessage message;
        message.SetConnectionId(0);
        // Source, destination and method are those of a real update of profile 1, so the message
        // takes the usual way into the editor.
        message.SetSource(mUnit->GetHandle());
        message.SetDestination(mEditor->GetHandle());
        message.SetMethod(PARAMETER_BASE + 1);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        Settle();
    }
    EXPECT_TRUE(log.Contains(QStringLiteral("Version mismatch 2")));
    // Checked after both payloads, so neither of them put its 'X' into the item.
    EXPECT_EQ(mEditor->Item(1)->userName(), QStringLiteral("User 2"));

    // Called directly with an index above the last profile: it has to be reported and must not
    // touch an item.
    mEditor->NWUpdateUserProfile(40);
    EXPECT_TRUE(log.Contains(QStringLiteral("Unknown User ID 40")));
}

// The last profile ends the inquiry even when it comes damaged: otherwise the connection waits
// for it for ever. What did arrive still logs in; a unit whose every profile is damaged leaves no
// one to log in, so the connection ends with the refused login.
TEST_F(UIUserProfileManagerTest, ADamagedLastProfileStillEndsTheInquiry)
{
    for (const vntest::sDamagedProfile& damaged : vntest::DamagedProfiles()) {
        // Starting at 31 damages the last profile alone; starting at 0 damages all of them, the
        // administrator's included.
        for (const UWORD firstDamaged : {UWORD(31), UWORD(0)}) {
            {
                vntest::cTraceCapture quiet;
                mUnit.reset(); // its name is taken until it goes
                // Takes the place of the unit's manager under the same name, so the editor
                // connects to it without knowing the difference.
                mUnit = MakeNetObject<vntest::cDamagingProfileManager>(damaged.mPayload, firstDamaged);
            }
            mUnit->SetUserProfile(User("Last", "pw", true), 31);
            {
                vntest::cTraceCapture quiet; // the editor reports each damaged profile
                Connect();
            }
            EXPECT_EQ(mInquiry->count(), 1) << damaged.mLabel << " from " << firstDamaged;
            EXPECT_TRUE(mEditor->InitialInquiryComplete()) << damaged.mLabel;
            // The unit holds "Last" as active in profile 31, so an empty name and an inactive item
            // show that nothing of the damaged message was taken over. Connect's default type
            // gives 32 items, which is why item 31 exists.
            EXPECT_EQ(mEditor->Item(31)->userName(), QString()) << "the damaged profile shows nothing of it";
            EXPECT_FALSE(mEditor->Item(31)->isActive());
            // With 31 the administrator's profile arrived whole and the login succeeds; with 0 it
            // was damaged as well and the login is refused.
            EXPECT_EQ(Login("Admin", ""), firstDamaged == 31) << damaged.mLabel << " from " << firstDamaged;
            // The editor goes before the next round replaces the unit, and its deferred delete is
            // run at once.
            mEditor.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(UIUserProfileManagerTest, UnregisterAndDeleteLaterStopsMessagesAtOnce)
{
    Connect();
    // Ownership is released because the object will delete itself; the QPointer becomes null when
    // that happens.
    QPointer<cUIUserProfileManager> editor = mEditor.release();
    editor->UnregisterAndDeleteLater();
    // Still safe to call: the registration ends at once, but the object lives until its deferred
    // delete runs below.
    EXPECT_FALSE(editor->IsRegistered());
    mUnit->SetUserProfile(User("Late", "pw", true), 1);
    mUnit->SendUserProfileMessage(1); // addressed as its last send: nobody there now
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
}

TEST(UserPermissionsQuery, AnswersTheFlagOrFalseOutsideTheList)
{
    cUserPermissionsQuery query;
    EXPECT_FALSE(query.hasPermission(0));
    query.setPermissions({true, false});
    EXPECT_TRUE(query.hasPermission(0));
    EXPECT_FALSE(query.hasPermission(1));
    EXPECT_FALSE(query.hasPermission(2));
    EXPECT_FALSE(query.hasPermission(-1));

    cUserProfileQObj item(false, nullptr);
    QSignalSpy changed(&item, &cUserProfileQObj::permissionsChanged);
    item.setPermissions({true});
    EXPECT_TRUE(item.queryPermission(cUserProfile::CONFIG_PERMISSION));
    // NUMBER_OF_PERMISSIONS is one past the last permission, so it must read as not granted.
    EXPECT_FALSE(item.queryPermission(cUserProfile::NUMBER_OF_PERMISSIONS));
    EXPECT_EQ(changed.count(), 1);
}

// ---------------------------------------------------------------------------------------------
// With the Syscall thread; the test thread is the GUI thread.

TEST(UIUserProfileManagerThreads, ConnectLoginEditAndReleaseWithTheSyscallThread)
{
    // This test has no fixture and clears the folder itself, before and after. The inner scope
    // makes sure the unit and the framework are gone by the second time.
    CleanProfileFolder();
    {
        vntest::cRunningFramework framework;
        tNetObjectPtr<cUserProfileManager> unit;
        {
            vntest::cTraceCapture quiet;
            unit = MakeNetObject<cUserProfileManager>(false);
        }
        auto* editor = MakeNetObject<cUIUserProfileManager>(QString::fromLatin1(cUserProfileManager::kObjectName),
                                                            int(nVDXUnitType::VDX_M_PEMBLE))
                           .release();
        QPointer<cUIUserProfileManager> watch = editor;
        // Attached before the first wait, since the completion comes once and a later spy would
        // wait for it in vain.
        QSignalSpy inquiry(editor, &cUIUserProfileManager::InitialInquiryCompleteSignal);
        ASSERT_TRUE(vntest::WaitUntil([&] { return inquiry.count() == 1; }));
        ASSERT_TRUE(editor->VerifyCredentialsAndSetCurrentUser(QStringLiteral("Admin"), Hash("")));

        // 1 + i % 15 runs over profiles 1 to 15 and leaves the administrator alone. The last
        // round, i = 19, gives 1 + 4 = 5, so profile 5 ends as "Name 19" after having been "Name
        // 4". Each name is new, so none is refused as a duplicate.
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(editor->changeUserName(1 + i % 15, QString(), QStringLiteral("Name %1").arg(i)));
        // The unit saves its profile file, synced, on every change: twenty syncs on a busy disk can
        // take far longer than the messages do.
        EXPECT_TRUE(
            vntest::WaitUntil([&] { return QByteArray(unit->GetUserProfile(5).GetUserName()) == "Name 19"; }, 30000));

        editor->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
        {
            // The Syscall thread is still running, so the unit is destroyed under the poll lock,
            // and the framework is stopped after that.
            cPollLockGuard lock;
            unit.reset();
        }
        framework.Stop();
    }
    CleanProfileFolder();
}

// Over a real TCP connection to the unit's manager (a loop within the process).
TEST(UIUserProfileManagerLoopback, ProfilesAndEditsTravelOverTcp)
{
    CleanProfileFolder();
    {
        vntest::cLoopbackStack stack;
        ASSERT_TRUE(stack.IsListening());
        tNetObjectPtr<cUserProfileManager> unit;
        {
            vntest::cTraceCapture quiet;
            unit = MakeNetObject<cUserProfileManager>(false);
        }
        unit->SetUserProfile(User("Remote", "r", true, true), 2);
        // The path leads to the manager through the TCP connection; the bare object name used in
        // the other tests would find it within the process.
        const QString path = QString::fromStdString(vntest::cLoopbackStack::PathOf(cUserProfileManager::kObjectName));
        auto* editor = MakeNetObject<cUIUserProfileManager>(path, int(nVDXUnitType::VDX_T_TAVISH)).release();
        QPointer<cUIUserProfileManager> watch = editor;
        QSignalSpy inquiry(editor, &cUIUserProfileManager::InitialInquiryCompleteSignal);
        ASSERT_TRUE(vntest::WaitUntil([&] { return inquiry.count() == 1; }, 10000));
        EXPECT_EQ(editor->Item(2)->userName(), QStringLiteral("Remote"));
        ASSERT_TRUE(editor->VerifyCredentialsAndSetCurrentUser(QStringLiteral("Admin"), Hash("")));
        ASSERT_TRUE(editor->setUserActive(3, QString(), true));
        // The edit is applied at the far end some time after the call returns, so the test waits
        // for the result instead of reading it at once.
        EXPECT_TRUE(vntest::WaitUntil([&] { return unit->GetUserProfile(3).IsActive(); }, 10000));

        editor->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
        // Declared last in this scope and so released first, before the stack is torn down.
        cPollLockGuard lock;
        unit.reset();
    }
    CleanProfileFolder();
}

} // namespace
