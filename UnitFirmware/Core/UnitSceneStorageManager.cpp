#include "UnitFirmware/Core/UnitSceneStorageManager.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Scenes/Scene.h"
#include "Common/Scenes/SceneStreamIO.h"
#include "VNNet/Core/DebugTrace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QString>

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

/// Opens an existing scene file for reading; false, reported, when it cannot be opened.
bool OpenForReading(QFile& file)
{
    if (file.open(QIODevice::ReadOnly))
        return true;
    DEBUG_ERR_TRACE("Could not open file %s", qPrintable(file.fileName()));
    return false;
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
    if (!MakeScenesFolder())
        return false;

    // The new scene replaces the old file only once it is whole: a failed or interrupted write
    // leaves the previous scene as it was.
    const QString path = SceneFilePath(sceneNumber);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        DEBUG_ERR_TRACE("Could not open file %s", qPrintable(path));
        return false;
    }
    if (!scene.WriteStream(file)) {
        file.cancelWriting();
        DEBUG_ERR_TRACE("Could not write file %s", qPrintable(path));
        return false;
    }
    if (!file.commit()) {
        DEBUG_ERR_TRACE("Could not write file %s", qPrintable(path));
        return false;
    }
    return true;
}

bool cUnitSceneStorageManager::LoadScene(UWORD sceneNumber, cScene& scene)
{
    QFile file(SceneFilePath(sceneNumber));
    if (!file.exists()) {
        scene.Reset();
        return false;
    }
    if (!OpenForReading(file))
        return false;
    // A damaged stream is the readers' to report; what they made of it is the scene.
    LoadScene(file, scene);
    return true;
}

bool cUnitSceneStorageManager::LoadScene(QIODevice& device, cScene& scene)
{
    return scene.ReadStream(device);
}

bool cUnitSceneStorageManager::LoadSceneHeader(UWORD sceneNumber, cSceneHeader& header)
{
    QFile file(SceneFilePath(sceneNumber));
    if (!file.exists()) {
        header.Reset();
        return false;
    }
    if (!OpenForReading(file))
        return false;
    LoadSceneHeader(sceneNumber, file, header);
    return true;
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
    if (file.exists() && !file.remove())
        DEBUG_ERR_TRACE("Failed to delete file %s", qPrintable(file.fileName()));
}
