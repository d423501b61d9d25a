#pragma once

#include "Common/Tether/TobrinStatusManager.h"

#include <QtCore/QString>

/// The editor's texts for expander products, device slots, cards and link locations. Any thread.
namespace TobrinUtils {

QString GetKXUnitTypeString(eFloorboxProductType type);
/// "Unknown", with a report, for a slot above 9.
QString GetTobrinDeviceString(cTobrinStatusManager::eTobrinDevice device);
QString GetTobrinCardDescription(UBYTE cardType);
/// "Unknown", with a report, for a location above 2.
QString GetTobrinLocationString(cTobrinStatusManager::eTobrinLocation location);
QString GetTobrinPortDescription(cTobrinStatusManager::eTobrinLocation location,
                                 cTobrinStatusManager::eTobrinDevice device);
/// 0 for I/O port 1, 1 for I/O port 2; 0 with a report for the unit's own port.
UBYTE GetIOPortNumberForTobrinLocation(cTobrinStatusManager::eTobrinLocation location);

} // namespace TobrinUtils
