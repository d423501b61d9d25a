#pragma once

#include "Common/Misc/Encryption.h"
#include "SystemManager/App/UpdaterBackend.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>

namespace vntest {

/// The system manager as the updater sees it: the program's password hash, a list of found
/// units the test fills, and the main dialog's messages recorded.
class cFakeUpdaterHost : public cUpdaterHost
{
public:
    ULONG UpdaterPasswordHash(const QString& password) const override
    {
        return cEncryption::EncryptPasswordText(password);
    }
    QString UpdaterFoundUnitVersion(const QString& unitName) const override { return mFoundUnits.value(unitName); }
    void UpdaterShowMainDialog(const QString& message) override { mDialogs.append(message); }

    QMap<QString, QString> mFoundUnits; // name to "V" + version + revision
    QStringList mDialogs;
};

} // namespace vntest
