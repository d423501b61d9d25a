#include "UnitFirmware/Core/Scenes/UnitSceneStorageManager.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Scenes/Scene.h"
#include "Common/Scenes/SceneStreamIO.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QString>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Creates the scenes folder with its parents; false, reported, when it cannot be made.
bool MakeScenesFolder()
{
    const QString folder = QDir(cFileLocations::ScenesDirectory()).absolutePath();
    if (QDir().mkpath(folder))
        return true;
    DEBUG_ERR_TRACE("Unable to create path %s", qPrintable(folder));
    return false;
}

/// Reads scene n's file with read(file). A missing file resets the target; a file that exists
/// but cannot be opened is reported and leaves it as it was.
template <typename tTarget, typename tRead>
bool ReadSceneFile(UWORD sceneNumber, tTarget& target, tRead read)
{
    QFile file(cUnitSceneStorageManager::SceneFilePath(sceneNumber));
    if (!file.exists()) {
        target.Reset();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Could not open file %s", qPrintable(file.fileName()));
        return false;
    }
    // A damaged stream is the readers' to report; what they made of it is the target.
    read(file);
    return true;
}

/// Syncs the folder's entries to the disk, so that a file just renamed into it keeps its new
/// content across a power cut; false, reported, when it cannot.
bool SyncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        DEBUG_ERR_TRACE("Could not sync folder %s", qPrintable(folder));
    return synced;
#else
    Q_UNUSED(folder)
    return true;
#endif
}

} // namespace

cUnitSceneStorageManager::cUnitSceneStorageManager()
{
    MakeScenesFolder();
}

QString cUnitSceneStorageManager::SceneFilePath(UWORD sceneNumber)
{
    return cFileLocations::ScenesDirectory() + QStringLiteral("Scene ") + QString::number(int(sceneNumber) + 1) +
           QStringLiteral(".dat");
}

bool cUnitSceneStorageManager::SaveScene(UWORD sceneNumber, const cScene& scene)
{
    if (sceneNumber >= NUMBER_OF_USER_SCENES && sceneNumber != LOOPBACK_TEST_SCENE && sceneNumber != CLIPBOARD_SCENE) {
        // The update base, undo and current-settings scenes live in memory only.
        if (sceneNumber != UPDATE_BASE_SCENE && sceneNumber != UNDO_SCENE && sceneNumber != CURRENT_SETTINGS_SCENE)
            DEBUG_ERR_TRACE("SaveScene called with unhandled scene number: %d", sceneNumber);
        return false;
    }
    mImage.clear();
    {
        QBuffer buffer(&mImage);
        buffer.open(QIODevice::WriteOnly);
        scene.WriteStream(buffer);
    }
    const QString path = SceneFilePath(sceneNumber);
    // A file that holds these bytes already is left as it is (a store of settings that did not
    // change): only this storage writes scene files, and it replaces one only after syncing the
    // new file to the disk, so the bytes there survive a power cut as a new write would, and the
    // disk is spared a write, a sync and a file replaced.
    // The bytes last written to (or found in) this same file tell, without reading it back, that
    // a save of other bytes must write: at worst the file was changed behind the storage's back
    // and is written once more than needed. Equal bytes need no read-back either while the file
    // is provably the one they went to (its identity unchanged); otherwise the file is read.
    const bool lastFile = path == mLastPath;
    const bool sameBytes = lastFile && mLastImage == mImage;
    if (sameBytes && StillLastSaved(path))
        return true;
    sFileIdentity found;
    const bool knownToDiffer = lastFile && !sameBytes;
    if (!knownToDiffer && FileHolds(path, mImage, found)) {
        RememberSaved(path, &found);
        return true;
    }
    mLastPath.clear();

    // The new scene replaces the old file only once it is whole and synced: a failed or
    // interrupted write leaves the previous scene as it was.
    QSaveFile file(path);
    // The folder is made (again) only when the file cannot be opened: it is there on every save
    // but the first.
    if (!file.open(QIODevice::WriteOnly)) {
        if (!MakeScenesFolder())
            return false;
        if (!file.open(QIODevice::WriteOnly)) {
            DEBUG_ERR_TRACE("Could not open file %s", qPrintable(path));
            return false;
        }
    }
    if (file.write(mImage) != mImage.size()) {
        file.cancelWriting();
        DEBUG_ERR_TRACE("Could not write file %s", qPrintable(path));
        return false;
    }
    if (!file.commit()) {
        DEBUG_ERR_TRACE("Could not write file %s", qPrintable(path));
        return false;
    }
    // The commit synced the file's bytes, then renamed it over the old one; the rename itself
    // reaches the disk only with the folder, and a store is answered only once its scene would
    // survive a power cut.
    if (!SyncFolder(cFileLocations::ScenesDirectory()))
        return false;
    RememberSaved(path, nullptr);
    return true;
}

