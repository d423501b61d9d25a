#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

/// A list of plain values (texts, numbers) shown to QML: `count`, `get(i)` and the role
/// `qtVariant` a delegate sees its value by, with the model's change notices on every change.
/// The counterpart of cQmlObjectListModel for values that are not objects. GUI thread.
class QQmlVariantListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int kVariantRole = Qt::UserRole;

    explicit QQmlVariantListModel(QObject* parent = nullptr);
    ~QQmlVariantListModel() override;

    int count() const { return mItems.size(); }
    bool isEmpty() const { return mItems.isEmpty(); }
    /// The value at index; an invalid one outside the list.
    Q_INVOKABLE QVariant get(int index) const;
    QVariantList list() const { return mItems; }

    void append(const QVariant& item);
    void appendList(const QVariantList& items);
    /// Replaces the value at index; an index outside the list is reported and changes nothing.
    void replace(int index, const QVariant& item);
    /// An index outside the list is reported and changes nothing.
    void remove(int index);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QVariantList mItems;
};
