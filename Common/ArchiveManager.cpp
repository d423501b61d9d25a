#include "Common/ArchiveManager.h"

#include "Common/Misc/SaveFile.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Paths are held in 1024-byte buffers elsewhere in the system; longer ones are refused, never cut.
constexpr int kMaxPathBytes = 1023;
constexpr qint64 kCopyWindowBytes = 8192;
constexpr size_t kReadBlockBytes = 10240;

const char kTarSuffix[] = "tar";
const char kBzip2Suffix[] = "bz2";
const char kGzipSuffix[] = "gz";

constexpr int kRegularFileType = 0x8000;
constexpr int kSymbolicLinkType = 0xA000;
constexpr int kDirectoryType = 0x4000;

// Ownership is never restored: archives come from other machines and users.
constexpr int kExtractFlags = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_ACL |
                              ARCHIVE_EXTRACT_FFLAGS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                              ARCHIVE_EXTRACT_SECURE_SYMLINKS;
// ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS is not set because every entry is rewritten to an
// absolute path below the destination; absolute entry names are refused before that instead.

QByteArray LocalPath(const QString& path)
{
    return QFile::encodeName(path);
}

bool PathTooLong(const QString& path)
{
    if (LocalPath(path).size() <= kMaxPathBytes)
        return false;
    DEBUG_ERR_TRACE("Path too long '%s'", qPrintable(path));
    return true;
}

const char* ErrorText(struct archive* archive)
{
    const char* text = archive_error_string(archive);
    return text ? text : "unknown error";
}

const char* EntryName(struct archive_entry* entry)
{
    const char* name = archive_entry_pathname(entry);
    return name ? name : "";
}

qint64 SecondsOf(const QDateTime& time)
{
    return time.isValid() ? time.toSecsSinceEpoch() : 0;
}

// A failed write must not leave an older archive behind that looks like this run's result.
void RemoveStaleArchive(const QString& archiveFile)
{
    const QFileInfo info(archiveFile);
    if ((info.isFile() || info.isSymLink()) && !QFile::remove(archiveFile))
        DEBUG_ERR_TRACE("Could not remove stale archive %s", qPrintable(archiveFile));
}

/// One archive being written to a temporary file that replaces the target only when complete.
/// Lives on the stack of one packing call.
class cArchiveWriter
{
public:
    explicit cArchiveWriter(const QString& archiveFile)
        : mFile(archiveFile)
    {
    }

    ~cArchiveWriter()
    {
        if (mArchive)
            archive_write_free(mArchive);
        if (mFile.isOpen())
            mFile.cancelWriting();
    }

    cArchiveWriter(const cArchiveWriter&) = delete;
    cArchiveWriter& operator=(const cArchiveWriter&) = delete;

    bool Open(cArchiveManager::eCompressionType type)
    {
        if (!mFile.open(QIODevice::WriteOnly)) {
            DEBUG_ERR_TRACE("Could not create archive %s: %s", qPrintable(mFile.fileName()),
                            qPrintable(mFile.errorString()));
            return false;
        }
        mArchive = archive_write_new();
        int result = ARCHIVE_OK;
        if (type == cArchiveManager::GzipCompression)
            result = archive_write_add_filter_gzip(mArchive);
        else if (type == cArchiveManager::Bzip2Compression)
            result = archive_write_add_filter_bzip2(mArchive);
        if (result == ARCHIVE_OK)
            result = archive_write_set_format_ustar(mArchive);
        // A regular file needs no padding of its last block.
        if (result == ARCHIVE_OK)
            result = archive_write_set_bytes_in_last_block(mArchive, 1);
        if (result == ARCHIVE_OK)
            result = archive_write_open2(mArchive, this, nullptr, &cArchiveWriter::Write, nullptr, nullptr);
        if (result != ARCHIVE_OK) {
            DEBUG_ERR_TRACE("Could not open archive %s for writing: %s", qPrintable(mFile.fileName()),
                            ErrorText(mArchive));
            return false;
        }
        return true;
    }

    struct archive* Handle() const { return mArchive; }

