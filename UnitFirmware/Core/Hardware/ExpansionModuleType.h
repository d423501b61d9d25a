#pragma once

#include "VNNet/Core/VNTypes.h"

/// The module fitted in the unit's expansion slot, as the unit's probe reports it.
enum eExpansionModuleType : UBYTE
{
    EXPANSION_MODULE_AEC = 1,   // the 16-channel echo-cancellation module
    EXPANSION_MODULE_TEST = 33, // the factory test module
    EXPANSION_MODULE_NONE = 63,
};
