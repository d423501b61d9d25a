/*
 * Keeps the preset lists in step with the files in the type folders, and runs stores and recalls
 * as chains of object lookups. A request on the GUI thread fills the parallel vectors
 * mEntryObjects and mEntryObjectPaths, sets the action state and starts the first lookup;
 * FoundObject and EntrypointMessage then move the cursors on until EndAction clears both vectors.
 * A store collects a block per object and writes the file last, whereas a recall reads the file
 * first and sends its blocks without waiting for replies. Signals raised on that path are held in
 * sEmits until mLibraryMutex is free, because a slot may read busy.
 */
#include "SystemManager/Library/LibraryManager.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Misc/SaveFile.h"
#include "SystemManager/Library/LibraryEntryType.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Library/LibraryEntry.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariant>

#include <algorithm>

namespace {

// Indexed by eLibraryEntryType, so the order must follow the enum: 8 gives "Comp", 12 gives
// "Selector". The type byte inside a file is not compared with its folder, so a swapped pair here
// would list existing presets under the wrong type without an error.
const char* const kTypeFolders[cLibraryManager::kNumberOfTypes] = {
    "Input", "Zone", "XOver2Way", "XOver3Way", "XOver4Way", "PEQ",      "GEQ",
    "Gate",  "Comp", "Delay",     "Limiter",   "ANC",       "Selector",
};

/// Characters a file name of any of the systems the library travels to cannot hold.
bool HasInvalidFileNameCharacter(const QString& name)
{
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if ((u >= 0x0001 && u <= 0x001F) || QStringLiteral("/\\<>:\"|?*").contains(c))
            return true;
    }
    return false;
}

/// Whether the entry file of that name lies in its folder: a name read from the folder (an entry
/// copied in by hand may hold any character the file system allows) never leads out of it.
bool StaysInFolder(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// An empty name counts as blank too, since all_of is true for an empty range. The space U+0020 is
// the one character looked for.
bool IsBlankName(const QString& name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

// Kinds that ObjectName gives an input channel name. Delay, compressor and PEQ also exist on
// zones, so callers pair this test with mInput >= 0 before treating an object as an input's.
bool IsInputKind(int objectType)
{
    switch (objectType) {
    case LIBRARY_ENTRY_OBJECT_DELAY:
    case LIBRARY_ENTRY_OBJECT_GATE:
    case LIBRARY_ENTRY_OBJECT_GATE_SCF:
    case LIBRARY_ENTRY_OBJECT_COMP:
    case LIBRARY_ENTRY_OBJECT_PEQ: return true;
    default: return false;
    }
}

} // namespace

cLibraryManager::cLibraryManager(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cSeekObject("SM Library Manager", 0, false, 0)
    , mUnit(unit)
{
    // A store finishes on the Syscall thread, but the lists belong to the GUI thread. The queued
    // connection carries the refresh across; a direct one would rebuild the lists on the wrong
    // thread.
    connect(this, &cLibraryManager::StoreCompleteSignal, this, &cLibraryManager::StoreCompleteSlot,
            Qt::QueuedConnection);
    updateAll();
}

cLibraryManager::~cLibraryManager()
{
    {
        // Leaving the registry comes before the lists are freed, and the lock is held just for
        // that step.
        cPollLockGuard lock;
        Unregister();
    }
    // mUserEntries is not deleted here: it holds the same pointers as the type lists, so deleting
    // through it as well would free the entries twice.
    for (QList<QObject*>& list : mEntriesByType)
        qDeleteAll(list);
    qDeleteAll(mArchiveEntries);
}

void cLibraryManager::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        Unregister();
    }
    // Empties the type lists now, so the destructor, which runs later from the event loop, finds
    // nothing left in them to delete. The archive entries stay until that destructor frees them.
    for (int type = 0; type < kNumberOfTypes; ++type)
        DeleteEntriesWithoutSignal(type);
    mUserEntries.clear();
    deleteLater();
}

// ---- Folders, lists and names ----

QString cLibraryManager::FolderForEntryType(int type)
{
    // An unknown type gives an empty string, which would make UserFolder and FactoryFolder return
    // the bare library root. Callers that touch files therefore check the type first.
    return ValidType(type) ? QString::fromLatin1(kTypeFolders[type]) : QString();
}

QString cLibraryManager::NameForEntryType(int type)
{
    return FolderForEntryType(type);
}

QString cLibraryManager::UserFolder(int type)
{
    // The type folder is joined to the root without a separator, so the root has to bring its own.
    // The result has no trailing slash, which is why callers add one before a file name.
    return cFileLocations::UserLibraryPath() + FolderForEntryType(type);
}

