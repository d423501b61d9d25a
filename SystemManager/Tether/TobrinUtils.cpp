/*
 * Translates expander codes into display texts, and a link location into an I/O port index,
 * through table and switch lookups that keep no state and need no order of calls. An unknown value
 * still gives a usable result instead of failing: the device and location lookups also leave a
 * debug trace, while product and card types fall back silently.
 */
#include "SystemManager/Tether/TobrinUtils.h"

#include "VNNet/Core/DebugTrace.h"

namespace TobrinUtils {

QString GetKXUnitTypeString(eFloorboxProductType type)
{
    // The product value is the index, so the order here must follow the enumeration: 7 picks
    // "VKQ", while 11, one past the last entry, gives "Unknown".
    static const char* const kTexts[] = {
        "KXA", "KXB", "KXC", "KX Hub", "VKA", "VKB", "VKC", "VKQ", "KXP", "KXE", "Tether Dual Master"};
    if (type >= 0 && type < int(sizeof(kTexts) / sizeof(kTexts[0])))
        return QString::fromLatin1(kTexts[type]);
    return QStringLiteral("Unknown");
}

QString GetTobrinDeviceString(cTobrinStatusManager::eTobrinDevice device)
{
    switch (device) {
    case cTobrinStatusManager::TOBRIN_PRIMARY_HUB: return QStringLiteral("Primary Hub");
    case cTobrinStatusManager::TOBRIN_SECONDARY_HUB: return QStringLiteral("Secondary Hub");
    default: break;
    }
    // Slots come in pairs with the primary on the even value: 5 gives 5 / 2 + 1 = 3 and an odd
    // remainder, so "KX 3 Secondary".
    if (device >= cTobrinStatusManager::TOBRIN_KX1_PRIMARY && device <= cTobrinStatusManager::TOBRIN_KX4_SECONDARY)
        return QStringLiteral("KX %1 %2").arg(device / 2 + 1).arg(device % 2 == 0 ? "Primary" : "Secondary");
    DEBUG_ERR_TRACE("Invalid Tobrin Port");
    return QStringLiteral("Unknown");
}

QString GetTobrinCardDescription(UBYTE cardType)
{
    // Code 0 has a text of its own, apart from gaps such as 5, 8 and 14, which reach the default.
    switch (cardType) {
    case 0: return QStringLiteral("Not Fitted");
    case 1: return QStringLiteral("Z-AIN");
    case 2: return QStringLiteral("Z-AOUT");
    case 3: return QStringLiteral("Z-DIN");
    case 4: return QStringLiteral("Z-DOUT");
    case 6: return QStringLiteral("Velmora Line Out");
    case 7: return QStringLiteral("Velmora Mic Pre");
    case 9:
    case 13: return QStringLiteral("KXB IO");
    case 10:
    case 17: return QStringLiteral("KXC IO");
    case 11:
    case 16: return QStringLiteral("VKQ IO");
    case 12:
    case 15: return QStringLiteral("KXP Out");
    case 18: return QStringLiteral("KXE Input");
    case 19: return QStringLiteral("KXE Output");
    case 20: return QStringLiteral("KXE Input + Output");
    case 254: return QStringLiteral("Wirepath IO");
    default: return QStringLiteral("Card not recognised");
    }
}

QString GetTobrinLocationString(cTobrinStatusManager::eTobrinLocation location)
{
    switch (location) {
    case cTobrinStatusManager::TOBRIN_LOCATION_UNIT: return QStringLiteral("Tether Port");
    case cTobrinStatusManager::TOBRIN_LOCATION_IO_PORT_1: return QStringLiteral("I/O Port 1");
    case cTobrinStatusManager::TOBRIN_LOCATION_IO_PORT_2: return QStringLiteral("I/O Port 2");
    }
    DEBUG_ERR_TRACE("Invalid Tobrin Location");
    return QStringLiteral("Unknown");
}

QString GetTobrinPortDescription(cTobrinStatusManager::eTobrinLocation location,
                                 cTobrinStatusManager::eTobrinDevice device)
{
    return QStringLiteral("%1 %2").arg(GetTobrinLocationString(location), GetTobrinDeviceString(device));
}

UBYTE GetIOPortNumberForTobrinLocation(cTobrinStatusManager::eTobrinLocation location)
{
    switch (location) {
    case cTobrinStatusManager::TOBRIN_LOCATION_IO_PORT_1: return 0;
    case cTobrinStatusManager::TOBRIN_LOCATION_IO_PORT_2: return 1;
    default: break;
    }
    // The fallback equals the answer for I/O port 1, so callers must check the location themselves
    // if the difference matters.
    DEBUG_ERR_TRACE("KX Port is not on an I/O Port");
    return 0;
}

} // namespace TobrinUtils
