/*
 * Exercises cArchiveManager from packing to extraction, with GNU tar and Python's tarfile as
 * independent judges of what it writes and makers of what it reads. Each test works in its own
 * temporary folder: helpers write the input, RunTool starts the outside program, and the result is
 * compared by file content or by a Snapshot of the tree taken before and after. Error reports are
 * collected by a trace capture that has to be started before the call under test and stopped
 * before its text is examined. The later part feeds damaged and hostile archives to Extract and
 * checks that it returns false, reports the reason and leaves everything beside the target folder
 * unchanged. The tests need the programs tar and python3 on the computer.
 */
#include "Common/ArchiveManager.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using vntest::cTraceCapture;

// The outcome of one outside program. An exitCode of -1 stands for a program that did not start,
// did not end in time or crashed, so a check for 0 covers those cases too.
struct sRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

sRun RunTool(const QString& program, const QStringList& args, const QString& workingDirectory = QString())
{
    // The program is started directly with its argument list and not through a shell, so names and
    // scripts in args need no quoting. With an empty workingDirectory it runs in the test's own
    // current folder.
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, args);
    sRun run;
    // Start and end are both awaited, the end for up to 120 seconds. On failure the reason goes
    // into err, which the callers print with their failed check, and exitCode keeps its -1.
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        run.err = "did not run: " + program.toUtf8();
        return run;
    }
    // After a crash the exit code means nothing, so it is replaced by -1 and cannot pass for
    // success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Creates the parent folders as needed and replaces a file that is already there. The ASSERT
// macros return from this helper only: the calling test is marked as failed but goes on running.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray ReadFile(const QString& path)
{
    // An unreadable or absent file gives a marker text and not an empty array, so it cannot be
    // mistaken for an existing file without content.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Deterministic bytes that neither compress well nor repeat within a copy window.
QByteArray Noise(int size, quint32 seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) {
        // The 32-bit product wraps by design. The top byte is taken because the low bits of such a
        // generator have short periods: the lowest byte would repeat every 256 steps.
        seed = seed * 1664525u + 1013904223u;
        data[i] = char(seed >> 24);
    }
    return data;
}

void SetMode(const QString& path, int mode)
{
    // chmod sets the bits exactly, whereas the mode given when a file is created is first reduced
    // by the process's umask.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0) << path.toStdString();
}

// Every entry below root except the subtree skip: links by target, folders by name, files by content.
QMap<QString, QByteArray> Snapshot(const QString& root, const QString& skip = QString())
{
    // Keyed by relative path, so that two trees under different roots can be compared and the
    // order in which the folders are read does not matter. Permissions and times are not recorded;
    // tests that care about them check them separately.
    QMap<QString, QByteArray> entries;
    // Hidden entries are included so that leftover temporary files show up, and System is needed
    // for links whose target is missing. Without the FollowSymlinks flag a link to a folder is
    // listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // The slash keeps the match to whole path components: skipping "target" drops "target" and
        // "target/a" but would keep "target2".
        if (!skip.isEmpty() && (relative == skip || relative.startsWith(skip + QLatin1Char('/'))))
            continue;
        const QFileInfo info = it.fileInfo();
        // The link test has to come first, because isDir() follows a link and would report a link
        // to a folder as the folder itself.
        if (info.isSymLink())
            entries[relative] = "link:" + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entries[relative] = "dir";
        else
            entries[relative] = ReadFile(path);
    }
    return entries;
}

QStringList Lines(const QByteArray& text)
{
    // The output ends in a newline, which would otherwise add an empty last element and spoil
    // comparisons with GetFileList.
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

/// Records a packing run's progress calls in order.
class cRecordingListener : public cArchiveProgressListener
{
public:
    void Progress(qint64 bytesWritten, qint64 totalBytes) override
    {
        // Checked at the moment of the call, because mCalls and mCompletions on their own cannot
        // show afterwards which came first.
        EXPECT_EQ(mCompletions, 0) << "progress after completion";
        mCalls.push_back({bytesWritten, totalBytes});
    }
    void Complete() override { ++mCompletions; }

    std::vector<std::pair<qint64, qint64>> mCalls;
    int mCompletions = 0;
};

// ---------------------------------------------------------------------------------------------
// Packing, checked with GNU tar.

struct sCompressionCase
{
    cArchiveManager::eCompressionType type;
    const char* suffix;
    const char* listFlags; // GNU tar's listing option for this compression
    QByteArray magic;      // the first bytes of the file
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the same namespace
// as the struct. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const sCompressionCase& c, std::ostream* os)
{
    *os << c.suffix;
}

// The empty magic of the plain tar row makes the round-trip test look for the ustar header
// instead, since an uncompressed archive starts with a file name and not with a fixed mark.
const sCompressionCase kCompressions[] = {
    {cArchiveManager::NoCompression, "tar", "-tvf", QByteArray()},
    {cArchiveManager::Bzip2Compression, "tar.bz2", "-tjvf", QByteArray("BZh")},
    {cArchiveManager::GzipCompression, "tar.gz", "-tzvf", QByteArray("\x1f\x8b", 2)},
};

// Supplies one small log tree to the round-trip test, built anew for each compression. It mixes
// two visible files in nested folders with hidden files and a hidden folder that must not reach
// the archive.
class ArchiveRoundTrip : public ::testing::TestWithParam<sCompressionCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.isValid());
        mLogs = mTemp.filePath("a/b/Logs");
        mBig = Noise(3 * 8192 + 1234, 7); // spans several copy windows, ends in a partial one
        mSmall = "second log\n";
        WriteFile(mLogs + "/x.log", mBig);
        WriteFile(mLogs + "/sub/y.log", mSmall);
        WriteFile(mLogs + "/.hidden", "skip me");
        WriteFile(mLogs + "/sub/.also-hidden", "skip me");
        WriteFile(mLogs + "/.hidden-folder/z.log", "skip me");
        // The two modes differ from each other and from usual defaults, so a packer that wrote one
        // fixed mode for every file would be noticed.
        SetMode(mLogs + "/x.log", 0640);
        SetMode(mLogs + "/sub/y.log", 0750);
        // The time is set last, since writing the file would move it again. ReadWrite matters
        // here: opening with WriteOnly would cut the file to nothing.
        QFile x(mLogs + "/x.log");
        ASSERT_TRUE(x.open(QIODevice::ReadWrite));
        ASSERT_TRUE(x.setFileTime(mTime, QFileDevice::FileModificationTime));
    }

    QTemporaryDir mTemp;
    QString mLogs;
    QByteArray mBig;
    QByteArray mSmall;
    // A fixed moment in whole seconds, which the time field of a tar header can hold without loss.
    const QDateTime mTime = QDateTime::fromSecsSinceEpoch(1614834367, Qt::UTC);
};

