/*
 * Keeps one profile's values for QML; the setters here store before they emit, so a handler that
 * reads the property back gets the new value.
 */
#include "SystemManager/App/UserProfileQObj.h"

cUserProfileQObj::cUserProfileQObj(bool isAdmin, QObject* parent)
    : cQObjectCppOwned(parent)
    , mIsAdmin(isAdmin)
{
    // Fills index 0 alone, so on the administrator item queryPermission is false from index 1 up.
    if (mIsAdmin)
        mPermissions.append(true);
}

void cUserProfileQObj::setUserName(const QString& name)
{
    mUserName = name;
    emit userNameChanged();
}

void cUserProfileQObj::setComment(const QString& comment)
{
    mComment = comment;
    emit commentChanged();
}

void cUserProfileQObj::setIsActive(bool active)
{
    mIsActive = active;
    emit isActiveChanged();
}

void cUserProfileQObj::setPermissions(const QList<bool>& permissions)
{
    // Leaves before the signal too, so the constructor's one-entry list stays.
    if (mIsAdmin)
        return;
    mPermissions = permissions;
    emit permissionsChanged();
}

bool cUserProfileQObj::queryPermission(cUserProfile::eUserPermissions which) const
{
    return int(which) >= 0 && int(which) < mPermissions.size() && mPermissions.at(int(which));
}