    /// Whether the file refused data; the archive cannot be complete then.
    bool WriteFailed() const { return mWriteFailed; }

    /// Finishes the archive and puts it in place; false when any of it could not be written.
    bool Close()
    {
        const int result = archive_write_close(mArchive);
        if (result != ARCHIVE_OK) {
            DEBUG_ERR_TRACE("Error %d writing archive %s: %s", result, qPrintable(mFile.fileName()),
                            ErrorText(mArchive));
            return false;
        }
        archive_write_free(mArchive);
        mArchive = nullptr;
        if (mWriteFailed || !CommitWhole(mFile)) {
            DEBUG_ERR_TRACE("Could not write archive %s: %s", qPrintable(mFile.fileName()),
                            qPrintable(mFile.errorString()));
            return false;
        }
        return true;
    }

private:
    // A write error is remembered rather than handed to the library: after a failed write
    // this libarchive cannot close its output stage and loses its buffers, so the packing
    // loop stops on WriteFailed() and the archive is closed normally and then discarded.
    static la_ssize_t Write(struct archive*, void* clientData, const void* buffer, size_t length)
    {
        auto* self = static_cast<cArchiveWriter*>(clientData);
        if (!self->mWriteFailed &&
            self->mFile.write(static_cast<const char*>(buffer), qint64(length)) != qint64(length))
            self->mWriteFailed = true;
        return la_ssize_t(length);
    }

    QSaveFile mFile;
    struct archive* mArchive = nullptr;
    bool mWriteFailed = false;
};

enum class eEntryResult
{
    Written,
    EntryFailed,   // reported; the archive goes on
    ArchiveFailed, // the archive itself cannot be written any more
};

eEntryResult WriteEntry(cArchiveWriter& writer, const QString& inputPath, const QString& storedPath,
                        qint64& bytesWritten, qint64 totalBytes, cArchiveProgressListener* listener)
{
    struct archive* archive = writer.Handle();
    const QFileInfo info(inputPath);
    const int type = cArchiveManager::GetFileType(inputPath);
    const qint64 size = type == kRegularFileType && info.isFile() ? info.size() : 0;

    struct archive_entry* entry = archive_entry_new();
    archive_entry_copy_pathname(entry, storedPath.toLocal8Bit().constData());
    archive_entry_set_size(entry, size);
    const QString owner = info.owner();
    if (!owner.isEmpty())
        archive_entry_copy_uname(entry, owner.toLocal8Bit().constData());
    const QString group = info.group();
    if (!group.isEmpty())
        archive_entry_copy_gname(entry, group.toLocal8Bit().constData());
    archive_entry_set_atime(entry, SecondsOf(info.lastRead()), 0);
    const QDateTime birth = info.birthTime();
    if (birth.isValid()) {
        archive_entry_set_birthtime(entry, birth.toSecsSinceEpoch(), 0);
        archive_entry_set_ctime(entry, birth.toSecsSinceEpoch(), 0);
    }
    archive_entry_set_mtime(entry, SecondsOf(info.lastModified()), 0);
    archive_entry_set_filetype(entry, unsigned(type));
    archive_entry_set_perm(entry, unsigned(cArchiveManager::GetFilePermissions(inputPath)));

    eEntryResult outcome = eEntryResult::Written;
    const int header = archive_write_header(archive, entry);
    archive_entry_free(entry);
    if (header != ARCHIVE_OK) {
        DEBUG_ERR_TRACE("Error %d writing archive header %s", header, ErrorText(archive));
        if (header == ARCHIVE_FATAL)
            return eEntryResult::ArchiveFailed;
        outcome = eEntryResult::EntryFailed;
        if (header < ARCHIVE_WARN)
            return outcome; // the entry was not started; no data may follow
    }

    if (info.isDir())
        return outcome;
    QFile file(inputPath);
    if (!file.open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Could not open file %s", qPrintable(inputPath));
        return eEntryResult::EntryFailed;
    }
    // Read in fixed windows rather than mapping: constant memory, and a file that shrinks
    // meanwhile gives a short read instead of a bus error. The writer pads a short entry.
    char window[kCopyWindowBytes];
    qint64 remaining = size;
    while (remaining > 0) {
        const qint64 got = file.read(window, qMin(remaining, kCopyWindowBytes));
        if (got <= 0) {
            DEBUG_ERR_TRACE("Could not read file %s", qPrintable(inputPath));
            return eEntryResult::EntryFailed;
        }
        const la_ssize_t put = archive_write_data(archive, window, size_t(got));
        if (put != got || writer.WriteFailed()) {
            DEBUG_ERR_TRACE("Error writing %s to archive: %s", qPrintable(inputPath), ErrorText(archive));
            return eEntryResult::ArchiveFailed;
        }
        remaining -= got;
        bytesWritten += got;
        if (listener)
            listener->Progress(bytesWritten, totalBytes);
    }
    return outcome;
}

