#pragma once

#include "UnitFirmware/Core/IPControllers/MainframeSceneHeaderGetter.h"

class cIPCtlrSceneHeaderHolderInterface;

/// The controller holder's preset header cache ("IP Controller Scene Header Getter"): full
/// headers, each one read passed on to the holder. Owned by the holder; Syscall thread.
class cIPCtlrMainframeSceneHeaderGetter : public cMainframeSceneHeaderGetter
{
public:
    /// holder: borrowed, outlives this object.
    cIPCtlrMainframeSceneHeaderGetter(const char* name, const char* unitPrefix,
                                      cIPCtlrSceneHeaderHolderInterface& holder);
    ~cIPCtlrMainframeSceneHeaderGetter() override;

protected:
    void SceneHeaderRxed(UWORD scene) override;

private:
    cIPCtlrSceneHeaderHolderInterface& mHolder;
};
