/*
 * Exercises RecursivelyRemoveDirectory and DetermineFreeDiskSpace on real files in a temporary
 * folder. The removal tests build a small tree, call the function and then check both what is left
 * on disk and what was printed, since a removal that meets no obstacle has to be silent. The case
 * of missing rights runs in a child process, because rights once given up cannot be regained, and
 * its output comes back through a file. Free space is compared with what statvfs reports for the
 * same folder.
 */
#include "UnitFirmware/Core/System/DiskUtilities.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Leaves a file of one byte, replacing earlier content. The parent folder must exist already, as
// QFile does not create it; otherwise the result is false.
bool Touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

class DiskUtilitiesTest : public ::testing::Test
{
protected:
    // Joins relative unchanged, so a trailing separator reaches the function under test.
    QString Path(const QString& relative) const { return mDir.path() + QLatin1Char('/') + relative; }
    bool MakeFolder(const QString& relative) const { return QDir().mkpath(Path(relative)); }
    // Each test has its own fixture object and so starts with an empty folder, which is deleted
    // with its content when the fixture goes.
    QTemporaryDir mDir;
};

TEST_F(DiskUtilitiesTest, RemovesATreeWithHiddenEntriesAndTheParentsItLeavesEmpty)
{
    ASSERT_TRUE(MakeFolder(QStringLiteral("keep/outer/tree/sub/deeper")));
    ASSERT_TRUE(MakeFolder(QStringLiteral("keep/outer/tree/.hidden-folder")));
    ASSERT_TRUE(Touch(Path(QStringLiteral("keep/outer/tree/file"))));
    ASSERT_TRUE(Touch(Path(QStringLiteral("keep/outer/tree/.hidden"))));
    ASSERT_TRUE(Touch(Path(QStringLiteral("keep/outer/tree/sub/deeper/file"))));
    ASSERT_TRUE(Touch(Path(QStringLiteral("keep/sibling"))));

    vntest::cTraceCapture capture;
    // The folder's path as the profile folder is given: with a trailing separator.
    RecursivelyRemoveDirectory(Path(QStringLiteral("keep/outer/tree/")));
    EXPECT_TRUE(capture.Stop().isEmpty());

    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("keep/outer/tree"))));
    // Its parent was left empty and goes too; the next one still holds a file and stays.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("keep/outer"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("keep/sibling"))));
}

TEST_F(DiskUtilitiesTest, APathThatDoesNotExistChangesNothingAndIsNotReported)
{
    ASSERT_TRUE(Touch(Path(QStringLiteral("file"))));
    vntest::cTraceCapture capture;
    RecursivelyRemoveDirectory(Path(QStringLiteral("missing/folder")));
    // QDir reads an empty path as the current directory, so the null string is a case of its own.
    RecursivelyRemoveDirectory(QString());
    EXPECT_TRUE(capture.Stop().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("file"))));
}

// Following a link to a folder would delete files that lie outside the folder being removed.
TEST_F(DiskUtilitiesTest, SymbolicLinksAreRemovedAsLinksAndTheirTargetsKept)
{
    ASSERT_TRUE(MakeFolder(QStringLiteral("target/inner")));
    ASSERT_TRUE(Touch(Path(QStringLiteral("target/precious"))));
    ASSERT_TRUE(Touch(Path(QStringLiteral("target/inner/precious"))));
    ASSERT_TRUE(MakeFolder(QStringLiteral("tree")));
    ASSERT_TRUE(MakeFolder(QStringLiteral("holder")));
    ASSERT_TRUE(Touch(Path(QStringLiteral("holder/other"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("target")), Path(QStringLiteral("tree/folder-link"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("target/precious")), Path(QStringLiteral("tree/file-link"))));
    // QFileInfo::exists follows links and is false for this one, so a removal that relied on it
    // would leave the link behind and could not remove the tree.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("nowhere")), Path(QStringLiteral("tree/broken-link"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("target")), Path(QStringLiteral("holder/link"))));

    vntest::cTraceCapture capture;
    RecursivelyRemoveDirectory(Path(QStringLiteral("tree")));
    // The path itself may be a link: only the link goes, and its folder holds other entries.
    RecursivelyRemoveDirectory(Path(QStringLiteral("holder/link/")));
    EXPECT_TRUE(capture.Stop().isEmpty());

    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("tree"))).exists());
    // Asks about the link itself: exists() would answer for the target, which is meant to survive.
    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("holder/link"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("holder/other"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("target/precious"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("target/inner/precious"))));
}