QString cLibraryManager::FactoryFolder(int type)
{
    return cFileLocations::FactoryLibraryPath() + FolderForEntryType(type);
}

bool cLibraryManager::CopyWithOverwrite(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite, so with a file still present at the target it would just
    // return false.
    if (QFile::exists(to))
        QFile::remove(to);
    return QFile::copy(from, to);
}

bool cLibraryManager::NameCharactersValid(const QString& name)
{
    return !HasInvalidFileNameCharacter(name) && !IsBlankName(name);
}

// mUserEntries may still point at these entries. deleteLater keeps them alive until control
// returns to the event loop, so UpdateAllUserEntries has to run before then, as the callers that
// refresh a type do.
void cLibraryManager::DeleteEntriesWithoutSignal(int type)
{
    if (!ValidType(type))
        return;
    for (QObject* entry : mEntriesByType[type])
        entry->deleteLater();
    mEntriesByType[type].clear();
}

void cLibraryManager::UpdateEntries(int type)
{
    if (!ValidType(type)) {
        DEBUG_ERR_TRACE("Library entry type %d does not exist; not listed", type);
        return;
    }
    DeleteEntriesWithoutSignal(type);
    QList<cLibraryEntry*> entries;
    const QString extension = QString::fromLatin1(LIBRARY_FILE_EXTENSION);
    for (const bool user : {false, true}) {
        // A folder that does not exist lists as empty, so a type without any stored user preset
        // needs no special case.
        const QDir folder(user ? UserFolder(type) : FactoryFolder(type));
        const QStringList files = folder.entryList(QDir::Files, QDir::NoSort); // no hidden files
        // The extension must match in case: "Bass.lbf" is listed as "Bass", "Bass.LBF" is skipped.
        // The entries are made without a parent, so the type list is what owns them.
        for (const QString& file : files)
            if (file.endsWith(extension, Qt::CaseSensitive))
                entries.append(new cLibraryEntry(file.left(file.size() - extension.size()), user, type));
    }
    // Plain UTF-16 order; a user entry before a factory entry of the same name.
    std::stable_sort(entries.begin(), entries.end(), [](const cLibraryEntry* a, const cLibraryEntry* b) {
        // The comparison ignores language rules: "Zed" comes before "alpha", because Z (0x5A) is
        // below a (0x61).
        if (a->name() != b->name())
            return a->name() < b->name();
        return a->isUserEntry() && !b->isUserEntry();
    });
    for (cLibraryEntry* entry : entries)
        mEntriesByType[type].append(entry);
    emit libraryEntriesChanged();
}

// Collects borrowed pointers in type order, then in each list's own order. Entries of a type that
// was just relisted are new objects and start unselected; entries of other types keep their
// selection.
void cLibraryManager::UpdateAllUserEntries()
{
    mUserEntries.clear();
    for (const QList<QObject*>& list : mEntriesByType)
        for (QObject* entry : list)
            if (static_cast<cLibraryEntry*>(entry)->isUserEntry())
                mUserEntries.append(entry);
    emit userLibraryEntriesChanged();
}

void cLibraryManager::updateAll()
{
    // Each pass announces its own list change, but the user list is rebuilt once, after the last
    // type, when no type list holds a replaced entry any more.
    for (int type = 0; type < kNumberOfTypes; ++type)
        UpdateEntries(type);
    UpdateAllUserEntries();
}

QList<QObject*> cLibraryManager::libraryEntriesForSelectedType() const
{
    // Needs no range check: the selection starts at 0 and setSelectedType refuses an index outside
    // the array.
    return mEntriesByType[mSelectedType];
}

void cLibraryManager::setSelectedType(int type)
{
    if (!ValidType(type)) {
        // The lists hold 13 types: a wider index would read past them.
        DEBUG_ERR_TRACE("Library entry type %d does not exist; selection kept", type);
        return;
    }
    mSelectedType = type;
    // The selectedType property and the list property share this notification, so one signal
    // refreshes both. It is sent even when the type did not change.
    emit libraryEntriesChanged();
}

// Returns the reason for a refusal, or an empty string when the name is accepted. Factory names
// count as taken as well as user names, and so does the entry's own present name. An unknown type
// skips just the check for names in use.
QString cLibraryManager::newNameValid(int WhichType, QString Name)
{
    if (ValidType(WhichType))
        for (QObject* entry : mEntriesByType[WhichType])
            if (static_cast<cLibraryEntry*>(entry)->name() == Name)
                return QStringLiteral("Name already in use");
    if (HasInvalidFileNameCharacter(Name))
        return QStringLiteral("Invalid file name");
    // A single space is not an empty string, so callers still see a refusal although there is no
    // readable reason to show.
    if (IsBlankName(Name))
        return QStringLiteral(" ");
    return QString();
}

