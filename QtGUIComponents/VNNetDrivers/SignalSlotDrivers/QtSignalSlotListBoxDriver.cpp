/*
 * Keeps a chosen byte together with a position in 1/256 of an index. Network values and QML
 * choices set the position from the byte through UpdatePosition; encoder turns go the other way,
 * moving the position and rounding it to an index for SetCurrentIndex.
 */
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotListBoxDriver.h"

#include <algorithm>

cQtSignalSlotListBoxDriver::cQtSignalSlotListBoxDriver(QObject* parent, const char* name, const QList<UBYTE>& values,
                                                       UBYTE readDivider)
    : cQtSwitchDriverBase(parent, readDivider)
    , mValues(values.begin(), values.end())
{
    // SetCurrentIndex leaves the position alone when StoreEdit returns false, so it is set from
    // the starting value first.
    UpdatePosition(Value());
    SetCurrentIndex(0);
    NameAtConstruction(name, true);
}

cQtSignalSlotListBoxDriver::~cQtSignalSlotListBoxDriver()
{
    // Done while mValues and the overrides still exist, as the switch object uses them.
    DestroyDriver();
}

void cQtSignalSlotListBoxDriver::AddValue(UBYTE value)
{
    std::lock_guard<std::mutex> lock(mValuesMutex);
    mValues.push_back(value);
}

void cQtSignalSlotListBoxDriver::ClearValues()
{
    std::lock_guard<std::mutex> lock(mValuesMutex);
    mValues.clear();
}

int cQtSignalSlotListBoxDriver::IndexOf(int value) const
{
    std::lock_guard<std::mutex> lock(mValuesMutex);
    const auto found = std::find(mValues.begin(), mValues.end(), value);
    return found == mValues.end() ? -1 : int(found - mValues.begin());
}

int cQtSignalSlotListBoxDriver::GetCurrentIndex() const
{
    return IndexOf(Value());
}

void cQtSignalSlotListBoxDriver::UpdatePosition(UBYTE value)
{
    const int index = IndexOf(value);
    mPosition = index < 0 ? kNotInList : index * kPositionPerIndex;
}

void cQtSignalSlotListBoxDriver::WriteSwitch(UBYTE value)
{
    // A choice that has not gone out yet stays; the next tick sends it.
    if (!StoreFromNetwork(value))
        return;
    UpdatePosition(value);
    emit ValueChanged(value);
    emit CurrentIndexChanged();
}

void cQtSignalSlotListBoxDriver::SetCurrentIndex(int Index)
{
    UBYTE value = 0;
    {
        std::lock_guard<std::mutex> lock(mValuesMutex);
        if (Index >= 0 && size_t(Index) < mValues.size())
            value = mValues[size_t(Index)];
    }
    if (!StoreEdit(value))
        return;
    UpdatePosition(value);
    emit CurrentIndexChanged();
}

void cQtSignalSlotListBoxDriver::SetValue(int Value)
{
    // A value outside a byte cannot be in the list.
    if (Value < 0 || Value > 0xFF || IndexOf(Value) < 0 || !StoreEdit(UBYTE(Value)))
        return;
    UpdatePosition(UBYTE(Value));
    emit ValueChanged(Value);
}

void cQtSignalSlotListBoxDriver::WriteSwitchDelta(SWORD delta)
{
    int entries = 0;
    {
        // Only the count is taken under the lock: SetCurrentIndex locks the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> lock(mValuesMutex);
        entries = int(mValues.size());
    }
    // An empty list has nothing to step to.
    if (entries == 0)
        return;
    // Long lists need fewer detents per entry: 3 entries give a step of 6, and 87 or more give
    // 256, a whole index per detent.
    const int step = entries == 1 ? 1 : std::min(3 * (entries - 1), kPositionPerIndex);
    const int last = (entries - 1) * kPositionPerIndex;
    // In int: a full-scale delta times the step does not fit in 16 bits.
    const int position = std::clamp(int(mPosition) + int(delta) * step, 0, last);
    mPosition = position;
    // Rounds to the nearest index. With a step of 6 from position 0, 21 detents reach 126 and stay
    // on index 0; the 22nd reaches 132 and selects index 1, where UpdatePosition drops the
    // fraction by setting 256.
    SetCurrentIndex((position + kPositionPerIndex / 2) / kPositionPerIndex);
}
