// The unit's user table: its files in the user-profiles folder of a temporary home, and its
// messages through the real router and system builder.
#include "UnitFirmware/Core/System/UserProfileManager.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Misc/ProgramGlobals.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace UserProfileManagerTest {
namespace {

// A namespace-scope initialiser runs before main, so the temporary home is registered before the
// first test starts. GoogleTest owns the environment and deletes it; the pointer is kept only to
// give the call a declaration.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

using tBytes = std::vector<UBYTE>;
constexpr ULONG kBlank = nProgramGlobals::BLANK_PASSWORD_HASH;
constexpr UWORD kProfiles = cUserProfileManager::kNumberOfProfiles;

// A file that cannot be opened reads as an empty array, the same as an empty file. Comparing with
// non-empty text therefore also checks that the file exists.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure. The file closes on return, so a manager started afterwards
// reads the complete content.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

tBytes Packed(const cUserProfile& profile)
{
    cVNNetMessage message;
    cUserProfile::PackVNNetMessage(profile, message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

// EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. After a
// failed unpack the profile is still returned, and the caller's comparison goes on with it.
cUserProfile Unpacked(const tBytes& payload)
{
    cVNNetMessage message;
    message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    cUserProfile profile;
    EXPECT_TRUE(profile.UnpackVNNetMessage(message));
    return profile;
}

// The comment follows from the name ("Eve" gives "comment of Eve"), so a test can tell which
// profile a comment came from even when the name was refused.
cUserProfile Custom(const char* name, ULONG hash, bool active)
{
    cUserProfile profile(QString::fromLatin1(name), QStringLiteral("comment of ") + QString::fromLatin1(name), hash,
                         {false}, active);
    // The two bytes differ, so swapping them on the way through a file or message would give
    // 0x0201 and fail the comparison.
    profile.SetReservedValue(0x0102);
    return profile;
}

/// An editor as the unit sees one: it subscribes to profiles, records what it is sent and sends
/// profiles to its own subscribers (the unit, through a bidirectional link).
class cEditorStandIn : public cNetObject
{
public:
    struct sReceived
    {
        UWORD mMethod;
        tBytes mPayload;
    };

    explicit cEditorStandIn(const char* name)
        : cNetObject(name, kProfiles, false, false)
    {
    }
    // Unregisters while mMutex and mReceived still exist. Once this body ends they are destroyed,
    // and a message delivered then would reach an object without them.
    ~cEditorStandIn() override
    {
        cPollLockGuard lock;
        Unregister();
    }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        // Methods below PARAMETER_BASE belong to the base class and are not recorded, so the
        // counts the tests check cover profile messages only.
        if (message.GetMethod() < PARAMETER_BASE) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        // In the thread test, messages arrive on a framework thread while the test thread calls
        // Received(), so both sides take this mutex. The payload is copied because the record has
        // to outlive the message.
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.push_back(
            {message.GetMethod(), tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength())});
    }

    /// Sends payload as profile id to every subscriber. Takes the poll lock.
    void Send(UWORD id, const tBytes& payload)
    {
        cPollLockGuard lock;
        cVNNetMessage change;
        change.SetConnectionId(cVNNetMessage::kNoConnection);
        change.SetDestination(cVNNetMessage::kNoHandle);
        change.SetSource(GetHandle());
        // The method number carries the profile id. PARAMETER_BASE is 4096, so a change of profile
        // 5 goes out as method 4101.
        change.SetMethod(UWORD(PARAMETER_BASE + id));
        change.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        InformOtherObjects(change);
    }

    // Returns a copy, so a test can walk the list without holding the mutex while further messages
    // arrive.
    std::vector<sReceived> Received() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<sReceived> mReceived;
};

/// An empty user-profiles folder and a framework whose queue the test thread dispatches.
class UserProfileManagerTest : public ::testing::Test
{
protected:
    // The manager is not started here: it reads its folder when it is constructed, so a test must
    // be able to place files first and then call Start().
    void SetUp() override
    {
        Clean();
        mFramework = std::make_unique<vntest::cFrameworkScope>(true);
    }
    // The order matters. The editors and the manager are network objects and go while the
    // framework still exists; the folder is cleaned last, when no manager is left to write to it.
    void TearDown() override
    {
        mEditors.clear();
        mManager.reset();
        mFramework.reset();
        Clean();
    }