// Also serves as the path check for rename and delete: listed names were read from the folder as
// plain file names, so a name with a slash in it matches no entry and never reaches the file
// system.
bool cLibraryManager::IsListedUserEntry(int type, const QString& name) const
{
    if (!ValidType(type))
        return false;
    for (QObject* entry : mEntriesByType[type]) {
        const cLibraryEntry* e = static_cast<cLibraryEntry*>(entry);
        if (e->isUserEntry() && e->name() == name)
            return true;
    }
    return false;
}

void cLibraryManager::renameLibraryEntry(int WhichType, QString OldName, QString NewName)
{
    // Names come from the screen: only a listed user entry, to a name that stays in its folder.
    if (!IsListedUserEntry(WhichType, OldName)) {
        DEBUG_ERR_TRACE("Library rename refused: \"%s\" is no user entry of type %d", qUtf8Printable(OldName),
                        WhichType);
        return;
    }
    const QString reason = newNameValid(WhichType, NewName);
    if (!reason.isEmpty()) {
        DEBUG_ERR_TRACE("Library rename to \"%s\" refused: %s", qUtf8Printable(NewName), qUtf8Printable(reason));
        return;
    }
    const QString folder = UserFolder(WhichType) + QLatin1Char('/');
    const QString extension = QString::fromLatin1(LIBRARY_FILE_EXTENSION);
    // QFile::rename does not replace an existing file. Its result is not used here; the lists are
    // read back from the folder, so after a failed rename the old name is still shown.
    QFile::rename(folder + OldName + extension, folder + NewName + extension);
    UpdateEntries(WhichType);
    UpdateAllUserEntries();
}

void cLibraryManager::deleteLibraryEntry(int WhichType, QString Name)
{
    if (!IsListedUserEntry(WhichType, Name)) {
        DEBUG_ERR_TRACE("Library delete refused: \"%s\" is no user entry of type %d", qUtf8Printable(Name), WhichType);
        return;
    }
    QFile::remove(UserFolder(WhichType) + QLatin1Char('/') + Name + QString::fromLatin1(LIBRARY_FILE_EXTENSION));
    // The list is rebuilt from the folder instead of dropping the one entry, so a file that could
    // not be removed stays listed.
    UpdateEntries(WhichType);
    UpdateAllUserEntries();
}

void cLibraryManager::clearUserLibraries()
{
    // The type folders go too. Listing copes with missing folders, and SaveStoreEntry creates the
    // one it needs again at the next store. Factory entries are untouched.
    QDir(cFileLocations::UserLibraryPath()).removeRecursively();
    updateAll();
}

// ---- The file ----

QString cLibraryManager::ReadLibraryFile(const QString& path, std::vector<sLibraryEntryObject>& objects)
{
    // Layout: type, version and object count as one byte each, then per object a type byte, a
    // 16-bit big-endian length and that many block bytes. A PEQ entry with one 3-byte block starts
    // 05 01 01, continues 06 00 03 and ends with the 3 bytes, 9 in all.
    objects.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Library file version is not supported");
    QDataStream in(&file);
    in.setByteOrder(QDataStream::BigEndian);
    const QString damaged = QStringLiteral("Error while reading library file");
    quint8 type = 0;
    in >> type;
    if (in.status() != QDataStream::Ok) {
        return damaged;
    }
    // Decided before the version is read, so a type byte of 13 or more is no error whatever
    // follows it. The recall then finds no object with a target and ends quietly.
    if (type >= kNumberOfTypes)
        return QString(); // no objects: nothing to send
    quint8 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok)
        return damaged;
    if (version < LIBRARY_FILE_VERSION_MIN_SUPPORTED || version > LIBRARY_FILE_VERSION_MAX_SUPPORTED)
        return QStringLiteral("Library file version is not supported");
    quint8 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return damaged;
    for (int i = 0; i < count; ++i) {
        quint8 objectType = 0;
        quint16 length = 0;
        in >> objectType >> length;
        // The block may not claim more than the file still holds.
        if (in.status() != QDataStream::Ok || qint64(length) > file.bytesAvailable()) {
            // Testing the length before the resize bounds the allocation by the real file: a
            // length of 500 with 20 bytes left ends here. Objects already read are dropped, so a
            // damaged file is never recalled in part.
            objects.clear();
            return damaged;
        }
        sLibraryEntryObject object;
        object.mType = objectType;
        object.mBlock.resize(length);
        // A length of 0 is valid. It marks an object that gave no block at store time, and it
        // keeps its place in the list.
        if (length > 0 && in.readRawData(reinterpret_cast<char*>(object.mBlock.data()), length) != length) {
            objects.clear();
            return damaged;
        }
        objects.push_back(std::move(object));
    }
    return QString();
}

