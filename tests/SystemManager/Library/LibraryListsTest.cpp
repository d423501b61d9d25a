// The preset library's folders, lists, names, rename and delete, and its entry file: written as
// the golden bytes say, and read back bounded from damaged files.
#include "SystemManager/Library/LibraryEntryType.h"
#include "SystemManager/Library/LibraryEntry.h"
#include "SystemManager/Library/LibraryManager.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Misc/PlatformFolders.h"
#include "VNNet/Core/PollLock.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace libraryliststest {

using namespace nLibraryEntryType;

// Replaces whatever the file held. A failed open ends only this helper: the failure is recorded,
// but the calling test runs on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    // QFile creates no folders, so the first entry of a type could not be written without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Flattens entries to strings such as "u:Comp/B" (user) or "f:Comp/b" (factory), so one list
// comparison checks origin, type, name and order together.
QStringList Names(const QList<QObject*>& entries)
{
    QStringList names;
    for (QObject* entry : entries) {
        // The cast is unchecked: only lists holding nothing but cLibraryEntry objects may be
        // passed in.
        const cLibraryEntry* e = static_cast<cLibraryEntry*>(entry);
        names << (e->isUserEntry() ? "u:" : "f:") + e->libraryType() + "/" + e->name();
    }
    return names;
}

// Each test lays its files first and then asks for the manager, which is built on the first call
// of Manager() and kept until TearDown.
class LibraryLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mResources.isValid());
        cPlatformFolders::SetResourcesDirectoryOverride(mResources.path());
        // The tests compare whole lists, so an entry left by an earlier run would fail them.
        QDir(cFileLocations::UserLibraryPath()).removeRecursively();
    }
    void TearDown() override
    {
        // The manager goes first, so that any deleteLater() calls made while it is destroyed are
        // carried out by the next line. No event loop runs here to do it otherwise.
        mManager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(cFileLocations::UserLibraryPath()).removeRecursively();
        // The override is static state that outlives the fixture and would otherwise still name
        // the temporary folder after it is removed.
        cPlatformFolders::SetResourcesDirectoryOverride(QString());
    }
    void Factory(int type, const QString& file)
    {
        // The bytes are type 0, version 1 and no objects. The type byte stays 0 in every folder,
        // and the lists still show such files under their folder's type: the folder decides, not
        // the byte.
        WriteFile(cLibraryManager::FactoryFolder(type) + "/" + file, QByteArray::fromHex("000100"));
    }
    void User(int type, const QString& file)
    {
        WriteFile(cLibraryManager::UserFolder(type) + "/" + file, QByteArray::fromHex("000100"));
    }
    cLibraryManager& Manager()
    {
        // The poll lock is held for the construction only. Later calls return the same manager
        // without taking it.
        if (!mManager) {
            cPollLockGuard lock;
            mManager.reset(new cLibraryManager(mUnit));
        }
        return *mManager;
    }
    QStringList Listed(int type)
    {
        // Leaves the type selected, so a later libraryEntriesForSelectedType() in the same test
        // answers for this type.
        Manager().setSelectedType(type);
        return Names(Manager().libraryEntriesForSelectedType());
    }

    vntest::cRunningFramework mFramework{false};
    QTemporaryDir mResources;
    vntest::cStubConnectedUnit mUnit;
    // Declared after mUnit, which it is built on, so it would also be destroyed before it.
    std::unique_ptr<cLibraryManager> mManager;
};

TEST_F(LibraryLists, FoldersAndTypeNames)
{
    // The index is the type number: Gate is 7, Selector 12. Entry files begin with the same
    // number, so reordering the types would change what existing files mean.
    const char* folders[] = {"Input", "Zone", "XOver2Way", "XOver3Way", "XOver4Way", "PEQ",     "GEQ",
                             "Gate",  "Comp", "Delay",     "Limiter",   "ANC",       "Selector"};
    for (int type = 0; type < cLibraryManager::kNumberOfTypes; ++type) {
        EXPECT_EQ(cLibraryManager::FolderForEntryType(type), folders[type]);
        EXPECT_EQ(cLibraryManager::NameForEntryType(type), folders[type]);
        EXPECT_EQ(cLibraryManager::UserFolder(type), cFileLocations::UserLibraryPath() + folders[type]);
    }
    // 13 is the first number past Selector; it must give an empty name instead of reading beyond
    // the table.
    EXPECT_TRUE(cLibraryManager::FolderForEntryType(13).isEmpty());
}