    static void Clean()
    {
        QDir(Folder()).removeRecursively();
        // Folder() ends in a slash, since file names are appended to it directly. cleanPath strips
        // the slash so that the path can name a plain file, such as the one
        // WithoutItsFolderTheTableLivesInMemory leaves behind.
        QFile::remove(QDir::cleanPath(Folder())); // a file in the folder's place
    }

    static QString Folder() { return cFileLocations::UserProfilesDirectory(); }
    static QString File(UWORD id) { return cUserProfileManager::GetUserProfileFilePath(id); }
    // Reads the disk and not the manager's table, so a test can check separately that a change was
    // stored and that it was written.
    static cUserProfile FromFile(UWORD id)
    {
        cUserProfile profile;
        EXPECT_TRUE(cUserProfileManager::ReadUserProfile(File(id), profile));
        return profile;
    }

    // The new manager is constructed before the assignment releases the old one. A test that
    // starts twice must therefore reset mManager first, or two managers would exist under the same
    // object name.
    void Start(bool resetAdmin = false)
    {
        vntest::cTraceCapture quiet;
        mManager = MakeNetObject<cUserProfileManager>(resetAdmin);
    }

    /// An editor linked to the given profiles of the manager, as the editor's manager links.
    cEditorStandIn& LinkedEditor(const char* name, std::vector<UWORD> ids)
    {
        mEditors.push_back(MakeNetObject<cEditorStandIn>(name));
        for (UWORD id : ids)
            QueueParameterLink(cUserProfileManager::kObjectName, UWORD(PARAMETER_BASE + id), name,
                               UWORD(PARAMETER_BASE + id), true, true);
        // Handles the queued links and the profiles sent because of them. On return the editor has
        // already received the current value of each linked id, so a test interested only in later
        // changes calls Clear() first.
        vntest::cFrameworkScope::PollAll();
        // The vector holds pointers, so this reference stays valid when a later call adds another
        // editor and the vector grows.
        return *mEditors.back();
    }

    // Declared first and so destroyed last, which keeps the order of TearDown() for whatever is
    // still alive then.
    std::unique_ptr<vntest::cFrameworkScope> mFramework;
    tNetObjectPtr<cUserProfileManager> mManager;
    std::vector<tNetObjectPtr<cEditorStandIn>> mEditors;
};

// ---------------------------------------------------------------------------------------------
// Files

TEST_F(UserProfileManagerTest, FileNamesAreAdminAndUserWithThreeDigits)
{
    struct sCase
    {
        UWORD id;
        const char* file;
    };
    // The number in the name is the id plus one: id 1 gives "User 002.prof" and id 31 gives "User
    // 032.prof". Padding to three digits makes the order by name the order by id, which the next
    // test relies on for its first and last file.
    const sCase cases[] = {{0, "Admin.prof"}, {1, "User 002.prof"}, {9, "User 010.prof"}, {31, "User 032.prof"}};
    for (const sCase& c : cases)
        EXPECT_EQ(cUserProfileManager::GetUserProfileFilePath(c.id), Folder() + QString::fromLatin1(c.file));

    vntest::cTraceCapture quiet;
    vntest::cRecordingEventLogger log;
    // Valid ids are 0 to 31, so 32 is the first one outside. It gives an empty path and a report,
    // not a made-up file name.
    EXPECT_TRUE(cUserProfileManager::GetUserProfileFilePath(32).isEmpty());
    EXPECT_TRUE(log.Contains(QStringLiteral("Invalid User ID 32")));
}

TEST_F(UserProfileManagerTest, FirstStartWritesTheAdministratorAndThirtyOneDefaultUsers)
{
    Start();
    const QStringList files = QDir(Folder()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), kProfiles);
    EXPECT_EQ(files.first(), QStringLiteral("Admin.prof"));
    EXPECT_EQ(files.last(), QStringLiteral("User 032.prof"));