bool cLibraryManager::WriteLibraryFile(const QString& path, int type, const std::vector<sLibraryEntryObject>& objects)
{
    // QSaveFile collects the data aside and replaces the target at the commit, so leaving early
    // keeps a preset already stored under this name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::BigEndian);
    // The count has to fit one byte. The longest list ObjectsOfType makes is the 4-way crossover:
    // 1 levels object plus 4 ways of 5 objects, 21 in all.
    out << quint8(type) << quint8(LIBRARY_FILE_VERSION) << quint8(objects.size());
    for (const sLibraryEntryObject& object : objects) {
        out << quint8(object.mType) << quint16(object.mBlock.size());
        const int length = int(quint16(object.mBlock.size()));
        if (length > 0)
            out.writeRawData(reinterpret_cast<const char*>(object.mBlock.data()), length);
    }
    // The stream status is tested first, so a failed write never gets as far as the commit.
    return out.status() == QDataStream::Ok && CommitWhole(file);
}

// ---- Objects of an entry ----

QString cLibraryManager::ObjectName(int objectType, int entryType, const sTarget& at, bool isPrimaryPEQ)
{
    // These texts are lookup keys, so their spelling must stay exactly as it is, including the
    // commas some of them lack. Channel indices count from 0 and names from 1: mInput 0 gives
    // "Gate Input Channel 01". An input, when given, wins over a zone for the kinds that both can
    // have.
    if (IsInputKind(objectType) && at.mInput >= 0) {
        const int n = at.mInput + 1;
        switch (objectType) {
        case LIBRARY_ENTRY_OBJECT_DELAY: return QString::asprintf("Delay, Input Channel %02d", n);
        case LIBRARY_ENTRY_OBJECT_GATE: return QString::asprintf("Gate Input Channel %02d", n);
        case LIBRARY_ENTRY_OBJECT_GATE_SCF: return QString::asprintf("SCF Gate, Input Channel %02d", n);
        case LIBRARY_ENTRY_OBJECT_COMP: return QString::asprintf("Compressor Input Channel %02d", n);
        default: return QString::asprintf("Parametric EQ, Input Channel %02d", n);
        }
    }
    if (at.mZone < 0)
        return QString();
    const int z = at.mZone + 1;
    const QString zoneText = QString::asprintf("Zone %02d", z);
    // With mZone 2, mWay 0 and mWays 3 this is "XOver Zone 03 Way 01 - 03". Without a way it is
    // simply "Zone 03".
    const QString placeText =
        at.mWay >= 0 ? QString::asprintf("XOver Zone %02d Way %02d - %02d", z, at.mWay + 1, at.mWays) : zoneText;
    switch (objectType) {
    case LIBRARY_ENTRY_OBJECT_DELAY: return QStringLiteral("Mix Delay, ") + placeText;
    case LIBRARY_ENTRY_OBJECT_COMP: return QStringLiteral("Compressor, ") + zoneText;
    case LIBRARY_ENTRY_OBJECT_PEQ: {
        const bool peqEntry = entryType == nLibraryEntryType::LIBRARY_ENTRY_PEQ;
        // The PEQ object type stands for two different net objects. On a way, a PEQ entry means
        // the "GEQ-PEQ" one, while a crossover entry means "Parametric EQ". On a whole zone, a PEQ
        // entry means "GEQ-PEQ" only when isPrimaryPEQ is false.
        const bool geqSlot = at.mWay >= 0 ? peqEntry : peqEntry && !isPrimaryPEQ;
        return (geqSlot ? QStringLiteral("GEQ-PEQ, ") : QStringLiteral("Parametric EQ, ")) + placeText;
    }
    case LIBRARY_ENTRY_OBJECT_GEQ: return QStringLiteral("GEQ, ") + placeText;
    case LIBRARY_ENTRY_OBJECT_GEQ_PEQ: return QStringLiteral("GEQ-PEQ, ") + placeText;
    case LIBRARY_ENTRY_OBJECT_LIMITER: return QStringLiteral("Limiter, ") + placeText;
    case LIBRARY_ENTRY_OBJECT_SOURCE_SELECT: return QString::asprintf("Source Select Controller %02d", z);
    case LIBRARY_ENTRY_OBJECT_ANC: return QString::asprintf("Ambient Noise Compensator %02d", z);
    case LIBRARY_ENTRY_OBJECT_XOVER_LEVELS: return QString::asprintf("XOver Levels %02d", z);
    default: return QString();
    }
}

