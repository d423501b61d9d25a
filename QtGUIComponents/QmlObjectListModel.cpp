/*
 * Keeps a list of borrowed QObject pointers and announces its changes to the attached views.
 * Appends go through appendObjects, which also watches each item's destroyed signal. When a listed
 * item dies, ItemDestroyed takes its rows out; clear() and the destructor cut the connections of
 * the items still listed.
 */
#include "QtGUIComponents/QmlObjectListModel.h"

#include <QtCore/QVariant>

cQmlObjectListModelBase::cQmlObjectListModelBase(QObject* parent)
    : QAbstractListModel(parent)
{
}

cQmlObjectListModelBase::~cQmlObjectListModelBase()
{
    for (QObject* item : mItems)
        disconnect(item, &QObject::destroyed, this, nullptr);
}

QObject* cQmlObjectListModelBase::get(int index) const
{
    return index >= 0 && index < mItems.size() ? mItems.at(index) : nullptr;
}

int cQmlObjectListModelBase::indexOf(QObject* item) const
{
    return item ? mItems.indexOf(item) : -1;
}

void cQmlObjectListModelBase::appendObject(QObject* item)
{
    if (!item)
        return;
    appendObjects({item});
}

void cQmlObjectListModelBase::appendObjects(const QList<QObject*>& items)
{
    // Nulls are dropped first because beginInsertRows needs the exact last row: with 2 items
    // listed, appending {a, null, b} announces rows 2 to 3.
    QList<QObject*> added;
    for (QObject* item : items)
        if (item)
            added.append(item);
    if (added.isEmpty())
        return;
    const int first = mItems.size();
    beginInsertRows(QModelIndex(), first, first + added.size() - 1);
    for (QObject* item : added) {
        mItems.append(item);
        Watch(item);
    }
    endInsertRows();
    emit countChanged();
}

void cQmlObjectListModelBase::clear()
{
    if (mItems.isEmpty())
        return;
    beginResetModel();
    // An item that is no longer listed must not call back into the model when it is deleted later.
    for (QObject* item : mItems)
        disconnect(item, &QObject::destroyed, this, nullptr);
    mItems.clear();
    endResetModel();
    emit countChanged();
}

int cQmlObjectListModelBase::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mItems.size();
}

QVariant cQmlObjectListModelBase::data(const QModelIndex& index, int role) const
{
    // isValid() already rules out negative rows, so just the upper end is tested.
    if (role != kObjectRole || !index.isValid() || index.parent().isValid() || index.row() >= mItems.size())
        return QVariant();
    return QVariant::fromValue(mItems.at(index.row()));
}

QHash<int, QByteArray> cQmlObjectListModelBase::roleNames() const
{
    return {{kObjectRole, QByteArrayLiteral("qtObject")}};
}

void cQmlObjectListModelBase::Watch(QObject* item)
{
    // Once per item: an item listed twice still leaves with one notice.
    connect(item, &QObject::destroyed, this, &cQmlObjectListModelBase::ItemDestroyed, Qt::UniqueConnection);
}

void cQmlObjectListModelBase::ItemDestroyed(QObject* item)
{
    // A view must never be handed a deleted item: each of its rows leaves the list.
    bool removed = false;
    // Runs backwards so that a removal does not shift the rows still to be visited: in [a, b, a]
    // row 2 goes first, then row 0.
    for (int row = mItems.size() - 1; row >= 0; --row) {
        if (mItems.at(row) != item)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        mItems.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit countChanged();
}
