/*
 * Gives the byte held by the base a bool or an int face for QML. Setters pass their byte to
 * StoreEdit, while WriteSwitch hands a network byte to StoreFromNetwork and announces it only if
 * it was stored and moved. Construction ends by naming the driver, and destruction begins by
 * destroying the switch object.
 */
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"

#include "AES-Standards/Convert.h"

// ---------------------------------------------------------------------------------------------
// cQtBooleanSwitchDriver

cQtBooleanSwitchDriver::cQtBooleanSwitchDriver(const char* name, UBYTE readDivider, bool tick, QObject* parent)
    : cQtSwitchDriverBase(parent, readDivider)
{
    // Named here, not in the base's constructor, where a virtual call could not yet reach this
    // class's WriteSwitch.
    NameAtConstruction(name, tick);
}

cQtBooleanSwitchDriver::cQtBooleanSwitchDriver(QObject* parent, const char* name, UBYTE readDivider, bool tick)
    : cQtBooleanSwitchDriver(name, readDivider, tick, parent)
{
}

cQtBooleanSwitchDriver::~cQtBooleanSwitchDriver()
{
    DestroyDriver();
}

bool cQtBooleanSwitchDriver::GetValue() const
{
    return UBYTEToBool(Value());
}

void cQtBooleanSwitchDriver::setValue(bool Value)
{
    // Also false for a key's release held behind its unsent press; AnnounceValue then reports it
    // later.
    if (!StoreEdit(Value ? 1 : 0))
        return;
    emit valueChanged(Value);
    emit ValuePropertyChanged();
}

void cQtBooleanSwitchDriver::AnnounceValue()
{
    emit valueChanged(GetValue());
    emit ValuePropertyChanged();
}

void cQtBooleanSwitchDriver::WriteSwitch(UBYTE value)
{
    bool changed = false;
    if (!StoreFromNetwork(value, &changed) || !changed)
        return;
    // Bytes are compared, not truth values: 1 followed by 2 announces true twice.
    emit valueChanged(value != 0);
    emit ValuePropertyChanged();
}

// ---------------------------------------------------------------------------------------------
// cQtIntegerSwitchDriver

cQtIntegerSwitchDriver::cQtIntegerSwitchDriver(const char* name, UBYTE readDivider, bool tick, QObject* parent)
    : cQtSwitchDriverBase(parent, readDivider)
{
    NameAtConstruction(name, tick);
}

cQtIntegerSwitchDriver::cQtIntegerSwitchDriver(QObject* parent, const char* name, UBYTE readDivider, bool tick)
    : cQtIntegerSwitchDriver(name, readDivider, tick, parent)
{
}

cQtIntegerSwitchDriver::~cQtIntegerSwitchDriver()
{
    DestroyDriver();
}

void cQtIntegerSwitchDriver::SetValue(int Value)
{
    // Compared whole: 300 against a stored 44 is a change, though its low byte is 44.
    if (int(cQtSwitchDriverBase::Value()) == Value)
        return;
    // 300 is kept as 300 - 256 = 44, so setting 300 again announces again.
    StoreEdit(UBYTE(Value));
    emit ValueChanged(Value);
}

void cQtIntegerSwitchDriver::AnnounceValue()
{
    emit ValueChanged(GetIntegerValue());
}

void cQtIntegerSwitchDriver::WriteSwitch(UBYTE value)
{
    bool changed = false;
    if (!StoreFromNetwork(value, &changed) || !changed)
        return;
    // Runs on the Syscall thread, so automatic connections to GUI-thread receivers are queued.
    emit ValueChanged(value);
}
