/*
 * Keeps a combo box and a switch object's index in step, in both directions. Writes and deltas are
 * held within the item count and passed to Select, which stores the index and updates the widget,
 * directly on the driver's own thread or through a queued ApplySelection from another. A choice
 * made in the widget comes back through ComboIndexChanged. The model's signals refresh the atomic
 * item count, so a writing thread need not ask the widget for it.
 */
#include "QtGUIComponents/VNNetDrivers/ComboBoxSwitchDriver.h"

#include "QtGUIComponents/Widgets/ComboBoxWidget.h"

#include "VNNet/Core/PollLock.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QMetaObject>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <algorithm>

cComboBoxSwitchDriverQObject::cComboBoxSwitchDriverQObject(cComboBoxWidget* widget, const char* name,
                                                           cExternalControllerManagerBase* manager)
    : QObject(widget)
    , cSwitchBaseDriver(name, true)
    , mComboBox(widget)
    , mManager(manager)
{
    if (!mComboBox)
        return;
    mComboBox->setObjectName(QString::fromLatin1(name ? name : ""));
    mItemCount.store(mComboBox->count(), std::memory_order_relaxed);
    if (QAbstractItemModel* model = mComboBox->model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &cComboBoxSwitchDriverQObject::ItemCountChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &cComboBoxSwitchDriverQObject::ItemCountChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &cComboBoxSwitchDriverQObject::ItemCountChanged);
    }
    connect(mComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(ComboIndexChanged(int)));
    if (mManager)
        connect(mComboBox, &cComboBoxWidget::UserControl, this, &cComboBoxSwitchDriverQObject::UserControl);
}

cComboBoxSwitchDriverQObject::~cComboBoxSwitchDriverQObject()
{
    if (mManager && mComboBox && mManager->ConnectedWidget() == mComboBox)
        mManager->WidgetDriverDeleted(mComboBox);
    cPollLockGuard lock;
    DestroyAudioObject();
}

UBYTE cComboBoxSwitchDriverQObject::ReadSwitch()
{
    return CurrentIndex();
}

bool cComboBoxSwitchDriverQObject::Clamp(UBYTE& value) const
{
    const int count = mItemCount.load(std::memory_order_relaxed);
    if (count <= 0)
        return false;
    // With 5 items, a value of 200 becomes 4.
    if (value >= count)
        value = UBYTE(std::min(count - 1, 255));
    return true;
}

void cComboBoxSwitchDriverQObject::Select(UBYTE index)
{
    // The exchange stores and compares in one step, so an unchanged index never reaches the
    // widget.
    if (mCurrentIndex.exchange(index, std::memory_order_relaxed) == index || !mComboBox)
        return;
    if (QThread::currentThread() == thread()) {
        // The widget's signal comes back to ComboIndexChanged, which finds the index already
        // stored and leaves the accumulator's fraction alone.
        mComboBox->setCurrentIndex(index);
        return;
    }
    // From the Syscall thread: the widget is told on its own thread, once for a burst of writes.
    if (!mSelectionPosted.exchange(true, std::memory_order_acq_rel))
        QMetaObject::invokeMethod(this, "ApplySelection", Qt::QueuedConnection);
}

void cComboBoxSwitchDriverQObject::ApplySelection()
{
    // Cleared before the index is read: a write that lands afterwards posts a new call. Cleared
    // later, that write could find the flag still set and never be shown.
    mSelectionPosted.store(false, std::memory_order_release);
    if (mComboBox)
        mComboBox->setCurrentIndex(CurrentIndex());
}

void cComboBoxSwitchDriverQObject::WriteSwitch(UBYTE value)
{
    if (!Clamp(value))
        return;
    Select(value);
    mDeltaAccumulator.store(UWORD(CurrentIndex() * kUnitsPerItem), std::memory_order_relaxed);
}

void cComboBoxSwitchDriverQObject::SetValue(UBYTE value)
{
    if (Clamp(value))
        Select(value);
}

void cComboBoxSwitchDriverQObject::WriteSwitchDelta(SWORD delta)
{
    // A byte holds 256 items at most.
    const int count = std::min(mItemCount.load(std::memory_order_relaxed), 256);
    if (count <= 0)
        return;
    // The largest limit, for 256 items, is 255 * 256 = 65280, which still fits 16 bits.
    const UWORD limit = UWORD((count - 1) * kUnitsPerItem);
    // With 5 items a delta of 1 moves 12 units, so 22 of them pass one item. From 87 items on the
    // step stays at 256, one item per delta.
    const int step = count == 1 ? 1 : std::min((count - 1) * int(kStepPerItem), int(kUnitsPerItem));
    const SWORD product = SWORD(step * delta);
    const int sum = int(mDeltaAccumulator.load(std::memory_order_relaxed)) + product;
    // Held in range before narrowing, so a move below the first item stops at 0 instead of
    // wrapping to the end.
    const UWORD accumulator = UWORD(std::clamp(sum, 0, int(limit)));
    mDeltaAccumulator.store(accumulator, std::memory_order_relaxed);
    // Whole items select and the remainder stays in the accumulator: with 5 items, 250 plus a
    // delta of 1 gives 262, index 1 with 6 units kept.
    UBYTE index = UBYTE(std::min(accumulator / kUnitsPerItem, 255));
    Clamp(index);
    Select(index);
}

void cComboBoxSwitchDriverQObject::ComboIndexChanged(int index)
{
    // Qt reports -1 when no item is current, and an index above 255 does not fit the byte.
    if (index < 0 || index > 255 || index == CurrentIndex())
        return;
    mCurrentIndex.store(UBYTE(index), std::memory_order_relaxed);
    // The next delta counts from the start of the chosen item: index 2 gives 512.
    mDeltaAccumulator.store(UWORD(index * kUnitsPerItem), std::memory_order_relaxed);
}

void cComboBoxSwitchDriverQObject::ItemCountChanged()
{
    if (mComboBox)
        mItemCount.store(mComboBox->count(), std::memory_order_relaxed);
}

void cComboBoxSwitchDriverQObject::UserControl(bool Value)
{
    if (!mManager || !mComboBox)
        return;
    if (mComboBox->IsConnectedToExternalControl()) {
        if (!Value)
            mManager->DisconnectWidget(mComboBox);
    } else if (Value) {
        const cSwitchObject* object = GetSwitchObject();
        mManager->ConnectWidget(mComboBox, object ? object->GetName() : nullptr, M_SWITCH_DELTA, 0,
                                cExternalControllerManagerBase::DELTA_CONTROL);
    }
}
