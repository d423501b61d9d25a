#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "Common/Scenes/Scene.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Scenes/SceneManager.h"

#include <functional>
#include <string>
#include <vector>

class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cSceneRootInterface;

/// "Unit Scene Manager": the unit's scene engine. Adds to the protocol and state machine of
/// cSceneManager the four in-memory scenes, the objects a full store visits, the scenes' storage,
/// the per-scene recall filters, the power-up scene and the embedded-recall option (in
/// battery-backed cells) and its own status as a scene member. Made by the unit's root (which it
/// borrows, with the storage and the mixer configuration); Syscall thread only.
class cUnitSceneManager : public cSceneManager
{
public:
    static constexpr const char* kName = "Unit Scene Manager";
    static constexpr UWORD kHandleCacheSize = 4000;
    static constexpr UWORD kStartSentinel = 42661; // 0xA6A5
    static constexpr UWORD kEndSentinel = 18087;   // 0x46A7
    static constexpr UBYTE kStatusVersion = 2;
    static constexpr UBYTE kSystemObjectCount = 22;
    static constexpr UBYTE kOrvelOnlyObjectCount = 3;
    static constexpr UBYTE kShowObjectCount = 12;

    /// box may be null (no recall filters are handed on, no option card or expansion module is
    /// asked for). rescan: every stored scene's flags are recomputed and written back.
    cUnitSceneManager(const char* name, cSceneRootInterface* box, cSceneStorageManagerBase* storage,
                      cNonVolatileStorageManager& nonVolatileStorage, cMixerConfigurationBase& mixerConfiguration,
                      UBYTE inputs, UBYTE mixes, nVDXUnitType::eVDXUnitType unitType, UBYTE unitAnalogueInputs,
                      bool rescan);
    ~cUnitSceneManager() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Recomputes and writes back the flags of scenes 0 to 499, informing 4100 for each.
    void RescanAllScenes();
    /// Starts the recall of the power-up scene (after the undo capture when idle); false when
    /// none is set.
    bool RecallPowerupScene();
    /// The name of scene n: the current scene's, else the stored header's (empty when missing).
    std::string GetSceneName(UWORD sceneNumber);
    /// The objects of the old configuration are gone: every lookup starts afresh.
    void NewMixerConfiguration(bool immediate);

    UWORD GetPowerUpScene() const { return mPowerUpSceneCell.Get(); }
    bool GetTrackEmbeddedRecalls() const { return mTrackEmbeddedRecallsCell.Get() != 0; }

    /// Calls visit(name, relative, absolute) for each object a full store of the scene visits, in
    /// store order; with all, also for the objects whose rows are not queued yet.
    void ForEachSceneMember(UWORD sceneNumber, bool all,
                            const std::function<void(const char*, bool, bool)>& visit) const;

protected:
    bool EmbeddedRecallSetsLastRecalled() const override { return GetTrackEmbeddedRecalls(); }
    cSceneHeader& SceneHeader() override { return mScene.mHeader; }
    cSceneData& SceneData() override { return mScene.mData; }
    cSceneHeader& UploadSceneHeader() override { return mUploadScene.mHeader; }
    cSceneData& UploadSceneData() override { return mUploadScene.mData; }
    const cSceneData& UpdateSceneData() const override { return mUpdateScene.mData; }
    void StoreUpdateSceneBase() override;
    void AddAllObjectsToSceneQueue(const sSceneObjectInfo& entry) override;
    void SetRecallFilters() override;
    void UpdatemScene(UWORD sceneNumber) override;
    bool SavemScene() override;
    void ResetmScene() override;
    void CopymSceneToUndoScene() override;
    void CopymSceneToUpdateScene() override;
    void SavemUploadScene(UWORD sceneNumber) override;
    void ContinuePreRecallWork() override;
    void RemoveEmbeddedSceneRecall(cVNNetMessage& request) override;
    void SceneDownload(cVNNetMessage& request) override;
    void DownloadSceneData(UWORD sceneNumber, cSceneData& data) override;
    void SendCurrentSettings() override;
    void SceneSetName(UWORD sceneNumber, const std::string& name) override;
    void SceneSetDescription(UWORD sceneNumber, const std::string& description) override;
    void SceneSetLocked(UWORD sceneNumber, bool locked) override;
    void CopyScene(cVNNetMessage& request) override;
    void PasteScene(cVNNetMessage& request) override;
    bool ExtractSceneRecallFilters(cVNNetMessage& part) override;
    void LogRecallScene(UWORD sceneNumber) override;

private:
    void SetStatus(const cVNNetMessage& status);
    void SendStatus(const cVNNetMessage& request);
    void HandleSetRecallFilters(cVNNetMessage& request);
    void HandlePreRecallSelfMessage(const cVNNetMessage& message);
    /// The scene's recall filters, loaded from storage, with method to the address.
    void SendRecallFilters(UWORD connectionId, UWORD handle, UWORD method, UWORD sceneNumber);
    /// The block's network form in the reply message, which is addressed already.
    void SendFilterBlock(const cUnitSceneSafesOrRecallFilter& filter);
    /// The four-part scene transfer: header, recall filters, data length, data chunks.
    void SendScene(UWORD connectionId, UWORD handle, const cUnitScene& scene);
    /// Scene n from storage into scene (empty when missing or unreadable).
    void LoadScene(UWORD sceneNumber, cUnitScene& scene);
    /// Sets one field of scene n's header in its file and, when n is current, in mScene too;
    /// the current scene's modified flag stays as it was.
    void SetHeaderField(UWORD sceneNumber, const std::function<void(cSceneHeader&)>& set);
    /// The queued members of a scene (live settings or not) for the present configuration.
    const std::vector<sSceneObjectInfo>& QueuedMembers(bool liveSettings);

    /// The queued members, named and flagged, kept while the zones and their crossover ways stay
    /// as they were: a store of all objects then formats no names. Index 1: the live settings.
    std::vector<sSceneObjectInfo> mQueuedMembers[2];
    std::vector<UBYTE> mQueuedMembersConfiguration;

    cUnitScene mScene;
    cUnitScene mUndoScene;
    cUnitScene mUploadScene;
    cUnitScene mUpdateScene;
    cSceneRootInterface* mBox;
    cMixerConfigurationBase& mMixerConfiguration;
    UBYTE mNumberOfInputs;
    nVDXUnitType::eVDXUnitType mUnitType;
    UBYTE mNumberOfUnitAnalogueInputs;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UWORD> mPowerUpSceneCell;
    tNonVolatileCell<UBYTE> mTrackEmbeddedRecallsCell;
};
