#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>

/// A list of QObject items shown to QML: `count`, `get(i)`, the role `qtObject` that a delegate
/// sees its item by, and the model's change notices on every append and clear. The model does
/// not own its items (their Qt parent or owner does); an item deleted while listed leaves the
/// list. Made and used on the GUI thread.
class cQmlObjectListModelBase : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int kObjectRole = Qt::UserRole;

    explicit cQmlObjectListModelBase(QObject* parent = nullptr);
    ~cQmlObjectListModelBase() override;

    int count() const { return int(mItems.size()); }
    bool isEmpty() const { return mItems.isEmpty(); }
    /// The item at index; null outside the list.
    Q_INVOKABLE QObject* get(int index) const;
    /// The index of item, -1 when it is not listed.
    Q_INVOKABLE int indexOf(QObject* item) const;
    bool contains(QObject* item) const { return mItems.contains(item); }

    /// Appends in order; a null item is left out.
    void appendObject(QObject* item);
    void appendObjects(const QList<QObject*>& items);
    /// Empties the list; the items are not deleted.
    void clear();
    QList<QObject*> objects() const { return mItems; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void Watch(QObject* item);
    void ItemDestroyed(QObject* item);

    QList<QObject*> mItems;
};

/// The same list with its item type: typed appends and reads.
template <typename tItem>
class cQmlObjectListModel : public cQmlObjectListModelBase
{
public:
    using cQmlObjectListModelBase::cQmlObjectListModelBase;

    void append(tItem* item) { appendObject(item); }
    void append(const QList<tItem*>& items)
    {
        QList<QObject*> objects;
        objects.reserve(items.size());
        for (tItem* item : items)
            objects.append(item);
        appendObjects(objects);
    }
    tItem* at(int index) const { return static_cast<tItem*>(get(index)); }
    QList<tItem*> toList() const
    {
        QList<tItem*> items;
        for (QObject* object : objects())
            items.append(static_cast<tItem*>(object));
        return items;
    }
};
