#pragma once

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>

/// The band types as the editor's screens name them (QML "PEQTypes"). The values are the unit's
/// band-type bytes; the editor does not link the unit's code, and a test pins the two equal.
namespace nPEQQml {
Q_NAMESPACE

enum eParametricEqType : UBYTE
{
    PEQ_BELL = 0,
    PEQ_BELL_CONSTANT_Q = 1,
    PEQ_LFSHELF = 2,
    PEQ_HFSHELF = 3,
    PEQ_LPASS_BUTT_12 = 4,
    PEQ_LPASS_BUTT_18 = 5,
    PEQ_LPASS_BUTT_24 = 6,
    PEQ_LPASS_LWR_12 = 7,
    PEQ_LPASS_LWR_24 = 8,
    PEQ_LPASS_1ST_ORDER = 9,
    PEQ_HPASS_BUTT_12 = 10,
    PEQ_HPASS_BUTT_18 = 11,
    PEQ_HPASS_BUTT_24 = 12,
    PEQ_HPASS_LWR_12 = 13,
    PEQ_HPASS_LWR_24 = 14,
    PEQ_HPASS_1ST_ORDER = 15,
    PEQ_NOTCH = 16,
    PEQ_LOW_CONTOUR = 17,
    PEQ_HIGH_CONTOUR = 18,
    PEQ_LPASS_BUTT_48 = 19,
    PEQ_HPASS_BUTT_48 = 20,
};
Q_ENUM_NS(eParametricEqType)

} // namespace nPEQQml
