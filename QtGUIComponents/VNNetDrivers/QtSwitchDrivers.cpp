#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"

#include "AES-Standards/Convert.h"

// ---------------------------------------------------------------------------------------------
// cQtBooleanSwitchDriver

cQtBooleanSwitchDriver::cQtBooleanSwitchDriver(const char* name, UBYTE readDivider, bool tick, QObject* parent)
    : cQtSwitchDriverBase(parent, readDivider)
{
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
    return UBYTEToBool(mValue);
}

void cQtBooleanSwitchDriver::setValue(bool Value)
{
    if (mValue.exchange(Value ? 1 : 0) == (Value ? 1 : 0))
        return;
    emit valueChanged(Value);
    emit ValuePropertyChanged();
}

void cQtBooleanSwitchDriver::WriteSwitch(UBYTE value)
{
    if (mValue.exchange(value) == value)
        return;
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
    if (int(mValue.exchange(UBYTE(Value))) == Value)
        return;
    emit ValueChanged(Value);
}

void cQtIntegerSwitchDriver::WriteSwitch(UBYTE value)
{
    if (mValue.exchange(value) == value)
        return;
    emit ValueChanged(value);
}