// True when a stored name is absolute or climbs with "..": it could land outside the folder.
bool LeavesFolder(const QByteArray& path)
{
    if (path.startsWith('/'))
        return true;
    for (const QByteArray& part : path.split('/')) {
        if (part == "..")
            return true;
    }
    return false;
}

// The names of a path, without the empty and "." ones.
QList<QByteArray> PathParts(const QByteArray& path)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/'))
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    return parts;
}

// Links followed at most while resolving one path, as the system itself allows.
constexpr int kMaxLinksFollowed = 40;

// Follows path from the folder `from` (names below root) as the system would, reading the
// symbolic links that are on disk below root by then. False when the path leaves root: through
// "..", through a link to an absolute place outside root, or through too long a chain of links.
// Names that do not exist (yet) are taken as they read. On success `from` holds the result.
bool ResolvesInside(const QByteArray& root, QList<QByteArray>& from, const QByteArray& path)
{
    QList<QByteArray> pending = PathParts(path);
    int linksFollowed = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part == "..") {
            if (from.isEmpty())
                return false;
            from.removeLast();
            continue;
        }
        from.append(part);
        const QByteArray onDisk = root + '/' + from.join('/');
        struct stat status;
        if (lstat(onDisk.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            continue;
        if (++linksFollowed > kMaxLinksFollowed)
            return false;
        char buffer[kMaxPathBytes + 1];
        const ssize_t length = readlink(onDisk.constData(), buffer, sizeof buffer);
        if (length <= 0 || length > kMaxPathBytes)
            return false;
        QByteArray target(buffer, int(length));
        from.removeLast();
        if (target.startsWith('/')) {
            // A link made by something else may name a place below root by its whole path.
            if (target != root && !target.startsWith(root + '/'))
                return false;
            from.clear();
            target = target.mid(root.size());
        }
        pending = PathParts(target) + pending;
    }
    return true;
}

// Whether a symbolic link stored at `name` (below root) with `target` leads anywhere outside
// root, given what is on disk now: an absolute target always counts as leaving.
bool LinkLeadsOutside(const QByteArray& root, const QByteArray& name, const QByteArray& target)
{
    if (target.isEmpty() || target.startsWith('/'))
        return true;
    QList<QByteArray> at;
    QList<QByteArray> parent = PathParts(name);
    if (!parent.isEmpty())
        parent.removeLast();
    return !ResolvesInside(root, at, parent.join('/')) || !ResolvesInside(root, at, target);
}

enum class eEntryCheck
{
    Extract, // rewritten below root
    Skip,    // nothing to do (a folder entry naming the output folder itself)
    Refuse,  // reported
};