std::vector<std::pair<int, cLibraryManager::sTarget>> cLibraryManager::ObjectsOfType(int entryType, const sTarget& at)
{
    using namespace nLibraryEntryType;
    // The order built here is the order in the file, and recall pairs repeated types by position,
    // so changing the order of the ways would send old presets to the wrong way.
    std::vector<std::pair<int, sTarget>> objects;
    auto add = [&](int objectType, const sTarget& where) { objects.emplace_back(objectType, where); };
    // A copy without the way, for objects that exist once per zone: they get the zone's name even
    // when the caller had a way selected.
    sTarget whole = at;
    whole.mWay = -1;
    switch (entryType) {
    case LIBRARY_ENTRY_INPUT:
        for (int t : {LIBRARY_ENTRY_OBJECT_DELAY, LIBRARY_ENTRY_OBJECT_GATE, LIBRARY_ENTRY_OBJECT_GATE_SCF,
                      LIBRARY_ENTRY_OBJECT_COMP, LIBRARY_ENTRY_OBJECT_PEQ})
            add(t, at);
        break;
    case LIBRARY_ENTRY_ZONE:
        for (int t : {LIBRARY_ENTRY_OBJECT_DELAY, LIBRARY_ENTRY_OBJECT_COMP, LIBRARY_ENTRY_OBJECT_PEQ,
                      LIBRARY_ENTRY_OBJECT_GEQ, LIBRARY_ENTRY_OBJECT_GEQ_PEQ, LIBRARY_ENTRY_OBJECT_LIMITER,
                      LIBRARY_ENTRY_OBJECT_SOURCE_SELECT, LIBRARY_ENTRY_OBJECT_ANC})
            add(t, whole);
        break;
    case LIBRARY_ENTRY_XOVER_2WAY:
    case LIBRARY_ENTRY_XOVER_3WAY:
    case LIBRARY_ENTRY_XOVER_4WAY: {
        add(LIBRARY_ENTRY_OBJECT_XOVER_LEVELS, whole);
        // The 3-way type is 3 and the 2-way type is 2, so 3 - 2 + 2 gives 3 ways and 1 + 3 * 5 =
        // 16 objects. The way count in the names still comes from the zone itself, through mWays.
        const int ways = entryType - LIBRARY_ENTRY_XOVER_2WAY + 2;
        for (int w = 0; w < ways; ++w) {
            sTarget way = at;
            way.mWay = w;
            for (int t : {LIBRARY_ENTRY_OBJECT_PEQ, LIBRARY_ENTRY_OBJECT_DELAY, LIBRARY_ENTRY_OBJECT_GEQ,
                          LIBRARY_ENTRY_OBJECT_GEQ_PEQ, LIBRARY_ENTRY_OBJECT_LIMITER})
                add(t, way);
        }
        break;
    }
    case LIBRARY_ENTRY_PEQ: add(LIBRARY_ENTRY_OBJECT_PEQ, at); break;
    case LIBRARY_ENTRY_GEQ: add(LIBRARY_ENTRY_OBJECT_GEQ, at); break;
    case LIBRARY_ENTRY_GATE:
        add(LIBRARY_ENTRY_OBJECT_GATE, at);
        add(LIBRARY_ENTRY_OBJECT_GATE_SCF, at);
        break;
    case LIBRARY_ENTRY_COMP: add(LIBRARY_ENTRY_OBJECT_COMP, at); break;
    case LIBRARY_ENTRY_DELAY: add(LIBRARY_ENTRY_OBJECT_DELAY, at); break;
    case LIBRARY_ENTRY_LIMITER: add(LIBRARY_ENTRY_OBJECT_LIMITER, at); break;
    case LIBRARY_ENTRY_ANC: add(LIBRARY_ENTRY_OBJECT_ANC, whole); break;
    case LIBRARY_ENTRY_SOURCE_SELECT: add(LIBRARY_ENTRY_OBJECT_SOURCE_SELECT, whole); break;
    default: break;
    }
    return objects;
}

int cLibraryManager::WaysOfZone(int zone) const
{
    // A negative zone, a missing backend or a missing property all give 0 ways.
    const QObject* backend = zone >= 0 ? mUnit.zoneChannelBackend(zone) : nullptr;
    return backend ? backend->property("numberOfXOvers").toInt() : 0;
}

bool cLibraryManager::IsStereoLHS(QObject* backend) const
{
    return backend && backend->property("isStereoLHS").toBool();
}