TEST_P(ArchiveRoundTrip, GnuTarReadsWhatWeWriteAndWeReadItBack)
{
    const sCompressionCase& c = GetParam();
    cRecordingListener listener;
    // The name is given without a suffix and the folder "out" does not exist yet; the call is
    // expected to supply both.
    ASSERT_TRUE(cArchiveManager::ArchiveDirectory(mLogs, mTemp.filePath("out/export"), c.type, &listener));
    const QString archive = mTemp.filePath(QStringLiteral("out/export.") + QLatin1String(c.suffix));
    ASSERT_TRUE(QFileInfo(archive).isFile());
    EXPECT_EQ(QDir(mTemp.filePath("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(archive).fileName()})
        << "no temporary file is left beside the archive";

    // The header's magic and version stand at byte 257: "ustar", a zero byte, then "00". The
    // literal is split in two because "\000" in one piece would be read as a single octal escape,
    // and the length of 8 is passed because of the zero byte inside.
    const QByteArray bytes = ReadFile(archive);
    if (c.magic.isEmpty())
        EXPECT_EQ(bytes.mid(257, 8), QByteArray("ustar\0"
                                                "00",
                                                8))
            << "POSIX ustar header";
    else
        EXPECT_TRUE(bytes.startsWith(c.magic));

    // GNU tar's verbose listing: type and mode, owner, size, date, time, name.
    const sRun listing = RunTool("tar", {c.listFlags, archive});
    ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    QMap<QString, QStringList> entries;
    // Splitting at spaces works because no name in this tree contains one. A line then has at
    // least six fields, with the mode at index 0, the size at 2 and the name last.
    for (const QString& line : Lines(listing.out)) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(fields.size(), 6) << line.toStdString();
        entries[fields.last()] = fields;
    }
    // A QMap returns its keys sorted, so this checks which entries exist and not their order. The
    // hidden names are absent, and the packed folder "Logs/" has no entry of its own.
    ASSERT_EQ(entries.keys(), (QStringList{"Logs/sub/", "Logs/sub/y.log", "Logs/x.log"}));
    EXPECT_EQ(entries["Logs/x.log"][0], "-rw-r-----");
    EXPECT_EQ(entries["Logs/x.log"][2], QString::number(mBig.size()));
    EXPECT_EQ(entries["Logs/sub/y.log"][0], "-rwxr-x---");
    EXPECT_TRUE(entries["Logs/sub/"][0].startsWith(QLatin1Char('d')));

    // Same names, same order, through our own listing.
    const sRun names = RunTool("tar", {"-tf", archive});
    // Both lists keep the order in which the entries are stored, so here the order counts as well
    // as the names.
    EXPECT_EQ(cArchiveManager::GetFileList(archive), Lines(names.out));

    // GNU tar unpacks it byte for byte, with the modification time.
    const QString gnu = mTemp.filePath("gnu");
    QDir().mkpath(gnu);
    const sRun unpack = RunTool("tar", {"-xf", archive, "-C", gnu});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
    EXPECT_EQ(ReadFile(gnu + "/Logs/x.log"), mBig);
    EXPECT_EQ(ReadFile(gnu + "/Logs/sub/y.log"), mSmall);
    EXPECT_EQ(QFileInfo(gnu + "/Logs/x.log").lastModified().toSecsSinceEpoch(), mTime.toSecsSinceEpoch());

    // And so do we, into a folder that does not exist yet.
    const QString ours = mTemp.filePath("ours/deeper");
    // Extract must not leave the process in another current folder, which would change the meaning
    // of relative paths elsewhere in the program.
    const QString workingDirectory = QDir::currentPath();
    ASSERT_TRUE(cArchiveManager::Extract(archive, ours));
    EXPECT_EQ(QDir::currentPath(), workingDirectory);
    // GNU tar's result serves as the reference for the whole tree. As a snapshot holds no
    // permissions, the next line checks them: of 0640, the group's read bit 040 must remain and
    // the others must have none.
    EXPECT_EQ(Snapshot(ours), Snapshot(gnu));
    EXPECT_EQ(cArchiveManager::GetFilePermissions(ours + "/Logs/x.log") & 077, 040);

    // Progress: starts at zero, grows, ends at the total of the regular files, then completes.
    const qint64 total = mBig.size() + mSmall.size();
    // The total is 25810 + 11 = 25821 bytes; folders add nothing to it. Two calls are the least
    // that can show both the start at 0 and the end at the total, and they must exist before
    // front() and back() are used.
    ASSERT_GE(listener.mCalls.size(), 2u);
    EXPECT_EQ(listener.mCalls.front(), std::make_pair(qint64(0), total));
    EXPECT_EQ(listener.mCalls.back(), std::make_pair(total, total));
    for (size_t i = 1; i < listener.mCalls.size(); ++i) {
        // Strict growth rules out a repeated report, and the bound of 8192 means that a listener
        // hears at least once for each copy window.
        EXPECT_GT(listener.mCalls[i].first, listener.mCalls[i - 1].first);
        EXPECT_LE(listener.mCalls[i].first - listener.mCalls[i - 1].first, 8192);
    }
    EXPECT_EQ(listener.mCompletions, 1);
}

INSTANTIATE_TEST_SUITE_P(Compressions, ArchiveRoundTrip, ::testing::ValuesIn(kCompressions));

TEST(ArchiveManager, EmptyFolderGivesAnEmptyValidArchive)
{
    QTemporaryDir temp;
    QDir().mkpath(temp.filePath("Empty"));
    // The folder holds only a hidden file, which is left out, and the folder itself gets no entry.
    // What remains must still be an archive that GNU tar accepts, not a file of zero bytes.
    WriteFile(temp.filePath("Empty/.only-hidden"), "x");
    ASSERT_TRUE(cArchiveManager::ArchiveDirectory(temp.filePath("Empty"), temp.filePath("e.tar"),
                                                  cArchiveManager::NoCompression, nullptr));
    const sRun listing = RunTool("tar", {"-tvf", temp.filePath("e.tar")});
    EXPECT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    EXPECT_TRUE(listing.out.isEmpty()) << listing.out.toStdString();
    EXPECT_TRUE(cArchiveManager::GetFileList(temp.filePath("e.tar")).isEmpty());
}

struct sNameCase
{
    const char* given;
    cArchiveManager::eCompressionType type;
    const char* written;
};

TEST(ArchiveManager, ArchiveNameTakesTheCompressionsSuffix)
{
    // A known archive suffix in the given name is replaced and not doubled, another extension such
    // as ".txt" is dropped, and a backslash counts as a folder separator. The compression type
    // decides the suffix, so "data.tar.gz" packed without compression becomes "data.tar".
    const sNameCase cases[] = {
        {"out/archived.tar", cArchiveManager::GzipCompression, "out/archived.tar.gz"},
        {"out/data.tar.gz", cArchiveManager::GzipCompression, "out/data.tar.gz"},
        {"out/data", cArchiveManager::GzipCompression, "out/data.tar.gz"},
        {"out/export.", cArchiveManager::GzipCompression, "out/export.tar.gz"},
        {"out/notes.txt", cArchiveManager::Bzip2Compression, "out/notes.tar.bz2"},
        {"out/data.tar.gz", cArchiveManager::NoCompression, "out/data.tar"},
        {"out\\slashed.tar", cArchiveManager::GzipCompression, "out/slashed.tar.gz"},
        {"new/deeper/made.tar.bz2", cArchiveManager::Bzip2Compression, "new/deeper/made.tar.bz2"},
    };
    for (const sNameCase& c : cases) {
        // A new folder for each case, so that an archive from an earlier row cannot satisfy the
        // check of a later one.
        QTemporaryDir temp;
        WriteFile(temp.filePath("in/f.txt"), "f");
        QDir().mkpath(temp.filePath("out"));
        ASSERT_TRUE(cArchiveManager::ArchiveDirectory(temp.filePath("in"), temp.filePath(c.given), c.type, nullptr))
            << c.given;
        // Filtering the whole tree by suffix finds an archive under a wrong name or in a wrong
        // folder too, not just the expected one.
        EXPECT_EQ(Snapshot(temp.path()).keys().filter(QRegularExpression("\\.(tar|gz|bz2)$")),
                  QStringList{QLatin1String(c.written)})
            << c.given;
        EXPECT_EQ(cArchiveManager::GetFileList(temp.filePath(c.written)), (QStringList{"in/f.txt"})) << c.given;
    }
    // A value outside the enumeration gives an empty suffix. The next check has a dot in a folder
    // name, "b.c", which must not be taken for the start of the file's suffix.
    EXPECT_EQ(cArchiveManager::GetCompleteSuffix(cArchiveManager::eCompressionType(3)), QString());
    EXPECT_EQ(cArchiveManager::GetArchiveFileName("a/b.c/notes", cArchiveManager::GzipCompression),
              "a/b.c/notes.tar.gz");
}

TEST(ArchiveManager, ListsTreeWithoutHiddenEntriesOrFollowedLinks)
{
    QTemporaryDir temp;
    const QString root = temp.filePath("Root");
    WriteFile(root + "/a.bin", QByteArray(100, 'a'));
    WriteFile(root + "/sub/b.bin", QByteArray(23, 'b'));
    WriteFile(root + "/.hid/c.bin", QByteArray(1000, 'c'));
    WriteFile(temp.filePath("elsewhere/d.bin"), QByteArray(5000, 'd'));
    // The link leads to a folder with a 5000-byte file. It must be listed as an entry, but its
    // content must neither appear in the list nor count in the total, which stays 100 + 23 = 123.
    ASSERT_TRUE(QFile::link(temp.filePath("elsewhere"), root + "/linked"));

    qint64 total = -1;
    QStringList paths = cArchiveManager::GetRecursiveFilePathList(root, total);
    // Sorted because the order in which a folder's entries are read is up to the file system.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{root + "/a.bin", root + "/linked", root + "/sub", root + "/sub/b.bin"}));
    EXPECT_EQ(total, 123);
    qint64 again = 99;
    cArchiveManager::GetRecursiveFilePathList(root, again);
    EXPECT_EQ(again, 123) << "the total is assigned, not added to";

    // The parent folder is cut from the front of each path, with or without a slash at its end. A
    // path that does not lie below that folder comes back unchanged.
    const QStringList in{"/x/y/Logs/a", "/x/y/Logs", "/other/z"};
    const QStringList expected{"Logs/a", "Logs", "/other/z"};
    EXPECT_EQ(cArchiveManager::GetArchiveFilePathList(in, "/x/y"), expected);
    EXPECT_EQ(cArchiveManager::GetArchiveFilePathList(in, "/x/y/"), expected);
}

struct sTypeCase
{
    const char* name;
    int type;
};

TEST(ArchiveManager, FileTypesAndPermissions)
{
    QTemporaryDir temp;
    WriteFile(temp.filePath("file"), "f");
    QDir().mkpath(temp.filePath("dir"));
    ASSERT_TRUE(QFile::link(temp.filePath("file"), temp.filePath("to-file")));
    ASSERT_TRUE(QFile::link(temp.filePath("dir"), temp.filePath("to-dir")));
    ASSERT_TRUE(QFile::link(temp.filePath("gone"), temp.filePath("dangling")));
    // A link to a file counts as the file, while a link to a folder or to nothing stays a link. A
    // path that does not exist is reported as a regular file, so this result is no test of
    // existence.
    const sTypeCase types[] = {
        {"file", 0x8000},   {"dir", 0x4000},      {"to-file", 0x8000},
        {"to-dir", 0xA000}, {"dangling", 0xA000}, {"missing", 0x8000},
    };
    for (const sTypeCase& c : types)
        EXPECT_EQ(cArchiveManager::GetFileType(temp.filePath(c.name)), c.type) << c.name;

    // The file's owner is the current user, so the owner bits read back as set.
    for (int mode : {0600, 0640, 0644, 0750, 0755, 0711, 0666}) {
        SetMode(temp.filePath("file"), mode);
        EXPECT_EQ(cArchiveManager::GetFilePermissions(temp.filePath("file")), mode) << std::oct << mode;
    }
}

TEST(ArchiveManager, PacksOneFileBesideItself)
{
    QTemporaryDir temp;
    const QByteArray notes = Noise(20000, 3);
    WriteFile(temp.filePath("notes.txt"), notes);
    // ArchiveFile returns nothing here, so success is judged by unpacking the result. The O option
    // sends the entry to standard output, which leaves no second file to confuse with the
    // original.
    cArchiveManager::ArchiveFile(temp.filePath("notes.txt"), cArchiveManager::GzipCompression);
    const sRun notesOut = RunTool("tar", {"-xzOf", temp.filePath("notes.tar.gz"), "notes.txt"});
    ASSERT_EQ(notesOut.exitCode, 0) << notesOut.err.toStdString();
    EXPECT_EQ(notesOut.out, notes);
    EXPECT_EQ(cArchiveManager::GetFileList(temp.filePath("notes.tar.gz")), QStringList{"notes.txt"});

    // The archive's name is the file's own: the file is read whole before it is replaced.
    const QByteArray data = Noise(30000, 4);
    // Packing "data.tar" without compression gives the name "data.tar" again, so input and output
    // are the same path. Afterwards the file must be an archive holding the old content under its
    // own name.
    WriteFile(temp.filePath("data.tar"), data);
    cArchiveManager::ArchiveFile(temp.filePath("data.tar"), cArchiveManager::NoCompression);
    const sRun dataOut = RunTool("tar", {"-xOf", temp.filePath("data.tar"), "data.tar"});
    ASSERT_EQ(dataOut.exitCode, 0) << dataOut.err.toStdString();
    EXPECT_EQ(dataOut.out, data);
}

// An archive is outside input: what one extraction may write is bounded. A compressed file of a
// few kilobytes that unpacks far past the byte limit (zeros, a gzip bomb in small), and one with
// more entries than the entry limit, stop with false; the limits just met still extract.
TEST(ArchiveManager, ExtractionStopsAtItsEntryAndByteLimits)
{
    QTemporaryDir temp;
    // 4 << 20 is 4194304 zero bytes, which gzip shrinks to a small fraction. The ten further files
    // of one byte each raise the number of entries without adding much data.
    WriteFile(temp.filePath("in/zeros.bin"), QByteArray(4 << 20, '\0'));
    for (int i = 0; i < 10; ++i)
        WriteFile(temp.filePath(QStringLiteral("in/f%1").arg(i)), "x");
    ASSERT_TRUE(cArchiveManager::ArchiveDirectory(temp.filePath("in"), temp.filePath("in.tar"),
                                                  cArchiveManager::GzipCompression, nullptr));
    const QString archive = temp.filePath("in.tar.gz");
    ASSERT_LT(QFileInfo(archive).size(), 64 * 1024) << "it is small packed";
    // The sum of all file contents: the zeros and ten single bytes. The byte limit is measured
    // against this figure, so headers and padding do not count.
    const qint64 unpacked = (4 << 20) + 10;
    // Taken from the archive's own listing, so that the limit in the first row is exactly met
    // however many entries the packer wrote. The eleven files are the least it can be.
    const int entries = int(cArchiveManager::GetFileList(archive).size());
    ASSERT_GE(entries, 11);

    const struct
    {
        const char* mName;
        int mMaxEntries;
        qint64 mMaxBytes;
        bool mExtracted;
    } kCases[] = {
        {"both limits just met", entries, unpacked, true},
        {"one entry too many", entries - 1, unpacked, false},
        {"one byte too many", entries, unpacked - 1, false},
        {"a megabyte for four", entries, 1 << 20, false},
    };
    for (const auto& c : kCases) {
        // The folder name combines both limits, which differ from row to row, so no case finds
        // files that an earlier one extracted.
        const QString out = temp.filePath(QStringLiteral("out-%1").arg(c.mMaxEntries) + QString::number(c.mMaxBytes));
        // Held by pointer because error traces are expected only in the refused cases. They are
        // made before Extract runs and end with each pass of the loop.
        std::unique_ptr<vntest::cExpectErrorTraces> refused, fatal;
        if (!c.mExtracted) {
            refused = std::make_unique<vntest::cExpectErrorTraces>(
                ".*(holds more than \\d+ entries|more bytes than the extraction may write).*");
            fatal = std::make_unique<vntest::cExpectErrorTraces>("ERROR: Fatal error.*", 0);
        }
        EXPECT_EQ(cArchiveManager::Extract(archive, out, cArchiveManager::sExtractLimits{c.mMaxEntries, c.mMaxBytes}),
                  c.mExtracted)
            << c.mName;
        if (!c.mExtracted) {
            // Stopping with false is not enough: the file written so far must stay within the
            // limit. If the extraction stopped before reaching the file, its size reads as 0 and
            // the check holds as well.
            EXPECT_LE(QFileInfo(out + "/in/zeros.bin").size(), c.mMaxBytes) << c.mName << ": never past the limit";
        }
    }
    // The defaults are the named limits.
    EXPECT_EQ(cArchiveManager::sExtractLimits{}.mMaxEntries, 4096);
    // The cast comes before the shift because 4 << 30 does not fit a 32-bit int.
    EXPECT_EQ(cArchiveManager::sExtractLimits{}.mMaxBytes, qint64(4) << 30);
    EXPECT_TRUE(cArchiveManager::Extract(archive, temp.filePath("default")));
}

// ---------------------------------------------------------------------------------------------
// Packing failures.

TEST(ArchiveManager, UnequalListsWriteNothing)
{
    QTemporaryDir temp;
    WriteFile(temp.filePath("a"), "a");
    WriteFile(temp.filePath("b"), "b");
    cTraceCapture capture;
    // Two input paths but one archive name: there is no way to pair them, so the call has to
    // refuse before it creates the output file.
    EXPECT_FALSE(cArchiveManager::Archive({temp.filePath("a"), temp.filePath("b")}, 2, {"a"}, temp.filePath("x.tar"),
                                          cArchiveManager::NoCompression, nullptr));
    EXPECT_TRUE(capture.Stop().contains("InputFilePathList count 2 does not match ArchiveFilePathList count 1"));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("x.tar")));
}

