#include "UnitFirmware/Core/Scenes/UnitSceneStorageManager.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Scenes/Scene.h"

#include "tests/Common/Scenes/SceneTestSupport.h"
#include "tests/support/PiecewiseDevice.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>

namespace {

using namespace scenetest;
using vntest::cTraceCapture;

// The scenes folder lies under the data folder of the temporary home of this executable.

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Whether a file written from now on carries a later change time than path has, waiting (within
/// a bound) for the file system's clock to get there: without fine-grained timestamps it ticks
/// coarsely, and a rewrite within the tick of path's last change would carry the same time.
bool ClockPastChangeOf(const QString& path)
{
    struct stat changed;
    if (::stat(QFile::encodeName(path).constData(), &changed) != 0)
        return false;
    const QString probe = path + QStringLiteral(".probe");
    const bool past = vntest::WaitUntil([&] {
        struct stat now;
        return WriteFile(probe, "x") && ::stat(QFile::encodeName(probe).constData(), &now) == 0 &&
               (now.st_ctim.tv_sec != changed.st_ctim.tv_sec ? now.st_ctim.tv_sec > changed.st_ctim.tv_sec
                                                             : now.st_ctim.tv_nsec > changed.st_ctim.tv_nsec);
    });
    QFile::remove(probe);
    return past;
}

/// The file's inode number (0 when it cannot be read): a file replaced has another one.
ino_t Inode(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

/// An empty scenes folder and a storage manager over it.
class UnitSceneStorageManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clean();
        mStorage = std::make_unique<cUnitSceneStorageManager>();
    }
    void TearDown() override { Clean(); }

    static void Clean()
    {
        QDir(Folder()).removeRecursively();
        QFile::remove(QDir::cleanPath(Folder())); // a file in the folder's place
    }
    static QString Folder() { return cFileLocations::ScenesDirectory(); }
    static QString FileOf(UWORD n) { return cUnitSceneStorageManager::SceneFilePath(n); }
    static QStringList Entries()
    {
        return QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    std::unique_ptr<cUnitSceneStorageManager> mStorage;
};

TEST_F(UnitSceneStorageManagerTest, TheConstructorMakesTheFolderWithItsParents)
{
    mStorage.reset();
    QDir(cFileLocations::DataDirectory()).removeRecursively();
    ASSERT_FALSE(QFileInfo::exists(cFileLocations::DataDirectory()));
    cTraceCapture trace;
    mStorage = std::make_unique<cUnitSceneStorageManager>();
    EXPECT_TRUE(trace.Stop().isEmpty());
    EXPECT_TRUE(QFileInfo(Folder()).isDir());
}

struct sNumberCase
{
    UWORD number;
    const char* file;
};

void PrintTo(const sNumberCase& c, std::ostream* os)
{
    *os << c.file;
}

class SceneFileNumbers : public UnitSceneStorageManagerTest, public ::testing::WithParamInterface<sNumberCase>
{
};

TEST_P(SceneFileNumbers, SaveWritesTheStreamToItsFileAndLoadReadsItBack)
{
    const sNumberCase& c = GetParam();
    EXPECT_EQ(FileOf(c.number), Folder() + QLatin1String(c.file));

    const auto named = NamedScene();
    cTraceCapture trace;
    EXPECT_TRUE(mStorage->SaveScene(c.number, *named));
    EXPECT_EQ(Entries(), QStringList{QLatin1String(c.file)}); // and no temporary file left
    EXPECT_TRUE(ReadFile(FileOf(c.number)) == Stream(*named));

    auto loaded = std::make_unique<cUnitScene>();
    EXPECT_TRUE(mStorage->LoadScene(c.number, *loaded));
    EXPECT_TRUE(SameScene(*loaded, *named));
    cSceneHeader header;
    EXPECT_TRUE(mStorage->LoadSceneHeader(c.number, header));
    EXPECT_TRUE(header == named->mHeader);
    EXPECT_TRUE(trace.Stop().isEmpty());

    mStorage->DeleteScene(c.number);
    EXPECT_TRUE(Entries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Numbers, SceneFileNumbers,
                         ::testing::Values(sNumberCase{0, "Scene 1.dat"}, sNumberCase{9, "Scene 10.dat"},
                                           sNumberCase{499, "Scene 500.dat"}, sNumberCase{501, "Scene 502.dat"},
                                           sNumberCase{0xFFFC, "Scene 65533.dat"}));

// A valid scene file reads the same however its device hands it over: whole, or a few bytes per
// read as a pipe or a slow file system may; every block of it is read until it is whole.
TEST(SceneFileReaders, ReadAValidFileHoweverTheDeviceCutsIt)
{
    const auto named = NamedScene();
    const QByteArray bytes = Stream(*named);
    for (qint64 piece : {qint64(1), qint64(7), qint64(8), qint64(64), qint64(bytes.size())}) {
        SCOPED_TRACE(piece);
        cTraceCapture trace;
        vntest::cPiecewiseDevice device(bytes, piece);
        auto loaded = std::make_unique<cUnitScene>();
        EXPECT_TRUE(cUnitSceneStorageManager::LoadScene(device, *loaded));
        EXPECT_TRUE(SameScene(*loaded, *named));
        EXPECT_GE(device.Reads(), int(bytes.size() / piece)) << "the device handed out its pieces";
        vntest::cPiecewiseDevice headerDevice(bytes, piece);
        cSceneHeader header;
        EXPECT_TRUE(cUnitSceneStorageManager::LoadSceneHeader(0, headerDevice, header));
        EXPECT_TRUE(header == named->mHeader);
        EXPECT_TRUE(trace.Stop().isEmpty());
    }
}

TEST_F(UnitSceneStorageManagerTest, MemoryOnlyScenesAreIgnoredAndOtherNumbersRefused)
{
    struct sCase
    {
        UWORD number;
        const char* report; // nullptr: ignored without a report
    };
    const sCase cases[] = {
        {0xFFFB, nullptr},
        {0xFFFD, nullptr},
        {0xFFFE, nullptr},
        {500, "SaveScene called with unhandled scene number: 500"},
        {502, "SaveScene called with unhandled scene number: 502"},
        {0xFFFA, "SaveScene called with unhandled scene number: 65530"},
        {0xFFFF, "SaveScene called with unhandled scene number: 65535"},
    };
    const auto named = NamedScene();
    for (const sCase& c : cases) {
        cTraceCapture trace;
        EXPECT_FALSE(mStorage->SaveScene(c.number, *named)) << c.number;
        const QString output = trace.Stop();
        if (c.report) {
            EXPECT_TRUE(output.contains(QLatin1String(c.report))) << output.toStdString();
        } else {
            EXPECT_TRUE(output.isEmpty()) << output.toStdString();
        }
        EXPECT_TRUE(Entries().isEmpty()) << c.number;
    }
}

TEST_F(UnitSceneStorageManagerTest, AMissingSceneLoadsEmptyAndDeletesQuietly)
{
    auto scene = NamedScene();
    cSceneHeader header = scene->mHeader;
    cTraceCapture trace;
    EXPECT_FALSE(mStorage->LoadScene(7, *scene));
    EXPECT_FALSE(mStorage->LoadSceneHeader(7, header));
    mStorage->DeleteScene(7);
    EXPECT_TRUE(trace.Stop().isEmpty());

    EXPECT_TRUE(SameScene(*scene, cUnitScene())); // the reset scene, filter block all set
    EXPECT_TRUE(header == cSceneHeader());
}

TEST_F(UnitSceneStorageManagerTest, SavingAgainReplacesTheWholeFile)
{
    auto scene = NamedScene();
    AppendRecord(scene->mData, "Big", std::string(5000, 'b'));
    ASSERT_TRUE(mStorage->SaveScene(3, *scene));
    const auto smaller = NamedScene();
    ASSERT_TRUE(mStorage->SaveScene(3, *smaller));
    EXPECT_TRUE(ReadFile(FileOf(3)) == Stream(*smaller));
}

// A store of settings that did not change saves the bytes the file holds: the file stays as it
// is (not replaced). A file that differs, even in one byte at the same length, is replaced.
TEST_F(UnitSceneStorageManagerTest, TheSameSceneSavedAgainLeavesItsFileAlone)
{
    const auto named = NamedScene();
    ASSERT_TRUE(mStorage->SaveScene(2, *named));
    const ino_t first = Inode(FileOf(2));
    ASSERT_NE(first, ino_t(0));
    EXPECT_TRUE(mStorage->SaveScene(2, *named));
    EXPECT_EQ(Inode(FileOf(2)), first) << "left alone";

    // Changed behind the storage's back: the next save puts the scene back.
    QByteArray bytes = ReadFile(FileOf(2));
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
    ASSERT_TRUE(WriteFile(FileOf(2), bytes));
    EXPECT_TRUE(mStorage->SaveScene(2, *named));
    EXPECT_TRUE(ReadFile(FileOf(2)) == Stream(*named));
    EXPECT_NE(Inode(FileOf(2)), first) << "replaced";

    auto renamed = NamedScene();
    renamed->mHeader.mName = "Renamed";
    EXPECT_TRUE(mStorage->SaveScene(2, *renamed));
    auto loaded = std::make_unique<cUnitScene>();
    EXPECT_TRUE(mStorage->LoadScene(2, *loaded));
    EXPECT_TRUE(SameScene(*loaded, *renamed));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Scene 3.dat")}) << "no temporary file left";
}

// Whatever was saved before, and whatever happened to the file since, a save leaves the file
// holding exactly the scene stream of what it was given: saves that alternate between two scenes
// and between two files, and files changed behind the storage's back to either scene's bytes.
TEST_F(UnitSceneStorageManagerTest, EachSaveLeavesItsFileHoldingTheStreamOfItsScene)
{
    const auto a = NamedScene();
    auto b = NamedScene();
    b->mHeader.mName = "Other";
    AppendRecord(b->mData, "Mixer", std::string(300, 'm'));
    struct sStep
    {
        const char* what;
        UWORD number;
        const cUnitScene* scene;
        const cUnitScene* planted; // written to the file behind the storage's back first
        bool leftAlone;            // the file already held the bytes: not replaced
    };
    const sStep steps[] = {
        {"first save", 2, a.get(), nullptr, false},
        {"another scene", 2, b.get(), nullptr, false},
        {"back to the first", 2, a.get(), nullptr, false},
        {"the same again", 2, a.get(), nullptr, true},
        {"another file", 3, b.get(), nullptr, false},
        {"the first file, unchanged", 2, a.get(), nullptr, true},
        // The storage put other bytes there last: it writes without reading the file back,
        // once more than needed.
        {"the saved scene's bytes planted", 2, b.get(), b.get(), false},
        {"the same again", 2, b.get(), nullptr, true},
        {"the other scene's bytes planted", 2, b.get(), a.get(), false},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.planted) {
            ASSERT_TRUE(WriteFile(FileOf(step.number), Stream(*step.planted)));
        }
        const ino_t before = Inode(FileOf(step.number));
        EXPECT_TRUE(mStorage->SaveScene(step.number, *step.scene));
        EXPECT_TRUE(ReadFile(FileOf(step.number)) == Stream(*step.scene));
        if (before != 0) {
            EXPECT_EQ(Inode(FileOf(step.number)) == before, step.leftAlone);
        }
    }
    EXPECT_TRUE(ReadFile(FileOf(3)) == Stream(*b));
}

// The storage keeps the bytes it last saved and serves a load of that scene from them while the
// file is provably the one it wrote. A file changed behind its back, however soon after the save
// and even at the same length, must be read anew: a stale scene would be recalled otherwise.
// The save that follows must write the scene again too, not take the file for its own.
TEST_F(UnitSceneStorageManagerTest, AFileChangedBehindTheStoragesBackIsReadAnew)
{
    const auto saved = NamedScene();
    auto other = NamedScene();
    other->mHeader.mName = "Lobby Morning"; // the same length: the same file size
    ASSERT_EQ(Stream(*other).size(), Stream(*saved).size());
    struct sCase
    {
        const char* what;
        std::function<bool()> change; // changes "Scene 3.dat" to other's bytes, or removes it
        bool removed;
    };
    const sCase cases[] = {
        // As another program would, after the save's clock tick: a rewrite at the same size within
        // it is beyond what a file's identity can tell where timestamps are coarse.
        {"rewritten in place", [&] { return ClockPastChangeOf(FileOf(2)) && WriteFile(FileOf(2), Stream(*other)); },
         false},
        {"saved by another storage", [&] { return cUnitSceneStorageManager().SaveScene(2, *other); }, false},
        {"replaced by a file renamed over it",
         [&] {
             const QString aside = Folder() + QStringLiteral("aside");
             return WriteFile(aside, Stream(*other)) &&
                    ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(FileOf(2)).constData()) == 0;
         },
         false},
        {"removed", [&] { return QFile::remove(FileOf(2)); }, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(mStorage->SaveScene(2, *saved));
        auto loaded = std::make_unique<cUnitScene>();
        ASSERT_TRUE(mStorage->LoadScene(2, *loaded));
        EXPECT_TRUE(SameScene(*loaded, *saved)) << "served while unchanged";

        ASSERT_TRUE(c.change());
        loaded = std::make_unique<cUnitScene>();
        EXPECT_EQ(mStorage->LoadScene(2, *loaded), !c.removed);
        EXPECT_TRUE(SameScene(*loaded, c.removed ? cUnitScene() : *other));

        // Saving what the storage saved last writes it again.
        ASSERT_TRUE(mStorage->SaveScene(2, *saved));
        EXPECT_TRUE(ReadFile(FileOf(2)) == Stream(*saved));
        loaded = std::make_unique<cUnitScene>();
        ASSERT_TRUE(mStorage->LoadScene(2, *loaded));
        EXPECT_TRUE(SameScene(*loaded, *saved));
        ASSERT_TRUE(WriteFile(FileOf(2), Stream(*other))); // and changed again for the next case
    }
}

TEST_F(UnitSceneStorageManagerTest, AHeaderIsReadWithoutTheRestOfTheFile)
{
    // A good header followed by a damaged filter block: only the header is read, so nothing
    // is reported.
    const QByteArray stream = Stream(*NamedScene());
    ASSERT_TRUE(WriteFile(FileOf(4), stream.left(kFilterVersionAt) + QByteArray(10, '\x77')));
    cSceneHeader header;
    cTraceCapture trace;
    EXPECT_TRUE(mStorage->LoadSceneHeader(4, header));
    EXPECT_TRUE(trace.Stop().isEmpty());
    EXPECT_TRUE(header == NamedScene()->mHeader);
}

TEST_F(UnitSceneStorageManagerTest, AFileOfSceneVersionTwoGivesAnEmptyHeader)
{
    QByteArray stream = Stream(*NamedScene());
    stream[0] = 2;
    ASSERT_TRUE(WriteFile(FileOf(5), stream));

    cSceneHeader header = NamedScene()->mHeader;
    cTraceCapture headerTrace;
    mStorage->LoadSceneHeader(5, header);
    EXPECT_TRUE(headerTrace.Stop().contains(QLatin1String("Invalid Scene Version: 2")));
    EXPECT_TRUE(header == cSceneHeader());

    // The whole-scene reader reads nothing of it and leaves the scene as it was.
    auto scene = NamedScene();
    cTraceCapture sceneTrace;
    mStorage->LoadScene(5, *scene);
    EXPECT_TRUE(sceneTrace.Stop().contains(QLatin1String("Invalid Scene Version: 2")));
    EXPECT_TRUE(SameScene(*scene, *NamedScene()));
}

// A scene file that exists but cannot be opened is reported and answered false (not true, as
// if it had been read), and the caller's scene is left as it was.
TEST_F(UnitSceneStorageManagerTest, AFileThatCannotBeOpenedIsReportedAndTheSceneKept)
{
    ASSERT_TRUE(QDir().mkpath(FileOf(6))); // a folder in the file's place
    auto scene = NamedScene();
    cSceneHeader header = scene->mHeader;
    const QString report = QStringLiteral("Could not open file ") + FileOf(6);

    cTraceCapture loadTrace;
    EXPECT_FALSE(mStorage->LoadScene(6, *scene));
    EXPECT_TRUE(loadTrace.Stop().contains(report));
    cTraceCapture headerTrace;
    EXPECT_FALSE(mStorage->LoadSceneHeader(6, header));
    EXPECT_TRUE(headerTrace.Stop().contains(report));
    EXPECT_TRUE(SameScene(*scene, *NamedScene()));
    EXPECT_TRUE(header == NamedScene()->mHeader);

    cTraceCapture saveTrace;
    EXPECT_FALSE(mStorage->SaveScene(6, *scene));
    EXPECT_TRUE(saveTrace.Stop().contains(report));
    EXPECT_TRUE(QFileInfo(FileOf(6)).isDir());

    cTraceCapture deleteTrace;
    mStorage->DeleteScene(6);
    EXPECT_TRUE(deleteTrace.Stop().contains(QStringLiteral("Failed to delete file ") + FileOf(6)));
}

TEST_F(UnitSceneStorageManagerTest, AFolderThatCannotBeMadeIsReportedAndNothingWritten)
{
    Clean();
    ASSERT_TRUE(WriteFile(QDir::cleanPath(Folder()), "not a folder"));
    cTraceCapture trace;
    EXPECT_FALSE(mStorage->SaveScene(0, *NamedScene()));
    EXPECT_TRUE(trace.Stop().contains(QStringLiteral("Unable to create path ") + QDir::cleanPath(Folder())));
    EXPECT_TRUE(ReadFile(QDir::cleanPath(Folder())) == "not a folder");
}

// A write that fails part-way (the disk full, the power gone) must not cost the scene already
// stored: the new scene goes to a temporary file that replaces the old one only when whole.
TEST_F(UnitSceneStorageManagerTest, AWriteThatFailsPartWayLeavesThePreviousSceneWhole)
{
    const auto stored = NamedScene();
    ASSERT_TRUE(mStorage->SaveScene(8, *stored));
    const QByteArray before = ReadFile(FileOf(8));

    auto bigger = NamedScene();
    bigger->mHeader.mName = "Bigger";
    AppendRecord(bigger->mData, "Big", std::string(60000, 'b'));
    cTraceCapture trace;
    bool saved = true;
    {
        const vntest::cFileSizeLimit limit(20000);
        ASSERT_TRUE(limit.Limited());
        saved = mStorage->SaveScene(8, *bigger);
    }
    const QString output = trace.Stop();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(output.contains(QStringLiteral("Could not write file ") + FileOf(8))) << output.toStdString();
    EXPECT_TRUE(ReadFile(FileOf(8)) == before);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Scene 9.dat")});

    auto loaded = std::make_unique<cUnitScene>();
    EXPECT_TRUE(mStorage->LoadScene(8, *loaded));
    EXPECT_TRUE(SameScene(*loaded, *stored));
}

} // namespace
