// Library archives: user entries exported to and imported from ".lba" files (gzip tar).
#include "SystemManager/Library/LibraryManager.h"

#include "Common/ArchiveManager.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Misc/SaveFile.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Library/LibraryEntry.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>
#include <QtCore/QUrl>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

const char* const kLibraryArchiveExtension = ".lba";
const char* const kExportStagingName = "systemmanagerexportlib";
const char* const kImportStagingName = "systemmanagerimportlib";
const char* const kArchiveFolderName = "Libraries";

// Nothing is normalised here: an empty folder gives "/name", a path at the file system root.
// Callers therefore have to rule out an empty folder before they use the result.
QString Child(const QString& folder, const QString& name)
{
    return folder + QDir::separator() + name;
}

} // namespace

// The table is indexed by the type number, so its order has to follow the type constants and a new
// type needs its title at the same position. ValidType guards the index; a type outside the range
// yields "Unknown" instead of reading past the table.
QString cLibraryManager::libraryTitle(int type) const
{
    static const char* const kTitles[kNumberOfTypes] = {
        "Input Channel Library", "Zone Channel Library", "2-Way XOver Library", "3-Way XOver Library",
        "4-Way XOver Library",   "PEQ Library",          "GEQ Library",         "Gate Library",
        "Compressor Library",    "Delay Library",        "Limiter Library",     "ANC Library",
        "Selector Library",
    };
    return ValidType(type) ? QString::fromLatin1(kTitles[type]) : QStringLiteral("Unknown");
}

// The folder is made on first use and then shared by export and import, which stay apart through
// their own staging names inside it. An empty string means it could not be created; a later call
// tries again, because an invalid folder object is replaced.
QString cLibraryManager::PrivateTemporaryFolder()
{
    // Staging in the shared temporary folder under a fixed name would let another user plant
    // links or read the exported entries; a folder of this run (0700) gives neither.
    if (!mPrivateFolder || !mPrivateFolder->isValid())
        mPrivateFolder = std::make_unique<QTemporaryDir>();
    return mPrivateFolder->isValid() ? QDir(mPrivateFolder->path()).absolutePath() : QString();
}

void cLibraryManager::SetAllSelected(const QList<QObject*>& entries, bool selected)
{
    // The cast is unchecked, so the list may hold nothing but cLibraryEntry objects.
    for (QObject* entry : entries)
        static_cast<cLibraryEntry*>(entry)->setSelected(selected); // emits only on a change
}

// Copies through a QSaveFile, which collects the data in a temporary file and takes the place of
// the target only on commit. Until then an existing file at the destination keeps its old
// contents, whichever step fails.
bool cLibraryManager::ReplaceFileWithCopy(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        // A read gives up to 65536 bytes, 0 at the end and a negative number on error. A file of
        // 150000 bytes arrives as 65536, 65536 and 18928, then 0 ends the loop. An empty source
        // ends it at once and an empty target is committed.
        const qint64 n = source.read(buffer, sizeof(buffer));
        if (n < 0) {
            target.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        // A short write counts as failure, since going on would leave a gap in the copy.
        if (target.write(buffer, n) != n) {
            target.cancelWriting();
            return false;
        }
    }
    return CommitWhole(target);
}

