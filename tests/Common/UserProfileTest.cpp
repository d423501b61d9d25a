/*
 * Checks a user profile record in three settings: as a value in memory, as the payload of a VNNet
 * message, and as a seven-line text file. The wire and file tests mostly feed a reader with a
 * packed profile or hand-made bytes and read into a record that Distinct() filled with unusual
 * values, so a field the reader forgot shows up in the comparison. Rejected input has to return
 * false, leave that record equal to Distinct() and put a report in the event log, which sReports
 * records. Many of these checks rest on operator==, so the test that changes one field at a time
 * supports the others: a field the operator skipped would go unnoticed in them.
 */
#include "Common/UserProfile.h"

#include "Common/Misc/ProgramGlobals.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tBytes = std::vector<UBYTE>;
constexpr ULONG kBlank = nProgramGlobals::BLANK_PASSWORD_HASH;

// Copies by pointer and length, so zero bytes inside the payload are kept and a comparison with an
// expected vector covers the length as well as the contents.
tBytes Payload(const cVNNetMessage& message)
{
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

cVNNetMessage MessageOf(const tBytes& payload)
{
    cVNNetMessage message;
    // The size is narrowed to UWORD, so a payload has to stay within 65535 bytes; the longest one
    // built here is 231. An empty vector gives a length of 0, which the "empty" case below relies
    // on.
    message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    return message;
}

/// Appends text and its NUL.
void AppendText(tBytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

/// A profile unlike any default, to see that a rejected read leaves it alone.
cUserProfile Distinct()
{
    cUserProfile profile(QStringLiteral("Keeper"), QStringLiteral("kept"), 0xCAFEF00D, {false}, true);
    // The constructor leaves the reserved value at 0xFFFF, so it is set separately. Name, comment,
    // active flag, reserved value and permission then all differ from those of a default profile.
    profile.SetReservedValue(7);
    return profile;
}

// A file that cannot be opened and an empty file both give an empty array, so a comparison with
// expected text fails in either case.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate matters because cases reuse one path: the tail of a longer earlier text would
    // otherwise stay behind a shorter one. The file is opened without the Text flag, so line ends
    // reach the disk as given, and comparing the written count catches a short write.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// Silences the traces and records what reaches the event log.
struct sReports
{
    // Made before the call whose report is wanted. The tables of bad input make a new one for each
    // case, so a report from an earlier case cannot satisfy a later one.
    vntest::cTraceCapture quiet;
    vntest::cRecordingEventLogger log;
};

// ---------------------------------------------------------------------------------------------
// Record

TEST(UserProfile, DefaultAndAdministratorProfiles)
{
    const cUserProfile profile;
    EXPECT_STREQ(profile.GetUserName(), "");
    EXPECT_EQ(profile.GetPasswordHash(), kBlank);
    EXPECT_FALSE(profile.IsActive());
    EXPECT_STREQ(profile.GetComment(), "");
    EXPECT_EQ(profile.GetReservedValue(), 0xFFFF);
    EXPECT_TRUE(profile.HasPermission(cUserProfile::CONFIG_PERMISSION));

    // Starting from Distinct() shows that each field is reset: an untouched one would still hold
    // "Keeper", "kept", 7 or the withheld permission.
    cUserProfile admin = Distinct();
    cUserProfile& returned = admin.CreateAdminProfile();
    // Returning the object itself allows cUserProfile().CreateAdminProfile() in one expression, as
    // used further down. The result has to be copied or used within that expression, because the
    // temporary ends with it.
    EXPECT_EQ(&returned, &admin);
    EXPECT_STREQ(admin.GetUserName(), "Admin");
    EXPECT_EQ(admin.GetPasswordHash(), kBlank);
    EXPECT_TRUE(admin.IsActive());
    EXPECT_STREQ(admin.GetComment(), "");
    EXPECT_EQ(admin.GetReservedValue(), 0xFFFF);
    EXPECT_TRUE(admin.HasPermission(cUserProfile::CONFIG_PERMISSION));
}

TEST(UserProfile, EditorValuesAreLatin1CutToTheirFields)
{
    struct sCase
    {
        QString name;
        QString comment;
        QList<bool> permissions;
        std::string expectedName;
        std::string expectedComment;
        bool expectedPermission;
    };
    // The first case cuts 20 letters to 16 and 200 to 154. In the second, the accented letter
    // becomes the single byte E9 and the euro sign, which Latin-1 lacks, becomes a question mark;
    // its empty permission list means not granted, unlike the default profile. In the third, CR
    // and LF each turn into one space, so "a\r\nb" keeps its length of four, and the surplus
    // second permission is ignored.
    const sCase cases[] = {
        {QStringLiteral("abcdefghijklmnopqrst"),
         QString(200, QLatin1Char('c')),
         {true},
         "abcdefghijklmnop",
         std::string(154, 'c'),
         true},
        {QString::fromUtf8("Jos\xC3\xA9"),
         QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"),
         {},
         "Jos\xE9",
         "caf\xE9 ?",
         false},
        // A line break would shift the lines of the profile file.
        {QStringLiteral("two\nlines"), QStringLiteral("a\r\nb"), {false, true}, "two lines", "a  b", false},
    };
    for (const sCase& c : cases) {
        const cUserProfile profile(c.name, c.comment, 0x12345678, c.permissions, true);
        EXPECT_EQ(profile.GetUserName(), c.expectedName);
        EXPECT_EQ(profile.GetComment(), c.expectedComment);
        EXPECT_EQ(profile.HasPermission(cUserProfile::CONFIG_PERMISSION), c.expectedPermission);
        EXPECT_EQ(profile.GetPasswordHash(), 0x12345678U);
        EXPECT_TRUE(profile.IsActive());
        EXPECT_EQ(profile.GetReservedValue(), 0xFFFF);
    }
}

TEST(UserProfile, PermissionIndexOutOfRangeIsReportedAndChangesNothing)
{
    sReports reports;
    cUserProfile profile;
    // The number of permissions is itself the first index past the end. The report names it as 1,
    // so index 0 is the single valid one.
    profile.SetPermission(false, cUserProfile::NUMBER_OF_PERMISSIONS);
    EXPECT_TRUE(profile.HasPermission(cUserProfile::CONFIG_PERMISSION));
    // Asking for an index out of range answers false, although the one real permission is granted
    // at this point.
    EXPECT_FALSE(profile.HasPermission(cUserProfile::NUMBER_OF_PERMISSIONS));
    EXPECT_TRUE(reports.log.Contains(QStringLiteral("Unknown permission 1")));

    cUserProfile other;
    other.SetPermission(false, cUserProfile::CONFIG_PERMISSION);
    // The two profiles differ in the permission before the copy, so the change to false can only
    // come from CopyPermissions.
    profile.CopyPermissions(other);
    EXPECT_FALSE(profile.HasPermission(cUserProfile::CONFIG_PERMISSION));
}

TEST(UserProfile, EqualOnlyWhenEveryFieldIsEqual)
{
    // The comment is long so that one changed character deep inside it, at index 99, shows whether
    // the comparison covers the whole text.
    const cUserProfile base(QStringLiteral("Ann"), QString(120, QLatin1Char('x')), 5, {true}, true);
    using tChange = void (*)(cUserProfile&);
    // Each entry changes exactly one field of a copy of base. "Anne" begins with "Ann", so a
    // comparison that stopped at the end of the shorter name would miss it.
    const tChange changes[] = {
        [](cUserProfile& p) { p.SetUserName("Anne"); },
        [](cUserProfile& p) { p.SetPasswordHash(6); },
        [](cUserProfile& p) { p.SetActive(false); },
        [](cUserProfile& p) {
            std::string comment(120, 'x');
            comment[99] = 'y'; // the 100th character
            p.SetComment(comment.c_str());
        },
        [](cUserProfile& p) { p.SetReservedValue(0); },
        [](cUserProfile& p) { p.SetPermission(false, cUserProfile::CONFIG_PERMISSION); },
    };
    cUserProfile same = base;
    EXPECT_TRUE(same == base);
    EXPECT_FALSE(same != base);
    for (size_t i = 0; i < std::size(changes); ++i) {
        cUserProfile changed = base;
        changes[i](changed);
        // Both operators are asked, since they are separate functions that could disagree. The
        // streamed index tells which entry of the table failed.
        EXPECT_FALSE(changed == base) << i;
        EXPECT_TRUE(changed != base) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Wire form

TEST(UserProfileWire, PacksVersionNameHashActiveCommentReservedAndPermission)
{
    struct sCase
    {
        cUserProfile profile;
        tBytes expected;
    };
    cUserProfile empty(QString(), QString(), 0xA1B2C3D4, {true}, false);
    cUserProfile full(QStringLiteral("Ann"), QStringLiteral("hi"), 0x01020304, {false}, true);
    full.SetReservedValue(0x1234);
    // The layout is version 1, name with NUL, hash with the high byte first, active flag, comment
    // with NUL, reserved value with the high byte first, permission. Hash 0xA1B2C3D4 therefore
    // goes out as A1 B2 C3 D4, and 0x1234 as 12 34.
    const sCase cases[] = {
        {empty, {1, 0, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0xFF, 0xFF, 1}},
        {full, {1, 'A', 'n', 'n', 0, 1, 2, 3, 4, 1, 'h', 'i', 0, 0x12, 0x34, 0}},
    };
    for (const sCase& c : cases) {
        cVNNetMessage message;
        message.SetMethod(4100);
        // Thirteen bytes already in the message show that packing replaces the payload instead of
        // appending to it.
        message.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>("stale payload"), 13);
        cUserProfile::PackVNNetMessage(c.profile, message);
        EXPECT_EQ(Payload(message), c.expected);
        // Eleven bytes are fixed: version 1, two NULs, hash 4, active 1, reserved 2 and permission
        // 1. With "Ann" and "hi" that makes 3 + 2 + 11 = 16.
        EXPECT_EQ(message.GetLength(), std::strlen(c.profile.GetUserName()) + std::strlen(c.profile.GetComment()) + 11);
        EXPECT_EQ(message.GetMethod(), 4100) << "the header is the caller's";
    }
}

TEST(UserProfileWire, RoundTripsEveryField)
{
    // Both texts fill their fields exactly, 16 and 154 characters, so nothing may be cut. The
    // bytes lie above 0x7F and the hash has all bits set, which would expose sign extension on the
    // way.
    cUserProfile longest(QString(16, QChar(0xE9)), QString(154, QChar(0xFF)), 0xFFFFFFFF, {false}, true);
    longest.SetReservedValue(0);
    const cUserProfile profiles[] = {cUserProfile(), cUserProfile().CreateAdminProfile(), longest,
                                     cUserProfile(QStringLiteral("x"), QString(), 0, {true}, false)};
    for (const cUserProfile& profile : profiles) {
        cVNNetMessage message;
        cUserProfile::PackVNNetMessage(profile, message);
        cUserProfile read = Distinct();
        ASSERT_TRUE(read.UnpackVNNetMessage(message)) << profile.GetUserName();
        EXPECT_TRUE(read == profile) << profile.GetUserName();
    }
}

TEST(UserProfileWire, OverlongTextsAreCutAndTheFieldsAfterThemStillFound)
{
    // The reader has to skip to the NUL of a text even after its field is full. If it went on
    // after 16 of the 20 letters, the remaining ones would be taken for the hash 0xDEADBEEF.
    tBytes payload{1};
    AppendText(payload, std::string(20, 'n'));
    payload.insert(payload.end(), {0xDE, 0xAD, 0xBE, 0xEF, 1});
    AppendText(payload, std::string(200, 'c'));
    payload.insert(payload.end(), {0x00, 0x2A, 0});
    cVNNetMessage message = MessageOf(payload);
    cUserProfile read;
    ASSERT_TRUE(read.UnpackVNNetMessage(message));
    EXPECT_EQ(read.GetUserName(), std::string(16, 'n'));
    EXPECT_EQ(read.GetPasswordHash(), 0xDEADBEEFU);
    EXPECT_TRUE(read.IsActive());
    EXPECT_EQ(read.GetComment(), std::string(154, 'c'));
    EXPECT_EQ(read.GetReservedValue(), 0x2A);
    EXPECT_FALSE(read.HasPermission(cUserProfile::CONFIG_PERMISSION));
}

TEST(UserProfileWire, FlagBytesOtherThanZeroOrOneAreReportedAndReadAsTrue)
{
    sReports reports;
    // The active flag arrives as 2 and the permission as 0x80. Each is reported with its own
    // value, and the message is still accepted, with both read as true.
    cVNNetMessage message = MessageOf({1, 'u', 0, 0, 0, 0, 0, 2, 'a', '\n', 'b', 0, 0xFF, 0xFF, 0x80});
    cUserProfile read;
    ASSERT_TRUE(read.UnpackVNNetMessage(message));
    EXPECT_TRUE(read.IsActive());
    EXPECT_TRUE(read.HasPermission(cUserProfile::CONFIG_PERMISSION));
    EXPECT_TRUE(reports.log.Contains(QStringLiteral("Bad conversion to boolean for UBYTE with value 0x2")));
    EXPECT_TRUE(reports.log.Contains(QStringLiteral("Bad conversion to boolean for UBYTE with value 0x80")));
    // A line break arriving from the network is not kept either.
    EXPECT_STREQ(read.GetComment(), "a b");
}

// A profile message with another version used to be taken as the default profile, which for
// the administrator meant a blank password; damaged payloads read past their end. Both are
// now rejected with a report, and the record keeps its value.
TEST(UserProfileWire, WrongVersionOrDamagedPayloadIsRejectedAndTheRecordKept)
{
    struct sCase
    {
        const char* what;
        tBytes payload;
        const char* report;
    };
    // The payloads of wrong version are otherwise complete, so the version alone causes their
    // rejection. The others stop inside one field after another: "hash cut" holds three of the
    // four hash bytes, and "permission missing" lacks just the final byte.
    const sCase cases[] = {
        {"empty", {}, "Empty user profile message"},
        {"version 2", {2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1}, "Version mismatch 2"},
        {"version 0", {0, 'A', 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 1}, "Version mismatch 0"},
        {"name without NUL", {1, 'A', 'd', 'm'}, "ends inside its name"},
        {"hash cut", {1, 'A', 0, 1, 2, 3}, "ends inside its name or password"},
        {"active missing", {1, 0, 1, 2, 3, 4}, "ends inside its name or password"},
        {"comment without NUL", {1, 0, 1, 2, 3, 4, 1, 'c', 'c'}, "ends inside its comment"},
        {"permission missing", {1, 0, 1, 2, 3, 4, 1, 0, 0xFF, 0xFF}, "ends inside its comment or permissions"},
    };
    for (const sCase& c : cases) {
        sReports reports;
        cVNNetMessage message = MessageOf(c.payload);
        cUserProfile read = Distinct();
        EXPECT_FALSE(read.UnpackVNNetMessage(message)) << c.what;
        // Fields read before the damage was noticed, such as the name in "hash cut", must not have
        // reached the record.
        EXPECT_TRUE(read == Distinct()) << c.what;
        EXPECT_TRUE(reports.log.Contains(QString::fromLatin1(c.report))) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// File form

class UserProfileFile : public ::testing::Test
{
protected:
    QString Path(const char* name) const { return mDir.filePath(QString::fromLatin1(name)); }
    // The fixture is built anew for each test, so each has its own folder, removed with its
    // contents afterwards. That is why several tests can use the name p.prof.
    QTemporaryDir mDir;
};

TEST_F(UserProfileFile, AdministratorFileHasTheSevenLines)
{
    const QString path = Path("Admin.prof");
    ASSERT_TRUE(cUserProfile::WriteFile(path, cUserProfile().CreateAdminProfile()));
    // The lines are version, name, hash in decimal, active flag, comment, reserved value and
    // permission. The empty comment still takes a line, which keeps the two after it in place.
    EXPECT_EQ(ReadAll(path), QByteArray("1\nAdmin\n") + QByteArray::number(kBlank) + "\n1\n\n65535\n1\n");
}

TEST_F(UserProfileFile, RoundTripsEveryFieldInLatin1)
{
    // The literal is split after \xA7 because a hex escape runs on over all following hex digits,
    // and a, d and e are such digits.
    cUserProfile latin(QString::fromUtf8("J\xC3\xB6rg"),
                       QString::fromUtf8("Fa\xC3\xA7"
                                         "ade"),
                       0xFFFFFFFE, {false}, true);
    latin.SetReservedValue(12);
    const cUserProfile profiles[] = {
        cUserProfile(), cUserProfile().CreateAdminProfile(), latin,
        cUserProfile(QString(16, QLatin1Char('n')), QString(154, QLatin1Char('c')), 0, {true}, false)};
    for (const cUserProfile& profile : profiles) {
        const QString path = Path("p.prof");
        ASSERT_TRUE(cUserProfile::WriteFile(path, profile));
        cUserProfile read = Distinct();
        ASSERT_TRUE(cUserProfile::ReadFile(path, read));
        EXPECT_TRUE(read == profile) << profile.GetUserName();
    }
    // One byte per character, as the unit has always written them.
    EXPECT_TRUE(cUserProfile::WriteFile(Path("latin.prof"), latin));
    // The hash lies above the signed 32-bit range and has to be printed unsigned: 0xFFFFFFFE is
    // 4294967294.
    EXPECT_EQ(ReadAll(Path("latin.prof")), QByteArray("1\nJ\xF6rg\n4294967294\n1\nFa\xE7"
                                                      "ade\n12\n0\n"));
}

TEST_F(UserProfileFile, LineBreaksNeverShiftTheLines)
{
    cUserProfile profile;
    profile.SetUserName("a\nb");
    profile.SetComment("line\r\nbreak\n");
    profile.SetActive(true);
    ASSERT_TRUE(cUserProfile::WriteFile(Path("p.prof"), profile));
    // Seven line feeds mean one per field. The three line breaks put into the name and comment
    // would have made ten.
    EXPECT_EQ(ReadAll(Path("p.prof")).count('\n'), 7);
    cUserProfile read;
    ASSERT_TRUE(cUserProfile::ReadFile(Path("p.prof"), read));
    EXPECT_TRUE(read == profile);
    EXPECT_STREQ(read.GetComment(), "line  break ");
}

TEST_F(UserProfileFile, ReadsWhatEachLineSays)
{
    struct sCase
    {
        const char* what;
        QByteArray text;
        const char* name;
        ULONG hash;
        bool active;
        const char* comment;
        UWORD reserved;
        bool permission;
    };
    // A seventh line that is empty or absent grants the permission, although the record held false
    // before. An active flag of 5 counts as true, a hash that is no number becomes 0 without a
    // rejection, and CRLF line ends leave no stray character in the comment.
    const sCase cases[] = {
        {"seventh line empty", "1\nBob\n42\n1\nc\n9\n\n", "Bob", 42, true, "c", 9, true},
        {"six lines only", "1\nBob\n42\n0\nc\n9\n", "Bob", 42, false, "c", 9, true},
        {"permission 0", "1\nBob\n42\n5\n\n65535\n0\n", "Bob", 42, true, "", 65535, false},
        {"hash not a number", "1\nBob\nsecret\n1\n\n1\n1\n", "Bob", 0, true, "", 1, true},
        {"long name and comment", "1\n" + QByteArray(20, 'n') + "\n1\n1\n" + QByteArray(160, 'c') + "\n2\n1\n",
         "nnnnnnnnnnnnnnnn", 1, true, nullptr, 2, true},
        {"CRLF line ends", "1\r\nBob\r\n42\r\n1\r\nc\r\n9\r\n1\r\n", "Bob", 42, true, "c", 9, true},
    };
    for (const sCase& c : cases) {
        ASSERT_TRUE(WriteAll(Path("p.prof"), c.text));
        cUserProfile read = Distinct();
        ASSERT_TRUE(cUserProfile::ReadFile(Path("p.prof"), read)) << c.what;
        EXPECT_STREQ(read.GetUserName(), c.name) << c.what;
        EXPECT_EQ(read.GetPasswordHash(), c.hash) << c.what;
        EXPECT_EQ(read.IsActive(), c.active) << c.what;
        // A null comment in the table stands for the cut text of 154 letters.
        EXPECT_EQ(read.GetComment(), c.comment ? std::string(c.comment) : std::string(154, 'c')) << c.what;
        EXPECT_EQ(read.GetReservedValue(), c.reserved) << c.what;
        EXPECT_EQ(read.HasPermission(cUserProfile::CONFIG_PERMISSION), c.permission) << c.what;
    }
}

TEST_F(UserProfileFile, MissingFileCountsAsReadAndChangesNothing)
{
    cUserProfile read = Distinct();
    // True here does not mean that a profile was loaded: the caller's record simply keeps what it
    // held, so it should hold sensible values before the call.
    EXPECT_TRUE(cUserProfile::ReadFile(Path("none.prof"), read));
    EXPECT_TRUE(read == Distinct());
}

TEST_F(UserProfileFile, CorruptOrUnopenableFilesAreReportedAndTheRecordKept)
{
    struct sCase
    {
        const char* what;
        QByteArray text;
        const char* report;
    };
    // Text that is no number and an empty file both give version 0, which is why their reports are
    // the same. The file with three lines has a valid version and is rejected for its length.
    const sCase cases[] = {
        {"version 2", "2\nBob\n42\n1\nc\n9\n1\n", "Bad version number 2. User profile file is corrupt"},
        {"version text", "one\nBob\n", "Bad version number 0. User profile file is corrupt"},
        {"empty file", "", "Bad version number 0. User profile file is corrupt"},
        // Cut short, it would log in with a password hash of 0 that nobody chose.
        {"three lines", "1\nBob\n42\n", "ends before its sixth line"},
    };
    for (const sCase& c : cases) {
        ASSERT_TRUE(WriteAll(Path("p.prof"), c.text));
        sReports reports;
        cUserProfile read = Distinct();
        EXPECT_FALSE(cUserProfile::ReadFile(Path("p.prof"), read)) << c.what;
        EXPECT_TRUE(read == Distinct()) << c.what;
        EXPECT_TRUE(reports.log.Contains(QString::fromLatin1(c.report))) << c.what;
    }

    // A folder in the file's place cannot be opened for reading or writing.
    ASSERT_TRUE(QDir(mDir.path()).mkdir(QStringLiteral("folder.prof")));
    sReports reports;
    cUserProfile read = Distinct();
    EXPECT_FALSE(cUserProfile::ReadFile(Path("folder.prof"), read));
    EXPECT_TRUE(read == Distinct());
    // The folder "missing" does not exist and WriteFile does not create it, so the write has to
    // fail and report the path.
    EXPECT_FALSE(cUserProfile::WriteFile(Path("missing/x.prof"), read));
    EXPECT_FALSE(QFile::exists(Path("missing/x.prof")));
    EXPECT_TRUE(reports.log.Contains(QStringLiteral("Could not open file ") + Path("folder.prof")));
    EXPECT_TRUE(reports.log.Contains(QStringLiteral("Could not open file ") + Path("missing/x.prof")));
}

} // namespace
