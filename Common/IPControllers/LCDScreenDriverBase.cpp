/*
 * Creates an LCD's networked object together with its driver and deletes it with the driver, or
 * earlier on request.
 */
#include "Common/IPControllers/LCDScreenDriverBase.h"

#include "Common/IPControllers/LCDScreenNetObject.h"

cLCDScreenDriverBase::cLCDScreenDriverBase(const char* name)
    : mNetObject(std::make_unique<cLCDScreenNetObject>(name, *this))
{
}

cLCDScreenDriverBase::~cLCDScreenDriverBase() = default;

void cLCDScreenDriverBase::DestroyNetObject()
{
    mNetObject.reset();
}
