#pragma once

#include "UnitFirmware/Core/IPControllers/IPControllerTypes.h"

#include <QtCore/QObject>

/// The editor's names for the controls a unit has: its remote-controller models and its own
/// GPIO, level-sensing slots and front panel. The first three models agree with the unit's
/// manager types; the GPIO remote and the RQB change places.
namespace nSystemManagerControllers {
Q_NAMESPACE

enum eControllerType : int
{
    RQ_C_TYPE = 0,
    RQ_D_TYPE = 1,
    RQ_A_TYPE = 2,
    RQ_B_TYPE = 3,
    IP_GPIO_TYPE = 4,
    INTERNAL_GPIO_TYPE = 5,
    LEVEL_SENSING_TYPE = 6,
    FRONT_PANEL_TYPE = 7,
    CONTROL_TYPE_INVALID = 8,
};
Q_ENUM_NS(eControllerType)

/// The editor's type of a unit's manager type; CONTROL_TYPE_INVALID for any other value.
constexpr eControllerType FromManagerType(int managerType)
{
    switch (managerType) {
    case IPCTLR_RQC: return RQ_C_TYPE;
    case IPCTLR_RQD: return RQ_D_TYPE;
    case IPCTLR_RQA: return RQ_A_TYPE;
    case IPCTLR_GPIO: return IP_GPIO_TYPE;
    case IPCTLR_RQB: return RQ_B_TYPE;
    default: return CONTROL_TYPE_INVALID;
    }
}

/// The unit's manager type of a remote-controller model; -1 for the unit's own controls and
/// anything else.
constexpr int ToManagerType(eControllerType type)
{
    switch (type) {
    case RQ_C_TYPE: return IPCTLR_RQC;
    case RQ_D_TYPE: return IPCTLR_RQD;
    case RQ_A_TYPE: return IPCTLR_RQA;
    case RQ_B_TYPE: return IPCTLR_RQB;
    case IP_GPIO_TYPE: return IPCTLR_GPIO;
    default: return -1;
    }
}

} // namespace nSystemManagerControllers
