#pragma once

#include <QtCore/QObject>

/// The unit sizes the software can run as; the size selects folders, object counts and drivers.
namespace nVDXUnitType {
Q_NAMESPACE

enum eVDXUnitType
{
    VDX_REAL_HW = 0,  // running on unit hardware
    VDX_L_ORVEL = 1,  // 64-channel unit
    VDX_M_PEMBLE = 2, // 32-channel unit
    VDX_T_TAVISH = 3, // 16-channel unit
    NUMBER_OF_VDX_UNIT_TYPES = 4
};
Q_ENUM_NS(eVDXUnitType)

} // namespace nVDXUnitType
