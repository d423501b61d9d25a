#pragma once

#include "UnitFirmware/Core/Scenes/SceneStorageManagerBase.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QIODevice;

/// The unit's scene storage: one file per scene, "Scene <n + 1>.dat" in the scenes folder, each
/// holding one scene stream. Owned by the unit's root object; Syscall thread.
///
/// Scenes 0 to 499, the loopback-test scene and the clipboard are saved; the update base, undo
/// and current-settings scenes live in memory and are ignored; any other number is refused. A
/// scene is written to a temporary file that replaces the old one only when whole and synced, so a
/// failed write leaves the previous scene as it was; a file that holds the scene's bytes already
/// is not written again.
class cUnitSceneStorageManager : public cSceneStorageManagerBase
{
public:
    /// Creates the scenes folder, with its parents, when missing.
    cUnitSceneStorageManager();

    bool SaveScene(UWORD sceneNumber, const cScene& scene) override;
    /// True when the file was read (a damaged stream is reported by the readers). A missing file
    /// resets the scene and answers false; a file that exists but cannot be opened is reported,
    /// leaves the scene as it was and answers false.
    bool LoadScene(UWORD sceneNumber, cScene& scene) override;
    /// As LoadScene; a missing file resets the header.
    bool LoadSceneHeader(UWORD sceneNumber, cSceneHeader& header) override;
    /// Removes the file when it exists; a failed removal is reported.
    void DeleteScene(UWORD sceneNumber) override;

    /// Reads one scene stream from an open device; false when a block was damaged (reported).
    static bool LoadScene(QIODevice& device, cScene& scene);
    /// Reads the scene version byte and the header block only; any version but 1 is reported
    /// and resets the header. False when the version or the header block was damaged.
    static bool LoadSceneHeader(UWORD sceneNumber, QIODevice& device, cSceneHeader& header);

    /// "Scene <n + 1>.dat" in the scenes folder.
    static QString SceneFilePath(UWORD sceneNumber);

    /// What tells one version of a file from another without reading it.
    struct sFileIdentity
    {
        quint64 mDevice = 0;
        quint64 mInode = 0;
        qint64 mSize = -1;
        qint64 mModified[2] = {}; // seconds, nanoseconds
        qint64 mChanged[2] = {};  // seconds, nanoseconds
        bool operator==(const sFileIdentity& other) const;
    };
    /// False when the file cannot be stat'ed.
    static bool ReadIdentity(const QString& path, sFileIdentity& identity);

private:
    /// Whether the file at path holds exactly bytes; its identity, read before its bytes, goes
    /// to identity.
    bool FileHolds(const QString& path, const QByteArray& bytes, sFileIdentity& identity);
    /// The file at path holds mImage now: both are kept, with the file's identity (given, or
    /// read when null), for the next save and load.
    void RememberSaved(const QString& path, const sFileIdentity* identity);
    /// Whether the file at path is still the one last saved or found holding mLastImage: same
    /// path, device, inode, size and change times, read with one stat.
    bool StillLastSaved(const QString& path) const;

    // Kept from save to save so that a scene of some 200 kB is not allocated anew each time.
    QByteArray mImage;           // the scene stream being saved
    QByteArray mReadBack;        // the file it would replace
    QString mLastPath;           // the file last saved or found holding a save's bytes; empty: none
    QByteArray mLastImage;       // those bytes
    sFileIdentity mLastIdentity; // that file's identity when it held them; size -1: unknown
};
