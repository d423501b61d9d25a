#pragma once

#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>
#include <string>
#include <vector>

class QObject;
class cParamHub;

/// Makes a parameter hub under the poll lock: the one place a hub is made, so that every hub has
/// an owning handle that lets go of it (UnregisterAndDeleteLater) exactly once. targetPath: null
/// or empty for none. GUI thread.
tNetOwnerPtr<cParamHub> MakeParamHub(const char* name, const char* targetPath, UWORD numberOfParameters,
                                     bool firstOption, bool secondOption);

/// Lets go of a driver made by native code the way a strip's or the graph's drivers go: its
/// networked object at once (under the poll lock), the QObject with the event loop, so that QML
/// bindings still holding it during the current event stay valid.
struct sDestroyDriverLater
{
    template <typename tDriver>
    void operator()(tDriver* driver) const
    {
        driver->DestroyDriver();
        driver->deleteLater();
    }
};

/// A driver of a single unit parameter owned by native code.
template <typename tDriver>
using tDriverPtr = std::unique_ptr<tDriver, sDestroyDriverLater>;

/// Mixin of a backend that owns parameter hubs: it makes them under the poll lock, lends them
/// (and so their drivers) to the backend, retargets them, and lets go of each exactly once, when
/// the backend's networked objects leave the registry or, failing that, when it is destroyed.
/// Takes the place of cNetObjectOwner in the backend's bases. GUI thread.
class cHubBackend : public cNetObjectOwner
{
public:
    /// Poll lock held: ReleaseBeforeHubs, then every hub still held leaves the registry in the
    /// order made (deleted later with its drivers), then ReleaseOwnNetObjects. Only the first
    /// call does anything.
    void UnregisterNetObjects() final;
    /// True once UnregisterNetObjects has run: the hubs are gone and no more are made.
    bool NetObjectsReleased() const { return mNetObjectsReleased; }

protected:
    /// self: the QObject this mixin is part of.
    explicit cHubBackend(QObject* self);
    /// Lets go of the hubs still held (a backend deleted without being released first).
    ~cHubBackend() override;

    /// A hub this backend owns (see MakeParamHub); null once the backend has been released.
    cParamHub* MakeHub(const char* name, const char* targetPath, UWORD numberOfParameters, bool firstOption,
                       bool secondOption);
    cParamHub* MakeHub(const std::string& name, const char* targetPath, UWORD numberOfParameters, bool firstOption,
                       bool secondOption)
    {
        return MakeHub(name.c_str(), targetPath, numberOfParameters, firstOption, secondOption);
    }
    /// Links hub (one of this backend's; null is ignored) to targetPath instead (see
    /// cParamHub::Retarget); nothing once released. Without the poll lock: the drivers announce
    /// that they wait for the new target's answer.
    void RetargetHub(cParamHub* hub, const char* targetPath, bool keepLinks = false);
    /// Poll lock held: hub (one of this backend's) leaves the registry now, for a backend whose
    /// hubs go in another order than they were made. Null, or a hub let go of already, is ignored.
    void ReleaseHub(cParamHub* hub);
    /// Poll lock held, once: what goes before the hubs. Nothing by default.
    virtual void ReleaseBeforeHubs() { }
    /// Poll lock held, once: the backend's networked objects other than its hubs leave the
    /// registry after the hubs (meters, drivers, seeks). Nothing by default.
    virtual void ReleaseOwnNetObjects() { }

private:
    std::vector<tNetOwnerPtr<cParamHub>> mHubs;
    bool mNetObjectsReleased = false;
};
