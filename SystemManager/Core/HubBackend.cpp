/*
 * Keeps a list of owned parameter hubs and lends out raw pointers to them. MakeHub appends a hub,
 * ReleaseHub lets go of a single one, and UnregisterNetObjects or the destructor lets go of the
 * rest from front to back. Once the release flag is set, no hub is made or retargeted.
 */
#include "SystemManager/Core/HubBackend.h"

#include "SystemManager/Core/ParamHub.h"
#include "VNNet/Core/PollLock.h"

#include <algorithm>

tNetOwnerPtr<cParamHub> MakeParamHub(const char* name, const char* targetPath, UWORD numberOfParameters,
                                     bool firstOption, bool secondOption)
{
    // A hub registers in its base constructor: the Syscall thread must not reach it until whole.
    cPollLockGuard lock;
    return tNetOwnerPtr<cParamHub>(new cParamHub(name, targetPath, numberOfParameters, firstOption, secondOption));
}

cHubBackend::cHubBackend(QObject* self)
    : cNetObjectOwner(self)
{
}

cHubBackend::~cHubBackend()
{
    // In the order made, as UnregisterNetObjects lets go of them.
    for (tNetOwnerPtr<cParamHub>& hub : mHubs)
        hub.reset();
}

cParamHub* cHubBackend::MakeHub(const char* name, const char* targetPath, UWORD numberOfParameters, bool firstOption,
                                bool secondOption)
{
    if (mNetObjectsReleased)
        return nullptr;
    mHubs.push_back(MakeParamHub(name, targetPath, numberOfParameters, firstOption, secondOption));
    return mHubs.back().get();
}

void cHubBackend::RetargetHub(cParamHub* hub, const char* targetPath, bool keepLinks)
{
    if (!hub || mNetObjectsReleased)
        return;
    hub->Retarget(targetPath, keepLinks);
}

void cHubBackend::ReleaseHub(cParamHub* hub)
{
    if (!hub)
        return;
    const auto owned = std::find_if(mHubs.begin(), mHubs.end(),
                                    [hub](const tNetOwnerPtr<cParamHub>& held) { return held.get() == hub; });
    // The emptied handle stays in the list, so the order of the others is kept and a later pass
    // resets it without effect.
    if (owned != mHubs.end())
        owned->reset();
}

void cHubBackend::UnregisterNetObjects()
{
    if (mNetObjectsReleased)
        return;
    // Set before the hooks run, so that a hook calling MakeHub gets null and a nested call returns
    // at once.
    mNetObjectsReleased = true;
    ReleaseBeforeHubs();
    for (tNetOwnerPtr<cParamHub>& hub : mHubs)
        hub.reset();
    ReleaseOwnNetObjects();
}
