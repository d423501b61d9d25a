/*
 * Joins the discovery enquiry of the base class to Qt: the completion callback becomes a signal,
 * and UnregisterAndDeleteLater ends the registration under the poll lock before the event loop
 * deletes the object.
 */
#include "SystemManager/App/DiscoveryObject.h"

#include "VNNet/Core/PollLock.h"

#include <algorithm>

namespace {

UBYTE Attempts(int retryLimit)
{
    if (retryLimit < 1)
        return cDiscoveryObjectBase::DEFAULT_MAX_NUMBER_OF_DISCOVERY_RETRIES;
    // Capped before the cast, which would otherwise wrap: 300 would become 44, and 256 no attempts
    // at all.
    return UBYTE(std::min(retryLimit, 255));
}

} // namespace

cDiscoveryObject::cDiscoveryObject(const QString& unitName, int retryLimit)
    : cQObjectCppOwned(nullptr)
    , cDiscoveryObjectBase(kObjectName, unitName.toLatin1().constData(), kTargetObjectName, 0, Attempts(retryLimit))
{
}

cDiscoveryObject::~cDiscoveryObject()
{
    Unregister();
}

void cDiscoveryObject::InitialEnquiryComplete()
{
    cDiscoveryObjectBase::InitialEnquiryComplete();
    emit InitialEnquiryCompleteSignal();
}

void cDiscoveryObject::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        Unregister();
    }
    deleteLater();
}
