#pragma once

#include "VNNet/Core/VNTypes.h"

/// A meter point of the system; with a channel (or mix) number it names one parameter of a
/// metering repeater (GetMeteringParameter).
enum eMeterType
{
    METER_INPUT_POST_DIG_ATT = 1,
    METER_INPUT_POST_PEQ = 2,
    METER_INPUT_POST_COMP = 3,
    METER_INPUT_POST_DELAY = 4,
    METER_INPUT_GATE_SC = 5,
    METER_INPUT_COMP_SC = 6,
    METER_INPUT_GATE_GR = 7,
    METER_INPUT_COMP_GR = 8,
    METER_MIX_POST_EXT_IN = 9,
    METER_MIX_POST_MATRIX = 10,
    METER_MIX_POST_COMP = 11,
    METER_MIX_POST_GEQ = 12,
    METER_MIX_POST_COMP_2 = 13,
    METER_MIX_POST_FADER = 14,
    METER_MIX_UNFED = 15,
    METER_MIX_COMP_GR = 16,
    METER_MIX_COMP_GR_2 = 17,
    METER_MIX_POST_LIMITER = 18,
    METER_MONITOR_UTILITY = 19,
    METER_INPUT_POST_FADER = 20,
};

/// The repeater method that carries meter point type for channel (or mix) index: the type's base
/// plus index. A type outside 1 to 20 is reported ("Unknown MeteringPoint = %d") and gives 0,
/// which callers take as no parameter.
UWORD GetMeteringParameter(int type, UBYTE index);