TEST(ArchiveManager, UnreadableInputKeepsItsHeaderAndTheRestOfTheArchive)
{
    QTemporaryDir temp;
    WriteFile(temp.filePath("a.txt"), "first");
    const QByteArray last = Noise(9000, 5);
    WriteFile(temp.filePath("c.bin"), last);
    // A link to nothing cannot be opened by any user, whereas a file without read permission could
    // still be opened by root.
    ASSERT_TRUE(QFile::link(temp.filePath("nowhere"), temp.filePath("b.txt")));
    cTraceCapture capture;
    // The total of 9005 is 5 bytes of a.txt and 9000 of c.bin. The call returns false, yet the
    // archive is kept with all three names.
    EXPECT_FALSE(cArchiveManager::Archive({temp.filePath("a.txt"), temp.filePath("b.txt"), temp.filePath("c.bin")},
                                          9005, {"a.txt", "b.txt", "c.bin"}, temp.filePath("x.tar"),
                                          cArchiveManager::NoCompression, nullptr));
    EXPECT_TRUE(capture.Stop().contains("Could not open file " + temp.filePath("b.txt")));
    const sRun listing = RunTool("tar", {"-tf", temp.filePath("x.tar")});
    EXPECT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    EXPECT_EQ(Lines(listing.out), (QStringList{"a.txt", "b.txt", "c.bin"}));
    // The entry after the failed one is read back whole, which shows that the block layout was
    // kept; a misplaced header would make the rest unreadable.
    EXPECT_EQ(RunTool("tar", {"-xOf", temp.filePath("x.tar"), "c.bin"}).out, last);
}

