/*
 * Passes the number of each scene header the base class reports on to the holder, and unregisters
 * in its own destructor, while the override that does this is still in force.
 */
#include "UnitFirmware/Core/IPControllers/IPCtlrMainframeSceneHeaderGetter.h"

#include "UnitFirmware/Core/IPControllers/IPCtlrSceneHeaderHolderInterface.h"

cIPCtlrMainframeSceneHeaderGetter::cIPCtlrMainframeSceneHeaderGetter(const char* name, const char* unitPrefix,
                                                                     cIPCtlrSceneHeaderHolderInterface& holder)
    : cMainframeSceneHeaderGetter(name, unitPrefix, false)
    , mHolder(holder)
{
}

cIPCtlrMainframeSceneHeaderGetter::~cIPCtlrMainframeSceneHeaderGetter()
{
    Unregister();
}

void cIPCtlrMainframeSceneHeaderGetter::SceneHeaderRxed(UWORD scene)
{
    mHolder.NewSceneHeader(scene);
}