/// Runs RecursivelyRemoveDirectory(path) in a child process without the right to delete in
/// folders it does not own, and returns what it printed.
QString RemoveWithoutRights(const QString& path, const QString& outputFile)
{
    const QByteArray output = QFile::encodeName(outputFile);
    // The group is changed before the user, because setgid needs the rights that setuid gives
    // away.
    const pid_t child = fork();
    if (child == 0) {
        // Opened while the child still has its rights, so that the descriptor stays writable
        // whatever the later user may create there.
        const int fd = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
            _exit(2);
        // As the administrator every removal succeeds: become nobody.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        RecursivelyRemoveDirectory(path);
        // _exit does not flush stdio buffers, so without this the messages would be lost.
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    // A failed fork, a signal and the exit codes 2 and 3 all end here. The text holds neither
    // expected message, so the caller's checks fail and show it.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child failed");
    QFile file(outputFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The temporary folder needs 0755 as well: QTemporaryDir creates it for its owner alone, and the
// child as nobody could not reach "locked" inside it.
TEST_F(DiskUtilitiesTest, AFileThatCannotBeRemovedIsReportedAndItsFolderStays)
{
    ASSERT_TRUE(MakeFolder(QStringLiteral("locked")));
    ASSERT_TRUE(Touch(Path(QStringLiteral("locked/stuck"))));
    // Readable and searchable for everyone, writable by nobody: its entries cannot be removed.
    ASSERT_EQ(chmod(QFile::encodeName(mDir.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(Path(QStringLiteral("locked"))).constData(), 0555), 0);

    const QString printed =
        RemoveWithoutRights(Path(QStringLiteral("locked")), mDir.path() + QStringLiteral("-output.txt"));
    // The output lies beside mDir, not in it, so the fixture's clean-up does not reach it.
    QFile::remove(mDir.path() + QStringLiteral("-output.txt"));
    // Without write permission on the folder, QTemporaryDir could not delete the file in it when
    // the test runs as an ordinary user.
    chmod(QFile::encodeName(Path(QStringLiteral("locked"))).constData(), 0755);

    EXPECT_TRUE(printed.contains(QStringLiteral("Unable to remove file: ") + Path(QStringLiteral("locked/stuck"))))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Unable to remove directory: ") + Path(QStringLiteral("locked"))))
        << printed.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("locked/stuck"))));
}

TEST_F(DiskUtilitiesTest, FreeDiskSpaceIsWhatTheVolumeOffersTheUser)
{
    struct statvfs volume;
    ASSERT_EQ(statvfs(QFile::encodeName(mDir.path()).constData(), &volume), 0);
    // f_bavail leaves out the blocks reserved for the administrator and counts in units of
    // f_frsize: 1000 blocks of 4096 bytes give 4096000. Both are widened before the product so
    // that it cannot overflow a 32-bit type.
    const qint64 expected = qint64(volume.f_bavail) * qint64(volume.f_frsize);
    const qint64 measured = DetermineFreeDiskSpace(mDir.path());
    // Other programs write to the same volume meanwhile.
    EXPECT_NEAR(double(measured), double(expected), 512.0 * 1024 * 1024);
    // On a nearly full volume the tolerance above would let 0 or -1 pass.
    EXPECT_GT(measured, 0);
    // A failure is -1, which keeps it apart from a full volume's 0.
    EXPECT_EQ(DetermineFreeDiskSpace(Path(QStringLiteral("no/such/folder"))), -1);
}

} // namespace