TEST(ArchiveManager, ReportsWhenTheArchiveCannotBeCreated)
{
    QTemporaryDir temp;
    WriteFile(temp.filePath("in/f.txt"), "f");
    WriteFile(temp.filePath("blocker"), "a file where a folder is needed");
    // A folder occupies the archive's name, so the archive cannot be put in place there.
    QDir().mkpath(temp.filePath("taken.tar.gz"));
    // The part below the temporary folder alone is 1010 characters long; with the folder's own
    // path in front, the whole exceeds the limit on path length.
    const QString tooLong = temp.filePath(QString(250, 'n') + "/" + QString(250, 'n') + "/" + QString(250, 'n') + "/" +
                                          QString(250, 'n') + ".tar.gz");

    struct sCase
    {
        QString archive;
        const char* report;
    };
    const sCase cases[] = {
        {temp.filePath("blocker/x.tar.gz"), "Archive destination doesn't exist. Failed to created it"},
        {temp.filePath("taken.tar.gz"), "Could not create archive"},
        {tooLong, "Path too long"},
    };
    for (const sCase& c : cases) {
        // Compared again after the call: a refused run may leave neither a partial file nor a
        // newly made folder behind.
        const auto before = Snapshot(temp.path());
        cTraceCapture capture;
        EXPECT_FALSE(cArchiveManager::ArchiveDirectory(temp.filePath("in"), c.archive, cArchiveManager::GzipCompression,
                                                       nullptr));
        EXPECT_TRUE(capture.Stop().contains(c.report)) << c.report;
        EXPECT_EQ(Snapshot(temp.path()), before) << c.report;
    }
}