// Rewrites the entry's names to absolute paths below root after checking them, so that
// extraction never depends on the working directory.
eEntryCheck RedirectEntry(struct archive_entry* entry, const QByteArray& root)
{
    const char* name = archive_entry_pathname(entry);
    if (!name || !*name) {
        DEBUG_ERR_TRACE("Refusing archive entry without a usable name");
        return eEntryCheck::Refuse;
    }
    const QByteArray relative(name);
    if (LeavesFolder(relative)) {
        DEBUG_ERR_TRACE("Refusing archive entry '%s' that leads outside %s", name, root.constData());
        return eEntryCheck::Refuse;
    }
    // "." (or "./", ".//.") names the output folder itself: anything but a folder there would
    // replace it. GNU tar stores "./" as a folder when it packs "."; that one is already here.
    if (PathParts(relative).isEmpty()) {
        if (archive_entry_filetype(entry) == AE_IFDIR)
            return eEntryCheck::Skip;
        DEBUG_ERR_TRACE("Refusing archive entry '%s' that would replace %s itself", name, root.constData());
        return eEntryCheck::Refuse;
    }
    const QByteArray target = root + '/' + relative;
    if (target.size() > kMaxPathBytes) {
        DEBUG_ERR_TRACE("Path too long '%s'", target.constData());
        return eEntryCheck::Refuse;
    }

    if (const char* link = archive_entry_hardlink(entry)) {
        const QByteArray linkRelative(link);
        const QByteArray linkTarget = root + '/' + linkRelative;
        // The linked file must be named without any symbolic link on its way, nor be one.
        QList<QByteArray> reached;
        struct stat status;
        if (LeavesFolder(linkRelative) || PathParts(linkRelative).isEmpty() || linkTarget.size() > kMaxPathBytes ||
            !ResolvesInside(root, reached, linkRelative) || reached != PathParts(linkRelative) ||
            (lstat(linkTarget.constData(), &status) == 0 && S_ISLNK(status.st_mode))) {
            DEBUG_ERR_TRACE("Refusing hard link '%s' to '%s'", name, link);
            return eEntryCheck::Refuse;
        }
        archive_entry_copy_hardlink(entry, linkTarget.constData());
    }

    // A link may climb with ".." as long as it ends below root, also through the links already
    // there; the links made later are checked again once all are there (CheckMadeLinks).
    if (const char* link = archive_entry_symlink(entry)) {
        if (LinkLeadsOutside(root, relative, QByteArray(link))) {
            DEBUG_ERR_TRACE("Refusing symbolic link '%s' to '%s' that leads outside %s", name, link, root.constData());
            return eEntryCheck::Refuse;
        }
    }

    archive_entry_copy_pathname(entry, target.constData());
    return eEntryCheck::Extract;
}

// A later entry can change where an earlier link leads (a link under a name the earlier one
// passes through): every link this extraction made is checked again against the finished tree,
// and one that now leads outside is removed. False when any was.
bool CheckMadeLinks(const QByteArray& root, const QList<QByteArray>& madeLinks)
{
    bool allInside = true;
    for (const QByteArray& relative : madeLinks) {
        const QByteArray path = root + '/' + relative;
        char buffer[kMaxPathBytes + 1];
        const ssize_t length = readlink(path.constData(), buffer, sizeof buffer);
        if (length <= 0)
            continue; // replaced by a later entry, or gone
        if (!LinkLeadsOutside(root, relative, QByteArray(buffer, int(length))))
            continue;
        allInside = false;
        if (::unlink(path.constData()) == 0)
            DEBUG_ERR_TRACE("Removed symbolic link '%s' that leads outside %s through a later entry",
                            relative.constData(), root.constData());
        else
            DEBUG_ERR_TRACE("Could not remove symbolic link '%s' that leads outside %s", relative.constData(),
                            root.constData());
    }
    return allInside;
}

enum class eExtractResult
{
    Extracted,
    EntryFailed, // reported; the next entry may still be extracted
    Fatal,       // reported; reading or writing cannot go on
};

