#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtCore/QString>

/// One entry of the preset library as the library screens list it: a file of a type folder.
/// Made and owned by the library manager's lists, replaced (never edited) at each refresh; GUI thread.
class cLibraryEntry : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isUserEntry READ isUserEntry CONSTANT)
    Q_PROPERTY(QString libraryType READ libraryType CONSTANT)
    Q_PROPERTY(int libraryTypeInt READ libraryTypeInt CONSTANT)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)

public:
    cLibraryEntry(const QString& name, bool isUserEntry, int type, QObject* parent = nullptr);

    QString name() const { return mName; }
    bool isUserEntry() const { return mIsUserEntry; }
    QString libraryType() const;
    int libraryTypeInt() const { return mType; }
    bool selected() const { return mSelected; }
    void setSelected(bool selected);

signals:
    void selectedChanged();

private:
    QString mName;
    bool mIsUserEntry;
    int mType;
    bool mSelected = false;
};