TEST(ArchiveManager, FailedWriteLeavesNoArchiveNotEvenAnOldOne)
{
    QTemporaryDir temp;
    WriteFile(temp.filePath("in/big.bin"), Noise(1 << 20, 9));
    WriteFile(temp.filePath("out/data.tar"), "archive of an earlier run");

    cTraceCapture capture;
    // Starts as true, so the later check for false proves that the call itself reported the
    // failure.
    bool written = true;
    {
        // Every write past 64 KiB fails as a full disk would.
        vntest::cFileSizeLimit limit(64 * 1024);
        // If the limit could not be set, the writes would succeed and the checks below would fail
        // for a misleading reason, so the test ends here.
        ASSERT_TRUE(limit.Limited());
        written = cArchiveManager::ArchiveDirectory(temp.filePath("in"), temp.filePath("out/data.tar"),
                                                    cArchiveManager::NoCompression, nullptr);
        // Its outcome is seen only through the folder: the later listing of "in" must hold nothing
        // but big.bin.
        cArchiveManager::ArchiveFile(temp.filePath("in/big.bin"), cArchiveManager::NoCompression);
    }
    // Read after the block has closed, when the size limit is lifted again and ordinary writes in
    // the test work once more.
    const QString report = capture.Stop();

    EXPECT_FALSE(written);
    EXPECT_TRUE(report.contains("ERROR: ")) << report.toStdString();
    EXPECT_TRUE(QDir(temp.filePath("out")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "neither the stale archive nor a partial one remains";
    EXPECT_EQ(QDir(temp.filePath("in")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"big.bin"});

    // With room again the same call succeeds.
    EXPECT_TRUE(cArchiveManager::ArchiveDirectory(temp.filePath("in"), temp.filePath("out/data.tar"),
                                                  cArchiveManager::NoCompression, nullptr));
    EXPECT_EQ(cArchiveManager::GetFileList(temp.filePath("out/data.tar")), QStringList{"in/big.bin"});

    // A small archive waits whole in the file's buffer and fails only as it is flushed: the
    // commit used to take no note of that and put the cut-short archive in place as written.
    WriteFile(temp.filePath("small/note.txt"), "a small file");
    cTraceCapture smallCapture;
    bool smallWritten = true;
    {
        // Even one small file needs a 512-byte header, a 512-byte data block and two closing
        // blocks of zeros, 2048 bytes in all, so a limit of 1000 is sure to be hit.
        vntest::cFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Limited());
        smallWritten = cArchiveManager::ArchiveDirectory(temp.filePath("small"), temp.filePath("out/s.tar"),
                                                         cArchiveManager::NoCompression, nullptr);
    }
    smallCapture.Stop();
    EXPECT_FALSE(smallWritten);
    EXPECT_FALSE(QFile::exists(temp.filePath("out/s.tar")));
}

// ---------------------------------------------------------------------------------------------
// Extraction of archives made elsewhere.

// Builds a tar archive entry by entry with Python's tarfile, which writes any name it is given.
// Entries: {"name", "type": file|dir|sym|hard, "data", "link"}.
const char kTarfileScript[] = R"(
import io, json, sys, tarfile
out, mode, entries = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
with tarfile.open(out, mode, format=tarfile.PAX_FORMAT) as t:
    for e in entries:
        info = tarfile.TarInfo(e["name"])
        data = e.get("data", "").encode()
        info.type = {"file": tarfile.REGTYPE, "dir": tarfile.DIRTYPE,
                     "sym": tarfile.SYMTYPE, "hard": tarfile.LNKTYPE}[e["type"]]
        info.mode = 0o755 if e["type"] == "dir" else 0o644
        info.linkname = e.get("link", "")
        info.size = len(data)
        t.addfile(info, io.BytesIO(data) if data else None)
)";

// One entry for the Python script, which knows the types file, dir, sym and hard. The members are
// bare pointers, so the strings must live until MakeTarfile returns; a temporary made within the
// call's own argument list does.
struct sEntry
{
    const char* name;
    const char* type;
    const char* data;
    const char* link;
};

// Packs the entries in the given order under exactly the given names, including ones GNU tar would
// alter. The mode is handed to tarfile.open, so "w" gives a plain tar and "w:xz" a compressed one.
// The caller has to check the returned exitCode, since a failed run may leave no archive.
sRun MakeTarfile(const QString& path, const char* mode, const std::vector<sEntry>& entries,
                 const QString& outside = QString())
{
    QJsonArray list;
    for (const sEntry& e : entries) {
        // "@OUT@" may stand in a name, a content or a link target and is replaced by the path in
        // outside. The type is passed on as it is.
        const auto fill = [&](const char* text) { return QString::fromUtf8(text).replace("@OUT@", outside); };
        list.append(
            QJsonObject{{"name", fill(e.name)}, {"type", e.type}, {"data", fill(e.data)}, {"link", fill(e.link)}});
    }
    return RunTool("python3", {"-c", kTarfileScript, path, mode, QString::fromUtf8(QJsonDocument(list).toJson())});
}

TEST(ArchiveManager, ExtractsArchivesOfGnuTarAndPython)
{
    QTemporaryDir temp;
    const QByteArray big = Noise(50000, 11);
    WriteFile(temp.filePath("src/Config/big.bin"), big);
    WriteFile(temp.filePath("src/Config/sub/small.txt"), "small");

    struct sMaker
    {
        const char* archive;
        QString program;
        QStringList args;
    };
    const sMaker makers[] = {
        {"gnu.tar", "tar", {"-cf", temp.filePath("gnu.tar"), "Config"}},
        {"gnu.tgz", "tar", {"-czf", temp.filePath("gnu.tgz"), "Config"}},
        {"gnu.tbz", "tar", {"-cjf", temp.filePath("gnu.tbz"), "Config"}},
        {"gnu-posix.tar", "tar", {"--format=posix", "-cf", temp.filePath("gnu-posix.tar"), "Config"}},
    };
    for (const sMaker& m : makers) {
        // Run inside "src" so that the stored names begin with "Config" and not with the temporary
        // folder's path.
        const sRun made = RunTool(m.program, m.args, temp.filePath("src"));
        ASSERT_EQ(made.exitCode, 0) << m.archive << made.err.toStdString();
        const QString into = temp.filePath(QStringLiteral("x/") + m.archive + "/y");
        ASSERT_TRUE(cArchiveManager::Extract(temp.filePath(m.archive), into)) << m.archive;
        EXPECT_EQ(ReadFile(into + "/Config/big.bin"), big) << m.archive;
        EXPECT_EQ(ReadFile(into + "/Config/sub/small.txt"), "small") << m.archive;
        // Four entries: the folders Config and sub, and one file in each. Unlike archives packed
        // by ArchiveDirectory, these hold an entry for the top folder too.
        EXPECT_EQ(cArchiveManager::GetFileList(temp.filePath(m.archive)).size(), 4) << m.archive;
    }

    // Python's tarfile, pax headers, xz compression and a link that stays inside.
    const sRun made = MakeTarfile(temp.filePath("py.tar.xz"), "w:xz",
                                  {{"lib", "dir", "", ""},
                                   {"lib/a.txt", "file", "alpha", ""},
                                   {"lib/b.txt", "hard", "", "lib/a.txt"},
                                   {"lib/c.txt", "sym", "", "a.txt"},
                                   {"./lib/d.txt", "file", "delta", ""}});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The link c.txt holds just "a.txt", which is resolved from its own folder "lib". The name
    // "./lib/d.txt" is extracted as "lib/d.txt", though the listing further down still shows it as
    // stored.
    ASSERT_TRUE(cArchiveManager::Extract(temp.filePath("py.tar.xz"), temp.filePath("py")));
    EXPECT_EQ(ReadFile(temp.filePath("py/lib/b.txt")), "alpha");
    EXPECT_EQ(ReadFile(temp.filePath("py/lib/c.txt")), "alpha");
    EXPECT_EQ(ReadFile(temp.filePath("py/lib/d.txt")), "delta");
    EXPECT_EQ(cArchiveManager::GetFileList(temp.filePath("py.tar.xz")),
              (QStringList{"lib/", "lib/a.txt", "lib/b.txt", "lib/c.txt", "./lib/d.txt"}));
}

