// Library archives: export of selected user entries to ".lba" files that GNU tar reads, import of
// the entry files an archive holds, and hostile archives refused without writing outside.
#include "SystemManager/Library/LibraryEntry.h"
#include "SystemManager/Library/LibraryEntryType.h"
#include "SystemManager/Library/LibraryManager.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Misc/PlatformFolders.h"
#include "VNNet/Core/PollLock.h"

#include "tests/SystemManager/Library/LibraryTestSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace libraryarchivetest {

using namespace nLibraryEntryType;

// Test bodies and the fixture's helpers all write their files through this one wrapper, with full
// paths.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    vntest::WriteLibraryTestFile(path, bytes);
}

// A file that cannot be opened reads as an empty array, the same as an empty file. Callers
// therefore compare with non-empty bytes, so a missing file fails the check.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each entry as origin, type and name, such as "u:Comp/Vocal" for a user entry or
// "f:Comp/Vocal" for a factory one. The order of the given list is kept, so a test can check the
// manager's order too.
QStringList Names(const QList<QObject*>& entries)
{
    QStringList names;
    for (QObject* entry : entries) {
        // The manager hands out its lists as QObject pointers and this cast is unchecked, so every
        // element has to be a cLibraryEntry.
        const cLibraryEntry* e = static_cast<cLibraryEntry*>(entry);
        names << (e->isUserEntry() ? "u:" : "f:") + e->libraryType() + "/" + e->name();
    }
    return names;
}