// Writes one entry to disk. Unlike archive_read_extract2, which turns a refused entry into a
// mere warning, a refusal here is reported and counted as a failure.
// bytesLeft: what the extraction may still write; going past it is fatal (reported).
eExtractResult ExtractEntry(struct archive* reader, struct archive_entry* entry, struct archive* disk,
                            qint64& bytesLeft)
{
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > bytesLeft) {
        DEBUG_ERR_TRACE("Could not extract %s: it holds more bytes than the extraction may write", EntryName(entry));
        return eExtractResult::Fatal;
    }
    const auto failed = [&](struct archive* where, int result) {
        DEBUG_ERR_TRACE("Could not extract %s: %s", EntryName(entry), ErrorText(where));
        return result == ARCHIVE_FATAL ? eExtractResult::Fatal : eExtractResult::EntryFailed;
    };
    const int header = archive_write_header(disk, entry);
    if (header < ARCHIVE_WARN)
        return failed(disk, header);
    if (header != ARCHIVE_OK)
        DEBUG_TRACE("Extracting %s: %s", EntryName(entry), ErrorText(disk));
    if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) > 0) {
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader, &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_WARN) {
                failed(reader, read);
                return eExtractResult::Fatal;
            }
            if (qint64(size) > bytesLeft) {
                DEBUG_ERR_TRACE("Could not extract %s: the archive unpacks to more bytes than the extraction "
                                "may write",
                                EntryName(entry));
                return eExtractResult::Fatal;
            }
            bytesLeft -= qint64(size);
            const la_ssize_t written = archive_write_data_block(disk, block, size, offset);
            if (written < ARCHIVE_WARN)
                return failed(disk, int(written));
        }
    }
    const int finished = archive_write_finish_entry(disk);
    if (finished < ARCHIVE_WARN)
        return failed(disk, finished);
    return eExtractResult::Extracted;
}

// A reader for any format and compression the library knows; null, with a report, when the
// file cannot be opened as an archive.
struct archive* OpenArchiveForReading(const QString& archiveFile)
{
    struct archive* reader = archive_read_new();
    archive_read_support_filter_all(reader);
    archive_read_support_format_all(reader);
    if (archive_read_open_filename(reader, LocalPath(archiveFile).constData(), kReadBlockBytes) != ARCHIVE_OK) {
        DEBUG_ERR_TRACE("Could not open tar file %s", qPrintable(archiveFile));
        archive_read_free(reader);
        return nullptr;
    }
    return reader;
}

} // namespace

QString cArchiveManager::GetCompleteSuffix(eCompressionType type)
{
    const QString tar = QString::fromLatin1(kTarSuffix);
    switch (type) {
    case NoCompression: return tar;
    case Bzip2Compression: return tar + QLatin1Char('.') + QLatin1String(kBzip2Suffix);
    case GzipCompression: return tar + QLatin1Char('.') + QLatin1String(kGzipSuffix);
    }
    return QString();
}

QString cArchiveManager::GetArchiveFileName(QString archiveFile, eCompressionType type)
{
    // Backslashes first, so that they separate folders just as "/" does.
    archiveFile.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString wanted = GetCompleteSuffix(type);
    const QString current = QFileInfo(archiveFile).completeSuffix();
    if (current == wanted)
        return archiveFile;
    archiveFile.chop(current.size());
    if (!archiveFile.endsWith(QLatin1Char('.')))
        archiveFile += QLatin1Char('.');
    return archiveFile + wanted;
}

int cArchiveManager::GetFileType(QString path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return kRegularFileType;
    if (info.isSymLink())
        return kSymbolicLinkType;
    if (info.isDir())
        return kDirectoryType;
    return kRegularFileType;
}

int cArchiveManager::GetFilePermissions(QString path)
{
    const QFile::Permissions rights = QFileInfo(path).permissions();
    struct sBit
    {
        QFile::Permission right;
        int bit;
    };
    // The *User rights are the current user's, which is what a reader of the archive gets.
    static const sBit kBits[] = {
        {QFile::ReadUser, 0400},  {QFile::WriteUser, 0200},  {QFile::ExeUser, 0100},
        {QFile::ReadGroup, 0040}, {QFile::WriteGroup, 0020}, {QFile::ExeGroup, 0010},
        {QFile::ReadOther, 0004}, {QFile::WriteOther, 0002}, {QFile::ExeOther, 0001},
    };
    int mode = 0;
    for (const sBit& b : kBits) {
        if (rights & b.right)
            mode |= b.bit;
    }
    return mode;
}