// Pairs a way of spoiling an archive with the texts that must all appear in the report. The damage
// functions in the table refer to local variables of the test, so they may only be called while it
// runs.
struct sDamageCase
{
    const char* name;
    std::function<QByteArray(const QByteArray&)> damage;
    std::vector<const char*> reports;
};

TEST(ArchiveManager, DamagedArchivesAreReportedAndRefused)
{
    QTemporaryDir temp;
    WriteFile(temp.filePath("src/D/one.bin"), Noise(5000, 1));
    WriteFile(temp.filePath("src/D/two.bin"), Noise(5000, 2));
    // The two files are named directly and in ustar format, so the archive starts with one.bin's
    // header and has no folder entry or extended header before it. The offset of the second header
    // depends on this.
    ASSERT_EQ(RunTool("tar", {"--format=ustar", "-cf", temp.filePath("good.tar"), "D/one.bin", "D/two.bin"},
                      temp.filePath("src"))
                  .exitCode,
              0);
    // Noise does not compress, so the packed file stays large and cutting it in half is sure to
    // hit the middle of the data.
    WriteFile(temp.filePath("src/Z/big.bin"), Noise(400000, 3));
    ASSERT_EQ(RunTool("tar", {"-czf", temp.filePath("good.tgz"), "Z"}, temp.filePath("src")).exitCode, 0);
    const QByteArray tar = ReadFile(temp.filePath("good.tar"));
    const QByteArray tgz = ReadFile(temp.filePath("good.tgz"));
    // one.bin takes a header and 10 blocks of data; two.bin's header follows at 11 * 512.
    const int second = 11 * 512;

    // Overwriting the first 100 bytes of the second header spoils its name and thereby its
    // checksum. The cut in the next row keeps that header and 1000 of the 5000 bytes it announces,
    // so the header reads well and only the data runs out.
    const sDamageCase cases[] = {
        {"second header garbled",
         [&](const QByteArray&) {
             QByteArray d = tar;
             d.replace(second, 100, QByteArray(100, '\x7f'));
             return d;
         },
         {"Error reading header: "}},
        {"cut inside the second entry's data",
         [&](const QByteArray&) { return tar.left(second + 512 + 1000); },
         {"Fatal error"}},
        {"compressed stream cut short", [&](const QByteArray&) { return tgz.left(tgz.size() / 2); }, {"Fatal error"}},
        {"not an archive", [&](const QByteArray&) { return Noise(4000, 77); }, {"Could not open tar file"}},
    };
    for (const sDamageCase& c : cases) {
        // The position in the table gives each damaged file its own name, from bad-0 to bad-3.
        const QString path = temp.filePath(QStringLiteral("bad-%1").arg(&c - cases));
        WriteFile(path, c.damage(QByteArray()));
        cTraceCapture capture;
        EXPECT_FALSE(cArchiveManager::Extract(path, temp.filePath("out"))) << c.name;
        const QString report = capture.Stop();
        for (const char* r : c.reports)
            EXPECT_TRUE(report.contains(r)) << c.name << ": " << report.toStdString();
    }

    // A missing archive is no crash and no exception: the listing comes back empty, Extract
    // returns false, and the report names the path.
    cTraceCapture capture;
    EXPECT_TRUE(cArchiveManager::GetFileList(temp.filePath("missing.tar")).isEmpty());
    EXPECT_FALSE(cArchiveManager::Extract(temp.filePath("missing.tar"), temp.filePath("out")));
    EXPECT_TRUE(capture.Stop().contains("Could not open tar file " + temp.filePath("missing.tar")));
}

// ---------------------------------------------------------------------------------------------
// Hostile archives: nothing may be written outside the target folder.

struct sCraftCase
{
    const char* name;
    std::vector<sEntry> entries; // "@OUT@" stands for the absolute path of a folder beside the target
    const char* existingLink;    // a link already in the target folder, to "@OUT@", or null
};

void PrintTo(const sCraftCase& c, std::ostream* os)
{
    *os << c.name;
}

class CraftedArchive : public ::testing::TestWithParam<sCraftCase>
{
};

TEST_P(CraftedArchive, WritesNothingOutsideTheTarget)
{
    const sCraftCase& c = GetParam();
    QTemporaryDir temp;
    const QString outside = temp.filePath("outside");
    const QString target = temp.filePath("target");
    WriteFile(outside + "/victim", "precious");
    QDir().mkpath(target);
    // Extracting into a folder that already contains a link to the outside is a case of its own:
    // the archive then needs no link entry to reach the victim.
    if (c.existingLink) {
        ASSERT_TRUE(QFile::link(outside, target + "/" + c.existingLink));
    }

    // A harmless entry goes first. Finding it afterwards shows that Extract had really begun and
    // was stopped by the hostile entry, not by an unreadable archive.
    std::vector<sEntry> entries{{"ok.txt", "file", "fine", ""}};
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    const sRun made = MakeTarfile(temp.filePath("crafted.tar"), "w", entries, outside);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    // Taken after the archive and the victim are in place. The target is skipped since it may
    // change; everything beside it may not.
    const auto before = Snapshot(temp.path(), "target");
    cTraceCapture capture;
    EXPECT_FALSE(cArchiveManager::Extract(temp.filePath("crafted.tar"), target));
    const QString report = capture.Stop();
    EXPECT_TRUE(report.contains("ERROR: ")) << report.toStdString();

    EXPECT_EQ(Snapshot(temp.path(), "target"), before);
    EXPECT_EQ(ReadFile(outside + "/victim"), "precious");
    // A hard link made in the target would change neither the victim's content nor the snapshot,
    // which leaves out the target. Only the link count shows it: 1 means the file has no second
    // name.
    struct stat victim;
    ASSERT_EQ(::stat(QFile::encodeName(outside + "/victim").constData(), &victim), 0);
    EXPECT_EQ(victim.st_nlink, 1u) << "no hard link inside the target reaches the outside file";
    EXPECT_EQ(ReadFile(target + "/ok.txt"), "fine") << "the entries before the hostile one were extracted";
    // This path belongs to the "absolute_root" row and lies outside the temporary folder, where
    // the snapshot cannot see it.
    EXPECT_FALSE(QFileInfo::exists("/abs/evil"));
}

// The rows cover names that climb or are absolute, writes through a link that the archive itself
// or an earlier user of the folder placed, and hard links carrying data that would overwrite the
// file they point to. In the two-entry rows the order matters: the link comes first, then the
// write through it.
const sCraftCase kCrafted[] = {
    {"dotdot", {{"../outside/evil", "file", "pwned", ""}}, nullptr},
    {"dotdot_inside_path", {{"sub/../../outside/evil", "file", "pwned", ""}}, nullptr},
    {"dotdot_onto_victim", {{"../outside/victim", "file", "pwned", ""}}, nullptr},
    {"absolute", {{"@OUT@/evil", "file", "pwned", ""}}, nullptr},
    {"absolute_root", {{"/abs/evil", "file", "pwned", ""}}, nullptr},
    {"absolute_symlink_then_write", {{"link", "sym", "", "@OUT@"}, {"link/evil", "file", "pwned", ""}}, nullptr},
    {"relative_symlink_then_write", {{"link", "sym", "", "../outside"}, {"link/victim", "file", "pwned", ""}}, nullptr},
    {"symlink_to_outside_file_then_overwrite",
     {{"v", "sym", "", "../outside/victim"}, {"v", "file", "pwned", ""}},
     nullptr},
    {"write_through_existing_link", {{"link/victim", "file", "pwned", ""}}, "link"},
    {"hardlink_absolute_with_data", {{"hl", "hard", "pwned", "@OUT@/victim"}}, nullptr},
    {"hardlink_dotdot_with_data", {{"hl", "hard", "pwned", "../outside/victim"}}, nullptr},
    {"hardlink_through_existing_link", {{"hl", "hard", "pwned", "link/victim"}}, "link"},
};

