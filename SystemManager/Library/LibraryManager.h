#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class cConnectedUnit;
class cLibraryEntry;
class QTemporaryDir;
class QUrl;

/// The object types of a library entry file.
enum eLibraryEntryObjectType
{
    LIBRARY_ENTRY_OBJECT_DELAY = 0,
    LIBRARY_ENTRY_OBJECT_GATE = 1,
    LIBRARY_ENTRY_OBJECT_GATE_SCF = 2,
    LIBRARY_ENTRY_OBJECT_COMP = 3,
    // 4 names no object: never written, ignored on recall.
    LIBRARY_ENTRY_OBJECT_GEQ = 5,
    LIBRARY_ENTRY_OBJECT_PEQ = 6,
    LIBRARY_ENTRY_OBJECT_GEQ_PEQ = 7,
    LIBRARY_ENTRY_OBJECT_LIMITER = 8,
    LIBRARY_ENTRY_OBJECT_SOURCE_SELECT = 9,
    LIBRARY_ENTRY_OBJECT_ANC = 10,
    LIBRARY_ENTRY_OBJECT_XOVER_LEVELS = 11,
};

/// One object of an entry: its type and its current-store block as the unit object sent it.
struct sLibraryEntryObject
{
    UBYTE mType = 0;
    std::vector<UBYTE> mBlock;
};

/// The editor's preset library ("SM Library Manager"): lists the factory and user entries of each
/// type, names, renames and deletes user entries, and stores and recalls entries through the unit
/// objects' current stores, one lookup or request at a time. Made by the system manager, released
/// with UnregisterAndDeleteLater; lists and invokables on the GUI thread, EntrypointMessage and
/// FoundObject on the Syscall thread.
/// Lock order: the poll (dispatch) lock, then mLibraryMutex; nothing holding mLibraryMutex takes
/// the poll lock or calls an operation that takes mLibraryMutex.
class cLibraryManager : public cQObjectCppOwned, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(
        QList<QObject*> libraryEntriesForSelectedType READ libraryEntriesForSelectedType NOTIFY libraryEntriesChanged)
    Q_PROPERTY(QList<QObject*> userLibraryEntries READ userLibraryEntries NOTIFY userLibraryEntriesChanged)
    Q_PROPERTY(QList<QObject*> archiveLibraryEntries READ archiveLibraryEntries NOTIFY archiveLibraryEntriesChanged)
    Q_PROPERTY(int selectedType READ selectedType WRITE setSelectedType NOTIFY libraryEntriesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)

