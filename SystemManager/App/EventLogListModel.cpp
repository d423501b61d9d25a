#include "SystemManager/App/EventLogListModel.h"

#include "SystemManager/App/EventLogItem.h"

#include <utility>
#include <vector>

cEventLogListModel::cEventLogListModel(const QList<QObject*>& source, QObject* parent)
    : QAbstractListModel(parent)
    , mSource(source)
{
}

int cEventLogListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mRows.size();
}

QVariant cEventLogListModel::data(const QModelIndex& index, int role) const
{
    if (role != RecordRole || index.parent().isValid() || index.row() < 0 || index.row() >= mRows.size())
        return QVariant();
    return QVariant::fromValue(mRows.at(index.row()));
}

QHash<int, QByteArray> cEventLogListModel::roleNames() const
{
    return {{RecordRole, "record"}};
}

QObject* cEventLogListModel::Record(int row) const
{
    return row >= 0 && row < mRows.size() ? mRows.at(row) : nullptr;
}

void cEventLogListModel::Sync()
{
    if (mRows == mSource)
        return;
    // A log changes by records added at its end and by its oldest records going (a trim, a
    // clearing): the rows the list still holds are kept in order, the others removed by blocks,
    // and what follows them inserted. A change that scatters removals widely is a reset.
    std::vector<std::pair<int, int>> removed;
    int kept = 0;
    for (int row = 0; row < mRows.size(); ++row) {
        if (kept < mSource.size() && mRows.at(row) == mSource.at(kept)) {
            ++kept;
        } else if (!removed.empty() && removed.back().second == row - 1) {
            removed.back().second = row;
        } else {
            removed.emplace_back(row, row);
        }
    }
    if (removed.size() > kMaxRemovedBlocks) {
        beginResetModel();
        mRows = mSource;
        endResetModel();
        return;
    }
    for (auto block = removed.rbegin(); block != removed.rend(); ++block) {
        beginRemoveRows(QModelIndex(), block->first, block->second);
        mRows.erase(mRows.begin() + block->first, mRows.begin() + block->second + 1);
        endRemoveRows();
    }
    if (mSource.size() > mRows.size()) {
        beginInsertRows(QModelIndex(), mRows.size(), mSource.size() - 1);
        mRows.append(mSource.mid(mRows.size()));
        endInsertRows();
    }
}

int cEventLogListModel::latestIndex(bool error)
{
    Sync();
    for (int i = mRows.size() - 1; i >= 0; --i) {
        const auto* item = static_cast<const cEventLogItem*>(mRows.at(i));
        if (error ? item->error() : item->notification())
            return i;
    }
    return -1;
}