INSTANTIATE_TEST_SUITE_P(Hostile, CraftedArchive, ::testing::ValuesIn(kCrafted),
                         [](const ::testing::TestParamInfo<sCraftCase>& info) { return std::string(info.param.name); });

// GNU tar (and Python's tarfile) store links as they read: one that climbs with ".." but ends
// inside the folder is an ordinary part of a tree and is extracted.
TEST(ArchiveManager, LinksThatClimbButStayInsideAreExtracted)
{
    QTemporaryDir temp;
    WriteFile(temp.filePath("src/Config/big.bin"), "content");
    QDir().mkpath(temp.filePath("src/Config/sub/deep"));
    // QFile::link stores the text as given, so these targets stay relative and are resolved from
    // the folder of each link. From "sub/deep", for example, "../../big.bin" climbs two levels and
    // ends in "Config".
    ASSERT_TRUE(QFile::link("../big.bin", temp.filePath("src/Config/sub/up")));
    ASSERT_TRUE(QFile::link("sub/../big.bin", temp.filePath("src/Config/round")));
    ASSERT_TRUE(QFile::link("../../big.bin", temp.filePath("src/Config/sub/deep/top")));
    ASSERT_TRUE(QFile::link("..", temp.filePath("src/Config/sub/parent")));
    const sRun made = RunTool("tar", {"-czf", temp.filePath("links.tgz"), "Config"}, temp.filePath("src"));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    cTraceCapture capture;
    EXPECT_TRUE(cArchiveManager::Extract(temp.filePath("links.tgz"), temp.filePath("out")));
    EXPECT_FALSE(capture.Stop().contains("ERROR"));
    // The last path goes through the link "parent", which leads from "sub" back to "Config", and
    // so reads the same file by way of a folder link.
    for (const char* link : {"Config/sub/up", "Config/round", "Config/sub/deep/top", "Config/sub/parent/big.bin"})
        EXPECT_EQ(ReadFile(temp.filePath("out/") + link), "content") << link;
    EXPECT_EQ(QFileInfo(temp.filePath("out/Config/sub/up")).symLinkTarget(), temp.filePath("out/Config/big.bin"));
}

// One arrangement of links to pack and extract. In the tree, a null second member makes a folder
// and any other text is a link's target, where "@ROOT@" stands for the path of the output folder.
struct sLinkCase
{
    const char* name;
    // Made in the source folder, in order: "name -> target" for a link, "name/" for a folder.
    std::vector<std::pair<const char*, const char*>> tree;
    const char* existingLink;   // "name -> target" already in the output folder ("@OUT@": outside), or null
    const char* mustNotBeThere; // in the output folder afterwards
};

void PrintTo(const sLinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinksThroughTheFolder : public ::testing::TestWithParam<sLinkCase>
{
};

// A link is judged by where it leads once the links already in the folder are followed, and
// again when the archive is done: no entry may come to resolve outside through another link.
TEST_P(LinksThroughTheFolder, ALinkThatLeadsOutsideThroughAnotherIsRefused)
{
    const sLinkCase& c = GetParam();
    QTemporaryDir temp;
    const QString outside = temp.filePath("outside");
    const QString target = temp.filePath("target");
    WriteFile(outside + "/victim", "precious");
    WriteFile(temp.filePath("src/ok.txt"), "fine");
    // Collects the names in the order in which they are to be stored. ok.txt leads, so its
    // presence later shows that the extraction got under way.
    QStringList order{"ok.txt"};
    for (const auto& [name, link] : c.tree) {
        const QString path = temp.filePath("src/") + name;
        if (!link)
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(QFile::link(QString::fromUtf8(link).replace("@ROOT@", target), path)) << name;
        order << QString::fromUtf8(name);
    }
    // Entries in exactly this order: a link may come before the link it passes through.
    const sRun made =
        RunTool("tar", QStringList{"-cf", temp.filePath("links.tar"), "--no-recursion"} + order, temp.filePath("src"));
    // The --no-recursion option above is what preserves the order: without it, naming the folder
    // "sub" would store its content at once, ahead of the entries listed between them.
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    QDir().mkpath(target);
    // Placed in the output folder before the extraction, so the links in the archive can lead
    // through something the archive does not contain.
    if (c.existingLink) {
        const QStringList link = QString::fromUtf8(c.existingLink).split(" -> ");
        ASSERT_TRUE(QFile::link(QString(link[1]).replace("@OUT@", outside), target + "/" + link[0]));
    }

    const auto before = Snapshot(temp.path(), "target");
    cTraceCapture capture;
    EXPECT_FALSE(cArchiveManager::Extract(temp.filePath("links.tar"), target));
    const QString report = capture.Stop();
    EXPECT_TRUE(report.contains("leads outside")) << report.toStdString();
    // isSymLink looks at the link itself, so it would also find one whose target does not exist.
    // The refused link must be absent even if it had already been made when the final check ran.
    EXPECT_FALSE(QFileInfo(target + "/" + c.mustNotBeThere).isSymLink()) << c.mustNotBeThere;
    EXPECT_EQ(Snapshot(temp.path(), "target"), before);
    EXPECT_EQ(ReadFile(target + "/ok.txt"), "fine");
    // The output folder must still be a real folder; a link put in its place would send later
    // writes elsewhere.
    EXPECT_TRUE(QFileInfo(target).isDir() && !QFileInfo(target).isSymLink());
}

// In the first row "x" leads to "evil/victim", and since "evil" points outside, "x" does as well
// although its text looks harmless. In "climbing_past_the_top" the first ".." leaves "sub" and the
// second leaves the output folder. An absolute target is refused even when it names the output
// folder itself.
const sLinkCase kLinkCases[] = {
    {"through_an_absolute_link_already_there", {{"x", "evil/victim"}}, "evil -> @OUT@", "x"},
    {"through_a_climbing_link_already_there", {{"y", "hop/outside/victim"}}, "hop -> ..", "y"},
    // "a" is checked while "sub/b" is not there yet; once it is, "a" leads above the folder.
    {"through_a_link_that_comes_later", {{"sub", nullptr}, {"a", "sub/b/.."}, {"sub/b", ".."}}, nullptr, "a"},
    {"climbing_past_the_top", {{"sub", nullptr}, {"sub/z", "../../outside/victim"}}, nullptr, "sub/z"},
    {"absolute_even_inside", {{"w", "@ROOT@"}}, nullptr, "w"},
};

INSTANTIATE_TEST_SUITE_P(Table, LinksThroughTheFolder, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<sLinkCase>& info) { return std::string(info.param.name); });

