/*
 * Keeps one switch byte behind a Boolean and an integer property: QML edits go through StoreEdit,
 * network values through StoreFromNetwork, and both announce through ValuePropertyChanged, which
 * the constructor ties to the integer property's signal.
 */
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"

#include "AES-Standards/Convert.h"

cQtSignalSlotSwitchDriver::cQtSignalSlotSwitchDriver(const char* name, UBYTE readDivider, bool tick)
    : cQtSwitchDriverBase(nullptr, readDivider)
{
    // Direct: an emission on the Syscall thread must not be split from its twin by a queue.
    connect(this, &cQtSignalSlotSwitchDriver::ValuePropertyChanged, this,
            &cQtSignalSlotSwitchDriver::IntegerValuePropertyChanged, Qt::DirectConnection);
    NameAtConstruction(name, tick);
}

cQtSignalSlotSwitchDriver::~cQtSignalSlotSwitchDriver()
{
    // Done here because this class's WriteSwitch override no longer applies once the base
    // destructor runs.
    DestroyDriver();
}

bool cQtSignalSlotSwitchDriver::GetValue() const
{
    return UBYTEToBool(Value());
}

void cQtSignalSlotSwitchDriver::SetValue(int Value)
{
    // Compared whole, as the integer driver compares.
    if (int(cQtSwitchDriverBase::Value()) == Value)
        return;
    // Only the low byte is kept: 257 is stored as 1.
    StoreEdit(UBYTE(Value));
    emit ValuePropertyChanged();
}

void cQtSignalSlotSwitchDriver::setValue(bool Value)
{
    if (!StoreEdit(Value ? 1 : 0))
        return;
    emit ValuePropertyChanged();
}

void cQtSignalSlotSwitchDriver::WriteSwitch(UBYTE value)
{
    bool changed = false;
    // A refused or unchanged value emits nothing.
    if (!StoreFromNetwork(value, &changed) || !changed)
        return;
    emit ValueChanged(int(value));
    emit ValueChanged(value != 0);
    emit ValuePropertyChanged();
}
