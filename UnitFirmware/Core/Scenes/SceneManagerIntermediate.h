#pragma once

#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>

class cSceneRootInterface;
class cSceneUploaderDownloader;
class cUnitScene;

/// "Unit Scene Manager Intermediate": keeps the unit's settings across a mixer-configuration
/// change. Before the change it downloads the live settings (scene 0xFFFE) from the unit's "Unit
/// Scene Manager" and tells the root when they are in; after the change it uploads them back,
/// which recalls them. Owned by the unit's root (which it borrows); Syscall thread only.
///
/// A capture the engine refuses, one cut short by a bad reply and one not complete within
/// kCaptureTicks is dropped with a report and the change goes ahead without it: the restore that
/// follows then uploads nothing, so that no earlier capture is recalled in its place.
class cSceneManagerIntermediate : public cSeekObject
{
public:
    static constexpr const char* kName = "Unit Scene Manager Intermediate";
    /// Ticks (20 ms each) a capture may take.
    static constexpr int kCaptureTicks = 250;

    explicit cSceneManagerIntermediate(cSceneRootInterface* box);
    ~cSceneManagerIntermediate() override;

    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Counts down a capture that is under way.
    void ActionTick() override;

    /// Asks the engine for the live settings; the root's CurrentSettingsStored(false) follows
    /// when they are in or when the capture is given up (at once without an engine).
    void StoreCurrentSettings();
    /// Uploads the captured settings as scene 0xFFFE; nothing when no capture completed.
    void RestoreCurrentSettings();
    /// Takes one part of the transfer.
    void SceneGotInfo(cVNNetMessage& message);

    bool IsCapturing() const { return mCapturing; }
    /// A capture completed and is held for the restore.
    bool HasCapture() const { return mCaptured; }
    const cUnitScene& GetWorkScene() const { return *mWorkScene; }

private:
    /// Drops the capture, reports why, and lets the change go ahead.
    void CaptureFailed(const char* why);
    bool IsFromSceneManager(const cVNNetMessage& message) const;

    std::unique_ptr<cUnitScene> mWorkScene;
    cSceneRootInterface* mBox;
    UWORD mSceneManagerConnection = 0xFFFF;
    UWORD mSceneManagerHandle = 0xFFFF;
    std::unique_ptr<cSceneUploaderDownloader> mDownloader;
    bool mCapturing = false;
    bool mCaptured = false;
    int mCaptureTicks = 0;
};