QStringList cArchiveManager::GetRecursiveFilePathList(QString directory, qint64& totalBytes)
{
    totalBytes = 0;
    QStringList paths;
    QDirIterator it(QFileInfo(directory).absoluteFilePath(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths.append(it.next());
        const QFileInfo info = it.fileInfo();
        if (info.isFile())
            totalBytes += info.size();
    }
    return paths;
}

QStringList cArchiveManager::GetArchiveFilePathList(QStringList paths, QString basePath)
{
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    for (QString& path : paths) {
        if (path.startsWith(basePath))
            path.remove(0, basePath.size());
    }
    return paths;
}

bool cArchiveManager::ArchiveDirectory(QString inputDirectory, QString archiveFile, eCompressionType type,
                                       cArchiveProgressListener* listener)
{
    const QFileInfo input(inputDirectory);
    if (!input.exists()) {
        DEBUG_ERR_TRACE("Input directory %s does not exist", qPrintable(input.absoluteFilePath()));
        return false;
    }
    const QString archivePath = GetArchiveFileName(archiveFile, type);
    if (PathTooLong(archivePath))
        return false;
    qint64 totalBytes = 0;
    const QStringList paths = GetRecursiveFilePathList(inputDirectory, totalBytes);
    const QString base = QFileInfo(QDir::cleanPath(input.absoluteFilePath())).absolutePath();
    const QStringList stored = GetArchiveFilePathList(paths, base);

    if (!QDir().mkpath(QFileInfo(archivePath).absolutePath())) {
        DEBUG_ERR_TRACE("Archive destination doesn't exist. Failed to created it");
        return false;
    }
    return Archive(paths, totalBytes, stored, archivePath, type, listener);
}

bool cArchiveManager::Archive(const QStringList& inputPaths, qint64 totalBytes, const QStringList& archivePaths,
                              QString archiveFile, eCompressionType type, cArchiveProgressListener* listener)
{
    if (inputPaths.size() != archivePaths.size()) {
        DEBUG_ERR_TRACE("InputFilePathList count %d does not match ArchiveFilePathList count %d",
                        int(inputPaths.size()), int(archivePaths.size()));
        return false;
    }
    if (PathTooLong(archiveFile))
        return false;
    cArchiveWriter writer(archiveFile);
    if (!writer.Open(type)) {
        RemoveStaleArchive(archiveFile);
        return false;
    }
    if (listener)
        listener->Progress(0, totalBytes);

    bool entriesWritten = true;
    bool archiveBroken = false;
    qint64 bytesWritten = 0;
    for (int i = 0; i < inputPaths.size() && !archiveBroken; ++i) {
        if (archivePaths[i].size() >= kMaxPathBytes + 1) {
            DEBUG_ERR_TRACE("Path too long '%s'", qPrintable(archivePaths[i]));
            entriesWritten = false;
            continue;
        }
        switch (WriteEntry(writer, inputPaths[i], archivePaths[i], bytesWritten, totalBytes, listener)) {
        case eEntryResult::Written: break;
        case eEntryResult::EntryFailed: entriesWritten = false; break;
        case eEntryResult::ArchiveFailed: archiveBroken = true; break;
        }
    }
    const bool closed = writer.Close() && !archiveBroken;
    if (listener)
        listener->Complete();
    if (!closed) {
        RemoveStaleArchive(archiveFile);
        return false;
    }
    return entriesWritten;
}

void cArchiveManager::ArchiveFile(QString file, eCompressionType type)
{
    const QString archivePath = GetArchiveFileName(file, type);
    if (PathTooLong(file) || PathTooLong(archivePath))
        return;
    cArchiveWriter writer(archivePath);
    if (!writer.Open(type)) {
        RemoveStaleArchive(archivePath);
        return;
    }
    qint64 bytesWritten = 0;
    const eEntryResult result = WriteEntry(writer, file, QFileInfo(file).fileName(), bytesWritten, 0, nullptr);
    if (!writer.Close() || result == eEntryResult::ArchiveFailed)
        RemoveStaleArchive(archivePath);
}

bool cArchiveManager::Extract(QString archiveFile, QString outputDirectory)
{
    return Extract(archiveFile, outputDirectory, sExtractLimits{});
}

bool cArchiveManager::Extract(QString archiveFile, QString outputDirectory, const sExtractLimits& limits)
{
    if (PathTooLong(archiveFile))
        return false;
    if (!QDir().mkpath(outputDirectory)) {
        DEBUG_ERR_TRACE("Could not make output directory %s",
                        qPrintable(QFileInfo(outputDirectory).absoluteFilePath()));
        return false;
    }
    // Without links in the folder's own path, the library's link check sees only the entries'.
    const QString root = QFileInfo(outputDirectory).canonicalFilePath();
    if (root.isEmpty() || PathTooLong(root)) {
        DEBUG_ERR_TRACE("Could not make output directory %s",
                        qPrintable(QFileInfo(outputDirectory).absoluteFilePath()));
        return false;
    }
    const QByteArray rootBytes = LocalPath(root);
    qint64 bytesLeft = limits.mMaxBytes;
    const QStorageInfo storage(root);
    if (storage.isValid() && storage.bytesAvailable() >= 0)
        bytesLeft = std::min(bytesLeft, storage.bytesAvailable());
    int entriesLeft = limits.mMaxEntries;

    struct archive* reader = OpenArchiveForReading(archiveFile);
    if (!reader)
        return false;
    struct archive* disk = archive_write_disk_new();
    archive_write_disk_set_options(disk, kExtractFlags);

    bool reachedEnd = false;
    bool everyEntry = true;
    // Below root, under the names they were made at: without "." parts ("a/." is made as "a"),
    // since reading a link through a trailing "." follows it and its check would be skipped.
    QList<QByteArray> madeLinks;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int header = archive_read_next_header(reader, &entry);
        if (header == ARCHIVE_EOF) {
            reachedEnd = true;
            break;
        }
        if (header != ARCHIVE_OK) {
            DEBUG_ERR_TRACE("Error reading header: %s", ErrorText(reader));
            if (header < ARCHIVE_WARN) {
                DEBUG_ERR_TRACE("Fatal error");
                break;
            }
            if (header == ARCHIVE_RETRY) {
                // No entry came with it; the reader goes on from the next header it finds.
                everyEntry = false;
                continue;
            }
        }
        if (--entriesLeft < 0) {
            DEBUG_ERR_TRACE("Could not extract %s: it holds more than %d entries", qPrintable(archiveFile),
                            limits.mMaxEntries);
            everyEntry = false;
            break;
        }
        const QByteArray relative(EntryName(entry));
        const bool isLink = archive_entry_symlink(entry) != nullptr;
        const eEntryCheck check = RedirectEntry(entry, rootBytes);
        if (check == eEntryCheck::Skip)
            continue;
        if (check == eEntryCheck::Refuse) {
            everyEntry = false;
            continue;
        }
        const eExtractResult extracted = ExtractEntry(reader, entry, disk, bytesLeft);
        if (extracted == eExtractResult::Extracted && isLink)
            madeLinks.append(PathParts(relative).join('/'));
        if (extracted == eExtractResult::Fatal) {
            DEBUG_ERR_TRACE("Fatal error");
            break;
        }
        if (extracted == eExtractResult::EntryFailed)
            everyEntry = false;
    }
    if (!CheckMadeLinks(rootBytes, madeLinks))
        everyEntry = false;
    // Closing the writer applies the folders' deferred permissions and times.
    archive_write_close(disk);
    archive_write_free(disk);
    archive_read_free(reader);
    return reachedEnd && everyEntry;
}

QStringList cArchiveManager::GetFileList(QString archiveFile)
{
    QStringList names;
    struct archive* reader = OpenArchiveForReading(archiveFile);
    if (!reader)
        return names;
    struct archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name)
            name = archive_entry_pathname(entry);
        names.append(QString::fromUtf8(name ? name : ""));
        archive_read_data_skip(reader);
    }
    if (archive_read_free(reader) != ARCHIVE_OK)
        DEBUG_ERR_TRACE("Could not release tar file %s", qPrintable(archiveFile));
    return names;
}