void cLibraryManager::CreateStoreNetObjectMappingForEntry(int input, int zone, int way, bool isPrimaryPEQ, int type)
{
    const sTarget at{input, zone, way, WaysOfZone(zone)};
    for (const auto& [objectType, where] : ObjectsOfType(type, at)) {
        const QString name = ObjectName(objectType, type, where, isPrimaryPEQ);
        // An object without a name at this place gets no slot in either vector, so index i means
        // the same object in both. With neither an input nor a zone given, nothing is added and
        // the store ends at once.
        if (name.isEmpty())
            continue;
        sLibraryEntryObject object;
        object.mType = UBYTE(objectType);
        mEntryObjects.push_back(object);
        mEntryObjectPaths.push_back({mUnit.ConnectedUnitPath(name.toUtf8().constData())});
    }
}

// Gives the object numbered n (from 0) among those of this type its target, followed by the stereo
// partner if there is one. When the file holds no such object, the target is dropped and the unit
// keeps its setting there.
void cLibraryManager::AddRecallNetObjectPathForEntryObject(const QString& name, int objectType, const QString& partner,
                                                           int n)
{
    for (size_t i = 0; i < mEntryObjects.size(); ++i) {
        // n counts down on matching types only, because || stops at the first test for the others.
        // With n = 1, the first match sees 1 > 0 and is passed over, and the second sees 0 > 0 and
        // is taken.
        if (mEntryObjects[i].mType != objectType || n-- > 0)
            continue;
        mEntryObjectPaths[i].push_back(mUnit.ConnectedUnitPath(name.toUtf8().constData()));
        if (!partner.isEmpty())
            mEntryObjectPaths[i].push_back(mUnit.ConnectedUnitPath(partner.toUtf8().constData()));
        return;
    }
}

void cLibraryManager::CreateRecallNetObjectMappingForEntry(int input, int zone, int way, bool isPrimaryPEQ, int type)
{
    const sTarget at{input, zone, way, WaysOfZone(zone)};
    // On the left channel of a stereo pair, each block is also sent to the channel with the next
    // index, so both sides receive the same settings.
    const bool inputPair = input >= 0 && IsStereoLHS(mUnit.inputChannelBackend(input));
    const bool zonePair = zone >= 0 && IsStereoLHS(mUnit.zoneChannelBackend(zone));
    const bool crossover =
        type >= nLibraryEntryType::LIBRARY_ENTRY_XOVER_2WAY && type <= nLibraryEntryType::LIBRARY_ENTRY_XOVER_4WAY;
    for (const auto& [objectType, where] : ObjectsOfType(type, at)) {
        const QString name = ObjectName(objectType, type, where, isPrimaryPEQ);
        if (name.isEmpty())
            continue;
        QString partner;
        const bool onInput = IsInputKind(objectType) && where.mInput >= 0;
        if (onInput ? inputPair : zonePair) {
            sTarget right = where; // the way text keeps the left zone's way count
            (onInput ? right.mInput : right.mZone) += 1;
            partner = ObjectName(objectType, type, right, isPrimaryPEQ);
        }
        // A crossover file repeats each per-way type once per way, so way 2 takes the third PEQ in
        // the file. Other entry types hold a single object of a kind, which is number 0 whichever
        // way it is recalled to.
        const int occurrence = crossover && where.mWay >= 0 ? where.mWay : 0;
        AddRecallNetObjectPathForEntryObject(name, objectType, partner, occurrence);
    }
}

// ---- Store and recall ----

bool cLibraryManager::busy() const
{
    // The mutex is not recursive, so code that already holds it must read mActionState directly
    // instead of calling this.
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    return mActionState != LIBRARY_ACTION_IDLE;
}

cLibraryManager::eLibraryActionState cLibraryManager::ActionState() const
{
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    return mActionState;
}

void cLibraryManager::StartLookup(const std::string& path)
{
    // The result comes back through FoundObject, which takes mLibraryMutex. Callers hold that
    // mutex here, so the answer has to arrive after this call has returned.
    SeekObject(path.c_str());
}

