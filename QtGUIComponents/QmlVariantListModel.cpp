/*
 * Keeps a list of QVariant values and tells the attached views about each change. Methods that add
 * or remove rows bracket the edit with the model's begin and end calls, then emit countChanged
 * once the list is consistent again. A replaced value is announced through dataChanged alone,
 * since the count stays the same.
 */
#include "QtGUIComponents/QmlVariantListModel.h"

#include "VNNet/Core/DebugTrace.h"

QQmlVariantListModel::QQmlVariantListModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // So that a property of this type reads as the model, in QML and through QObject::property.
    static const int registered = qRegisterMetaType<QQmlVariantListModel*>();
    Q_UNUSED(registered);
}

QQmlVariantListModel::~QQmlVariantListModel() = default;

QVariant QQmlVariantListModel::get(int index) const
{
    return index >= 0 && index < mItems.size() ? mItems.at(index) : QVariant();
}

void QQmlVariantListModel::append(const QVariant& item)
{
    appendList({item});
}

void QQmlVariantListModel::appendList(const QVariantList& items)
{
    if (items.isEmpty())
        return;
    const int first = mItems.size();
    // The last row is inclusive: appending 2 values to a list of 3 announces rows 3 to 4.
    beginInsertRows(QModelIndex(), first, first + items.size() - 1);
    mItems.append(items);
    endInsertRows();
    emit countChanged();
}

void QQmlVariantListModel::replace(int index, const QVariant& item)
{
    if (index < 0 || index >= mItems.size()) {
        DEBUG_ERR_TRACE("Variant list index %d out of range (%d items)", index, int(mItems.size()));
        return;
    }
    mItems[index] = item;
    const QModelIndex changed = createIndex(index, 0);
    // Naming the role lets a view refresh just the bindings that use it.
    emit dataChanged(changed, changed, {kVariantRole});
}

void QQmlVariantListModel::remove(int index)
{
    if (index < 0 || index >= mItems.size()) {
        DEBUG_ERR_TRACE("Variant list index %d out of range (%d items)", index, int(mItems.size()));
        return;
    }
    // Must come before the edit, as views may still look at the old rows while they prepare for
    // the removal.
    beginRemoveRows(QModelIndex(), index, index);
    mItems.removeAt(index);
    endRemoveRows();
    emit countChanged();
}

void QQmlVariantListModel::clear()
{
    // An empty list sends no reset, which would make views rebuild for nothing.
    if (mItems.isEmpty())
        return;
    beginResetModel();
    mItems.clear();
    endResetModel();
    emit countChanged();
}

int QQmlVariantListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mItems.size();
}

QVariant QQmlVariantListModel::data(const QModelIndex& index, int role) const
{
    if (role != kVariantRole || !index.isValid() || index.parent().isValid() || index.row() >= mItems.size())
        return QVariant();
    return mItems.at(index.row());
}

QHash<int, QByteArray> QQmlVariantListModel::roleNames() const
{
    return {{kVariantRole, QByteArrayLiteral("qtVariant")}};
}