bool cLibraryManager::ReplaceEntryWithCopy(const QString& from, const QString& to)
{
    // True for a link whose target is missing as well, so a dangling link is also replaced rather
    // than followed.
    if (!QFileInfo(to).isSymLink())
        return ReplaceFileWithCopy(from, to);
    // A save file writes where a link leads: the copy is made beside the link and renamed over
    // it, which replaces the link itself and leaves whatever it pointed at alone.
    QFile source(from);
    // The temporary file has to be in the same folder as the destination, because rename cannot
    // move a file between file systems. Each early return below leaves its auto-removal on, which
    // deletes the partial copy.
    QTemporaryFile target(to + QStringLiteral(".XXXXXX"));
    if (!source.open(QIODevice::ReadOnly) || !target.open())
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof(buffer));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (target.write(buffer, n) != n)
            return false;
    }
    // Flush hands Qt's buffer to the system and fsync waits for the disk. Both come before the
    // rename, so that the entry's name is not given to contents that a crash could still lose.
    if (!target.flush() || ::fsync(target.handle()) != 0)
        return false;
    if (std::rename(QFile::encodeName(target.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The file now goes by the entry's name and belongs to the library, so the temporary object
    // must no longer try to delete anything.
    target.setAutoRemove(false);
    return true;
}

// ---- Export ----

void cLibraryManager::exportUserLibraries(QUrl Location)
{
    // Failures in this method do not return early: they clear ok, the remaining steps are skipped,
    // and control still reaches the clean-up, the dialog and the release of the busy state at the
    // end.
    const QString base = PrivateTemporaryFolder();
    const QString staging = base.isEmpty() ? QString() : Child(base, QString::fromLatin1(kExportStagingName));
    if (!staging.isEmpty())
        QDir(staging).removeRecursively();

    // The test is case-sensitive: "backup" becomes "backup.lba", and "backup.LBA" becomes
    // "backup.LBA.lba".
    QString destination = Location.toLocalFile();
    if (!destination.endsWith(QLatin1String(kLibraryArchiveExtension), Qt::CaseSensitive))
        destination += QLatin1String(kLibraryArchiveExtension);

    // The location itself is tested, not destination, which is no longer empty once the extension
    // has been appended.
    bool ok = !staging.isEmpty() && !Location.toLocalFile().isEmpty();
    // With no staging folder this path would lie at the root, but ok is already false then and
    // nothing is created there.
    const QString libraries = Child(staging, QString::fromLatin1(kArchiveFolderName));
    ok = ok && QDir().mkpath(cFileLocations::UserLibraryPath()) && QDir().mkpath(libraries);

    // The two lists run in parallel: the file at one position of inputs is stored under the name
    // at the same position of members, so they must grow together.
    QStringList inputs;
    QStringList members;
    qint64 totalBytes = 0;
    const QString extension = QString::fromLatin1(LIBRARY_FILE_EXTENSION);
    for (QObject* object : mUserEntries) {
        if (!ok)
            break;
        const cLibraryEntry* entry = static_cast<cLibraryEntry*>(object);
        if (!entry->selected())
            continue;
        const QString folder = FolderForEntryType(entry->libraryTypeInt());
        const QString fileName = entry->name() + extension;
        const QString stagedFolder = Child(libraries, folder);
        const QString staged = Child(stagedFolder, fileName);
        // QFile::copy refuses to overwrite, which is why staging was emptied first. One entry that
        // cannot be copied ends the whole export, so no archive lacking a selected entry is
        // delivered.
        if (!QDir().mkpath(stagedFolder) ||
            !QFile::copy(Child(UserFolder(entry->libraryTypeInt()), fileName), staged)) {
            DEBUG_ERR_TRACE("Unable to copy library entry %s/%s for export", qUtf8Printable(folder),
                            qUtf8Printable(entry->name()));
            ok = false;
            break;
        }
        inputs << staged;
        // The member name repeats the layout that ReadArchiveEntries searches,
        // Libraries/folder/file. Changing one side without the other would make exported archives
        // import as empty.
        members << QString::fromLatin1(kArchiveFolderName) + QLatin1Char('/') + folder + QLatin1Char('/') + fileName;
        // Measured on the staged copy, because that is the file that gets archived; the original
        // could change in the meantime.
        totalBytes += QFileInfo(staged).size();
    }

    // Only the entry files go in: the importer needs no folder members.
    const QString archive = cArchiveManager::GetArchiveFileName(Child(staging, QStringLiteral("libsarchived.tar")),
                                                                cArchiveManager::GzipCompression);
    ok =
        ok && cArchiveManager::Archive(inputs, totalBytes, members, archive, cArchiveManager::GzipCompression, nullptr);
    // The previous file at the destination goes only when the new archive is there whole.
    ok = ok && ReplaceFileWithCopy(archive, destination);
    if (!ok)
        DEBUG_ERR_TRACE("Library export to %s failed", qUtf8Printable(destination));
    if (!staging.isEmpty())
        QDir(staging).removeRecursively();

    mUnit.ShowMainDialog(ok ? QStringLiteral("Export complete") : QStringLiteral("Library export failed"), false);
    mUnit.SetIsBusy(false);
}

// ---- Import ----

bool cLibraryManager::setImportArchive(QUrl Location)
{
    // Must come before the path is set anew, as it deletes the folder that the old path names
    // along with the entries listed from it.
    clearImportArchive();
    const QString base = PrivateTemporaryFolder();
    mImportArchivePath = base.isEmpty() ? QString() : Child(base, QString::fromLatin1(kImportStagingName));
    if (!mImportArchivePath.isEmpty())
        QDir(mImportArchivePath).removeRecursively();
    if (mImportArchivePath.isEmpty() || !QDir().mkpath(mImportArchivePath)) {
        DEBUG_ERR_TRACE("Unable to create temporary path for library restore");
        mUnit.ShowMainDialog(QStringLiteral("Library import failed\nUnable to create temporary path"), false);
        mUnit.SetIsBusy(false);
        return false;
    }
    // The archive is outside input: Extract keeps every entry inside the staging folder, and the
    // limits stop an archive that unpacks into far more than entry files ever need.
    // No file named: the archive library would read the standard input instead.
    if (Location.toLocalFile().isEmpty()) {
        DEBUG_ERR_TRACE("No library archive named; nothing is imported");
        clearImportArchive();
        mUnit.ShowMainDialog(QStringLiteral("Library import failed\nUnable to read archive"), false);
        mUnit.SetIsBusy(false);
        return false;
    }
    cArchiveManager::sExtractLimits limits;
    limits.mMaxEntries = kMaxArchiveEntries;
    limits.mMaxBytes = kMaxArchiveBytes;
    if (!cArchiveManager::Extract(Location.toLocalFile(), mImportArchivePath, limits)) {
        // A partly refused archive is not half imported.
        DEBUG_ERR_TRACE("The library archive %s could not be read whole; nothing is imported",
                        qUtf8Printable(Location.toLocalFile()));
        clearImportArchive();
        mUnit.ShowMainDialog(QStringLiteral("Library import failed\nUnable to read archive"), false);
        mUnit.SetIsBusy(false);
        return false;
    }
    ReadArchiveEntries();
    if (mArchiveEntries.isEmpty()) {
        // An empty file (or one that unpacks to no entry file) is no library archive: it is not
        // offered as one with nothing in it.
        DEBUG_ERR_TRACE("The library archive %s holds no library entry; nothing is imported",
                        qUtf8Printable(Location.toLocalFile()));
        clearImportArchive();
        mUnit.ShowMainDialog(QStringLiteral("Library import failed\nUnable to read archive"), false);
        mUnit.SetIsBusy(false);
        return false;
    }
    // The unpacked files stay in staging, since the listed entries hold only name and type and
    // importArchiveLibraries copies from there. The busy state is left as it was; only the failure
    // paths release it.
    return true;
}

// Appends to mArchiveEntries without emptying it, so the caller clears the list first. The change
// signal goes out on both ways out, including when nothing was found.
void cLibraryManager::ReadArchiveEntries()
{
    const QString extension = QString::fromLatin1(LIBRARY_FILE_EXTENSION);
    const QString libraries = Child(mImportArchivePath, QString::fromLatin1(kArchiveFolderName));
    const QFileInfo librariesInfo(libraries);
    // isDir follows links, so a link to a folder would pass it; the separate link test is what
    // keeps the reading inside staging.
    if (mImportArchivePath.isEmpty() || librariesInfo.isSymLink() || !librariesInfo.isDir()) {
        if (librariesInfo.isSymLink())
            DEBUG_ERR_TRACE("Library archive: \"%s\" is a link; not read", kArchiveFolderName);
        emit archiveLibraryEntriesChanged();
        return;
    }
    // Only the folders of known types are visited; anything else in the archive is passed over.
    for (int type = 0; type < kNumberOfTypes; ++type) {
        const QFileInfo folderInfo(Child(libraries, FolderForEntryType(type)));
        if (folderInfo.isSymLink()) {
            DEBUG_ERR_TRACE("Library archive: folder %s is a link; not read", qUtf8Printable(FolderForEntryType(type)));
            continue;
        }
        if (!folderInfo.isDir())
            continue;
        // QDir::System adds broken links and special files to the listing, so that they reach the
        // check below and are reported instead of silently missing.
        const QFileInfoList files =
            QDir(folderInfo.filePath())
                .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QFileInfo& file : files) {
            const QString fileName = file.fileName();
            if (!fileName.endsWith(extension, Qt::CaseSensitive))
                continue;
            const QString name = fileName.left(fileName.size() - extension.size());
            // An entry the library could not hold as a file of its own, or one that is no plain
            // file, would be copied as something other than an entry.
            if (file.isSymLink() || !file.isFile() || !NameCharactersValid(name)) {
                DEBUG_ERR_TRACE("Library archive entry %s/%s is not a valid entry file; not listed",
                                qUtf8Printable(FolderForEntryType(type)), qUtf8Printable(fileName));
                continue;
            }
            // Created without a parent: the list holds the entry until clearImportArchive
            // schedules its deletion.
            mArchiveEntries.append(new cLibraryEntry(name, true, type));
        }
    }
    // Being stable, the sort keeps the by-name order of the folder listing within each type.
    std::stable_sort(mArchiveEntries.begin(), mArchiveEntries.end(), [](const QObject* a, const QObject* b) {
        return static_cast<const cLibraryEntry*>(a)->libraryTypeInt() <
               static_cast<const cLibraryEntry*>(b)->libraryTypeInt();
    });
    emit archiveLibraryEntriesChanged();
}

bool cLibraryManager::importArchiveLibrariesCollide() const
{
    for (const QObject* object : mArchiveEntries) {
        const cLibraryEntry* entry = static_cast<const cLibraryEntry*>(object);
        // The type is used as an index into mEntriesByType just below, so an invalid one has to be
        // skipped here.
        if (!entry->selected() || !ValidType(entry->libraryTypeInt()))
            continue;
        // Names are compared with case, and only within the same type: a gate and a compressor
        // entry of the same name do not collide.
        for (const QObject* listed : mEntriesByType[entry->libraryTypeInt()])
            if (static_cast<const cLibraryEntry*>(listed)->name() == entry->name())
                return true;
    }
    return false;
}

// Existing entries of the same name are replaced without asking; importArchiveLibrariesCollide
// lets the caller find that out beforehand. Unlike export, a failed entry is counted and the
// others are still imported.
void cLibraryManager::importArchiveLibraries()
{
    const QString extension = QString::fromLatin1(LIBRARY_FILE_EXTENSION);
    const QString libraries = Child(mImportArchivePath, QString::fromLatin1(kArchiveFolderName));
    int failed = 0;
    for (QObject* object : mArchiveEntries) {
        const cLibraryEntry* entry = static_cast<cLibraryEntry*>(object);
        if (!entry->selected())
            continue;
        const int type = entry->libraryTypeInt();
        const QString fileName = entry->name() + extension;
        const QString source = Child(Child(libraries, FolderForEntryType(type)), fileName);
        const QString userFolder = UserFolder(type);
        const QFileInfo sourceInfo(source);
        // Checked again: the staging folder could have changed since it was listed.
        const bool ok = !sourceInfo.isSymLink() && sourceInfo.isFile() && QDir().mkpath(userFolder) &&
                        ReplaceEntryWithCopy(source, Child(userFolder, fileName));
        if (!ok) {
            DEBUG_ERR_TRACE("Unable to import library entry %s/%s", qUtf8Printable(FolderForEntryType(type)),
                            qUtf8Printable(entry->name()));
            ++failed;
        }
    }
    // Only after the loop, because this deletes both the source files and the entry objects the
    // loop works on.
    clearImportArchive();
    QString message = QStringLiteral("Library import complete");
    if (failed > 0)
        message += QStringLiteral("\n%1 entries not imported").arg(failed);
    mUnit.ShowMainDialog(message, false);
    // Runs once the copies are in the user folders, so that the refreshed lists can include them.
    updateAll();
    mUnit.SetIsBusy(false);
}

void cLibraryManager::clearImportArchive()
{
    if (!mImportArchivePath.isEmpty())
        QDir(mImportArchivePath).removeRecursively();
    // deleteLater keeps the objects alive until control returns to the event loop, so code still
    // holding one during this call does not touch freed memory. The list is emptied before the
    // signal, so listeners no longer find them there.
    for (QObject* entry : mArchiveEntries)
        entry->deleteLater();
    mArchiveEntries.clear();
    emit archiveLibraryEntriesChanged();
}