void cLibraryManager::storeLibraryEntry(int InputChannel, int ZoneChannel, int XOverWay, bool isPrimaryPEQ,
                                        int WhichType, QString Name)
{
    // The name becomes a file name: it may not leave the type's folder.
    if (!ValidType(WhichType) || HasInvalidFileNameCharacter(Name) || IsBlankName(Name)) {
        DEBUG_ERR_TRACE("Library store of \"%s\" (type %d) refused: invalid type or name", qUtf8Printable(Name),
                        WhichType);
        return;
    }
    {
        cPollLockGuard poll;
        std::lock_guard<std::mutex> lock(mLibraryMutex);
        // Tested under the mutex before anything is cleared, because a running action still uses
        // the vectors and cursors.
        if (mActionState != LIBRARY_ACTION_IDLE) {
            DEBUG_ERR_TRACE("Library action request while one is still ongoing - ignored");
            return;
        }
        mEntryObjectPaths.clear();
        mEntryObjects.clear();
        CreateStoreNetObjectMappingForEntry(InputChannel, ZoneChannel, XOverWay, isPrimaryPEQ, WhichType);
        if (mEntryObjects.empty()) {
            // Nothing would ever answer: the store ends at once.
            DEBUG_ERR_TRACE("Library store of type %d has no objects at this channel; nothing stored", WhichType);
            return;
        }
        mCurrentEntryName = Name;
        // The state leaves idle only once there is an object to look up, so the returns above need
        // no clean-up and no busyChanged.
        mActionState = LIBRARY_ACTION_STORE_SEEK;
        mCurrentEntryType = WhichType;
        mObjectCursor = 0;
        mPathCursor = 0;
        StartLookup(mEntryObjectPaths[0][0]);
    }
    // Sent after both locks are released: a slot that reads busy takes mLibraryMutex and would
    // otherwise block for good.
    emit busyChanged();
}

QString cLibraryManager::recallLibraryEntry(int InputChannel, int ZoneChannel, int XOverWay, bool isPrimaryPEQ,
                                            int WhichType, QString Name, bool IsUserEntry)
{
    if (busy())
        return QStringLiteral("Library action request while one is still ongoing - ignored");
    if (!ValidType(WhichType) || !StaysInFolder(Name))
        return QStringLiteral("Unable to locate file");
    const QString file = (IsUserEntry ? UserFolder(WhichType) : FactoryFolder(WhichType)) + QLatin1Char('/') + Name +
                         QString::fromLatin1(LIBRARY_FILE_EXTENSION);
    if (!QFileInfo(file).isFile())
        return QStringLiteral("Unable to locate file");
    // Read before the locks: the Syscall thread does not wait on the disk.
    std::vector<sLibraryEntryObject> loaded;
    const QString error = ReadLibraryFile(file, loaded);
    if (!error.isEmpty())
        return error;
    {
        cPollLockGuard poll;
        std::lock_guard<std::mutex> lock(mLibraryMutex);
        // Asked again because the first check released the mutex before the file was read.
        if (mActionState != LIBRARY_ACTION_IDLE)
            return QStringLiteral("Library action request while one is still ongoing - ignored");
        mEntryObjects = std::move(loaded);
        // Each loaded object starts with an empty path list, and the mapping fills in those that
        // exist at this channel. Objects whose list stays empty are skipped during the recall.
        mEntryObjectPaths.assign(mEntryObjects.size(), {});
        CreateRecallNetObjectMappingForEntry(InputChannel, ZoneChannel, XOverWay, isPrimaryPEQ, WhichType);
        // The recall starts at the first object that has a target.
        ULONG first = 0;
        while (first < mEntryObjects.size() && mEntryObjectPaths[first].empty())
            ++first;
        // Nothing in the file fits this channel. The state was never changed, so this counts as
        // success and busyChanged is not sent.
        if (first == mEntryObjects.size()) {
            mEntryObjects.clear();
            mEntryObjectPaths.clear();
            return QString();
        }
        mActionState = LIBRARY_ACTION_RECALL;
        mCurrentEntryType = WhichType;
        mCurrentEntryName = Name;
        mObjectCursor = first;
        mPathCursor = 0;
        StartLookup(mEntryObjectPaths[first][0]);
    }
    emit busyChanged();
    return QString();
}

void cLibraryManager::SendToObject(UWORD connectionId, UWORD handle, UWORD method, const std::vector<UBYTE>& payload)
{
    cVNNetMessage message;
    message.SetConnectionId(connectionId);
    message.SetDestination(handle);
    message.SetSource(mHandle);
    message.SetMethod(method);
    if (!payload.empty())
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    SyscallSendMessage(message);
}

// Expects mLibraryMutex to be held and sends nothing itself; callers pass the busy change on
// through sEmits. Block and path references into the vectors are invalid afterwards.
void cLibraryManager::EndAction()
{
    mObjectCursor = 0;
    mPathCursor = 0;
    mEntryObjectPaths.clear();
    mEntryObjects.clear();
    mActionState = LIBRARY_ACTION_IDLE;
}

void cLibraryManager::Emit(const sEmits& emits)
{
    // The completion first: its queued refresh is on its way when busy falls.
    if (emits.mStoredType >= 0)
        emit StoreCompleteSignal(emits.mStoredType);
    if (emits.mBusyChanged)
        emit busyChanged();
}