// An entry named "." is the output folder itself: as a file or a link it replaced the folder (and
// the extraction reported success). Only a folder entry "./", as GNU tar writes when it packs
// ".", is let through, and changes nothing.
TEST(ArchiveManager, EntriesNamingTheOutputFolderItselfAreRefused)
{
    QTemporaryDir temp;
    const QString outside = temp.filePath("outside");
    QDir().mkpath(outside);
    QDir().mkpath(temp.filePath("src"));
    ASSERT_TRUE(QFile::link(outside, temp.filePath("src/l")));
    // GNU tar's transform option renames the stored entry from "l" to ".", a name that cannot be
    // given to a real link on disk.
    ASSERT_EQ(RunTool("tar", {"-cf", temp.filePath("dotlink.tar"), "--transform=s,^l$,.,", "l"}, temp.filePath("src"))
                  .exitCode,
              0);
    // Confirms that the renaming took effect; otherwise the test would pass an ordinary link and
    // prove nothing about ".".
    ASSERT_EQ(cArchiveManager::GetFileList(temp.filePath("dotlink.tar")), QStringList{"."});
    // Found by fuzzing the reader: mtree, one of the formats the library takes, in 14 bytes.
    WriteFile(temp.filePath("dotfile.mtree"), QByteArray(". type=file\n\n\n"));
    WriteFile(temp.filePath("dotslash.mtree"), QByteArray("./. type=link link=/\n"));

    for (const char* archive : {"dotlink.tar", "dotfile.mtree", "dotslash.mtree"}) {
        SCOPED_TRACE(archive);
        const QString into = temp.filePath(QStringLiteral("out-") + archive);
        // Makes the output folder and puts a file into it. If the folder were replaced by a file
        // or a link, this file would no longer be found there.
        WriteFile(into + "/keep.txt", "kept");
        cTraceCapture capture;
        EXPECT_FALSE(cArchiveManager::Extract(temp.filePath(archive), into));
        const QString report = capture.Stop();
        EXPECT_TRUE(report.contains("would replace")) << report.toStdString();
        EXPECT_TRUE(QFileInfo(into).isDir());
        EXPECT_FALSE(QFileInfo(into).isSymLink());
        EXPECT_EQ(ReadFile(into + "/keep.txt"), "kept");
    }
    EXPECT_TRUE(QDir(outside).isEmpty());

    // GNU tar's "./" folder entry, from packing ".".
    WriteFile(temp.filePath("tree/a.txt"), "alpha");
    ASSERT_EQ(RunTool("tar", {"-cf", temp.filePath("dot.tar"), "-C", temp.filePath("tree"), "."}).exitCode, 0);
    ASSERT_EQ(cArchiveManager::GetFileList(temp.filePath("dot.tar")), (QStringList{"./", "./a.txt"}));
    const QString into = temp.filePath("out-dot");
    QDir().mkpath(into);
    // Narrowed to the owner before the extraction. The entry "./" carries the mode of the packed
    // folder, and if that were applied here, other users could gain access to the output folder.
    SetMode(into, 0700);
    EXPECT_TRUE(cArchiveManager::Extract(temp.filePath("dot.tar"), into));
    EXPECT_EQ(ReadFile(into + "/a.txt"), "alpha");
    EXPECT_EQ(QFileInfo(into).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions())
        << "the folder entry does not reach the output folder itself";
}

// A link stored under a name ending in "/." is made without it; the final check of the links
// must find it under that name, or a later entry can still turn it outside unseen ("a/." ->
// "sub/b/..", then "sub/b" -> "..": "a" leads to the folder's parent) and Extract says success.
TEST(ArchiveManager, ALinkStoredWithATrailingDotIsCheckedAgainAtTheEnd)
{
    QTemporaryDir temp;
    const QString target = temp.filePath("target");
    // Built with Python's tarfile because the name "a/." has to be stored as it stands. The folder
    // "sub" comes first, so that the later link "sub/b" has a place to go.
    const sRun made = MakeTarfile(temp.filePath("dot.tar"), "w",
                                  {{"sub", "dir", "", ""}, {"a/.", "sym", "", "sub/b/.."}, {"sub/b", "sym", "", ".."}});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    cTraceCapture capture;
    EXPECT_FALSE(cArchiveManager::Extract(temp.filePath("dot.tar"), target));
    const QString report = capture.Stop();
    EXPECT_TRUE(report.contains("leads outside")) << report.toStdString();
    // At the moment it is made, "a" leads nowhere because "sub/b" is still missing. The check has
    // to find it again once all entries are done, and no link may remain.
    EXPECT_FALSE(QFileInfo(target + "/a").isSymLink())
        << "a link to " << QFileInfo(target + "/a").canonicalFilePath().toStdString();
}

TEST(ArchiveManager, GnuTarDotDotEntryStaysInside)
{
    QTemporaryDir temp;
    WriteFile(temp.filePath("src/victim"), "pwned");
    WriteFile(temp.filePath("outside/victim"), "precious");
    // The P option keeps the leading "../", which GNU tar would otherwise strip from the stored
    // names.
    const sRun made = RunTool("tar", {"-cPf", temp.filePath("gnu.tar"), "--transform=s,^,../outside/,", "victim"},
                              temp.filePath("src"));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // Makes sure the archive really carries the climbing name, so that the refusal below is due to
    // Extract and not to tar having altered it.
    ASSERT_EQ(cArchiveManager::GetFileList(temp.filePath("gnu.tar")), QStringList{"../outside/victim"});

    const auto before = Snapshot(temp.path(), "target");
    cTraceCapture capture;
    EXPECT_FALSE(cArchiveManager::Extract(temp.filePath("gnu.tar"), temp.filePath("target")));
    EXPECT_TRUE(capture.Stop().contains("../outside/victim"));
    EXPECT_EQ(Snapshot(temp.path(), "target"), before);
}

TEST(ArchiveManager, OverlongPathsAreRefusedNotCut)
{
    QTemporaryDir temp;
    // Each folder name has 200 characters, which a file system accepts; only the sum is too long,
    // with 1010 characters below the target folder's own path.
    const QString deep = QString(200, 'd');
    const QString longName = QStringList{deep, deep, deep, deep, deep, "f.txt"}.join('/');
    // The stored name fits tar's pax headers but not below the target within 1023 bytes.
    const sRun made =
        MakeTarfile(temp.filePath("long.tar"), "w",
                    {{"ok.txt", "file", "fine", ""}, {longName.toUtf8().constData(), "file", "long", ""}});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    cTraceCapture capture;
    EXPECT_FALSE(cArchiveManager::Extract(temp.filePath("long.tar"), temp.filePath("t")));
    const QString archivePath = temp.filePath(QString(250, 'a') + "/" + QString(250, 'a') + "/" + QString(250, 'a') +
                                              "/" + QString(250, 'a') + ".tar");
    EXPECT_FALSE(cArchiveManager::Extract(archivePath, temp.filePath("t2")));
    const QString report = capture.Stop();
    EXPECT_TRUE(report.contains("Path too long '" + temp.filePath("t/") + deep)) << report.toStdString();
    EXPECT_TRUE(report.contains("Path too long '" + temp.filePath("aaa"))) << report.toStdString();
    EXPECT_EQ(ReadFile(temp.filePath("t/ok.txt")), "fine");
    // Not even the first folder of the overlong path may exist, so the length has to be checked
    // before any part of the path is created. The same holds for "t2", where the archive's own
    // path was too long.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("t/") + deep));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("t2")));
}

} // namespace