/// Runs a program to its end; its standard output, or a failure with its error output.
QString RunProgram(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    // A non-fatal check, as gtest's fatal ones only work in functions returning void. A failed run
    // is recorded and the caller still gets whatever output there was. The exit code is looked at
    // only if the program ended within the two minutes.
    EXPECT_TRUE(finished && process.exitCode() == 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Sorting makes a comparison independent of the order in which tar stored the members, and
// skipping empty parts drops the piece after the last newline.
QStringList SortedLines(const QString& text)
{
    QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

using cRecordingUnit = vntest::cLibraryRecordingUnit;

// Gives each test its own resources and work folders and an emptied user library. The manager is
// created on first use, so a test first puts its entry files on disk with User and Factory and
// only then calls Manager or SelectUser.
class LibraryArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs without its
        // temporary folders.
        ASSERT_TRUE(mResources.isValid());
        ASSERT_TRUE(mWork.isValid());
        cPlatformFolders::SetResourcesDirectoryOverride(mResources.path());
        // Cleared before the test as well as after it, so entries left by a run that was cut off
        // do not show up in the lists.
        QDir(cFileLocations::UserLibraryPath()).removeRecursively();
    }
    void TearDown() override
    {
        // The manager goes first, while the folders and the unit it was built on still exist.
        mManager.reset();
        // Objects handed to deleteLater are only destroyed when their event is delivered. No event
        // loop runs here, so the pending deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(cFileLocations::UserLibraryPath()).removeRecursively();
        // The resolved folders are kept for the process: factory files would reach other tests.
        QDir(cFileLocations::FactoryLibraryPath()).removeRecursively();
        cPlatformFolders::SetResourcesDirectoryOverride(QString());
    }
    // Puts an entry file into the user folder of the type. The default bytes serve tests that only
    // look at names; tests that compare contents pass their own.
    void User(int type, const QString& name, const QByteArray& bytes = QByteArray::fromHex("000100"))
    {
        WriteFile(cLibraryManager::UserFolder(type) + "/" + name + ".lbf", bytes);
    }
    // The bytes are fixed, so a test can later prove that an import left the factory file as it
    // was.
    void Factory(int type, const QString& name)
    {
        WriteFile(cLibraryManager::FactoryFolder(type) + "/" + name + ".lbf", QByteArray::fromHex("000100"));
    }
    cLibraryManager& Manager()
    {
        if (!mManager) {
            // The poll lock is held for the construction alone and released at the end of this
            // block, before the manager is returned.
            cPollLockGuard lock;
            mManager.reset(new cLibraryManager(mUnit));
        }
        return *mManager;
    }
    // Sets every user entry, so those not named are deselected. Names have the form "Comp/Vocal",
    // without the origin prefix of Names; one that matches no entry is silently ignored.
    void SelectUser(const QStringList& names)
    {
        for (QObject* entry : Manager().userLibraryEntries())
            static_cast<cLibraryEntry*>(entry)->setSelected(names.contains(
                static_cast<cLibraryEntry*>(entry)->libraryType() + "/" + static_cast<cLibraryEntry*>(entry)->name()));
    }
    QString Path(const QString& name) const { return mWork.path() + "/" + name; }
    /// A gzip tar of folder's members, made by GNU tar.
    QString Tar(const QString& archive, const QString& folder, const QStringList& members)
    {
        // Running tar inside the folder keeps the member names relative, as in
        // "Libraries/Comp/Vocal.lbf". A folder given as a member is packed with all it holds.
        RunProgram("tar", QStringList{"-czf", Path(archive)} + members, folder);
        return Path(archive);
    }
    // Export and import each unpack or collect files in a folder of their own; both have to be
    // gone, whichever of the two ran.
    bool StagingGone()
    {
        const QString base = Manager().PrivateTemporaryFolder();
        return !QFileInfo::exists(base + "/systemmanagerexportlib") &&
               !QFileInfo::exists(base + "/systemmanagerimportlib");
    }

    vntest::cRunningFramework mFramework{false};
    QTemporaryDir mResources;
    QTemporaryDir mWork;
    // Declared before the manager, which is built on it: members are destroyed in reverse order,
    // so the unit outlives the manager.
    cRecordingUnit mUnit;
    std::unique_ptr<cLibraryManager> mManager;
};

TEST_F(LibraryArchive, ExportWritesOnlyTheSelectedEntryFilesThatGnuTarLists)
{
    User(LIBRARY_ENTRY_COMP, "Vocal", QByteArray::fromHex("0801020304"));
    User(LIBRARY_ENTRY_COMP, "Drums");
    User(LIBRARY_ENTRY_COMP, "Unselected");
    User(LIBRARY_ENTRY_ZONE, "Hall");
    User(LIBRARY_ENTRY_GATE, "Other");
    // "Unselected" shares its type with two chosen entries and "Other" is alone in its type, so
    // the test covers leaving out one file as well as a whole type.
    SelectUser({"Comp/Vocal", "Comp/Drums", "Zone/Hall"});
    Manager().exportUserLibraries(QUrl::fromLocalFile(Path("libs")));

    ASSERT_TRUE(QFileInfo::exists(Path("libs.lba")));
    // The exact comparison also rules out folder members, which tar would list as lines of their
    // own ending in a slash.
    EXPECT_EQ(SortedLines(RunProgram("tar", {"-tzf", Path("libs.lba")})),
              QStringList({"Libraries/Comp/Drums.lbf", "Libraries/Comp/Vocal.lbf", "Libraries/Zone/Hall.lbf"}));
    // The files go in unchanged.
    RunProgram("tar", {"-xzf", Path("libs.lba")}, mWork.path());
    EXPECT_EQ(ReadFile(Path("Libraries/Comp/Vocal.lbf")), QByteArray::fromHex("0801020304"));
    EXPECT_EQ(mUnit.mDialogs, QStringList({"Export complete"}));
    EXPECT_FALSE(mUnit.mBusy);
    EXPECT_TRUE(StagingGone());
    // The staging folders lie in a folder only this user reaches.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(Manager().PrivateTemporaryFolder()).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: 0700 gives the owner full
    // access and group and others none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LibraryArchive, ExportNamesAndReplacesTheDestination)
{
    User(LIBRARY_ENTRY_DELAY, "Short");
    struct sCase
    {
        QString given;
        QString written;
    } cases[] = {
        {"plain", "plain.lba"},
        {"kept.lba", "kept.lba"},
        {"x.LBA", "x.LBA.lba"}, // the extension test is case-sensitive
        {"old.lba", "old.lba"}, // exists: replaced
    };
    // These bytes are no tar archive, so tar can list old.lba below only if the export replaced
    // it.
    WriteFile(Path("old.lba"), "previous");
    for (const sCase& c : cases) {
        // Selected anew in each round, so no case depends on what the export before it did to the
        // selection.
        SelectUser({"Delay/Short"});
        Manager().exportUserLibraries(QUrl::fromLocalFile(Path(c.given)));
        EXPECT_EQ(RunProgram("tar", {"-tzf", Path(c.written)}).trimmed(), "Libraries/Delay/Short.lbf")
            << c.given.toStdString();
    }
    // For "x.LBA" the suffix is appended, and no file of the name as given may be left beside
    // "x.LBA.lba".
    EXPECT_FALSE(QFileInfo::exists(Path("x.LBA")));
    EXPECT_EQ(mUnit.mDialogs,
              QStringList({"Export complete", "Export complete", "Export complete", "Export complete"}));
}

TEST_F(LibraryArchive, FailedExportIsReportedAndKeepsThePreviousArchive)
{
    // Once the export answered "Export complete" whatever happened, and removed the previous
    // archive before it knew whether a new one would be written.
    User(LIBRARY_ENTRY_COMP, "Gone");
    WriteFile(Path("keep.lba"), "previous");
    SelectUser({"Comp/Gone"});
    // Has to come after SelectUser, which creates the manager and needs the entry listed. The
    // export then finds a selected entry whose file is missing.
    QFile::remove(cLibraryManager::UserFolder(LIBRARY_ENTRY_COMP) + "/Gone.lbf"); // listed, then lost
    {
        // Two traces are expected, one for the entry that could not be copied and one for the
        // export as a whole.
        vntest::cExpectErrorTraces copy(".*Unable to copy library entry Comp/Gone.*");
        vntest::cExpectErrorTraces failed(".*Library export to .*keep.lba failed.*");
        Manager().exportUserLibraries(QUrl::fromLocalFile(Path("keep.lba")));
    }
    EXPECT_EQ(ReadFile(Path("keep.lba")), "previous");
    EXPECT_EQ(mUnit.mDialogs, QStringList({"Library export failed"}));
    EXPECT_FALSE(mUnit.mBusy);
    EXPECT_TRUE(StagingGone());
}

TEST_F(LibraryArchive, ImportListsOnlyEntryFilesOfTheTypeFoldersAndReplacesSameNames)
{
    const QString src = Path("src");
    WriteFile(src + "/Libraries/Comp/Vocal.lbf", "archived vocal");
    WriteFile(src + "/Libraries/Comp/Loud.lbf", "archived loud");
    WriteFile(src + "/Libraries/Zone/Hall.lbf", "archived hall");
    // This file and the next four must not be listed: a wrong ending, an ending in capitals, a
    // file outside any type folder, an unknown type, and a type folder that is not below
    // "Libraries".
    WriteFile(src + "/Libraries/Comp/notes.txt", "x");
    WriteFile(src + "/Libraries/Comp/caps.LBF", "x");
    WriteFile(src + "/Libraries/Stray.lbf", "x");
    WriteFile(src + "/Libraries/Unknown/u.lbf", "x");
    WriteFile(src + "/Other/Comp/o.lbf", "x");
    const QString archive = Tar("in.lba", src, {"Libraries", "Other"});
    Factory(LIBRARY_ENTRY_COMP, "Vocal");
    User(LIBRARY_ENTRY_ZONE, "Hall", "mine");

    ASSERT_TRUE(Manager().setImportArchive(QUrl::fromLocalFile(archive)));
    // Zone (1) before Comp (8); none selected yet.
    QStringList listed = Names(Manager().archiveLibraryEntries());
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0], "u:Zone/Hall");
    // Only the order of the types is checked. The two Comp entries are sorted first, so the test
    // does not depend on their order within the type.
    EXPECT_EQ(SortedLines(listed.mid(1).join('\n')), QStringList({"u:Comp/Loud", "u:Comp/Vocal"}));
    for (QObject* entry : Manager().archiveLibraryEntries())
        EXPECT_FALSE(static_cast<cLibraryEntry*>(entry)->selected());
    EXPECT_FALSE(Manager().importArchiveLibrariesCollide()) << "nothing selected";

    // Select all changes each entry once; a second select all changes nothing.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QObject* entry : Manager().archiveLibraryEntries())
        spies.push_back(std::make_unique<QSignalSpy>(entry, SIGNAL(selectedChanged())));
    Manager().selectAllArchiveLibraries();
    Manager().selectAllArchiveLibraries();
    for (auto& spy : spies)
        EXPECT_EQ(spy->count(), 1);
    // A factory name of the type collides although the factory file is never touched.
    EXPECT_TRUE(Manager().importArchiveLibrariesCollide());

    Manager().importArchiveLibraries();
    EXPECT_EQ(mUnit.mDialogs, QStringList({"Library import complete"}));
    EXPECT_FALSE(mUnit.mBusy);
    EXPECT_TRUE(Manager().archiveLibraryEntries().isEmpty());
    EXPECT_TRUE(StagingGone());
    Manager().setSelectedType(LIBRARY_ENTRY_COMP);
    // Unsorted on purpose: user entries come before factory ones, and the imported "Vocal" stands
    // beside the factory entry of that name instead of replacing it.
    EXPECT_EQ(Names(Manager().libraryEntriesForSelectedType()),
              QStringList({"u:Comp/Loud", "u:Comp/Vocal", "f:Comp/Vocal"}));
    EXPECT_EQ(ReadFile(cLibraryManager::UserFolder(LIBRARY_ENTRY_ZONE) + "/Hall.lbf"), "archived hall");
    EXPECT_EQ(ReadFile(cLibraryManager::FactoryFolder(LIBRARY_ENTRY_COMP) + "/Vocal.lbf"),
              QByteArray::fromHex("000100"));
}

