/*
 * Captures the live settings as a client of the scene manager and later plays them back to it. The
 * seek begun in the constructor delivers the manager's address to FoundObject, and
 * StoreCurrentSettings needs it to send its request. The replies then pass from EntrypointMessage
 * through SceneGotInfo to mDownloader, which fills mWorkScene. mCapturing marks the wait and
 * mCaptured a complete result, the only one that RestoreCurrentSettings sends.
 */
#include "UnitFirmware/Core/Scenes/SceneManagerIntermediate.h"

#include "Common/Scenes/Scene.h"
#include "Common/Scenes/SceneUploaderDownloader.h"
#include "UnitFirmware/Core/Scenes/SceneManager.h"
#include "UnitFirmware/Core/Scenes/UnitSceneManager.h"
#include "UnitFirmware/Core/Scenes/SceneRootInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

// mDownloader is given *mWorkScene, so the scene is made first and afterwards only emptied with
// Reset(), never replaced.
cSceneManagerIntermediate::cSceneManagerIntermediate(cSceneRootInterface* box)
    : cSeekObject(kName, 0, true, 0)
    , mWorkScene(std::make_unique<cUnitScene>())
    , mBox(box)
    , mDownloader(std::make_unique<cSceneUploaderDownloader>(*mWorkScene))
{
    // Ticks only while a capture is under way.
    SetTicksOnRequest();
    SeekObject(cUnitSceneManager::kName);
}

cSceneManagerIntermediate::~cSceneManagerIntermediate()
{
    Unregister();
}

void cSceneManagerIntermediate::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    mSceneManagerConnection = connectionId;
    mSceneManagerHandle = handle;
    if (connectionId == 0xFFFF || handle == 0xFFFF)
        DEBUG_ERR_TRACE("%s: \"%s\" not found; settings will not be kept across configuration changes", kName,
                        cUnitSceneManager::kName);
}

bool cSceneManagerIntermediate::IsFromSceneManager(const cVNNetMessage& message) const
{
    return message.GetConnectionId() == mSceneManagerConnection && message.GetSource() == mSceneManagerHandle;
}

void cSceneManagerIntermediate::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // While a seek is pending, an OK or FAIL can be its answer, so it goes to the base class.
    if ((method == M_REPLY_OK || method == M_REPLY_FAIL) && !IsSeekPending()) {
        // Parts that arrive after a capture was given up end here, as mCapturing is false by then.
        if (!mCapturing || !IsFromSceneManager(message))
            return;
        if (method == M_REPLY_FAIL)
            CaptureFailed("the scene manager refused it");
        else
            SceneGotInfo(message);
        return;
    }
    cSeekObject::EntrypointMessage(message);
}

void cSceneManagerIntermediate::SceneGotInfo(cVNNetMessage& message)
{
    const bool complete = mDownloader->SceneGotInfo(message);
    if (mDownloader->HasFailed()) {
        CaptureFailed("a damaged part");
        return;
    }
    if (!complete)
        return;
    mCapturing = false;
    mCaptured = true;
    if (mBox)
        mBox->CurrentSettingsStored(false);
}

void cSceneManagerIntermediate::StoreCurrentSettings()
{
    // A second capture replaces the first, also when it fails.
    mCaptured = false;
    mWorkScene->Reset();
    mDownloader->NewScene();
    if (mSceneManagerConnection == 0xFFFF || mSceneManagerHandle == 0xFFFF) {
        CaptureFailed("no scene manager");
        return;
    }
    mCapturing = true;
    mCaptureTicks = 0;
    // One request brings one tick. ActionTick asks again while the capture runs, so the ticking
    // stops by itself when it ends.
    RequestOwnTick();
    cVNNetMessage request;
    request.SetConnectionId(mSceneManagerConnection);
    request.SetDestination(mSceneManagerHandle);
    request.SetSource(mHandle);
    request.SetMethod(cSceneManager::CMD_SCENE_DOWNLOAD);
    request.AppendDataBufferUWORD(CURRENT_SETTINGS_SCENE);
    SyscallSendMessage(request);
}

void cSceneManagerIntermediate::CaptureFailed(const char* why)
{
    DEBUG_ERR_TRACE("Current settings not captured before the configuration change: %s", why);
    mCapturing = false;
    mCaptured = false;
    mWorkScene->Reset();
    if (mBox)
        mBox->CurrentSettingsStored(false);
}

void cSceneManagerIntermediate::ActionTick()
{
    if (!mCapturing)
        return;
    // At 250 ticks of 20 ms the capture is given up after 5 seconds. The count runs from the
    // request; arriving parts do not restart it.
    if (++mCaptureTicks >= kCaptureTicks) {
        CaptureFailed("not complete in time");
        return;
    }
    RequestOwnTick();
}

void cSceneManagerIntermediate::RestoreCurrentSettings()
{
    if (!mCaptured)
        return;
    // mCaptured stays set, so the same capture can be restored again until the next
    // StoreCurrentSettings.
    mDownloader->SendScene(mSceneManagerConnection, mSceneManagerHandle, CURRENT_SETTINGS_SCENE, mHandle);
}