TEST_F(LibraryLists, OnlyRegularLbfFilesSortedByCodeUnitUserFirst)
{
    Factory(LIBRARY_ENTRY_COMP, "b.lbf");
    Factory(LIBRARY_ENTRY_COMP, "Same.lbf");
    User(LIBRARY_ENTRY_COMP, "Same.lbf");
    User(LIBRARY_ENTRY_COMP, "B.lbf");
    User(LIBRARY_ENTRY_COMP, "a.lbf");
    // Not entries: capital extension, a further extension, hidden, a folder named like an entry.
    User(LIBRARY_ENTRY_COMP, "caps.LBF");
    User(LIBRARY_ENTRY_COMP, "more.lbf.bak");
    User(LIBRARY_ENTRY_COMP, ".hidden.lbf");
    // A directory whose name ends in .lbf, to show that the extension alone does not make an
    // entry.
    QDir().mkpath(cLibraryManager::UserFolder(LIBRARY_ENTRY_COMP) + "/folder.lbf");
    // Gate is type 7 and Comp type 8, so this entry must lead the list of all user entries,
    // although "Comp" comes before "Gate" as text.
    User(LIBRARY_ENTRY_GATE, "g.lbf");

    // By code unit capitals come before small letters: B (0x42), S (0x53), a (0x61), b (0x62). A
    // sort by locale or without case would put a before B. For the equal name Same, the user's
    // entry comes first.
    EXPECT_EQ(Listed(LIBRARY_ENTRY_COMP),
              QStringList({"u:Comp/B", "u:Comp/Same", "f:Comp/Same", "u:Comp/a", "f:Comp/b"}));
    EXPECT_EQ(Listed(LIBRARY_ENTRY_ZONE), QStringList()) << "missing folders list nothing";
    // By type, then name.
    EXPECT_EQ(Names(Manager().userLibraryEntries()), QStringList({"u:Gate/g", "u:Comp/B", "u:Comp/Same", "u:Comp/a"}));
    // The result is the message to show, empty when the name may be used.
    EXPECT_EQ(Manager().newNameValid(LIBRARY_ENTRY_COMP, "Same"), "Name already in use");
    EXPECT_EQ(Manager().newNameValid(LIBRARY_ENTRY_COMP, "b"), "Name already in use") << "factory names too";
    // Names need to be unique only within their type; Same is taken in Comp but free in Gate.
    EXPECT_EQ(Manager().newNameValid(LIBRARY_ENTRY_GATE, "Same"), "");
}

TEST_F(LibraryLists, NewNameValid)
{
    struct sCase
    {
        QString name;
        // Empty means valid. A blank name gives a single space: not empty, so it is refused, yet
        // nothing visible is shown for it.
        QString result;
    } cases[] = {
        {"", " "},
        {"   ", " "},
        {" a b ", ""},
        {"Vocals 2", ""},
        {"what?", "Invalid file name"},
        {"a/b", "Invalid file name"},
        {"..\\x", "Invalid file name"},
        {"<", "Invalid file name"},
        {">", "Invalid file name"},
        {"c:", "Invalid file name"},
        {"\"q\"", "Invalid file name"},
        {"a|b", "Invalid file name"},
        {"*", "Invalid file name"},
        {QString("tab") + QChar(9), "Invalid file name"},
        {QString(QChar(0x1F)), "Invalid file name"},
        {QString::fromUtf8("Grüße"), ""},
    };
    // No test file exists for the Delay type, so each result comes from the name itself and none
    // from a clash.
    for (const sCase& c : cases)
        EXPECT_EQ(Manager().newNameValid(LIBRARY_ENTRY_DELAY, c.name), c.result) << c.name.toStdString();
}

