#pragma once

#include "QtGUIComponents/VNNetDrivers/ExternalControllerManagerBase.h"

#include "VNNet/Controls/SwitchObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <atomic>

class cComboBoxWidget;

/// Drives a combo box from a switch object: a value written to 4096 selects that item (the last
/// one for a larger value), deltas written to 4097 move through the list in 1/256 of an item,
/// and while the user has the list open the combo box is attached to the external controller
/// (when a manager is given). A child of its combo box; made and deleted under the poll lock.
///
/// The object writes on the Syscall thread, which must not touch the widget: the index, the
/// accumulator and the item count are atomics, and a selection made there reaches the combo box
/// on its own thread, one queued call for any number of writes. A combo box without items takes
/// no writes and no deltas.
class cComboBoxSwitchDriverQObject : public QObject, public cSwitchBaseDriver
{
    Q_OBJECT

public:
    /// One item in 1/256 steps of the accumulator.
    static constexpr UWORD kUnitsPerItem = 256;
    /// Short lists move three units per delta and item beyond the first.
    static constexpr UWORD kStepPerItem = 3;

    cComboBoxSwitchDriverQObject(cComboBoxWidget* widget, const char* name, cExternalControllerManagerBase* manager);
    /// Clears the manager's fields when the combo box is its connected widget; the object goes.
    ~cComboBoxSwitchDriverQObject() override;

    /// The current index. Any thread.
    UBYTE ReadSwitch() override;
    /// Selects value (at most the last item); the accumulator follows the index.
    void WriteSwitch(UBYTE value) override;
    /// Moves the accumulator by the delta's steps, held within the list.
    void WriteSwitchDelta(SWORD delta) override;
    /// Selects as WriteSwitch does, leaving the accumulator.
    void SetValue(UBYTE value);

    UBYTE CurrentIndex() const { return mCurrentIndex.load(std::memory_order_relaxed); }
    UWORD DeltaAccumulator() const { return mDeltaAccumulator.load(std::memory_order_relaxed); }
    cComboBoxWidget* ComboBox() const { return mComboBox; }

public slots:
    /// The list opened (true) or closed (false): attaches or detaches the combo box.
    void UserControl(bool Value);

private slots:
    void ComboIndexChanged(int index);
    void ItemCountChanged();
    void ApplySelection();

private:
    /// The clamped index; false when the list is empty.
    bool Clamp(UBYTE& value) const;
    /// Stores index and shows it on the combo box; true when it differed.
    void Select(UBYTE index);

    std::atomic<UBYTE> mCurrentIndex{0};
    std::atomic<UWORD> mDeltaAccumulator{0};
    std::atomic<int> mItemCount{0};
    std::atomic<bool> mSelectionPosted{false};
    cComboBoxWidget* mComboBox;
    QPointer<cExternalControllerManagerBase> mManager;
};
