#pragma once

#include "VNNet/Core/VNTypes.h"

/// What the controller holder hears from its preset header cache: a header has been read, so the
/// screens that show it are drawn again. Syscall thread.
class cIPCtlrSceneHeaderHolderInterface
{
public:
    virtual void NewSceneHeader(UWORD scene) = 0;

protected:
    ~cIPCtlrSceneHeaderHolderInterface() = default;
};