    // The whole text is compared, so any change to the file layout shows up here. The lines start
    // with the version, the name, the password hash and the active flag, which is 1 for the
    // administrator and 0 for the other users.
    EXPECT_EQ(ReadAll(File(0)), "1\nAdmin\n" + QByteArray::number(kBlank) + "\n1\n\n65535\n1\n");
    for (UWORD id = 1; id < kProfiles; ++id) {
        // The user name has no padding, unlike the file name: profile 1 is "User 2" in "User
        // 002.prof".
        const QByteArray name = "User " + QByteArray::number(id + 1);
        EXPECT_EQ(ReadAll(File(id)), "1\n" + name + "\n" + QByteArray::number(kBlank) + "\n0\n\n65535\n1\n") << id;
        const cUserProfile stored = mManager->GetUserProfile(id);
        EXPECT_EQ(QByteArray(stored.GetUserName()), name);
        EXPECT_FALSE(stored.IsActive());
        EXPECT_TRUE(stored == cUserProfileManager::GetDefaultUserProfile(id));
    }
    EXPECT_TRUE(mManager->GetUserProfile(0) == cUserProfile().CreateAdminProfile());
}

TEST_F(UserProfileManagerTest, StartReadsTheFilesItFindsAndReplacesCorruptOnes)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    ASSERT_TRUE(cUserProfile::WriteFile(File(5), Custom("Eve", 0x55, true)));
    // The administrator's file may not rename, deactivate or restrict the administrator.
    ASSERT_TRUE(cUserProfile::WriteFile(File(0), Custom("Root", 0xAD, false)));
    // Seven lines like a good file, with only the version wrong, so the version alone must cause
    // the rejection.
    ASSERT_TRUE(WriteAll(File(7), "2\nMallory\n1\n1\n\n65535\n1\n"));
    // Created before Start(), because the corrupt file is reported while the manager is being
    // constructed.
    vntest::cRecordingEventLogger log;
    Start();

    EXPECT_TRUE(mManager->GetUserProfile(5) == Custom("Eve", 0x55, true));
    const cUserProfile admin = mManager->GetUserProfile(0);
    EXPECT_STREQ(admin.GetUserName(), "Admin");
    EXPECT_TRUE(admin.IsActive());
    EXPECT_TRUE(admin.HasPermission(cUserProfile::CONFIG_PERMISSION));
    EXPECT_EQ(admin.GetPasswordHash(), 0xADU);
    EXPECT_STREQ(admin.GetComment(), "comment of Root");
    EXPECT_EQ(admin.GetReservedValue(), 0x0102);

    EXPECT_TRUE(log.Contains(QStringLiteral("Bad version number 2. User profile file is corrupt")));
    EXPECT_TRUE(mManager->GetUserProfile(7) == cUserProfileManager::GetDefaultUserProfile(7));
    // The default replaces the bad file on disk as well as in the table, so the next start finds a
    // readable file.
    EXPECT_TRUE(FromFile(7) == cUserProfileManager::GetDefaultUserProfile(7));
}

TEST_F(UserProfileManagerTest, ResetAdminRestoresTheBlankPasswordAndKeepsTheOthers)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    cUserProfile admin = cUserProfile().CreateAdminProfile();
    admin.SetPasswordHash(0x1234);
    ASSERT_TRUE(cUserProfile::WriteFile(File(0), admin));
    ASSERT_TRUE(cUserProfile::WriteFile(File(3), Custom("Carol", 0x33, true)));

    // The start without the flag is the control: it shows that the stored hash survives a normal
    // start, so the blank one below comes from the reset.
    Start(false);
    EXPECT_EQ(mManager->GetUserProfile(0).GetPasswordHash(), 0x1234U);
    mManager.reset();

    vntest::cRecordingEventLogger log;
    Start(true);
    EXPECT_TRUE(log.Contains(QStringLiteral("Admin User Profile reset")));
    EXPECT_EQ(mManager->GetUserProfile(0).GetPasswordHash(), kBlank);
    // The reset must reach the file too, or the old password would return at the next start
    // without the flag.
    EXPECT_EQ(FromFile(0).GetPasswordHash(), kBlank);
    EXPECT_TRUE(mManager->GetUserProfile(3) == Custom("Carol", 0x33, true));
    EXPECT_TRUE(FromFile(3) == Custom("Carol", 0x33, true));
}

