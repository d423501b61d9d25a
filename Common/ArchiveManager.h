#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

/// Receives the progress of a packing run; owned by the caller, called on the packing thread.
class cArchiveProgressListener
{
public:
    virtual ~cArchiveProgressListener() = default;

    /// Bytes of file data written so far in this run, and the total expected.
    virtual void Progress(qint64 bytesWritten, qint64 totalBytes) = 0;
    virtual void Complete() = 0;
};

/// Packs folders and files into tar archives (ustar, plain, bzip2 or gzip), and lists and
/// unpacks archives of any format libarchive reads. Stateless: every operation is static and
/// may run on any thread at the same time as the others.
class cArchiveManager
{
public:
    enum eCompressionType
    {
        NoCompression = 0,
        Bzip2Compression = 1,
        GzipCompression = 2,
    };

    cArchiveManager() = default;

    /// Packs every file and folder below inputDirectory (hidden ones excepted), stored relative
    /// to its parent, into archiveFile renamed by the compression's suffix. Creates the
    /// destination folder. Returns false and reports when anything could not be written.
    static bool ArchiveDirectory(QString inputDirectory, QString archiveFile, eCompressionType type,
                                 cArchiveProgressListener* listener);

    /// Writes inputPaths[i] under archivePaths[i] into archiveFile. totalBytes is only handed to
    /// the listener. The archive is written to a temporary file and replaces archiveFile only
    /// once complete; when it cannot be written, no archive is left at archiveFile.
    static bool Archive(const QStringList& inputPaths, qint64 totalBytes, const QStringList& archivePaths,
                        QString archiveFile, eCompressionType type, cArchiveProgressListener* listener);

    /// Packs one file into an archive beside it, stored under its bare file name.
    static void ArchiveFile(QString file, eCompressionType type);

    /// What one extraction may write: archives are outside input, and a small file may unpack
    /// into millions of entries or gigabytes (a gzip bomb).
    struct sExtractLimits
    {
        int mMaxEntries = kMaxExtractEntries;
        qint64 mMaxBytes = kMaxExtractBytes;
    };
    static constexpr int kMaxExtractEntries = 4096;
    static constexpr qint64 kMaxExtractBytes = qint64(4) * 1024 * 1024 * 1024;

    /// Unpacks archiveFile below outputDirectory (made when missing). Entries that would land
    /// outside it or replace it (absolute paths, "..", a name that is only "." unless it is a
    /// folder, writing through symbolic links, links that lead out also through the links
    /// already there, hard links to outside files) are refused and reported; the others are
    /// extracted. A link may climb with ".." while it stays inside. True only when the archive
    /// was read to its end and every entry extracted. Never changes the working directory;
    /// restores permissions and times but not ownership.
    /// More entries than limits.mMaxEntries, or more file bytes than limits.mMaxBytes or than
    /// the output folder's file system has free, stop the extraction with a report (false).
    static bool Extract(QString archiveFile, QString outputDirectory);
    static bool Extract(QString archiveFile, QString outputDirectory, const sExtractLimits& limits);

    /// Entry path names in archive order; empty when the archive cannot be opened.
    static QStringList GetFileList(QString archiveFile);

    /// "tar", "tar.bz2" or "tar.gz"; empty for an unknown type.
    static QString GetCompleteSuffix(eCompressionType type);

    /// POSIX file type: 0x8000 file (also a link to one), 0xA000 other link, 0x4000 folder.
    static int GetFileType(QString path);

    /// Nine POSIX mode bits: the owner's are the current user's rights.
    static int GetFilePermissions(QString path);

    /// Absolute paths of every non-hidden file and folder below directory (links are listed,
    /// not followed); totalBytes is set to the sum of the regular files' sizes.
    static QStringList GetRecursiveFilePathList(QString directory, qint64& totalBytes);

    /// Each path with basePath (and a following "/") taken off its front.
    static QStringList GetArchiveFilePathList(QStringList paths, QString basePath);

    /// The archive name rule: archiveFile with its complete suffix replaced by the type's, and
    /// backslashes turned into slashes.
    static QString GetArchiveFileName(QString archiveFile, eCompressionType type);
};