cLibraryManager::sEmits cLibraryManager::AdvanceStoreCursor(const cVNNetMessage* message)
{
    // A null message stands for an object that was not found or answered with a failure. It stays
    // in the file with an empty block, because leaving it out would shift the positions by which
    // recall matches crossover ways.
    if (message && message->GetLength() > 0) {
        std::vector<UBYTE>& block = mEntryObjects[mObjectCursor].mBlock;
        block.insert(block.end(), message->GetDataBuffer(), message->GetDataBuffer() + message->GetLength());
    }
    ++mObjectCursor;
    if (mObjectCursor < mEntryObjects.size()) {
        mActionState = LIBRARY_ACTION_STORE_SEEK;
        // A store has exactly one path per object, so index 0 is enough here.
        StartLookup(mEntryObjectPaths[mObjectCursor][0]);
        return {};
    }
    SaveStoreEntry();
    sEmits emits{true, mCurrentEntryType};
    EndAction();
    return emits;
}

// Runs under mLibraryMutex once the last object is done. A write failure is only traced; the store
// still ends, so busy falls and the lists are read again.
void cLibraryManager::SaveStoreEntry()
{
    const QString folder = UserFolder(mCurrentEntryType);
    const QString path = folder + QLatin1Char('/') + mCurrentEntryName + QString::fromLatin1(LIBRARY_FILE_EXTENSION);
    if (!QDir().mkpath(folder) || !WriteLibraryFile(path, mCurrentEntryType, mEntryObjects))
        DEBUG_ERR_TRACE("Unable to write library file %s", qUtf8Printable(path));
}

void cLibraryManager::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // While a lookup is pending, a reply may belong to it, so it goes to the base class. Only
    // replies outside a lookup can answer the request for a current store.
    if ((method != M_REPLY_OK && method != M_REPLY_FAIL) || IsSeekPending()) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    sEmits emits;
    {
        std::lock_guard<std::mutex> lock(mLibraryMutex);
        if (mActionState != LIBRARY_ACTION_STORE_REPLY)
            return; // an answer nobody waits for
        emits = AdvanceStoreCursor(method == M_REPLY_OK ? &message : nullptr);
    }
    Emit(emits);
}

void cLibraryManager::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    // The connection id 0xFFFF is treated as "not found". The action still moves on, so one absent
    // object does not stall the rest.
    const bool found = connectionId != 0xFFFF;
    sEmits emits;
    {
        std::lock_guard<std::mutex> lock(mLibraryMutex);
        switch (mActionState) {
        case LIBRARY_ACTION_STORE_SEEK:
            if (found) {
                // Set before the request goes out, since EntrypointMessage accepts a store block
                // in this state alone.
                mActionState = LIBRARY_ACTION_STORE_REPLY;
                SendToObject(connectionId, handle, M_ALL_GET_CURRENT_STORE, {});
            } else {
                // No answer would ever come: stored empty, as an object that failed.
                DEBUG_ERR_TRACE("Library store: \"%s\" not found; stored empty",
                                mEntryObjectPaths[mObjectCursor][0].c_str());
                emits = AdvanceStoreCursor(nullptr);
            }
            break;
        case LIBRARY_ACTION_RECALL: {
            const std::vector<UBYTE>& block = mEntryObjects[mObjectCursor].mBlock;
            // An empty block is not sent, so an object that gave nothing when the preset was
            // stored keeps its present settings in the unit.
            if (found && !block.empty())
                SendToObject(connectionId, handle, M_ALL_SET_CURRENT_STORE, block);
            // Goes through the paths of one object before moving to the next. For a stereo pair
            // with two paths, the first result raises the cursor to 1 and looks up the right side;
            // the second raises it to 2, which resets it and steps to the next object that has a
            // target.
            if (++mPathCursor >= mEntryObjectPaths[mObjectCursor].size()) {
                mPathCursor = 0;
                do
                    ++mObjectCursor;
                while (mObjectCursor < mEntryObjectPaths.size() && mEntryObjectPaths[mObjectCursor].empty());
            }
            if (mObjectCursor < mEntryObjectPaths.size())
                StartLookup(mEntryObjectPaths[mObjectCursor][mPathCursor]);
            else {
                EndAction();
                emits.mBusyChanged = true;
            }
            break;
        }
        default: break;
        }
    }
    Emit(emits);
}

void cLibraryManager::StoreCompleteSlot(int WhichType)
{
    // Runs on the GUI thread through the queued connection, after the file was written, so the new
    // preset is found in the folder. Only the stored type is listed again.
    UpdateEntries(WhichType);
    UpdateAllUserEntries();
}