TEST_F(UserProfileManagerTest, WithoutItsFolderTheTableLivesInMemory)
{
    // A file where the folder should be: the folder cannot be made.
    const QString folder = QDir::cleanPath(Folder());
    // Only the parent is made. With the trailing slash already stripped, path() gives the parent;
    // with the slash it would give the folder itself, and the file could not take its place.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    ASSERT_TRUE(WriteAll(folder, "not a folder"));
    vntest::cRecordingEventLogger log;
    Start();
    EXPECT_TRUE(log.Contains(QStringLiteral("Could not create directory ") + Folder()));
    EXPECT_TRUE(mManager->GetUserProfile(0) == cUserProfile().CreateAdminProfile());
    EXPECT_TRUE(mManager->GetUserProfile(1) == cUserProfile());

    vntest::cTraceCapture quiet;
    mManager->SetUserProfile(Custom("Dan", 1, true), 4);
    // Storing and writing are separate steps. The write fails and is reported, yet the check below
    // finds the new profile still in the table.
    EXPECT_FALSE(mManager->WriteUserProfile(4));
    EXPECT_TRUE(log.Contains(QStringLiteral("Could not open file ") + File(4)));
    EXPECT_TRUE(mManager->GetUserProfile(4) == Custom("Dan", 1, true));
}

TEST_F(UserProfileManagerTest, AdministratorRuleAndInvalidIds)
{
    Start();
    vntest::cTraceCapture quiet;
    vntest::cRecordingEventLogger log;

    // Name, active flag and configuration permission all break the administrator's rule, while the
    // hash and comment are allowed to change. One call thus shows both what is refused and what is
    // taken.
    cUserProfile intruder = Custom("Intruder", 0x99, false);
    intruder.SetPermission(false, cUserProfile::CONFIG_PERMISSION);
    mManager->SetUserProfile(intruder, 0);
    const cUserProfile admin = mManager->GetUserProfile(0);
    EXPECT_STREQ(admin.GetUserName(), "Admin");
    EXPECT_TRUE(admin.IsActive());
    EXPECT_TRUE(admin.HasPermission(cUserProfile::CONFIG_PERMISSION));
    EXPECT_EQ(admin.GetPasswordHash(), 0x99U);
    EXPECT_STREQ(admin.GetComment(), "comment of Intruder");

    // The same profile is accepted unchanged for id 6, so the restriction applies to id 0 and not
    // to the profile's content.
    mManager->SetUserProfile(intruder, 6);
    EXPECT_TRUE(mManager->GetUserProfile(6) == intruder);
    mManager->SetDefaultUserProfile(6);
    EXPECT_TRUE(mManager->GetUserProfile(6) == cUserProfileManager::GetDefaultUserProfile(6));
    mManager->SetDefaultUserProfile(0);
    EXPECT_EQ(mManager->GetUserProfile(0).GetPasswordHash(), kBlank);

    // Ids beyond the table must leave it alone: reading one gives a default-constructed profile,
    // and the loop below checks that no neighbouring entry was overwritten.
    mManager->SetUserProfile(intruder, 32);
    mManager->SetDefaultUserProfile(40);
    EXPECT_TRUE(mManager->GetUserProfile(32) == cUserProfile());
    EXPECT_TRUE(log.Contains(QStringLiteral("Invalid User ID 32")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Invalid User ID 40")));
    for (UWORD id = 1; id < kProfiles; ++id)
        EXPECT_TRUE(id == 6 || mManager->GetUserProfile(id) == cUserProfileManager::GetDefaultUserProfile(id)) << id;
}

TEST_F(UserProfileManagerTest, RemoveAllUserProfilesFilesRemovesTheFolder)
{
    Start();
    ASSERT_TRUE(QFileInfo::exists(File(31)));
    cUserProfileManager::RemoveAllUserProfilesFiles();
    EXPECT_FALSE(QFileInfo::exists(Folder()));
}

// ---------------------------------------------------------------------------------------------
// Messages

TEST_F(UserProfileManagerTest, ALinkedEditorIsSentEveryProfileAtOnce)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    // One profile differs from the defaults, so the test would notice an editor being sent
    // defaults instead of the table's content.
    ASSERT_TRUE(cUserProfile::WriteFile(File(12), Custom("Liz", 0x1212, true)));
    Start();
    std::vector<UWORD> all;
    for (UWORD id = 0; id < kProfiles; ++id)
        all.push_back(id);
    cEditorStandIn& editor = LinkedEditor("Editor", all);

    const auto received = editor.Received();
    // ASSERT, because the loop indexes the list by id. That works as the links were queued in id
    // order and the profiles arrive in the same order.
    ASSERT_EQ(received.size(), kProfiles);
    for (UWORD id = 0; id < kProfiles; ++id) {
        EXPECT_EQ(received[id].mMethod, PARAMETER_BASE + id);
        EXPECT_TRUE(Unpacked(received[id].mPayload) == mManager->GetUserProfile(id)) << id;
    }
    EXPECT_TRUE(Unpacked(received[12].mPayload) == Custom("Liz", 0x1212, true));
}

TEST_F(UserProfileManagerTest, AChangeIsStoredWrittenAndPassedOnToTheOtherEditorsOnly)
{
    // Three editors cover the three cases: the sender gets no echo, another editor linked to
    // profile 5 gets the change, and one linked only to profile 6 gets nothing.
    Start();
    cEditorStandIn& sender = LinkedEditor("Editor A", {5});
    cEditorStandIn& other = LinkedEditor("Editor B", {5});
    cEditorStandIn& elsewhere = LinkedEditor("Editor C", {6});
    sender.Clear();
    other.Clear();
    elsewhere.Clear();

    sender.Send(5, Packed(Custom("Frank", 0x5555, true)));
    vntest::cFrameworkScope::PollAll();

    EXPECT_TRUE(mManager->GetUserProfile(5) == Custom("Frank", 0x5555, true));
    EXPECT_TRUE(FromFile(5) == Custom("Frank", 0x5555, true));
    EXPECT_TRUE(sender.Received().empty());
    EXPECT_TRUE(elsewhere.Received().empty());
    const auto received = other.Received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].mMethod, PARAMETER_BASE + 5);
    EXPECT_TRUE(Unpacked(received[0].mPayload) == Custom("Frank", 0x5555, true));
}

