/*
 * Holds what the unit finder reported about one unit, as fixed values, and builds from them the
 * type label and the combined line that the unit lists show.
 */
#include "SystemManager/App/AvailableUnit.h"

cAvailableUnit::cAvailableUnit(const QString& unitName, const QString& version, const QString& revision,
                               bool requiresUpdate, bool isLaterVersionThanMe, int unitType, QObject* parent)
    : cQObjectCppOwned(parent)
    , mUnitName(unitName)
    , mVersion(version)
    , mRevision(revision)
    , mRequiresUpdate(requiresUpdate)
    , mIsLaterVersionThanMe(isLaterVersionThanMe)
    , mUnitType(unitType)
{
}

cAvailableUnit::~cAvailableUnit() = default;

QString cAvailableUnit::unitNameAndVersion() const
{
    // Name "Desk", type 2, version "3.1" and revision "b" give "Desk (VDX-M  V3.1b)".
    return mUnitName + QStringLiteral(" (") + unitTypeString() + QStringLiteral("  V") + mVersion + mRevision +
           QStringLiteral(")");
}

QString cAvailableUnit::unitTypeString() const
{
    switch (mUnitType) {
    case 0: return QStringLiteral("Error");
    case 1: return QStringLiteral("VDX-L");
    case 2: return QStringLiteral("VDX-M");
    case 3: return QStringLiteral("VDX-T");
    default: return QString();
    }
}
