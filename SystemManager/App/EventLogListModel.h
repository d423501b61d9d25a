#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>

#include <cstddef>

/// One event-log list (the unit's, the editor's or both merged) as the logs page shows it: rows
/// of cEventLogItem that follow the view's list when told to sync, by removed and inserted rows
/// (a reset only when the removals are scattered). Owned by the event-log view; GUI thread.
class cEventLogListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum eRole
    {
        RecordRole = Qt::UserRole + 1,
    };
    /// More blocks of rows gone than this at one sync make a reset.
    static constexpr size_t kMaxRemovedBlocks = 16;

    /// source: the view's list this model shows; it outlives the model.
    cEventLogListModel(const QList<QObject*>& source, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Brings the rows to the source list. Call it before an item that left the source list is
    /// deleted: the rows must not hold it then.
    void Sync();
    /// The row of the newest error (or notification) shown; -1 when none.
    Q_INVOKABLE int latestIndex(bool error);
    /// The record of row, null outside the rows.
    QObject* Record(int row) const;

private:
    const QList<QObject*>& mSource;
    QList<QObject*> mRows;
};