// Another editor was passed the profile as sent, so it showed an administrator name, active flag
// and permission that the unit had refused; it now sees what the unit keeps.
TEST_F(UserProfileManagerTest, AChangeOfTheAdministratorTakesOnlyPasswordCommentAndReserved)
{
    Start();
    cEditorStandIn& sender = LinkedEditor("Editor A", {0});
    cEditorStandIn& other = LinkedEditor("Editor B", {0});
    other.Clear();

    cUserProfile change = Custom("Mallory", 0xBAD, false);
    change.SetPermission(false, cUserProfile::CONFIG_PERMISSION);
    change.SetReservedValue(9);
    sender.Send(0, Packed(change));
    vntest::cFrameworkScope::PollAll();

    // The expected profile starts from a fresh administrator and takes over just the three
    // permitted fields. The table, the file and the message to the other editor must all equal it.
    cUserProfile expected = cUserProfile().CreateAdminProfile();
    expected.SetPasswordHash(0xBAD);
    expected.SetComment("comment of Mallory");
    expected.SetReservedValue(9);
    EXPECT_TRUE(mManager->GetUserProfile(0) == expected);
    EXPECT_TRUE(FromFile(0) == expected);
    const auto received = other.Received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_TRUE(Unpacked(received[0].mPayload) == expected);
}

// A wrong version byte used to store the default profile, which for the administrator meant a
// blank password that anyone could use. It is now rejected and nothing changes.
TEST_F(UserProfileManagerTest, AWrongVersionOrDamagedChangeIsRejectedAndTheProfileKept)
{
    Start();
    cUserProfile admin = cUserProfile().CreateAdminProfile();
    // A password other than the blank one, so that falling back to the default profile would show.
    // It is stored and also written, which lets the file be compared byte for byte at the end.
    admin.SetPasswordHash(0x5EC2E7);
    mManager->SetUserProfile(admin, 0);
    ASSERT_TRUE(mManager->WriteUserProfile(0));
    const QByteArray file = ReadAll(File(0));
    cEditorStandIn& sender = LinkedEditor("Editor A", {0});
    cEditorStandIn& other = LinkedEditor("Editor B", {0});
    other.Clear();

    // A wrong version byte in an 11-byte message, a message with version 1 that stops after two
    // letters of a name, and an empty one.
    const tBytes payloads[] = {{2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1}, {1, 'A', 'd'}, {}};
    for (const tBytes& payload : payloads) {
        vntest::cTraceCapture quiet;
        // A new logger for each payload, so each rejection has to make a report of its own.
        vntest::cRecordingEventLogger log;
        sender.Send(0, payload);
        vntest::cFrameworkScope::PollAll();
        EXPECT_FALSE(log.Reports().empty());
    }
    EXPECT_TRUE(mManager->GetUserProfile(0) == admin);
    EXPECT_EQ(ReadAll(File(0)), file);
    EXPECT_TRUE(other.Received().empty());
}