public:
    enum eLibraryActionState
    {
        LIBRARY_ACTION_IDLE = 0,
        LIBRARY_ACTION_RECALL = 1,
        LIBRARY_ACTION_STORE_SEEK = 2,
        LIBRARY_ACTION_STORE_REPLY = 3,
    };

    static constexpr const char* LIBRARY_FILE_EXTENSION = ".lbf";
    static constexpr UBYTE LIBRARY_FILE_VERSION = 1;
    static constexpr UBYTE LIBRARY_FILE_VERSION_MIN_SUPPORTED = 1;
    static constexpr UBYTE LIBRARY_FILE_VERSION_MAX_SUPPORTED = 1;
    static constexpr int kNumberOfTypes = 13;
    /// The longest entry name the screens let a user type.
    static constexpr int kMaxNameLength = 18;

    /// Registers "SM Library Manager" (takes the poll lock) and lists the folders.
    explicit cLibraryManager(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cLibraryManager() override;
    /// Leaves the registry (takes the poll lock) and deletes the manager and its entries later.
    void UnregisterAndDeleteLater();

    QList<QObject*> libraryEntriesForSelectedType() const;
    QList<QObject*> userLibraryEntries() const { return mUserEntries; }
    QList<QObject*> archiveLibraryEntries() const { return mArchiveEntries; }
    int selectedType() const { return mSelectedType; }
    /// A type outside 0-12 is refused with a report (the lists hold 13 types).
    void setSelectedType(int type);
    bool busy() const;
    int maxNameLength() const { return kMaxNameLength; }
    /// The library popup's title for a type ("Compressor Library" ...); "Unknown" outside 0-12.
    Q_INVOKABLE QString libraryTitle(int type) const;

    /// Takes the poll lock. Refused with a report while a store or recall runs.
    Q_INVOKABLE void storeLibraryEntry(int InputChannel, int ZoneChannel, int XOverWay, bool isPrimaryPEQ,
                                       int WhichType, QString Name);
    /// Empty when the recall started or had nothing to send, else the reason. Takes the poll lock.
    Q_INVOKABLE QString recallLibraryEntry(int InputChannel, int ZoneChannel, int XOverWay, bool isPrimaryPEQ,
                                           int WhichType, QString Name, bool IsUserEntry);
    /// Only a listed user entry of the type, to a name newNameValid accepts; else refused with a report.
    Q_INVOKABLE void renameLibraryEntry(int WhichType, QString OldName, QString NewName);
    /// Only a listed user entry of the type; else refused with a report.
    Q_INVOKABLE void deleteLibraryEntry(int WhichType, QString Name);
    Q_INVOKABLE QString newNameValid(int WhichType, QString Name);
    Q_INVOKABLE void updateAll();
    Q_INVOKABLE void clearUserLibraries();

    // ---- Library archives (".lba"): GUI thread; they block it while files are copied. ----
    /// Writes the selected user entries into Location (".lba" appended unless it ends so); the
    /// previous file there is replaced only by a complete archive. Shows the outcome, clears busy.
    Q_INVOKABLE void exportUserLibraries(QUrl Location);
    /// Unpacks Location into the import staging folder and lists its entries; false (reported,
    /// dialog shown, busy cleared, nothing listed) when the archive cannot be read whole.
    Q_INVOKABLE bool setImportArchive(QUrl Location);
    Q_INVOKABLE bool importArchiveLibrariesCollide() const;
    /// Copies the selected archive entries into the user library (replacing same-named ones).
    Q_INVOKABLE void importArchiveLibraries();
    Q_INVOKABLE void clearImportArchive();
    Q_INVOKABLE void selectAllUserLibraries() { SetAllSelected(mUserEntries, true); }
    Q_INVOKABLE void deselectAllUserLibraries() { SetAllSelected(mUserEntries, false); }
    Q_INVOKABLE void selectAllArchiveLibraries() { SetAllSelected(mArchiveEntries, true); }
    Q_INVOKABLE void deselectAllArchiveLibraries() { SetAllSelected(mArchiveEntries, false); }
    /// Appends the unpacked archive's entry files to the archive list; entries whose file name the
    /// library could not hold, links and other non-regular files are reported and left out.
    void ReadArchiveEntries();

    /// Where the staging folders of archive export and import lie: a folder of this run only
    /// (mode 0700); empty when none can be made.
    QString PrivateTemporaryFolder();
    QString ImportArchivePath() const { return mImportArchivePath; }

    /// What an import may unpack: entry files are a few kilobytes.
    static constexpr int kMaxArchiveEntries = 4096;
    static constexpr qint64 kMaxArchiveBytes = qint64(64) * 1024 * 1024;

    static QString FolderForEntryType(int type);
    static QString NameForEntryType(int type);
    static QString UserFolder(int type);
    static QString FactoryFolder(int type);
    static bool CopyWithOverwrite(const QString& from, const QString& to);
    /// False for a blank name or one holding a character a file name cannot hold anywhere.
    static bool NameCharactersValid(const QString& name);

    /// Reads an entry file into objects; empty on success, else the reason. Never reads or
    /// allocates past the file's bytes. Any thread; touches nothing of the manager.
    static QString ReadLibraryFile(const QString& path, std::vector<sLibraryEntryObject>& objects);
    /// Writes an entry file (replacing one present); false when it cannot be written.
    static bool WriteLibraryFile(const QString& path, int type, const std::vector<sLibraryEntryObject>& objects);

    void UpdateEntries(int type);
    void UpdateAllUserEntries();
    void DeleteEntriesWithoutSignal(int type);

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    eLibraryActionState ActionState() const;

signals:
    void libraryEntriesChanged();
    void userLibraryEntriesChanged();
    void archiveLibraryEntriesChanged();
    void busyChanged();
    void StoreCompleteSignal(int WhichType);

public slots:
    void StoreCompleteSlot(int WhichType);

private:
    struct sTarget
    {
        int mInput = -1;
        int mZone = -1;
        int mWay = -1;
        int mWays = 0;
    };

    static bool ValidType(int type) { return type >= 0 && type < kNumberOfTypes; }
    static void SetAllSelected(const QList<QObject*>& entries, bool selected);
    /// Replaces to with a copy of from only once the copy is complete.
    static bool ReplaceFileWithCopy(const QString& from, const QString& to);
    /// The same for an entry file of the library: a link at to is replaced by the copy, never
    /// written through.
    static bool ReplaceEntryWithCopy(const QString& from, const QString& to);
    /// The object's net name at a place, empty where the place has no such object.
    static QString ObjectName(int objectType, int entryType, const sTarget& at, bool isPrimaryPEQ);
    /// The entry type's objects in file order, each with where it sits (a way for crossovers).
    static std::vector<std::pair<int, sTarget>> ObjectsOfType(int entryType, const sTarget& at);
    int WaysOfZone(int zone) const;
    bool IsStereoLHS(QObject* backend) const;
    bool IsListedUserEntry(int type, const QString& name) const;

    void CreateStoreNetObjectMappingForEntry(int input, int zone, int way, bool isPrimaryPEQ, int type);
    void CreateRecallNetObjectMappingForEntry(int input, int zone, int way, bool isPrimaryPEQ, int type);
    void AddRecallNetObjectPathForEntryObject(const QString& name, int objectType, const QString& partner, int n);

    /// What a step under mLibraryMutex leaves for its caller to emit once the mutex is free.
    struct sEmits
    {
        bool mBusyChanged = false;
        int mStoredType = -1;
    };
    // Under mLibraryMutex.
    sEmits AdvanceStoreCursor(const cVNNetMessage* message);
    void EndAction();
    void StartLookup(const std::string& path);
    void SaveStoreEntry();
    void Emit(const sEmits& emits);
    void SendToObject(UWORD connectionId, UWORD handle, UWORD method, const std::vector<UBYTE>& payload);

    cConnectedUnit& mUnit;
    std::array<QList<QObject*>, kNumberOfTypes> mEntriesByType;
    QList<QObject*> mUserEntries;
    QList<QObject*> mArchiveEntries;
    int mSelectedType = 0;
    std::unique_ptr<QTemporaryDir> mPrivateFolder;
    QString mImportArchivePath;

    mutable std::mutex mLibraryMutex; // not recursive; after the poll lock
    eLibraryActionState mActionState = LIBRARY_ACTION_IDLE;
    int mCurrentEntryType = kNumberOfTypes;
    QString mCurrentEntryName;
    std::vector<sLibraryEntryObject> mEntryObjects;
    std::vector<std::vector<std::string>> mEntryObjectPaths;
    ULONG mObjectCursor = 0;
    ULONG mPathCursor = 0;
};
