#pragma once

#include "Common/UserProfile.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QList>
#include <QtCore/QString>

/// One user profile of the connected unit as QML sees it: an item of the editor's user-profile
/// manager, which is its Qt parent. GUI thread.
class cUserProfileQObj : public cQObjectCppOwned
{
    Q_OBJECT
    // Read-only for QML: a change goes through the manager, which checks and sends it.
    Q_PROPERTY(QString userName READ userName NOTIFY userNameChanged)
    Q_PROPERTY(QString comment READ comment NOTIFY commentChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(QList<bool> permissions READ permissions NOTIFY permissionsChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin CONSTANT)

public:
    /// The administrator item starts with the configuration permission; the others with none
    /// until their profile arrives.
    cUserProfileQObj(bool isAdmin, QObject* parent);

    QString userName() const { return mUserName; }
    QString comment() const { return mComment; }
    bool isActive() const { return mIsActive; }
    QList<bool> permissions() const { return mPermissions; }
    bool isAdmin() const { return mIsAdmin; }
    ULONG password() const { return mPassword; }

    // Each setter stores and always notifies.
    void setUserName(const QString& name);
    void setComment(const QString& comment);
    void setIsActive(bool active);
    /// The password hash; nothing shows it, so nothing is notified.
    void setPassword(ULONG hash) { mPassword = hash; }
    /// Ignored on the administrator item, whose permissions never change.
    void setPermissions(const QList<bool>& permissions);
    /// The flag of which; false beyond the list.
    bool queryPermission(cUserProfile::eUserPermissions which) const;

signals:
    void userNameChanged();
    void commentChanged();
    void isActiveChanged();
    void permissionsChanged();

private:
    QString mUserName;
    QString mComment;
    ULONG mPassword = 0;
    bool mIsActive = false;
    QList<bool> mPermissions;
    const bool mIsAdmin;
};
