/*
 * Holds one library entry's name, origin and type, fixed at construction, plus a selection mark
 * that signals only when it really changes; the type's folder name comes from cLibraryManager.
 */
#include "SystemManager/Library/LibraryEntry.h"

#include "SystemManager/Library/LibraryManager.h"

cLibraryEntry::cLibraryEntry(const QString& name, bool isUserEntry, int type, QObject* parent)
    : cQObjectCppOwned(parent)
    , mName(name)
    , mIsUserEntry(isUserEntry)
    , mType(type)
{
}

QString cLibraryEntry::libraryType() const
{
    return cLibraryManager::FolderForEntryType(mType);
}

void cLibraryEntry::setSelected(bool selected)
{
    if (selected == mSelected)
        return;
    mSelected = selected;
    emit selectedChanged();
}