TEST_F(UserProfileManagerTest, MethodsOutsideTheProfilesGoToTheBaseHandler)
{
    Start();
    vntest::cTraceCapture quiet;
    vntest::cRecordingEventLogger log;
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(mManager->GetHandle());
    message.SetSource(0xFFFF);
    // With 32 profiles the last valid method is 4127, so this is 4128, the first one past them.
    // The payload itself is a valid profile, which leaves the number as the only reason to refuse
    // it.
    message.SetMethod(PARAMETER_BASE + kProfiles);
    const tBytes payload = Packed(Custom("Nope", 1, true));
    message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    mManager->EntrypointMessage(message);
    EXPECT_TRUE(log.Contains(QStringLiteral("Unknown Method: 4128")));
    // Called directly, past the method check in EntrypointMessage, to show that this function
    // checks the id itself: 4128 gives id 32 and the result is false.
    EXPECT_FALSE(mManager->NewUserProfileMessage(message));
    EXPECT_TRUE(log.Contains(QStringLiteral("Invalid User ID 32")));
    for (UWORD id = 1; id < kProfiles; ++id)
        EXPECT_TRUE(mManager->GetUserProfile(id) == cUserProfileManager::GetDefaultUserProfile(id)) << id;
}

// The external-control login reads profiles on its own thread while the Syscall thread stores
// changes: each read is one whole profile, never a mix of two.
TEST(UserProfileManagerThreads, ReadsFromAnotherThreadSeeWholeProfiles)
{
    QDir(cFileLocations::UserProfilesDirectory()).removeRecursively();
    // Declared before the manager, so it is destroyed after it if an ASSERT ends the test early.
    vntest::cRunningFramework framework(false);
    tNetObjectPtr<cUserProfileManager> manager;
    {
        vntest::cTraceCapture quiet;
        manager = MakeNetObject<cUserProfileManager>(false);
    }
    auto editor = MakeNetObject<cEditorStandIn>("Editor");
    QueueParameterLink(cUserProfileManager::kObjectName, PARAMETER_BASE + 4, "Editor", PARAMETER_BASE + 4, true, true);
    // The first profile to arrive proves that the link is in place. Changes sent earlier could
    // find no subscriber and be lost.
    ASSERT_TRUE(vntest::WaitUntil([&] { return !editor->Received().empty(); }));

    // The two profiles differ in name, name length, comment, hash and active flag, so a mixture of
    // them equals neither.
    const cUserProfile first = Custom("Gina", 0x1111, true);
    const cUserProfile second = Custom("Hugo Longer Name", 0x2222, false);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const cUserProfile read = manager->GetUserProfile(4);
            // The default is allowed as well, because the reader may run before the first change
            // has been stored.
            if (!(read == first || read == second || read == cUserProfileManager::GetDefaultUserProfile(4)))
                torn.fetch_add(1);
        }
    });
    // The last round has i = 199, which is odd and sends the second profile. That is why the wait
    // below looks for it.
    for (int i = 0; i < 200; ++i)
        editor->Send(4, Packed(i % 2 ? second : first));
    // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
    // ends the program.
    EXPECT_TRUE(vntest::WaitUntil([&] { return manager->GetUserProfile(4) == second; }));
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);

    // The editor's destructor takes the poll lock itself, while for the manager it is taken here.
    // Both objects are gone before the framework stops, and the folder is removed last, when
    // nothing can write to it.
    editor.reset();
    {
        cPollLockGuard lock;
        manager.reset();
    }
    framework.Stop();
    QDir(cFileLocations::UserProfilesDirectory()).removeRecursively();
}

} // namespace

} // namespace UserProfileManagerTest
