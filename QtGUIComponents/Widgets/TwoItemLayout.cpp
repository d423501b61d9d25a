/*
 * Keeps two owned layout items in fixed places and gives derived layouts clamped measures of them.
 * Changes to a place invalidate the layout, so sizes are asked for anew.
 */
#include "QtGUIComponents/Widgets/TwoItemLayout.h"

#include <algorithm>
#include <utility>

namespace {

QSize AtLeastMinusOne(QSize size)
{
    return QSize(std::max(size.width(), -1), std::max(size.height(), -1));
}

} // namespace

cTwoItemLayout::cTwoItemLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

cTwoItemLayout::~cTwoItemLayout()
{
    delete mItems[0];
    delete mItems[1];
}

int cTwoItemLayout::count() const
{
    return (mItems[0] ? 1 : 0) + (mItems[1] ? 1 : 0);
}

QLayoutItem* cTwoItemLayout::itemAt(int index) const
{
    return index == 0 || index == 1 ? mItems[index] : nullptr;
}

// Ownership passes to the caller. The other item is not shifted: after taking place 0, the second
// item is still at index 1.
QLayoutItem* cTwoItemLayout::takeAt(int index)
{
    if (index != 0 && index != 1)
        return nullptr;
    QLayoutItem* taken = std::exchange(mItems[index], nullptr);
    if (taken)
        invalidate();
    return taken;
}

Qt::Orientations cTwoItemLayout::expandingDirections() const
{
    return Qt::Orientations();
}

QSize cTwoItemLayout::sizeHint() const
{
    return minimumSize();
}

void cTwoItemLayout::SetItem(int index, QLayoutItem* item)
{
    // Without this check, setting the same item again would delete it and then store the dangling
    // pointer. The index is not checked and must be 0 or 1.
    if (mItems[index] == item)
        return;
    delete mItems[index];
    mItems[index] = item;
    invalidate();
}

QSize cTwoItemLayout::MinimumOf(int index) const
{
    const QLayoutItem* item = itemAt(index);
    return item ? AtLeastMinusOne(item->minimumSize()) : QSize(-1, -1);
}

QSize cTwoItemLayout::SizeHintOf(int index) const
{
    const QLayoutItem* item = itemAt(index);
    return item ? AtLeastMinusOne(item->sizeHint()) : QSize(-1, -1);
}
