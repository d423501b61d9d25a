#pragma once

#include "VNNet/Core/NetObject.h"

#include <map>
#include <string>

class cUnitSceneManager;

namespace CustomController {

/// "Custom Controller Scene Names": the names of the unit's 500 scenes as string parameters
/// (scene n is 4097 + n), so that a custom-control client shows a scene's name by subscribing to
/// one parameter. Parameter 4096 takes the scene manager's scene-header-changed notice. Only the
/// names someone subscribed to are cached and followed. Owned by the unit's configuration
/// manager; Syscall thread or poll lock, no lock of its own.
class cSceneNames : public cNetObject
{
public:
    static constexpr const char* kName = "Custom Controller Scene Names";
    static constexpr UWORD kNumberOfScenes = 500;
    static constexpr UWORD M_SCENE_HEADER_CHANGED = 4096;
    static constexpr UWORD M_FIRST_NAME = 4097;
    static constexpr UWORD M_LAST_NAME = M_FIRST_NAME + kNumberOfScenes - 1;

    explicit cSceneNames(cUnitSceneManager* sceneManager);
    ~cSceneNames() override;

    /// Queues the link from the scene manager's header-changed parameter (4100) to 4096.
    void ConnectToSceneManager();

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    void SceneHeaderChanged(const cVNNetMessage& message);

    /// The cached scenes (tests).
    const std::map<int, std::string>& Cache() const { return mCache; }

private:
    std::string FetchName(int scene) const;

    cUnitSceneManager* const mSceneManager;
    std::map<int, std::string> mCache;
};

} // namespace CustomController
