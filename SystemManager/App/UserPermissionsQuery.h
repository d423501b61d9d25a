#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtCore/QList>

/// The logged-in user's permission flags, which the QML pages ask before they show what needs
/// a permission. Owned by the system manager; GUI thread.
class cUserPermissionsQuery : public cQObjectCppOwned
{
    Q_OBJECT

public:
    explicit cUserPermissionsQuery(QObject* parent = nullptr);

    /// The flag at which (a cUserProfile::eUserPermissions); false outside the list.
    Q_INVOKABLE bool hasPermission(int which) const;
    void setPermissions(const QList<bool>& permissions) { mPermissions = permissions; }

private:
    QList<bool> mPermissions;
};
