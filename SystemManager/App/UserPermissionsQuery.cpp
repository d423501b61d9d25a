/*
 * Looks a permission up by index; until a list is set, every query is false.
 */
#include "SystemManager/App/UserPermissionsQuery.h"

cUserPermissionsQuery::cUserPermissionsQuery(QObject* parent)
    : cQObjectCppOwned(parent)
{
}

bool cUserPermissionsQuery::hasPermission(int which) const
{
    return which >= 0 && which < mPermissions.size() && mPermissions.at(which);
}