TEST_F(LibraryArchive, AnImportOnAFullDiskIsReportedAndKeepsTheEntryThereWas)
{
    // A small entry fails only as its file is flushed: the commit took no note of that, so the
    // import said "complete" and the user's entry of that name was left cut short.
    const QString src = Path("src");
    WriteFile(src + "/Libraries/Zone/Hall.lbf", "archived hall");
    const QString archive = Tar("in.lba", src, {"Libraries"});
    User(LIBRARY_ENTRY_ZONE, "Hall", "mine");
    ASSERT_TRUE(Manager().setImportArchive(QUrl::fromLocalFile(archive)));
    Manager().selectAllArchiveLibraries();
    {
        vntest::cExpectErrorTraces failed(".*Unable to import library entry Zone/Hall.*");
        // The limit starts after the archive was built and unpacked and ends with this block, so
        // only the import itself runs under it.
        vntest::cFileSizeLimit limit(2);
        // Without a working limit the import would simply succeed and the checks below would say
        // nothing about a failed write.
        ASSERT_TRUE(limit.Limited());
        Manager().importArchiveLibraries();
    }
    // A failed entry does not turn the dialog into a failure; the count of entries left out is
    // added on a second line.
    EXPECT_EQ(mUnit.mDialogs, QStringList({"Library import complete\n1 entries not imported"}));
    EXPECT_EQ(ReadFile(cLibraryManager::UserFolder(LIBRARY_ENTRY_ZONE) + "/Hall.lbf"), "mine");
    EXPECT_FALSE(mUnit.mBusy);
}