TEST_F(LibraryLists, RenameAndDeleteOnlyListedUserEntries)
{
    Factory(LIBRARY_ENTRY_PEQ, "Factory.lbf");
    User(LIBRARY_ENTRY_PEQ, "Mine.lbf");
    User(LIBRARY_ENTRY_PEQ, "Other.lbf");
    // A file beside the library that a hostile name would reach.
    const QString outside = cFileLocations::UserLibraryPath() + "outside.lbf";
    // Seen from the PEQ folder, "../outside" with .lbf added is exactly this file.
    WriteFile(outside, "keep");
    // Builds the manager now, ahead of the loop and its expected traces.
    Manager();

    struct sRefused
    {
        const char* what;
        // 13 and -1 lie just outside the valid range of 0 to 12, one on each side.
        int type;
        QString oldName;
        QString newName; // empty: a delete
    } refused[] = {
        {"delete outside the folder", LIBRARY_ENTRY_PEQ, "../outside", {}},
        {"delete a factory entry", LIBRARY_ENTRY_PEQ, "Factory", {}},
        {"delete of another type", LIBRARY_ENTRY_GEQ, "Mine", {}},
        {"delete of no type", 13, "Mine", {}},
        {"delete of a negative type", -1, "Mine", {}},
        {"rename out of the folder", LIBRARY_ENTRY_PEQ, "Mine", "../moved"},
        {"rename from outside", LIBRARY_ENTRY_PEQ, "../outside", "in"},
        {"rename onto an entry", LIBRARY_ENTRY_PEQ, "Mine", "Other"},
        {"rename to a blank name", LIBRARY_ENTRY_PEQ, "Mine", "  "},
        {"rename of no type", 13, "Mine", "New"},
    };
    for (const sRefused& r : refused) {
        vntest::cExpectErrorTraces report(".*refused.*");
        // A default QString is null and marks a delete. The blank name "  " is not null, so that
        // row does reach the rename.
        if (r.newName.isNull())
            Manager().deleteLibraryEntry(r.type, r.oldName);
        else
            Manager().renameLibraryEntry(r.type, r.oldName, r.newName);
        // Checked after every row, so a call that changed something is named by its own row and
        // not by a later one.
        EXPECT_EQ(Names(Manager().userLibraryEntries()), QStringList({"u:PEQ/Mine", "u:PEQ/Other"})) << r.what;
        EXPECT_TRUE(QFile::exists(outside)) << r.what;
    }
    // Where "../moved" would have landed from the PEQ folder.
    EXPECT_FALSE(QFile::exists(cFileLocations::UserLibraryPath() + "moved.lbf"));

    Manager().setSelectedType(LIBRARY_ENTRY_PEQ);
    Manager().renameLibraryEntry(LIBRARY_ENTRY_PEQ, "Mine", "Renamed");
    // The list is sorted anew after a rename: Mine stood before Other, Renamed stands after it. It
    // is read straight after the call, with no events processed between.
    EXPECT_EQ(Names(Manager().libraryEntriesForSelectedType()),
              QStringList({"f:PEQ/Factory", "u:PEQ/Other", "u:PEQ/Renamed"}));
    Manager().deleteLibraryEntry(LIBRARY_ENTRY_PEQ, "Other");
    EXPECT_EQ(Names(Manager().libraryEntriesForSelectedType()), QStringList({"f:PEQ/Factory", "u:PEQ/Renamed"}));
    EXPECT_EQ(Names(Manager().userLibraryEntries()), QStringList({"u:PEQ/Renamed"}));

    {
        vntest::cExpectErrorTraces report(".*selection kept.*");
        // A type out of range is reported and the earlier selection stays, as the check below
        // shows.
        Manager().setSelectedType(13);
    }
    EXPECT_EQ(Manager().selectedType(), int(LIBRARY_ENTRY_PEQ));

    // Clears the user's entries only; the factory entry must still be listed afterwards.
    Manager().clearUserLibraries();
    EXPECT_TRUE(Manager().userLibraryEntries().isEmpty());
    EXPECT_EQ(Names(Manager().libraryEntriesForSelectedType()), QStringList({"f:PEQ/Factory"}));
}

