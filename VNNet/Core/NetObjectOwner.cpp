/*
 * Unregisters everything under the poll lock, released before the deferred delete is queued.
 */
#include "VNNet/Core/NetObjectOwner.h"

#include "VNNet/Core/PollLock.h"

#include <QtCore/QObject>

void cNetObjectOwner::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        UnregisterNetObjects();
    }
    mSelf->deleteLater();
}
