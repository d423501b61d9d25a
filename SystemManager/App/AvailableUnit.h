#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtCore/QString>

/// One unit seen by the unit finder and offered for connection, as the unit lists show it.
/// Made by the system manager each time it rebuilds its lists, with the available-units model as
/// its Qt parent; its values never change. GUI thread.
class cAvailableUnit : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString unitName READ unitName CONSTANT)
    Q_PROPERTY(QString unitNameAndVersion READ unitNameAndVersion CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString unitTypeString READ unitTypeString CONSTANT)
    Q_PROPERTY(bool requiresUpdate READ requiresUpdate CONSTANT)
    Q_PROPERTY(bool isLaterVersionThanMe READ isLaterVersionThanMe CONSTANT)

public:
    /// unitType: 0 "Error", 1 to 3 the 64-, 32- and 16-channel units.
    cAvailableUnit(const QString& unitName, const QString& version, const QString& revision, bool requiresUpdate,
                   bool isLaterVersionThanMe, int unitType, QObject* parent = nullptr);
    ~cAvailableUnit() override;

    QString unitName() const { return mUnitName; }
    /// Name, " (", type, "  V" (two blanks), version, revision, ")".
    QString unitNameAndVersion() const;
    QString version() const { return mVersion; }
    QString revision() const { return mRevision; }
    /// "Error", "VDX-L", "VDX-M", "VDX-T" for types 0 to 3; empty for any other.
    QString unitTypeString() const;
    bool requiresUpdate() const { return mRequiresUpdate; }
    bool isLaterVersionThanMe() const { return mIsLaterVersionThanMe; }
    int unitType() const { return mUnitType; }

private:
    QString mUnitName;
    QString mVersion;
    QString mRevision;
    bool mRequiresUpdate;
    bool mIsLaterVersionThanMe;
    int mUnitType;
};