TEST_F(LibraryArchive, ExportThenImportRoundTripsAndAnEmptySelectionStillCompletes)
{
    User(LIBRARY_ENTRY_COMP, "Vocal", "vocal bytes");
    SelectUser({"Comp/Vocal"});
    Manager().exportUserLibraries(QUrl::fromLocalFile(Path("mine.lba")));
    // Frees the name, so that "Vocal" can only come back from the archive and the later collision
    // check has nothing to find.
    Manager().deleteLibraryEntry(LIBRARY_ENTRY_COMP, "Vocal");
    ASSERT_TRUE(Manager().userLibraryEntries().isEmpty());

    ASSERT_TRUE(Manager().setImportArchive(QUrl::fromLocalFile(Path("mine.lba"))));
    ASSERT_EQ(Names(Manager().archiveLibraryEntries()), QStringList({"u:Comp/Vocal"}));
    Manager().importArchiveLibraries(); // nothing selected
    EXPECT_TRUE(Manager().userLibraryEntries().isEmpty());
    EXPECT_EQ(mUnit.mDialogs.last(), "Library import complete");

    // An import empties the archive list even if nothing was selected, so the archive has to be
    // opened again.
    ASSERT_TRUE(Manager().setImportArchive(QUrl::fromLocalFile(Path("mine.lba"))));
    Manager().selectAllArchiveLibraries();
    EXPECT_FALSE(Manager().importArchiveLibrariesCollide());
    Manager().importArchiveLibraries();
    EXPECT_EQ(Names(Manager().userLibraryEntries()), QStringList({"u:Comp/Vocal"}));
    EXPECT_EQ(ReadFile(cLibraryManager::UserFolder(LIBRARY_ENTRY_COMP) + "/Vocal.lbf"), "vocal bytes");
}