void cUnitSceneStorageManager::RememberSaved(const QString& path, const sFileIdentity* identity)
{
    mLastPath = path;
    // The image is rebuilt on the next save: its buffer is taken rather than copied.
    mLastImage.swap(mImage);
    // The file just renamed into place is stat'ed once; an identity that cannot be read leaves
    // every later save and load to the file itself.
    if (identity)
        mLastIdentity = *identity;
    else if (!ReadIdentity(path, mLastIdentity))
        mLastIdentity = sFileIdentity();
}

bool cUnitSceneStorageManager::sFileIdentity::operator==(const sFileIdentity& other) const
{
    return mDevice == other.mDevice && mInode == other.mInode && mSize == other.mSize &&
           mModified[0] == other.mModified[0] && mModified[1] == other.mModified[1] &&
           mChanged[0] == other.mChanged[0] && mChanged[1] == other.mChanged[1];
}

namespace {

void IdentityFromStat(const struct stat& status, cUnitSceneStorageManager::sFileIdentity& identity)
{
    identity.mDevice = quint64(status.st_dev);
    identity.mInode = quint64(status.st_ino);
    identity.mSize = qint64(status.st_size);
    identity.mModified[0] = qint64(status.st_mtim.tv_sec);
    identity.mModified[1] = qint64(status.st_mtim.tv_nsec);
    identity.mChanged[0] = qint64(status.st_ctim.tv_sec);
    identity.mChanged[1] = qint64(status.st_ctim.tv_nsec);
}

} // namespace

bool cUnitSceneStorageManager::ReadIdentity(const QString& path, sFileIdentity& identity)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    IdentityFromStat(status, identity);
    return true;
}

bool cUnitSceneStorageManager::StillLastSaved(const QString& path) const
{
    if (path != mLastPath || mLastIdentity.mSize < 0)
        return false;
    sFileIdentity now;
    return ReadIdentity(path, now) && now == mLastIdentity;
}

bool cUnitSceneStorageManager::FileHolds(const QString& path, const QByteArray& bytes, sFileIdentity& identity)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // The identity is read before the bytes: a change made while they are read shows in it later.
    struct stat status;
    if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode) || qint64(status.st_size) != bytes.size())
        return false;
    IdentityFromStat(status, identity);
    // One more byte than expected: a file that grew meanwhile does not pass.
    mReadBack.resize(bytes.size() + 1);
    const qint64 got = nSceneStream::ReadUpTo(file, mReadBack.data(), mReadBack.size());
    return got == bytes.size() && std::memcmp(mReadBack.constData(), bytes.constData(), size_t(got)) == 0;
}

bool cUnitSceneStorageManager::LoadScene(UWORD sceneNumber, cScene& scene)
{
    // A recall reads back the scene its store has just saved: the bytes kept from that save are
    // read instead of the file while the file is provably the one they went to.
    const QString path = SceneFilePath(sceneNumber);
    if (StillLastSaved(path)) {
        QBuffer buffer;
        buffer.setData(mLastImage);
        buffer.open(QIODevice::ReadOnly);
        LoadScene(buffer, scene);
        return true;
    }
    return ReadSceneFile(sceneNumber, scene, [&scene](QFile& file) { LoadScene(file, scene); });
}

bool cUnitSceneStorageManager::LoadScene(QIODevice& device, cScene& scene)
{
    return scene.ReadStream(device);
}

bool cUnitSceneStorageManager::LoadSceneHeader(UWORD sceneNumber, cSceneHeader& header)
{
    return ReadSceneFile(sceneNumber, header,
                         [sceneNumber, &header](QFile& file) { LoadSceneHeader(sceneNumber, file, header); });
}

bool cUnitSceneStorageManager::LoadSceneHeader(UWORD, QIODevice& device, cSceneHeader& header)
{
    const UBYTE version = nSceneStream::ReadByte(device);
    if (version != cScene::kStreamVersion) {
        DEBUG_ERR_TRACE("Invalid Scene Version: %d", version);
        header.Reset();
        return false;
    }
    return header.ReadStream(device);
}

void cUnitSceneStorageManager::DeleteScene(UWORD sceneNumber)
{
    QFile file(SceneFilePath(sceneNumber));
    if (file.fileName() == mLastPath)
        mLastPath.clear();
    if (file.exists() && !file.remove())
        DEBUG_ERR_TRACE("Failed to delete file %s", qPrintable(file.fileName()));
}
