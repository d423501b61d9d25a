#pragma once

#include "Common/Scenes/SceneHeader.h"
#include "VNNet/Core/SeekObject.h"

#include <array>
#include <deque>
#include <string>

struct sParameterLinkingCommand;

/// A local copy of the 500 preset headers of a scene manager (the unit's own, or another unit's
/// through its prefix): finds the manager, reads every header once, one request at a time, then
/// reads again each header whose change the manager reports. Owned by what shows preset names
/// (the controller holder, the front panel); Syscall thread.
class cMainframeSceneHeaderGetter : public cSeekObject
{
public:
    static constexpr UWORD kNumberOfScenes = 500;
    static constexpr const char* kSceneManagerName = "Unit Scene Manager";
    static constexpr UWORD kSceneHeaderDownload = 260;
    /// The manager's parameter that names a scene whose header changed, linked to this object's.
    static constexpr UWORD kManagerSceneHeaderChanged = 4100;
    static constexpr UWORD kSceneHeaderChanged = 4096;
    /// Queued change notices beyond which repeats of a scene still waiting are merged.
    static constexpr size_t kMaxQueuedChanges = 2 * kNumberOfScenes;

    /// unitPrefix: empty for the unit's own scene manager, else a unit name and a slash. limited:
    /// read only the texts and the first three flags of each header.
    cMainframeSceneHeaderGetter(const char* name, const char* unitPrefix, bool limited);
    ~cMainframeSceneHeaderGetter() override;

    /// The cached header; null from 500 up.
    const cSceneHeader* GetSceneHeader(UWORD scene) const;
    const char* GetSceneManagerPath() const { return mSceneManagerPath.c_str(); }
    /// Whether the first read of every header has ended.
    bool IsSweepComplete() const { return mNextScene >= kNumberOfScenes; }
    size_t GetQueuedChangeCount() const { return mChangedScenes.size(); }

    void EntrypointMessage(cVNNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    static void LinkFailedCallback(sParameterLinkingCommand* command);

protected:
    /// After each header has been read (or emptied because the manager could not give it).
    virtual void SceneHeaderRxed(UWORD scene);

    void RequestSceneHeader(UWORD scene);
    void StoreSceneHeader(const cVNNetMessage& reply);
    void SceneHeaderChanged(const cVNNetMessage& message);
    void CreateAssignments();

private:
    static constexpr UWORD kNoScene = 0xFFFF;

    /// Whether reply answers the request outstanding, from the manager that was found.
    bool IsAwaitedReply(const cVNNetMessage& reply) const;
    /// Reads the reply into the header of scene; a refused or failed one empties it, reported.
    void ReadHeader(UWORD scene, const cVNNetMessage& reply);
    /// Requests the next header due: the sweep's, else the front of the queue; none when idle.
    void RequestNext();
    /// Keeps the queue bounded under a flood of notices: repeats of a scene that is waiting go,
    /// the outstanding front stays.
    void MergeQueuedRepeats();

    std::array<cSceneHeader, kNumberOfScenes> mHeaders;
    std::string mSceneManagerPath;
    bool mSeeking = true;
    bool mFound = false;
    UWORD mConnectionId = 0xFFFF;
    UWORD mManagerHandle = 0xFFFF;
    UWORD mNextScene = 0;
    UWORD mOutstanding = kNoScene;
    std::deque<UWORD> mChangedScenes;
    bool mLimited;
};