TEST_F(LibraryArchive, ClearImportArchiveRemovesTheUnpackedFilesAndEntries)
{
    WriteFile(Path("src/Libraries/Gate/g.lbf"), "g");
    ASSERT_TRUE(Manager().setImportArchive(QUrl::fromLocalFile(Tar("g.lba", Path("src"), {"Libraries"}))));
    ASSERT_EQ(Manager().archiveLibraryEntries().size(), 1);
    // Attached after the archive was opened, so the one signal counted comes from the clearing
    // alone.
    QSignalSpy changed(&Manager(), &cLibraryManager::archiveLibraryEntriesChanged);
    Manager().clearImportArchive();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(Manager().archiveLibraryEntries().isEmpty());
    EXPECT_TRUE(StagingGone());
}

TEST_F(LibraryArchive, EntriesThatAreNoPlainFileOrNoValidNameAreReportedNotListed)
{
    // An entry named so that the library could not hold it, or a link (even one inside), would
    // be imported as something other than an entry file.
    const QString src = Path("src");
    WriteFile(src + "/Libraries/PEQ/good.lbf", "g");
    WriteFile(src + "/Libraries/PEQ/bad|name.lbf", "b");
    WriteFile(src + "/Libraries/PEQ/   .lbf", "b");
    // The target is relative to the link's own folder, so it points at good.lbf. GNU tar stores
    // the link as a link, not as a copy of the file.
    ASSERT_TRUE(QFile::link("good.lbf", src + "/Libraries/PEQ/alias.lbf"));
    QDir().mkpath(src + "/Libraries/PEQ/folder.lbf");
    const QString archive = Tar("odd.lba", src, {"Libraries"});
    // Four reports: the name with a bar, the name of blanks only, the link and the folder. The
    // archive as a whole is still accepted because of good.lbf.
    vntest::cExpectErrorTraces reports(".*Library archive entry PEQ/.* is not a valid entry file; not listed.*", 4);
    ASSERT_TRUE(Manager().setImportArchive(QUrl::fromLocalFile(archive)));
    EXPECT_EQ(Names(Manager().archiveLibraryEntries()), QStringList({"u:PEQ/good"}));
}

