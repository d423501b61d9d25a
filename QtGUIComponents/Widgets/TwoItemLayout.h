#pragma once

#include <QtCore/QSize>
#include <QtWidgets/QLayout>

/// A layout of at most two items in fixed places, 0 and 1, which it owns; the derived layout
/// places them and says what they need. GUI thread.
class cTwoItemLayout : public QLayout
{
    Q_OBJECT

public:
    explicit cTwoItemLayout(QWidget* parent = nullptr);
    ~cTwoItemLayout() override;

    /// The items present, 0 to 2.
    int count() const override;
    /// The item in place 0 or 1; null elsewhere.
    QLayoutItem* itemAt(int index) const override;
    /// Hands over the item in place 0 or 1 and forgets it; null elsewhere.
    QLayoutItem* takeAt(int index) override;
    /// None: the items take only what they ask for.
    Qt::Orientations expandingDirections() const override;
    /// What the items need at least.
    QSize sizeHint() const override;

protected:
    /// Puts item in place index (0 or 1), deleting the one there.
    void SetItem(int index, QLayoutItem* item);
    /// What the item in place index asks for, each side at least -1; -1 by -1 without an item.
    QSize MinimumOf(int index) const;
    QSize SizeHintOf(int index) const;

private:
    QLayoutItem* mItems[2] = {nullptr, nullptr};
};