TEST_F(LibraryLists, FileLayoutAndReadErrors)
{
    const QString path = mResources.path() + "/entry.lbf";
    std::vector<sLibraryEntryObject> objects(3);
    objects[0].mType = LIBRARY_ENTRY_OBJECT_GATE;
    objects[0].mBlock = {0xAA, 0xBB};
    // An object without data still takes its place in the file as a type and a zero size, so the
    // count stays 3 and the objects after it keep their positions.
    objects[1].mType = LIBRARY_ENTRY_OBJECT_GATE_SCF; // failed: empty
    objects[2].mType = LIBRARY_ENTRY_OBJECT_COMP;
    // 300 is 0x012c, which needs both size bytes and so shows that the high byte is written first.
    objects[2].mBlock.assign(300, 0x5C);
    ASSERT_TRUE(cLibraryManager::WriteLibraryFile(path, LIBRARY_ENTRY_GATE, objects));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Three header bytes: type 07 (Gate), version 01, count 03. Each object follows as one type
    // byte, two size bytes and its block: 01 0002 aabb, then 02 0000, then 03 012c with its 300
    // bytes. That makes 3 + 3 * 3 + 2 = 14 bytes before the last block.
    EXPECT_EQ(bytes.left(14).toHex(), "07010301"
                                      "0002aabb"
                                      "020000"
                                      "03012c");
    EXPECT_EQ(bytes.size(), 14 + 300);

    std::vector<sLibraryEntryObject> read;
    // The result is an error message; empty means the file was read.
    ASSERT_EQ(cLibraryManager::ReadLibraryFile(path, read), "");
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].mType, objects[i].mType);
        EXPECT_EQ(read[i].mBlock, objects[i].mBlock);
    }

    struct sCase
    {
        const char* what;
        QByteArray bytes;
        // The checks run in the order of the header: 0d01 has type 13 and no count, yet gives no
        // error, because the type is looked at before the count is needed. In 01010100fffe01 the
        // size 0xfffe claims 65534 bytes where one is left, so the file is refused.
        QString result;
        size_t objects;
    } cases[] = {
        {"empty", "", "Error while reading library file", 0},
        {"type only", QByteArray::fromHex("01"), "Error while reading library file", 0},
        {"type above 12: nothing", QByteArray::fromHex("0d01"), "", 0},
        {"version 2", QByteArray::fromHex("010201"), "Library file version is not supported", 0},
        {"version 0", QByteArray::fromHex("010001"), "Library file version is not supported", 0},
        {"no count", QByteArray::fromHex("0101"), "Error while reading library file", 0},
        {"count beyond the objects", QByteArray::fromHex("010102000001"), "Error while reading library file", 0},
        {"short object header", QByteArray::fromHex("01010100ff"), "Error while reading library file", 0},
        {"block claims more than the file", QByteArray::fromHex("01010100fffe01"), "Error while reading library file",
         0},
        {"trailing bytes ignored", QByteArray::fromHex("0101010000010cdeadbeef"), "", 1},
        {"count 0", QByteArray::fromHex("010100"), "", 0},
    };
    for (const sCase& c : cases) {
        WriteFile(path, c.bytes);
        // Filled beforehand, so that the size check proves the reader empties the vector. With an
        // empty one, a reader that left it untouched would pass.
        read.assign(2, {});
        EXPECT_EQ(cLibraryManager::ReadLibraryFile(path, read), c.result) << c.what;
        EXPECT_EQ(read.size(), c.objects) << c.what;
    }
    // A missing file gives the version message, while an empty one gives the read error, so the
    // two messages do not tell a caller whether the file exists.
    EXPECT_EQ(cLibraryManager::ReadLibraryFile(path + ".missing", read), "Library file version is not supported");
}

/// Entry files come from other installations: mutated files are read or refused, never read past.
TEST_F(LibraryLists, MutatedFilesAreReadBounded)
{
    std::vector<sLibraryEntryObject> objects(8);
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i].mType = UBYTE(i);
        // Blocks of 0, 9, 18 up to 63 bytes, so the seed also holds an object with no data.
        objects[i].mBlock.assign(i * 9, UBYTE(i));
    }
    const QString seedPath = mResources.path() + "/seed.lbf";
    ASSERT_TRUE(cLibraryManager::WriteLibraryFile(seedPath, LIBRARY_ENTRY_ZONE, objects));
    QFile seedFile(seedPath);
    ASSERT_TRUE(seedFile.open(QIODevice::ReadOnly));
    const QByteArray seed = seedFile.readAll();
    // A fixed seed makes every run produce the same files, so the round printed by a failure can
    // be repeated.
    QRandomGenerator random(131);
    const QString path = mResources.path() + "/mutated.lbf";
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = seed;
        const int edits = 1 + random.bounded(4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which lets an insert append at the end. The + 1
            // also keeps the bound above zero once a truncation has emptied the file.
            const int at = random.bounded(bytes.size() + 1);
            switch (random.bounded(3)) {
            case 0:
                // At the very end there is no byte to replace, so this edit does nothing there.
                if (at < bytes.size())
                    bytes[at] = char(random.bounded(256));
                break;
            case 1: bytes.truncate(at); break;
            default: bytes.insert(at, char(random.bounded(256))); break;
            }
        }
        WriteFile(path, bytes);
        std::vector<sLibraryEntryObject> loaded;
        const QString result = cLibraryManager::ReadLibraryFile(path, loaded);
        size_t total = 0;
        for (const sLibraryEntryObject& object : loaded)
            total += object.mBlock.size();
        // Block data can come only from the file, so a larger total would mean a claimed size was
        // believed without the bytes to back it.
        ASSERT_LE(total, size_t(bytes.size())) << round;
        // An altered file may still be well formed, so both outcomes are allowed, but a refused
        // one must hand over no objects at all.
        if (result.isEmpty())
            ++read;
        else
            ASSERT_TRUE(loaded.empty()) << round;
    }
    // If every round were refused, the size check would hold trivially with a total of 0.
    EXPECT_GT(read, 0);
}

} // namespace libraryliststest