TEST_F(LibraryArchive, HostileOrUnreadableArchivesAreRefusedAndWriteNothingOutside)
{
    // Archives are outside input: each of these once listed entries, or wrote where it pointed.
    const QString outside = Path("outside");
    QDir().mkpath(outside);
    WriteFile(Path("private.txt"), "secret");
    // Written with Python's tarfile, since GNU tar by default strips leading slashes and ".."
    // parts from member names. In "linkedfolder" the first member turns "Libraries" into a link to
    // the outside folder and the second would be written through it. "bomb" is 80 MiB of zeros,
    // 83886080 bytes, which gzip shrinks to a small file. "noentry" is well formed but holds no
    // entry file.
    const QString script = QStringLiteral(R"(
import io, sys, tarfile, gzip
kind, path, outside, private = sys.argv[1:5]
def add(t, name, data=b'x', **kw):
    info = tarfile.TarInfo(name)
    for k, v in kw.items(): setattr(info, k, v)
    info.size = len(data) if info.type == tarfile.REGTYPE else 0
    t.addfile(info, io.BytesIO(data) if info.type == tarfile.REGTYPE else None)
if kind == 'bomb':
    with gzip.open(path, 'wb', compresslevel=9) as g:
        with tarfile.open(fileobj=g, mode='w') as t:
            info = tarfile.TarInfo('Libraries/Comp/bomb.lbf'); info.size = 80 * 1024 * 1024
            class Zeros:
                left = info.size
                def read(self, n=-1):
                    n = self.left if n < 0 else min(n, self.left); self.left -= n; return bytes(n)
            t.addfile(info, Zeros())
    sys.exit(0)
with tarfile.open(path, 'w:gz', format=tarfile.GNU_FORMAT) as t:
    if kind == 'dotdot':
        add(t, 'Libraries/Comp/../../../../outside/up.lbf')
    elif kind == 'absolute':
        add(t, outside + '/abs.lbf')
    elif kind == 'linkedfolder':
        add(t, 'Libraries', type=tarfile.SYMTYPE, linkname=outside)
        add(t, 'Libraries/Comp/through.lbf')
    elif kind == 'privatelink':
        add(t, 'Libraries/Comp/leak.lbf', type=tarfile.SYMTYPE, linkname=private)
    elif kind == 'hardlink':
        add(t, 'Libraries/Comp/hard.lbf', type=tarfile.LNKTYPE, linkname=private)
    elif kind == 'noentry':
        add(t, 'Libraries/Comp', type=tarfile.DIRTYPE)
        add(t, 'Libraries/Comp/notes.txt')
)");
    WriteFile(Path("make.py"), script.toUtf8());
    const char* kinds[] = {"dotdot", "absolute", "linkedfolder", "privatelink", "hardlink",
                           "bomb",   "garbage",  "empty",        "noentry"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const QString archive = Path(QString("%1.lba").arg(kind));
        // "garbage" and "empty" are no archives at all, so they are written directly; the other
        // seven kinds come from the script.
        if (QString(kind) == "garbage")
            WriteFile(archive, QByteArray(3000, 'z'));
        else if (QString(kind) == "empty") // once offered as an archive with nothing in it
            WriteFile(archive, QByteArray());
        else
            RunProgram("python3", {Path("make.py"), kind, archive, outside, Path("private.txt")});
        mUnit.mDialogs.clear();
        // Set beforehand, so that finding it false afterwards proves the refusal itself ended the
        // busy state.
        mUnit.mBusy = true;
        {
            // Accepts a trace of any wording, so the test does not tie each kind to its own
            // message.
            vntest::cExpectErrorTraces refused(".*");
            EXPECT_FALSE(Manager().setImportArchive(QUrl::fromLocalFile(archive)));
        }
        EXPECT_TRUE(Manager().archiveLibraryEntries().isEmpty());
        EXPECT_EQ(mUnit.mDialogs, QStringList({"Library import failed\nUnable to read archive"}));
        EXPECT_FALSE(mUnit.mBusy);
        // Checked after each kind, hidden files included, so a stray file is reported under the
        // kind that wrote it.
        EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_EQ(ReadFile(Path("private.txt")), "secret");
        EXPECT_TRUE(StagingGone());
    }
    // SetUp removed the user library and this test adds no user entries, so a Comp folder could
    // only come from one of the refused archives.
    EXPECT_FALSE(QFileInfo::exists(cFileLocations::UserLibraryPath() + "Comp"));
}

} // namespace libraryarchivetest
