#pragma once

#include "VNNet/Core/VNTypes.h"

class cScene;
class cSceneHeader;

/// Where the scene engine keeps its scenes: it loads, saves and deletes them only through this
/// interface. The unit's root object owns the implementation; the engine borrows it. Called on
/// the Syscall thread.
class cSceneStorageManagerBase
{
public:
    virtual ~cSceneStorageManagerBase() = default;

    /// True when the scene was stored.
    virtual bool SaveScene(UWORD sceneNumber, const cScene& scene) = 0;
    /// True when the scene was read; a scene that was never stored reads as an empty scene.
    virtual bool LoadScene(UWORD sceneNumber, cScene& scene) = 0;
    /// As LoadScene, for the header alone.
    virtual bool LoadSceneHeader(UWORD sceneNumber, cSceneHeader& header) = 0;
    virtual void DeleteScene(UWORD sceneNumber) = 0;
};