namespace libraryliststest {

/// A store whose file cannot be written used to end without a word: it is reported, the manager
/// rests and the lists are refreshed all the same. The zone stands on no object, so each one is
/// stored empty (an unfound object used to leave the manager busy for good).
TEST_F(LibraryLists, AStoreThatCannotWriteItsFileIsReportedAndEnds)
{
    // A file where the type's folder would go.
    WriteFile(cLibraryManager::UserFolder(LIBRARY_ENTRY_ANC), "in the way");
    cLibraryManager& manager = Manager();
    int refreshed = 0;
    QObject::connect(&manager, &cLibraryManager::userLibraryEntriesChanged, [&] { ++refreshed; });
    // The zone is passed as 97, counted from 0, and reported as 98, counted from 1.
    vntest::cExpectErrorTraces unfound(".*Ambient Noise Compensator 98.* not found; stored empty.*");
    vntest::cExpectErrorTraces unwritable(".*Unable to write library file .*ANC/Quiet.lbf.*");
    manager.storeLibraryEntry(-1, 97, -1, true, LIBRARY_ENTRY_ANC, "Quiet");
    // The store goes on after the call returns. Waiting for the signal and for the end of busy
    // together shows that it both refreshed the lists and came to rest.
    EXPECT_TRUE(vntest::WaitUntil([&] { return refreshed > 0 && !manager.busy(); }));
    // What stood in the way is not removed to make room for the folder.
    EXPECT_TRUE(QFileInfo(cLibraryManager::UserFolder(LIBRARY_ENTRY_ANC)).isFile());
}

/// A store over an entry of the same name on a full disk: the commit took no note of the failed
/// flush, and the user's earlier entry was replaced by a file cut short.
TEST_F(LibraryLists, AStoreOnAFullDiskKeepsTheEntryThereWas)
{
    const QString path = cLibraryManager::UserFolder(LIBRARY_ENTRY_ANC) + "/Quiet.lbf";
    // The content need not be a valid entry, since only its bytes are compared at the end.
    WriteFile(path, "earlier entry");
    cLibraryManager& manager = Manager();
    int refreshed = 0;
    QObject::connect(&manager, &cLibraryManager::userLibraryEntriesChanged, [&] { ++refreshed; });
    vntest::cExpectErrorTraces unfound(".*Ambient Noise Compensator 98.* not found; stored empty.*");
    vntest::cExpectErrorTraces unwritable(".*Unable to write library file .*ANC/Quiet.lbf.*");
    {
        vntest::cFileSizeLimit limit(2);
        // Without a limit in force the store would succeed and replace the entry, so the test
        // stops here if it could not be set.
        ASSERT_TRUE(limit.Limited());
        manager.storeLibraryEntry(-1, 97, -1, true, LIBRARY_ENTRY_ANC, "Quiet");
        // The wait belongs inside the block: if the limit were lifted while the store still ran,
        // the write could succeed.
        EXPECT_TRUE(vntest::WaitUntil([&] { return refreshed > 0 && !manager.busy(); }));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares every byte, so both a replaced and a shortened entry would be noticed.
    EXPECT_EQ(file.readAll(), QByteArray("earlier entry"));
}

} // namespace libraryliststest
